#pragma once
// Checks of a level once its entry is laid out as scene objects: nothing solid may stand in the
// painted bay or where the car appears. They read only the expanded objects (positions, rotations,
// scales and colliders), so every kind of obstacle and kit piece is covered without being named.
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "level/level_reader.h"

namespace ts::level {

// The spawned car's footprint, about the largest of the fleet but the bus, and the height it fills.
constexpr float kCarWidth = 1.9f;
constexpr float kCarLength = 4.4f;
constexpr float kCarHeight = 2.0f;
// A solid must reach this far into a rectangle to count: one that only touches a line leaves room.
constexpr float kTouch = 0.01f;
// A top this close over the floor is the floor (a lift's platform, a slab the bay is painted on).
constexpr float kFloorSlack = 0.05f;

// A rectangle on a floor: centre x, z, its size across and along its heading (degrees, 0 faces +Z).
struct FloorArea {
    glm::vec2 centre{0.0f};
    glm::vec2 size{0.0f};
    float heading = 0.0f;
    float floor = 0.0f;  // metres above the ground
};

// A solid of the level as it stands at the start: its shadow on the ground and its height range.
struct Solid {
    std::string path;               // object names from the level object down, "Lift/Pillar"
    glm::vec2 at{0.0f};             // its object's x, z
    std::vector<glm::vec2> shadow;  // convex, anticlockwise in x/z
    float low = 0.0f, high = 0.0f;
};

// Every non-trigger collider under `object` (itself included, even inactive: a level waits so for
// its turn), as placed by its transforms. Not counted: colliders of objects tagged "Drivable"
// (ramps, deck slabs), of inactive objects, disabled colliders, and objects laid out from a
// template, whose colliders are not known before templates are expanded (the second vehicles a
// level hands over, which drive away anyway).
std::vector<Solid> solidsOf(const Json& object);

// Whether the solid stands in the area: its shadow overlaps the rectangle by more than kTouch and
// it reaches into the car's height band above the area's floor.
bool standsIn(const Solid& s, const FloorArea& a);

// Adds one fault per solid in the bay (its painted `bayWidth` × `bayLength`, at its height) or in
// the car's footprint at the spawn point. `levelObject` is the expanded level; its child "Bay",
// when there is one, gives the bay's height.
void checkRoom(const Json& levelObject, glm::vec3 spawn, std::optional<glm::vec3> bay, glm::vec2 baySize,
               Reader& r);

}  // namespace ts::level
