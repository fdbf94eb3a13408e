// Animation players, animators, sound sources and the listener, as scene components.
#include <gtest/gtest.h>

#include <cmath>

#include "app/components.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/data/scene_loader.h"

namespace ts {
namespace {

// Each test gets its own fixture, so engine, clock and mixer start fresh every time. The component
// types are registered before a scene is built from JSON that names them.
struct MediaTest : ::testing::Test {
    void SetUp() override { registerAllComponents(); }
    // Build errors are reported with their text but do not end the test. The scene is moved into
    // the engine, so work with the returned reference and not with the build result.
    Scene& load(const char* json) {
        auto r = buildScene(Json::parse(json), "media.json", "Media");
        EXPECT_TRUE(r.errors.empty()) << r.message();
        return engine.setScene(std::move(r.scene));
    }
    Engine engine;
};

// A key is [time, x, y, z]. "Barrier Open" turns the child Arm from 0 to 80 degrees about z in one
// second; "Blink", with an empty path, scales Barrier itself from 1 to 2 in half a second.
const char* kBarrier = R"({"objects": [{"name": "Barrier", "components": [{"type": "Animation", "clips": [
    {"name": "Barrier Open", "tracks": [{"path": "Arm", "property": 1, "keys": [[0, 0, 0, 0], [1, 0, 0, 80]]}]},
    {"name": "Blink", "loop": true, "tracks": [{"path": "", "property": 2, "keys": [[0, 1, 1, 1], [0.5, 2, 2, 2]]}]}]}],
    "children": [{"name": "Arm"}]}]})";

TEST_F(MediaTest, AnimationPlaysANamedClipToItsEndAndStops) {
    Scene& s = load(kBarrier);
    auto* anim = s.find("Barrier")->GetComponent<Animation>();
    SceneObject* arm = s.find("/Barrier/Arm");
    EXPECT_TRUE(anim->Play("Barrier Open"));
    engine.frame(0.0f);  // start point
    // 30 frames make 0.5 s, half of the one-second clip, so the arm stands at half of 80 degrees.
    // One frame turns it by 1.33 degrees, so the 0.5 tolerance catches a clip that is a frame
    // early or late.
    engine.runFrames(30, 1.0f / 60);
    EXPECT_NEAR(arm->localEulerAngles().z, 40.0f, 0.5f);
    EXPECT_TRUE(anim->IsPlaying("Barrier Open"));
    // 70 frames in all are 1.17 s, past the last key: the arm must hold 80 degrees and not
    // overshoot.
    engine.runFrames(40, 1.0f / 60);
    EXPECT_NEAR(arm->localEulerAngles().z, 80.0f, 1e-3f);
    EXPECT_FALSE(anim->isPlaying());
    // Capturing starts only here, so the exact comparison below sees nothing but what the failed
    // Play logs.
    LogCapture log;
    EXPECT_FALSE(anim->Play("Barrier Close"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Animation on /Barrier has no clip \"Barrier Close\""});
}

TEST_F(MediaTest, LoopingClipsWrap) {
    Scene& s = load(kBarrier);
    auto* anim = s.find("Barrier")->GetComponent<Animation>();
    anim->Play("Blink");
    engine.frame(0.0f);
    engine.runFrames(45, 1.0f / 60);  // 0.75 s: a quarter into the second pass... 0.25 of 0.5
    // 0.75 s wraps to 0.25 s, midway between scale 1 and 2. A frame changes the scale by 0.033, so
    // the tolerance is tighter than one frame.
    EXPECT_NEAR(s.find("Barrier")->localScale().x, 1.5f, 0.02f);
    EXPECT_TRUE(anim->isPlaying());
}

