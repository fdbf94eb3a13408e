#include "level/autopilot.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>

#include "level/game_manager.h"
#include "level/hazards.h"
#include "level/level_manager.h"
#include "level/parking.h"
#include "level/world_dress.h"
#include "mechanisms/lifts.h"
#include "mechanisms/moveable_car.h"
#include "mechanisms/scenery.h"
#include "platform/animation/animation.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/data/reflect.h"
#include "platform/physics/bodies.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

constexpr float kCell = 0.5f;
constexpr float kApproach = 7.5f;  // straight run into the bay, at least

glm::vec2 ground(glm::vec3 p) {
    return {p.x, p.z};
}

// Hazards are given a wider berth than walls and parked cars: a touched hurdle blinks and costs a
// hit, and a wheel in the water loses the level outright.
constexpr float kHurdlePad = 0.35f;
constexpr float kFailPad = 0.6f;

// An obstacle's footprint on the ground: an oriented rectangle (or a circle when halfX == halfZ == 0),
// grown by `pad`.
struct Footprint {
    glm::vec2 centre;
    glm::vec2 axisX, axisZ;  // unit vectors
    float halfX = 0, halfZ = 0, radius = 0, pad = 0;
    float distance(glm::vec2 p) const {
        const glm::vec2 d = p - centre;
        if (radius > 0) return std::max(0.0f, glm::length(d) - radius - pad);
        const float dx = std::max(0.0f, std::abs(glm::dot(d, axisX)) - halfX);
        const float dz = std::max(0.0f, std::abs(glm::dot(d, axisZ)) - halfZ);
        return std::max(0.0f, std::sqrt(dx * dx + dz * dz) - pad);
    }
};

glm::vec2 facing(float h);

// The last key of a clip's track of `property`, or nothing.
const AnimationKey* lastKey(const AnimationClip& clip, AnimProperty property) {
    for (const AnimationTrack& t : clip.tracks)
        if (t.path.empty() && t.property == property && !t.keys.empty()) return &t.keys.back();
    return nullptr;
}

// Where a traffic car's drive puts it, sampled like its animator does: linear between the keys.
glm::vec3 drivenTo(const SceneObject& car, const AnimationClip& clip, float at) {
    for (const AnimationTrack& t : clip.tracks) {
        if (!t.path.empty() || t.property != AnimProperty::LocalPosition || t.keys.empty()) continue;
        const auto& k = t.keys;
        glm::vec4 v = k.back().value;
        if (at <= k.front().time) v = k.front().value;
        for (size_t i = 1; i < k.size(); ++i)
            if (at < k[i].time) {
                const float span = k[i].time - k[i - 1].time;
                v = glm::mix(k[i - 1].value, k[i].value, span > 0.0f ? (at - k[i - 1].time) / span : 1.0f);
                break;
            }
        const SceneObject* parent = car.parent();
        return parent ? parent->transformPoint(glm::vec3(v)) : glm::vec3(v);
    }
    return car.position();
}

// The cars that a trigger of the level sets driving, with their drives.
std::vector<std::pair<SceneObject*, Animator*>> trafficCars(Scene& scene) {
    std::vector<std::pair<SceneObject*, Animator*>> out;
    for (Car_Triggeron* t : scene.findComponents<Car_Triggeron>()) {
        SceneObject* car = t->travelcar.get();
        if (!t->isActiveAndEnabled() || !car || !car->activeInHierarchy()) continue;
        if (auto* drive = car->GetComponent<Animator>()) out.emplace_back(car, drive);
    }
    return out;
}

// Whether `o` is part of a level's dressing (world_dress.h).
bool dressing(const SceneObject& o) {
    for (const SceneObject* p = o.parent(); p; p = p->parent())
        if (p->GetComponent<LevelDressing>()) return true;
    return false;
}

// What stands between `floor` and `floor + height` (a deck's obstacles are those at its height),
// but for `onto`, where the way leads. A forklift's load rides on its tines and is no obstacle to it.
std::vector<Footprint> footprints(Scene& scene, SceneObject& car, float floor, float height, bool carrying,
                                  const SceneObject* onto) {
    std::vector<Footprint> out;
    const auto traffic = trafficCars(scene);
    for (Collider* c : scene.findComponents<Collider>()) {
        if (!c->isActiveAndEnabled() || c->layer == kViewLayer) continue;  // only the camera meets those
        SceneObject& o = c->object();
        if (&o == &car || o.isChildOf(car) || &o == onto) continue;
        if (carrying && (o.CompareTag("Load") || (o.parent() && o.parent()->CompareTag("Load")))) continue;
        // A barrier's arm is timed while driving, not driven round; of the triggers only the
        // fail volumes are in the way.
        if (o.CompareTag("barrier")) continue;
        // The dressing stands outside the level's grown bounds by construction: planning round it
        // would only cost time, and change nothing of the way in.
        if (dressing(o)) continue;
        const bool fail = c->isTrigger && o.CompareTag("GameOver");
        if (c->isTrigger && !fail) continue;
        const glm::vec3 s = glm::abs(o.lossyScale());
        const glm::quat q = o.rotation();
        Footprint f;
        if (auto* box = dynamic_cast<BoxCollider*>(c)) {
            const glm::vec3 half = box->size * s * 0.5f;
            const glm::vec3 centre = o.transformPoint(box->center);
            const glm::vec3 up = q * glm::vec3(0, 1, 0);
            // Only what stands at the vehicle's height: the ground (its top below the wheels) is not
            // in the way, nor what it passes under.
            const float top = centre.y + std::abs(up.y) * half.y +
                              std::abs((q * glm::vec3(1, 0, 0)).y) * half.x +
                              std::abs((q * glm::vec3(0, 0, 1)).y) * half.z;
            const float bottom = centre.y - (top - centre.y);
            if (top < floor + 0.15f || bottom > floor + height) continue;
            f.centre = ground(centre);
            glm::vec3 ax = q * glm::vec3(1, 0, 0), az = q * glm::vec3(0, 0, 1);
            f.axisX = glm::normalize(glm::vec2(ax.x, ax.z) + glm::vec2(1e-6f, 0));
            f.axisZ = glm::normalize(glm::vec2(az.x, az.z) + glm::vec2(0, 1e-6f));
            f.halfX = half.x;
            f.halfZ = half.z;
        } else if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
            const glm::vec3 centre = o.transformPoint(cap->center);
            const float half = std::max(cap->height * 0.5f, cap->radius) * s.y;
            if (centre.y + half < floor + 0.15f || centre.y - half > floor + height) continue;
            f.centre = ground(centre);
            f.radius = cap->radius * std::max(s.x, s.z);
        } else if (auto* sph = dynamic_cast<SphereCollider*>(c)) {
            const glm::vec3 centre = o.transformPoint(sph->center);
            f.radius = sph->radius * std::max({s.x, s.y, s.z});
            if (centre.y + f.radius < floor + 0.15f || centre.y - f.radius > floor + height) continue;
            f.centre = ground(centre);
        } else {
            continue;
        }
        if (fail)
            f.pad = kFailPad;
        else if (o.GetComponent<Hurdle>())
            f.pad = kHurdlePad;
        out.push_back(f);
        // A traffic car is in the way where it waits and where its drive leaves it.
        for (const auto& [trafficCar, drive] : traffic) {
            if (trafficCar != &o) continue;
            if (!lastKey(drive->clip, AnimProperty::LocalPosition)) continue;
            Footprint there = f;
            there.centre = ground(drivenTo(o, drive->clip, drive->clip.length()));
            if (const AnimationKey* turn = lastKey(drive->clip, AnimProperty::LocalEuler)) {
                const float h = glm::radians(turn->value.y);
                there.axisZ = facing(h);
                there.axisX = {there.axisZ.y, -there.axisZ.x};
            }
            out.push_back(there);
        }
    }
    return out;
}

