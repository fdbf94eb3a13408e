// `tightspot data`: checking, expanding and formatting scene files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/run.h"

namespace ts {
namespace {

// Runs the `data` command in-process against a small throwaway data folder and checks return
// codes, captured text and the files left behind. SetUp writes one template file and one scene
// that includes it; the tests then go through run, which calls runTightSpot and keeps its output
// in `out` and `err`. TIGHTSPOT_DATA names the folder for the length of a test, and TearDown
// unsets it before deleting the folder.
struct DataCli : ::testing::Test {
    std::filesystem::path root;
    std::ostringstream out, err;
    void SetUp() override {
        root = std::filesystem::temp_directory_path() / ("ts_data_cli_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "scenes");
        std::filesystem::create_directories(root / "templates");
        ::setenv("TIGHTSPOT_DATA", root.c_str(), 1);
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before a command reads it.
        std::ofstream(root / "templates" / "parts.json")
            << R"({"templates": {"Crate": {"name": "Crate", "scale": 2}}})";
        std::ofstream(root / "scenes" / "Yard.json")
            << R"({"include": ["parts"], "objects": [{"template": "Crate", "name": "A", "position": [1, 0, 0]}]})";
    }
    void TearDown() override {
        ::unsetenv("TIGHTSPOT_DATA");
        std::filesystem::remove_all(root);
    }
    // Clears both streams first, so an expectation sees the output of the latest call alone.
    int run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        args.insert(args.begin(), "data");
        return runTightSpot(args, out, err);
    }
    std::string read(const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(DataCli, ExpandPrintsTheSceneWithItsTemplatesLaidOut) {
    ASSERT_EQ(run({"expand", "Yard"}), 0) << err.str();
    // `scale` comes from the Crate template, while the object's own name "A" wins over the
    // template's "Crate"; the `template` key itself is gone.
    EXPECT_EQ(out.str(), "[{\"name\": \"A\", \"position\": [1, 0, 0], \"scale\": 2}]\n");
    EXPECT_EQ(run({"expand", "Nowhere"}), 2);
    EXPECT_NE(err.str().find("unknown scene \"Nowhere\""), std::string::npos);
}

TEST_F(DataCli, CheckListsEveryBrokenSceneAndFailsOnlyThen) {
    EXPECT_EQ(run({"check"}), 0) << err.str();
    EXPECT_EQ(out.str(), "Yard: ok\n");
    std::ofstream(root / "scenes" / "Broken.json") << R"({"objects": [{"name": "A", "scale": -1}]})";
    EXPECT_EQ(run({"check"}), 1);
    EXPECT_NE(err.str().find("Broken.json: /A: field 'scale': a scale cannot be below 0"), std::string::npos)
        << err.str();
}

TEST_F(DataCli, FormatWritesTheShippedLayoutAndCheckOnlyReports) {
    const auto file = root / "scenes" / "Yard.json";
    const std::string before = read(file);
    // Yard.json already has the expected spacing and lacks just the final newline, which is enough
    // for --check to return 1.
    EXPECT_EQ(run({"format", "--check", file.string()}), 1);
    EXPECT_EQ(read(file), before);  // --check writes nothing
    EXPECT_EQ(run({"format", file.string()}), 0) << err.str();
    EXPECT_EQ(read(file),
              "{\"include\": [\"parts\"], \"objects\": [{\"template\": \"Crate\", \"name\": \"A\", "
              "\"position\": [1, 0, 0]}]}\n");
    EXPECT_EQ(run({"format", "--check", file.string()}), 0);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
    EXPECT_EQ(run({"format", (root / "none.json").string()}), 2);
    EXPECT_EQ(run({"bogus"}), 2);
    EXPECT_NE(err.str().find("usage: tightspot data"), std::string::npos);
}

}  // namespace
}  // namespace ts
