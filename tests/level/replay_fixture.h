#pragma once
// What the tests that record and play runs share: a data folder of their own (replays, ghosts, the
// vehicle file) and the input scripts kept beside them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../progress/temp_dir.h"
#include "app/components.h"
#include "platform/core/paths.h"
#include "platform/input/input_script.h"
#include "platform/prefs/prefs.h"

namespace ts::test {

struct RunFolderTest : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        setDataFolder(dir.path());
    }
    void TearDown() override {
        installPrefs(nullptr);
        setDataFolder({});
    }
    TempDir dir;
};

// A file of tests/level, whole.
inline std::string levelTestFile(const std::string& name) {
    std::ifstream in(std::string(TS_TEST_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// City level 2 from its drive script (it bumps a parked car on the way and parks), ready to feed.
inline InputScriptPlayer cityLevel2Drive() {
    std::string why;
    auto script = parseInputScript(levelTestFile("city_level2_drive.txt"), &why);
    EXPECT_TRUE(script) << why;
    return InputScriptPlayer(script ? std::move(*script) : InputScript{});
}

}  // namespace ts::test