// Cells of kCell metres with each one's distance to the nearest obstacle; a cell is free when that
// is at least `keep`. Distances further than the widest keep are not worked out (left far).
struct Grid {
    glm::vec2 origin;
    int w = 0, h = 0;
    float keep = 0.0f;
    std::vector<float> near;
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    bool free(int x, int y) const { return inside(x, y) && near[static_cast<size_t>(y * w + x)] >= keep; }
    glm::ivec2 cell(glm::vec2 p) const {
        return {static_cast<int>(std::floor((p.x - origin.x) / kCell)),
                static_cast<int>(std::floor((p.y - origin.y) / kCell))};
    }
    glm::vec2 centre(glm::ivec2 c) const { return origin + (glm::vec2(c) + 0.5f) * kCell; }
    static int lineSteps(glm::vec2 a, glm::vec2 b) {
        return std::max(1, static_cast<int>(glm::length(b - a) / (kCell * 0.5f)));
    }
    bool lineFree(glm::vec2 a, glm::vec2 b) const {
        const int steps = lineSteps(a, b);
        for (int i = 0; i <= steps; ++i) {
            const glm::ivec2 c = cell(glm::mix(a, b, static_cast<float>(i) / static_cast<float>(steps)));
            if (!free(c.x, c.y)) return false;
        }
        return true;
    }
};

constexpr float kFar = 1e30f;

// The cells within `reach` of a footprint, as a box of cells (empty when it misses the grid). A
// footprint whose axes are not square on the ground has no tight box: all of the grid is taken.
struct CellBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};
CellBox cellsNear(const Grid& g, const Footprint& f, float reach) {
    CellBox b{0, 0, g.w - 1, g.h - 1};
    glm::vec2 ext(f.radius);
    if (f.radius <= 0) {
        if (std::abs(glm::dot(f.axisX, f.axisZ)) > 1e-3f) return b;
        ext = glm::abs(f.axisX) * f.halfX + glm::abs(f.axisZ) * f.halfZ;
    }
    ext += glm::vec2(f.pad + reach + kCell);  // a cell to spare for rounding
    const glm::ivec2 lo = g.cell(f.centre - ext), hi = g.cell(f.centre + ext);
    b.x0 = std::max(lo.x, 0);
    b.y0 = std::max(lo.y, 0);
    b.x1 = std::min(hi.x, g.w - 1);
    b.y1 = std::min(hi.y, g.h - 1);
    return b;
}

// A* over 8-connected cells, a cell at a time.
struct Search {
    glm::ivec2 from, to;
    std::vector<float> cost;
    std::vector<int> came;
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    bool done = false;

    float heuristic(glm::ivec2 c) const { return glm::length(glm::vec2(c - to)); }
    size_t idx(const Grid& g, glm::ivec2 c) const { return static_cast<size_t>(c.y * g.w + c.x); }
    // `cost` and `came` hold a cell each, unreached.
    void begin(const Grid& g, glm::ivec2 a, glm::ivec2 b) {
        from = a;
        to = b;
        open = {};
        done = false;
        cost[idx(g, from)] = 0;
        open.push({heuristic(from), static_cast<int>(idx(g, from))});
    }
    // Takes the next cell; false when it was passed over.
    bool expand(const Grid& g) {
        if (open.empty()) {
            done = true;
            return false;
        }
        const auto [f, i] = open.top();
        open.pop();
        const glm::ivec2 c(i % g.w, i / g.w);
        if (c == to) {
            done = true;
            return false;
        }
        if (f - heuristic(c) > cost[static_cast<size_t>(i)] + 1e-3f) return false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (!dx && !dy) continue;
                const glm::ivec2 n = c + glm::ivec2(dx, dy);
                if (!g.free(n.x, n.y)) continue;
                if (dx && dy && (!g.free(c.x + dx, c.y) || !g.free(c.x, c.y + dy))) continue;
                const float nc = cost[static_cast<size_t>(i)] + ((dx && dy) ? 1.4142f : 1.0f);
                if (nc < cost[idx(g, n)]) {
                    cost[idx(g, n)] = nc;
                    came[idx(g, n)] = i;
                    open.push({nc + heuristic(n), static_cast<int>(idx(g, n))});
                }
            }
        return true;
    }
    // The cells from `from` to `to`, or empty when there is no way.
    std::vector<glm::ivec2> path(const Grid& g) const {
        if (came[idx(g, to)] < 0 && from != to) return {};
        std::vector<glm::ivec2> cells;
        for (int i = static_cast<int>(idx(g, to)); i >= 0; i = came[static_cast<size_t>(i)]) {
            cells.push_back({i % g.w, i / g.w});
            if (glm::ivec2(i % g.w, i / g.w) == from) break;
        }
        std::reverse(cells.begin(), cells.end());
        return cells;
    }
};

Parking* bayOf(GameManager& gm) {
    if (!gm.levelManager) return nullptr;
    return gm.levelManager->object().GetComponentInChildren<Parking>();
}

FinishLine* finishOf(GameManager& gm) {
    if (!gm.levelManager) return nullptr;
    return gm.levelManager->object().GetComponentInChildren<FinishLine>();
}

constexpr float kStep = 0.1f;        // metres between the poses a manoeuvre is checked at
constexpr int kPointEvery = 5;       // poses per driven point (0.5 m)
constexpr float kLeadIn = 6.0f;      // straight, forwards, before a manoeuvre that backs in
constexpr float kWideMargin = 0.4f;  // kept from obstacles along a manoeuvre where the bay allows it
constexpr float kCloseMargin = 0.12f;

// A pose of the vehicle's origin on the ground; the heading in radians (0 faces +Z, + turns left).
struct Pose2 {
    glm::vec2 p;
    float h = 0.0f;
};

glm::vec2 facing(float h) {
    return {std::sin(h), std::cos(h)};
}

// The vehicle's origin while its rear axle runs `length` metres with a steering of `bend` (1/radius
// of the axle's circle, + to the left), `way` +1 forwards or -1 backwards. Going backwards with the
// same steering turns the other way, as a car does.
std::vector<Pose2> trace(Pose2 from, float length, float bend, float way, float rearAxle) {
    std::vector<Pose2> out{from};
    glm::vec2 axle = from.p + facing(from.h) * rearAxle;
    float h = from.h;
    const int n = std::max(1, static_cast<int>(std::ceil(length / kStep)));
    const float ds = length / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        const float turn = bend * ds * way;
        axle += facing(h + turn * 0.5f) * (ds * way);
        h += turn;
        out.push_back({axle - facing(h) * rearAxle, h});
    }
    return out;
}

void append(std::vector<Pose2>& to, const std::vector<Pose2>& more) {
    to.insert(to.end(), more.begin() + (to.empty() ? 0 : 1), more.end());
}

// The legs after the grid path, as poses to check against the obstacles: the first is driven
// forwards from its first pose, where the grid path ends.
struct Manoeuvre {
    const char* name;
    std::vector<std::vector<Pose2>> legs;
    std::vector<bool> reverse;
    bool closeOnly = false;  // tried only when no way keeps the wide margin
    glm::vec2 entry() const { return legs.front().front().p; }
};

// Straight in, nose first, on a run of `run` metres.
Manoeuvre straightIn(Pose2 bay, float run, float rearAxle) {
    const glm::vec2 along = facing(bay.h);
    return {"straight in", {trace({bay.p - along * run, bay.h}, run + 0.4f, 0.0f, 1.0f, rearAxle)}, {false}};
}

// Past the bay along the aisle, then backing round a quarter turn of `radius` into a straight
// reverse of `run` metres. The turn is worked out backwards from the end of that run; `side` picks
// which way along the aisle the vehicle passes the bay.
Manoeuvre backIn(Pose2 bay, float run, float radius, float side, float rearAxle) {
    const glm::vec2 along = facing(bay.h);
    const Pose2 mouth{bay.p + along * run, bay.h};
    std::vector<Pose2> turn = trace(mouth, radius * glm::half_pi<float>(), side / radius, 1.0f, rearAxle);
    std::reverse(turn.begin(), turn.end());
    const Pose2 t = turn.front();
    std::vector<Pose2> back = turn;
    append(back, trace(mouth, run + 0.4f, 0.0f, -1.0f, rearAxle));
    return {"backing in",
            {trace({t.p - facing(t.h) * kLeadIn, t.h}, kLeadIn, 0.0f, 1.0f, rearAxle), back},
            {false, true}};
}

