/*
 * Turns one mesh shape description into vertices and triangle indices. buildMesh is the way in: it
 * starts with an empty mesh and hands it to the builder for the shape, which appends to it. The
 * simple solids are made from flat grids or from bands turned around the Y axis. For a car, a
 * profile function turns the outer size and axle positions into proportions, car() turns those
 * into lofts spread over five part meshes, and vehicleParts adds what is special to the profile;
 * the bike goes straight to lofts. Triangles wind counter-clockwise seen from outside, and the
 * builders keep to that by their order of corners, rings and stations. No state is kept between
 * calls.
 */
#include "platform/render/mesh.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace ts::gfx {
namespace {

constexpr float kPi = 3.14159265358979f;
const glm::vec3 kWhite{1, 1, 1};

// Takes the corners in order around the face and cuts it from a to c. When two neighbouring
// corners share a position, as at the pole of a sphere, one triangle collapses to zero area and
// the other still fills the face.
void quad(MeshData& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
}

// Unit cube centred on the origin. Each face has four vertices of its own, 24 in all, so a corner
// can hold three different normals and the edges stay hard.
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
                // n, t and b are unit axes, so half their signed sum is a corner: on the +X face,
                // u = -1 and v = 1 give (0.5, -0.5, 0.5).
                glm::vec3 p = 0.5f * (n + float(u) * t + float(v) * b);
                m.vertices.push_back({p, n, {0.5f * (u + 1), 0.5f * (v + 1)}, kWhite});
            }
            quad(m, base, base + 1, base + 2, base + 3);
        }
    }
}

