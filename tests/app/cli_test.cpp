// The tightspot command line, driven in-process.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/run.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"

namespace ts {
namespace {

struct RunResult {
    int status;
    std::string out, err;
    std::vector<std::string> log;
};

RunResult run(std::vector<std::string> args) {
    std::ostringstream out, err;
    LogCapture log;
    RunResult r;
    r.status = runTightSpot(args, out, err);
    r.out = out.str();
    r.err = err.str();
    r.log = log.lines();
    return r;
}

std::filesystem::path tempDir(const std::string& name) {
    auto d = std::filesystem::temp_directory_path() / ("ts_cli_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(d);
    return d;
}

bool logged(const RunResult& r, const std::string& line) {
    return std::find(r.log.begin(), r.log.end(), line) != r.log.end();
}

TEST(Cli, BadArgumentsGiveOneLineAndANonZeroStatus) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "ten"}, "--frames needs a whole number"},
        {{"--seconds", "-1"}, "--seconds needs a number"},
        {{"--bogus"}, "unknown argument \"--bogus\""},
        {{"--headless", "--scene", "No Such Scene", "--frames", "1"}, "unknown scene \"No Such Scene\""},
        {{"--headless", "--frames", "1", "--data-dir", "/proc/definitely/not/here"},
         "cannot create data folder"},
        {{"--headless", "--input", "/nonexistent/script.txt"}, "cannot read input script"},
        {{"--size", "720"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "10x10"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "720x1280x2"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "-720x1280"}, "--size needs WIDTHxHEIGHT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        RunResult r = run(c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST(Cli, HelpListsTheHeadlessOptions) {
    RunResult r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* opt : {"--headless", "--scene", "--frames", "--seconds", "--input", "--data-dir"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
    EXPECT_EQ(run({"prefs", "--help"}).status, 0);
}

TEST(Cli, HeadlessRunPlaysAScriptedClick) {
    const auto dir = tempDir("click");
    const auto script = dir.string() + ".txt";
    std::ofstream(script) << "0.1 click PlayButton\n";
    RunResult r = run({"--headless", "--scene", "Sandbox", "--frames", "30", "--input", script, "--data-dir",
                       dir.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(logged(r, "Sandbox started"));
    EXPECT_TRUE(logged(r, "Button pressed"));
    EXPECT_TRUE(std::filesystem::exists(dir / "tightspot.log"));
    EXPECT_TRUE(std::filesystem::exists(dir / "preferences.sqlite"));
}

TEST(Cli, AClickThatCannotLandFailsTheRun) {
    const auto dir = tempDir("miss");
    const auto script = dir.string() + ".txt";
    std::ofstream(script) << "0.1 click NotThere\n";
    RunResult r = run({"--headless", "--scene", "Sandbox", "--frames", "30", "--input", script, "--data-dir",
                       dir.string()});
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(logged(r, "Button pressed"));
}

TEST(Cli, TheAutopilotPlaysTheFirstCityLevelFromTheCommandLine) {
    const auto dir = tempDir("autopilot");
    RunResult r = run({"--headless", "--scene", "Game Play City", "--autopilot", "--seconds", "40",
                       "--data-dir", dir.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(logged(r, "Level 1 ended: Complete"));
    RunResult cash = run({"prefs", "--data-dir", dir.string(), "get", "Cash"});
    EXPECT_GT(std::stoi(cash.out), 200);
}

TEST(Cli, PrefsEditsTheStoreOfTheDataFolder) {
    const auto dir = tempDir("prefs");
    std::filesystem::create_directories(dir);
    EXPECT_EQ(run({"prefs", "--data-dir", dir.string(), "set", "Cash", "250"}).status, 0);
    EXPECT_EQ(run({"prefs", "--data-dir", dir.string(), "set", "Mode", "Villagemode", "--string"}).status, 0);
    RunResult get = run({"prefs", "--data-dir", dir.string(), "get", "Cash"});
    EXPECT_EQ(get.status, 0);
    EXPECT_EQ(get.out, "250\n");
    RunResult list = run({"prefs", "--data-dir", dir.string(), "list"});
    EXPECT_NE(list.out.find("Mode\tstring\tVillagemode"), std::string::npos) << list.out;
}

}  // namespace
}  // namespace ts