// Round a quarter turn of `radius` into `to` after a short straight, for where there is no room
// to come in straight; `side` picks the way it turns. Worked out backwards from the end, as
// backing in is.
Manoeuvre turnIn(Pose2 to, float radius, float side, float rearAxle) {
    constexpr float kRunUp = 7.0f;
    std::vector<Pose2> arc = trace(to, radius * glm::half_pi<float>(), side / radius, -1.0f, rearAxle);
    std::reverse(arc.begin(), arc.end());
    const Pose2 t = arc.front();
    std::vector<Pose2> leg = trace({t.p - facing(t.h) * kRunUp, t.h}, kRunUp, 0.0f, 1.0f, rearAxle);
    append(leg, arc);
    return {"turning in", {leg}, {false}};
}

// Alongside the space, `offset` metres out, then a reverse S of two equal arcs into it; `side` is
// the way the first arc of the S, worked out backwards from the bay, turns.
Manoeuvre reverseS(Pose2 bay, float offset, float radius, float side, float rearAxle) {
    const float angle = std::acos(std::clamp(1.0f - offset / (2.0f * radius), -1.0f, 1.0f));
    std::vector<Pose2> s = trace(bay, radius * angle, side / radius, 1.0f, rearAxle);
    append(s, trace(s.back(), radius * angle, -side / radius, 1.0f, rearAxle));
    std::reverse(s.begin(), s.end());
    const Pose2 t = s.front();
    return {"reverse S",
            {trace({t.p - facing(t.h) * kLeadIn, t.h}, kLeadIn, 0.0f, 1.0f, rearAxle), s},
            {false, true}};
}

// What the steps of a plan cost, in work units of about one distance from a point to an obstacle.
constexpr int kGatherWork = 1500;    // reading the scene's obstacles: a frame of its own by default
constexpr int kGlanceWork = 3;       // a first look at an obstacle from a pose, which most end at
constexpr int kManoeuvreWork = 400;  // tracing one manoeuvre
constexpr int kExpandWork = 16;      // taking one cell from the search's open list, and its neighbours
constexpr int kStaleWork = 2;        // passing over one reached more cheaply since it was listed
constexpr int kCellsPerWork = 8;     // cells set up per unit

int rowWork(int cells) {
    return 1 + cells / kCellsPerWork;
}

// A frame's share of planning. A step is taken only while the budget still holds the most it can
// cost; the first step of a frame always is, so a plan always moves on.
struct Work {
    int budget = 0, spent = 0;
    bool fits(int most) const { return spent == 0 || spent + most <= budget; }
};

// The points of the vehicle's body that are checked against obstacles, about 0.3 m apart.
struct Body {
    float halfWidth = 0, halfLength = 0, reach = 0;
    int nx = 1, nz = 1;
    explicit Body(const Autopilot::Build& b)
        : halfWidth(b.halfWidth),
          halfLength(b.halfLength),
          reach(std::sqrt(b.halfWidth * b.halfWidth + b.halfLength * b.halfLength)),
          nx(static_cast<int>(std::ceil(b.halfWidth * 2.0f / 0.3f))),
          nz(static_cast<int>(std::ceil(b.halfLength * 2.0f / 0.3f))) {}
    Body() = default;
    int points() const { return (nx + 1) * (nz + 1); }
};

// Whether the body at `pose`, grown by `margin`, stays clear of `o`; `work` counts the distances taken.
bool bodyClear(const Pose2& pose, const Footprint& o, const Body& b, float margin, int& work) {
    work += kGlanceWork;
    if (o.distance(pose.p) > b.reach + margin) return true;
    const glm::vec2 f = facing(pose.h), left(f.y, -f.x);
    // A footprint's distance changes at most sqrt 2 times as fast as the point moves, so points of a
    // row nearer than what is spare of one already taken are clear as well and are skipped.
    const float spacing = 2.0f * b.halfLength / static_cast<float>(b.nz) * 1.4143f;
    for (int i = 0; i <= b.nx; ++i) {
        const float x = b.halfWidth * (2.0f * static_cast<float>(i) / static_cast<float>(b.nx) - 1.0f);
        for (int k = 0; k <= b.nz;) {
            const float z = b.halfLength * (2.0f * static_cast<float>(k) / static_cast<float>(b.nz) - 1.0f);
            const float d = o.distance(pose.p + left * x + f * z);
            ++work;
            if (d < margin) return false;
            k += 1 + static_cast<int>(
                         std::min(std::max(0.0f, d - margin - 1e-3f) / spacing, static_cast<float>(b.nz)));
        }
    }
    return true;
}

// Points of the vehicle's origin, or of its rear axle (shifted by `axle` along the vehicle).
std::vector<glm::vec2> points(const std::vector<Pose2>& poses, float axle = 0.0f) {
    std::vector<glm::vec2> out;
    const auto at = [&](const Pose2& q) { return q.p + facing(q.h) * axle; };
    for (size_t i = 0; i < poses.size(); i += kPointEvery) out.push_back(at(poses[i]));
    if ((poses.size() - 1) % kPointEvery) out.push_back(at(poses.back()));
    return out;
}

// Seconds to cover `s` metres from `v0` m/s, speeding up at `accel` m/s² to `top` m/s.
float travelTime(float s, float v0, float top, float accel) {
    if (s <= 0.0f) return 0.0f;
    top = std::max(top, 0.3f);
    if (v0 >= top) return s / top;
    const float ta = (top - v0) / accel, sa = (v0 + top) * 0.5f * ta;
    if (s <= sa) return (std::sqrt(v0 * v0 + 2.0f * accel * s) - v0) / accel;
    return ta + (s - sa) / top;
}
// What parking throttle does from a standstill, bounded both ways: reaching the arm is reckoned
// early and clearing it late, so that a window found good stays good while the vehicle drives it.
constexpr float kQuickAccel = 3.0f, kSlowAccel = 0.8f;

}  // namespace

float Autopilot::holdBack(const Leg& leg, float top, float speed) {
    const std::vector<glm::vec2>& path = leg.points;
    // Path points are 0.5 m apart; what leads and trails the followed point in this gear.
    const auto along = [&](size_t k) { return static_cast<float>(k - progress_) * 0.5f; };
    const float lead = leg.reverse ? build_.halfLength + build_.rearAxle : build_.halfLength;
    const float trail = leg.reverse ? build_.halfLength - build_.rearAxle : build_.halfLength;
    const size_t ahead = std::min(path.size(), progress_ + 60);  // 30 m
    float hold = 1e9f;
    const char* why = nullptr;

    // A barrier whose arm will not be up from the moment the vehicle reaches it until it is
    // through: wait a little short of the arm for a window that fits.
    for (Barrier* b : scene().findComponents<Barrier>()) {
        if (!b->isActiveAndEnabled()) continue;
        SceneObject& gate = b->object();
        float half = 0.0f;
        for (BoxCollider* c : gate.GetComponentsInChildren<BoxCollider>())
            if (c->object().CompareTag("barrier"))
                half = std::max(half, c->size.x * std::abs(c->object().lossyScale().x) * 0.5f);
        if (half <= 0.0f) continue;
        const glm::vec2 centre = ground(gate.position());
        const glm::vec2 way = glm::normalize(ground(gate.forward()) + glm::vec2(0, 1e-6f));
        const glm::vec2 side(way.y, -way.x);
        float cross = -1.0f;
        for (size_t k = progress_; k + 1 < ahead && cross < 0.0f; ++k) {
            const float a = glm::dot(path[k] - centre, way), c = glm::dot(path[k + 1] - centre, way);
            if ((a < 0.0f) == (c < 0.0f)) continue;
            const float u = a / (a - c);
            const glm::vec2 at = glm::mix(path[k], path[k + 1], u);
            if (std::abs(glm::dot(at - centre, side)) < half + 1.0f) cross = along(k) + 0.5f * u;
        }
        if (cross < 0.0f) continue;
        const float toArm = cross - lead - 0.25f;
        if (toArm <= 0.0f) continue;  // under it already: on through
        float swing = 0.0f;
        if (auto* a = gate.GetComponent<Animation>())
            if (const AnimationClip* up = a->findClip("Barrier Open")) swing = up->length();
        const float n = b->secondsToChange(), cycle = b->cycleTime;
        const float upAt = b->isOpen ? std::max(0.0f, swing - (cycle - n)) : n + swing;
        const float downAt = b->isOpen ? n : n + cycle;
        const bool fits = travelTime(toArm, speed, top + 0.5f, kQuickAccel) >= upAt &&
                          travelTime(cross + trail + 0.25f, speed, top * 0.85f, kSlowAccel) + 0.5f <= downAt;
        if (fits) continue;
        if (toArm - 1.5f < hold) {
            hold = std::max(0.0f, toArm - 1.5f);
            why = "Autopilot: waiting for the barrier";
        }
    }

    // A traffic car under way that will pass near the way ahead in the next seconds: stop short of
    // where it passes until it has gone by.
    const float reach =
        std::sqrt(build_.halfWidth * build_.halfWidth + build_.halfLength * build_.halfLength) +
        (leg.reverse ? -build_.rearAxle : 0.0f);
    for (const auto& [car, drive] : trafficCars(scene())) {
        if (!drive->enabled() || drive->finished()) continue;
        float its = 2.5f;
        if (auto* box = car->GetComponent<BoxCollider>())
            its = glm::length(glm::vec2(box->size.x, box->size.z)) * 0.5f;
        const float keep = reach + its + 0.6f;
        const size_t near = std::min(ahead, progress_ + 24);  // 12 m
        for (float dt = 0.0f; dt <= 6.0f; dt += 0.2f) {
            const glm::vec2 q = ground(drivenTo(*car, drive->clip, drive->time() + dt * drive->speed));
            for (size_t k = progress_; k < near; ++k)
                if (glm::length(path[k] - q) < keep) {
                    // In its way where it stands: better on than waiting to be hit.
                    if (k == progress_) break;
                    if (along(k) - 0.5f < hold) {
                        hold = std::max(0.0f, along(k) - 0.5f);
                        why = "Autopilot: giving way to traffic";
                    }
                    break;
                }
        }
    }
    const bool waiting = hold < 0.3f;
    if (waiting && !holding_ && why) logLine(why);
    holding_ = waiting;
    return hold;
}

