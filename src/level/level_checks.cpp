/*
 * Tests whether a level's colliders leave room for a car. collect walks the object tree
 * multiplying transforms down from the root, solid turns a collider into world-space points, and
 * hull reduces those to a convex outline on the ground with a height range beside it. standsIn
 * compares heights first and outlines second. checkRoom runs that test for the car at the spawn
 * point and, when there is one, for the bay, and reports what it finds through the Reader. Nothing
 * is kept between calls.
 */
#include "level/level_checks.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace ts::level {
namespace {

// The loader refuses malformed transforms itself; here they simply count as absent.
glm::vec3 vec3(const Json& o, const char* key, glm::vec3 def) {
    if (!o.contains(key)) return def;
    const Json& v = o[key];
    if (v.is_number() && std::string(key) == "scale") return glm::vec3(v.get<float>());
    if (!v.is_array() || v.size() != 3) return def;
    // Starting from the default lets an element that is no number keep the default of its own
    // axis: a position of [1, "a", 3] reads as (1, 0, 3).
    glm::vec3 out = def;
    for (size_t i = 0; i < 3; ++i)
        if (v[i].is_number()) out[static_cast<int>(i)] = v[i].get<float>();
    return out;
}

// Three numbers are Euler angles in degrees and four are a quaternion stored x, y, z, w. Another
// length, or an element that is no number, gives the identity.
glm::quat rotation(const Json& o) {
    if (!o.contains("rotation") || !o["rotation"].is_array()) return {1, 0, 0, 0};
    const Json& v = o["rotation"];
    for (auto& n : v)
        if (!n.is_number()) return {1, 0, 0, 0};
    if (v.size() == 3) return glm::quat(glm::radians(glm::vec3(v[0], v[1], v[2])));
    if (v.size() == 4) {
        // The constructor takes w first while the array holds it last, hence index 3 ahead of 0, 1
        // and 2.
        const glm::quat q(v[3].get<float>(), v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
        return glm::length(q) > 0.0f ? glm::normalize(q) : glm::quat(1, 0, 0, 0);
    }
    return {1, 0, 0, 0};
}

// Scale applies first, then rotation, then translation. With the parent's matrix in front, a
// child's offset is scaled and turned by its parent.
glm::mat4 localMatrix(const Json& o) {
    return glm::translate(glm::mat4(1.0f), vec3(o, "position", glm::vec3(0.0f))) * glm::toMat4(rotation(o)) *
           glm::scale(glm::mat4(1.0f), vec3(o, "scale", glm::vec3(1.0f)));
}

// Positive when going from o to a to b turns anticlockwise, zero when the three lie on one line.
// For (0,0), (1,0), (1,1) it is 1 * 1 - 0 * 1 = 1.
float cross(glm::vec2 o, glm::vec2 a, glm::vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Andrew's monotone chain: the convex hull, anticlockwise.
std::vector<glm::vec2> hull(std::vector<glm::vec2> p) {
    std::sort(p.begin(), p.end(),
              [](glm::vec2 a, glm::vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (p.size() < 3) return p;
    std::vector<glm::vec2> h(2 * p.size());
    size_t k = 0;
    // Lower chain, left to right. The <= also drops points in the middle of a straight edge, so
    // the outline keeps its real corners.
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0.0f) --k;
        h[k++] = p[i];
    }
    // Upper chain, right to left. The bound t stops the popping at the point where the lower chain
    // ended.
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0.0f) --k;
        h[k++] = p[i - 1];
    }
    // The way back finishes on the starting point, which would otherwise stand in the outline
    // twice.
    h.resize(k - 1);
    return h;
}

// The solid a collider component makes on an object placed by `m`, or nothing for a trigger.
std::optional<Solid> solid(const Json& c, const glm::mat4& m) {
    if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) return std::nullopt;
    if (c.value("isTrigger", false) || !c.value("enabled", true)) return std::nullopt;
    const std::string type = c["type"];
    const glm::vec3 centre = vec3(c, "center", glm::vec3(0.0f));
    std::vector<glm::vec3> corners;
    if (type == "BoxCollider") {
        const glm::vec3 half = vec3(c, "size", glm::vec3(1.0f)) * 0.5f;
        // Bits 0, 1 and 2 of i pick the sign on x, y and z; i = 5 is (+, -, +).
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 sign(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
            corners.push_back(glm::vec3(m * glm::vec4(centre + sign * half, 1.0f)));
        }
    } else if (type == "SphereCollider" || type == "CapsuleCollider") {
        // Round shapes take the largest scale for their radius, as the physics does.
        const glm::vec3 axes[3] = {glm::vec3(m[0]), glm::vec3(m[1]), glm::vec3(m[2])};
        // The lengths of the matrix columns are the world scale, parents included.
        const glm::vec3 s(glm::length(axes[0]), glm::length(axes[1]), glm::length(axes[2]));
        const float radius = c.value("radius", 0.5f);
        glm::vec3 half;
        if (type == "SphereCollider") {
            half = glm::vec3(radius * std::max({s.x, s.y, s.z}));
        } else {
            const float r = radius * std::max(s.x, s.z);
            // With scale (0.42, 0.72, 0.42), radius 0.5 and height 1, r is 0.21 and the half
            // height 0.36. A height shorter than the round ends gives way to r.
            half = {r, std::max(c.value("height", 2.0f) * s.y * 0.5f, r), r};
        }
        const glm::vec3 mid(m * glm::vec4(centre, 1.0f));
        // A round shape is replaced by the box around it, turned with the object. The axes are
        // divided by their scale because half already contains it; an axis scaled to zero adds
        // nothing.
        for (int i = 0; i < 8; ++i) {
            glm::vec3 p = mid;
            for (int k = 0; k < 3; ++k)
                if (s[k] > 0.0f) p += axes[k] / s[k] * half[k] * (i & (1 << k) ? 1.0f : -1.0f);
            corners.push_back(p);
        }
    } else if (type == "MeshCollider") {
        if (!c.contains("vertices") || !c["vertices"].is_array()) return std::nullopt;
        // Only the vertices count, so a concave mesh is judged by its convex outline. A malformed
        // vertex is passed over.
        for (auto& v : c["vertices"]) {
            if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
                continue;
            corners.push_back(glm::vec3(m * glm::vec4(glm::vec3(v[0], v[1], v[2]) + centre, 1.0f)));
        }
    }
    // Reached with no points for other collider types and for a mesh without a usable vertex;
    // corners[0] below needs one.
    if (corners.empty()) return std::nullopt;
    Solid s;
    s.low = s.high = corners[0].y;
    std::vector<glm::vec2> ground;
    for (const glm::vec3& p : corners) {
        s.low = std::min(s.low, p.y);
        s.high = std::max(s.high, p.y);
        ground.emplace_back(p.x, p.z);
    }
    s.shadow = hull(std::move(ground));
    return s;
}

