// The on-screen notice that progress is not being saved.
#include <gtest/gtest.h>

#include "platform/core/save_problems.h"
#include "platform/core/time.h"
#include "widget_scene.h"
#include "widgets/save_notice.h"

namespace ts {
namespace {

// Drives the save notice through a real scene and checks when it appears, what it says and when it
// goes. Problems are reported to the shared saveProblems() registry, frames are stepped with
// run(), and the strip's active state and text are then read back. The registry outlives a scene,
// so it is reset around each test.
class SaveNoticeTest : public WidgetScene {
  protected:
    void SetUp() override {
        WidgetScene::SetUp();
        saveProblems().reset();
    }
    void TearDown() override { saveProblems().reset(); }
    // The shipped template, as every scene places it.
    void start() {
        auto r = buildScene(Json::parse(R"({"include": ["ui"], "objects": [{"name": "Canvas",
              "components": [{"type": "Canvas", "referenceResolution": [1920, 1080]}],
              "children": [{"template": "Save Notice", "id": "notice"}]}]})"),
                            "notice.json", "Notice");
        // A failed assertion here returns from start() only, so the calling test would carry on
        // without the new scene.
        ASSERT_TRUE(r.errors.empty()) << r.message();
        engine.setScene(std::move(r.scene));
    }
    bool shown() { return obj("Save Notice Strip").activeSelf(); }
    std::string text() { return comp<Text>("Save Notice Text").text; }
};

TEST_F(SaveNoticeTest, TellsOnceForItsTimeInRealTimeAndAgainOnlyForANewProblem) {
    start();
    run(0.5f, 1.0f / 60);
    EXPECT_FALSE(shown());
    saveProblems().report("preferences", "disk full");
    run(1.0f / 60, 1.0f / 60);
    ASSERT_TRUE(shown());
    EXPECT_EQ(text(), "Progress cannot be saved: disk full");
    mutableTime().timeScale = 0.0f;  // a paused game does not hold the notice up
    // Brackets the display time: 451 frames (about 7.52 s) after the report the strip is still up,
    // and 36 more (about 8.12 s) must hide it.
    run(7.5f, 1.0f / 60);
    EXPECT_TRUE(shown());
    run(0.6f, 1.0f / 60);
    EXPECT_FALSE(shown());
    mutableTime().timeScale = 1.0f;
    saveProblems().report("preferences", "disk full");  // the same problem standing: told already
    run(1.0f, 1.0f / 60);
    EXPECT_FALSE(shown());
    saveProblems().report("vehicles", "the vehicle file cannot be written (no space)");
    run(1.0f / 60, 1.0f / 60);
    EXPECT_TRUE(shown());
    EXPECT_EQ(text(), "Progress cannot be saved: the vehicle file cannot be written (no space)");
}

TEST_F(SaveNoticeTest, ATapDismissesAndANoticeGoneWithItsSceneIsToldInTheNext) {
    start();
    saveProblems().report("preferences", "read-only");
    run(1.0f / 60, 1.0f / 60);
    ASSERT_TRUE(shown());
    // Nothing is reported again, so the second showing can only come from the problem still being
    // untold.
    start();  // the scene changes before the player could read it
    run(1.0f / 60, 1.0f / 60);
    ASSERT_TRUE(shown());
    ASSERT_TRUE(test::tapObject(engine, "Save Notice Strip"));
    run(1.0f / 60, 1.0f / 60);
    EXPECT_FALSE(shown());
    // The tap counts as telling, so the next scene stays quiet.
    EXPECT_EQ(saveProblems().untold(), "");
    start();
    run(1.0f, 1.0f / 60);
    EXPECT_FALSE(shown());
}

}  // namespace
}  // namespace ts