Autopilot::Build Autopilot::measure(VehicleController& vehicle) {
    Build b;
    if (VehicleSim* sim = vehicle.sim()) {
        float front = 0.0f, rear = 1e9f;
        int steered = 0;
        for (const WheelParams& w : sim->params().wheels) {
            if (w.steered) {
                front += w.position.z;
                ++steered;
            } else {
                rear = std::min(rear, w.position.z);
            }
        }
        if (steered > 0 && rear < 1e8f) {
            b.rearAxle = rear;
            b.wheelbase = std::max(front / static_cast<float>(steered) - rear, 0.5f);
        }
    }
    SceneObject& car = vehicle.object();
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (BoxCollider* box : car.GetComponentsInChildren<BoxCollider>()) {
        if (box->isTrigger) continue;
        const glm::vec3 half = box->size * 0.5f;
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec3 local(corner & 1 ? half.x : -half.x, corner & 2 ? half.y : -half.y,
                                  corner & 4 ? half.z : -half.z);
            const glm::vec3 p = car.inverseTransformPoint(box->object().transformPoint(box->center + local));
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    }
    if (hi.x >= lo.x) {
        b.halfWidth = std::max(hi.x, -lo.x);
        b.halfLength = std::max(hi.z, -lo.z);
        b.height = hi.y;
    }
    return b;
}

void Autopilot::Start() {
    gm_ = GameManager::Instance();
}

void Autopilot::tapStartButton() {
    GameManager* gm = gm_.get();
    if (!gm || !gm->StartPanel || !gm->StartPanel->activeInHierarchy()) return;
    for (Button* b : gm->StartPanel->GetComponentsInChildren<Button>()) {
        std::string why;
        Input& in = Engine::current().input();
        if (auto at = scene().system<UiSystem>().clickPoint(b->object().name(), in.screenSize(), &why)) {
            in.pointer({PointerEvent::Down, 8, *at});
            in.pointer({PointerEvent::Up, 8, *at});
            logLine("Autopilot: tapped " + b->object().name());
            return;
        }
    }
}

// A plan made in steps that can stop at any frame and go on in the next. Everything it reads of the
// scene is taken when it starts, so that it comes out as the plan made at once would.
struct Autopilot::Planning {
    enum class Stage { Next, Check, Frame, Fill, Raster, Clear, Begin, Search, Pull, Finish, Found, NoWay };

    bool toBay = true;
    glm::vec2 start{0.0f};
    float rear = 0.0f, clearance = 0.0f;
    Body body;
    std::vector<Footprint> obstacles;
    std::vector<std::function<Manoeuvre()>> recipes;  // the ways in, in the order they are tried
    std::vector<Manoeuvre> made;                      // those traced so far
    std::vector<bool> wide;                           // of those, the ones clear by the wide margin
    glm::vec2 goal{0.0f};

    Stage stage = Stage::Next;
    bool closePass = false;  // the ways that keep only the close margin, after every wide one
    size_t way = 0, leg = 0, pose = 0, obstacle = 0;
    Grid grid;
    int row = 0, keepIndex = 0;
    CellBox box;
    bool boxed = false;
    Search search;
    std::vector<glm::ivec2> cells;
    std::vector<glm::vec2> corners;
    size_t pullFrom = 0, pullTo = 0;
    std::vector<Leg> legs;

    // Works until the plan is found or there is none, or the budget is spent.
    void advance(Work& work) {
        while (stage != Stage::Found && stage != Stage::NoWay)
            if (!step(work)) return;
    }

  private:
    const Manoeuvre& current() const { return made[way]; }
    float keep() const { return keepIndex == 0 ? clearance + 0.7f : clearance; }
    void nextWay() {
        ++way;
        stage = Stage::Next;
    }

