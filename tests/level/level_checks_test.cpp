// A level whose bay or spawn point a solid stands in is refused, whatever made the solid; what only
// touches the lines, lies under the floor, hangs above the car or is driven on is left alone.
#include <gtest/gtest.h>

#include "level/level_checks.h"
#include "level/level_description.h"

namespace ts {
namespace {

// The faults of one level: the bay at the origin facing +Z (2.9 × 5.6 m), the spawn far behind it,
// with the case's own fields laid over.
std::vector<std::string> faults(const std::string& fields) {
    Json level = Json::parse(R"({"name": "T", "id": "t", "spawn": [0, -20, 0], "bay": [0, 0, 0]})");
    level.update(Json::parse(fields));
    std::vector<std::string> errors;
    expandLevels(Json{{"levels", Json::array({level})}}, errors);
    return errors;
}

TEST(LevelRoom, ASolidInTheBayOrAtTheSpawnIsRefused) {
    struct Case {
        const char* name;
        const char* fields;
        const char* expected;  // the one fault, or nullptr for none
    };
    const Case cases[] = {
        {"a box half over the bay", R"({"obstacles": [{"type": "box", "at": [1.4, 0]}]})",
         "T: the bay overlaps the solid \"Box\" at [1.4, 0]"},
        {"a wall just touching the bay's side",
         R"({"obstacles": [{"type": "wall", "from": [1.625, -4], "to": [1.625, 4]}]})", nullptr},
        {"a wall 3 cm into the bay",
         R"({"obstacles": [{"type": "wall", "from": [1.595, -4], "to": [1.595, 4]}]})",
         "T: the bay overlaps the solid \"Wall\" at [1.6, 0]"},
        {"a car parked in the bay", R"({"obstacles": [{"type": "car", "at": [0, 0.5, 10]}]})",
         "T: the bay overlaps the solid \"Parked Car\" at [0, 0.5]"},
        {"a cone on the bay's line", R"({"obstacles": [{"type": "cone", "at": [-1.5, 2.7]}]})",
         "T: the bay overlaps the solid \"Cone\" at [-1.5, 2.7]"},
        {"a spawn inside a wall", R"({"obstacles": [{"type": "wall", "from": [-5, -20], "to": [5, -20]}]})",
         "T: the car at the spawn point stands in the solid \"Wall\" at [0, -20]"},
        {"a wall beside a spawn facing along it",
         R"({"obstacles": [{"type": "wall", "from": [1.5, -25], "to": [1.5, -15]}]})", nullptr},
        {"a wall beside a spawn turned across it", R"({"spawn": [0, -20, 90],
          "obstacles": [{"type": "wall", "from": [1.5, -25], "to": [1.5, -15]}]})",
         "T: the car at the spawn point stands in the solid \"Wall\" at [1.5, -20]"},
        // A 4 m square block turned 45 degrees: its corner reaches 1.17 m from the bay's centre line.
        {"a rotated building corner over the bay", R"({"extra": [{"name": "Building", "position": [4, 0, 0],
          "rotation": [0, 45, 0], "children": [{"name": "Walls", "position": [0, 1.5, 0],
          "components": [{"type": "BoxCollider", "size": [4, 3, 4]}]}]}]})",
         "T: the bay overlaps the solid \"Building/Walls\" at [4, 0]"},
        // Its square box round it would reach in; the corner itself stays 9 cm clear of the bay's.
        {"a rotated building corner clear of the bay", R"({"extra": [{"name": "Building",
          "position": [4, 0, 3.2], "rotation": [0, 45, 0], "children": [{"name": "Walls",
          "position": [0, 1.5, 0], "components": [{"type": "BoxCollider", "size": [4, 3, 4]}]}]}]})",
         nullptr},
        {"a scaled parent's child over the bay", R"({"extra": [{"name": "Shed", "position": [3, 0, 0],
          "scale": 2, "children": [{"name": "Roof Post", "position": [-0.5, 0.5, 0],
          "components": [{"type": "SphereCollider", "radius": 0.3}]}]}]})",
         "T: the bay overlaps the solid \"Shed/Roof Post\" at [2, 0]"},
        {"a wedge of a mesh over the bay's side", R"({"extra": [{"name": "Wedge", "components": [{"type":
          "MeshCollider", "vertices": [[1.2, 0, -1], [3, 0, -1], [3, 0.5, 1]], "triangles": [0, 1, 2]}]}]})",
         "T: the bay overlaps the solid \"Wedge\" at [0, 0]"},
        // Its vehicle comes from a template, and it is there to be driven away.
        {"a car to take over standing in the bay", R"({"obstacles": [{"type": "moveable", "at": [0, 0],
          "zone": [0, -10], "to": [12, 0]}]})",
         nullptr},
        {"a canopy high above the bay", R"({"extra": [{"name": "Canopy", "position": [0, 4, 0],
          "components": [{"type": "BoxCollider", "size": [8, 0.3, 8]}]}]})",
         nullptr},
        {"a slab the bay is painted on", R"({"extra": [{"name": "Slab", "position": [0, 0.02, 0],
          "components": [{"type": "BoxCollider", "size": [8, 0.04, 8]}]}]})",
         nullptr},
        {"a ramp tagged Drivable", R"({"extra": [{"name": "Ramp", "tag": "Drivable", "position": [0, 0.4, 0],
          "rotation": [8, 0, 0], "components": [{"type": "BoxCollider", "size": [3, 0.3, 8]}]}]})",
         nullptr},
        {"the same ramp untagged", R"({"extra": [{"name": "Ramp", "position": [0, 0.4, 0],
          "rotation": [8, 0, 0], "components": [{"type": "BoxCollider", "size": [3, 0.3, 8]}]}]})",
         "T: the bay overlaps the solid \"Ramp\" at [0, 0]"},
        {"a trigger and an inactive block in the bay", R"({"obstacles": [{"type": "coin", "at": [0, 0]},
          {"type": "water", "at": [0, 0], "size": [4, 6]}], "extra": [{"name": "Later", "active": false,
          "components": [{"type": "BoxCollider"}]}]})",
         nullptr},
        {"a barrier's arm down across the bay", R"({"obstacles": [{"type": "barrier", "at": [0, 1, 90],
          "width": 5, "cycle": 8}]})",
         "T: the bay overlaps the solid \"Barrier/Arm/Boom\" at [0, 1]"},
        {"traffic waiting in the bay", R"({"obstacles": [{"type": "traffic", "at": [0, -10], "size": [6, 2],
          "path": [[0, 0], [20, 0]]}]})",
         "T: the bay overlaps the solid \"Traffic Car\" at [0, 0]"},
        // The lift's upper deck is 5.5 m up, its lower one 2 m: the bay stands on the lower deck.
        {"a bay on a lift's deck", R"({"bay": [0, 11], "bayHeight": 2,
          "obstacles": [{"type": "lift", "at": [0, 0], "heights": [0, 2, 5.5]}]})",
         nullptr},
        {"a bay on the ground under a lift's decks", R"({"bay": [0, 11],
          "obstacles": [{"type": "lift", "at": [0, 0], "heights": [0, 2, 5.5]}]})",
         "T: the bay overlaps the solid \"Lift/Lower Deck\" at [0, 9.3]"},
        // A car park's storeys are 3 m apart over its middle floor, which the bay stands in; a car
        // parked on a storey stands at that storey's height.
        {"a bay on a car park's first storey",
         R"({"bayHeight": 3, "obstacles": [{"type": "deck", "at": [0, 0]}]})", nullptr},
        {"a bay between a car park's storeys",
         R"({"bayHeight": 4.5, "obstacles": [{"type": "deck", "at": [0, 0]}]})",
         "T: \"bayHeight\" must be the height of a lift's, an elevator's or a car park's deck under the bay"},
        {"a car parked in the bay on the storey",
         R"({"bayHeight": 3, "obstacles": [{"type": "deck", "at": [0, 0]},
          {"type": "car", "at": [0, 0.5], "floor": 3}]})",
         "T: the bay overlaps the solid \"Parked Car\" at [0, 0.5]"},
        {"a car parked on the storey over a bay on the ground",
         R"({"obstacles": [{"type": "deck", "at": [0, 0]},
          {"type": "car", "at": [0, 0.5], "floor": 3}]})",
         nullptr},
        {"a car on a floor no deck has there", R"({"obstacles": [{"type": "deck", "at": [0, 0]},
          {"type": "car", "at": [30, 0], "floor": 3}]})",
         "T: obstacles[1]: \"floor\" must be the height of a deck listed before the car, under it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto errors = faults(c.fields);
        if (!c.expected) {
            EXPECT_TRUE(errors.empty()) << errors.front();
            continue;
        }
        ASSERT_EQ(errors.size(), 1u) << errors.front();
        EXPECT_EQ(errors[0], c.expected);
    }
}

