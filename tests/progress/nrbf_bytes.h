#pragma once
// Test-side emitter of MS-NRBF records, written field by field from the published record layouts
// and independent of the game's writer, so the writer is checked against the format, not itself.
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "progress/vehicle_info.h"

namespace ts::test {

enum : std::uint8_t {
    kBinPrimitive = 0,
    kBinString = 1,
    kBinObject = 2,
    kBinSystemClass = 3,
    kBinClass = 4,
    kBinObjectArray = 5,
    kBinStringArray = 6,
    kBinPrimitiveArray = 7,
};
enum : std::uint8_t {
    kPBoolean = 1,
    kPByte = 2,
    kPChar = 3,
    kPDecimal = 5,
    kPDouble = 6,
    kPInt16 = 7,
    kPInt32 = 8,
    kPInt64 = 9,
    kPSByte = 10,
    kPSingle = 11,
    kPTimeSpan = 12,
    kPDateTime = 13,
    kPUInt16 = 14,
    kPUInt32 = 15,
    kPUInt64 = 16,
};

inline const std::string kLib = "TightSpot, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// Member of a class record: name, binary type, and the additional type info bytes.
struct Member {
    std::string name;
    std::uint8_t bin;
    std::vector<std::uint8_t> extra;
};

struct Bytes {
    std::vector<std::uint8_t> b;

    Bytes& u8(std::uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Bytes& le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& i32(std::int32_t v) { return le(static_cast<std::uint32_t>(v), 4); }
    Bytes& f32(float v) { return le(std::bit_cast<std::uint32_t>(v), 4); }
    Bytes& raw(std::initializer_list<std::uint8_t> v) {
        b.insert(b.end(), v);
        return *this;
    }
    Bytes& append(const Bytes& o) {
        b.insert(b.end(), o.b.begin(), o.b.end());
        return *this;
    }
    // LengthPrefixedString: 7 bits of the length per byte, low group first, high bit = more.
    Bytes& str(std::string_view s) {
        std::uint32_t n = static_cast<std::uint32_t>(s.size());
        while (n >= 0x80) {
            u8(static_cast<std::uint8_t>(n | 0x80));
            n >>= 7;
        }
        u8(static_cast<std::uint8_t>(n));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }

    // SerializedStreamHeader (0).
    Bytes& header(std::int32_t root = 1, std::int32_t headerId = -1, std::int32_t major = 1,
                  std::int32_t minor = 0) {
        return u8(0).i32(root).i32(headerId).i32(major).i32(minor);
    }
    // BinaryLibrary (12).
    Bytes& library(std::int32_t id, std::string_view name = kLib) { return u8(12).i32(id).str(name); }
    // BinaryArray (7), Single, rank 1, elements of a class from a library.
    Bytes& classArray(std::int32_t id, std::int32_t length, std::string_view cls = "VehicleInfo",
                      std::int32_t lib = 2) {
        return u8(7).i32(id).u8(0).i32(1).i32(length).u8(kBinClass).str(cls).i32(lib);
    }
    Bytes& ref(std::int32_t id) { return u8(9).i32(id); }
    Bytes& null() { return u8(10); }
    Bytes& nulls256(std::uint8_t n) { return u8(13).u8(n); }
    Bytes& nulls(std::int32_t n) { return u8(14).i32(n); }
    Bytes& string(std::int32_t id, std::string_view s) { return u8(6).i32(id).str(s); }
    Bytes& end() { return u8(11); }
    Bytes& classWithId(std::int32_t id, std::int32_t metaId) { return u8(1).i32(id).i32(metaId); }
    // MemberPrimitiveTyped (8).
    Bytes& typed(std::uint8_t prim, std::uint64_t bits, int size) { return u8(8).u8(prim).le(bits, size); }

    // ClassInfo followed by MemberTypeInfo; rt 5 (with library) or 4 (system class, no library).
    Bytes& classTyped(std::uint8_t rt, std::int32_t id, std::string_view cls, const std::vector<Member>& ms,
                      std::int32_t lib = 2) {
        u8(rt).i32(id).str(cls).i32(static_cast<std::int32_t>(ms.size()));
        for (const auto& m : ms) str(m.name);
        for (const auto& m : ms) u8(m.bin);
        for (const auto& m : ms) b.insert(b.end(), m.extra.begin(), m.extra.end());
        if (rt == 5) i32(lib);
        return *this;
    }
    // ClassInfo only; rt 3 (with library) or 2 (system class).
    Bytes& classUntyped(std::uint8_t rt, std::int32_t id, std::string_view cls,
                        const std::vector<std::string>& names, std::int32_t lib = 2) {
        u8(rt).i32(id).str(cls).i32(static_cast<std::int32_t>(names.size()));
        for (const auto& n : names) str(n);
        if (rt == 3) i32(lib);
        return *this;
    }

    // The ten primitive members of a record, inline as a typed class stores them.
    Bytes& prims(const VehicleInfo& r) {
        for (float f : {r.AccelerationValue, r.TopSpeedValue, r.BrakingValue, r.DownforceValue,
                        r.SuspentionValue, r.HandlingValue}) {
            f32(f);
        }
        return i32(r.Price).u8(r.VehicleLocked ? 1 : 0).i32(r.UpgradeNo).i32(r.UpgradePrice);
    }
};

inline std::vector<Member> vehicleMembers() {
    std::vector<Member> m = {{"VehicleName", kBinString, {}}};
    for (const char* n : {"AccelerationValue", "TopSpeedValue", "BrakingValue", "DownforceValue",
                          "SuspentionValue", "HandlingValue"}) {
        m.push_back({n, kBinPrimitive, {kPSingle}});
    }
    m.push_back({"Price", kBinPrimitive, {kPInt32}});
    m.push_back({"VehicleLocked", kBinPrimitive, {kPBoolean}});
    m.push_back({"UpgradeNo", kBinPrimitive, {kPInt32}});
    m.push_back({"UpgradePrice", kBinPrimitive, {kPInt32}});
    return m;
}

inline VehicleInfo sampleA() {
    return {"Sedan", 10.5f, 20, 30.25f, 40, 50, 60, 1000, true, 0, 5};
}
inline VehicleInfo sampleB() {
    return {"Sedan", 1, 2, 3, 4, 5, 6, 2000, false, 2, 7};
}
inline VehicleInfo sampleC() {
    return {"", -1.5f, 0, 100, 0.1f, 99.9f, 7, -3, true, 4, 0};
}
// The record as read from a file that holds a null where its name would be.
inline VehicleInfo nullNamed(VehicleInfo v) {
    v.VehicleName.clear();
    v.nameIsNull = true;
    return v;
}

}  // namespace ts::test
