// The autopilot uses a level's mechanisms the way a player does: it rides a turntable and plans on
// from where the disc leaves it, takes a lift one stop per drive-on (tapping the HUD's button) or an
// elevator up to a bay on a deck, where only the deck's own obstacles count, and switches into a
// second car or a forklift, delivers it and switches back before parking its own car.
#include "autopilot_scene.h"

#include "app/components.h"
#include "controls/vehicle_hits.h"
#include "level/autopilot.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "mechanisms/lifts.h"
#include "mechanisms/moveable_car.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/prefs/prefs.h"

namespace ts {
namespace {

struct Mechanisms : AutopilotCity {
    // The city with one level of its own, driven in the hatchback.
    void start(const std::string& level, float spawnHeight = 0.0f) {
        AutopilotCity::start(1, 1, Json::array({Json::parse(level)}), spawnHeight);
    }
    SceneObject& level(const std::string& path) {
        SceneObject* o = gm->levelManager->object().find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
};

glm::vec2 flat(glm::vec3 p) {
    return {p.x, p.z};
}

// A fenced lane too narrow to turn in ends on the disc; the bay lies a quarter turn to its left,
// walled at its far end.
TEST_F(Mechanisms, ItRidesTheTurntableAndParksFromWhereTheDiscLeavesIt) {
    LogCapture log;
    start(R"({"name": "Disc", "id": "disc", "spawn": [0, -20, 0], "bay": [13, 0, 90],
        "obstacles": [{"type": "turntable", "at": [0, 0, 0], "turn": 90, "seconds": 4},
            {"type": "wall", "from": [-3.6, -25], "to": [-3.6, -4.6]},
            {"type": "wall", "from": [3.6, -25], "to": [3.6, -4.6]},
            {"type": "wall", "from": [-4.8, -4.6], "to": [-4.8, 5]},
            {"type": "wall", "from": [-5, 6], "to": [5, 6]},
            {"type": "wall", "from": [5, -4.6], "to": [17.5, -4.6]},
            {"type": "wall", "from": [5, 4.6], "to": [17.5, 4.6]},
            {"type": "wall", "from": [17.5, -4.6], "to": [17.5, 4.6]}]})");
    play(60.0f);
    expectParkedWithoutABump();
    EXPECT_EQ(log.count("Autopilot: riding the turntable"), 1) << "taken by the disc once";
    EXPECT_EQ(gm->vehicle->parent(), &level("Turntable/Disc"));
    EXPECT_NEAR(level("Turntable/Disc").localEulerAngles().y, 90.0f, 1e-3f);
    EXPECT_GT(gm->vehicle->position().x, 11.0f);
}

// The storey at 2 m is one press from the bottom; the roof at 5.5 m is a second press after driving
// off onto the storey and back on, which is what offers the buttons again.
TEST_F(Mechanisms, ItTakesTheLiftOneStopPerDriveOnToTheDeckOfItsBay) {
    struct Case {
        const char* name;
        float deck;
        int presses;
        LiftPosition stop;
    };
    for (const Case c :
         {Case{"lower deck", 2.0f, 1, LiftPosition::Mid}, Case{"roof", 5.5f, 2, LiftPosition::Up}}) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        start(R"({"name": "Lift", "id": "lift", "spawn": [0, -12, 0], "bay": [0, 10.5], "bayHeight": )" +
              std::to_string(c.deck) +
              R"(, "obstacles": [{"type": "lift", "at": [0, 0], "heights": [0, 2, 5.5],
              "speed": 1.5}, {"type": "car", "at": [-5, -10, 0]}, {"type": "car", "at": [5, -6, 180]}]})");
        play(80.0f);
        expectParkedWithoutABump();
        EXPECT_EQ(log.count("Autopilot: tapped Lift Up"), c.presses);
        EXPECT_EQ(log.count("Autopilot: tapped Lift Down"), 0);
        EXPECT_EQ(level("Lift/Platform").GetComponent<VerticalLift>()->liftPosition, c.stop);
        EXPECT_NEAR(gm->vehicle->position().y, c.deck, 0.2f) << "parked on the deck";
    }
}

// The wall across the deck's way stands on the ground inside the deck's block, under its top: on the
// deck it is not in the way, and planning round it there would find no way at all.
TEST_F(Mechanisms, ItRidesTheElevatorAndPlansOnTheDeckWithTheDecksObstaclesAlone) {
    LogCapture log;
    start(R"({"name": "Elevator", "id": "elevator", "spawn": [-14, 0, 90], "bay": [10, 0, 90], "bayHeight": 4,
        "obstacles": [{"type": "elevator", "at": [0, 0, 90], "height": 4, "speed": 1.5},
            {"type": "wall", "from": [7, -6], "to": [7, 6], "height": 1.2}]})");
    play(60.0f);
    expectParkedWithoutABump();
    EXPECT_FALSE(log.contains("Autopilot: no way to the bay from here"));
    EXPECT_NEAR(level("Elevator/Platform").position().y, 4.0f, 0.1f);
    EXPECT_NEAR(gm->vehicle->position().y, 4.0f, 0.2f);
    EXPECT_GT(gm->vehicle->position().x, 8.0f);
}