// Each solid is named once for the place it stands in, and both places are checked.
TEST(LevelRoom, EverySolidInTheWayIsNamed) {
    const auto errors =
        faults(R"({"obstacles": [{"type": "car", "at": [0, 0]}, {"type": "box", "at": [0, -20]},
        {"type": "cone", "at": [1, 1]}]})");
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "T: the car at the spawn point stands in the solid \"Box\" at [0, -20]",
                          "T: the bay overlaps the solid \"Parked Car\" at [0, 0]",
                          "T: the bay overlaps the solid \"Cone\" at [1, 1]"}));
}

// Heights: only what reaches into the car's band above the floor counts, from below or above.
TEST(LevelRoom, OnlyTheCarsHeightBandAboveTheFloorCounts) {
    level::Solid s;
    s.shadow = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const level::FloorArea deck{{0, 0}, {2.9f, 5.6f}, 0.0f, 3.0f};
    const struct {
        float low, high;
        bool in;
    } cases[] = {{0.0f, 3.0f, false}, {0.0f, 3.04f, false}, {0.0f, 3.1f, true},
                 {4.9f, 6.0f, true},  {5.0f, 6.0f, false},  {3.5f, 3.6f, true}};
    for (auto& c : cases) {
        s.low = c.low;
        s.high = c.high;
        EXPECT_EQ(level::standsIn(s, deck), c.in) << c.low << " to " << c.high;
    }
}

}  // namespace
}  // namespace ts
