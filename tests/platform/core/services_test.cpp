/*
 * Pins down the random generator, the application calls that reach outside the program, and key
 * input. Each test builds its own object and calls it directly, without running an engine frame.
 * The application calls are observed through the lines a LogCapture collects and through counters
 * or a handler on the app, so a capture has to be alive before the call it checks.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ts {
namespace {

TEST(Random, IntRangeExcludesItsMaximumAndFloatRangeIncludesBothEnds) {
    Random r(42);
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) seen.insert(r.range(1, 3));
    EXPECT_EQ(seen, (std::set<int>{1, 2}));  // a time bonus of 1x or 2x, never 3x
    // An empty or reversed range returns its first argument.
    EXPECT_EQ(r.range(5, 5), 5);
    EXPECT_EQ(r.range(5, 2), 5);
    int negatives = 0;
    for (int i = 0; i < 1000; ++i) {
        // The width of this range, 4294967295, does not fit an int, so a signed subtraction would
        // overflow.
        const int v = r.range(-2147483647 - 1, 2147483647);
        negatives += v < 0;
    }
    // About 500 of 1000 draws should be negative with a deviation near 16, so these bounds leave
    // ample room.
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
        // One differing pair out of 100 is enough, since two seeds may agree on a single draw by
        // chance.
        differs |= x != c.next();
    }
    EXPECT_TRUE(differs);
}

TEST(AppServices, OutsideEffectsAreLoggedHeadless) {
    Engine engine;
    LogCapture log;
    engine.app().OpenURL("https://example.invalid/privacy");
    engine.app().Vibrate();
    engine.app().Quit();
    EXPECT_TRUE(log.contains("open https://example.invalid/privacy"));
    EXPECT_EQ(engine.app().vibrations(), 1);
    EXPECT_TRUE(engine.app().quitRequested());
}

// Only web addresses reach the desktop's handler; everything else is refused and logged.
TEST(AppServices, OnlyHttpAndHttpsAddressesAreOpened) {
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://example.invalid/store?id=1&x=2", true},
        {"http://example.invalid", true},
        {"HTTPS://example.invalid/", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.invalid", false},
        {"ftp://example.invalid", false},
        {"", false},
        {" https://example.invalid", false},
        {"https://example.invalid/a b", false},
        {"https://example.invalid/\\n--flag", true},  // a backslash and letters, not a line break
        {"https://example.invalid/\n--flag", false},
        {"https://example.invalid/\x7f", false},
    };
    Engine engine;
    std::vector<std::string> opened;
    engine.app().openUrlHandler = [&](const std::string& u) { opened.push_back(u); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The handler appends to this one vector for all cases, so it is emptied before each.
        opened.clear();
        LogCapture log;
        engine.app().OpenURL(c.url);
        // The bare check and the full OpenURL path must agree on every address.
        EXPECT_EQ(isWebAddress(c.url), c.opened);
        EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{});
        EXPECT_EQ(log.contains(std::string("not opened, not an http(s) address: ") + c.url), !c.opened);
    }
}

TEST(Input, KeysArePressedAndReleasedForOneFrame) {
    Input in;
    in.keyDown(Key::Left);
    in.keyDown(Key::Left);  // a repeat is no new press
    EXPECT_TRUE(in.GetKeyDown(Key::Left));
    // Ending the frame clears the pressed and released marks but leaves the held state, which
    // lasts until keyUp.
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