// The level object itself waits inactive for its turn; below it, an inactive object has no body.
void collect(const Json& o, const glm::mat4& parent, const std::string& path, std::vector<Solid>& out,
             bool top = false) {
    if (!o.is_object() || o.contains("template") || (!top && !o.value("active", true))) return;
    const glm::mat4 m = parent * localMatrix(o);
    const std::string name = o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>() : "?";
    const std::string here = path.empty() ? name : path + "/" + name;
    // The tag exempts this object's own colliders. Its children are still walked and judged by
    // their own tags.
    const bool drivable = o.contains("tag") && o["tag"] == "Drivable";
    if (!drivable && o.contains("components") && o["components"].is_array())
        for (auto& c : o["components"])
            if (auto s = solid(c, m)) {
                s->path = here;
                s->at = {m[3].x, m[3].z};
                out.push_back(std::move(*s));
            }
    if (o.contains("children") && o["children"].is_array())
        for (auto& child : o["children"]) collect(child, m, here, out);
}

// The corners come in order round the rectangle, as overlaps takes edges between neighbours. At
// heading 90, along is (1, 0) and across is (0, -1), so the length runs along x.
std::array<glm::vec2, 4> corners(const FloorArea& a) {
    const float h = glm::radians(a.heading);
    const glm::vec2 along(std::sin(h), std::cos(h)), across(std::cos(h), -std::sin(h));
    const glm::vec2 x = across * a.size.x * 0.5f, z = along * a.size.y * 0.5f;
    return {a.centre - x - z, a.centre + x - z, a.centre + x + z, a.centre - x + z};
}

