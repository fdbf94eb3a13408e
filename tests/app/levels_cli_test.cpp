// `tightspot levels par`: every level played by the autopilot, and its time stored as the level's
// par without touching anything else of the scene file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/run.h"
#include "platform/data/json_format.h"
#include "platform/data/reflect.h"

namespace ts {
namespace {

std::string read(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A data folder of the shipped templates and textures, with play scenes of a test's own.
struct LevelsCli : ::testing::Test {
    std::filesystem::path root, city, village;
    std::ostringstream out, err;
    void SetUp() override {
        const std::filesystem::path shipped = TS_DATA_DIR;
        root = std::filesystem::temp_directory_path() / ("ts_levels_cli_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "scenes");
        std::filesystem::create_directory_symlink(shipped / "templates", root / "templates");
        std::filesystem::create_directory_symlink(shipped / "textures", root / "textures");
        ::setenv("TIGHTSPOT_DATA", root.c_str(), 1);
        // The city's first two levels, the first without a par and the second with a wrong one; the village's
        // first, given 3 s, which no one parks in.
        OrderedJson doc = OrderedJson::parse(read(shipped / "scenes" / "Game Play City.json"));
        auto& levels = doc["sections"]["levels"]["levels"];
        levels.erase(levels.begin() + 2, levels.end());
        levels[0].erase("par");
        levels[1]["par"] = 999;
        city = root / "scenes" / "Game Play City.json";
        std::ofstream(city) << formatJson(doc);
        doc = OrderedJson::parse(read(shipped / "scenes" / "Game Play village.json"));
        auto& slow = doc["sections"]["levels"]["levels"];
        slow.erase(slow.begin() + 1, slow.end());
        slow[0]["time"] = 3;
        village = root / "scenes" / "Game Play village.json";
        std::ofstream(village) << formatJson(doc);
    }
    void TearDown() override {
        ::unsetenv("TIGHTSPOT_DATA");
        std::filesystem::remove_all(root);
    }
    int run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        args.insert(args.begin(), "levels");
        return runTightSpot(args, out, err);
    }
};

TEST_F(LevelsCli, ParPlaysEveryLevelAndWritesOnlyTheTimesOfThoseCompleted) {
    const std::string cityBefore = read(city), villageBefore = read(village);
    EXPECT_EQ(run({"par", "--write"}), 1) << err.str();  // the village's level is not completed
    EXPECT_NE(err.str().find("1 level(s) not completed by the autopilot"), std::string::npos) << err.str();
    const std::regex line(
        R"(\[(\d)/3\] (Game Play \w+) level (\d) \(Level \d\): ([a-z ]+), (\d+) s, par (\S+)( s)?(?: \(now (\d+) s\))?)");
    std::istringstream lines(out.str());
    std::vector<std::string> texts;
    for (std::string l; std::getline(lines, l);) texts.push_back(l);
    std::vector<int> times;
    int row = 0;
    for (const std::string& l : texts) {
        if (l.find(": par times written") != std::string::npos) continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        ++row;
        EXPECT_EQ(m[1], std::to_string(row));
        const int time = std::stoi(m[5]);
        if (row < 3) {
            EXPECT_EQ(m[2], "Game Play City");
            EXPECT_EQ(m[4], "complete");
            EXPECT_GT(time, 5);
            EXPECT_EQ(m[6], row == 1 ? "none" : "999");
            EXPECT_EQ(m[8], std::to_string(time));  // the new par
            times.push_back(time);
        } else {
            EXPECT_EQ(m[2], "Game Play village");
            EXPECT_EQ(m[4], "time up");
            EXPECT_FALSE(m[8].matched) << "a level not completed keeps its par";
        }
    }
    ASSERT_EQ(row, 3) << out.str();
    EXPECT_NE(out.str().find(city.string() + ": par times written"), std::string::npos);

    // The city's file differs by its par lines alone; the village's not at all.
    const std::string cityAfter = read(city);
    EXPECT_EQ(read(village), villageBefore);
    const Json written = Json::parse(cityAfter);
    const auto& levels = written["sections"]["levels"]["levels"];
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(levels[0]["par"], times[0]);
    EXPECT_EQ(levels[1]["par"], times[1]);
    const auto withoutPars = [](const std::string& text) {
        const std::string dropped = std::regex_replace(text, std::regex(R"( *"par": \d+,\n)"), "");
        return std::regex_replace(dropped, std::regex(R"("par": \d+)"), "\"par\": N");
    };
    EXPECT_EQ(withoutPars(cityAfter), withoutPars(cityBefore));
    EXPECT_EQ(cityAfter, formatJson(OrderedJson::parse(cityAfter)));  // the shipped layout

    // Played again, the pars hold and nothing is written.
    EXPECT_EQ(run({"par", "--scene", "Game Play City", "--write"}), 0) << err.str();
    EXPECT_EQ(out.str().find("written"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("complete, " + std::to_string(times[0]) + " s, par " + std::to_string(times[0]) +
                             " s\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(read(city), cityAfter);
}

TEST_F(LevelsCli, ParRefusesWhatItCannotPlay) {
    EXPECT_EQ(run({"par", "--scene", "Yard"}), 2);
    EXPECT_NE(err.str().find("\"Yard\" is not a play scene"), std::string::npos) << err.str();
    EXPECT_EQ(run({"par", "--fast"}), 2);
    EXPECT_NE(err.str().find("usage: tightspot levels par"), std::string::npos);
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace ts
