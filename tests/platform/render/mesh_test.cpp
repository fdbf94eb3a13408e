// Primitive meshes and vehicle bodies: faces wind counter-clockwise seen from outside (the renderer
// culls back faces), normals point the way the faces do, and each shape has the size it promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "platform/render/mesh.h"

namespace {

// Directed edges that have no partner running the other way, after welding equal positions: zero
// for a closed surface whose faces all wind the same way.
int openEdges(const ts::gfx::MeshData& m) {
    std::map<std::array<float, 3>, int> ids;
    std::vector<int> weld;
    for (const auto& v : m.vertices)
        weld.push_back(
            ids.emplace(std::array{v.position.x, v.position.y, v.position.z}, int(ids.size())).first->second);
    std::map<std::pair<int, int>, int> edges;
    for (std::size_t i = 0; i < m.indices.size(); i += 3) {
        const int t[3] = {weld[m.indices[i]], weld[m.indices[i + 1]], weld[m.indices[i + 2]]};
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
        for (int k = 0; k < 3; ++k) ++edges[{t[k], t[(k + 1) % 3]}];
    }
    int open = 0;
    for (const auto& [e, n] : edges) {
        auto twin = edges.find({e.second, e.first});
        if (twin == edges.end() || twin->second != n) ++open;
    }
    return open;
}

struct Case {
    const char* name;
    ts::gfx::MeshShape shape;
    glm::vec3 halfExtent;
};

class MeshShapes : public ::testing::TestWithParam<Case> {};

TEST_P(MeshShapes, WindingNormalsAndSize) {
    const Case& c = GetParam();
    ts::gfx::MeshData m = ts::gfx::buildMesh(c.shape);
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const auto& v : m.vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
        EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-3f);
    }
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(hi[a], c.halfExtent[a], 1e-3f) << c.name << " axis " << a;
        EXPECT_NEAR(lo[a], -c.halfExtent[a], 1e-3f) << c.name << " axis " << a;
    }
    int wrong = 0;
    for (std::size_t i = 0; i < m.indices.size(); i += 3) {
        ASSERT_LT(m.indices[i + 2], m.vertices.size());
        const auto& a = m.vertices[m.indices[i]];
        const auto& b = m.vertices[m.indices[i + 1]];
        const auto& d = m.vertices[m.indices[i + 2]];
        glm::vec3 n = glm::cross(b.position - a.position, d.position - a.position);
        if (n == glm::vec3(0)) continue;  // closed fans at the poles and cap centres
        if (glm::dot(n, a.normal + b.normal + d.normal) <= 0) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << c.name;
    // The shadow pass culls back faces only of shapes said to be closed.
    EXPECT_EQ(m.closed, openEdges(m) == 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    All, MeshShapes,
    ::testing::Values(
        Case{"box", ts::gfx::MeshShape::box(), {0.5f, 0.5f, 0.5f}},
        Case{"plane", ts::gfx::MeshShape::plane(4), {0.5f, 0, 0.5f}},
        Case{"sphere", ts::gfx::MeshShape::sphere(16), {0.5f, 0.5f, 0.5f}},
        Case{"cylinder", ts::gfx::MeshShape::cylinder(12), {0.5f, 0.5f, 0.5f}},
        Case{"capsule", ts::gfx::MeshShape::capsule(0.2f, 1.0f), {0.2f, 0.5f, 0.2f}},
        Case{"roundedBox", ts::gfx::MeshShape::roundedBox({1.8f, 0.6f, 4.2f}, 0.2f), {0.9f, 0.3f, 2.1f}},
        Case{"wheel", ts::gfx::MeshShape::wheel(0.35f, 0.25f), {0.125f, 0.35f, 0.35f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeshShapes, RoundedBoxKeepsFlatFacesAndWheelHasDarkTyreAndBrightRim) {
    // A flat face: many vertices share the top plane with an upward normal.
    ts::gfx::MeshData box = ts::gfx::buildMesh(ts::gfx::MeshShape::roundedBox({2, 1, 3}, 0.2f));
    int top = 0;
    for (const auto& v : box.vertices) top += std::abs(v.position.y - 0.5f) < 1e-4f && v.normal.y > 0.999f;
    EXPECT_GE(top, 4);
    // Corners are round: no vertex sits at the sharp corner.
    for (const auto& v : box.vertices)
        EXPECT_GT(glm::length(glm::abs(v.position) - glm::vec3(1, 0.5f, 1.5f)), 0.01f);

    ts::gfx::MeshData wheel = ts::gfx::buildMesh(ts::gfx::MeshShape::wheel(0.35f, 0.25f));
    float darkest = 1, brightest = 0;
    for (const auto& v : wheel.vertices) {
        float r = glm::length(glm::vec2(v.position.y, v.position.z));
        if (r > 0.349f) darkest = std::min(darkest, v.colour.r);
        if (r < 0.2f) brightest = std::max(brightest, v.colour.r);
    }
    EXPECT_LT(darkest, 0.2f);    // tread
    EXPECT_GT(brightest, 0.6f);  // rim
}

}  // namespace

// ---- vehicle bodies -----------------------------------------------------------------------------

namespace vehicles {

using ts::gfx::MeshData;
using ts::gfx::Shape;
using ts::gfx::VehicleProfile;
using ts::gfx::VehicleShape;

struct Body {
    const char* name;
    VehicleShape shape;
};

// The sizes the fleet ships with.
const Body kBodies[] = {
    {"hatchback", {VehicleProfile::Hatchback, {1.75f, 1.45f, 3.9f}, 1.3f, -1.25f, 0.32f, 0.32f}},
    {"sedan", {VehicleProfile::Sedan, {1.8f, 1.42f, 4.6f}, 1.45f, -1.3f, 0.33f, 0.33f}},
    {"pickup", {VehicleProfile::Pickup, {1.95f, 1.82f, 5.2f}, 1.75f, -1.45f, 0.4f, 0.4f}},
    {"van", {VehicleProfile::Van, {1.95f, 2.2f, 4.9f}, 1.6f, -1.4f, 0.36f, 0.36f}},
    {"sports", {VehicleProfile::Sports, {1.9f, 1.2f, 4.4f}, 1.4f, -1.25f, 0.31f, 0.31f}},
    {"suv", {VehicleProfile::Suv, {1.95f, 1.78f, 4.7f}, 1.48f, -1.35f, 0.4f, 0.4f}},
    {"bus", {VehicleProfile::Bus, {2.5f, 3.1f, 10.5f}, 3.1f, -2.5f, 0.5f, 0.5f}},
    {"bike", {VehicleProfile::Bike, {0.8f, 1.6f, 2.16f}, 0.72f, -0.72f, 0.31f, 0.31f}},
};

const Shape kParts[] = {Shape::VehicleBody, Shape::VehicleGlass, Shape::VehicleTrim, Shape::VehicleLamps,
                        Shape::VehicleTailLamps};

MeshData part(const VehicleShape& v, Shape s) {
    return ts::gfx::buildMesh(ts::gfx::MeshShape::vehiclePart(s, v));
}

class VehicleBodies : public ::testing::TestWithParam<Body> {};

TEST_P(VehicleBodies, EveryPartIsClosedWithOutwardNormals) {
    const VehicleShape& v = GetParam().shape;
    for (Shape s : kParts) {
        SCOPED_TRACE(static_cast<int>(s));
        const MeshData m = part(v, s);
        ASSERT_FALSE(m.indices.empty());
        ASSERT_EQ(m.indices.size() % 3, 0u);
        EXPECT_EQ(openEdges(m), 0);
        EXPECT_TRUE(m.closed);
        int wrong = 0;
        for (const auto& vx : m.vertices) EXPECT_NEAR(glm::length(vx.normal), 1.0f, 1e-3f);
        for (std::size_t i = 0; i < m.indices.size(); i += 3) {
            ASSERT_LT(m.indices[i + 2], m.vertices.size());
            const auto& a = m.vertices[m.indices[i]];
            const auto& b = m.vertices[m.indices[i + 1]];
            const auto& c = m.vertices[m.indices[i + 2]];
            const glm::vec3 n = glm::cross(b.position - a.position, c.position - a.position);
            if (glm::dot(n, n) < 1e-14f) continue;
            if (glm::dot(n, a.normal + b.normal + c.normal) <= 0) ++wrong;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_P(VehicleBodies, PartsTogetherFillTheirSizeAndClearTheWheels) {
    const VehicleShape& v = GetParam().shape;
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (Shape s : kParts)
        for (const auto& vx : part(v, s).vertices) {
            lo = glm::min(lo, vx.position);
            hi = glm::max(hi, vx.position);
        }
    const glm::vec3 half = v.size * 0.5f;
    EXPECT_LE(std::max(hi.x, -lo.x), half.x + 1e-3f);
    EXPECT_GE(std::min(hi.x, -lo.x), 0.95f * half.x);  // both sides, as it is symmetric
    EXPECT_GE(lo.y, 0.0f);
    EXPECT_LE(hi.y, v.size.y + 1e-3f);
    EXPECT_GE(hi.y, 0.97f * v.size.y);
    for (float end : {hi.z, -lo.z}) {
        EXPECT_LE(end, half.z + 1e-3f);
        EXPECT_GE(end, 0.97f * half.z);
    }
    // Seen from the side no painted vertex lies inside a wheel: the body arches over them.
    float closest = 1e9f;
    for (const auto& vx : part(v, Shape::VehicleBody).vertices)
        for (float axle : {v.frontAxle, v.rearAxle})
            closest =
                std::min(closest, glm::length(glm::vec2(vx.position.z - axle, vx.position.y - v.wheelY)));
    EXPECT_GT(closest, v.wheelRadius + 0.005f);
}

INSTANTIATE_TEST_SUITE_P(Fleet, VehicleBodies, ::testing::ValuesIn(kBodies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VehicleBodies, TheBodyFollowsItsWheelsAndEachStyleHasItsOwnSilhouette) {
    // Moving an axle moves its arch: the old body would cut the moved wheel, the new one clears it.
    VehicleShape moved = kBodies[0].shape;
    moved.frontAxle += 0.3f;
    const auto nearest = [&](const MeshData& m) {
        float d = 1e9f;
        for (const auto& vx : m.vertices)
            d = std::min(
                d, glm::length(glm::vec2(vx.position.z - moved.frontAxle, vx.position.y - moved.wheelY)));
        return d;
    };
    EXPECT_LT(nearest(part(kBodies[0].shape, Shape::VehicleBody)), moved.wheelRadius);
    EXPECT_GT(nearest(part(moved, Shape::VehicleBody)), moved.wheelRadius);
    // Side views: the height of body and glass in ten stretches along the length, as a share of
    // the height. Every two styles differ clearly somewhere.
    std::vector<std::array<float, 10>> sides;
    for (const Body& body : kBodies) {
        std::array<float, 10> h{};
        for (Shape s : {Shape::VehicleBody, Shape::VehicleGlass})
            for (const auto& vx : part(body.shape, s).vertices) {
                const int bin = std::clamp(int((vx.position.z / body.shape.size.z + 0.5f) * 10.0f), 0, 9);
                h[bin] = std::max(h[bin], vx.position.y / body.shape.size.y);
            }
        sides.push_back(h);
    }
    for (std::size_t a = 0; a < sides.size(); ++a)
        for (std::size_t b = a + 1; b < sides.size(); ++b) {
            float most = 0.0f;
            for (int k = 0; k < 10; ++k) most = std::max(most, std::abs(sides[a][k] - sides[b][k]));
            EXPECT_GT(most, 0.08f) << kBodies[a].name << " and " << kBodies[b].name;
        }
}

}  // namespace vehicles
