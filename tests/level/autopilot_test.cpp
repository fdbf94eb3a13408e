// The autopilot drives whichever vehicle the player chose, planning and steering for that vehicle's
// own size and wheelbase: every vehicle that fits the city's bays parks in them without a bump, and
// the bus, which fits none of them, parks where a bay gives it room. It plans a budget of work a
// frame, braked, and the plan does not depend on how the work is split.
#include "autopilot_scene.h"

#include "app/components.h"
#include "controls/vehicle_hits.h"
#include "level/autopilot.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "level/parking.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/prefs/prefs.h"

namespace ts {
namespace {

struct Drive : AutopilotCity {
    Autopilot& pilot() { return *engine.scene()->findComponent<Autopilot>(); }
    // Plays until the first plan is made.
    void playUntilPlanned(int frames = 3600) {
        for (int i = 0; i < frames && !pilot().planned(); ++i) engine.frame(kFrame);
        ASSERT_TRUE(pilot().planned());
    }
};

// Vehicle numbers in garage order; the hatchback's levels are played in game_flow_test. The narrow
// bay of level 9 is the hatchback's width and 30 cm: of the others only the sedan and the bike,
// at most 1.8 m wide, fit it. One vehicle a test, so they run side by side.
struct EveryVehicle : Drive, ::testing::WithParamInterface<int> {};

TEST_P(EveryVehicle, ParksInEachCityLevelItFitsWithoutABump) {
    const int vehicle = GetParam();
    for (int level = 1; level <= 15; ++level) {
        if (level == 9 && vehicle != 2 && vehicle != 8) continue;
        SCOPED_TRACE("vehicle " + std::to_string(vehicle) + ", level " + std::to_string(level));
        start(vehicle, level);
        ASSERT_EQ(gm->vehicle.get(), gm->Vehicles[static_cast<size_t>(vehicle - 1)].get());
        play(90.0f);
        expectParkedWithoutABump();
    }
}

INSTANTIATE_TEST_SUITE_P(Fleet, EveryVehicle, ::testing::Values(2, 3, 4, 5, 6, 8),
                         [](const auto& info) { return "vehicle" + std::to_string(info.param); });

TEST_F(Drive, TheAutopilotReadsTheDrivenVehiclesSize) {
    start(7, 1);
    play(3.0f);  // until the bus is in play
    const Autopilot::Build bus = Autopilot::measure(*gm->playerCarController);
    EXPECT_NEAR(bus.wheelbase, 5.6f, 1e-4f);
    EXPECT_NEAR(bus.rearAxle, -2.5f, 1e-4f);
    EXPECT_NEAR(bus.halfWidth, 1.23f, 1e-4f);
    EXPECT_NEAR(bus.halfLength, 5.2f, 1e-4f);
    EXPECT_NEAR(bus.height, 2.95f, 1e-4f);
    start(1, 1);
    play(3.0f);
    const Autopilot::Build hatch = Autopilot::measure(*gm->playerCarController);
    EXPECT_NEAR(hatch.wheelbase, 2.55f, 1e-4f);
    EXPECT_NEAR(hatch.halfWidth, 0.85f, 1e-4f);
    EXPECT_NEAR(hatch.halfLength, 2.0f, 1e-4f);
}

// A bay with a bus's length before the wall and a bus's width between the parked cars.
TEST_F(Drive, TheBusParksWhereTheBayGivesItRoom) {
    const Json yard =
        Json::parse(R"([{"name": "Level 1", "id": "level1", "spawn": [0, -30, 0], "bay": [6, 14, 0],
        "obstacles": [{"type": "wall", "from": [-4, 23], "to": [16, 23]},
                      {"type": "car", "at": [1.5, 14, 0], "color": "Parked Red"},
                      {"type": "car", "at": [10.5, 14, 0], "color": "Parked White"},
                      {"type": "cone", "at": [-3, -6]}, {"type": "cone", "at": [3, -6]}]}])");
    start(7, 1, yard);
    play(120.0f);
    expectParkedWithoutABump();
}

