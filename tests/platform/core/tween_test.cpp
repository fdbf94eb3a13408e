// Tweens: values over time, delays, relative targets, loops, completion and kill by target.
#include <gtest/gtest.h>

#include "platform/core/engine.h"

namespace ts {
namespace {

struct TweenTest : ::testing::Test {
    // Each test gets a new scene with one object, whose local position the move tests expect to
    // start at zero.
    void SetUp() override {
        engine.setScene(std::make_unique<Scene>("T"));
        obj = &engine.scene()->createObject("O");
    }
    TweenEngine& tw() { return engine.scene()->tweens(); }
    Engine engine;
    SceneObject* obj = nullptr;
};

TEST_F(TweenTest, LinearMoveWithDelayReachesItsEndExactlyAndCallsBackOnce) {
    int done = 0;
    tw().moveLocalY(*obj, -700.0f, 0.3f).ease(Ease::Linear).delay(0.1f).onComplete([&] { ++done; });
    engine.frame(0.1f);
    EXPECT_FLOAT_EQ(obj->localPosition().y, 0.0f);
    // The first frame used up the delay, so this is 0.15 of 0.3 seconds, half of -700.
    engine.frame(0.15f);
    EXPECT_NEAR(obj->localPosition().y, -350.0f, 1e-3f);
    // Runs well past the end, so the value has to stop at the target and not overshoot.
    engine.frame(0.5f);
    EXPECT_FLOAT_EQ(obj->localPosition().y, -700.0f);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(tw().activeCount(), 0u);
}

TEST_F(TweenTest, RelativeTargetsAddToTheValueAtTheStart) {
    obj->setLocalPosition({10, 0, 0});
    tw().moveLocalX(*obj, -500.0f, 0.3f).relative().ease(Ease::Linear);
    obj->setLocalPosition({20, 0, 0});  // the start is read when the tween starts, not when made
    engine.frame(1.0f);
    // 20 - 500 = -480. Reading the start when the tween was made would give -490.
    EXPECT_FLOAT_EQ(obj->localPosition().x, -480.0f);
}

TEST_F(TweenTest, PingPongLoopsAndRealTimeIgnoreTheTimeScale) {
    float v = 0.0f;
    tw().value(obj->handle(), &v, 1.0f, 1.0f).ease(Ease::Linear).loops(-1, LoopType::PingPong).realTime();
    engine.time().timeScale = 0.0f;
    engine.frame(0.5f);
    EXPECT_NEAR(v, 0.5f, 1e-5f);
    engine.frame(1.0f);  // forward leg ended at 1.0, back half-way
    EXPECT_NEAR(v, 0.5f, 1e-5f);
    // 1.75 seconds in total, so three quarters of the way back from 1 to 0. The endless loop count
    // keeps the tween active.
    engine.frame(0.25f);
    EXPECT_NEAR(v, 0.25f, 1e-5f);
    EXPECT_EQ(tw().activeCount(), 1u);
}

TEST_F(TweenTest, RestartLoopsCountThenStopAtTheEnd) {
    float v = 0.0f;
    int done = 0;
    tw().value(obj->handle(), &v, 10.0f, 1.0f).ease(Ease::Linear).loops(3).onComplete([&] { ++done; });
    engine.frame(2.5f);  // clamped to maximumDeltaTime per frame; run more frames
    // These frames add up to 3 seconds, enough for all three loops however short the first frame
    // was cut. The value must rest at 10 and not jump back to 0.
    for (int i = 0; i < 12; ++i) engine.frame(0.25f);
    EXPECT_FLOAT_EQ(v, 10.0f);
    EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, ScaledTimeTweensFollowTheTimeScale) {
    float v = 0.0f;
    tw().value(obj->handle(), &v, 1.0f, 1.0f).ease(Ease::Linear);
    engine.time().timeScale = 0.05f;
    engine.runFrames(10, 0.1f);  // one real second = 0.05 scaled seconds
    EXPECT_NEAR(v, 0.05f, 1e-4f);
}

TEST_F(TweenTest, KillByTargetCompletesOrDrops) {
    float a = 0.0f, b = 0.0f;
    int done = 0;
    tw().value(obj->handle(), &a, 1.0f, 1.0f).onComplete([&] { ++done; });
    SceneObject& other = engine.scene()->createObject("Other");
    tw().value(other.handle(), &b, 1.0f, 1.0f);
    EXPECT_TRUE(tw().isTweening(obj->handle()));
    // Passing true puts the value at its end and runs the callback, although no frame has passed.
    // Passing false, as below, leaves the value where it was.
    EXPECT_EQ(tw().killTarget(obj->handle(), true), 1);
    EXPECT_FLOAT_EQ(a, 1.0f);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(tw().killTarget(other.handle(), false), 1);
    EXPECT_FLOAT_EQ(b, 0.0f);
    EXPECT_EQ(tw().activeCount(), 0u);
}

TEST_F(TweenTest, ATweenOnADestroyedObjectStopsSilently) {
    tw().moveLocalX(*obj, 5.0f, 1.0f);
    engine.scene()->destroy(*obj);
    // Destruction waits for the end of the frame, so the second frame is the first to run without
    // the object.
    engine.frame(0.1f);
    engine.frame(0.1f);
    EXPECT_EQ(tw().activeCount(), 0u);
}

TEST_F(TweenTest, EveryEaseGoesFromStartToEnd) {
    for (int n = 0; n <= 35; ++n) {
        SCOPED_TRACE(n);
        float v = 3.0f;
        tw().value(obj->handle(), &v, 7.0f, 0.5f).ease(*easeFromNumber(n));
        // A frame of no length applies the ease at its very beginning, which must give the start
        // value.
        engine.frame(0.0f);
        EXPECT_FLOAT_EQ(v, 3.0f);
        // 0.6 seconds in two frames, past the 0.5 the tween lasts, with one stop on the way.
        engine.runFrames(2, 0.3f);
        EXPECT_FLOAT_EQ(v, 7.0f);
        EXPECT_EQ(tw().activeCount(), 0u);
    }
}

}  // namespace
}  // namespace ts