// Tessellated so per-vertex lighting and fog stay smooth across a large ground.
void plane(MeshData& m, int segments) {
    // Covers a unit square at y = 0 with shared vertices: 2 segments give 9 vertices and 8
    // triangles. segments divides the grid position, so it must be at least 1.
    for (int j = 0; j <= segments; ++j)
        for (int i = 0; i <= segments; ++i) {
            float u = float(i) / float(segments), v = float(j) / float(segments);
            m.vertices.push_back({{u - 0.5f, 0, v - 0.5f}, {0, 1, 0}, {u, v}, kWhite});
        }
    // These indices have no base offset, so the mesh must be empty on entry.
    auto at = [&](int i, int j) { return std::uint32_t(j * (segments + 1) + i); };
    // Stepping along +Z before +X makes the triangles face up, because Z cross X is +Y.
    for (int j = 0; j < segments; ++j)
        for (int i = 0; i < segments; ++i) quad(m, at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
}

// A cube-sphere of the corner radius pushed out to the box size: faces stay flat, edges round.
void roundedBox(MeshData& m, glm::vec3 size, float radius, int k) {
    glm::vec3 half = size * 0.5f;
    // The radius can't pass the smallest half extent, or the inner box would turn negative. A size
    // of (2, 1, 4) with radius 0.8 gets r = 0.5 and an inner half size of (0.5, 0, 1.5).
    float r = std::clamp(radius, 0.0f, std::min({half.x, half.y, half.z}));
    glm::vec3 inner = half - glm::vec3(r);
    const int n = 2 * k + 2;  // grid points per side, the middle pair straddles the flat face
    auto param = [&](int i) -> std::pair<float, float> {
        // Gives the direction across the face (-1 to 1) and the side of the inner box it belongs
        // to. With k = 1 the four points are -1, 0, 0, 1: the middle two share a direction but sit
        // at opposite sides, and the quad between them is the flat part. k must be at least 1
        // because it divides.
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
                    // The tangent spaces the points evenly by angle. At u = 1 it is 1, a 45 degree
                    // lean, which is the same direction the neighbouring face reaches at its own
                    // border, so positions and normals meet there without a gap.
                    glm::vec3 dir =
                        glm::normalize(nrm + std::tan(u * kPi / 4) * t + std::tan(v * kPi / 4) * b);
                    // Picks the corner of the inner box that this point belongs to. nrm can be
                    // negative, so its extent is read through abs; t and b are positive axes and
                    // take their side from su and sv.
                    glm::vec3 offset = nrm * glm::dot(glm::abs(nrm), inner) + t * su * glm::dot(t, inner) +
                                       b * sv * glm::dot(b, inner);
                    glm::vec3 p = offset + dir * r;
                    // Projects the final position onto the face, so a texture keeps an even scale
                    // over the flat part and the rounded rim. Every side of size must be non-zero.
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
    // Radius and height of one circle of the profile. The normal may have any length above zero,
    // since band normalises it.
    float r, y;
    glm::vec2 normal;  // (radial, y)
    glm::vec3 colour = kWhite;
};

// Joins two circles into a strip with its own vertices, so neighbouring bands look smooth only
// where the caller gives both the same normal at the shared ring. A ring of radius 0 closes the
// strip into a cone or a disc.
void band(MeshData& m, Ring a, Ring b, int segments, float v0, float v1) {
    // The side that the triangles would face if a stayed first. When it points against the given
    // normals the rings are swapped, with their v coordinates, so callers may pass them in either
    // order. A cap from radius 0 to 0.5 with normal (0, 1) gives (0, -0.5) and is swapped.
    glm::vec2 winding(b.y - a.y, -(b.r - a.r));
    if (glm::dot(winding, a.normal + b.normal) < 0) std::swap(a, b), std::swap(v0, v1);
    auto base = static_cast<std::uint32_t>(m.vertices.size());
    // One column more than there are segments: the last repeats the first position but has u = 1
    // instead of 0, so the texture doesn't run backwards across the final strip.
    for (int s = 0; s <= segments; ++s) {
        // The seam closes exactly: sin(2 pi) in floats is not 0.
        float th = s == segments ? 0.0f : 2 * kPi * float(s) / float(segments);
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
    // outward only has to point to the correct side; the exact normal comes from the segment. p
    // and q must differ, since a segment of no length has no normal.
    glm::vec2 d = q - p;
    glm::vec2 n(d.y, -d.x);
    if (glm::dot(n, outward) < 0) n = -n;
    band(m, {p.x, p.y, n, colour}, {q.x, q.y, n, colour}, segments, 0, 1);
}

// Hemisphere-capped body: the sphere is split at its equator and the halves moved apart.
void roundBody(MeshData& m, float radius, float straight, int segments) {
    // The count is kept even so that a ring always falls on the equator, where the halves part. 16
    // segments give 8 rings, and anything below 12 gives 4.
    const int rings = 2 * std::max(2, segments / 4);
    for (int i = 0; i < rings; ++i) {
        float a0 = -kPi / 2 + kPi * float(i) / float(rings),
              a1 = -kPi / 2 + kPi * float(i + 1) / float(rings);
        // straight is half the length of the cylindrical part, so the whole body is 2 * (radius +
        // straight) tall.
        float lift = i < rings / 2 ? -straight : straight;
        // cos(±pi/2) is not quite 0 in floats; snap so the poles close exactly.
        auto radial = [](float a) { return std::abs(std::cos(a)) < 1e-5f ? 0.0f : std::cos(a); };
        Ring r0{radius * radial(a0), radius * std::sin(a0) + lift, {radial(a0), std::sin(a0)}};
        Ring r1{radius * radial(a1), radius * std::sin(a1) + lift, {radial(a1), std::sin(a1)}};
        band(m, r0, r1, segments, float(i) / float(rings), float(i + 1) / float(rings));
    }
    // Fills the gap between the halves. Its normals match those of the equator rings, so no crease
    // shows, and the whole wall takes the texture's middle row.
    if (straight > 0) band(m, {radius, -straight, {1, 0}}, {radius, straight, {1, 0}}, segments, 0.5f, 0.5f);
}

// Radius 0.5 and height 1, centred on the origin. The caps are bands from radius 0 with vertices
// apart from the wall's, which keeps the rim sharp.
void cylinder(MeshData& m, int segments) {
    flatBand(m, {0.5f, -0.5f}, {0.5f, 0.5f}, {1, 0}, kWhite, segments);
    flatBand(m, {0.0f, 0.5f}, {0.5f, 0.5f}, {0, 1}, kWhite, segments);
    flatBand(m, {0.0f, -0.5f}, {0.5f, -0.5f}, {0, -1}, kWhite, segments);
}

// Traces half the cross-section of a wheel from the hub outwards on both sides, then closes it
// with the tread. Each stretch starts where the last one ended, so moving one point means moving
// its neighbour too. rimFraction must stay below 0.94, the shoulder, for the side wall to have any
// width.
void wheel(MeshData& m, float radius, float width, float rimFraction, int segments) {
    const glm::vec3 tyre(0.09f, 0.09f, 0.1f), wall(0.14f, 0.14f, 0.15f), rim(0.82f, 0.84f, 0.86f),
        hub(0.45f, 0.47f, 0.5f);
    // The dish of the rim is 18 percent of the width but at most 0.04 deep: a width of 0.2 gives
    // 0.036, a width of 0.3 gives 0.04.
    const float hw = width * 0.5f, inset = std::min(width * 0.18f, 0.04f), rr = radius * rimFraction;
    const float shoulder = radius * 0.94f;
    for (float side : {1.0f, -1.0f}) {
        const glm::vec2 out(0, side);
        flatBand(m, {0, side * (hw - inset)}, {rr * 0.3f, side * (hw - inset)}, out, hub, segments);
        flatBand(m, {rr * 0.3f, side * (hw - inset)}, {rr, side * (hw - inset)}, out, rim, segments);
        // The step from the sunken rim out to the tyre wall faces the axle, hence the inward
        // normal.
        flatBand(m, {rr, side * (hw - inset)}, {rr, side * hw}, {-1, 0}, rim * 0.7f, segments);
        flatBand(m, {rr, side * hw}, {shoulder, side * hw}, out, wall, segments);
        flatBand(m, {shoulder, side * hw}, {radius, side * hw * 0.72f}, {1, side}, tyre, segments);
    }
    flatBand(m, {radius, -hw * 0.72f}, {radius, hw * 0.72f}, {1, 0}, tyre, segments);
    // Lathed around Y; the axle of a car wheel runs along X.
    for (MeshVertex& v : m.vertices) {
        // This is a rotation and not a mirror, so the winding survives; the side that faced +Y now
        // faces +X. It turns every vertex in the mesh, so the wheel must be built into an empty
        // one.
        v.position = {v.position.y, -v.position.x, v.position.z};
        v.normal = {v.normal.y, -v.normal.x, v.normal.z};
    }
}

// ---- vehicles ----------------------------------------------------------------------------------
// Every part is a union of lofts: cross-sections (trapezoids with rounded corners) placed at
// stations along an axis and joined band by band, with flat caps at both ends. Each loft is closed
// on its own, so every part is. Normals are smooth around a section and break between stations, so
// corners read round and the creases of a body (hood to windscreen, roof to rear glass) stay sharp.

struct Section {
    // The widths are measured from the centre line, so a section is twice as wide as the numbers
    // given here.
    float yBottom, yTop;
    float halfBottom, halfTop;
    // These radii are wishes: sectionRing cuts them down to what a small section can hold.
    float rBottom = 0.03f, rTop = 0.06f;
};

// A loft needs its stations in rising z; falling z would turn its surface inside out.
struct Station {
    float z;
    Section s;
};

// Counter-clockwise seen from +Z: along the bottom, up the +X side, over the top, down the -X side.
std::vector<glm::vec2> sectionRing(const Section& s, int k) {
    // A top at or below the bottom is lifted to a height of 0.004 instead of crossing over. The
    // floors here also keep the clamps below valid: at height 0.004 the bottom radius can reach
    // 0.00196, which still leaves 0.00104 for the top one, above its minimum of 0.001.
    const float h = std::max(s.yTop - s.yBottom, 0.004f);
    const float yb = s.yBottom, yt = yb + h;
    const float hb = std::max(s.halfBottom, 0.004f), ht = std::max(s.halfTop, 0.004f);
    const float rb = std::clamp(s.rBottom, 0.001f, 0.98f * std::min(hb, 0.5f * h));
    // The top corner gets what the bottom corner leaves of the height, less 0.001, so the two arcs
    // on a side never touch.
    const float rt = std::clamp(s.rTop, 0.001f, std::min(0.98f * ht, h - rb - 0.001f));
    std::vector<glm::vec2> pts;
    const auto arc = [&](glm::vec2 c, float r, float from) {
        for (int i = 0; i <= k; ++i) {
            const float a = from + 0.5f * kPi * float(i) / float(k);
            pts.push_back(c + r * glm::vec2(std::cos(a), std::sin(a)));
        }
    };
    // Each arc adds k + 1 points, so every section with the same k has 4 * (k + 1) points in the
    // same order. loft relies on this when it joins point j of one ring to point j of the next. k
    // must be at least 1.
    arc({hb - rb, yb + rb}, rb, -0.5f * kPi);
    arc({ht - rt, yt - rt}, rt, 0.0f);
    arc({-(ht - rt), yt - rt}, rt, 0.5f * kPi);
    arc({-(hb - rb), yb + rb}, rb, kPi);
    return pts;
}

// Where a loft's local space sits in the part: a rotation (never a mirror) and an offset.
struct Frame {
    glm::mat3 basis{1.0f};
    glm::vec3 origin{0.0f};
};

Frame at(glm::vec3 origin) {
    return {glm::mat3(1.0f), origin};
}

// Skins a row of sections and caps both ends. The rings are placed first in the part's space, then
// each band gets its own copy of the vertices. A block with k = 1 has 8 points per ring, so one
// band of 16 vertices and two caps of 9 make 34 vertices and 32 triangles. Fewer than two stations
// draw nothing.
void loft(MeshData& m, const std::vector<Station>& stations, int k, glm::vec3 colour, const Frame& f = {}) {
    if (stations.size() < 2) return;
    const size_t count = stations.size();
    std::vector<std::vector<glm::vec3>> rings(count);
    for (size_t i = 0; i < count; ++i)
        for (glm::vec2 p : sectionRing(stations[i].s, k))
            rings[i].push_back(f.origin + f.basis * glm::vec3(p.x, p.y, stations[i].z));
    const size_t n = rings[0].size();
    const float z0 = stations.front().z, length = std::max(stations.back().z - z0, 1e-3f);
    for (size_t i = 0; i + 1 < count; ++i) {
        const auto& a = rings[i];
        const auto& b = rings[i + 1];
        std::vector<glm::vec3> faces(n);  // area-weighted normal of each quad of the band
        for (size_t j = 0; j < n; ++j) {
            const size_t next = (j + 1) % n;
            // The cross product of the diagonals points outward for rings that run
            // counter-clockwise and stations that rise in z. Its length is twice the area for a
            // flat quad, so larger faces weigh more in the shared normal.
            faces[j] = glm::cross(b[next] - a[j], b[j] - a[next]);
        }
        const auto base = static_cast<std::uint32_t>(m.vertices.size());
        // u runs from 0 to 1 over the whole loft and not per band, so a texture isn't restarted at
        // each station.
        const float u0 = (stations[i].z - z0) / length, u1 = (stations[i + 1].z - z0) / length;
        for (size_t j = 0; j < n; ++j) {
            // Averages the two quads that meet at this point. Where they cancel out or have no
            // area, the point's own quad is used, and after that the loft's axis, so that
            // normalize never gets a zero vector.
            glm::vec3 nrm = faces[(j + n - 1) % n] + faces[j];
            if (glm::dot(nrm, nrm) < 1e-20f) nrm = faces[j];
            if (glm::dot(nrm, nrm) < 1e-20f) nrm = f.basis * glm::vec3(0, 0, 1);
            nrm = glm::normalize(nrm);
            const float v = float(j) / float(n);
            m.vertices.push_back({a[j], nrm, {u0, v}, colour});
            m.vertices.push_back({b[j], nrm, {u1, v}, colour});
        }
        for (size_t j = 0; j < n; ++j) {
            const auto p = base + static_cast<std::uint32_t>(2 * j);
            const auto q = base + static_cast<std::uint32_t>(2 * ((j + 1) % n));
            quad(m, p, q, q + 1, p + 1);
        }
    }
    // The caps have vertices of their own because their normal points along the axis, away from
    // the sides'.
    for (bool front : {false, true}) {
        const auto& r = front ? rings.back() : rings.front();
        const glm::vec3 nrm = f.basis * glm::vec3(0, 0, front ? 1.0f : -1.0f);
        glm::vec3 centre(0.0f);
        for (const glm::vec3& p : r) centre += p;
        centre /= float(n);
        const auto base = static_cast<std::uint32_t>(m.vertices.size());
        m.vertices.push_back({centre, nrm, {0.5f, 0.5f}, colour});
        for (const glm::vec3& p : r) {
            // For a rotation the transpose is the inverse, so this brings the point back into the
            // loft's own axes and the texture lies upright on the cap however the loft is turned.
            const glm::vec3 d = glm::transpose(f.basis) * (p - centre);
            m.vertices.push_back({p, nrm, {0.5f + d.x, 0.5f + d.y}, colour});
        }
        for (size_t j = 0; j < n; ++j) {
            const auto a = base + 1 + static_cast<std::uint32_t>(j);
            const auto b = base + 1 + static_cast<std::uint32_t>((j + 1) % n);
            // The ring runs counter-clockwise seen from +Z, which suits the front cap; the rear
            // one is seen from the other side and needs the reverse order.
            if (front)
                m.indices.insert(m.indices.end(), {base, a, b});
            else
                m.indices.insert(m.indices.end(), {base, b, a});
        }
    }
}

// A box with softened edges from y0 to y1 and z0 to z1, centred on x.
void block(MeshData& m, glm::vec3 colour, float x, float halfX, float y0, float y1, float z0, float z1,
           float radius = 0.02f, int k = 1) {
    // y0 is below y1 and z0 below z1; swapped z values would turn the block inside out. The radius
    // rounds only the four edges along z, since the two ends are flat.
    const Section s{y0, y1, halfX, halfX, radius, radius};
    loft(m, {{z0, s}, {z1, s}}, k, colour, at({x, 0, 0}));
}

// The same block on both sides of the centre line.
void blockPair(MeshData& m, glm::vec3 colour, float x, float halfX, float y0, float y1, float z0, float z1,
               float radius = 0.02f) {
    // The second block is moved, not mirrored, which comes to the same shape because a block is
    // symmetric about its own centre and keeps the winding right.
    block(m, colour, x, halfX, y0, y1, z0, z1, radius);
    block(m, colour, -x, halfX, y0, y1, z0, z1, radius);
}

// A round bar from a to b.
void strut(MeshData& m, glm::vec3 colour, glm::vec3 a, glm::vec3 b, float radius, int k = 2) {
    const glm::vec3 d = b - a;
    const float len = glm::length(d);
    // Guards the division below; a bar this short is left out.
    if (len < 1e-4f) return;
    const glm::vec3 w = d / len;
    // The helper axis must not be parallel to the bar, or the cross product would vanish, so steep
    // bars use X in place of Y.
    const glm::vec3 ref = std::abs(w.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::vec3 u = glm::normalize(glm::cross(ref, w));
    // u, v and w form a right-handed set, as Frame demands. The bar has its own axis from a to b,
    // so unlike a block it may run towards -Z.
    const glm::vec3 v = glm::cross(w, u);
    // A square section whose corner radius is cut to 98 percent of the half width, which leaves an
    // almost round bar. k = 2 gives 12 points around it.
    const Section s{-radius, radius, radius, radius, radius, radius};
    loft(m, {{0.0f, s}, {len, s}}, k, colour, {glm::mat3(u, v, w), a});
}

// A profile line: (z, y) points going forward, read with linear interpolation (held at the ends).
using Line = std::vector<glm::vec2>;

// The line must have at least one point and rise in z. For {(0, 1), (2, 3)} a z of 0.5 gives 1.5,
// and a z of 5 gives 3.
float lineAt(const Line& l, float z) {
    if (z <= l.front().x) return l.front().y;
    // The first point beyond z ends the search, so the divisor is always above zero. Two points at
    // the same z make a step and do no harm.
    for (size_t i = 0; i + 1 < l.size(); ++i)
        if (z < l[i + 1].x) return glm::mix(l[i].y, l[i + 1].y, (z - l[i].x) / (l[i + 1].x - l[i].x));
    return l.back().y;
}

// Stations at every knot of every line, each section read from the lines.
std::vector<Station> stationsFrom(const std::vector<const Line*>& lines, float zFrom, float zTo,
                                  const std::function<Section(float)>& section) {
    // Between stations a loft is straight, just like the lines, so a station at each bend is
    // enough to follow them. Knots outside the range are left out and the two ends are always
    // offered.
    std::vector<float> zs{zFrom, zTo};
    for (const Line* l : lines)
        for (glm::vec2 p : *l)
            if (p.x > zFrom && p.x < zTo) zs.push_back(p.x);
    std::sort(zs.begin(), zs.end());
    std::vector<Station> out;
    // Knots from different lines can nearly coincide. Those within 0.001 of the last station are
    // dropped, or the band between them would be a sliver with poor normals.
    for (float z : zs)
        if (out.empty() || z - out.back().z > 1e-3f) out.push_back({z, section(z)});
    return out;
}

// Painted parts and glass carry plain white and no tint of their own. The other colours here go
// into the vertices of the trim and lamp meshes, which is how one trim mesh can hold several.
const glm::vec3 kPaint{1.0f, 1.0f, 1.0f};
const glm::vec3 kBumper{0.16f, 0.17f, 0.19f};
const glm::vec3 kGrille{0.06f, 0.06f, 0.07f};
const glm::vec3 kPlate{0.92f, 0.92f, 0.88f};
const glm::vec3 kChrome{0.72f, 0.74f, 0.78f};
const glm::vec3 kAmber{1.0f, 0.62f, 0.12f};
const glm::vec3 kHeadlamp{1.0f, 0.97f, 0.88f};
const glm::vec3 kTailLamp{0.86f, 0.08f, 0.08f};
const glm::vec3 kDark{0.1f, 0.1f, 0.11f};

struct VehicleParts {
    MeshData body, glass, trim, lamps, tail;
};

// The glass house on a car body, with the pillars and roof painted over it.
struct Greenhouse {
    // The four z values must rise in this order, because top() uses them as the knots of a line.
    float rearBase, roofEnd, wsTop, wsBase;  // z: foot of the rear glass, roof, windscreen, going forward
    float belt;                              // where the glass meets the body
    float roof;                              // top of the roof
    float beltHalf, roofHalf;                // half widths at the belt and at the roof
    float roofThickness = 0.05f;
    float depth = 0.1f;  // how far the glass reaches down into the body
    float glassTop() const { return roof - roofThickness; }
    float bottom() const { return belt - depth; }
    // The foot of the glass stands 0.012 above the belt while bottom() lies below it, so even the
    // end sections have some height and are rooted in the body.
    Line top() const {
        return {
            {rearBase, belt + 0.012f}, {roofEnd, glassTop()}, {wsTop, glassTop()}, {wsBase, belt + 0.012f}};
    }
    // The half width of the glass's sides at a height.
    float halfAt(float y) const {
        // With the belt at 0.9, depth 0.1 and glass top 1.35, the sides lean from 0.8 up to 1.35.
        // At height 1.075, halfway, half widths of 0.8 and 0.6 give 0.7.
        return glm::mix(beltHalf, roofHalf, std::clamp((y - bottom()) / (glassTop() - bottom()), 0.0f, 1.0f));
    }
    // Each section keeps the same foot and ends at the roofline for its z. Taking the top half
    // width from halfAt keeps the sides in one plane where the glass slopes down. grow widens it
    // and lifts the top, but leaves the bottom alone.
    Section section(float z, float grow = 0.0f) const {
        const float t = lineAt(top(), z);
        return {bottom(), t + grow * 0.8f, beltHalf + grow, halfAt(t) + grow, 0.02f, 0.06f};
    }
};

void greenhouse(VehicleParts& p, const Greenhouse& g, const std::vector<glm::vec2>& panels) {
    const Line top = g.top();
    loft(p.glass, stationsFrom({&top}, g.rearBase, g.wsBase, [&](float z) { return g.section(z); }), 2,
         kPaint);
    // Painted stretches (pillars, a van's blind sides) are the glass house grown a little.
    for (glm::vec2 span : panels) {
        // Spans are cut to the length of the glass, so a profile may start one at the very rear of
        // the vehicle. What is left must be longer than 0.01 to be drawn.
        const float z0 = std::max(span.x, g.rearBase), z1 = std::min(span.y, g.wsBase);
        if (z1 - z0 > 0.01f)
            loft(p.body, stationsFrom({&top}, z0, z1, [&](float z) { return g.section(z, 0.014f); }), 2,
                 kPaint);
    }
    // The roof, a little proud of the glass all round.
    const float under = g.glassTop() - 0.04f;
    // The lip stands 0.016 outside the glass line, just past the 0.014 the painted stretches grow,
    // so the two surfaces don't share a plane and flicker.
    const float lip = g.halfAt(under) + 0.016f, crown = g.roofHalf - 0.03f;
    const Section mid{under, g.roof, lip, crown, 0.01f, 0.05f};
    Section end = mid;
    // Both ends are 0.02 lower than the middle, which rounds the roof off front and rear. The
    // stations below rise only if the flat roof is longer than 0.14.
    end.yTop = g.roof - 0.02f;
    loft(p.body,
         {{g.roofEnd - 0.03f, end}, {g.roofEnd + 0.07f, mid}, {g.wsTop - 0.07f, mid}, {g.wsTop + 0.03f, end}},
         2, kPaint);
    // Windscreen and rear pillars along the glass's corners.
    for (float side : {1.0f, -1.0f}) {
        strut(p.body, kPaint, {side * (g.beltHalf - 0.01f), g.belt + 0.01f, g.wsBase - 0.02f},
              {side * (g.roofHalf + 0.005f), g.glassTop() - 0.01f, g.wsTop}, 0.034f);
        strut(p.body, kPaint, {side * (g.beltHalf - 0.01f), g.belt + 0.01f, g.rearBase + 0.02f},
              {side * (g.roofHalf + 0.005f), g.glassTop() - 0.01f, g.roofEnd}, 0.04f);
    }
}

struct CarSpec {
    float noseBottom, noseTop, tailBottom, tailTop;
    float sill;  // bottom of the body between and beside the wheels
    Line top;    // the body's top line, end to end, going forward
    Greenhouse house;
    std::vector<glm::vec2> panels;  // painted stretches of the glass house (z from, to)
    float topRadius = 0.12f;
    float lampLow = 0, lampHigh = 0;  // headlamps' height; 0: just under the nose top
    float tailLow = 0, tailHigh = 0;  // tail lamps' height; 0: just under the tail top
};

void car(VehicleParts& p, const VehicleShape& v, CarSpec c) {
    // lineAt needs rising z, and a profile may place a knot by the axle, as sports does, where its
    // rank depends on the vehicle's measures. c is taken by value so that it can be sorted here.
    std::stable_sort(c.top.begin(), c.top.end(), [](glm::vec2 a, glm::vec2 b) { return a.x < b.x; });
    // The body takes 94 percent of the width and leaves the rest for the mirrors: a width of 1.8
    // gives hw = 0.846 and 0.054 on each side.
    const float halfW = v.size.x * 0.5f, hw = halfW * 0.94f;
    const float zF = v.size.z * 0.5f, zR = -zF;
    const float front = zF - 0.03f, rear = zR + 0.03f;  // the bumpers and plates reach the ends
    // Bottom line: bumpers at the ends, the sill between, an arch over each wheel.
    const float arch = v.wheelRadius * 1.12f + 0.03f;
    Line bottom{{rear, c.tailBottom + 0.04f}, {rear + 0.12f, c.tailBottom}};
    // The rear axle comes first because the bottom line is built towards the front.
    for (float axle : {v.rearAxle, v.frontAxle}) {
        // The part of the arch's circle above the sill.
        const float from = kPi + std::asin(std::clamp((v.wheelY - c.sill) / arch, -0.9f, 0.9f));
        for (int i = 0; i <= 7; ++i) {
            // The angle falls from the rear end, over the top, to the front end at the same
            // height. Since both arches end at the sill, the line between them is flat.
            const float t = glm::mix(from, kPi - from, float(i) / 7.0f);
            const glm::vec2 p(axle + arch * std::cos(t), v.wheelY + arch * std::sin(t));
            // Keeps the line rising: points that fall behind the previous one, as when an arch
            // begins under the tail's own knots, are skipped.
            if (p.x > bottom.back().x + 0.01f) bottom.push_back(p);
        }
    }
    bottom.push_back({front - 0.14f, c.noseBottom});
    bottom.push_back({front, c.noseBottom + 0.05f});
    // Fractions of hw, narrowing towards the nose and tail so the ends look rounded from above.
    const Line width{{rear, 0.9f},         {rear + 0.2f, 0.985f},  {rear + 0.5f, 1.0f},
                     {front - 0.6f, 1.0f}, {front - 0.22f, 0.97f}, {front, 0.86f}};
    loft(p.body,
         stationsFrom({&c.top, &bottom, &width}, rear, front,
                      [&](float z) {
                          const float w = hw * lineAt(width, z), low = lineAt(bottom, z);
                          // A top line drawn under an arch would turn the body inside out there.
                          return Section{low,   std::max(lineAt(c.top, z), low + 0.05f),
                                         w,     w * 0.965f,
                                         0.04f, c.topRadius};
                      }),
         2, kPaint);
    greenhouse(p, c.house, c.panels);

    // Mirrors by the windscreen's foot, reaching the full width.
    const Greenhouse& g = c.house;
    // Starts 0.03 inside the belt line so the mirror is rooted in the body. With halfW 0.9 and
    // beltHalf 0.79 the block spans 0.76 to 0.9.
    const float mirrorIn = g.beltHalf - 0.03f;
    blockPair(p.body, kPaint, 0.5f * (mirrorIn + halfW), 0.5f * (halfW - mirrorIn), g.belt + 0.05f,
              g.belt + 0.19f, g.wsBase - 0.24f, g.wsBase - 0.1f, 0.025f);

    // Bumpers, grille and plates front and rear.
    for (bool atFront : {true, false}) {
        const float low = atFront ? c.noseBottom : c.tailBottom;
        const float face = atFront ? zF : zR, dir = atFront ? -1.0f : 1.0f;
        // dir points into the car, so the same sums serve both ends. They put zOut ahead of zIn at
        // the front and behind it at the rear, which is why min and max order them for the loft.
        // Only the plate fills the last 0.012 to the full length.
        const float zIn = face + dir * 0.3f, zOut = face + dir * 0.012f;
        const Section bumper{low - 0.03f, low + 0.19f, hw * 0.93f, hw * 0.92f, 0.05f, 0.05f};
        loft(p.trim, {{std::min(zIn, zOut), bumper}, {std::max(zIn, zOut), bumper}}, 2, kBumper);
        block(p.trim, kPlate, 0.0f, 0.26f, low + 0.02f, low + 0.14f, std::min(face, zOut),
              std::max(face, zOut), 0.01f);
    }
    // The upper limit keeps the grille at least 0.1 high on a low nose. Its face, the lamps' and
    // the bumper's stop at slightly different depths, so no two lie in one plane.
    block(p.trim, kGrille, 0.0f, hw * 0.42f, c.noseBottom + 0.2f,
          std::max(c.noseBottom + 0.3f, c.noseTop - 0.16f), front - 0.1f, zF - 0.015f, 0.02f);
    // Lamps at the corners of the nose and the tail, a little proud of the body.
    const float lampHigh = c.lampHigh > 0 ? c.lampHigh : c.noseTop - 0.035f;
    const float lampLow = c.lampLow > 0 ? c.lampLow : lampHigh - 0.1f;
    blockPair(p.lamps, kHeadlamp, hw * 0.66f, hw * 0.17f, lampLow, lampHigh, front - 0.12f, zF - 0.014f,
              0.025f);
    blockPair(p.trim, kAmber, hw * 0.86f, hw * 0.035f, lampLow, lampHigh, front - 0.12f, zF - 0.016f, 0.01f);
    const float tailHigh = c.tailHigh > 0 ? c.tailHigh : c.tailTop - 0.05f;
    const float tailLow = c.tailLow > 0 ? c.tailLow : tailHigh - 0.13f;
    blockPair(p.tail, kTailLamp, hw * 0.71f, hw * 0.17f, tailLow, tailHigh, zR + 0.014f, rear + 0.12f, 0.02f);
}

CarSpec hatchback(const VehicleShape& v) {
    const float H = v.size.y, zF = v.size.z * 0.5f, zR = -zF, hw = v.size.x * 0.5f * 0.94f;
    // Heights scale with the vehicle, but the hood and rear glass have fixed lengths, so extra
    // length goes into the roof: it is the total length less 2.39, or 1.61 on a car 4 long.
    const float belt = 0.635f * H, ws = zF - 1.15f;
    CarSpec c;
    c.noseBottom = 0.26f, c.noseTop = 0.44f * H, c.tailBottom = 0.32f, c.tailTop = belt - 0.02f;
    c.sill = v.wheelY - 0.04f;
    c.top = {{zR + 0.03f, belt - 0.07f},
             {zR + 0.15f, belt - 0.02f},
             {ws, belt},
             {zF - 0.2f, c.noseTop + 0.06f},
             {zF - 0.03f, c.noseTop}};
    c.house = {zR + 0.12f, zR + 0.62f, ws - 0.62f, ws, belt, H, hw * 0.93f, hw * 0.72f};
    // The door pillar sits at the middle of the roof and is 0.12 wide.
    const float b = 0.5f * (c.house.roofEnd + c.house.wsTop);
    c.panels = {{b - 0.06f, b + 0.06f}};
    return c;
}

CarSpec sedan(const VehicleShape& v) {
    const float H = v.size.y, zF = v.size.z * 0.5f, zR = -zF, hw = v.size.x * 0.5f * 0.94f;
    // deck is both the front end of the boot lid and the foot of the rear glass, so the body's top
    // line and the glass house have to use the same value.
    const float belt = 0.635f * H, ws = zF - 1.45f, deck = zR + 0.95f;
    CarSpec c;
    c.noseBottom = 0.27f, c.noseTop = 0.46f * H, c.tailBottom = 0.34f, c.tailTop = belt - 0.03f;
    c.sill = v.wheelY - 0.04f;
    c.top = {{zR + 0.03f, belt - 0.08f},      {zR + 0.2f, belt - 0.02f}, {deck, belt}, {ws, belt},
             {zF - 0.22f, c.noseTop + 0.06f}, {zF - 0.03f, c.noseTop}};
    c.house = {deck, zR + 1.72f, ws - 0.68f, ws, belt, H, hw * 0.92f, hw * 0.72f};
    const float b = 0.5f * (c.house.roofEnd + c.house.wsTop);
    c.panels = {{b - 0.06f, b + 0.06f}};
    return c;
}

CarSpec pickup(const VehicleShape& v) {
    const float H = v.size.y, zF = v.size.z * 0.5f, zR = -zF, hw = v.size.x * 0.5f * 0.94f;
    // The bed floor clears the rear wheels' arches.
    const float belt = 0.64f * H, ws = zF - 1.45f, cab = ws - 1.75f;
    // The wheel arch tops out 0.03 above the scaled radius, so this leaves 0.06 over it, more than
    // the 0.05 car() insists on, and the floor stays flat. With H = 1.8 and both wheelY and radius
    // 0.38 the floor is at 0.896, not 0.756.
    const float bed = std::max(0.42f * H, v.wheelY + v.wheelRadius * 1.12f + 0.09f);
    CarSpec c;
    c.noseBottom = v.wheelY - 0.02f, c.noseTop = 0.53f * H, c.tailBottom = v.wheelY + 0.05f, c.tailTop = bed;
    c.sill = v.wheelY + 0.02f;
    c.top = {
        {zR + 0.03f, bed - 0.03f},       {zR + 0.08f, bed},      {cab - 0.06f, bed}, {cab, belt}, {ws, belt},
        {zF - 0.22f, c.noseTop + 0.06f}, {zF - 0.03f, c.noseTop}};
    // vehicleParts gets the back of the cab from rearBase by taking off this 0.03; change both
    // together.
    c.house = {cab + 0.03f, cab + 0.1f, ws - 0.62f, ws, belt, H, hw * 0.93f, hw * 0.8f};
    c.panels = {{cab + 0.8f, cab + 0.9f}};
    // The body ends at the bed floor, so the default height would put these lamps too low; they
    // belong in the tailgate that vehicleParts adds above it.
    c.tailLow = bed + 0.02f, c.tailHigh = belt - 0.06f;
    return c;
}

CarSpec van(const VehicleShape& v) {
    const float H = v.size.y, zF = v.size.z * 0.5f, zR = -zF, hw = v.size.x * 0.5f * 0.94f;
    const float belt = 0.455f * H, ws = zF - 0.75f;
    CarSpec c;
    c.noseBottom = 0.3f, c.noseTop = 0.37f * H, c.tailBottom = 0.4f, c.tailTop = belt;
    c.sill = v.wheelY - 0.04f;
    c.top = {{zR + 0.03f, belt - 0.02f},
             {zR + 0.08f, belt},
             {ws, belt},
             {zF - 0.18f, c.noseTop + 0.07f},
             {zF - 0.03f, c.noseTop}};
    c.house = {zR + 0.05f, zR + 0.1f, ws - 0.75f, ws, belt, H, hw * 0.95f, hw * 0.9f};
    // A panel van: glass only round the cab.
    c.panels = {{zR, ws - 1.6f}};
    c.tailLow = 0.55f, c.tailHigh = belt - 0.05f;
    return c;
}

CarSpec sports(const VehicleShape& v) {
    const float H = v.size.y, zF = v.size.z * 0.5f, zR = -zF, hw = v.size.x * 0.5f * 0.94f;
    const float belt = 0.62f * H, ws = zF - 1.75f;
    CarSpec c;
    c.noseBottom = 0.18f, c.noseTop = 0.48f * H, c.tailBottom = 0.28f, c.tailTop = belt + 0.02f;
    c.sill = v.wheelY - 0.08f;
    // A long low hood that still covers the front wheels.
    const float hood = std::max(belt - 0.01f, v.wheelY + v.wheelRadius * 1.12f + 0.09f);
    c.top = {{zR + 0.03f, belt - 0.03f}, {zR + 0.12f, belt + 0.02f}, {zR + 0.9f, belt},
             {ws, belt - 0.01f},         {v.frontAxle + 0.1f, hood}, {zF - 0.18f, c.noseTop + 0.07f},
             {zF - 0.03f, c.noseTop}};
    c.house = {zR + 0.6f, zR + 1.45f, ws - 0.88f, ws, belt - 0.01f, H, hw * 0.88f, hw * 0.64f};
    c.house.depth = 0.05f;
    c.topRadius = 0.15f;
    return c;
}

CarSpec suv(const VehicleShape& v) {
    const float H = v.size.y, zF = v.size.z * 0.5f, zR = -zF, hw = v.size.x * 0.5f * 0.94f;
    const float belt = 0.6f * H, ws = zF - 1.25f;
    CarSpec c;
    c.noseBottom = v.wheelY - 0.02f, c.noseTop = 0.52f * H, c.tailBottom = v.wheelY + 0.05f,
    c.tailTop = belt - 0.02f;
    c.sill = v.wheelY + 0.02f;
    c.top = {{zR + 0.03f, belt - 0.05f},
             {zR + 0.1f, belt - 0.02f},
             {ws, belt},
             {zF - 0.22f, c.noseTop + 0.05f},
             {zF - 0.03f, c.noseTop}};
    // The roof is 0.05 below the full height to leave room for the rails, whose tops reach H.
    c.house = {zR + 0.1f, zR + 0.2f, ws - 0.55f, ws, belt, H - 0.05f, hw * 0.93f, hw * 0.82f};
    const float b = 0.5f * (c.house.roofEnd + c.house.wsTop);
    c.panels = {{b + 0.05f, b + 0.17f}, {zR + 0.75f, zR + 0.88f}};
    return c;
}

CarSpec bus(const VehicleShape& v) {
    const float H = v.size.y, zF = v.size.z * 0.5f, zR = -zF, hw = v.size.x * 0.5f * 0.94f;
    const float belt = 0.39f * H;
    CarSpec c;
    c.noseBottom = 0.32f, c.noseTop = belt, c.tailBottom = 0.4f, c.tailTop = belt;
    c.sill = 0.34f;
    c.top = {{zR + 0.03f, belt - 0.03f}, {zR + 0.1f, belt}, {zF - 0.1f, belt}, {zF - 0.03f, belt - 0.03f}};
    // The roof stays 0.14 below the full height; the cooling unit on top fills the rest.
    c.house = {zR + 0.05f, zR + 0.14f, zF - 0.22f, zF - 0.05f, belt, H - 0.14f, hw * 0.975f, hw * 0.93f};
    c.house.roofThickness = 0.08f;
    c.topRadius = 0.06f;
    // Pillars between the windows; the last stretch over the engine is blind.
    for (float z = zF - 1.8f; z > zR + 1.6f; z -= 1.35f) c.panels.push_back({z - 0.08f, z + 0.08f});
    c.panels.push_back({zR, zR + 1.1f});
    c.lampLow = 0.5f, c.lampHigh = 0.68f;
    c.tailLow = 0.7f, c.tailHigh = belt - 0.08f;
    return c;
}

void bike(VehicleParts& p, const VehicleShape& v) {
    const float halfW = v.size.x * 0.5f, H = v.size.y, zF = v.size.z * 0.5f;
    const float zf = v.frontAxle, zr = v.rearAxle, r = v.wheelRadius, wy = v.wheelY;
    // The steering head hangs on the front axle and the swing arm on the rear one, so the frame
    // stretches with the wheelbase. The axles must be more than 0.95 apart, or the seat's stations
    // would no longer rise.
    const glm::vec3 head(0.0f, wy + 0.72f, zf - 0.2f);  // steering head
    const glm::vec3 pivot(0.0f, wy + 0.2f, zr + 0.5f);  // swing-arm pivot
    const glm::vec3 suit(0.16f, 0.19f, 0.26f), skin(0.85f, 0.68f, 0.55f);
    // Painted: tank, tail, fenders, the nose fairing and the rider's helmet.
    loft(p.body,
         {{head.z - 0.78f, {wy + 0.5f, wy + 0.62f, 0.12f, 0.1f, 0.04f, 0.05f}},
          {head.z - 0.55f, {wy + 0.47f, wy + 0.72f, 0.15f, 0.12f, 0.05f, 0.08f}},
          {head.z - 0.1f, {wy + 0.5f, wy + 0.74f, 0.16f, 0.12f, 0.05f, 0.09f}},
          {head.z + 0.02f, {wy + 0.56f, wy + 0.7f, 0.1f, 0.08f, 0.04f, 0.05f}}},
         2, kPaint);
    loft(p.body,
         {{zr - 0.2f, {wy + 0.5f, wy + 0.6f, 0.06f, 0.05f, 0.02f, 0.03f}},
          {zr + 0.2f, {wy + 0.42f, wy + 0.56f, 0.12f, 0.1f, 0.03f, 0.04f}},
          {pivot.z + 0.1f, {wy + 0.42f, wy + 0.55f, 0.13f, 0.12f, 0.03f, 0.04f}}},
         2, kPaint);
    // Fenders over each wheel, out to the ends.
    for (float axle : {zf, zr}) {
        const float dir = axle > 0 ? 1.0f : -1.0f;
        // The fender ends near 30 degrees above the axle, where the cosine is about 0.866, so this
        // limit keeps it 0.05 inside the vehicle's end. With zF 1.05, axle 0.7 and radius 0.3 the
        // limit is 0.346, just under the wished 0.35.
        const float rr = std::min(r + 0.05f, (zF - std::abs(axle) - 0.05f) / 0.866f);
        for (int i = 0; i < 3; ++i) {
            const float a0 = glm::radians(100.0f - 23.3f * float(i)),
                        a1 = glm::radians(100.0f - 23.3f * float(i + 1));
            const glm::vec3 p0(0, wy + rr * std::sin(a0), axle + dir * rr * std::cos(a0));
            const glm::vec3 p1(0, wy + rr * std::sin(a1), axle + dir * rr * std::cos(a1));
            strut(p.body, kPaint, p0, p1, 0.04f, 1);
        }
    }
    loft(p.body,
         {{head.z - 0.02f, {wy + 0.62f, wy + 0.9f, 0.14f, 0.11f, 0.05f, 0.06f}},
          {head.z + 0.14f, {wy + 0.6f, wy + 0.86f, 0.12f, 0.09f, 0.05f, 0.06f}},
          {head.z + 0.22f, {wy + 0.64f, wy + 0.8f, 0.08f, 0.06f, 0.04f, 0.04f}}},
         2, kPaint);
    // The rider's head is measured down from H and the machine up from the wheel centre. The top
    // of the helmet is exactly H.
    const float hz = head.z - 0.42f;  // the rider's head
    loft(p.body,
         {{hz - 0.14f, {H - 0.26f, H - 0.06f, 0.1f, 0.09f, 0.08f, 0.08f}},
          {hz, {H - 0.28f, H, 0.13f, 0.12f, 0.1f, 0.11f}},
          {hz + 0.13f, {H - 0.24f, H - 0.05f, 0.11f, 0.09f, 0.08f, 0.08f}}},
         3, kPaint);
    // Glass: the screen over the fairing and the helmet's visor.
    strut(p.glass, kPaint, {0, wy + 0.86f, head.z + 0.1f}, {0, wy + 1.0f, head.z + 0.02f}, 0.1f, 1);
    block(p.glass, kPaint, 0.0f, 0.1f, H - 0.2f, H - 0.1f, hz + 0.08f, hz + 0.14f, 0.03f);
    // Trim: fork, frame, engine, exhaust, seat, bars and the rider.
    const glm::vec3 grey(0.3f, 0.31f, 0.33f);
    for (float side : {1.0f, -1.0f}) {
        strut(p.trim, kChrome, {side * 0.07f, wy, zf}, {side * 0.07f, head.y + 0.05f, head.z}, 0.03f);
        strut(p.trim, grey, {side * 0.08f, wy, zr}, pivot + glm::vec3(side * 0.08f, 0, 0), 0.03f);
    }
    strut(p.trim, grey, head, pivot, 0.045f);
    strut(p.trim, grey, head + glm::vec3(0, -0.12f, 0), {0, wy + 0.05f, pivot.z + 0.35f}, 0.035f);
    block(p.trim, grey, 0.0f, 0.15f, wy - 0.05f, wy + 0.4f, pivot.z + 0.08f, head.z - 0.12f, 0.06f, 2);
    strut(p.trim, kChrome, {-0.15f, wy + 0.05f, pivot.z + 0.45f}, {-0.15f, wy + 0.02f, pivot.z}, 0.045f);
    strut(p.trim, kChrome, {-0.15f, wy + 0.02f, pivot.z}, {-0.16f, wy + 0.22f, zr - 0.12f}, 0.055f);
    loft(p.trim,
         {{pivot.z - 0.25f, {wy + 0.58f, wy + 0.66f, 0.11f, 0.09f, 0.02f, 0.04f}},
          {head.z - 0.5f, {wy + 0.6f, wy + 0.7f, 0.15f, 0.13f, 0.03f, 0.05f}}},
         2, kDark);
    // The bar runs 0.05 past each grip, which brings it out to the vehicle's full width.
    const glm::vec3 grip(halfW - 0.05f, head.y + 0.14f, head.z - 0.06f);
    strut(p.trim, kDark, {-grip.x - 0.05f, grip.y, grip.z}, {grip.x + 0.05f, grip.y, grip.z}, 0.025f);
    strut(p.trim, kChrome, head, {0, grip.y, grip.z}, 0.03f);
    const glm::vec3 hip(0, wy + 0.72f, head.z - 0.68f), shoulder(0, H - 0.3f, head.z - 0.5f);
    strut(p.trim, suit, hip, shoulder, 0.15f);
    strut(p.trim, skin, shoulder, {0, H - 0.2f, hz}, 0.05f);
    for (float side : {1.0f, -1.0f}) {
        const glm::vec3 knee(side * 0.19f, wy + 0.62f, head.z - 0.22f);
        const glm::vec3 foot(side * 0.16f, wy + 0.12f, head.z - 0.45f);
        strut(p.trim, suit, hip + glm::vec3(side * 0.1f, 0, 0), knee, 0.07f);
        strut(p.trim, suit, knee, foot, 0.06f);
        strut(p.trim, kDark, foot, foot + glm::vec3(0, -0.02f, 0.14f), 0.05f);
        const glm::vec3 hand(side * (grip.x - 0.08f), grip.y + 0.02f, grip.z - 0.02f);
        const glm::vec3 elbow(side * 0.26f, shoulder.y - 0.2f, shoulder.z + 0.22f);
        strut(p.trim, suit, shoulder + glm::vec3(side * 0.15f, 0, 0), elbow, 0.05f);
        strut(p.trim, suit, elbow, hand, 0.045f);
    }
    // A headlamp in the fairing's nose and a tail lamp at the end of the tail.
    strut(p.lamps, kHeadlamp, {0, wy + 0.72f, head.z + 0.18f}, {0, wy + 0.72f, head.z + 0.24f}, 0.07f);
    block(p.tail, kTailLamp, 0.0f, 0.05f, wy + 0.49f, wy + 0.57f, zr - 0.26f, zr - 0.17f, 0.015f);
}

// Fills all five parts at once, since one spec feeds them all. The profiles with extras work the
// spec out again because car() changes only its own copy; the same shape gives the same numbers,
// so the extras line up with the body.
void vehicleParts(VehicleParts& p, const VehicleShape& v) {
    switch (v.profile) {
        case VehicleProfile::Hatchback:
            return car(p, v, hatchback(v));
        case VehicleProfile::Sedan:
            return car(p, v, sedan(v));
        case VehicleProfile::Pickup: {
            car(p, v, pickup(v));
            // The bed: side walls, tailgate and a dark floor.
            const float hw = v.size.x * 0.5f * 0.94f, zR = -v.size.z * 0.5f + 0.03f;
            const CarSpec c = pickup(v);
            // Walls and tailgate start 0.04 below the body's top, so no gap shows where they meet,
            // and rise to the belt line of the cab.
            const float cab = c.house.rearBase - 0.03f, top = c.house.belt;
            blockPair(p.body, kPaint, hw - 0.045f, 0.045f, c.tailTop - 0.04f, top, zR + 0.04f, cab + 0.01f,
                      0.02f);
            block(p.body, kPaint, 0.0f, hw, c.tailTop - 0.04f, top, zR, zR + 0.07f, 0.025f);
            block(p.trim, kDark, 0.0f, hw - 0.08f, c.tailTop - 0.01f, c.tailTop + 0.015f, zR + 0.07f, cab,
                  0.01f);
            return;
        }
        case VehicleProfile::Van:
            return car(p, v, van(v));
        case VehicleProfile::Sports: {
            car(p, v, sports(v));
            // A wing over the tail.
            const float hw = v.size.x * 0.5f * 0.94f, zR = -v.size.z * 0.5f;
            const CarSpec c = sports(v);
            // The wing's feet sink 0.05 into the tail and reach 0.02 into the blade above, so the
            // pieces join without a gap.
            blockPair(p.trim, kDark, hw * 0.6f, 0.03f, c.tailTop - 0.05f, c.tailTop + 0.12f, zR + 0.12f,
                      zR + 0.24f, 0.01f);
            block(p.trim, kDark, 0.0f, hw * 0.82f, c.tailTop + 0.1f, c.tailTop + 0.15f, zR + 0.06f,
                  zR + 0.34f, 0.02f);
            return;
        }
        case VehicleProfile::Suv: {
            car(p, v, suv(v));
            // Roof rails and a spare wheel on the tailgate.
            const CarSpec c = suv(v);
            const float H = v.size.y, zR = -v.size.z * 0.5f;
            for (float side : {1.0f, -1.0f})
                strut(p.trim, kDark, {side * c.house.roofHalf * 0.78f, H - 0.03f, c.house.roofEnd + 0.12f},
                      {side * c.house.roofHalf * 0.78f, H - 0.03f, c.house.wsTop - 0.12f}, 0.03f);
            // A short, thick bar along z makes the wheel. It ends 0.001 inside the vehicle's
            // length, and k = 3 gives its large outline 16 points.
            strut(p.trim, kDark, {0, c.house.belt + 0.06f, zR + 0.06f},
                  {0, c.house.belt + 0.06f, zR + 0.001f}, 0.3f, 3);
            return;
        }
        case VehicleProfile::Bus: {
            car(p, v, bus(v));
            // A route sign over the windscreen and a cooling unit on the roof.
            const CarSpec c = bus(v);
            const float H = v.size.y, zF = v.size.z * 0.5f;
            block(p.trim, kAmber, 0.0f, 0.75f, c.house.glassTop() - 0.28f, c.house.glassTop() - 0.06f,
                  zF - 0.24f, zF - 0.19f, 0.02f);
            block(p.trim, glm::vec3(0.82f, 0.84f, 0.86f), 0.0f, 0.75f, c.house.roof - 0.03f, H, -2.2f, -0.2f,
                  0.06f, 2);
            return;
        }
        case VehicleProfile::Bike:
            return bike(p, v);
    }
}

}  // namespace

MeshData buildMesh(const MeshShape& s) {
    MeshData m;
    // Three is the fewest segments that still enclose a volume. The plane and the rounded box use
    // their own minimum of 1, because there the number divides a flat side or a corner.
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
            // A height below the diameter is raised to it, so the straight part never turns
            // negative: radius 0.5 with height 0.6 becomes a sphere, while height 2 gives a
            // straight half length of 0.5.
            float r = s.params.x, h = std::max(s.params.y, 2 * r);
            roundBody(m, r, h * 0.5f - r, seg);
            break;
        }
        case Shape::Wheel:
            // A rim fraction of 0 or less means not set and becomes 0.62.
            wheel(m, s.params.x, s.params.y, s.params.z > 0 ? s.params.z : 0.62f, seg);
            break;
        case Shape::VehicleBody:
        case Shape::VehicleGlass:
        case Shape::VehicleTrim:
        case Shape::VehicleLamps:
        case Shape::VehicleTailLamps: {
            // Builds the whole vehicle and keeps one part, so five calls with the same vehicle
            // give parts that fit each other. segments plays no role here.
            VehicleParts parts;
            vehicleParts(parts, s.vehicle);
            // Indexed by the distance from VehicleBody, so this order must match the enum, where
            // the five vehicle shapes have to follow one another without a break.
            MeshData* pick[] = {&parts.body, &parts.glass, &parts.trim, &parts.lamps, &parts.tail};
            m = std::move(*pick[static_cast<int>(s.shape) - static_cast<int>(Shape::VehicleBody)]);
            break;
        }
    }
    // The plane is a single sheet with open edges. The other shapes enclose a volume by position,
    // even though their vertices are split along the edges.
    m.closed = s.shape != Shape::Plane;
    return m;
}

}  // namespace ts::gfx