    // One step; false when it does not fit in what is left of the budget.
    bool step(Work& work) {
        switch (stage) {
            case Stage::Next: {
                if (way == recipes.size()) {
                    if (closePass) {
                        stage = Stage::NoWay;
                        return true;
                    }
                    closePass = true;
                    way = 0;
                    return true;
                }
                if (way == made.size()) {
                    if (!work.fits(kManoeuvreWork)) return false;
                    made.push_back(recipes[way]());
                    wide.push_back(false);
                    work.spent += kManoeuvreWork;
                }
                // Wide first, so that an open bay is not entered by a close shave.
                if (closePass ? wide[way] : current().closeOnly) {
                    ++way;
                    return true;
                }
                leg = pose = obstacle = 0;
                stage = Stage::Check;
                return true;
            }
            case Stage::Check: {
                const Manoeuvre& m = current();
                if (leg == m.legs.size()) {
                    if (!closePass) wide[way] = true;
                    stage = Stage::Frame;
                    return true;
                }
                if (obstacle == obstacles.size()) {
                    obstacle = 0;
                    if (++pose == m.legs[leg].size()) {
                        pose = 0;
                        ++leg;
                    }
                    return true;
                }
                if (!work.fits(kGlanceWork + body.points())) return false;
                const bool clear = bodyClear(m.legs[leg][pose], obstacles[obstacle], body,
                                             closePass ? kCloseMargin : kWideMargin, work.spent);
                ++obstacle;
                if (!clear) nextWay();
                return true;
            }
            case Stage::Frame: {
                // The grid spans the car, the goal and the manoeuvre, and 15 m round them.
                size_t poses = 0;
                for (const auto& l : current().legs) poses += l.size();
                if (!work.fits(static_cast<int>(poses))) return false;
                glm::vec2 lo = glm::min(start, goal), hi = glm::max(start, goal);
                for (const auto& l : current().legs)
                    for (const Pose2& q : l) {
                        lo = glm::min(lo, q.p);
                        hi = glm::max(hi, q.p);
                    }
                lo -= glm::vec2(15.0f);
                hi += glm::vec2(15.0f);
                grid = Grid{};
                grid.origin = lo;
                grid.w = static_cast<int>((hi.x - lo.x) / kCell) + 1;
                grid.h = static_cast<int>((hi.y - lo.y) / kCell) + 1;
                const size_t n = static_cast<size_t>(grid.w) * static_cast<size_t>(grid.h);
                grid.near.reserve(n);
                search.cost.clear();
                search.cost.reserve(n);
                search.came.clear();
                search.came.reserve(n);
                work.spent += static_cast<int>(poses);
                keepIndex = row = 0;
                stage = Stage::Fill;
                return true;
            }
            case Stage::Fill: {
                // A row at a time, the search's cells with it; the obstacles' distances only once.
                if (!work.fits(rowWork(grid.w))) return false;
                const size_t n = static_cast<size_t>(grid.w);
                if (keepIndex == 0) grid.near.insert(grid.near.end(), n, kFar);
                search.cost.insert(search.cost.end(), n, kFar);
                search.came.insert(search.came.end(), n, -1);
                work.spent += rowWork(grid.w);
                if (++row == grid.h) {
                    obstacle = 0;
                    boxed = false;
                    stage = keepIndex == 0 ? Stage::Raster : Stage::Begin;
                }
                return true;
            }
            case Stage::Raster: {
                if (obstacle == obstacles.size()) {
                    stage = Stage::Clear;
                    return true;
                }
                // Only the cells that the widest keep can block.
                if (!boxed) {
                    box = cellsNear(grid, obstacles[obstacle], clearance + 0.7f);
                    row = box.y0;
                    boxed = true;
                }
                if (row > box.y1 || box.x1 < box.x0) {
                    ++obstacle;
                    boxed = false;
                    return true;
                }
                const int n = box.x1 - box.x0 + 1;
                if (!work.fits(n)) return false;
                const Footprint& f = obstacles[obstacle];
                for (int x = box.x0; x <= box.x1; ++x) {
                    float& d = grid.near[static_cast<size_t>(row * grid.w + x)];
                    d = std::min(d, f.distance(grid.centre({x, row})));
                }
                work.spent += n;
                ++row;
                return true;
            }
            case Stage::Clear: {
                // The car's own cell and the manoeuvre's first leg, which is checked already, are
                // never blocked by the margin the grid keeps.
                const std::vector<Pose2>& first = current().legs.front();
                if (!work.fits(1 + static_cast<int>(first.size()))) return false;
                const auto clear = [&](glm::vec2 p) {
                    const glm::ivec2 c = grid.cell(p);
                    if (grid.inside(c.x, c.y)) grid.near[static_cast<size_t>(c.y * grid.w + c.x)] = kFar;
                };
                clear(start);
                for (const Pose2& q : first) clear(q.p);
                work.spent += 1 + static_cast<int>(first.size());
                stage = Stage::Begin;
                return true;
            }
            case Stage::Begin:
                if (!work.fits(1)) return false;
                // Wide of the obstacles first, so corners are not cut; closer only when there is no
                // other way.
                grid.keep = keep();
                search.begin(grid, grid.cell(start), grid.cell(current().entry()));
                work.spent += 1;
                stage = Stage::Search;
                return true;
            case Stage::Search: {
                if (!search.done) {
                    if (!work.fits(kExpandWork)) return false;
                    work.spent += search.expand(grid) ? kExpandWork : kStaleWork;
                    return true;
                }
                if (!work.fits(rowWork(grid.w + grid.h))) return false;
                cells = search.path(grid);
                work.spent += rowWork(grid.w + grid.h);
                if (!cells.empty()) {
                    corners.assign(1, start);
                    pullFrom = 0;
                    pullTo = cells.size() - 1;
                    stage = Stage::Pull;
                } else if (keepIndex == 0) {
                    keepIndex = 1;
                    row = 0;
                    search.cost.clear();
                    search.came.clear();
                    stage = Stage::Fill;
                } else {
                    nextWay();
                }
                return true;
            }
            case Stage::Pull: {
                // Pull the string: keep only the corners the grid needs.
                if (pullFrom + 1 >= cells.size()) {
                    corners.back() = current().entry();
                    stage = Stage::Finish;
                    return true;
                }
                const glm::vec2 a = grid.centre(cells[pullFrom]), b = grid.centre(cells[pullTo]);
                if (pullTo > pullFrom + 1) {
                    const int most = Grid::lineSteps(a, b) + 1;
                    if (!work.fits(most)) return false;
                    work.spent += most;
                    if (!grid.lineFree(a, b)) {
                        --pullTo;
                        return true;
                    }
                }
                corners.push_back(b);
                pullFrom = pullTo;
                pullTo = cells.size() - 1;
                return true;
            }
            case Stage::Finish: {
                const Manoeuvre& m = current();
                int most = 0;
                for (size_t k = 0; k + 1 < corners.size(); ++k)
                    most += Grid::lineSteps(corners[k], corners[k + 1]);
                for (const auto& l : m.legs) most += static_cast<int>(l.size());
                if (!work.fits(most)) return false;
                legs.assign(1, Leg{});
                std::vector<glm::vec2>& lead = legs.front().points;
                for (size_t k = 0; k + 1 < corners.size(); ++k) {
                    const float len = glm::length(corners[k + 1] - corners[k]);
                    const int n = std::max(1, static_cast<int>(len / 0.5f));
                    for (int s = 0; s < n; ++s)
                        lead.push_back(glm::mix(corners[k], corners[k + 1],
                                                static_cast<float>(s) / static_cast<float>(n)));
                }
                const std::vector<glm::vec2> run0 = points(m.legs.front());
                lead.insert(lead.end(), run0.begin(), run0.end());
                // Backing up, the rear axle leads: its own path is the one followed.
                for (size_t k = 1; k < m.legs.size(); ++k)
                    legs.push_back({points(m.legs[k], m.reverse[k] ? rear : 0.0f), m.reverse[k]});
                work.spent += most;
                stage = Stage::Found;
                return true;
            }
            case Stage::Found:
            case Stage::NoWay:
                return false;
        }
        return false;
    }
};

// Reads what the plan is made for and lists the ways in; nothing when there is nothing to plan for.
std::shared_ptr<Autopilot::Planning> Autopilot::beginPlan() {
    GameManager* gm = gm_.get();
    VehicleController* vc = driven();
    if (!gm || !vc) return nullptr;
    SceneObject& car = vc->object();
    build_ = measure(*vc);
    const std::optional<Target> aim = target();
    if (!aim) return nullptr;
    const bool bay = aim->bay;
    auto p = std::make_shared<Planning>();
    p->toBay = step_ == Step::Park && bayOf(*gm);
    p->start = ground(car.position());
    const glm::vec2 along = facing(aim->heading);
    const Pose2 goal{ground(aim->at), aim->heading};
    p->goal = goal.p;
    // Long enough for the whole vehicle to come in straight.
    const float run = std::max(kApproach, build_.halfLength + build_.wheelbase + 2.0f);
    // Turns at most of the lock, so that the steering has some left to correct with.
    const float lock = glm::radians(vc ? vc->tuning.maxSteerLowDeg : 38.0f) * 0.8f;
    const float radius = build_.wheelbase / std::tan(lock);
    const float rear = build_.rearAxle;
    p->rear = rear;
    p->clearance = build_.halfWidth + margin;
    p->body = Body(build_);
    p->obstacles = footprints(scene(), car, aim->at.y, build_.height,
                              car.GetComponent<Forklifter>() != nullptr, aim->ramp);

    // The ways in, in the order they are tried: nose first where the bay's mouth is open, else
    // backing in round a turn, else a reverse S from alongside. A tight bay, which only the close
    // margin passes, is entered on a longer straight where there is room, as a crooked entry has
    // nothing to spare. A ramp is met straight short of its foot, where its kerbs do not yet close
    // in, else turned onto.
    auto& all = p->recipes;
    const Pose2 straight{aim->ramp ? goal.p - along * (build_.halfLength + 2.0f) : goal.p, goal.h};
    all.push_back([=] {
        Manoeuvre m = straightIn(straight, run + 4.0f, rear);
        m.closeOnly = true;
        return m;
    });
    all.push_back([=] { return straightIn(straight, run, rear); });
    const float tight = build_.wheelbase / std::tan(lock * 1.12f);
    // A ramp along a wall is turned onto ending nearer its inside edge, as the front swings wide;
    // the climb steers back to its middle.
    if (aim->ramp)
        for (float shift : {0.9f, 0.5f, 0.0f})
            for (float r : {radius, tight})
                for (float side : {1.0f, -1.0f})
                    all.push_back([=] {
                        const glm::vec2 inside = glm::vec2(along.y, -along.x) * side * shift;
                        return turnIn({goal.p + inside, goal.h}, r, side, rear);
                    });
    // A finish line is crossed going forwards; only a bay is backed into.
    const float nearer = glm::dot(p->start - goal.p, glm::vec2(along.y, -along.x)) >= 0.0f ? 1.0f : -1.0f;
    if (bay) {
        // Backing in, the bay is passed coming from the car's side first.
        for (float r : {run, run - 2.0f})
            for (float side : {-nearer, nearer})
                all.push_back([=] { return backIn(goal, r, radius * 1.1f, side, rear); });
        // A reverse S is tried out further and on a tighter lock, and ending nearer either car, until
        // one clears both cars.
        for (float r : {radius, tight})
            for (float shift : {0.0f, -0.5f, 0.5f})
                for (float offset : {2.2f, 2.6f, 3.0f})
                    for (float side : {1.0f, -1.0f})
                        all.push_back([=] {
                            return reverseS({goal.p + along * shift, goal.h}, offset, r, side, rear);
                        });
    }
    return p;
}