// "Open" ends by starting the lamp's clip; "Swing" starts itself again at its end.
const char* kEnding = R"({"objects": [
    {"name": "Door", "id": "door", "components": [{"type": "Animation", "clip": "Swing", "clips": [
        {"name": "Open", "tracks": [{"property": "LocalPosition", "keys": [[0, 0, 0, 0], [0.5, 1, 0, 0]]}],
         "onEnd": [{"target": "lamp", "component": "Animation", "method": "Play"}]},
        {"name": "Swing", "tracks": [{"property": "LocalPosition", "keys": [[0, 0, 0, 0], [0.5, 0, 0, 2]]}],
         "onEnd": [{"target": "door", "component": "Animation", "method": "Play"}]},
        {"name": "Blink", "loop": true, "tracks": [{"property": "LocalScale", "keys": [[0, 1, 1, 1], [0.5, 2, 2, 2]]}],
         "onEnd": [{"target": "lamp", "component": "Animation", "method": "Play"}]}]}]},
    {"name": "Lamp", "id": "lamp", "components": [{"type": "Animation", "clip": "Glow", "clips": [
        {"name": "Glow", "tracks": [{"property": "LocalScale", "keys": [[0, 1, 1, 1], [5, 3, 3, 3]]}]}]}]}]})";

TEST_F(MediaTest, AClipThatPlaysToItsEndRaisesItsEndEvent) {
    Scene& s = load(kEnding);
    // The end events name a method but no clip, so Play falls back on the component's own "clip":
    // Swing for the door, Glow for the lamp.
    auto* door = s.find("Door")->GetComponent<Animation>();
    auto* lamp = s.find("Lamp")->GetComponent<Animation>();
    engine.frame(0.0f);
    // Stopped, or replaced by another clip, before its end: no event.
    door->Play("Open");
    // 0.25 s is half of Open. After the Stop, another 0.5 s runs past the moment the end would
    // have come.
    engine.runFrames(15, 1.0f / 60);
    door->Stop();
    engine.runFrames(30, 1.0f / 60);
    door->Play("Open");
    engine.runFrames(15, 1.0f / 60);
    door->Play("Blink");  // a looping clip never ends
    // 1.5 s is three passes of Blink. It has an end event aimed at the lamp too, so an event
    // raised on a wrap would show in the next check.
    engine.runFrames(90, 1.0f / 60);
    EXPECT_FALSE(lamp->isPlaying());
    door->Play("Open");
    // 29 frames are 0.483 s, just short of Open's 0.5 s; the two after them reach 0.517 s.
    engine.runFrames(29, 1.0f / 60);
    EXPECT_FALSE(lamp->isPlaying());
    engine.runFrames(2, 1.0f / 60);
    // Glow lasts five seconds, so it is still running when it is checked.
    EXPECT_TRUE(lamp->IsPlaying("Glow"));
    EXPECT_FALSE(door->isPlaying());
    EXPECT_NEAR(s.find("Door")->localPosition().x, 1.0f, 1e-5f);  // its last frame stays
    // A clip that plays itself again at its end keeps going.
    door->Play("Swing");
    engine.runFrames(75, 1.0f / 60);  // 1.25 s: half way through its third play
    EXPECT_TRUE(door->IsPlaying("Swing"));
    // Swing moves z by 4 units a second, 0.067 a frame, so the tolerance lets the replays lag by
    // about one frame.
    EXPECT_NEAR(s.find("Door")->localPosition().z, 1.0f, 0.1f);
}

TEST_F(MediaTest, AnAnimationOfThePhysicsAdvancesByWholeStepsWhateverTheFrames) {
    Scene& s =
        load(R"({"objects": [{"name": "Floor", "components": [{"type": "Animation", "animatePhysics": true,
        "clips": [{"name": "Rise", "tracks": [{"property": 0, "keys": [[0, 0, 0, 0], [2, 0, 2, 0]]}]}]}]}]})");
    // Rise climbs one unit a second, so after n steps of 0.02 s the floor stands at 0.02 * n, for
    // example 0.5 after 25.
    engine.time().fixedDeltaTime = 0.02f;
    auto* anim = s.find("Floor")->GetComponent<Animation>();
    anim->Play("Rise");
    engine.frame(0.0f);
    // At 144 frames a second most frames hold no step: the floor stands still in those, and is
    // always where the steps so far have brought it.
    int steps = 0, still = 0;
    double stepped = 0.0;
    for (int i = 0; i < 144; ++i) {
        const float before = s.find("Floor")->position().y;
        engine.frame(1.0f / 144);
        // The small addend keeps a time that rounding left just under a step boundary from being
        // counted one step short.
        const double ticks = std::floor(engine.time().time / 0.02 + 1e-6);
        if (ticks == stepped) {
            // Exact equality on purpose: a frame without a step must not move the floor at all,
            // not even by a smoothed fraction.
            EXPECT_EQ(s.find("Floor")->position().y, before) << "frame " << i;
            ++still;
        }
        stepped = ticks;
        steps = static_cast<int>(ticks);
        EXPECT_NEAR(s.find("Floor")->position().y, std::min(steps * 0.02f, 2.0f), 1e-4f) << "frame " << i;
    }
    // A frame is shorter than a step and so holds at most one. 50 steps in 144 frames leave about
    // 94 still ones, well over this bound.
    EXPECT_GT(still, 60);
    EXPECT_EQ(steps, 50);
}

