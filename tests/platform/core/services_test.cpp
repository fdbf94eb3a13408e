#include <gtest/gtest.h>

#include <set>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ts {
namespace {

TEST(Random, IntRangeExcludesItsMaximumAndFloatRangeIncludesBothEnds) {
    Random r(42);
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) seen.insert(r.range(1, 3));
    EXPECT_EQ(seen, (std::set<int>{1, 2}));  // a time bonus of 1x or 2x, never 3x
    EXPECT_EQ(r.range(5, 5), 5);
    EXPECT_EQ(r.range(5, 2), 5);
    int negatives = 0;
    for (int i = 0; i < 1000; ++i) {
        const int v = r.range(-2147483647 - 1, 2147483647);
        negatives += v < 0;
    }
    EXPECT_GT(negatives, 400);
    EXPECT_LT(negatives, 600);
    for (int i = 0; i < 1000; ++i) {
        const float f = r.range(-1.0f, 1.0f);
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 1.0f);
    }
}

TEST(Random, SameSeedSameSequence) {
    Random a(7), b(7), c(8);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const uint32_t x = a.next();
        EXPECT_EQ(x, b.next());
        differs |= x != c.next();
    }
    EXPECT_TRUE(differs);
}

TEST(AppServices, OutsideEffectsAreLoggedHeadless) {
    Engine engine;
    LogCapture log;
    std::string opened;
    engine.app().openUrlHandler = [&](const std::string& u) { opened = u; };
    engine.app().OpenURL("https://example.invalid/privacy");
    engine.app().Vibrate();
    engine.app().Quit();
    EXPECT_TRUE(log.contains("Open URL: https://example.invalid/privacy"));
    EXPECT_EQ(opened, "https://example.invalid/privacy");
    EXPECT_EQ(engine.app().vibrations(), 1);
    EXPECT_TRUE(engine.app().quitRequested());
}

TEST(Input, KeysArePressedAndReleasedForOneFrame) {
    Input in;
    in.keyDown(Key::Left);
    in.keyDown(Key::Left);  // a repeat is no new press
    EXPECT_TRUE(in.GetKeyDown(Key::Left));
    in.endFrame();
    EXPECT_FALSE(in.GetKeyDown(Key::Left));
    EXPECT_TRUE(in.GetKey(Key::Left));
    in.keyUp(Key::Left);
    EXPECT_TRUE(in.GetKeyUp(Key::Left));
    in.endFrame();
    EXPECT_FALSE(in.GetKeyUp(Key::Left));
    in.keyDown(Key::TiltRight);
    EXPECT_GT(in.tilt().x, 0.0f);
}

}  // namespace
}  // namespace ts
