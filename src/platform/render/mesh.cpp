#include "platform/render/mesh.h"

#include <algorithm>
#include <cmath>

namespace ts::gfx {
namespace {

constexpr float kPi = 3.14159265358979f;
const glm::vec3 kWhite{1, 1, 1};

void quad(MeshData& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
}

void box(MeshData& m) {
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            glm::vec3 n(0);
            n[axis] = sign;
            glm::vec3 t(0), b(0);
            t[(axis + 1) % 3] = 1;
            b[(axis + 2) % 3] = 1;
            if (sign < 0) std::swap(t, b);  // keep the winding counter-clockwise from outside
            auto base = static_cast<std::uint32_t>(m.vertices.size());
            for (auto [u, v] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
                glm::vec3 p = 0.5f * (n + float(u) * t + float(v) * b);
                m.vertices.push_back({p, n, {0.5f * (u + 1), 0.5f * (v + 1)}, kWhite});
            }
            quad(m, base, base + 1, base + 2, base + 3);
        }
    }
}

// Tessellated so per-vertex lighting and fog stay smooth across a large ground.
void plane(MeshData& m, int segments) {
    for (int j = 0; j <= segments; ++j)
        for (int i = 0; i <= segments; ++i) {
            float u = float(i) / float(segments), v = float(j) / float(segments);
            m.vertices.push_back({{u - 0.5f, 0, v - 0.5f}, {0, 1, 0}, {u, v}, kWhite});
        }
    auto at = [&](int i, int j) { return std::uint32_t(j * (segments + 1) + i); };
    for (int j = 0; j < segments; ++j)
        for (int i = 0; i < segments; ++i) quad(m, at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
}

// A cube-sphere of the corner radius pushed out to the box size: faces stay flat, edges round.
void roundedBox(MeshData& m, glm::vec3 size, float radius, int k) {
    glm::vec3 half = size * 0.5f;
    float r = std::clamp(radius, 0.0f, std::min({half.x, half.y, half.z}));
    glm::vec3 inner = half - glm::vec3(r);
    const int n = 2 * k + 2;  // grid points per side, the middle pair straddles the flat face
    auto param = [&](int i) -> std::pair<float, float> {
        return i <= k ? std::pair{-1.0f + float(i) / float(k), -1.0f}
                      : std::pair{float(i - k - 1) / float(k), 1.0f};
    };
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            glm::vec3 nrm(0), t(0), b(0);
            nrm[axis] = sign;
            t[(axis + 1) % 3] = 1;
            b[(axis + 2) % 3] = 1;
            if (sign < 0) std::swap(t, b);
            auto base = static_cast<std::uint32_t>(m.vertices.size());
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    auto [u, su] = param(i);
                    auto [v, sv] = param(j);
                    glm::vec3 dir =
                        glm::normalize(nrm + std::tan(u * kPi / 4) * t + std::tan(v * kPi / 4) * b);
                    glm::vec3 offset = nrm * glm::dot(glm::abs(nrm), inner) + t * su * glm::dot(t, inner) +
                                       b * sv * glm::dot(b, inner);
                    glm::vec3 p = offset + dir * r;
                    glm::vec2 uv(glm::dot(p, t) / glm::dot(t, size) + 0.5f,
                                 glm::dot(p, b) / glm::dot(b, size) + 0.5f);
                    m.vertices.push_back({p, dir, uv, kWhite});
                }
            }
            for (int j = 0; j + 1 < n; ++j)
                for (int i = 0; i + 1 < n; ++i) {
                    auto at = [&](int x, int y) { return base + static_cast<std::uint32_t>(y * n + x); };
                    quad(m, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
                }
        }
    }
}

// Surfaces of revolution around Y; each band joins two rings with their own normals.
struct Ring {
    float r, y;
    glm::vec2 normal;  // (radial, y)
    glm::vec3 colour = kWhite;
};

void band(MeshData& m, Ring a, Ring b, int segments, float v0, float v1) {
    glm::vec2 winding(b.y - a.y, -(b.r - a.r));
    if (glm::dot(winding, a.normal + b.normal) < 0) std::swap(a, b), std::swap(v0, v1);
    auto base = static_cast<std::uint32_t>(m.vertices.size());
    for (int s = 0; s <= segments; ++s) {
        float th = 2 * kPi * float(s) / float(segments);
        float sn = std::sin(th), cs = std::cos(th);
        for (const Ring* ring : {&a, &b}) {
            glm::vec2 nn = glm::normalize(ring->normal);
            m.vertices.push_back({{ring->r * sn, ring->y, ring->r * cs},
                                  {nn.x * sn, nn.y, nn.x * cs},
                                  {float(s) / float(segments), ring == &a ? v0 : v1},
                                  ring->colour});
        }
    }
    for (int s = 0; s < segments; ++s) {
        auto a0 = base + static_cast<std::uint32_t>(2 * s);
        quad(m, a0, a0 + 2, a0 + 3, a0 + 1);
    }
}

