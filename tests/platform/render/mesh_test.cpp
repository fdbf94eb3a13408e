// Primitive meshes: faces wind counter-clockwise seen from outside (the renderer culls back faces),
// normals point the way the faces do, and each shape has the size it promises.
#include <gtest/gtest.h>

#include "platform/render/mesh.h"

namespace {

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
