/*
 * Writes and reads an array of VehicleInfo in .NET's binary serialisation format. The encoder puts
 * the array first, as references and null runs, and then each distinct record once, so shared
 * records and names stay shared. The decoder reads the whole stream into tables of objects, class
 * layouts and libraries, then resolves references, refuses cycles, and only then builds the
 * records from the root array. References may point forward, so they cannot be checked while
 * reading. Failures inside the parser are exceptions, turned into an error text at its outer edge.
 */
#include "progress/nrbf.h"

#include <array>
#include <bit>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace ts {
namespace {

// Record types of the format.
enum : std::uint8_t {
    // These values are the bytes in the stream. isClassRecord and isArrayRecord test ranges of
    // them (1 to 5, and 15 to 17), so the numbers must stay as they are.
    kHeader = 0,
    kClassWithId = 1,
    kSystemClassWithMembers = 2,
    kClassWithMembers = 3,
    kSystemClassWithMembersAndTypes = 4,
    kClassWithMembersAndTypes = 5,
    kObjectString = 6,
    kBinaryArray = 7,
    kMemberPrimitiveTyped = 8,
    kMemberReference = 9,
    kObjectNull = 10,
    kMessageEnd = 11,
    kLibrary = 12,
    kNullMultiple256 = 13,
    kNullMultiple = 14,
    kArraySinglePrimitive = 15,
    kArraySingleObject = 16,
    kArraySingleString = 17,
    kMethodCall = 21,
    kMethodReturn = 22,
};

// The declared type of a member or array element, as its byte in the stream. binaryType casts a
// byte straight to this after checking it against PrimitiveArray, which must stay the highest
// value.
enum class Bin : std::uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

// Primitive type codes as they stand in the stream. There is no 4, and validPrimitive refuses it.
enum : std::uint8_t {
    kBoolean = 1,
    kByte = 2,
    kChar = 3,
    kDecimal = 5,
    kDouble = 6,
    kInt16 = 7,
    kInt32 = 8,
    kInt64 = 9,
    kSByte = 10,
    kSingle = 11,
    kTimeSpan = 12,
    kDateTime = 13,
    kUInt16 = 14,
    kUInt32 = 15,
    kUInt64 = 16,
};

// Compared exactly, both with the root array's element class and with the class of each record.
constexpr std::string_view kClassName = "VehicleInfo";
// The order is a contract: an entry's index is its case number in buildRecord, and
// encodeVehicleArray writes types and values in this order. The spelling is part of the format
// too, since members are matched by name.
constexpr std::array<std::string_view, 11> kMembers = {
    "VehicleName",    "AccelerationValue", "TopSpeedValue", "BrakingValue",
    "DownforceValue", "SuspentionValue",   "HandlingValue", "Price",
    "VehicleLocked",  "UpgradeNo",         "UpgradePrice",
};
// The encoder's fixed ids. Records and strings are numbered from kLibraryId + 1, that is 3, so
// they never meet these two.
constexpr std::int32_t kArrayId = 1;
constexpr std::int32_t kLibraryId = 2;
// Deep enough for any sane graph, shallow enough that recursion cannot exhaust the stack.
constexpr int kMaxDepth = 64;
// Runs of nulls are stored in a few bytes, so an array's length cannot be bounded by the input left;
// a fixed bound keeps memory small instead. No garage holds anywhere near this many vehicles.
constexpr std::int64_t kMaxObjectArrayLength = 1 << 16;

// ---------------------------------------------------------------------------------------------
// Writer

class Out {
  public:
    std::vector<std::uint8_t> bytes;