// Flat band between two profile points, normal perpendicular to the segment.
void flatBand(MeshData& m, glm::vec2 p, glm::vec2 q, glm::vec2 outward, glm::vec3 colour, int segments) {
    glm::vec2 d = q - p;
    glm::vec2 n(d.y, -d.x);
    if (glm::dot(n, outward) < 0) n = -n;
    band(m, {p.x, p.y, n, colour}, {q.x, q.y, n, colour}, segments, 0, 1);
}

// Hemisphere-capped body: the sphere is split at its equator and the halves moved apart.
void roundBody(MeshData& m, float radius, float straight, int segments) {
    const int rings = 2 * std::max(2, segments / 4);
    for (int i = 0; i < rings; ++i) {
        float a0 = -kPi / 2 + kPi * float(i) / float(rings),
              a1 = -kPi / 2 + kPi * float(i + 1) / float(rings);
        float lift = i < rings / 2 ? -straight : straight;
        // cos(±pi/2) is not quite 0 in floats; snap so the poles close exactly.
        auto radial = [](float a) { return std::abs(std::cos(a)) < 1e-5f ? 0.0f : std::cos(a); };
        Ring r0{radius * radial(a0), radius * std::sin(a0) + lift, {radial(a0), std::sin(a0)}};
        Ring r1{radius * radial(a1), radius * std::sin(a1) + lift, {radial(a1), std::sin(a1)}};
        band(m, r0, r1, segments, float(i) / float(rings), float(i + 1) / float(rings));
    }
    if (straight > 0) band(m, {radius, -straight, {1, 0}}, {radius, straight, {1, 0}}, segments, 0.5f, 0.5f);
}

void cylinder(MeshData& m, int segments) {
    flatBand(m, {0.5f, -0.5f}, {0.5f, 0.5f}, {1, 0}, kWhite, segments);
    flatBand(m, {0.0f, 0.5f}, {0.5f, 0.5f}, {0, 1}, kWhite, segments);
    flatBand(m, {0.0f, -0.5f}, {0.5f, -0.5f}, {0, -1}, kWhite, segments);
}

void wheel(MeshData& m, float radius, float width, float rimFraction, int segments) {
    const glm::vec3 tyre(0.09f, 0.09f, 0.1f), wall(0.14f, 0.14f, 0.15f), rim(0.82f, 0.84f, 0.86f),
        hub(0.45f, 0.47f, 0.5f);
    const float hw = width * 0.5f, inset = std::min(width * 0.18f, 0.04f), rr = radius * rimFraction;
    const float shoulder = radius * 0.94f;
    for (float side : {1.0f, -1.0f}) {
        const glm::vec2 out(0, side);
        flatBand(m, {0, side * (hw - inset)}, {rr * 0.3f, side * (hw - inset)}, out, hub, segments);
        flatBand(m, {rr * 0.3f, side * (hw - inset)}, {rr, side * (hw - inset)}, out, rim, segments);
        flatBand(m, {rr, side * (hw - inset)}, {rr, side * hw}, {-1, 0}, rim * 0.7f, segments);
        flatBand(m, {rr, side * hw}, {shoulder, side * hw}, out, wall, segments);
        flatBand(m, {shoulder, side * hw}, {radius, side * hw * 0.72f}, {1, side}, tyre, segments);
    }
    flatBand(m, {radius, -hw * 0.72f}, {radius, hw * 0.72f}, {1, 0}, tyre, segments);
    // Lathed around Y; the axle of a car wheel runs along X.
    for (MeshVertex& v : m.vertices) {
        v.position = {v.position.y, -v.position.x, v.position.z};
        v.normal = {v.normal.y, -v.normal.x, v.normal.z};
    }
}

}  // namespace

MeshData buildMesh(const MeshShape& s) {
    MeshData m;
    const int seg = std::max(s.segments, 3);
    switch (s.shape) {
        case Shape::Box:
            box(m);
            break;
        case Shape::Plane:
            plane(m, std::max(s.segments, 1));
            break;
        case Shape::RoundedBox:
            roundedBox(m, glm::vec3(s.params), s.params.w, std::max(s.segments, 1));
            break;
        case Shape::Sphere:
            roundBody(m, 0.5f, 0, seg);
            break;
        case Shape::Cylinder:
            cylinder(m, seg);
            break;
        case Shape::Capsule: {
            float r = s.params.x, h = std::max(s.params.y, 2 * r);
            roundBody(m, r, h * 0.5f - r, seg);
            break;
        }
        case Shape::Wheel:
            wheel(m, s.params.x, s.params.y, s.params.z > 0 ? s.params.z : 0.62f, seg);
            break;
    }
    return m;
}

}  // namespace ts::gfx
