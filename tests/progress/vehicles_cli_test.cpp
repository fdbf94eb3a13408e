/*
 * Runs the vehicles command inside the test process and checks its exit status, output and error
 * text. Dump turns a vehicle file into JSON and write turns JSON back into a vehicle file, so
 * several tests feed one into the other and compare the ends. Inputs come from saveVehicleFile,
 * from bytes assembled by hand, or from JSON text. Status 0 means success, 1 a file or JSON that
 * could not be used, and 2 wrong arguments.
 */
#include "progress/vehicles_cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "nrbf_bytes.h"
#include "platform/core/paths.h"
#include "progress/vehicle_file.h"
#include "temp_dir.h"

namespace ts {
namespace {

using nlohmann::json;
using test::TempDir;

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Arguments start at the subcommand, without a program name. Output and errors are captured apart,
// so a test can require that one of them stays empty.
CliRun run(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = runVehiclesCommand(args, out, err);
    return {status, out.str(), err.str()};
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before the
// command opens the file.
void writeText(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p) << text;
}

// The record printed for test::sampleC(), as a reader of the JSON would expect it.
const json kSampleCJson = {{"VehicleName", ""},     {"AccelerationValue", -1.5},
                           {"TopSpeedValue", 0},    {"BrakingValue", 100},
                           {"DownforceValue", 0.1}, {"SuspentionValue", 99.9},
                           {"HandlingValue", 7},    {"Price", -3},
                           {"VehicleLocked", true}, {"UpgradeNo", 4},
                           {"UpgradePrice", 0}};

TEST(VehiclesCli, DumpPrintsTheRecordsAsJsonWithShortFloats) {
    TempDir dir;
    const auto file = dir / "v.dat";
    ASSERT_FALSE(saveVehicleFile(file, {std::make_shared<VehicleInfo>(test::sampleC()), nullptr}));
    const CliRun r = run({"dump", file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Numbers compare by value, so 7 matches 7.0. The expected 0.1 and 99.9 are doubles, though: a
    // float printed with all its widened digits would parse to a different double and fail.
    EXPECT_EQ(json::parse(r.out), json::array({kSampleCJson, nullptr}));
    EXPECT_NE(r.out.find("0.1,"), std::string::npos) << r.out;  // not 0.10000000149011612
}

TEST(VehiclesCli, DumpReadsTheDataFolderFileByDefault) {
    TempDir dir;
    // The folder is process-wide state, which is how a dump without a file argument finds it. It
    // is cleared again right after the run, before the result is asserted, so a failed check there
    // does not leave it set for later tests.
    setDataFolder(dir.path());
    ASSERT_FALSE(saveVehicleFile(vehicleFilePath(), {std::make_shared<VehicleInfo>(test::sampleC())}));
    const CliRun r = run({"dump"});
    setDataFolder({});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(r.out), json::array({kSampleCJson}));
}

TEST(VehiclesCli, WriteMakesAVehicleFileFromJson) {
    TempDir dir;
    // The null in the middle must keep its place, so that the third record is still at index 2
    // after loading.
    json in = json::array({kSampleCJson, nullptr, kSampleCJson});
    // The five letters take six bytes in UTF-8, so a length counted in characters would cut the
    // name short.
    in[2]["VehicleName"] = "Škoda";
    // JSON has no literals for NaN or infinity, so they travel as strings in fields that otherwise
    // hold numbers.
    in[2]["AccelerationValue"] = "NaN";
    in[2]["TopSpeedValue"] = "-Infinity";
    writeText(dir / "in.json", in.dump());
    const CliRun w = run({"write", (dir / "in.json").string(), (dir / "out.dat").string()});
    ASSERT_EQ(w.status, 0) << w.err;

    const VehicleLoad load = loadVehicleFile(dir / "out.dat");
    ASSERT_EQ(load.status, VehicleLoad::Status::Loaded) << load.error;
    ASSERT_EQ(load.records.size(), 3u);
    EXPECT_EQ(*load.records[0], test::sampleC());
    EXPECT_EQ(load.records[1], nullptr);
    EXPECT_EQ(load.records[2]->VehicleName, "Škoda");
    // NaN is unequal to itself, so this needs isnan; the whole record could not be checked with a
    // plain comparison.
    EXPECT_TRUE(std::isnan(load.records[2]->AccelerationValue));
    EXPECT_EQ(load.records[2]->TopSpeedValue, -std::numeric_limits<float>::infinity());

    const CliRun d = run({"dump", (dir / "out.dat").string()});
    ASSERT_EQ(d.status, 0) << d.err;
    // The text form closes the circle: NaN and -Infinity must be printed as the same strings that
    // write accepted.
    EXPECT_EQ(json::parse(d.out), in);
}

// A file holding a null name dumps it as null, an empty one as ""; written back from the dump, the
// file is the same bytes.
TEST(VehiclesCli, NullAndEmptyNamesSurviveDumpAndWrite) {
    TempDir dir;
    test::Bytes b;
    // The array's two references, 3 and 4, come before the records they point to, so the reader
    // has to resolve them after going on.
    b.header().library(2).classArray(1, 2).ref(3).ref(4);
    // The two records share the values given by prims and differ in the name alone: null here, an
    // empty string in the next.
    b.classTyped(5, 3, "VehicleInfo", test::vehicleMembers()).null().prims(test::sampleC());
    b.classWithId(4, 3).string(5, "").prims(test::sampleC());
    test::writeBytes(dir / "in.dat", b.end().b);

    const CliRun d = run({"dump", (dir / "in.dat").string()});
    ASSERT_EQ(d.status, 0) << d.err;
    json nullName = kSampleCJson;
    nullName["VehicleName"] = nullptr;
    EXPECT_EQ(json::parse(d.out), json::array({nullName, kSampleCJson}));

    writeText(dir / "dump.json", d.out);
    const CliRun w = run({"write", (dir / "dump.json").string(), (dir / "out.dat").string()});
    ASSERT_EQ(w.status, 0) << w.err;
    // The calls above changed b in place, end() included, so b.b is the complete file written
    // earlier. Byte equality is stricter than equal records: numbering and record order must match
    // too.
    EXPECT_EQ(test::readBytes(dir / "out.dat"), b.b);
}

TEST(VehiclesCli, MalformedVehicleFileFailsWithTheReasonOnOneLine) {
    TempDir dir;
    test::Bytes b;
    // The array refers to object 3 and the data ends without supplying it.
    b.header().library(2).classArray(1, 1).ref(3).end();
    test::writeBytes(dir / "bad.dat", b.b);
    const CliRun r = run({"dump", (dir / "bad.dat").string()});
    EXPECT_EQ(r.status, 1);
    // Nothing may be printed before the whole file has proved readable, or a script would receive
    // half a document.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("reference to missing object 3"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);

    const CliRun missing = run({"dump", (dir / "none.dat").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no such file"), std::string::npos) << missing.err;
}

TEST(VehiclesCli, BadJsonFailsWithTheReasonAndWritesNothing) {
    // Makes the text of a one-entry array from the valid sample with one field set. A known key
    // such as Price is overwritten, while Colour is added as an extra field.
    auto with = [](const char* key, json value) {
        json r = kSampleCJson;
        r[key] = std::move(value);
        return json::array({r}).dump();
    };
    json lacking = kSampleCJson;
    lacking.erase("UpgradeNo");
    // Each text has one thing wrong. 2147483648 and -2147483649 lie one outside the 32-bit range
    // on either side and must be refused, not wrapped; 1.5 is not rounded, and 1 does not pass for
    // true. In the last case the null counts as entry 0, so the faulty record is entry 1.
    const std::pair<std::string, std::string> cases[] = {
        {"[{\"VehicleName\": ", "parse error"},
        {"{}", "the top level must be an array"},
        {"[3]", "entry 0 must be an object or null"},
        {with("Price", 1.5), "entry 0 Price must be a 32-bit integer"},
        {with("Price", 2147483648LL), "entry 0 Price must be a 32-bit integer"},
        {with("UpgradeNo", -2147483649LL), "entry 0 UpgradeNo must be a 32-bit integer"},
        {with("BrakingValue", "fast"), "entry 0 BrakingValue must be a number"},
        {with("VehicleLocked", 1), "entry 0 VehicleLocked must be true or false"},
        {with("VehicleName", 5), "entry 0 VehicleName must be a string or null"},
        {with("Colour", "red"), "entry 0 has an unknown field \"Colour\""},
        {json::array({nullptr, lacking}).dump(), "entry 1 lacks UpgradeNo"},
    };
    for (const auto& [text, reason] : cases) {
        // A new folder for each case, so an out.dat found below can only come from this run.
        TempDir dir;
        writeText(dir / "in.json", text);
        const CliRun r = run({"write", (dir / "in.json").string(), (dir / "out.dat").string()});
        EXPECT_EQ(r.status, 1) << text;
        EXPECT_NE(r.err.find(reason), std::string::npos) << text << " -> " << r.err;
        // One line even for parse errors, whose text comes from the JSON library.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.dat")) << text;
    }
}

TEST(VehiclesCli, UsageAndHelp) {
    const CliRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("tightspot vehicles dump [FILE]"), std::string::npos);
    // No subcommand, an unknown one, one argument too few and one too many. All get status 2,
    // apart from the 1 of bad data, and point to the help on the error stream.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"frobnicate"}, {"write", "only-one"}, {"dump", "a", "b"}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--help"), std::string::npos);
    }
}

}  // namespace
}  // namespace ts