// A car park of two storeys, its outside ramp up x = -15.1 from z = -25 to the first slab at
// z = -10, the inner one back along x = 15.1 from z = 22 to the top slab at z = 7. Up, it takes a
// ramp at a time until it is on the bay's floor, the second one turned onto from across the first
// storey's far end, and parks between the cars on the top; down, it takes the outside ramp off
// the first storey to a bay behind the deck.
TEST_F(Mechanisms, ItDrivesTheDecksRampsAStoreyAtATimeToTheBaysFloor) {
    struct Case {
        const char* name;
        const char* spawn;
        float spawnHeight;
        const char* bay;
        float floor;
        const char* took;
        int ramps;
    };
    const Case cases[] = {
        {"up two storeys", "[4, -34, 270]", 0.0f, "[2.5, -1.7, 270]", 6.0f, "Autopilot: up the ramp", 2},
        {"down one", "[2, 20, 180]", 3.0f, "[6, -36, 90]", 0.0f, "Autopilot: down the ramp", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        start(R"({"name": "Deck", "id": "deck", "dress": "none", "spawn": )" + std::string(c.spawn) +
                  R"(, "bay": )" + c.bay + R"(, "bayHeight": )" + std::to_string(c.floor) +
                  R"(, "bayWidth": 2.4, "bayLength": 5, "obstacles": [
                  {"type": "deck", "at": [0, 10, 0], "size": [34, 40], "storeys": 2},
                  {"type": "car", "at": [2.5, 0.9, 270], "floor": 6, "shape": "sedan"},
                  {"type": "car", "at": [2.5, -4.3, 270], "floor": 6, "shape": "hatchback"}]})",
              c.spawnHeight);
        play(120.0f);
        expectParkedWithoutABump();
        EXPECT_EQ(log.count(c.took), c.ramps);
        EXPECT_NEAR(gm->vehicle->position().y, c.floor, 0.2f);
        EXPECT_FALSE(log.contains("Autopilot: no way"));
    }
}

// A forklift whose zone is away from the spawn point (driven to, stopped in as the switch is offered)
// and a car double-parked across the bay's mouth, whose zone is round the spawn point. Each is left
// in its destination, the forklift's pallet still up on its tines, and the player's car parks.
TEST_F(Mechanisms, ItDeliversTheSecondVehicleSwitchesBackAndParksItsOwnCar) {
    struct Case {
        const char* name;
        const char* level;
        const char* vehicle;
    };
    const Case cases[] = {
        {"forklift", R"({"name": "Fork", "id": "fork", "spawn": [0, -20, 0], "bay": [8, 10, 0],
            "obstacles": [{"type": "forklift", "at": [-7, -6, 0], "zone": [0, -11, 0], "to": [-7, 9, 0]},
                {"type": "wall", "from": [-11, 5.5], "to": [-11, 14]}, {"type": "wall", "from": [-3, 5.5], "to": [-3, 14]},
                {"type": "wall", "from": [-11, 14], "to": [-3, 14]}]})",
         "Forklift"},
        {"double-parked car", R"({"name": "Car", "id": "car", "spawn": [0, -14, 0], "bay": [6, 14, 0],
            "obstacles": [{"type": "moveable", "at": [6, 8, 90], "zone": [0, -14, 0], "to": [20, 8, 90]},
                {"type": "car", "at": [2.7, 14, 0]}, {"type": "car", "at": [9.3, 14, 0]},
                {"type": "wall", "from": [-2, 19], "to": [24, 19]}]})",
         "Moveable Car"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        start(c.level);
        play(2.0f);
        const float resting = c.vehicle == std::string("Forklift") ? level("Pallet").position().y : 0.0f;
        play(80.0f);
        expectParkedWithoutABump();
        EXPECT_EQ(log.count("Autopilot: tapped Car Switch"), 2) << "there and back";
        SceneObject& other = level(c.vehicle);
        const SceneObject& to = level("Destination Zone");
        EXPECT_LT(glm::distance(flat(other.position()), flat(to.position())), 1.5f)
            << "left in its destination";
        EXPECT_EQ(gm->vehicleRegistry->playerVehicle.get(), gm->playerCarController.get());
        EXPECT_FALSE(other.GetComponent<VehicleController>()->canControl);
        if (c.vehicle == std::string("Forklift")) {
            SceneObject& pallet = level("Pallet");
            EXPECT_GT(pallet.position().y, resting + 0.12f) << "carried, not pushed";
            EXPECT_LT(glm::distance(flat(pallet.position()), flat(to.position())), 3.0f);
        }
    }
}

}  // namespace
}  // namespace ts
