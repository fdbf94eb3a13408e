// The small presentation components: delayed clips, picture cycling, and the slow-motion volume.
#include "widgets/presentation.h"
#include "level/time_manager.h"
#include "platform/animation/animation.h"
#include "platform/core/log.h"
#include "platform/physics/bodies.h"
#include "platform/ui/ui.h"
#include "widget_scene.h"

namespace ts {
namespace {

using PresentationTest = WidgetScene;

TEST_F(PresentationTest, AnimationDelayPlaysItsClipAfterTheDelayInGameTime) {
    struct Case {
        const char* clip;
        float timeScale;
        bool plays;
    };
    // The half-speed case shows that the delay follows game time. The empty clip name must pass
    // quietly, with nothing played and nothing logged.
    for (const Case& c : {Case{"Pop", 1.0f, true}, Case{"Pop", 0.5f, true}, Case{"", 1.0f, false}}) {
        SCOPED_TRACE(c.clip);
        // The last key is at 5 s, so the clip is still playing when it is checked shortly after
        // the 0.5 s delay.
        load(std::string(R"({"name": "Star", "components": [{"type": "Animation", "clips": [
                {"name": "Pop", "tracks": [{"property": 2, "keys": [[0, 1, 1, 1], [5, 2, 2, 2]]}]}]},
                {"type": "AnimationDelay", "delay": 0.5, "animationClip": ")") +
             c.clip + R"("}]})");
        mutableTime().timeScale = c.timeScale;
        // Created after the load, so only lines logged while the delay runs are counted.
        LogCapture log;
        auto& anim = comp<Animation>("Star");
        // Dividing by the scale turns game time into real time: 0.4 s of game time takes 0.8 real
        // seconds at half speed. The two runs check at 0.4 and 0.6 s, on either side of the delay.
        run(0.4f / c.timeScale, 0.02f);
        EXPECT_FALSE(anim.isPlaying());
        run(0.2f / c.timeScale, 0.02f);
        EXPECT_EQ(anim.IsPlaying("Pop"), c.plays);
        // The scene does not set this field, so the component has to find the Animation on its own
        // object.
        EXPECT_EQ(comp<AnimationDelay>("Star").animation.get(), &anim);
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST_F(PresentationTest, ChangeImageCyclesAndWrapsToTheFirst) {
    struct Case {
        std::vector<std::string> images;
        std::vector<std::string> calls;  // "next" or "default"
        std::vector<std::string> shown;
    };
    // The first list entry counts as already shown, so the first click gives "b". After "default"
    // the next click gives "b" again, which shows that the position is reset along with the
    // picture.
    const Case cases[] = {
        {{"a", "b", "c"}, {"next", "next", "next", "next"}, {"b", "c", "a", "b"}},
        {{"a"}, {"next", "next"}, {"a", "a"}},
        {{"a", "b", "c"}, {"next", "next", "default", "next"}, {"b", "c", "a", "b"}},
        {{}, {"next", "default"}, {"keep", "keep"}},  // nothing to show: the picture stays
    };
    for (const Case& c : cases) {
        load(R"({"name": "Toggle", "id": "t", "components": [{"type": "Image", "sprite": "keep"},
                    {"type": "ChangeImageOnClick"},
                    {"type": "Button", "onClick": [{"target": "t", "component": "ChangeImageOnClick",
                                                    "method": "ChangeImage"}]}]})");
        auto& change = comp<ChangeImageOnClick>("Toggle");
        change.Images = c.images;
        std::vector<std::string> shown;
        for (const auto& call : c.calls) {
            // Goes through the button's onClick, so the link by method name is tested as well as
            // the cycling.
            if (call == "next")
                comp<Button>("Toggle").onClick.Invoke();
            else
                change.setDefaultImage();
            shown.push_back(comp<Image>("Toggle").sprite);
        }
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(PresentationTest, OnlyTheCarTagStartsSlowMotion) {
    struct Case {
        const char* tag;
        bool slows;
    };
    // The whole tag has to match. The two collider tags begin with "Car", so a prefix comparison
    // would fail here.
    for (const Case& c : {Case{"Car", true}, Case{"Car Front Collider", false},
                          Case{"Car Rear Collider", false}, Case{"Player", false}, Case{"Untagged", false}}) {
        SCOPED_TRACE(c.tag);
        load(std::string(R"({"name": "Time", "id": "time", "components": [{"type": "TimeManager"}]},
                {"name": "Volume", "components": [{"type": "BoxCollider", "isTrigger": true},
                                                  {"type": "ShowMotion", "timeManager": "time"}]},
                {"name": "Visitor", "tag": ")") +
             c.tag + R"(", "components": [{"type": "BoxCollider"}]})");
        // Set for each case, so that the checks start from known values whatever the case before
        // did to the time.
        mutableTime().timeScale = 1.0f;
        mutableTime().fixedDeltaTime = 0.02f;
        comp<ShowMotion>("Volume").OnTriggerEnter(comp<BoxCollider>("Visitor"));
        // The handlers are called directly and no frame runs, so these are the values right after
        // entry. The fixed step shrinks with the scale: 0.02 * 0.05 = 0.001.
        EXPECT_FLOAT_EQ(ts::time().timeScale, c.slows ? 0.05f : 1.0f);
        EXPECT_FLOAT_EQ(ts::time().fixedDeltaTime, c.slows ? 0.001f : 0.02f);
        comp<ShowMotion>("Volume").OnTriggerExit(comp<BoxCollider>("Visitor"));
        // Leaving the volume does not restore the speed; the climb back is the TimeManager's work,
        // frame by frame.
        EXPECT_FLOAT_EQ(ts::time().timeScale, c.slows ? 0.05f : 1.0f);
    }
}

