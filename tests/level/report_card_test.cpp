// The report card's geometry and grade on constructed final poses: offsets and heading error
// against the bay, gaps between the shapes the physics uses, which obstacles are neighbours, the
// direction changes and the stars.
#include "level/report_card.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ts::report {
namespace {

// The hatchback's chassis: 1.7 m across, 4 m along, 0.4 to 1.2 m up.
GroundShape carAt(glm::vec2 centre, float heading) {
    GroundShape s;
    s.hull = rectangle(centre, {0.85f, 2.0f}, heading);
    s.low = 0.4f;
    s.high = 1.2f;
    return s;
}

GroundShape box(glm::vec2 centre, glm::vec2 half, float heading, float low = 0.0f, float high = 1.5f) {
    GroundShape s;
    s.hull = rectangle(centre, half, heading);
    s.low = low;
    s.high = high;
    return s;
}

GroundShape round(glm::vec2 a, glm::vec2 b, float radius) {
    GroundShape s;
    s.a = a;
    s.b = b;
    s.radius = radius;
    s.high = 1.0f;
    return s;
}

struct PoseCase {
    const char* what;
    Bay bay;
    glm::vec2 car;
    float carHeading;
    PoseInBay want;
};

TEST(PoseInBay, OffsetsAndHeadingErrorAreInTheBaysOwnFrame) {
    const Bay north{{0, 0}, 0.0f, {2.9f, 5.6f}, 0.0f};
    const Bay east{{10, 5}, 90.0f, {2.9f, 5.6f}, 0.0f};
    const Bay south{{-4, 2}, 180.0f, {2.9f, 5.6f}, 0.0f};
    const PoseCase cases[] = {
        {"centred and straight", north, {0, 0}, 0.0f, {0, 0, 0}},
        // Facing +Z, +X is on the car's left.
        {"to the left", north, {0.3f, 0}, 0.0f, {-0.3f, 0, 0}},
        {"short of the middle", north, {0, -0.76f}, 0.0f, {0, -0.76f, 0}},
        {"turned left", north, {0, 0}, 5.0f, {0, 0, 5.0f}},
        {"across the wrap", south, {-4, 2}, -175.0f, {0, 0, 5.0f}},
        {"east bay, ahead and to the left", east, {10.5f, 4.8f}, 88.0f, {-0.2f, 0.5f, -2.0f}},
        // The sides belong to the bay, not the car: a car facing the other way is still left of it.
        {"parked backwards", north, {0.2f, 0.4f}, 180.0f, {-0.2f, 0.4f, 180.0f}},
        {"backwards the other way round", north, {0, 0}, -180.0f, {0, 0, 180.0f}},
        // Its side exactly on the line: (2.9 - 1.7) / 2 off the middle.
        {"exactly at the right edge", east, {10, 5.6f}, 90.0f, {0.6f, 0, 0}},
    };
    for (const PoseCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PoseInBay p = poseInBay(c.bay, c.car, c.carHeading);
        EXPECT_NEAR(p.lateral, c.want.lateral, 1e-4f);
        EXPECT_NEAR(p.longitudinal, c.want.longitudinal, 1e-4f);
        EXPECT_NEAR(p.heading, c.want.heading, 1e-3f);
    }
}

struct GapCase {
    const char* what;
    GroundShape a, b;
    float want;
};

TEST(Gap, IsTheDistanceBetweenTheTrueShapes) {
    const GroundShape car = carAt({0, 0}, 0.0f);
    const float diagonal = std::sqrt(2.0f) * 0.5f;  // a unit box's corner from its centre, turned 45°
    const GapCase cases[] = {
        {"side by side", car, box({2.35f, 0}, {1.0f, 2.0f}, 0.0f), 0.5f},
        {"end to end", car, box({0, 3.5f}, {1.0f, 1.0f}, 0.0f), 0.5f},
        {"corner to corner", car, box({2.85f, 4.0f}, {1.0f, 1.0f}, 0.0f), std::sqrt(2.0f)},
        // A box turned on its corner comes closer than its centre and half size say.
        {"turned 45 degrees", car, box({0.85f + 1.0f, 0}, {0.5f, 0.5f}, 45.0f), 1.0f - diagonal},
        {"touching", car, box({1.85f, 0}, {1.0f, 1.0f}, 0.0f), 0.0f},
        {"overlapping", car, box({1.0f, 1.0f}, {1.0f, 1.0f}, 30.0f), 0.0f},
        {"one inside the other", box({0, 0}, {5, 5}, 0.0f), car, 0.0f},
        {"a post", car, round({1.35f, 0}, {1.35f, 0}, 0.2f), 0.3f},
        {"a post at a corner", car, round({1.15f, 2.4f}, {1.15f, 2.4f}, 0.1f), 0.4f},
        {"a lying capsule", car, round({-3, 2.8f}, {3, 2.8f}, 0.3f), 0.5f},
        // In line but apart: no side of either shape parts them.
        {"two segments in line", round({0, 0}, {1, 0}, 0.0f), round({2, 0}, {3, 0}, 0.0f), 1.0f},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(gapBetween(c.a, c.b).distance, c.want, 1e-4f);
        EXPECT_NEAR(gapBetween(c.b, c.a).distance, c.want, 1e-4f);
    }
}

TEST(Gap, NamesThePointsItWasMeasuredBetween) {
    const Gap g = gapBetween(carAt({0, 0}, 0.0f), round({2.0f, 0.5f}, {2.0f, 0.5f}, 0.25f));
    EXPECT_NEAR(g.distance, 0.9f, 1e-4f);
    EXPECT_NEAR(g.onA.x, 0.85f, 1e-4f);
    EXPECT_NEAR(g.onA.y, 0.5f, 1e-4f);
    EXPECT_NEAR(g.onB.x, 1.75f, 1e-4f);
    EXPECT_NEAR(g.onB.y, 0.5f, 1e-4f);
}

// A bay facing +Z between two parked cars 3.3 m apart, centre to centre, with a wall behind.
struct Row : ::testing::Test {
    Bay bay{{0, 0}, 0.0f, {2.9f, 5.6f}, 0.0f};
    std::vector<Obstacle> obstacles{
        {"Left Car", {box({3.3f, 0}, {0.875f, 2.05f}, 0.0f)}},
        // A car is its body and its cabin: one neighbour, at its nearer part.
        {"Right Car",
         {box({-3.3f, 0}, {0.875f, 2.05f}, 0.0f, 0.2f, 1.2f), box({-2.9f, 0}, {0.6f, 1.0f}, 0.0f)}},
        {"Wall", {box({0, 3.5f}, {6.0f, 0.175f}, 0.0f)}},
        {"Far Wall", {box({0, 8.0f}, {6.0f, 0.175f}, 0.0f)}},           // more than 3 m from the bay
        {"Ground", {box({0, 0}, {50, 50}, 0.0f, -0.1f, 0.0f)}},         // the floor itself
        {"Line", {box({0, -3.0f}, {1.5f, 0.06f}, 0.0f, 0.0f, 0.01f)}},  // paint
        {"Canopy", {box({0, 0}, {4, 4}, 0.0f, 4.8f, 5.2f)}},            // over the roof
    };
};

const Neighbour* named(const std::vector<Neighbour>& n, const std::string& name) {
    for (const Neighbour& x : n)
        if (x.name == name) return &x;
    ADD_FAILURE() << "no neighbour " << name;
    static const Neighbour none;
    return &none;
}

TEST_F(Row, NeighboursAreSolidsAtTheCarsHeightWithinReachOfTheBayNearestFirst) {
    const auto n = neighbours(bay, carAt({0.1f, -0.5f}, 0.0f), {0.1f, -0.5f}, 0.0f, obstacles);
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[0].name, "Left Car");
    EXPECT_NEAR(n[0].gap, 3.3f - 0.875f - 0.85f - 0.1f, 1e-4f);
    EXPECT_EQ(n[0].side, Side::left);
    // The right car's cabin stands out of its body: its gap is the cabin's, 2.3 - 0.85 + 0.1.
    EXPECT_EQ(n[1].name, "Right Car");
    EXPECT_NEAR(n[1].gap, 1.55f, 1e-4f);
    EXPECT_EQ(n[1].side, Side::right);
    EXPECT_EQ(n[2].name, "Wall");
    EXPECT_NEAR(n[2].gap, 3.5f - 0.175f - 1.5f, 1e-4f);
    EXPECT_EQ(n[2].side, Side::ahead);
}