// The way in follows from the bay alone: a bay open towards the car is driven into, one whose mouth
// faces away from a wall is backed into round a turn, and a space between two cars along a kerb
// is taken with a reverse S. Each ends with the car facing the bay's way, which parking demands.
TEST_F(Drive, TheWayIntoABayFollowsItsPoseAndTheCarParksFacingItsWay) {
    struct Case {
        const char* name;
        const char* bay;
        const char* obstacles;
        const char* way;
        size_t legs;
    };
    const Case cases[] = {
        {"open bay", "[6, 14, 0]",
         R"([{"type": "car", "at": [2.8, 14, 0]}, {"type": "wall", "from": [0, 18.5], "to": [12, 18.5]}])",
         "straight in", 1},
        {"bay facing out from a wall", "[6, 14, 180]",
         R"([{"type": "car", "at": [2.7, 14, 180]}, {"type": "car", "at": [9.3, 14, 180]},
             {"type": "wall", "from": [0, 18.5], "to": [14, 18.5]}])",
         "backing in", 2},
        {"space along a kerb", "[4, 8, 0]",
         R"([{"type": "wall", "from": [5.7, -4], "to": [5.7, 24]},
             {"type": "car", "at": [4, 1.65, 0]}, {"type": "car", "at": [4, 14.35, 0]}])",
         "reverse S", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        start(
            1, 1,
            Json::parse(std::string(R"([{"name": "Level 1", "id": "level1", "spawn": [0, -16, 0], "bay": )") +
                        c.bay + R"(, "obstacles": )" + c.obstacles + "}]"));
        play(90.0f);
        expectParkedWithoutABump();
        EXPECT_EQ(log.count(std::string("Autopilot: ") + c.way), 1);
        const Autopilot& pilot = *engine.scene()->findComponent<Autopilot>();
        ASSERT_EQ(pilot.legs().size(), c.legs);
        EXPECT_EQ(pilot.legs().back().reverse, c.legs > 1);
        const glm::vec3 car = gm->vehicle->forward();
        const glm::vec3 bay =
            gm->levelManager->object().GetComponentInChildren<Parking>()->object().forward();
        EXPECT_GT(glm::dot(car, bay), std::cos(glm::radians(35.0f))) << "parked the wrong way round";
    }
}

void expectSameLegs(const std::vector<Autopilot::Leg>& a, const std::vector<Autopilot::Leg>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].reverse, b[k].reverse);
        EXPECT_EQ(a[k].points, b[k].points) << "leg " << k;
    }
}

// Level 7 is a reverse S found after many ways are tried, level 12 finds its way only on the
// narrower of the grid's margins, level 13 is won across a finish line. A budget of one unit takes a
// step a frame, so the plan is stopped and taken up again between every two of its steps.
TEST_F(Drive, APlanSpreadOverFramesIsThePlanMadeAtOnce) {
    for (int level : {7, 12, 13}) {
        SCOPED_TRACE("level " + std::to_string(level));
        start(1, level);
        pilot().planBudget = 1 << 30;
        playUntilPlanned();
        EXPECT_EQ(pilot().planFrames(), 1);
        const std::vector<Autopilot::Leg> atOnce = pilot().legs();
        int frames = 1;
        // A budget of one stops and resumes between every two steps; it takes thousands of frames,
        // so one level of the three is planned that way.
        std::vector<int> budgets = {2 * Autopilot{}.planBudget, Autopilot{}.planBudget, 100};
        if (level == 13) budgets.push_back(1);
        for (int budget : budgets) {
            SCOPED_TRACE("budget " + std::to_string(budget));
            start(1, level);
            pilot().planBudget = budget;
            playUntilPlanned(100000);
            EXPECT_GT(pilot().planFrames(), frames) << "a smaller budget spreads the plan wider";
            frames = pilot().planFrames();
            expectSameLegs(pilot().legs(), atOnce);
        }
    }
}

TEST_F(Drive, WhileItPlansTheCarStandsBrakedAndNoFrameWorksBeyondTheBudget) {
    for (int budget : {Autopilot{}.planBudget, 3000}) {
        SCOPED_TRACE("budget " + std::to_string(budget));
        start(1, 12);
        pilot().planBudget = budget;
        std::vector<int> work;
        for (int i = 0; i < 3600 && !pilot().planned(); ++i) {
            engine.frame(kFrame);
            if (!pilot().planning() && !pilot().planned()) continue;
            work.push_back(pilot().planWork());
            EXPECT_LE(work.back(), budget);
            if (!pilot().planning()) break;
            const VehicleInput& in = gm->playerCarController->lastInput();
            EXPECT_EQ(in.brake, 1.0f);
            EXPECT_EQ(in.throttle, 0.0f);
            EXPECT_LT(std::abs(gm->playerCarController->speedKmh()), 0.5f);
        }
        ASSERT_TRUE(pilot().planned());
        ASSERT_EQ(static_cast<int>(work.size()), pilot().planFrames());
        ASSERT_GT(work.size(), 2u);
        // No frame but the last leaves much of its budget unused, or the car would wait for longer.
        for (size_t k = 0; k + 1 < work.size(); ++k) EXPECT_GT(work[k], budget / 2) << "frame " << k;
    }
}

}  // namespace
}  // namespace ts
