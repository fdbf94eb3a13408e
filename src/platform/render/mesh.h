#pragma once
// Primitive meshes and vehicle bodies built in code. Everything the game draws is made from these, so
// no model files are shipped.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace ts::gfx {

struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 uv;
    glm::vec3 colour;  // multiplies the material colour; lets one mesh carry a dark tyre and a bright rim
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    // Every edge shared by two faces winding the same way: seen from any side, only front faces
    // are nearest, so a depth pass may cull back faces.
    bool closed = false;
};

enum class Shape {
    Box,
    RoundedBox,
    Sphere,
    Cylinder,
    Capsule,
    Plane,
    Wheel,
    VehicleBody,       // the painted shell: hull, roof, pillars, mirrors
    VehicleGlass,      // the greenhouse, drawn dark behind the pillars
    VehicleTrim,       // bumpers, grille, plates and the like; vertex-coloured for a white material
    VehicleLamps,      // headlamps, for a bright or glowing material
    VehicleTailLamps,  // tail lamps, vertex-coloured red
};

// The body styles a vehicle is built from.
enum class VehicleProfile {
    Hatchback = 0,
    Sedan = 1,
    Pickup = 2,
    Van = 3,
    Sports = 4,
    Suv = 5,
    Bus = 6,
    Bike = 7
};

// A vehicle body in its own space: +Z forward, +Y up, +X its left, the ground at y = 0, centred on
// z = 0. The axles and wheel size are there so the body clears its wheels. All parts together fill
// exactly the box of `size`; the wheels are drawn separately.
struct VehicleShape {
    VehicleProfile profile = VehicleProfile::Hatchback;
    glm::vec3 size{1.75f, 1.45f, 3.9f};  // width, height, length
    float frontAxle = 1.3f, rearAxle = -1.25f;
    float wheelRadius = 0.32f;
    float wheelY = 0.32f;  // wheel centre above the ground
    bool operator==(const VehicleShape&) const = default;
};

// Unit shapes are scaled by the draw's transform. Shapes whose proportions matter (rounded corners,
// capsule caps, tyre profile) take their real size here so scaling does not distort them.
struct MeshShape {
    Shape shape = Shape::Box;
    // RoundedBox: size x, y, z and corner radius.   Capsule: radius, total height (along Y).
    // Wheel: radius, width (axle along X), rim radius as a fraction of the radius.
    // Box, Sphere, Cylinder, Plane: unused (unit size: 1 m cube / diameter / XZ square).
    // segments: around the axis; for a plane, cells per side.
    glm::vec4 params{0};
    int segments = 24;
    VehicleShape vehicle{};  // the Vehicle* shapes only

    static MeshShape box() { return {Shape::Box, {}, 1}; }
    static MeshShape plane(int segments = 24) { return {Shape::Plane, {}, segments}; }
    static MeshShape sphere(int segments = 24) { return {Shape::Sphere, {}, segments}; }
    static MeshShape cylinder(int segments = 24) { return {Shape::Cylinder, {}, segments}; }
    static MeshShape capsule(float radius, float height) {
        return {Shape::Capsule, {radius, height, 0, 0}, 16};
    }
    static MeshShape roundedBox(glm::vec3 size, float radius) {
        return {Shape::RoundedBox, {size, radius}, 4};
    }
    static MeshShape wheel(float radius, float width, float rimFraction = 0.62f) {
        return {Shape::Wheel, {radius, width, rimFraction, 0}, 28};
    }
    // One part of a vehicle body (`part` is one of the Vehicle* shapes).
    static MeshShape vehiclePart(Shape part, const VehicleShape& v) { return {part, {}, 0, v}; }
    bool operator==(const MeshShape&) const = default;
};

MeshData buildMesh(const MeshShape& shape);

}  // namespace ts::gfx
