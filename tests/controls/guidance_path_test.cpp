// The guidance overlay's geometry: where the corners and axles go for a steering angle, and how the
// beeps quicken as a gap closes.
#include "controls/guidance_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <vector>

namespace ts::guide {
namespace {

constexpr float kLock = 0.663f;  // 38 degrees, the fleet's lock at walking pace

Footprint hatchback() {
    return Footprint{};  // rear axle at -1.25, wheelbase 2.55, 1.75 wide, 3.9 long
}

TEST(GuidancePath, TheBicycleModelsRadiusIsTheWheelbaseOverTheTangentSignedByTheSide) {
    struct Case {
        float wheelbase, steer, radius;
    } cases[] = {
        {2.55f, kLock, 2.55f / std::tan(kLock)},    // about 3.26 m to the left
        {2.55f, -kLock, -2.55f / std::tan(kLock)},  // the same to the right
        {5.6f, 0.5f, 5.6f / std::tan(0.5f)},        // a bus's wheelbase needs twice the room
        {2.55f, 0.7853982f, 2.55f},                 // 45 degrees: radius equals the wheelbase
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steer);
        EXPECT_NEAR(turningRadius(c.wheelbase, c.steer), c.radius, 1e-4f);
    }
    EXPECT_TRUE(std::isinf(turningRadius(2.55f, 0.0f)));
}

TEST(GuidancePath, StraightBackTheLinesRunParallelBehindTheRearCornersWithTicksAtTheirDistances) {
    const Footprint car = hatchback();
    const Guides g = guidesFor(car, 0.0f, true, 3.0f, 12);
    ASSERT_EQ(g.left.size(), 13u);
    ASSERT_EQ(g.right.size(), 13u);
    for (size_t i = 0; i < g.left.size(); ++i) {
        const float back = car.rear - 3.0f * static_cast<float>(i) / 12.0f;
        EXPECT_NEAR(g.left[i].x, car.halfWidth, 1e-5f);
        EXPECT_NEAR(g.right[i].x, -car.halfWidth, 1e-5f);
        EXPECT_NEAR(g.left[i].y, back, 1e-5f);
        EXPECT_NEAR(g.right[i].y, back, 1e-5f);
        EXPECT_NEAR(g.rearAxle[i].x, 0.0f, 1e-5f);
    }
    ASSERT_EQ(g.ticks.size(), kTickDistances.size());
    for (size_t k = 0; k < g.ticks.size(); ++k) {
        EXPECT_FLOAT_EQ(g.ticks[k].distance, kTickDistances[k]);
        EXPECT_NEAR(g.ticks[k].left.y, car.rear - kTickDistances[k], 1e-5f);
        EXPECT_NEAR(glm::distance(g.ticks[k].left, g.ticks[k].right), 2 * car.halfWidth, 1e-5f);
    }
    // Lines shorter than a tick's distance leave that tick out.
    EXPECT_EQ(guidesFor(car, 0.0f, true, 1.5f, 6).ticks.size(), 2u);
}

TEST(GuidancePath, AtFullLockEachPointKeepsItsDistanceFromTheTurningCentreAndTheCarSwingsThatWay) {
    const Footprint car = hatchback();
    for (float steer : {kLock, -kLock}) {
        SCOPED_TRACE(steer);
        const float r = turningRadius(car.wheelbase, steer);
        const glm::vec2 centre(r, car.rearAxle);
        for (bool backward : {true, false}) {
            const Guides g = guidesFor(car, steer, backward, 3.0f, 24);
            const float leftR = glm::distance(g.left.front(), centre);
            const float rightR = glm::distance(g.right.front(), centre);
            const float rearR = glm::distance(g.rearAxle.front(), centre);
            const float frontR = glm::distance(g.frontAxle.front(), centre);
            EXPECT_NEAR(rearR, std::abs(r), 1e-4f);
            // The front axle centre runs on a wider circle than the rear: the radius from the wheelbase.
            EXPECT_NEAR(frontR, std::hypot(r, car.wheelbase), 1e-4f);
            for (size_t i = 0; i < g.left.size(); ++i) {
                EXPECT_NEAR(glm::distance(g.left[i], centre), leftR, 1e-3f);
                EXPECT_NEAR(glm::distance(g.right[i], centre), rightR, 1e-3f);
                EXPECT_NEAR(glm::distance(g.rearAxle[i], centre), rearR, 1e-3f);
                EXPECT_NEAR(glm::distance(g.frontAxle[i], centre), frontR, 1e-3f);
            }
            // The rear axle centre's arc is as long as the way asked for.
            float along = 0.0f;
            for (size_t i = 1; i < g.rearAxle.size(); ++i)
                along += glm::distance(g.rearAxle[i - 1], g.rearAxle[i]);
            EXPECT_NEAR(along, 3.0f, 0.01f);
            // Steered left, the car's end moves towards the left (+x), forward or back alike.
            const glm::vec2 end = g.rearAxle.back();
            EXPECT_GT(end.x * steer, 0.3f);
            EXPECT_EQ(end.y < car.rearAxle, backward);
        }
    }
}

TEST(GuidancePath, LeftAndRightLockMirrorEachOther) {
    const Footprint car = hatchback();
    const Guides l = guidesFor(car, 0.4f, true, 3.0f, 10), r = guidesFor(car, -0.4f, true, 3.0f, 10);
    for (size_t i = 0; i < l.left.size(); ++i) {
        EXPECT_NEAR(l.left[i].x, -r.right[i].x, 1e-4f);
        EXPECT_NEAR(l.left[i].y, r.right[i].y, 1e-4f);
    }
}

TEST(GuidancePath, CornersAreTheBodysEnds) {
    const Footprint car = hatchback();
    EXPECT_EQ(cornerOf(car, Corner::FrontLeft), glm::vec2(car.halfWidth, car.front));
    EXPECT_EQ(cornerOf(car, Corner::FrontRight), glm::vec2(-car.halfWidth, car.front));
    EXPECT_EQ(cornerOf(car, Corner::RearLeft), glm::vec2(car.halfWidth, car.rear));
    EXPECT_EQ(cornerOf(car, Corner::RearRight), glm::vec2(-car.halfWidth, car.rear));
}

TEST(GuidanceBeeps, TheIntervalShrinksWithTheGapToASteadyToneAndIsSilentFarOff) {
    EXPECT_LT(beepInterval(kBeepFrom + 0.01f), 0.0f);
    EXPECT_LT(beepInterval(100.0f), 0.0f);
    EXPECT_LT(beepInterval(std::nanf("")), 0.0f);
    EXPECT_LT(beepInterval(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(beepInterval(kSteadyUnder), 0.0f);
    EXPECT_EQ(beepInterval(0.0f), 0.0f);
    // Every step nearer beeps faster, and a beep always has room to stop before the next.
    float last = beepInterval(kBeepFrom);
    EXPECT_GT(last, 0.5f);
    for (float gap = kBeepFrom - 0.05f; gap > kSteadyUnder + 1e-3f; gap -= 0.05f) {
        const float now = beepInterval(gap);
        EXPECT_LT(now, last) << gap;
        EXPECT_GT(now, kBeepLength * 1.5f) << gap;
        last = now;
    }
}

// The moments beeps start over `seconds`, stepped at 240 Hz, with the gap `gapAt` the time.
template <class Gap>
std::vector<float> beepStarts(float seconds, Gap gapAt) {
    std::vector<float> starts;
    float clock = 0.0f;
    bool was = false;
    for (int i = 0; i < static_cast<int>(seconds * 240.0f); ++i) {
        const float t = static_cast<float>(i) / 240.0f;
        const bool on = stepBeep(gapAt(t), 1.0f / 240.0f, clock);
        if (on && !was) starts.push_back(t);
        was = on;
    }
    return starts;
}

TEST(GuidanceBeeps, ANearerObstacleSoundsMoreBeepsInTheSameTime) {
    auto count = [](float gap) { return beepStarts(3.0f, [gap](float) { return gap; }).size(); };
    EXPECT_EQ(count(2.0f), 0u);
    const size_t far = count(1.2f), mid = count(0.7f), near = count(0.35f);
    EXPECT_GT(far, 2u);
    EXPECT_GT(mid, far);
    EXPECT_GT(near, mid);
    EXPECT_EQ(count(0.1f), 1u);  // one tone that never stops
    // Coming into range, the first beep is at once.
    EXPECT_EQ(beepStarts(1.0f, [](float t) { return t < 0.5f ? 3.0f : 1.0f; }).front(), 0.5f);
}

TEST(GuidanceBeeps, AsTheGapClosesEachBeepWaitsOutTheIntervalOfItsMoment) {
    // Backing up at 0.2 m/s from the edge of the range to near the steady tone.
    auto gap = [](float t) { return kBeepFrom - 0.2f * t; };
    const std::vector<float> starts = beepStarts(5.5f, gap);
    ASSERT_GT(starts.size(), 10u);
    for (size_t i = 1; i < starts.size(); ++i) {
        const float spacing = starts[i] - starts[i - 1];
        SCOPED_TRACE(starts[i]);
        // Never sooner than the gap of the moment asks, never later than the gap it began at.
        EXPECT_GE(spacing, beepInterval(gap(starts[i])) - 2.0f / 240.0f);
        EXPECT_LE(spacing, beepInterval(gap(starts[i - 1])) + 2.0f / 240.0f);
    }
}

TEST(GuidanceBeeps, ClosenessStepsUpAsTheGapCloses) {
    struct Case {
        float gap;
        int steps;
    } cases[] = {{5.0f, 0}, {kBeepFrom, 1}, {1.0f, 1}, {0.6f, 2}, {kSteadyUnder, 3}, {0.0f, 3}};
    for (const Case& c : cases) EXPECT_EQ(closeness(c.gap), c.steps) << c.gap;
}

TEST(GuidanceMarks, ABandCoversItsLineAtItsWidth) {
    const std::vector<glm::vec2> line = {{0, 0}, {0, 2}, {1, 2}};
    const auto b = band(line, 0.1f);
    ASSERT_EQ(b.size(), 12u);  // two pieces, two triangles each
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(std::abs(b[i].x), 0.1f, 1e-6f);
        EXPECT_GE(b[i].y, 0.0f);
        EXPECT_LE(b[i].y, 2.0f);
    }
    EXPECT_TRUE(band({{1, 1}}, 0.1f).empty());
}

TEST(GuidanceMarks, DashesAlternateAlongTheLineAndRunOnAcrossItsBends) {
    // 2 m up and 1 m across: dashes of 0.4 m with 0.2 m gaps start at 0, 0.6, 1.2, 1.8 (running
    // round the bend to 2.2), 2.4.
    const std::vector<glm::vec2> line = {{0, 0}, {0, 1}, {0, 2}, {1, 2}};
    const auto d = dashes(line, 0.4f, 0.2f);
    ASSERT_EQ(d.size(), 5u);
    auto length = [](const std::vector<glm::vec2>& p) {
        float l = 0;
        for (size_t i = 1; i < p.size(); ++i) l += glm::distance(p[i - 1], p[i]);
        return l;
    };
    for (const auto& piece : d) EXPECT_NEAR(length(piece), 0.4f, 1e-4f);
    EXPECT_NEAR(d[1].front().y, 0.6f, 1e-4f);
    // The fourth dash turns the corner: it ends 0.2 m along the top.
    EXPECT_NEAR(d[3].back().x, 0.2f, 1e-4f);
    EXPECT_NEAR(d[3].back().y, 2.0f, 1e-4f);
    EXPECT_TRUE(dashes(line, 0.0f, 0.2f).empty());
    EXPECT_EQ(dashes(line, 10.0f, 0.2f).size(), 1u);  // longer than the line: the whole line
}

}  // namespace
}  // namespace ts::guide