void Autopilot::planSome() {
    Work work{std::max(planBudget, 1), 0};
    if (!*planning_) {
        planFrames_ = 0;
        *planning_ = beginPlan();
        if (!*planning_) {
            phase_ = Phase::Done;
            return;
        }
        work.spent = kGatherWork;
    }
    Planning& p = **planning_;
    p.advance(work);
    planWork_ = work.spent;
    ++planFrames_;
    if (p.stage == Planning::Stage::Found) {
        legs_ = std::move(p.legs);
        leg_ = progress_ = 0;
        arrived_ = false;
        logLine(std::string("Autopilot: ") + p.made[p.way].name);
        phase_ = Phase::Drive;
        size_t n = 0;
        for (const Leg& l : legs_) n += l.points.size();
        logLine("Autopilot: path of " + std::to_string(n) + " points in " + std::to_string(legs_.size()) +
                (legs_.size() == 1 ? " leg" : " legs"));
    } else if (p.stage == Planning::Stage::NoWay) {
        if (step_ != Step::Park)
            logLine("Autopilot: no way to the level's mechanism from here");
        else
            logLine(p.toBay ? "Autopilot: no way to the bay from here"
                            : "Autopilot: no way to the finish line from here");
        phase_ = Phase::Done;
    } else {
        return;
    }
    planning_->reset();
}

VehicleInput Autopilot::drive(VehicleController& vc, float dt) {
    SceneObject& car = vc.object();
    const Leg& leg = legs_[leg_];
    const glm::vec3 axle = car.transformPoint({0.0f, 0.0f, build_.rearAxle});
    const glm::vec2 pos = ground(leg.reverse ? axle : car.position());
    const std::vector<glm::vec2>& path = leg.points;
    const bool last = leg_ + 1 == legs_.size();
    const float way = leg.reverse ? -1.0f : 1.0f;
    // Closest point ahead on the path, then the point a lookahead further on.
    float best = 1e30f;
    for (size_t k = progress_; k < path.size() && k < progress_ + 40; ++k) {
        const float d = glm::length(path[k] - pos);
        if (d < best) {
            best = d;
            progress_ = k;
        }
    }
    const float remaining = static_cast<float>(path.size() - 1 - progress_) * 0.5f;
    // A longer wheelbase looks further ahead, or it weaves; backing up, where the turns of an S
    // follow close on each other, it looks nearer, or it would cut the S to a straight line.
    const float reach = std::max(1.0f, build_.wheelbase / 2.55f);
    const float lookahead = leg.reverse ? std::clamp(remaining, 1.0f * reach, 1.6f * reach)
                                        : std::clamp(remaining, 1.5f * reach, 3.2f * reach);
    size_t target = progress_;
    while (target + 1 < path.size() && glm::length(path[target] - pos) < lookahead) ++target;
    // Pure pursuit from the rear axle, which is what the front wheels turn the vehicle about. A
    // steering angle turns it about the same centre in either gear, so one formula serves both.
    const glm::vec3 local =
        car.inverseTransformDirection(glm::vec3(path[target].x, 0, path[target].y) - axle);
    const float l2 = std::max(local.x * local.x + local.z * local.z, 0.25f);
    const float delta = std::atan2(2.0f * build_.wheelbase * local.x, l2);  // + turns left (+X is the left)
    const float maxSteer = glm::radians(vc.tuning.maxSteerLowDeg);
    VehicleInput in;
    in.gear = leg.reverse ? Gear::Reverse : Gear::Drive;
    in.steer = std::clamp(-delta / maxSteer, -1.0f, 1.0f);
    const float v = vc.speedKmh() * way;  // along the leg
    float wanted = remaining < 6.0f || leg.reverse ? finalKmh : cruiseKmh;
    const float hold = holdBack(leg, wanted / 3.6f, std::max(v, 0.0f) / 3.6f);
    if (hold < 5.0f) wanted = std::min(wanted, finalKmh);  // creeps up to where it waits
    if (hold < 0.3f) {
        in.brake = 1.0f;
    } else if (remaining < 0.3f || (remaining < 1.0f && local.z * way < 0.0f)) {
        // A load on the tines slides off at a hard stop.
        in.brake = car.GetComponent<Forklifter>() ? 0.35f : 1.0f;
        // At a stop between legs: on with the next, the other way.
        if (!last && std::abs(v) < 0.3f) {
            ++leg_;
            progress_ = 0;
        } else if (last && std::abs(v) < 0.3f) {
            arrived_ = true;
        }
    } else if (v < wanted) {
        in.throttle = std::clamp(0.25f + (wanted - v) * 0.08f, 0.0f, 0.7f);
    } else if (v > wanted + 1.5f) {
        in.brake = 0.4f;
    }
    // Not moving although it should: back off the way it came, steering the other way, then replan.
    if (in.throttle > 0.0f && std::abs(v) < 0.4f)
        stuckTime_ += dt;
    else
        stuckTime_ = 0.0f;
    if (stuckTime_ > 1.5f) {
        stuckTime_ = 0.0f;
        recoverTime_ = 1.6f;
        recoverSteer_ = -in.steer;
        recoverReverse_ = !leg.reverse;
        phase_ = Phase::Recover;
    }
    return in;
}

void Autopilot::Update() {
    GameManager* gm = gm_.get();
    if (!gm) return;
    tapCooldown_ -= ts::time().unscaledDeltaTime;
    if (phase_ == Phase::WaitPanel) {
        if (gm->StartPanel && gm->StartPanel->activeInHierarchy() && tapCooldown_ <= 0.0f) {
            tapStartButton();
            tapCooldown_ = 0.5f;
        }
        if (gm->clockRunning()) chooseStep();
    }
    planWork_ = 0;
    if (phase_ == Phase::Act && !gm->ended()) act();
    if (phase_ == Phase::Plan && readyToPlan()) planSome();
}