TEST_F(Row, ACarParkedBackwardsHasItsSidesTurnedToo) {
    const auto n = neighbours(bay, carAt({0, 0}, 180.0f), {0, 0}, 180.0f, obstacles);
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(named(n, "Right Car")->side, Side::left);
    EXPECT_EQ(named(n, "Left Car")->side, Side::right);
    EXPECT_EQ(named(n, "Wall")->side, Side::behind);
    EXPECT_NEAR(named(n, "Wall")->gap, 3.325f - 2.0f, 1e-4f);
}

TEST_F(Row, ACarAtTheBayEdgeTouchingAnObstacleThereHasNoGap) {
    // The car's right side on the bay's right line, a crate standing just outside it.
    obstacles.push_back({"Crate", {box({-1.45f - 0.5f, 0}, {0.5f, 0.5f}, 0.0f)}});
    const glm::vec2 at{-0.6f, 0};
    const auto n = neighbours(bay, carAt(at, 0.0f), at, 0.0f, obstacles);
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(n[0].name, "Crate");
    EXPECT_NEAR(n[0].gap, 0.0f, 1e-4f);
    EXPECT_EQ(n[0].side, Side::right);
    EXPECT_NEAR(poseInBay(bay, at, 0.0f).lateral, 0.6f, 1e-4f);
}

