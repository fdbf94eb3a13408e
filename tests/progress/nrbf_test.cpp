/*
 * Checks the vehicle array writer against hand-built NRBF bytes, and the reader against both the
 * writer's output and encodings the writer never produces. Streams are assembled with test::Bytes,
 * decoded, and compared by value, by null entries and by which entries share an object. Two tables
 * drive the reader tests: kValid pairs a stream with the records it must give, kBad pairs one with
 * the reason it must be refused for. Further tests cut a good file at every byte, replay the
 * fuzzer's seeds and check the UTF-8 rules.
 */
#include "progress/nrbf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>

#include "nrbf_bytes.h"
#include "temp_dir.h"

namespace ts {
namespace {

using test::Bytes;
using test::Member;
using test::nullNamed;
using test::sampleA;
using test::sampleB;
using test::sampleC;
using test::vehicleMembers;

// Each call makes a new object, even for equal values. A test that wants two entries to share one
// object must reuse the pointer.
std::shared_ptr<VehicleInfo> rec(const VehicleInfo& v) {
    return std::make_shared<VehicleInfo>(v);
}

// Expected entries by value; nullopt is a null entry.
using Expected = std::vector<std::optional<VehicleInfo>>;

// Compares values only, so tests about sharing have to compare the pointers themselves. The size
// is asserted first, which keeps the indexing below within both vectors.
void expectRecords(const VehicleArray& got, const Expected& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        if (!want[i]) {
            EXPECT_EQ(got[i], nullptr);
        } else {
            ASSERT_NE(got[i], nullptr);
            EXPECT_EQ(*got[i], *want[i]);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Writer: golden bytes

TEST(NrbfWriter, RecordsWithSharedEmptyAndNullNamesMatchTheFormatByteForByte) {
    // Ids are handed out in a fixed order: the library is 2, the five records are 3 to 7 in array
    // order, and the name strings follow from 8 as they first appear.
    const VehicleArray in = {rec(sampleA()), rec(sampleB()), rec(sampleC()), rec(nullNamed(sampleC())),
                             rec(sampleC())};
    Bytes want;
    // The array comes first and holds only references. The records they point to follow it.
    want.header(1, -1, 1, 0).library(2).classArray(1, 5).ref(3).ref(4).ref(5).ref(6).ref(7);
    // Only the first record spells out the class with its member names and types. The later ones
    // name record 3 as the source of that layout.
    want.classTyped(5, 3, "VehicleInfo", vehicleMembers(), 2).string(8, "Sedan").prims(sampleA());
    want.classWithId(4, 3).ref(8).prims(sampleB());         // same text: reference to string object 8
    want.classWithId(5, 3).string(9, "").prims(sampleC());  // an empty name is an empty string
    want.classWithId(6, 3).null().prims(sampleC());         // a name read as null stays null
    want.classWithId(7, 3).ref(9).prims(sampleC());         // the empty text is shared like any other
    want.end();
    EXPECT_EQ(encodeVehicleArray(in), want.b);
}

// The two sample C records differ only in whether the name is null, so this fails if either side
// folds a null name into an empty one.
TEST(NrbfRoundTrip, EmptyAndNullNamesStayApart) {
    const DecodeResult out =
        decodeVehicleArray(encodeVehicleArray({rec(sampleC()), rec(nullNamed(sampleC())), rec(sampleA())}));
    ASSERT_TRUE(out.ok) << out.error;
    expectRecords(out.records, {sampleC(), nullNamed(sampleC()), sampleA()});
    EXPECT_FALSE(out.records[0]->nameIsNull);
    EXPECT_TRUE(out.records[1]->nameIsNull);
    // A null name still reads as empty text, and only the flag tells the two apart.
    EXPECT_EQ(out.records[1]->VehicleName, "");  // what the game shows
}

// Entries are a, null, a, two nulls, coupe and 300 nulls, 306 in all. A single null takes the
// plain null record, a run of 2 the one-byte count, and 300 the four-byte count because it is over
// 255.
TEST(NrbfWriter, SharedEntryIsWrittenOnceAndNullRunsUseTheNullRecords) {
    const auto a = rec(sampleA());
    VehicleInfo coupe = sampleB();
    // The accented letter takes two bytes in UTF-8, so the length prefix must count bytes and not
    // characters.
    coupe.VehicleName = "Coupé";
    VehicleArray in = {a, nullptr, a, nullptr, nullptr, rec(coupe)};
    // resize fills the new places with null pointers, which makes the long run at the end.
    in.resize(in.size() + 300);
    Bytes want;
    want.header().library(2).classArray(1, 306);
    want.ref(3).null().ref(3).nulls256(2).ref(4).nulls(300);
    want.classTyped(5, 3, "VehicleInfo", vehicleMembers()).string(5, "Sedan").prims(sampleA());
    want.classWithId(4, 3).string(6, "Coupé").prims(coupe);
    want.end();
    EXPECT_EQ(encodeVehicleArray(in), want.b);
}

// Null runs take a few bytes for any length, so the reader must not bound an array's length by the
// bytes that follow it: what the writer writes, the reader reads (found by the fuzzer).
TEST(NrbfRoundTrip, MostlyNullArraysReadBack) {
    for (std::size_t n : {300u, 5000u, 65536u}) {
        VehicleArray in(n);
        in[0] = rec(sampleA());
        // The same pointer is stored twice with nulls between, so the array holds two runs of
        // nulls and one shared record.
        in[n / 2] = in[0];
        const auto bytes = encodeVehicleArray(in);
        // At 65536 entries even one byte per null would go far past this limit, so it proves that
        // runs are folded.
        EXPECT_LT(bytes.size(), 1000u);
        const DecodeResult out = decodeVehicleArray(bytes);
        ASSERT_TRUE(out.ok) << n << ": " << out.error;
        ASSERT_EQ(out.records.size(), n);
        // This compares pointers: the shared record must come back as one object.
        EXPECT_EQ(out.records[0], out.records[n / 2]);
        EXPECT_EQ(out.records[1], nullptr);
    }
    // Past the bound the reader refuses instead of allocating.
    VehicleArray huge(65537);
    const DecodeResult out = decodeVehicleArray(encodeVehicleArray(huge));
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.error.find("array length 65537"), std::string::npos) << out.error;
}

// Even with no entries the library and the array record are written, since the array names its
// element class and that class's library.
TEST(NrbfWriter, EmptyArrayHasNoClassRecords) {
    Bytes want;
    want.header().library(2).classArray(1, 0).end();
    EXPECT_EQ(encodeVehicleArray({}), want.b);
}

TEST(NrbfRoundTrip, RandomArraysComeBackEqualWithTheirSharing) {
    // The seed is fixed, so a failing round comes up again on the next run.
    std::mt19937 rng(20240611);
    // The names cover the empty text, plain ASCII, characters of two and three bytes, and a text
    // of 300 bytes, whose length needs two prefix bytes because one holds at most 127.
    const std::vector<std::string> names = {"", "Sedan", "Jeep", "Škoda ✓ 車", std::string(300, 'x')};
    // Returns 0 to n - 1. n must be above zero, as it is the divisor.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::uniform_real_distribution<float> rating(-1000.f, 1000.f);
    for (int round = 0; round < 60; ++round) {
        VehicleArray in;
        const int n = pick(40);
        for (int i = 0; i < n; ++i) {
            // About one entry in ten is null and one in ten repeats an earlier entry, which may
            // itself be null. The rest are new records. While the array is still empty there is
            // nothing to repeat, so that choice makes a new record too.
            const int kind = pick(10);
            if (kind == 0) {
                in.push_back(nullptr);
            } else if (kind == 1 && !in.empty()) {
                in.push_back(in[static_cast<std::size_t>(pick(static_cast<int>(in.size())))]);
            } else {
                VehicleInfo r{names[static_cast<std::size_t>(pick(5))],
                              rating(rng),
                              rating(rng),
                              rating(rng),
                              rating(rng),
                              rating(rng),
                              rating(rng),
                              static_cast<std::int32_t>(rng()),
                              pick(2) == 1,
                              pick(5),
                              static_cast<std::int32_t>(rng())};
                // About one new record in six gets a null name. nullNamed clears the text, because
                // that is how such a record is read back.
                in.push_back(rec(pick(6) == 0 ? nullNamed(r) : r));
            }
        }
        const DecodeResult out = decodeVehicleArray(encodeVehicleArray(in));
        ASSERT_TRUE(out.ok) << out.error;
        ASSERT_EQ(out.records.size(), in.size());
        // Records which output object each input object became, so that sharing can be checked in
        // both directions.
        std::map<const VehicleInfo*, const VehicleInfo*> seen;  // input object -> output object
        for (std::size_t i = 0; i < in.size(); ++i) {
            // This has to be an ASSERT: the lines below dereference both entries.
            ASSERT_EQ(in[i] == nullptr, out.records[i] == nullptr) << "entry " << i;
            if (!in[i]) continue;
            EXPECT_EQ(*out.records[i], *in[i]);
            // emplace keeps the pair from the object's first appearance, so a repeated entry is
            // compared with the output found then.
            const auto [it, fresh] = seen.emplace(in[i].get(), out.records[i].get());
            EXPECT_EQ(it->second, out.records[i].get()) << "sharing lost at entry " << i;
            if (fresh) {
                // An object seen for the first time must not land on an output already used for
                // another input. Comparing values alone would miss two equal records merged into
                // one.
                for (const auto& [from, to] : seen) {
                    if (from != in[i].get()) {
                        EXPECT_NE(to, out.records[i].get()) << "entries merged at " << i;
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Reader: other valid encodings

// The eleven members in reverse order with an unknown one in the middle, for the untyped records.
const std::vector<std::string> kReversedNames = {
    "UpgradePrice", "UpgradeNo",     "VehicleLocked",     "Price",
    "Extra",        "HandlingValue", "SuspentionValue",   "DownforceValue",
    "BrakingValue", "TopSpeedValue", "AccelerationValue", "VehicleName"};

// Values for kReversedNames as self-typed records; the name record is supplied by the caller.
Bytes reversedTypedValues(const VehicleInfo& r, const Bytes& name) {
    Bytes b;
    // The values must follow the order of kReversedNames. The Double 2.5 belongs to the unknown
    // member Extra, which the reader has to step over to stay in line with the rest.
    b.typed(test::kPInt32, static_cast<std::uint32_t>(r.UpgradePrice), 4)
        .typed(test::kPInt32, static_cast<std::uint32_t>(r.UpgradeNo), 4)
        .typed(test::kPBoolean, r.VehicleLocked, 1)
        .typed(test::kPInt32, static_cast<std::uint32_t>(r.Price), 4)
        .typed(test::kPDouble, std::bit_cast<std::uint64_t>(2.5), 8);
    // The six ratings run from HandlingValue back to AccelerationValue, the reverse of the order
    // prims() uses.
    for (float f : {r.HandlingValue, r.SuspentionValue, r.DownforceValue, r.BrakingValue, r.TopSpeedValue,
                    r.AccelerationValue}) {
        b.typed(test::kPSingle, std::bit_cast<std::uint32_t>(f), 4);
    }
    // VehicleName is last in kReversedNames, so the caller's name record closes the values. It can
    // be a string, a reference or a null.
    return b.append(name);
}

// Takes the record by value, so the sample it is called with stays unchanged.
VehicleInfo named(VehicleInfo v, std::string name) {
    v.VehicleName = std::move(name);
    return v;
}

// A stream the reader must accept and the entries it must give. The bytes are built by a function,
// so a case's stream is assembled only when its test runs.
struct ValidCase {
    const char* name;
    std::function<Bytes()> build;
    Expected want;
};

// Streams laid out in ways other than the writer's, whose records must still come out the same.
const ValidCase kValid[] = {
    {"records first, array last, string defined after its use",
     [] {
         Bytes b;
         b.header(1).library(2);
         // Reference 5 stands before string 5 exists, so names can only be resolved once the
         // objects after them have been read.
         b.classTyped(5, 3, "VehicleInfo", vehicleMembers()).ref(5).prims(sampleA());
         b.string(5, "Sedan");
         b.classWithId(4, 3).ref(5).prims(sampleB());
         // The array lists record 4 before record 3, so the expected order is B, A although A was
         // written first.
         b.classArray(1, 2).ref(4).ref(3);
         return b.end();
     },
     {sampleB(), sampleA()}},
    {"elements inline in the array, arbitrary ids, other library name",
     [] {
         Bytes b;
         // The root is found through the header's id 50, and the class is accepted from a library
         // with another name and id.
         b.header(50).library(7, "Garage.Data, Version=3.1.0.0, Culture=neutral, PublicKeyToken=abcdef");
         b.classArray(50, 2, "VehicleInfo", 7);
         b.classTyped(5, 60, "VehicleInfo", vehicleMembers(), 7).string(61, "Sedan").prims(sampleA());
         // Object ids may be negative. This second element also stands inline and takes its layout
         // from record 60.
         b.classWithId(-62, 60).null().prims(sampleC());
         return b.end();
     },
     {sampleA(), nullNamed(sampleC())}},
    {"untyped records, members reordered, unknown primitive member",
     [] {
         Bytes b;
         b.header().library(2).classArray(1, 2).ref(3).ref(4);
         Bytes name;
         name.string(5, "Jeep");
         // Without declared types, each value carries its own type byte. The name string 5 is
         // defined inside this record and reused by the next one through a reference.
         b.classUntyped(3, 3, "VehicleInfo", kReversedNames).append(reversedTypedValues(sampleA(), name));
         b.classWithId(4, 3).append(reversedTypedValues(sampleB(), Bytes().ref(5)));
         return b.end();
     },
     {named(sampleA(), "Jeep"), named(sampleB(), "Jeep")}},
    {"system class records with and without member types",
     [] {
         Bytes b;
         b.header().library(2).classArray(1, 2).ref(3).ref(4);
         // Record types 4 and 2 carry no library id. classTyped and classUntyped leave it out for
         // them, so the lib argument has no effect here.
         b.classTyped(4, 3, "VehicleInfo", vehicleMembers()).string(10, "Sedan").prims(sampleA());
         // The second record brings its own member order, so the layout must be taken per record
         // and not from the first one read.
         b.classUntyped(2, 4, "VehicleInfo", kReversedNames)
             .append(reversedTypedValues(sampleC(), Bytes().null()));
         return b.end();
     },
     {sampleA(), nullNamed(sampleC())}},
    {"unknown members of every kind, mixed with the known ones",
     [] {
         using namespace test;
         // One unknown member for each primitive type except Int32 and Single, which the known
         // members already use, plus a string. Skipping a value with the wrong width would shift
         // everything after it.
         std::vector<Member> ms = {
             {"uBool", kBinPrimitive, {kPBoolean}},  {"uByte", kBinPrimitive, {kPByte}},
             {"uChar", kBinPrimitive, {kPChar}},     {"uDecimal", kBinPrimitive, {kPDecimal}},
             {"uDouble", kBinPrimitive, {kPDouble}}, {"uInt16", kBinPrimitive, {kPInt16}},
             {"uInt64", kBinPrimitive, {kPInt64}},   {"uSByte", kBinPrimitive, {kPSByte}},
             {"uSpan", kBinPrimitive, {kPTimeSpan}}, {"uDate", kBinPrimitive, {kPDateTime}},
             {"uU16", kBinPrimitive, {kPUInt16}},    {"uU32", kBinPrimitive, {kPUInt32}},
             {"uU64", kBinPrimitive, {kPUInt64}},    {"uText", kBinString, {}},
         };
         auto known = vehicleMembers();
         // The known members go in after uBool, uByte and uChar, so their values must also come
         // right after those three below.
         ms.insert(ms.begin() + 3, known.begin(), known.end());
         Bytes clsInfo;  // ClassTypeInfo: "Tuning" from library 9
         clsInfo.str("Tuning").i32(9);
         // The remaining member kinds need differing type info: a class name for a system class, a
         // name and a library id for a class, the element type for a primitive array, and none for
         // the others.
         ms.push_back({"uObject", kBinObject, {}});
         ms.push_back({"uSysClass", kBinSystemClass, Bytes().str("System.Version").b});
         ms.push_back({"uClass", kBinClass, clsInfo.b});
         ms.push_back({"uInts", kBinPrimitiveArray, {kPInt32}});
         ms.push_back({"uStrings", kBinStringArray, {}});
         ms.push_back({"uObjects", kBinObjectArray, {}});
         Bytes b;
         b.header().library(2).classArray(1, 1).ref(3);
         b.classTyped(5, 3, "VehicleInfo", ms);
         // Values follow the order of the members exactly. A Char is stored as its UTF-8 bytes, so
         // its width depends on the character.
         b.u8(1).u8(0xff).raw({0xc3, 0xa9});      // bool, byte, 'é'
         b.string(20, "Sedan").prims(sampleA());  // the known members
         // A Decimal is stored as text with a length prefix, unlike the fixed-width values after
         // it: Double, Int16, Int64, SByte, TimeSpan and DateTime.
         b.str("12.5")
             .le(std::bit_cast<std::uint64_t>(1.25), 8)
             .le(0xfffe, 2)
             .le(~0ull, 8)
             .u8(0x80)
             .le(1, 8)
             .le(2, 8);
         // UInt16, UInt32 and UInt64, then the string object for uText. Its text must not end up
         // as the vehicle's name.
         b.le(7, 2).le(8, 4).le(9, 8).string(21, "spoiler");
         // uObject: a nested class of another library, its library record right before it.
         b.library(9, "Tuning.Lib")
             .classTyped(5, 22, "Tuning", {{"level", kBinPrimitive, {kPInt32}}}, 9)
             .i32(3);
         b.null();                                                  // uSysClass
         b.ref(22);                                                 // uClass
         // The element type is given once for the whole array, so the three numbers follow without
         // type bytes.
         b.u8(15).i32(23).i32(3).u8(kPInt32).i32(1).i32(2).i32(3);  // ArraySinglePrimitive
         b.u8(17).i32(24).i32(2).string(25, "a").null();            // ArraySingleString
         // One typed number and a run of two nulls fill the three places.
         b.u8(16).i32(26).i32(3).typed(kPInt32, 4, 4).nulls256(2);  // ArraySingleObject
         return b.end();
     },
     {sampleA()}},
    {"null records of every size, shared entries",
     [] {
         Bytes b;
         // The entries add up to the declared length: 1 + 1 + 3 + 1 + 2 = 8.
         b.header().library(2).classArray(1, 8).null().ref(3).nulls256(3).ref(3).nulls(2);
         b.classTyped(5, 3, "VehicleInfo", vehicleMembers()).string(4, "Sedan").prims(sampleA());
         return b.end();
     },
     {std::nullopt, sampleA(), std::nullopt, std::nullopt, std::nullopt, sampleA(), std::nullopt,
      std::nullopt}},
    {"zero-based SingleOffset array of the class",
     [] {
         Bytes b;
         b.header().library(2);
         // Array type 3 carries a lower bound after the length, here 0. With that bound the array
         // is equivalent to a plain one and is accepted.
         b.u8(7).i32(1).u8(3).i32(1).i32(1).i32(0).u8(test::kBinClass).str("VehicleInfo").i32(2).ref(3);
         b.classTyped(5, 3, "VehicleInfo", vehicleMembers()).string(4, "").prims(sampleC());
         return b.end();
     },
     {sampleC()}},
    {"non-minimal length prefix",
     [] {
         Bytes b;
         b.header().library(2).classArray(1, 1).ref(3);
         // The prefix bytes 0x85 0x80 0x00 give 5 + 0 + 0 = 5. The same length fits in one byte,
         // but the longer form must be read as well.
         b.classTyped(5, 3, "VehicleInfo", vehicleMembers()).u8(6).i32(4).raw({0x85, 0x80, 0x00});
         b.raw({'S', 'e', 'd', 'a', 'n'}).prims(sampleA());
         return b.end();
     },
     {sampleA()}},
};

class NrbfReaderValid : public testing::TestWithParam<ValidCase> {};

TEST_P(NrbfReaderValid, Decodes) {
    const DecodeResult out = decodeVehicleArray(GetParam().build().b);
    ASSERT_TRUE(out.ok) << out.error;
    expectRecords(out.records, GetParam().want);
}

// Test names may not hold the spaces and commas of the case texts, so the position in the table is
// used. A row added in the middle renumbers the ones after it.
INSTANTIATE_TEST_SUITE_P(Encodings, NrbfReaderValid, testing::ValuesIn(kValid),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(NrbfReader, EntriesReferencingOneObjectShareOnePointer) {
    Bytes b;
    b.header().library(2).classArray(1, 3).ref(3).ref(4).ref(3);
    b.classTyped(5, 3, "VehicleInfo", vehicleMembers()).string(9, "Sedan").prims(sampleA());
    // Record 4 repeats the values of record 3 and shares its name string, so only the object id
    // tells the two apart.
    b.classWithId(4, 3).ref(9).prims(sampleA());
    const DecodeResult out = decodeVehicleArray(b.end().b);
    ASSERT_TRUE(out.ok) << out.error;
    ASSERT_EQ(out.records.size(), 3u);
    EXPECT_EQ(out.records[0], out.records[2]);
    EXPECT_NE(out.records[0], out.records[1]);  // equal values, distinct objects
    // A write through one entry shows in the other, as both point to the same record.
    out.records[0]->Price = 1;
    EXPECT_EQ(out.records[2]->Price, 1);
}

// ---------------------------------------------------------------------------------------------
// Reader: malformed input

// header + library 2 + array 1 of `n` VehicleInfo.
Bytes prefix(std::int32_t n) {
    // Writes neither elements nor an end record. The caller adds n elements, or runs of nulls,
    // before anything else that is not an element.
    Bytes b;
    b.header().library(2).classArray(1, n);
    return b;
}
// A full typed record (id 3, name string id 4).
Bytes recordA(std::vector<Member> ms = vehicleMembers()) {
    Bytes b;
    // prims() writes values for the known members only. If the list given has an extra member
    // after them, the caller must append its value.
    b.classTyped(5, 3, "VehicleInfo", ms).string(4, "Sedan").prims(sampleA());
    return b;
}
// The new member goes last, so its value belongs right after the output of prims().
std::vector<Member> withMember(Member m) {
    auto ms = vehicleMembers();
    ms.push_back(std::move(m));
    return ms;
}

// A stream the reader must refuse, and a piece of text that must occur in the error.
struct BadCase {
    const char* name;
    std::function<Bytes()> build;
    const char* reason;
};

// Apart from the fault it is named for, a row should be well formed. Otherwise another check could
// refuse it first and the reason would not match.
const BadCase kBad[] = {
    {"empty input", [] { return Bytes(); }, "truncated input reading stream header"},
    {"header only", [] { return Bytes().header(); }, "truncated input: no MessageEnd"},
    {"cut inside a record",
     [] {
         Bytes b = prefix(1).ref(3).append(recordA());
         // The record ends with the four bytes of UpgradePrice, so the cut leaves half of that
         // number.
         b.b.resize(b.b.size() - 2);
         return b;
     },
     "truncated input reading primitive value"},
    {"no header", [] { return Bytes().library(2).end(); }, "does not start with a SerializedStreamHeader"},
    {"second header", [] { return Bytes().header().header().end(); }, "second stream header"},
    {"version 2.0", [] { return Bytes().header(1, -1, 2, 0).end(); }, "unsupported format version 2.0"},
    {"unknown record type", [] { return Bytes().header().u8(19).end(); }, "unknown record type 19"},
    {"unknown record type as element", [] { return prefix(1).u8(30).end(); }, "unknown record type 30"},
    {"remote call record", [] { return Bytes().header().u8(21).end(); }, "unsupported record type 21"},
    {"reference at the top level", [] { return Bytes().header().ref(1).end(); },
     "cannot stand at the top level"},
    {"length prefix over five bytes",
     [] {
         // Five groups of seven one-bits make 34359738367, far more than an int32 length can hold.
         return Bytes().header().u8(6).i32(5).raw({0xff, 0xff, 0xff, 0xff, 0x7f}).end();
     },
     "bad length prefix"},
    {"string longer than the input",
     [] {
         // The prefix promises 100 bytes and only two follow.
         return Bytes().header().u8(6).i32(5).raw({100, 'a', 'b'});
     },
     "string of 100 bytes runs past the end"},
    {"negative member count", [] { return prefix(1).ref(3).u8(5).i32(3).str("VehicleInfo").i32(-1).end(); },
     "bad member count -1"},
    {"absurd member count",
     [] { return prefix(1).ref(3).u8(5).i32(3).str("VehicleInfo").i32(0x7fffffff).end(); },
     "member count 2147483647 exceeds the remaining input"},
    {"absurd array length", [] { return prefix(0x7fffffff).nulls(0x7fffffff).end(); },
     "array length 2147483647 exceeds the remaining input"},
    {"absurd rectangular array",
     [] { return Bytes().header().u8(7).i32(1).u8(2).i32(2).i32(65536).i32(65536).u8(2).nulls(1).end(); },
     "exceeds the remaining input"},
    {"absurd primitive array", [] { return Bytes().header().u8(15).i32(1).i32(1000).u8(6).le(0, 8).end(); },
     "array length 1000 exceeds the remaining input"},
    {"null run overruns the array", [] { return prefix(2).nulls256(5).end(); },
     "null run overruns the array"},
    {"null run of zero", [] { return prefix(2).nulls(0).end(); }, "bad null count 0"},
    {"null run as a member value",
     [] { return prefix(1).ref(3).classTyped(5, 3, "VehicleInfo", vehicleMembers()).nulls256(1).end(); },
     "null run outside an array"},
    {"object id used twice",
     [] { return prefix(1).ref(3).string(5, "a").string(5, "b").append(recordA()).end(); },
     "object id 5 used twice"},
    {"object id zero", [] { return prefix(1).ref(3).string(0, "a").append(recordA()).end(); },
     "bad object id 0"},
    {"library id used twice", [] { return prefix(1).ref(3).library(2).append(recordA()).end(); },
     "library id 2 used twice"},
    {"reference to nothing", [] { return prefix(2).ref(3).ref(99).append(recordA()).end(); },
     "reference to missing object 99"},
    {"reference to a negative id", [] { return prefix(1).ref(-3).end(); }, "bad reference id -3"},
    {"library that is never defined",
     [] { return Bytes().header().library(2).classArray(1, 1, "VehicleInfo", 9).null().end(); },
     "reference to missing library 9"},
    {"ClassWithId without metadata", [] { return prefix(1).ref(3).classWithId(3, 77).end(); },
     "ClassWithId refers to unknown metadata 77"},
    {"cycle back to the array",
     [] {
         // The extra member of the vehicle refers to object 1, the array that holds the vehicle.
         return prefix(1)
             .ref(3)
             .classTyped(5, 3, "VehicleInfo", withMember({"back", test::kBinObject, {}}))
             .string(4, "Sedan")
             .prims(sampleA())
             .ref(1)
             .end();
     },
     "object graph has a cycle"},
    {"cycle between two nested objects",
     [] {
         // Node 5 holds node 6 inline, and node 6 refers back to 5. The vehicle itself is
         // complete, so the cycle must be found even among objects of an unknown member.
         return prefix(1)
             .ref(3)
             .classTyped(5, 3, "VehicleInfo", withMember({"n", test::kBinObject, {}}))
             .string(4, "Sedan")
             .prims(sampleA())
             .classUntyped(3, 5, "Node", {"next"})
             .classWithId(6, 5)
             .ref(5)
             .end();
     },
     "object graph has a cycle"},
    {"wrong declared member type",
     [] {
         auto ms = vehicleMembers();
         // Member 7 is Price, after the name and six ratings. Single is as wide as Int32, so the
         // bytes still line up and only the declared type is wrong.
         ms[7].extra = {test::kPSingle};
         return prefix(1).ref(3).append(recordA(ms)).end();
     },
     "member Price of VehicleInfo has the wrong type"},
    {"wrong self-typed member value",
     [] {
         auto names = kReversedNames;
         VehicleInfo v = sampleA();
         Bytes vals = reversedTypedValues(v, Bytes().null());
         // The two Int32 values before it take 6 bytes each: record type, primitive type and four
         // of value. That puts this record at byte 12 and its primitive type at 13.
         vals.b[13] = test::kPInt32;  // VehicleLocked's MemberPrimitiveTyped: Boolean -> Int32
         // Three zero bytes widen the one-byte Boolean to the four bytes of an Int32, so the
         // stream stays readable and only the type is wrong.
         vals.b.insert(vals.b.begin() + 15, {0, 0, 0});
         return prefix(1).ref(3).classUntyped(3, 3, "VehicleInfo", names).append(vals).end();
     },
     "member VehicleLocked of VehicleInfo has the wrong type"},
    {"name that is an array",
     [] {
         auto ms = vehicleMembers();
         // Declaring the name as a plain object makes the empty array a legal value for the
         // stream, so the refusal must come from the check on the name itself.
         ms[0].bin = test::kBinObject;
         return prefix(1)
             .ref(3)
             .classTyped(5, 3, "VehicleInfo", ms)
             .u8(16)
             .i32(4)
             .i32(0)
             .prims(sampleA())
             .end();
     },
     "member VehicleName of VehicleInfo has the wrong type"},
    {"string record where the class is declared", [] { return prefix(1).string(3, "x").end(); },
     "record type 6 in a member of the wrong type"},
    {"member missing",
     [] {
         auto ms = vehicleMembers();
         ms.pop_back();
         Bytes r;
         r.classTyped(5, 3, "VehicleInfo", ms).null().prims(sampleA());
         // Drops the four bytes of UpgradePrice, which prims() still wrote although the member is
         // gone from the list.
         r.b.resize(r.b.size() - 4);
         return prefix(1).ref(3).append(r).end();
     },
     "VehicleInfo has no member UpgradePrice"},
    {"member twice",
     [] {
         // The second Price has its own value after the known ones, so the layout is consistent
         // and the repeated name is the only fault.
         return prefix(1)
             .ref(3)
             .append(recordA(withMember({"Price", test::kBinPrimitive, {test::kPInt32}})))
             .i32(1)
             .end();
     },
     "member Price of VehicleInfo appears twice"},
    {"bad Boolean",
     [] {
         Bytes r = recordA();
         // The Boolean is followed by two four-byte numbers, so it is the ninth byte from the end.
         r.b[r.b.size() - 9] = 2;
         return prefix(1).ref(3).append(r).end();
     },
     "bad Boolean value 2"},
    {"name not UTF-8",
     [] {
         // 0xc3 starts a two-byte character, but 0x28 cannot continue one.
         return prefix(1)
             .ref(3)
             .classTyped(5, 3, "VehicleInfo", vehicleMembers())
             .u8(6)
             .i32(4)
             .raw({2, 0xc3, 0x28})
             .prims(sampleA())
             .end();
     },
     "string is not valid UTF-8"},
    {"bad primitive type",
     [] {
         // 4 is a gap in the primitive type codes. Member type 0 declares a primitive, so the
         // extra byte is read as that code.
         return prefix(1).ref(3).append(recordA(withMember({"x", 0, {4}}))).end();
     },
     "bad primitive type 4"},
    {"bad member type",
     [] {
         // The member types run from 0 to 7, so 8 is the first value past them.
         return prefix(1).ref(3).append(recordA(withMember({"x", 8, {}}))).end();
     },
     "bad member type 8"},
    {"bad array type", [] { return Bytes().header().u8(7).i32(1).u8(6).i32(1).i32(0).u8(2).end(); },
     "bad array type 6"},
    {"objects nested too deeply",
     [] {
         Bytes b;
         b.header().library(2).classArray(1, 1);
         // Each node is written inline as the next member of the one before, which nests 100
         // objects. A reader that followed any depth could exhaust the stack.
         for (int i = 0; i < 100; ++i) {
             // Only the first node defines the class. The others take its layout by id 10 and get
             // the ids 11 to 109.
             if (i == 0)
                 b.classUntyped(3, 10, "Node", {"next"});
             else
                 b.classWithId(10 + i, 10);
         }
         return b.null().end();
     },
     "objects nested too deeply"},
    {"trailing bytes", [] { return prefix(0).end().u8(0); }, "trailing bytes after MessageEnd"},
    {"root missing", [] { return Bytes().header(9).library(2).classArray(1, 0).end(); },
     "root object 9 is missing"},
    {"root is a record", [] { return Bytes().header(3).library(2).append(recordA()).end(); },
     "root object 3 is not an array of VehicleInfo"},
    {"root is an array of another class",
     [] { return Bytes().header().library(2).classArray(1, 0, "Garage").end(); },
     "root object 1 is not an array of VehicleInfo"},
    {"root is a string array", [] { return Bytes().header().u8(17).i32(1).i32(0).end(); },
     "root object 1 is not an array of VehicleInfo"},
    {"root is two-dimensional",
     [] {
         // Rank 2 with lengths 1 and 1 holds a single null. The element class is right, so the
         // refusal is due to the shape alone.
         return Bytes()
             .header()
             .library(2)
             .u8(7)
             .i32(1)
             .u8(2)
             .i32(2)
             .i32(1)
             .i32(1)
             .u8(4)
             .str("VehicleInfo")
             .i32(2)
             .null()
             .end();
     },
     "root object 1 is not an array of VehicleInfo"},
    {"root with a non-zero lower bound",
     [] {
         // The same kind of array as the accepted SingleOffset case, but starting at index 5
         // instead of 0.
         return Bytes()
             .header()
             .library(2)
             .u8(7)
             .i32(1)
             .u8(3)
             .i32(1)
             .i32(1)
             .i32(5)
             .u8(4)
             .str("VehicleInfo")
             .i32(2)
             .null()
             .end();
     },
     "root object 1 is not an array of VehicleInfo"},
    {"object array holding vehicle records (ArraySingleObject)",
     [] {
         Bytes b;
         // The elements are a null and a real vehicle record, yet the array is declared as one of
         // plain objects. The declared element type decides, not the content.
         b.header().u8(16).i32(1).i32(2).null().library(2);
         b.classTyped(5, 3, "VehicleInfo", vehicleMembers()).null().prims(sampleC());
         return b.end();
     },
     "root object 1 is not an array of VehicleInfo"},
    {"BinaryArray of objects holding vehicle records",
     [] {
         Bytes b;
         // The general array record can name any element type. With objects declared, it is
         // refused just like the short form above.
         b.header().library(2).u8(7).i32(1).u8(0).i32(1).i32(2).u8(test::kBinObject).ref(3).null();
         b.classTyped(5, 3, "VehicleInfo", vehicleMembers()).null().prims(sampleC());
         return b.end();
     },
     "root object 1 is not an array of VehicleInfo"},
    {"object array holding a string",
     [] { return Bytes().header().u8(16).i32(1).i32(1).string(2, "x").end(); },
     "root object 1 is not an array of VehicleInfo"},
    {"object array holding a primitive",
     [] { return Bytes().header().u8(16).i32(1).i32(1).typed(test::kPInt32, 1, 4).end(); },
     "root object 1 is not an array of VehicleInfo"},
    {"class array referencing another class",
     [] { return prefix(1).ref(3).library(5).classTyped(5, 3, "Garage", {}, 5).end(); },
     "array element 0 is not a VehicleInfo"},
};

class NrbfReaderBad : public testing::TestWithParam<BadCase> {};

TEST_P(NrbfReaderBad, IsRejectedWithItsReason) {
    const DecodeResult out = decodeVehicleArray(GetParam().build().b);
    EXPECT_FALSE(out.ok);
    // A refused stream must give no records at all, even when the fault comes after some were
    // read.
    EXPECT_TRUE(out.records.empty());
    EXPECT_NE(out.error.find(GetParam().reason), std::string::npos) << "error was: " << out.error;
}

INSTANTIATE_TEST_SUITE_P(Inputs, NrbfReaderBad, testing::ValuesIn(kBad),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(NrbfReader, EveryCutOfAValidFileIsRejectedAsTruncated) {
    // Holds a null, two records sharing a name and an empty name, so the cuts fall inside several
    // kinds of records.
    VehicleArray in = {rec(sampleA()), nullptr, rec(sampleB()), rec(sampleC())};
    const auto bytes = encodeVehicleArray(in);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const DecodeResult out = decodeVehicleArray(std::span(bytes.data(), n));
        ASSERT_FALSE(out.ok) << "cut at " << n;
        // A cut can also show up early: a count checked against the bytes left is refused before
        // the reader gets to the end.
        EXPECT_TRUE(out.error.find("truncated") != std::string::npos ||
                    out.error.find("exceeds the remaining input") != std::string::npos)
            << "cut at " << n << ": " << out.error;
    }
}

// The fuzzer's property on its seeds: what the reader accepts re-encodes to bytes that read back
// and re-encode to the very same bytes; what it refuses, it refuses with a reason.
TEST(NrbfCorpus, SeedsKeepTheFuzzersRoundTrip) {
    // Whether each known seed must be accepted. Other files in the folder may be either, but still
    // have to keep the round trip.
    const std::map<std::string, bool> accepted = {
        {"canonical-3.dat", true},  {"cycle.dat", false},       {"empty.dat", true},
        {"inline.dat", true},       {"mostly_nulls.bin", true}, {"object-array.dat", false},
        {"shared-nulls.dat", true}, {"truncated.dat", false},   {"untyped.dat", true},
    };
    // Counts the named seeds that turn up, so that a missing file fails the test instead of being
    // passed over.
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TS_TEST_DIR) + "/fuzz_corpus")) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const auto bytes = test::readBytes(entry.path());
        const DecodeResult first = decodeVehicleArray(bytes);
        if (const auto it = accepted.find(name); it != accepted.end()) {
            ++seen;
            EXPECT_EQ(first.ok, it->second) << first.error;
        }
        if (!first.ok) {
            EXPECT_FALSE(first.error.empty());
            continue;
        }
        const auto encoded = encodeVehicleArray(first.records);
        const DecodeResult second = decodeVehicleArray(encoded);
        ASSERT_TRUE(second.ok) << second.error;
        // The second encoding is compared with the first one and not with the seed, which may use
        // a valid layout the writer would not choose.
        EXPECT_EQ(encodeVehicleArray(second.records), encoded);
    }
    EXPECT_EQ(seen, accepted.size()) << "a seed named here is missing from the corpus";
}

TEST(Utf8, ValidatesTheEncodingRules) {
    // The invalid rows are a lead byte alone, an overlong form, a surrogate, a code point above
    // U+10FFFF, a lone continuation byte, a character cut short, and a byte that occurs nowhere in
    // UTF-8.
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"\xc3\xa9", true},
        {"\xe8\xbb\x8a", true},
        {"\xf0\x9f\x9a\x97", true},
        {"\xc3", false},
        {"\xc0\xaf", false},
        {"\xed\xa0\x80", false},
        {"\xf4\x90\x80\x80", false},
        {"\x80", false},
        {"\xe8\xbb", false},
        {"a\xffz", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(isValidUtf8(text), valid) << testing::PrintToString(text);
}

}  // namespace
}  // namespace ts