void Autopilot::FixedUpdate() {
    GameManager* gm = gm_.get();
    VehicleController* vc = driven();
    if (!vc) return;
    if (gm->ended() || phase_ == Phase::Done) {
        VehicleInput stop;
        stop.brake = 1.0f;
        vc->setInputOverride(stop);
        return;
    }
    // A turntable has taken the controller: ride it out, then plan again from where it leaves us.
    if (!vc->enabled()) {
        if (phase_ != Phase::Ride && phase_ != Phase::WaitPanel) {
            planning_->reset();
            phase_ = Phase::Ride;
            logLine("Autopilot: riding the turntable");
        }
        return;
    }
    if (phase_ == Phase::Ride) {
        turned_ = true;
        chooseStep();
    }
    const float dt = ts::time().deltaTime;
    if (phase_ == Phase::Drive) {
        VehicleInput in = drive(*vc, dt);
        // The switch is offered as soon as the car is in the zone: stop there.
        if (step_ == Step::ToZone && phase_ == Phase::Drive && gm->uiManager &&
            gm->uiManager->carSwitchButton && gm->uiManager->carSwitchButton->object().activeInHierarchy()) {
            in.throttle = 0.0f;
            in.brake = 1.0f;
            if (std::abs(vc->speedKmh()) < 0.3f) arrived_ = true;
        }
        vc->setGear(in.gear);  // the HUD shows the gear it drives in
        vc->setInputOverride(in);
        if (arrived_ && phase_ == Phase::Drive && step_ == Step::ToRamp) {
            climb();
        } else if (arrived_ && phase_ == Phase::Drive && step_ == Step::Climb) {
            chooseStep();  // a floor nearer the bay: what is left is planned from here
        } else if (arrived_ && phase_ == Phase::Drive && step_ != Step::Park) {
            static const std::pair<Step, Step> next[] = {
                {Step::ToLift, Step::LiftButton},       {Step::LiftShuffle, Step::LiftButton},
                {Step::ToElevator, Step::ElevatorRide}, {Step::ToZone, Step::Switch},
                {Step::Deliver, Step::SwitchBack},      {Step::Turntable, Step::Turntable}};
            // Past a turntable's centre the disc has taken the car; stopped short of it, it waits.
            for (const auto& [from, to] : next)
                if (step_ == from) {
                    step_ = to;
                    break;
                }
            phase_ = Phase::Act;
            stepTime_ = 0.0f;
        }
    } else if (phase_ == Phase::Recover) {
        VehicleInput back;
        back.gear = recoverReverse_ ? Gear::Reverse : Gear::Drive;
        back.throttle = 0.5f;
        back.steer = recoverSteer_;
        vc->setInputOverride(back);
        recoverTime_ -= dt;
        if (recoverTime_ <= 0.0f) {
            ++replans_;
            phase_ = replans_ > 8 ? Phase::Done : Phase::Plan;
            if (phase_ == Phase::Done) logLine("Autopilot: gave up");
            // Off the lift and on again has no plan to make: it is tried again from where it stands.
            if (phase_ == Phase::Plan && step_ == Step::LiftShuffle) shuffle();
            // Nor has a ramp: the climb goes on along its middle from where the vehicle is.
            if (phase_ == Phase::Plan && step_ == Step::Climb) climb();
        }
    } else {
        VehicleInput hold;
        hold.brake = 1.0f;
        vc->setInputOverride(hold);
    }
}

// ---- the level's mechanisms -----------------------------------------------------------------------

namespace {

template <class T>
T* inLevel(GameManager& gm) {
    return gm.levelManager ? gm.levelManager->object().GetComponentInChildren<T>() : nullptr;
}

bool shown(const Ref<Button>& b) {
    return b && b->object().activeInHierarchy();
}

// The floor's length along the way, from its solid box.
float floorLength(SceneObject& platform) {
    for (BoxCollider* box : platform.GetComponents<BoxCollider>())
        if (!box->isTrigger) return box->size.z * std::abs(platform.lossyScale().z);
    return 6.5f;
}

SceneObject* elevatorPlatform(GameManager& gm) {
    Elivator* e = inLevel<Elivator>(gm);
    return e && e->animation ? &e->animation->object() : nullptr;
}

// Points 0.5 m apart from `a` to `b`, both included.
std::vector<glm::vec2> pointsAlong(glm::vec2 a, glm::vec2 b) {
    std::vector<glm::vec2> out;
    const int n = std::max(1, static_cast<int>(glm::length(b - a) / 0.5f));
    for (int i = 0; i <= n; ++i) out.push_back(glm::mix(a, b, static_cast<float>(i) / static_cast<float>(n)));
    return out;
}

}  // namespace

VehicleController* Autopilot::driven() const {
    if (second_) return second_.get();
    GameManager* gm = gm_.get();
    return gm ? gm->playerCarController.get() : nullptr;
}

void Autopilot::chooseStep() {
    phase_ = Phase::Plan;
    step_ = Step::Park;
    stepTime_ = 0.0f;
    GameManager* gm = gm_.get();
    if (!gm) return;
    if (!delivered_ && inLevel<MoveableCar>(*gm)) {
        // Spawned in the zone, the switch is on offer already.
        const bool offered = gm->uiManager && shown(gm->uiManager->carSwitchButton);
        step_ = offered ? Step::Switch : Step::ToZone;
        if (offered) phase_ = Phase::Act;
    } else if (!turned_ && inLevel<RotatingDisc>(*gm)) {
        step_ = Step::Turntable;
    } else if (Parking* bay = bayOf(*gm); bay && bay->object().position().y > 0.3f &&
                                          (inLevel<VerticalLift>(*gm) || elevatorPlatform(*gm))) {
        step_ = inLevel<VerticalLift>(*gm) ? Step::ToLift : Step::ToElevator;
    } else if (const std::optional<RampWay> way = nextRamp()) {
        ramp_ = *way;
        step_ = Step::ToRamp;
    }
    if (step_ != Step::Park)
        logLine("Autopilot: using the level's " + std::string(step_ == Step::Turntable    ? "turntable"
                                                              : step_ == Step::ToLift     ? "lift"
                                                              : step_ == Step::ToElevator ? "elevator"
                                                              : step_ == Step::ToRamp     ? "ramp"
                                                                                      : "second vehicle"));
}

// A drivable slab that slopes, from its end at the driven vehicle's floor to its end nearer the
// bay's; the nearest such, when the bay is on another floor.
std::optional<Autopilot::RampWay> Autopilot::nextRamp() {
    GameManager* gm = gm_.get();
    VehicleController* vc = driven();
    Parking* bay = gm ? bayOf(*gm) : nullptr;
    if (!bay || !vc || !gm->levelManager) return std::nullopt;
    const glm::vec3 car = vc->object().position();
    const float goal = bay->object().position().y;
    if (std::abs(goal - car.y) < 0.5f) return std::nullopt;
    std::optional<RampWay> best;
    float nearest = 1e30f;
    for (BoxCollider* box : gm->levelManager->object().GetComponentsInChildren<BoxCollider>()) {
        SceneObject& o = box->object();
        if (box->isTrigger || !box->isActiveAndEnabled() || !o.CompareTag("Drivable")) continue;
        // The middle of its top at either end.
        const glm::vec3 half = box->size * 0.5f;
        RampWay w{o.transformPoint(box->center + glm::vec3(0.0f, half.y, -half.z)),
                  o.transformPoint(box->center + glm::vec3(0.0f, half.y, half.z)), Ref<SceneObject>(&o)};
        if (std::abs(w.to.y - w.from.y) < 0.5f) continue;  // a floor
        if (std::abs(w.to.y - car.y) < std::abs(w.from.y - car.y)) std::swap(w.from, w.to);
        if (std::abs(w.from.y - car.y) > 0.6f) continue;                     // not from this floor
        if (std::abs(goal - w.to.y) >= std::abs(goal - w.from.y)) continue;  // away from the bay
        if (const float d = glm::length(ground(w.from - car)); d < nearest) {
            nearest = d;
            best = w;
        }
    }
    return best;
}

// Along the ramp's middle and on over its far end until all of the vehicle stands on the floor
// there. No plan is made for it: the ramp is the way.
void Autopilot::climb() {
    VehicleController* vc = driven();
    if (!vc) return;
    const glm::vec2 a = ground(ramp_.from), b = ground(ramp_.to);
    const glm::vec2 along = glm::normalize(b - a + glm::vec2(0.0f, 1e-6f));
    // From abreast of the vehicle, so that it steers onto the middle rather than back to the foot.
    const glm::vec2 from = a + along * glm::dot(ground(vc->object().position()) - a, along);
    legs_ = {Leg{pointsAlong(from, b + along * (build_.halfLength + 0.5f)), false}};
    leg_ = progress_ = 0;
    arrived_ = false;
    step_ = Step::Climb;
    phase_ = Phase::Drive;
    logLine(ramp_.to.y > ramp_.from.y ? "Autopilot: up the ramp" : "Autopilot: down the ramp");
}