TEST_F(Row, ABayOnADeckLooksAtItsOwnFloor) {
    bay.floor = 5.5f;
    GroundShape car = carAt({0, 0}, 0.0f);
    car.low += 5.5f;
    car.high += 5.5f;
    // What stands on the ground below, and the canopy under the deck, are not the deck's neighbours.
    EXPECT_TRUE(neighbours(bay, car, {0, 0}, 0.0f, obstacles).empty());
    obstacles.push_back({"Deck Wall", {box({-2.0f, 0}, {0.1f, 6.0f}, 0.0f, 5.5f, 6.5f)}});
    const auto n = neighbours(bay, car, {0, 0}, 0.0f, obstacles);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_NEAR(n[0].gap, 2.0f - 0.1f - 0.85f, 1e-4f);
}

TEST(DirectionChanges, CountForwardBackwardSwapsOutsideTheDeadBand) {
    struct Case {
        const char* what;
        std::vector<float> speeds;
        int want;
    };
    const Case cases[] = {
        {"one way only", {0.5f, 2, 4, 1}, 0},
        {"forward then back", {1, 2, 0, -1, -2}, 1},
        {"a stop between two pushes forward", {2, 0, 0, 0.1f, 2}, 0},
        {"creeping inside the dead band", {0.2f, -0.2f, 0.29f, -0.29f}, 0},
        {"first move backwards is no change", {0, -1, -2}, 0},
        {"a reverse S", {2, -1, 1, -1}, 3},
        {"at the band's edge", {0.3f, -0.3f, 0.31f, -0.31f}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DirectionChanges d;
        for (float v : c.speeds) d.add(v);
        EXPECT_EQ(d.count(), c.want);
    }
}

TEST(Grade, TheFewestStarsOfAnyCriterionCount) {
    RunFacts best;
    best.complete = best.parked = true;
    best.pose = {0.05f, -0.76f, 1.0f};
    best.neighbours = {{"Car", 0.8f, Side::left}};
    best.changes = 1;
    best.time = 30;
    best.par = 30;
    struct Case {
        const char* what;
        void (*change)(RunFacts&);
        int want;
    };
    const Case cases[] = {
        {"a clean run", [](RunFacts&) {}, 3},
        {"lateral on the three-star bound", [](RunFacts& r) { r.pose.lateral = -0.15f; }, 3},
        {"lateral just past it", [](RunFacts& r) { r.pose.lateral = 0.16f; }, 2},
        {"lateral past two stars", [](RunFacts& r) { r.pose.lateral = 0.36f; }, 1},
        {"came in too fast", [](RunFacts& r) { r.pose.longitudinal = 1.0f; }, 2},
        {"heading on the bound", [](RunFacts& r) { r.pose.heading = -3.04f; }, 3},
        {"heading off", [](RunFacts& r) { r.pose.heading = 8.5f; }, 1},
        {"parked backwards", [](RunFacts& r) { r.pose.heading = 180.0f; }, 1},
        {"close to a neighbour",
         [](RunFacts& r) {
             r.neighbours.push_back({"Wall", 0.12f, Side::ahead});
         },
         2},
        {"touching a neighbour",
         [](RunFacts& r) {
             r.neighbours.push_back({"Wall", 0.0f, Side::ahead});
         },
         1},
        {"no neighbour at all", [](RunFacts& r) { r.neighbours.clear(); }, 3},
        {"many changes", [](RunFacts& r) { r.changes = 5; }, 2},
        {"a bump", [](RunFacts& r) { r.bumps = 1; }, 2},
        {"two bumps", [](RunFacts& r) { r.bumps = 2; }, 1},
        {"time on 1.2 times par", [](RunFacts& r) { r.time = 36; }, 3},
        {"time past it", [](RunFacts& r) { r.time = 37; }, 2},
        {"time past 1.6 times par", [](RunFacts& r) { r.time = 49; }, 1},
        {"no par: the time is not graded", [](RunFacts& r) { r.time = 500, r.par = 0; }, 3},
        {"assisted is capped", [](RunFacts& r) { r.assisted = true; }, 2},
        {"assisted and poor", [](RunFacts& r) { r.assisted = true, r.bumps = 2; }, 1},
        // Won across a finish line: the pose and the gaps are not the run's.
        {"not parked", [](RunFacts& r) { r.parked = false, r.pose.heading = 90.0f; }, 3},
        {"not completed", [](RunFacts& r) { r.complete = false; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFacts r = best;
        c.change(r);
        EXPECT_EQ(grade(r, GradeThresholds{}), c.want);
    }
}

TEST(Grade, FollowsTheLevelsOwnBounds) {
    RunFacts r;
    r.complete = r.parked = true;
    r.pose = {0.3f, 0, 0};
    r.changes = 7;
    GradeThresholds tight;
    EXPECT_EQ(grade(r, tight), 1);
    GradeThresholds parallel;  // a tight parallel space: room to shuffle, less room across
    parallel.lateral = {35, 60};
    parallel.changes = {8, 12};
    EXPECT_EQ(grade(r, parallel), 3);
    parallel.gap = {50, 40};
    r.neighbours = {{"Kerb", 0.45f, Side::left}};
    EXPECT_EQ(grade(r, parallel), 2);
}

}  // namespace
}  // namespace ts::report