    void u8(std::uint8_t v) { bytes.push_back(v); }
    void i32(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    void f32(float v) { i32(std::bit_cast<std::int32_t>(v)); }
    // The length goes first in groups of seven bits, lowest group first, with the high bit set
    // while more follow. 300 is written as AC 02: 0x2C with the high bit, then 300 >> 7 = 2. An
    // empty string still needs its one zero byte, hence the do-while.
    void str(std::string_view s) {
        auto n = static_cast<std::uint32_t>(s.size());
        do {
            std::uint8_t c = n & 0x7f;
            n >>= 7;
            if (n) c |= 0x80;
            bytes.push_back(c);
        } while (n);
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    // Picks the shortest record: 1 null takes 1 byte, 200 take 2 bytes and 300 take 5. The run
    // must be at least 1, because the Parser refuses a null count of 0.
    void nulls(std::size_t run) {
        if (run == 1) {
            u8(kObjectNull);
        } else if (run < 256) {
            u8(kNullMultiple256);
            u8(static_cast<std::uint8_t>(run));
        } else {
            u8(kNullMultiple);
            i32(static_cast<std::int32_t>(run));
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Reader

struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The default, Object, accepts a record of any type. classRecord uses it for the members of
// untyped class records, whose types the stream does not give.
struct MemberType {
    Bin bin = Bin::Object;
    std::uint8_t prim = 0;
};

// When typed, types runs parallel to members, one entry each. Several objects can share one
// ClassMeta through ClassWithId records.
struct ClassMeta {
    std::string name;
    std::vector<std::string> members;
    std::vector<MemberType> types;  // empty for the untyped class records
    bool typed = false;
};

// One member or element. Prim uses prim and bits, Ref uses ref, and Null uses neither. An object
// written in place is also held as a Ref to its id, so later code has a single case to handle.
struct Value {
    enum class Kind : std::uint8_t { Null, Prim, Ref };
    Kind kind = Kind::Null;
    std::uint8_t prim = 0;
    std::int32_t ref = 0;
    // The value's raw bytes, zero-extended; whoever reads it must cast it back to the type in
    // prim.
    std::uint64_t bits = 0;
};

// The kind says which fields count: text for a String, meta (an index into metas_) and values for
// a Class, values and vehicleArray for an Array.
struct Object {
    enum class Kind : std::uint8_t { String, Class, Array };
    Kind kind = Kind::String;
    std::string text;
    int meta = -1;
    std::vector<Value> values;  // members, or elements of arrays that hold records
    bool vehicleArray = false;  // zero-based single rank, elements typed VehicleInfo
};

bool validPrimitive(std::uint8_t p) {
    return p >= kBoolean && p <= kUInt64 && p != 4;
}

// The exact size of a fixed-size type, and the least size of Char and Decimal, whose lengths vary.
// primitive reads those two on its own and takes the exact size of the others from here.
std::size_t minPrimitiveSize(std::uint8_t p) {
    switch (p) {
        case kInt16:
        case kUInt16:
            return 2;
        case kInt32:
        case kUInt32:
        case kSingle:
            return 4;
        case kDouble:
        case kInt64:
        case kUInt64:
        case kTimeSpan:
        case kDateTime:
            return 8;
        default:
            return 1;
    }
}

bool isClassRecord(std::uint8_t rt) {
    return rt >= kClassWithId && rt <= kClassWithMembersAndTypes;
}
bool isArrayRecord(std::uint8_t rt) {
    return rt == kBinaryArray || (rt >= kArraySinglePrimitive && rt <= kArraySingleString);
}

class Parser {
  public:
    explicit Parser(std::span<const std::uint8_t> data) : d_(data) {}

    // Turns a ParseError into a result that carries its message. Other exceptions pass through to
    // the caller.
    DecodeResult run() {
        try {
            return parse();
        } catch (const ParseError& e) {
            DecodeResult r;
            r.error = e.what();
            return r;
        }
    }

  private:
    struct Filled {
        Value value;
        std::int64_t count = 1;  // array slots covered (null runs)
    };

    // Only a view: the caller's bytes must outlive the parser.
    std::span<const std::uint8_t> d_;
    std::size_t pos_ = 0;
    // Ids are claimed here when a record starts, while objects_ gets the object only when it is
    // complete. An id used again inside its own record is therefore caught as well.
    std::unordered_set<std::int32_t> ids_;
    std::unordered_map<std::int32_t, Object> objects_;
    std::vector<ClassMeta> metas_;
    std::unordered_map<std::int32_t, int> metaById_;
    std::unordered_set<std::int32_t> libraries_;
    // Library ids that classes and arrays mention. They are checked after the whole stream is
    // read, so a library record may come later than its use.
    std::vector<std::int32_t> libraryRefs_;

    // The offset is the current position, which is normally just after the bytes that were found
    // bad.
    [[noreturn]] void fail(const std::string& why) const {
        throw ParseError(why + " at offset " + std::to_string(pos_));
    }
    // For faults found after reading, when a stream offset would mean nothing.
    [[noreturn]] static void failGraph(const std::string& why) { throw ParseError(why); }

    std::size_t remaining() const { return d_.size() - pos_; }

    void need(std::size_t n, const char* what) const {
        if (remaining() < n) fail(std::string("truncated input reading ") + what);
    }
    // Reads n bytes, at most 8, lowest byte first: 2C 01 gives 0x2C + (1 << 8) = 300.
    std::uint64_t le(std::size_t n, const char* what) {
        need(n, what);
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{d_[pos_ + i]} << (8 * i);
        pos_ += n;
        return v;
    }
    std::uint8_t u8(const char* what) { return static_cast<std::uint8_t>(le(1, what)); }
    std::int32_t i32(const char* what) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(le(4, what)));
    }

    // A non-negative count whose items each take at least minEach bytes of what is left.
    std::int64_t count(const char* what, std::size_t minEach) {
        // The sign is tested first because the next comparison casts to unsigned. Dividing what is
        // left by minEach, which must not be 0, bounds the count before any caller reserves memory
        // for it.
        const std::int32_t n = i32(what);
        if (n < 0) fail(std::string("bad ") + what + " " + std::to_string(n));
        if (static_cast<std::uint64_t>(n) > remaining() / minEach) {
            fail(std::string(what) + " " + std::to_string(n) + " exceeds the remaining input");
        }
        return n;
    }

    std::string lps(const char* what) {
        std::uint32_t len = 0;
        for (int i = 0;; ++i) {
            const std::uint8_t c = u8(what);
            // The fifth byte supplies bits 28 to 30, so it may be at most 7 and cannot continue.
            // This keeps the length at 0x7fffffff or less. AC 02 ends earlier, with 0x2C | (2 <<
            // 7) = 300.
            if (i == 4) {
                if (c > 0x07) fail(std::string("bad length prefix of ") + what);
                len |= std::uint32_t{c} << 28;
                break;
            }
            len |= std::uint32_t{c & 0x7fu} << (7 * i);
            if (!(c & 0x80)) break;
        }
        // Checked before the string is made, so a false length cannot cause a large allocation.
        if (len > remaining()) {
            fail(std::string("truncated input: ") + what + " of " + std::to_string(len) +
                 " bytes runs past the end");
        }
        std::string s(reinterpret_cast<const char*>(d_.data() + pos_), len);
        pos_ += len;
        if (!isValidUtf8(s)) fail(std::string(what) + " is not valid UTF-8");
        return s;
    }

    std::uint8_t primitiveType(const char* what) {
        const std::uint8_t p = u8(what);
        if (!validPrimitive(p)) fail("bad primitive type " + std::to_string(p));
        return p;
    }

    // Consumes one value of type p, which must have passed validPrimitive, and returns its raw
    // bits. It must consume the right number of bytes even for values that nobody uses, or all
    // that follows would be misread.
    std::uint64_t primitive(std::uint8_t p) {
        switch (p) {
            case kBoolean: {
                const std::uint8_t v = u8("Boolean");
                if (v > 1) fail("bad Boolean value " + std::to_string(v));
                return v;
            }
            case kChar: {
                const std::uint8_t lead = u8("Char");
                // The lead byte tells how many bytes follow it: E2 starts a three-byte character,
                // so extra is 2. The 9 marks a byte that cannot start a character.
                const std::size_t extra = lead < 0x80         ? 0
                                          : (lead >> 5) == 6  ? 1
                                          : (lead >> 4) == 14 ? 2
                                          : (lead >> 3) == 30 ? 3
                                                              : 9;
                if (extra == 9) fail("bad Char value");
                need(extra, "Char");
                std::string ch(1, static_cast<char>(lead));
                ch.append(reinterpret_cast<const char*>(d_.data() + pos_), extra);
                pos_ += extra;
                if (!isValidUtf8(ch)) fail("bad Char value");
                // Char and Decimal are checked but their full values are not kept, because no
                // member of VehicleInfo has either type.
                return lead;
            }
            case kDecimal:
                lps("Decimal");
                return 0;
            default:
                return le(minPrimitiveSize(p), "primitive value");
        }
    }

    void claimId(std::int32_t id) {
        if (id == 0) fail("bad object id 0");
        if (!ids_.insert(id).second) fail("object id " + std::to_string(id) + " used twice");
    }

    // Library ids have a set of their own and are not compared with object ids. The name is read
    // only to step past it.
    void library() {
        const std::int32_t id = i32("library id");
        lps("library name");
        if (!libraries_.insert(id).second) fail("library id " + std::to_string(id) + " used twice");
    }

    // Chooses the message for a record that cannot stand here, and always throws.
    [[noreturn]] void misplaced(std::uint8_t rt, const char* where) {
        if (rt == kMethodCall || rt == kMethodReturn) {
            fail("unsupported record type " + std::to_string(rt) + " (remote call)");
        }
        if (rt > kArraySingleString) fail("unknown record type " + std::to_string(rt));
        fail("record type " + std::to_string(rt) + " cannot stand " + where);
    }

    // Tells whether a record written in place fits the declared type. Nulls and references are
    // handled in valueRecord before this is asked; buildRecord and buildRoot check the targets of
    // the references they use.
    static bool slotTakes(Bin bin, std::uint8_t rt) {
        switch (bin) {
            case Bin::Object:
                return true;
            case Bin::String:
                return rt == kObjectString;
            case Bin::SystemClass:
            case Bin::Class:
                return isClassRecord(rt);
            case Bin::ObjectArray:
                return rt == kBinaryArray || rt == kArraySingleObject;
            case Bin::StringArray:
                return rt == kBinaryArray || rt == kArraySingleString;
            case Bin::PrimitiveArray:
                return rt == kBinaryArray || rt == kArraySinglePrimitive;
            case Bin::Primitive:
                return false;
        }
        return false;
    }

    // One record standing for a member value or an array element of the given declared type.
    Filled valueRecord(Bin bin, bool inArray, int depth) {
        // Loops because library records may stand before the value; they are consumed without
        // filling the slot.
        for (;;) {
            const std::uint8_t rt = u8("record type");
            Filled f;
            switch (rt) {
                case kLibrary:
                    library();
                    continue;
                case kObjectNull:
                    return f;
                case kNullMultiple256:
                case kNullMultiple: {
                    if (!inArray) fail("null run outside an array");
                    // The value stays Null and only the count says how many slots it fills.
                    // arrayRecord checks that count against the slots left.
                    f.count = rt == kNullMultiple256 ? u8("null count") : i32("null count");
                    if (f.count <= 0) fail("bad null count " + std::to_string(f.count));
                    return f;
                }
                case kMemberReference:
                    f.value.kind = Value::Kind::Ref;
                    f.value.ref = i32("reference id");
                    if (f.value.ref <= 0) fail("bad reference id " + std::to_string(f.value.ref));
                    return f;
                case kMemberPrimitiveTyped:
                    // A primitive that carries its own type code fits only a slot declared as
                    // Object; a declared primitive stands in the stream without a record byte.
                    if (bin != Bin::Object) fail("primitive value in a member of the wrong type");
                    f.value.kind = Value::Kind::Prim;
                    f.value.prim = primitiveType("primitive type");
                    f.value.bits = primitive(f.value.prim);
                    return f;
                default:
                    break;
            }
            if (rt == kObjectString || isClassRecord(rt) || isArrayRecord(rt)) {
                if (!slotTakes(bin, rt)) {
                    fail("record type " + std::to_string(rt) + " in a member of the wrong type");
                }
                f.value.kind = Value::Kind::Ref;
                // The nested object goes into objects_ and the slot keeps its id. The deeper level
                // is what objectRecord tests against kMaxDepth.
                f.value.ref = objectRecord(rt, depth + 1);
                return f;
            }
            misplaced(rt, inArray ? "in an array" : "as a member value");
        }
    }

    // The caller has already read the type byte and made sure that it is a string, class or array
    // record, so what is neither a string nor a class must be an array.
    std::int32_t objectRecord(std::uint8_t rt, int depth) {
        if (depth > kMaxDepth) fail("objects nested too deeply");
        if (rt == kObjectString) return stringRecord();
        if (isClassRecord(rt)) return classRecord(rt, depth);
        return arrayRecord(rt, depth);
    }

    std::int32_t stringRecord() {
        const std::int32_t id = i32("object id");
        claimId(id);
        Object o;
        o.kind = Object::Kind::String;
        o.text = lps("string");
        objects_.emplace(id, std::move(o));
        return id;
    }

    // Reads the extra data that some types have after the type bytes. The class names are only
    // stepped over; a library id is kept for the check at the end.
    MemberType memberTypeInfo(Bin bin) {
        MemberType t{bin, 0};
        switch (bin) {
            case Bin::Primitive:
            case Bin::PrimitiveArray:
                t.prim = primitiveType("member primitive type");
                break;
            case Bin::SystemClass:
                lps("member class name");
                break;
            case Bin::Class:
                lps("member class name");
                libraryRefs_.push_back(i32("member library id"));
                break;
            default:
                break;
        }
        return t;
    }

    Bin binaryType(const char* what) {
        const std::uint8_t b = u8(what);
        if (b > static_cast<std::uint8_t>(Bin::PrimitiveArray))
            fail("bad " + std::string(what) + " " + std::to_string(b));
        return static_cast<Bin>(b);
    }

    std::int32_t classRecord(std::uint8_t rt, int depth) {
        const std::int32_t id = i32("object id");
        claimId(id);
        int meta = -1;
        if (rt == kClassWithId) {
            // Reuses a layout read earlier, so the record that defined it must stand before this
            // one in the stream.
            const std::int32_t metaId = i32("metadata id");
            const auto it = metaById_.find(metaId);
            if (it == metaById_.end())
                fail("ClassWithId refers to unknown metadata " + std::to_string(metaId));
            meta = it->second;
        } else {
            ClassMeta m;
            m.name = lps("class name");
            // Each member name takes at least its length byte, hence the 1.
            const std::int64_t n = count("member count", 1);
            m.members.reserve(static_cast<std::size_t>(n));
            for (std::int64_t i = 0; i < n; ++i) m.members.push_back(lps("member name"));
            m.typed = rt == kSystemClassWithMembersAndTypes || rt == kClassWithMembersAndTypes;
            if (m.typed) {
                std::vector<Bin> bins;
                need(static_cast<std::size_t>(n), "member types");
                // Two passes, because the stream holds all the type bytes first and only then the
                // extra data of the members that have any.
                for (std::int64_t i = 0; i < n; ++i) bins.push_back(binaryType("member type"));
                for (Bin b : bins) m.types.push_back(memberTypeInfo(b));
            }
            // The two system class records carry no library id; reading one for them would shift
            // everything after it.
            if (rt == kClassWithMembers || rt == kClassWithMembersAndTypes) {
                libraryRefs_.push_back(i32("library id"));
            }
            metas_.push_back(std::move(m));
            meta = static_cast<int>(metas_.size()) - 1;
        }
        // Registered before the values: a nested record of the same class may point back at it.
        metaById_.emplace(id, meta);

        Object o;
        o.kind = Object::Kind::Class;
        o.meta = meta;
        const std::size_t n = metas_[meta].members.size();
        // A ClassWithId record can reuse a long member list when little input is left. Each value
        // takes at least a byte, so the remaining size bounds the reservation.
        o.values.reserve(std::min(n, remaining()));
        for (std::size_t i = 0; i < n; ++i) {
            // metas_ may grow while nested records are read, so nothing is held across the call.
            const MemberType t = metas_[meta].typed ? metas_[meta].types[i] : MemberType{};
            if (t.bin == Bin::Primitive) {
                Value v;
                v.kind = Value::Kind::Prim;
                v.prim = t.prim;
                v.bits = primitive(t.prim);
                o.values.push_back(v);
            } else {
                o.values.push_back(valueRecord(t.bin, false, depth).value);
            }
        }
        objects_.emplace(id, std::move(o));
        return id;
    }

    std::int32_t arrayRecord(std::uint8_t rt, int depth) {
        const std::int32_t id = i32("object id");
        claimId(id);
        Object o;
        o.kind = Object::Kind::Array;
        std::int64_t length = 0;
        Bin elem = Bin::Object;
        std::uint8_t prim = 0;
        if (rt == kBinaryArray) {
            // Types 0 and 3 are the single arrays, and 3 to 5 carry lower bounds. Only types 2 and
            // 5 may have a rank other than 1.
            const std::uint8_t type = u8("array type");
            if (type > 5) fail("bad array type " + std::to_string(type));
            const bool single = type == 0 || type == 3;
            const bool offsets = type >= 3;
            const std::int32_t rank = i32("array rank");
            if (rank < 1 || rank > 32 || ((type == 0 || type == 1 || type == 3 || type == 4) && rank != 1)) {
                fail("bad array rank " + std::to_string(rank));
            }
            length = 1;
            for (std::int32_t r = 0; r < rank; ++r) {
                const std::int32_t len = i32("array length");
                if (len < 0) fail("bad array length " + std::to_string(len));
                // Dimensions multiply into one flat length: 3 by 4 reads 12 elements. Testing
                // after each step keeps the running product from growing unchecked through up to
                // 32 factors.
                length *= len;
                if (length > kMaxObjectArrayLength && static_cast<std::uint64_t>(length) > d_.size()) {
                    fail("array length " + std::to_string(length) + " exceeds the remaining input");
                }
            }
            bool zeroBased = true;
            if (offsets) {
                // The &= still reads every bound after one was found not to be zero. A
                // short-circuiting && would leave bytes unread and shift the rest.
                for (std::int32_t r = 0; r < rank; ++r) zeroBased &= i32("array lower bound") == 0;
            }
            elem = binaryType("array element type");
            std::string className;
            if (elem == Bin::Primitive || elem == Bin::PrimitiveArray) {
                prim = primitiveType("array primitive type");
            } else if (elem == Bin::SystemClass || elem == Bin::Class) {
                className = lps("array class name");
                if (elem == Bin::Class) libraryRefs_.push_back(i32("array library id"));
            }
            // An object[] holding records is not a VehicleInfo[]: the game's cast of the root would fail.
            o.vehicleArray = single && zeroBased && (elem == Bin::Class || elem == Bin::SystemClass) &&
                             className == kClassName;
        } else {
            // The three short array records have no rank or bounds: just a length, and a primitive
            // type for the primitive one.
            length = i32("array length");
            if (length < 0) fail("bad array length " + std::to_string(length));
            if (rt == kArraySinglePrimitive) {
                elem = Bin::Primitive;
                prim = primitiveType("array primitive type");
            } else {
                elem = rt == kArraySingleString ? Bin::String : Bin::Object;
            }
        }

        if (elem == Bin::Primitive) {
            // Divides instead of multiplying length by size, so the test itself cannot overflow.
            if (static_cast<std::uint64_t>(length) > remaining() / minPrimitiveSize(prim)) {
                fail("array length " + std::to_string(length) + " exceeds the remaining input");
            }
            // Never a vehicle array, so the values are checked but not kept.
            for (std::int64_t i = 0; i < length; ++i) primitive(prim);
        } else {
            if (length > kMaxObjectArrayLength) {
                fail("array length " + std::to_string(length) + " is more than " +
                     std::to_string(kMaxObjectArrayLength) + " entries");
            }
            o.values.reserve(static_cast<std::size_t>(length));
            // Counts filled slots, not records. For length 5, a reference, a null run of 3 and
            // another reference are three records and end the loop.
            while (static_cast<std::int64_t>(o.values.size()) < length) {
                const Filled f = valueRecord(elem, true, depth);
                // Tested before the insert, so a short record that claims a huge run cannot make
                // the vector grow past the declared length.
                if (f.count > length - static_cast<std::int64_t>(o.values.size())) {
                    fail("null run overruns the array");
                }
                o.values.insert(o.values.end(), static_cast<std::size_t>(f.count), f.value);
            }
        }
        objects_.emplace(id, std::move(o));
        return id;
    }

    // Reads the header, then records up to MessageEnd, then checks the graph as a whole before the
    // root is built.
    DecodeResult parse() {
        if (u8("stream header") != kHeader) fail("stream does not start with a SerializedStreamHeader");
        const std::int32_t root = i32("root id");
        // Read only to move past it; the value is not used. The encoder writes -1 here.
        i32("header id");
        const std::int32_t major = i32("major version");
        const std::int32_t minor = i32("minor version");
        if (major != 1 || minor != 0) {
            fail("unsupported format version " + std::to_string(major) + "." + std::to_string(minor));
        }
        for (;;) {
            if (remaining() == 0) fail("truncated input: no MessageEnd");
            const std::uint8_t rt = u8("record type");
            if (rt == kMessageEnd) break;
            if (rt == kLibrary) {
                library();
            } else if (rt == kObjectString || isClassRecord(rt) || isArrayRecord(rt)) {
                // The returned id can be dropped, as the object is already in objects_. Top-level
                // records start at depth 0.
                objectRecord(rt, 0);
            } else if (rt == kHeader) {
                fail("second stream header");
            } else {
                misplaced(rt, "at the top level");
            }
        }
        if (remaining() != 0) fail("trailing bytes after MessageEnd");

        for (std::int32_t lib : libraryRefs_) {
            if (!libraries_.count(lib)) failGraph("reference to missing library " + std::to_string(lib));
        }
        // From here on, every reference has a target. The later steps rely on this: they use
        // objects_.at, whose out_of_range exception run would not catch.
        for (const auto& [id, o] : objects_) {
            for (const Value& v : o.values) {
                if (v.kind == Value::Kind::Ref && !objects_.count(v.ref)) {
                    failGraph("reference to missing object " + std::to_string(v.ref));
                }
            }
        }
        checkCycles();
        return buildRoot(root);
    }

    // Iterative depth-first walk: an adversarial chain of references must not recurse.
    void checkCycles() const {
        // kNew must be 0, because looking up an unseen id in the state map creates it with the
        // value 0.
        enum : std::uint8_t { kNew, kOpen, kDone };
        std::unordered_map<std::int32_t, std::uint8_t> state;
        state.reserve(objects_.size());
        std::vector<std::pair<const Object*, std::size_t>> stack;
        std::vector<std::int32_t> stackIds;
        for (const auto& [startId, start] : objects_) {
            if (state[startId] != kNew) continue;
            state[startId] = kOpen;
            stack.emplace_back(&start, 0);
            stackIds.push_back(startId);
            while (!stack.empty()) {
                // These refer to the top of the stack, so they must not be used after the
                // emplace_back below, which may move the stack's memory.
                auto& [obj, next] = stack.back();
                if (next == obj->values.size()) {
                    state[stackIds.back()] = kDone;
                    stack.pop_back();
                    stackIds.pop_back();
                    continue;
                }
                // The index is advanced before any push, so the walk goes on with the next value
                // when it returns to this object.
                const Value& v = obj->values[next++];
                if (v.kind != Value::Kind::Ref) continue;
                std::uint8_t& s = state[v.ref];
                // An open object lies on the path from the start to here, so meeting it again
                // closes a loop. A done one is merely shared: with A to B, A to C and B to C, C is
                // met twice and is no cycle.
                if (s == kOpen) failGraph("object graph has a cycle through object " + std::to_string(v.ref));
                if (s == kDone) continue;
                s = kOpen;
                stack.emplace_back(&objects_.at(v.ref), 0);
                stackIds.push_back(v.ref);
            }
        }
    }

    [[noreturn]] static void wrongType(std::size_t member) {
        failGraph("member " + std::string(kMembers[member]) + " of VehicleInfo has the wrong type");
    }

    // Fills a VehicleInfo by member name, so the members may stand in any order in the stream.
    // Names outside kMembers are ignored, but each of the eleven must appear exactly once.
    std::shared_ptr<VehicleInfo> buildRecord(const Object& o) const {
        const ClassMeta& m = metas_[o.meta];
        auto r = std::make_shared<VehicleInfo>();
        std::array<bool, kMembers.size()> seen{};
        for (std::size_t i = 0; i < m.members.size(); ++i) {
            std::size_t k = 0;
            while (k < kMembers.size() && kMembers[k] != m.members[i]) ++k;
            if (k == kMembers.size()) continue;  // a member this game does not know
            if (seen[k]) failGraph("member " + m.members[i] + " of VehicleInfo appears twice");
            seen[k] = true;
            const Value& v = o.values[i];
            // The type must match exactly; nothing is converted. An Int32 in a member that should
            // be a Single is refused, not read as a float.
            const auto prim = [&](std::uint8_t type) {
                if (v.kind != Value::Kind::Prim || v.prim != type) wrongType(k);
                return v.bits;
            };
            const auto f32 = [&] { return std::bit_cast<float>(static_cast<std::uint32_t>(prim(kSingle))); };
            const auto i32 = [&] {
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(prim(kInt32)));
            };
            switch (k) {
                case 0:
                    // A name written in place and a name shared by reference both arrive here as a
                    // Ref, so one test covers both. A null name is kept apart from an empty one
                    // through nameIsNull.
                    if (v.kind == Value::Kind::Ref && objects_.at(v.ref).kind == Object::Kind::String) {
                        r->VehicleName = objects_.at(v.ref).text;
                    } else if (v.kind == Value::Kind::Null) {
                        r->nameIsNull = true;
                    } else {
                        wrongType(k);
                    }
                    break;
                case 1:
                    r->AccelerationValue = f32();
                    break;
                case 2:
                    r->TopSpeedValue = f32();
                    break;
                case 3:
                    r->BrakingValue = f32();
                    break;
                case 4:
                    r->DownforceValue = f32();
                    break;
                case 5:
                    r->SuspentionValue = f32();
                    break;
                case 6:
                    r->HandlingValue = f32();
                    break;
                case 7:
                    r->Price = i32();
                    break;
                case 8:
                    r->VehicleLocked = prim(kBoolean) != 0;
                    break;
                case 9:
                    r->UpgradeNo = i32();
                    break;
                default:
                    r->UpgradePrice = i32();
                    break;
            }
        }
        for (std::size_t k = 0; k < kMembers.size(); ++k) {
            if (!seen[k]) failGraph("VehicleInfo has no member " + std::string(kMembers[k]));
        }
        return r;
    }

    // Requires the root to be a VehicleInfo array and turns each slot into a record, keeping null
    // slots so that the positions do not shift.
    DecodeResult buildRoot(std::int32_t rootId) const {
        const auto it = objects_.find(rootId);
        if (it == objects_.end()) failGraph("root object " + std::to_string(rootId) + " is missing");
        const Object& root = it->second;
        if (root.kind != Object::Kind::Array || !root.vehicleArray) {
            failGraph("root object " + std::to_string(rootId) + " is not an array of VehicleInfo");
        }
        DecodeResult out;
        out.records.reserve(root.values.size());
        std::unordered_map<std::int32_t, std::shared_ptr<VehicleInfo>> built;
        for (std::size_t i = 0; i < root.values.size(); ++i) {
            const Value& v = root.values[i];
            if (v.kind == Value::Kind::Null) {
                out.records.emplace_back();
                continue;
            }
            const Object* target = v.kind == Value::Kind::Ref ? &objects_.at(v.ref) : nullptr;
            // The target test comes first and guards the two after it; meta is a valid index only
            // for class objects.
            if (!target || target->kind != Object::Kind::Class || metas_[target->meta].name != kClassName) {
                failGraph("array element " + std::to_string(i) + " is not a VehicleInfo");
            }
            // Slots with the same id get the same shared record, so a change through one is seen
            // through the other, and encoding again writes it once.
            auto& record = built[v.ref];
            if (!record) record = buildRecord(*target);
            out.records.push_back(record);
        }
        out.ok = true;
        return out;
    }
};

}  // namespace

// The array [A, null, null, B, A] gives a reference to 3, a null run of 2, a reference to 4 and a
// reference to 3. Records 3 and 4 follow, with the first name numbered 5.
std::vector<std::uint8_t> encodeVehicleArray(const VehicleArray& records) {
    Out o;
    o.u8(kHeader);
    o.i32(kArrayId);
    // The header id, followed by the major and minor version, 1 and 0, which are the only ones the
    // Parser accepts.
    o.i32(-1);
    o.i32(1);
    o.i32(0);
    o.u8(kLibrary);
    o.i32(kLibraryId);
    o.str(kVehicleLibraryName);
    o.u8(kBinaryArray);
    o.i32(kArrayId);
    o.u8(0);  // single
    o.i32(1);
    o.i32(static_cast<std::int32_t>(records.size()));
    o.u8(static_cast<std::uint8_t>(Bin::Class));
    o.str(kClassName);
    o.i32(kLibraryId);

    // Keyed by address, not content: two equal but separate records stay separate.
    std::unordered_map<const VehicleInfo*, std::int32_t> ids;
    std::vector<const VehicleInfo*> order;
    std::int32_t next = kLibraryId + 1;
    for (std::size_t i = 0; i < records.size();) {
        if (!records[i]) {
            std::size_t run = 0;
            // Moves i past the whole run, which is why the outer loop has no step of its own.
            for (; i < records.size() && !records[i]; ++i) ++run;
            o.nulls(run);
            continue;
        }
        const auto [it, fresh] = ids.try_emplace(records[i].get(), next);
        if (fresh) {
            ++next;
            order.push_back(records[i].get());
        }
        o.u8(kMemberReference);
        o.i32(it->second);
        ++i;
    }

    // The keys are views of the records' own names, so the records must stay unchanged until the
    // loop ends.
    std::unordered_map<std::string_view, std::int32_t> strings;
    std::int32_t metaId = 0;
    for (const VehicleInfo* r : order) {
        const std::int32_t id = ids.at(r);
        // The first record carries the full class layout and the later ones only point to its id.
        // 0 can stand for "none yet" because ids start at 3.
        if (metaId == 0) {
            metaId = id;
            o.u8(kClassWithMembersAndTypes);
            o.i32(id);
            o.str(kClassName);
            o.i32(static_cast<std::int32_t>(kMembers.size()));
            for (std::string_view m : kMembers) o.str(m);
            o.u8(static_cast<std::uint8_t>(Bin::String));
            // One String byte and ten Primitive bytes cover the eleven members. The ten primitive
            // codes follow in the same order; a String has no extra data.
            for (int i = 0; i < 10; ++i) o.u8(static_cast<std::uint8_t>(Bin::Primitive));
            for (std::uint8_t p :
                 {kSingle, kSingle, kSingle, kSingle, kSingle, kSingle, kInt32, kBoolean, kInt32, kInt32}) {
                o.u8(p);
            }
            o.i32(kLibraryId);
        } else {
            o.u8(kClassWithId);
            o.i32(id);
            o.i32(metaId);
        }
        // The null flag counts only while the name is empty, so a record that was given a name
        // later is written with that name.
        if (r->nameIsNull && r->VehicleName.empty()) {
            o.u8(kObjectNull);
        } else if (const auto s = strings.find(r->VehicleName); s != strings.end()) {
            o.u8(kMemberReference);
            o.i32(s->second);
        } else {
            // The name takes the next free id, after all the records, and an equal name in a later
            // record becomes a reference to it.
            strings.emplace(r->VehicleName, next);
            o.u8(kObjectString);
            o.i32(next++);
            o.str(r->VehicleName);
        }
        // The values carry no names or types, so their order must be that of kMembers, with the
        // name first.
        for (float f : {r->AccelerationValue, r->TopSpeedValue, r->BrakingValue, r->DownforceValue,
                        r->SuspentionValue, r->HandlingValue}) {
            o.f32(f);
        }
        o.i32(r->Price);
        o.u8(r->VehicleLocked ? 1 : 0);
        o.i32(r->UpgradeNo);
        o.i32(r->UpgradePrice);
    }
    o.u8(kMessageEnd);
    return std::move(o.bytes);
}

DecodeResult decodeVehicleArray(std::span<const std::uint8_t> bytes) {
    return Parser(bytes).run();
}

// Accepts only well-formed UTF-8, and empty text counts as valid. The parser uses it for strings
// and for single Char values.
bool isValidUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned c = s[i];
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c >> 5) == 0x6) {
            len = 2;
            cp = c & 0x1f;
        } else if ((c >> 4) == 0xe) {
            len = 3;
            cp = c & 0x0f;
        } else if ((c >> 3) == 0x1e) {
            len = 4;
            cp = c & 0x07;
        } else {
            // Reached by a continuation byte without a lead, such as 80, and by F8 and above.
            return false;
        }
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] >> 6) != 0x2) return false;
            cp = (cp << 6) | (s[i + k] & 0x3f);
        }
        // The least code point that needs each length. C0 80 decodes to 0, below the 0x80 that two
        // bytes require, so it is refused as overlong. The same test refuses surrogates and values
        // above 0x10FFFF.
        static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += len;
    }
    return true;
}

}  // namespace ts