TEST_F(MediaTest, DisablingAnAnimatorPausesItWhereItIs) {
    Scene& s = load(R"({"objects": [{"name": "Car", "components": [{"type": "Animator", "enabled": false,
        "clip": {"name": "Drive", "tracks": [{"property": 0, "keys": [[0, 0, 0, 0], [10, 0, 0, 100]]}]}}]}]})");
    SceneObject* car = s.find("Car");
    auto* a = car->GetComponent<Animator>();
    engine.runFrames(60, 1.0f / 60);
    EXPECT_EQ(car->localPosition().z, 0.0f);  // disabled in the data: it waits
    a->setEnabled(true);
    // The car moves 10 units a second. Whether 60 or 61 of these frames count, 10.0 or 10.17, the
    // tolerance holds.
    engine.runFrames(61, 1.0f / 60);
    const float z = car->localPosition().z;
    EXPECT_NEAR(z, 10.0f, 0.5f);
    a->setEnabled(false);
    engine.runFrames(60, 1.0f / 60);
    EXPECT_EQ(car->localPosition().z, z);
    a->setEnabled(true);
    engine.runFrames(60, 1.0f / 60);
    // The car goes on from where it paused. Restarting would give about 10, and catching up on the
    // disabled second about 30.
    EXPECT_NEAR(car->localPosition().z, z + 10.0f, 0.5f);
}

TEST_F(MediaTest, SoundSourcesPlayOnEnableEndOnTimeAndFollowTheListener) {
    Scene& s = load(R"({"objects": [
        {"name": "Listener", "components": [{"type": "AudioListener"}]},
        {"name": "Click", "components": [{"type": "AudioSource", "clip": "click", "playOnEnable": true}]},
        {"name": "Engine", "active": false, "components": [{"type": "AudioSource", "clip": "engine", "loop": true, "playOnEnable": true}]}]})");
    auto* click = s.find("Click")->GetComponent<AudioSource>();
    // No frame has run yet: playOnEnable takes effect while the scene is being set.
    EXPECT_TRUE(click->isPlaying());
    EXPECT_FALSE(engine.audio().muted());
    engine.runFrames(120, 1.0f / 60);  // two seconds: the click is long over
    EXPECT_FALSE(click->isPlaying());
    // The object starts inactive, hence the lookup that includes inactive ones. Its sound must
    // wait for SetActive.
    SceneObject* eng = s.findIncludingInactive("Engine");
    eng->SetActive(true);
    auto* hum = eng->GetComponent<AudioSource>();
    engine.runFrames(120, 1.0f / 60);
    EXPECT_TRUE(hum->isPlaying());  // a loop keeps going
    eng->SetActive(false);
    // Checked without a frame in between: deactivating the object ends its sound at once, and so
    // does the muting when the only listener goes.
    EXPECT_FALSE(hum->isPlaying());
    s.find("Listener")->SetActive(false);
    EXPECT_TRUE(engine.audio().muted());
}

TEST_F(MediaTest, AnUnknownSoundLogsItsPathAndStaysSilent) {
    LogCapture log;
    ClipPtr c = findClip("no-such-sound.wav");
    // A missing sound still yields a clip, so callers need no null check. The same clip comes back
    // for the same name, which is why the second lookup logs nothing.
    ASSERT_TRUE(c);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("no-such-sound.wav"), std::string::npos);
    EXPECT_EQ(findClip("no-such-sound.wav"), c);  // once
    EXPECT_EQ(log.lines().size(), 1u);
    // A name that climbs out of the sound folder is refused with a message of its own.
    findClip("../../etc/passwd");
    EXPECT_NE(log.lines().back().find("not a name under data/sounds"), std::string::npos);
}

}  // namespace
}  // namespace ts