using SlowMotionTest = WidgetScene;

TEST_F(SlowMotionTest, ClimbsBackInRealTimeAndKeepsTheShortStep) {
    struct Case {
        float length;
        std::vector<float> scales;  // after each 0.1 s frame
    };
    // Each frame adds real time / length to the scale. With length 2 that is 0.1 / 2 = 0.05 a
    // frame. With 0.5 it is 0.2, so 0.85 would go to 1.05 and is held at 1.
    const Case cases[] = {
        {2, {0.1f, 0.15f, 0.2f}},
        {0.5f, {0.25f, 0.45f, 0.65f, 0.85f, 1, 1}},
        {0, {1, 1}},  // no climb to divide by: back to normal at once
        {-1, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        load(R"({"name": "Time", "components": [{"type": "TimeManager"}]})");
        auto& tm = comp<TimeManager>("Time");
        tm.SlowDownLength = c.length;
        engine.frame(0.1f);
        tm.DoSlowMotion();
        EXPECT_FLOAT_EQ(ts::time().timeScale, 0.05f);
        for (size_t i = 0; i < c.scales.size(); ++i) {
            engine.frame(0.1f);
            EXPECT_NEAR(ts::time().timeScale, c.scales[i], 1e-5f) << "frame " << i;
        }
        // The short step remains even in the cases that are back at full speed.
        EXPECT_FLOAT_EQ(ts::time().fixedDeltaTime, 0.001f);
    }
}

TEST_F(SlowMotionTest, DefaultsRecoverIn1Point9SecondsOfRealTime) {
    load(R"({"name": "Time", "components": [{"type": "TimeManager"}]})");
    engine.frame(1.0f / 60);
    comp<TimeManager>("Time").DoSlowMotion();
    // The scale climbs from 0.05 by half a unit per real second, so it reaches 1 after 0.95 * 2 =
    // 1.9 s. At 1.85 s it is about 0.975, inside the two bounds below.
    run(1.85f, 1.0f / 60);
    EXPECT_LT(ts::time().timeScale, 1.0f);
    EXPECT_GT(ts::time().timeScale, 0.95f);
    // Game time crawled meanwhile: well under half of the real time.
    EXPECT_LT(ts::time().time, 1.0);
    run(0.1f, 1.0f / 60);
    EXPECT_EQ(ts::time().timeScale, 1.0f);
    // Another second shows that the scale stays at 1 once the climb is over.
    run(1.0f, 1.0f / 60);
    EXPECT_EQ(ts::time().timeScale, 1.0f);
    EXPECT_FLOAT_EQ(ts::time().fixedDeltaTime, 0.001f);
}

TEST_F(SlowMotionTest, AnotherSlowDownRestartsTheClimbAndScaleNeverExceedsOne) {
    load(
        R"({"name": "Time", "components": [{"type": "TimeManager", "SlowDownFactor": 0.2, "SlowDownLength": 4}]})");
    auto& tm = comp<TimeManager>("Time");
    engine.frame(0.1f);
    tm.DoSlowMotion();
    // The step follows the configured factor: 0.02 * 0.2 = 0.004.
    EXPECT_FLOAT_EQ(ts::time().fixedDeltaTime, 0.004f);
    // Ten frames of 0.1 / 4 = 0.025 add 0.25 to the starting 0.2. The second slowdown goes back to
    // 0.2, so one frame later the scale is 0.225 and not 0.475.
    engine.runFrames(10, 0.1f);
    EXPECT_NEAR(ts::time().timeScale, 0.45f, 1e-5f);
    tm.DoSlowMotion();
    engine.frame(0.1f);
    EXPECT_NEAR(ts::time().timeScale, 0.225f, 1e-5f);

    // A scale raised from outside is brought back to 1 by the next frame, so the limit is not
    // confined to values the climb itself produced.
    mutableTime().timeScale = 3.0f;
    engine.frame(0.1f);
    EXPECT_EQ(ts::time().timeScale, 1.0f);
}

}  // namespace
}  // namespace ts
