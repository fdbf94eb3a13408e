/*
 * Checks the easing curves behind ts::ease against tables of expected numbers and against rules
 * that hold for the whole family. A table row pairs a curve and its parameters with the values
 * expected at three times, and expectSamples compares that row with what ts::ease returns. The
 * remaining tests need no sampled values: they walk the curve numbers 0 to 35 through
 * easeFromNumber, or sample a flash curve densely and count its swings. The tests share only
 * constant tables, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "platform/core/ease.h"

namespace {

using ts::Ease;
using ts::EaseParams;

// One table row. The order of the values in at must match the times listed in expectSamples.
struct Sample {
    Ease ease;
    EaseParams params;
    float at[3];  // t = 0.25, 0.5, 0.75
};

// Reference values worked out separately in Python from the published Penner definitions
// (e.g. InOutCubic: 4t^3 below 1/2, else 1 - (2 - 2t)^3 / 2; OutBounce: the four-parabola piecewise
// form), and from the flash curve documented in ease.h.
const Sample kSamples[] = {
    {Ease::Unset, {}, {0.4375, 0.75, 0.9375}},
    {Ease::Linear, {}, {0.25, 0.5, 0.75}},
    {Ease::InSine, {}, {0.0761204675, 0.292893219, 0.617316568}},
    {Ease::OutSine, {}, {0.382683432, 0.707106781, 0.923879533}},
    {Ease::InOutSine, {}, {0.146446609, 0.5, 0.853553391}},
    {Ease::InQuad, {}, {0.0625, 0.25, 0.5625}},
    {Ease::OutQuad, {}, {0.4375, 0.75, 0.9375}},
    {Ease::InOutQuad, {}, {0.125, 0.5, 0.875}},
    {Ease::InCubic, {}, {0.015625, 0.125, 0.421875}},
    {Ease::OutCubic, {}, {0.578125, 0.875, 0.984375}},
    {Ease::InOutCubic, {}, {0.0625, 0.5, 0.9375}},
    {Ease::InQuart, {}, {0.00390625, 0.0625, 0.31640625}},
    {Ease::OutQuart, {}, {0.68359375, 0.9375, 0.99609375}},
    {Ease::InOutQuart, {}, {0.03125, 0.5, 0.96875}},
    {Ease::InQuint, {}, {0.0009765625, 0.03125, 0.237304688}},
    {Ease::OutQuint, {}, {0.762695312, 0.96875, 0.999023438}},
    {Ease::InOutQuint, {}, {0.015625, 0.5, 0.984375}},
    {Ease::InExpo, {}, {0.00552427173, 0.03125, 0.176776695}},
    {Ease::OutExpo, {}, {0.823223305, 0.96875, 0.994475728}},
    {Ease::InOutExpo, {}, {0.015625, 0.5, 0.984375}},
    {Ease::InCirc, {}, {0.0317541634, 0.133974596, 0.338562172}},
    {Ease::OutCirc, {}, {0.661437828, 0.866025404, 0.968245837}},
    {Ease::InOutCirc, {}, {0.0669872981, 0.5, 0.933012702}},
    {Ease::InElastic, {}, {-0.00552427173, -0.015625, 0.0883883476}},
    {Ease::OutElastic, {}, {0.911611652, 1.015625, 1.00552427}},
    {Ease::InOutElastic, {}, {0.0119694444, 0.5, 0.988030556}},
    {Ease::InBack, {}, {-0.0641365625, -0.0876975, 0.182590312}},
    {Ease::OutBack, {}, {0.817409688, 1.0876975, 1.06413656}},
    {Ease::InOutBack, {}, {-0.0996818437, 0.5, 1.09968184}},
    {Ease::InBounce, {}, {0.02734375, 0.234375, 0.52734375}},
    {Ease::OutBounce, {}, {0.47265625, 0.765625, 0.97265625}},
    {Ease::InOutBounce, {}, {0.1171875, 0.5, 0.8828125}},
    {Ease::Flash, {}, {0.853553391, 0.5, 0.146446609}},
    {Ease::InFlash, {}, {0.0842651938, 0.853553391, 0.222214883}},
    {Ease::OutFlash, {}, {0.777785117, 0.146446609, 0.915734806}},
    {Ease::InOutFlash, {}, {0.308658284, 0.5, 0.691341716}},
};

// Non-default parameters must change the curve the published way.
const Sample kParamSamples[] = {
    {Ease::InElastic, {.amplitude = 2.0f, .period = 0.5f}, {-0.00552427173, 0.03125, -0.176776695}},
    {Ease::OutElastic, {.amplitude = 0.5f, .period = 0.4f}, {1.125, 1, 0.99609375}},
    {Ease::InOutElastic, {.amplitude = 1.5f}, {0.0231984818, 0.5, 0.999259593}},
    {Ease::InBack, {.overshoot = 3.0f}, {-0.125, -0.25, 0}},
    {Ease::OutBack, {.overshoot = 0.0f}, {0.578125, 0.875, 0.984375}},
    {Ease::InOutBack, {.overshoot = 2.5f}, {-0.17578125, 0.5, 1.17578125}},
    {Ease::Flash, {.flashes = 1}, {0.146446609, 0.5, 0.853553391}},
    {Ease::Flash, {.flashes = 0}, {0.146446609, 0.5, 0.853553391}},
    {Ease::OutFlash, {.flashes = 3}, {0.0842651938, 0.146446609, 0.777785117}},
};

// Uses EXPECT rather than ASSERT, so one wrong value still lets the remaining times and rows
// report. The message names the curve because both tables fail on the same source line.
void expectSamples(const Sample& s) {
    const float ts[3] = {0.25f, 0.5f, 0.75f};
    for (int i = 0; i < 3; ++i) {
        // Floats just above 1 are about 1.2e-7 apart, so 2e-6 allows some 16 steps of rounding.
        EXPECT_NEAR(ts::ease(s.ease, ts[i], s.params), s.at[i], 2e-6)
            << ts::easeName(s.ease) << " at t = " << ts[i];
    }
}

// The Flash row can be checked by hand as (1 - cos(3 * pi * t)) / 2: at t = 0.25 that is (1 +
// 0.7071) / 2 = 0.8536, at 0.5 it is 0.5 on the way down, and at 0.75 it is 0.1464, rising again.
TEST(Ease, MatchesReferenceValues) {
    for (const Sample& s : kSamples) expectSamples(s);
}

// Some rows pin limits as well as shapes. Flash with 0 flashes expects the same values as with 1,
// and OutElastic with amplitude 0.5 still swings with amplitude 1: at t = 0.25 it expects 1 +
// 2^-2.5 * sin(0.75 * pi) = 1.125.
TEST(Ease, ParametersShapeElasticBackAndFlash) {
    for (const Sample& s : kParamSamples) expectSamples(s);
}

TEST(Ease, EveryMemberEndsExactlyAtZeroAndOneAndClamps) {
    // The second set is far from the defaults, so an end value that is right only for default
    // parameters fails here.
    const EaseParams params[] = {{}, {.overshoot = 4.0f, .amplitude = 3.0f, .period = 0.07f, .flashes = 7}};
    for (int n = 0; n <= 35; ++n) {
        const Ease e = *ts::easeFromNumber(n);
        for (const EaseParams& p : params) {
            // Exact equality is intended at the ends and beyond them: a curve must land on 0 and 1
            // themselves, not within rounding of them. NaN counts as the start.
            EXPECT_EQ(ts::ease(e, 0.0f, p), 0.0f) << ts::easeName(e);
            EXPECT_EQ(ts::ease(e, 1.0f, p), 1.0f) << ts::easeName(e);
            EXPECT_EQ(ts::ease(e, -0.5f, p), 0.0f) << ts::easeName(e);
            EXPECT_EQ(ts::ease(e, 3.0f, p), 1.0f) << ts::easeName(e);
            EXPECT_EQ(ts::ease(e, std::nanf(""), p), 0.0f) << ts::easeName(e);
            // Just inside the ends the curve is near them (elastic may step by a/1024, as published).
            EXPECT_NEAR(ts::ease(e, 1e-6f, p), 0.0f, 0.01f) << ts::easeName(e);
            // Near 1 floats are about 6e-8 apart, so 1 - 1e-6 is still a distinct value below 1
            // and really tests the curve, not the end point.
            EXPECT_NEAR(ts::ease(e, 1.0f - 1e-6f, p), 1.0f, 0.01f) << ts::easeName(e);
        }
    }
}

// With N flashes the value goes up N times and down N - 1 times. For N = 2 it runs 0, 1, 0, 1,
// which gives three midpoint crossings and two arrivals at 1.
TEST(Ease, FlashesEndAtOneAndCrossTheMidpointTwiceNMinusOneTimes) {
    for (Ease e : {Ease::Flash, Ease::InFlash, Ease::OutFlash, Ease::InOutFlash}) {
        for (int flashes : {1, 2, 3, 5}) {
            const EaseParams p{.flashes = flashes};
            int crossings = 0;
            int reachedEnd = 0;
            bool above = false;
            bool atEnd = false;
            constexpr int kSteps = 20000;
            for (int i = 0; i <= kSteps; ++i) {
                const float v = ts::ease(e, static_cast<float>(i) / kSteps, p);
                // ASSERT leaves the test at the first value out of range; otherwise a bad curve
                // could report thousands of failures.
                ASSERT_GE(v, 0.0f);
                ASSERT_LE(v, 1.0f);
                // Counts changes of side, not samples. The curve starts at 0, which matches the
                // initial false, and a value of exactly 0.5 counts as below.
                if ((v > 0.5f) != above) {
                    above = v > 0.5f;
                    ++crossings;
                }
                const bool nearEnd = v > 0.999f;
                // Counts only the step into the band above 0.999, so the many neighbouring samples
                // around one peak add a single arrival.
                if (nearEnd && !atEnd) ++reachedEnd;
                atEnd = nearEnd;
            }
            EXPECT_EQ(crossings, 2 * flashes - 1) << ts::easeName(e) << " flashes " << flashes;
            EXPECT_EQ(reachedEnd, flashes) << ts::easeName(e) << " flashes " << flashes;
            EXPECT_EQ(ts::ease(e, 1.0f, p), 1.0f);
        }
    }
}

TEST(Ease, NumbersAndNames) {
    struct Row {
        int number;
        Ease ease;
        const char* name;
    };
    const Row rows[] = {{0, Ease::Unset, "Unset"},          {1, Ease::Linear, "Linear"},
                        {4, Ease::InOutSine, "InOutSine"},  {6, Ease::OutQuad, "OutQuad"},
                        {19, Ease::InOutExpo, "InOutExpo"}, {23, Ease::InElastic, "InElastic"},
                        {28, Ease::InOutBack, "InOutBack"}, {31, Ease::InOutBounce, "InOutBounce"},
                        {32, Ease::Flash, "Flash"},         {35, Ease::InOutFlash, "InOutFlash"}};
    for (const Row& r : rows) {
        EXPECT_EQ(static_cast<int>(r.ease), r.number) << r.name;
        // Compares the optional itself, so a number that gives no curve fails the check without
        // being dereferenced.
        EXPECT_EQ(ts::easeFromNumber(r.number), r.ease) << r.name;
        EXPECT_EQ(ts::easeName(r.ease), r.name);
    }
    // The set drops duplicates, so 36 entries after 36 inserts prove that the names differ.
    std::set<std::string> names;
    for (int n = 0; n <= 35; ++n) {
        ASSERT_TRUE(ts::easeFromNumber(n).has_value()) << n;
        EXPECT_EQ(static_cast<int>(*ts::easeFromNumber(n)), n);
        names.emplace(ts::easeName(*ts::easeFromNumber(n)));
    }
    EXPECT_EQ(names.size(), 36u) << "two numbers share a name";
    EXPECT_FALSE(names.count("Unknown"));
    for (int bad : {-1, 36, 1000}) EXPECT_FALSE(ts::easeFromNumber(bad).has_value()) << bad;
    EXPECT_EQ(ts::easeName(static_cast<Ease>(36)), "Unknown");
}

// Compares with plain equality because the fallback must give the same result as OutQuad, not just
// a similar curve.
TEST(Ease, NumberOutsideTheEnumFallsBackToTheDefaultCurve) {
    for (float t : {0.1f, 0.5f, 0.9f}) {
        EXPECT_EQ(ts::ease(static_cast<Ease>(99), t), ts::ease(Ease::OutQuad, t));
    }
}

}  // namespace