std::optional<Autopilot::Target> Autopilot::target() {
    GameManager* gm = gm_.get();
    if (!gm) return std::nullopt;
    const auto pose = [](SceneObject& o, float ahead, bool bay) {
        const glm::vec2 along = glm::normalize(ground(o.forward()) + glm::vec2(0, 1e-6f));
        Target t;
        t.at = o.position() + glm::vec3(along.x, 0.0f, along.y) * ahead;
        t.heading = std::atan2(along.x, along.y);
        t.bay = bay;
        return t;
    };
    switch (step_) {
        case Step::Turntable:
            // Past the centre, so that the car still rolls, slowly, when the disc's trigger takes it.
            if (RotatingDisc* d = inLevel<RotatingDisc>(*gm)) return pose(d->object(), 1.0f, false);
            break;
        case Step::ToLift:
            if (VerticalLift* l = inLevel<VerticalLift>(*gm)) return pose(l->object(), 0.0f, false);
            break;
        case Step::ToElevator:
            // The elevator sets off when the nose reaches the last metre of its floor.
            if (SceneObject* e = elevatorPlatform(*gm))
                return pose(*e, std::max(0.0f, floorLength(*e) * 0.5f - 0.75f - build_.halfLength), false);
            break;
        case Step::ToZone:
            if (auto* z = inLevel<PlayerCarTriger>(*gm)) return pose(z->object(), 0.0f, false);
            break;
        case Step::ToRamp: {
            // Lined up with it and a metre onto it, on the floor it starts from.
            const glm::vec2 along = glm::normalize(ground(ramp_.to - ramp_.from) + glm::vec2(0.0f, 1e-6f));
            Target t;
            t.at = ramp_.from + glm::vec3(along.x, 0.0f, along.y);
            t.heading = std::atan2(along.x, along.y);
            t.bay = false;
            t.ramp = ramp_.slope.get();
            if (t.ramp) return t;
            break;
        }
        case Step::Deliver:
            if (auto* z = inLevel<MoveableCarTriger>(*gm)) return pose(z->object(), 0.0f, false);
            break;
        default:
            break;
    }
    if (Parking* bay = bayOf(*gm)) return pose(bay->object(), 0.0f, true);
    // Over the line, the centre (where the vehicle's finish sensor sits) a little past it.
    if (FinishLine* f = finishOf(*gm)) return pose(f->object(), 2.5f, false);
    return std::nullopt;
}

// A lift or an elevator is driven onto only once it stands at the bottom.
bool Autopilot::readyToPlan() {
    GameManager* gm = gm_.get();
    if (!gm) return false;
    if (step_ == Step::ToLift)
        if (VerticalLift* l = inLevel<VerticalLift>(*gm)) {
            const Animation* a = l->GetComponent<Animation>();
            return !(a && a->isPlaying()) && l->liftPosition == LiftPosition::Down;
        }
    if (step_ == Step::ToElevator)
        if (SceneObject* e = elevatorPlatform(*gm))
            if (const Animation* a = e->GetComponent<Animation>()) return !a->isPlaying();
    return true;
}

// Off the lift onto the deck it stopped at and back on, which is what offers its buttons again.
void Autopilot::shuffle() {
    GameManager* gm = gm_.get();
    VerticalLift* lift = gm ? inLevel<VerticalLift>(*gm) : nullptr;
    VehicleController* vc = driven();
    if (!lift || !vc) return;
    SceneObject& p = lift->object();
    const glm::vec2 centre = ground(p.position());
    const glm::vec2 along = glm::normalize(ground(p.forward()) + glm::vec2(0, 1e-6f));
    const glm::vec2 off = centre + along * (floorLength(p) * 0.5f + build_.halfLength + 1.0f);
    const glm::vec2 axle = along * build_.rearAxle;
    legs_ = {Leg{pointsAlong(ground(vc->object().position()), off), false},
             Leg{pointsAlong(off + axle, centre + axle), true}};
    leg_ = progress_ = 0;
    arrived_ = false;
    step_ = Step::LiftShuffle;
    phase_ = Phase::Drive;
    logLine("Autopilot: off the lift and on again");
}

bool Autopilot::tap(const SceneObject& button) {
    if (tapCooldown_ > 0.0f) return false;
    std::string why;
    Input& in = Engine::current().input();
    const auto at = scene().system<UiSystem>().clickPoint(button.name(), in.screenSize(), &why);
    if (!at) return false;
    in.pointer({PointerEvent::Down, 8, *at});
    in.pointer({PointerEvent::Up, 8, *at});
    logLine("Autopilot: tapped " + button.name());
    tapCooldown_ = 0.5f;
    return true;
}

void Autopilot::act() {
    GameManager* gm = gm_.get();
    UIManager* ui = gm->uiManager.get();
    VehicleSceneManager* vehicles = gm->vehicleRegistry.get();
    stepTime_ += ts::time().deltaTime;
    if (stepTime_ > 30.0f || !ui) {
        logLine("Autopilot: gave up");
        phase_ = Phase::Done;
        return;
    }
    Parking* bay = bayOf(*gm);
    const float deck = bay ? bay->object().position().y : 0.0f;
    switch (step_) {
        case Step::Switch: {
            MoveableCar* other = inLevel<MoveableCar>(*gm);
            VehicleController* its = other ? other->GetComponent<VehicleController>() : nullptr;
            if (!its || !vehicles) break;
            if (vehicles->playerVehicle.get() == its) {
                second_ = its;
                const bool forks = other->vehicleType == MoveableCar::VehicleType::Forklift &&
                                   other->GetComponent<Forklifter>();
                step_ = forks ? Step::Forks : Step::Deliver;
                phase_ = forks ? Phase::Act : Phase::Plan;
                stepTime_ = 0.0f;
            } else if (shown(ui->carSwitchButton)) {
                tap(ui->carSwitchButton->object());
            }
            break;
        }
        case Step::Forks: {
            // Raised about 0.3 m under the pallet, once the forks are solid, held as a finger holds "Up".
            Forklifter* f = second_ ? second_->GetComponent<Forklifter>() : nullptr;
            SceneObject* forks = f ? f->lifter.get() : nullptr;
            bool solid = forks != nullptr;
            for (SceneObject* part : forks ? forks->children() : std::vector<SceneObject*>{})
                solid = solid && part->GetComponent<BoxCollider>();
            Input& in = Engine::current().input();
            const auto at = scene().system<UiSystem>().clickPoint("Fork Up", in.screenSize());
            if (!solid || !at) break;
            if (!pressing_) {
                in.pointer({PointerEvent::Down, 8, *at});
                pressing_ = true;
                stepTime_ = 0.0f;
                logLine("Autopilot: raising the forks");
            } else if (stepTime_ >= 1.8f) {
                in.pointer({PointerEvent::Up, 8, *at});
                pressing_ = false;
                step_ = Step::Deliver;
                phase_ = Phase::Plan;
            }
            break;
        }
        case Step::SwitchBack:
            if (vehicles && vehicles->playerVehicle.get() == gm->playerCarController.get()) {
                second_ = {};
                delivered_ = true;
                chooseStep();
            } else if (shown(ui->carSwitchButton)) {
                tap(ui->carSwitchButton->object());
            }
            break;
        case Step::LiftButton: {
            VerticalLift* lift = inLevel<VerticalLift>(*gm);
            if (!lift) break;
            const Ref<Button>& way =
                deck > lift->object().position().y ? ui->liftUpButton : ui->liftDownButton;
            if (shown(way) && tap(way->object())) {
                step_ = Step::LiftRide;
                stepTime_ = 0.0f;
            }
            break;
        }
        case Step::LiftRide: {
            VerticalLift* lift = inLevel<VerticalLift>(*gm);
            const Animation* a = lift ? lift->GetComponent<Animation>() : nullptr;
            if (!a || a->isPlaying() || stepTime_ < 0.3f) break;
            if (std::abs(lift->object().position().y - deck) < 0.3f) {
                step_ = Step::Park;
                phase_ = Phase::Plan;
            } else {
                shuffle();
            }
            break;
        }
        case Step::ElevatorRide: {
            SceneObject* e = elevatorPlatform(*gm);
            const Animation* a = e ? e->GetComponent<Animation>() : nullptr;
            if (a && !a->isPlaying() && e->position().y > deck - 0.3f) {
                step_ = Step::Park;
                phase_ = Phase::Plan;
            }
            break;
        }
        default:
            break;
    }
}

void registerAutopilotComponents() {
    ComponentRegistry::global()
        .add<Autopilot>("Autopilot")
        .field("cruiseKmh", &Autopilot::cruiseKmh)
        .field("finalKmh", &Autopilot::finalKmh)
        .field("margin", &Autopilot::margin)
        .field("planBudget", &Autopilot::planBudget);
}

}  // namespace ts
