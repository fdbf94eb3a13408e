// The tightspot command line, driven in-process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/run.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"

namespace ts {
namespace {

// Calls the program's entry function with argument lists and checks the exit status, the two
// output streams, the log lines and the files left behind. Every test passes through run(), which
// gathers those results into one RunResult. State carries from one run to the next only through a
// data folder, so several tests write with one run and read back with another. Input scripts are
// text files with a time in seconds and an action on each line.
struct RunResult {
    int status;
    std::string out, err;
    std::vector<std::string> log;
};

RunResult run(std::vector<std::string> args) {
    std::ostringstream out, err;
    // The capture has to exist before the program starts, and its lines are copied into the result
    // before it goes out of scope.
    LogCapture log;
    RunResult r;
    r.status = runTightSpot(args, out, err);
    r.out = out.str();
    r.err = err.str();
    r.log = log.lines();
    return r;
}

// The process id keeps test processes running side by side out of each other's folders, and
// whatever an earlier run left under the same name is removed. The folder itself is not created: a
// test makes it when it needs it, otherwise the run does. That is why scripts are written beside
// it, as the path plus ".txt", and not inside it.
std::filesystem::path tempDir(const std::string& name) {
    auto d = std::filesystem::temp_directory_path() / ("ts_cli_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(d);
    return d;
}

// Compares whole lines, so a log line that merely contains the text does not count.
bool logged(const RunResult& r, const std::string& line) {
    return std::find(r.log.begin(), r.log.end(), line) != r.log.end();
}

// Sets an environment variable for one test and puts the old value back.
struct ScopedEnv {
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The value is copied at once, because the pointer from getenv may no longer be valid
        // after setenv. When the variable was not set, old_ stays empty, and the destructor
        // removes the variable instead of leaving it blank.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Cli, BadArgumentsGiveOneLineAndANonZeroStatus) {
    const auto dir = tempDir("bad");
    const auto backwards = dir.string() + ".txt";
    // The second line is earlier than the first, which the reader must refuse and report with both
    // line numbers.
    std::ofstream(backwards) << "1 press Up\n0.5 release Up\n";
    // The folder has to exist for the last case, where a screenshot is aimed at a directory.
    std::filesystem::create_directories(dir);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The sizes cover different ways to be wrong under one message: a missing part, a part too
    // many, a negative number, and well-formed sizes outside the accepted range such as 10x10 and
    // 1280x20000.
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
        {{"--window", "1280"}, "--window needs WIDTHxHEIGHT"},
        {{"--window", "1280x20000"}, "--window needs WIDTHxHEIGHT"},
        {{"prefs", "list", "--data-dir"}, "--data-dir needs a value"},
        {{"prefs", "list", "--seed", "-3"}, "--seed needs a whole number, not \"-3\""},
        {{"--headless", "--input", backwards, "--data-dir", dir.string()},
         backwards + ": line 2: time 0.5 s goes back before line 1's 1 s"},
        {{"--scene", "Sandbox", "--screenshot", "/nonexistent/folder/shot.png", "--data-dir", dir.string()},
         "cannot write the screenshot /nonexistent/folder/shot.png: No such file or directory"},
        {{"--scene", "Sandbox", "--screenshot", dir.string(), "--data-dir", dir.string()},
         "cannot write the screenshot " + dir.string() + ": Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        RunResult r = run(c.args);
        // Every refusal here shares status 2, whether the argument is malformed or names a scene,
        // script or folder that cannot be used.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A single newline means one finished line, with no usage text after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST(Cli, HelpListsTheOptionsAndTheShippedScenes) {
    RunResult r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* opt : {"--headless", "--scene", "--frames", "--seconds", "--input", "--data-dir",
                            "--window", "--fullscreen", "--version", "TIGHTSPOT_DATA"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
    // Every shipped scene, whole, also the one after a line break.
    const auto at = r.out.find("Scenes (--scene NAME):\n");
    // Must stop here on failure, since the offset below is worked out from this position.
    ASSERT_NE(at, std::string::npos) << r.out;
    std::vector<std::string> listed;
    // 23 is the length of the heading with its line break, so reading starts at the first name.
    // Everything from there on is taken as the list, so the scenes have to be the last thing in
    // the help.
    std::istringstream items(r.out.substr(at + 23));
    for (std::string item; std::getline(items, item, ',');) {
        // Only the ends are trimmed. A name after a wrapped line loses its line break and indent,
        // while the spaces inside "Game Play City" remain.
        item.erase(0, item.find_first_not_of(" \n"));
        item.erase(item.find_last_not_of(" \n") + 1);
        listed.push_back(item);
    }
    // Compares the order as well as the names.
    EXPECT_EQ(listed, JsonSceneSource(gameDataFolder() / "scenes").sceneNames());
    // Also fails if both lists were empty, which the comparison above would let through.
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Game Play City"), listed.end());
    EXPECT_EQ(run({"prefs", "--help"}).status, 0);
}

TEST(Cli, VersionIsTheProjectVersion) {
    RunResult r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("tightspot ") + TS_VERSION + "\n");
}

TEST(Cli, WindowOptionsAreAcceptedByAHeadlessRun) {
    const auto dir = tempDir("window");
    for (const auto& extra : std::vector<std::vector<std::string>>{{"--window", "720x1280"},
                                                                   {"--size", "720x1280"},
                                                                   {"--fullscreen"},
                                                                   {"--window", "64x64", "--fullscreen"}}) {
        std::vector<std::string> args = {"--headless", "--scene",    "Sandbox",   "--frames",
                                         "2",          "--data-dir", dir.string()};
        // The window options go after the common ones, and the last set combines a size with full
        // screen.
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << extra[0] << ": " << r.err;
        EXPECT_TRUE(logged(r, "Sandbox started")) << extra[0];
    }
}

TEST(Cli, AMissingGameDataFolderNamesTheVariableThatPointsAtIt) {
    // Stays in force for every run in this test, the help included, and is undone when the test
    // ends.
    ScopedEnv data("TIGHTSPOT_DATA", "/nonexistent/tightspot-data");
    const auto dir = tempDir("nodata");
    // A scene run, a listing and a data command, so the message cannot depend on one way of
    // starting.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--headless", "--frames", "1", "--data-dir", dir.string()},
                                               {"--list-scenes"},
                                               {"data", "check"}}) {
        SCOPED_TRACE(args[0]);
        RunResult r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("no game data in /nonexistent/tightspot-data"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("set TIGHTSPOT_DATA"), std::string::npos) << r.err;
    }
    // Help must still succeed without game data and say so where the scene list would be.
    RunResult help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Scenes: none, no game data"), std::string::npos) << help.out;
}

TEST(Cli, HeadlessRunPlaysAScriptedClick) {
    const auto dir = tempDir("click");
    const auto script = dir.string() + ".txt";
    // The click has to come before the 30 frames are over, or the button would not be pressed.
    std::ofstream(script) << "0.1 click PlayButton\n";
    RunResult r = run({"--headless", "--scene", "Sandbox", "--frames", "30", "--input", script, "--data-dir",
                       dir.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(logged(r, "Sandbox started"));
    EXPECT_TRUE(logged(r, "Button pressed"));
    // The folder did not exist beforehand, so the run created it together with the log and the
    // preference store.
    EXPECT_TRUE(std::filesystem::exists(dir / "tightspot.log"));
    EXPECT_TRUE(std::filesystem::exists(dir / "preferences.sqlite"));
}

// Quit in the hub's exit dialogue ends the run at once, with what was stored on disk. The last
// script line would fail the run if it were still going.
TEST(Cli, TheExitDialoguesQuitEndsTheRunWithThePreferencesSaved) {
    const auto dir = tempDir("quit");
    // Not a first run: the settings window stays closed.
    ASSERT_EQ(run({"prefs", "--data-dir", dir.string(), "set", "Sound", "1"}).status, 0);
    const auto script = dir.string() + ".txt";
    // A new store has no player name, so the script fills in the name dialogue first. Only then
    // does Escape lead to the exit dialogue and its Leave Button. The line at 30 s is well inside
    // the 60 s limit, so it would be reached if quitting did not stop the run.
    std::ofstream(script) << "0.5 click Name Field\n0.6 type Ada\n0.7 click Name OK Button\n"
                             "1.5 tap Escape\n2.0 click Leave Button\n30 click Nothing Here\n";
    RunResult r = run({"--headless", "--scene", "Selection", "--seconds", "60", "--input", script,
                       "--data-dir", dir.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(logged(r, "Quit"));
    // Read back by a separate run, so the name must have reached the disk.
    EXPECT_EQ(run({"prefs", "--data-dir", dir.string(), "get", "PlayerName"}).out, "Ada\n");
}

TEST(Cli, AClickThatCannotLandFailsTheRun) {
    const auto dir = tempDir("miss");
    const auto script = dir.string() + ".txt";
    // No object has this name, so the click finds no target. The run has to report that through
    // its status instead of passing over it.
    std::ofstream(script) << "0.1 click NotThere\n";
    RunResult r = run({"--headless", "--scene", "Sandbox", "--frames", "30", "--input", script, "--data-dir",
                       dir.string()});
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(logged(r, "Button pressed"));
}

TEST(Cli, TheAutopilotPlaysTheFirstCityLevelFromTheCommandLine) {
    const auto dir = tempDir("autopilot");
    // The 40 seconds are an upper limit: the level has to be completed within them for the log
    // line below to appear.
    RunResult r = run({"--headless", "--scene", "Game Play City", "--autopilot", "--seconds", "40",
                       "--data-dir", dir.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(logged(r, "Level 1 ended: Complete"));
    RunResult cash = run({"prefs", "--data-dir", dir.string(), "get", "Cash"});
    // Without a stored "Cash" there would be no number to convert, and std::stoi would throw and
    // fail the test.
    EXPECT_GT(std::stoi(cash.out), 200);
}

TEST(Cli, GlobalOptionsStandBeforeOrAfterTheCommand) {
    const auto dir = tempDir("global");
    const auto home = tempDir("global_home");
    // Points the default data folder at a temporary place, so the case without --data-dir cannot
    // touch the user's own preferences.
    ScopedEnv xdg("XDG_DATA_HOME", home.string());
    const std::string d = dir.string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;  // on stdout, stderr or in the log
    };
    // The cases depend on their order. The first stores 5 and the next two read it with the option
    // before and after the command. The fourth overwrites it with 6, with options on both sides of
    // the command and a repeated --seed, and the fifth reads that 6 with the option in the middle.
    const std::vector<Case> cases = {
        {{"--data-dir", d, "prefs", "set", "Cash", "5"}, 0, ""},
        {{"--data-dir", d, "prefs", "get", "Cash"}, 0, "5\n"},
        {{"prefs", "get", "Cash", "--data-dir", d}, 0, "5\n"},
        {{"--seed", "9", "prefs", "--data-dir", d, "set", "Cash", "6", "--seed", "3"}, 0, ""},
        {{"prefs", "get", "--data-dir", d, "Cash"}, 0, "6\n"},
        // A run without --data-dir goes back to the default folder, not the one used last.
        {{"prefs", "get", "Cash"}, 1, "no key \"Cash\""},
        {{"--data-dir", d, "vehicles", "dump"}, 1, (dir / "vehiclesInfo.dat").string() + ": no such file"},
        {{"--seed", "4", "data", "expand", "Sandbox"}, 0, "["},
        {{"--seed", "4", "--headless", "--data-dir", d, "--scene", "Sandbox", "--frames", "1"},
         0,
         "Sandbox started"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // Joins all three places a message can appear in, so a case need not say which one it
        // expects.
        std::string said = r.out + r.err;
        for (auto& l : r.log) said += l + "\n";
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    // Shows where the run without --data-dir went: a "tightspot" folder under XDG_DATA_HOME.
    // Asking for a key that is not there still creates the store.
    EXPECT_TRUE(std::filesystem::exists(home / "tightspot" / "preferences.sqlite"));
}

TEST(Cli, PrefsEditsTheStoreOfTheDataFolder) {
    const auto dir = tempDir("prefs");
    std::filesystem::create_directories(dir);
    EXPECT_EQ(run({"prefs", "--data-dir", dir.string(), "set", "Cash", "250"}).status, 0);
    // Stores the value as text, which the listing below shows as the type "string" between the key
    // and the value, separated by tabs.
    EXPECT_EQ(run({"prefs", "--data-dir", dir.string(), "set", "Mode", "Villagemode", "--string"}).status, 0);
    RunResult get = run({"prefs", "--data-dir", dir.string(), "get", "Cash"});
    EXPECT_EQ(get.status, 0);
    // The value comes out bare with a line break, without its key or type, so scripts can use it
    // directly.
    EXPECT_EQ(get.out, "250\n");
    RunResult list = run({"prefs", "--data-dir", dir.string(), "list"});
    EXPECT_NE(list.out.find("Mode\tstring\tVillagemode"), std::string::npos) << list.out;
}

}  // namespace
}  // namespace ts
