#pragma once
// Primitive meshes built in code. Everything the game draws is made from these, so no model files
// are shipped.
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
};

enum class Shape { Box, RoundedBox, Sphere, Cylinder, Capsule, Plane, Wheel };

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
    bool operator==(const MeshShape&) const = default;
};

MeshData buildMesh(const MeshShape& shape);

}  // namespace ts::gfx