// Separating axes: the shapes overlap by more than kTouch along every edge normal of either.
template <class A, class B>
bool overlaps(const A& a, const B& b) {
    const auto separated = [&](const auto& poly) {
        for (size_t i = 0; i < poly.size(); ++i) {
            const glm::vec2 e = poly[(i + 1) % poly.size()] - poly[i];
            if (glm::length(e) < 1e-6f) continue;
            const glm::vec2 n = glm::normalize(glm::vec2(-e.y, e.x));
            float aLo = 1e30f, aHi = -1e30f, bLo = 1e30f, bHi = -1e30f;
            for (glm::vec2 p : a) aLo = std::min(aLo, glm::dot(p, n)), aHi = std::max(aHi, glm::dot(p, n));
            for (glm::vec2 p : b) bLo = std::min(bLo, glm::dot(p, n)), bHi = std::max(bHi, glm::dot(p, n));
            // Spans of 0 to 1 and 0.995 to 2 share 0.005, less than kTouch, and count as apart.
            // One such axis is enough to part two convex shapes.
            if (std::min(aHi, bHi) - std::max(aLo, bLo) <= kTouch) return true;
        }
        return false;
    };
    return !separated(a) && !separated(b);
}

std::string place(glm::vec2 p) {
    // Adding 0.0f turns the negative zero left by rounding -0.04 into a plain zero.
    const auto round = [](float f) { return Reader::trim(std::round(f * 10.0f) / 10.0f + 0.0f); };
    return "[" + round(p.x) + ", " + round(p.y) + "]";
}

}  // namespace

std::vector<Solid> solidsOf(const Json& object) {
    std::vector<Solid> out;
    collect(object, glm::mat4(1.0f), "", out, true);
    // Paths from the level object down: its own name is the level's, which the fault names anyway.
    const std::string top = object.is_object() && object.contains("name") && object["name"].is_string()
                                ? object["name"].get<std::string>() + "/"
                                : "";
    // Finding the prefix at position 0 tests for a leading name. A collider on the level object
    // itself has no slash in its path and keeps the name.
    for (Solid& s : out)
        if (!top.empty() && s.path.rfind(top, 0) == 0) s.path.erase(0, top.size());
    return out;
}

bool standsIn(const Solid& s, const FloorArea& a) {
    // Over a floor at 0, a top at 0.05 or lower counts as floor, and a solid starting at 2.0 or
    // higher passes over the car.
    if (s.high <= a.floor + kFloorSlack || s.low >= a.floor + kCarHeight) return false;
    return s.shadow.size() >= 2 && overlaps(s.shadow, corners(a));
}

void checkRoom(const Json& levelObject, glm::vec3 spawn, std::optional<glm::vec3> bay, glm::vec2 baySize,
               Reader& r) {
    const std::vector<Solid> solids = solidsOf(levelObject);
    // One line a piece: a part of a piece already named (a parked car's cabin) is not named again.
    const auto report = [&](const FloorArea& area, const std::string& what) {
        // Relies on collect adding an object's own colliders before those of its children: once
        // "Parked Car" is named, "Parked Car/Cabin" is skipped.
        std::vector<std::string> named;
        for (const Solid& s : solids) {
            if (!standsIn(s, area)) continue;
            bool partOfNamed = false;
            for (const std::string& n : named) partOfNamed = partOfNamed || s.path.rfind(n + "/", 0) == 0;
            if (partOfNamed) continue;
            named.push_back(s.path);
            r.fail(what + " \"" + s.path + "\" at " + place(s.at));
        }
    };
    report({{spawn.x, spawn.y}, {kCarWidth, kCarLength}, spawn.z, 0.0f},
           "the car at the spawn point stands in the solid");
    if (!bay) return;
    // The bay vector holds x, z and heading but no height, so the height comes from the "Bay"
    // child and stays at the ground without one.
    float floor = 0.0f;
    if (levelObject.contains("children"))
        for (auto& kid : levelObject["children"])
            if (kid.value("name", "") == "Bay" && kid.contains("position") && kid["position"].is_array() &&
                kid["position"].size() == 3 && kid["position"][1].is_number())
                floor = kid["position"][1].get<float>();
    report({{bay->x, bay->y}, baySize, bay->z, floor}, "the bay overlaps the solid");
}

}  // namespace ts::level
