/*
 * Measures a parked car against its bay and the obstacles round it, and turns this and the run's
 * counts into stars. A shape is a core (polygon, segment or point) plus a radius: gapBetween finds
 * the nearest points of two cores, tests whether the cores are apart and takes off the radii.
 * neighbours uses it twice, from the painted bay to decide which shapes count and from the car for
 * the gap. grade then works on what RunFacts gathers. DirectionChanges alone keeps state between
 * calls, the last way driven and the count.
 */
#include "level/report_card.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ts::report {
namespace {

constexpr float kPi = 3.14159265358979f;

glm::vec2 facing(float heading) {
    const float h = heading * kPi / 180.0f;
    return {std::sin(h), std::cos(h)};
}
// Looks mirrored because +X lies to the left of a car facing +Z: forward (0, 1) gives right (-1,
// 0).
glm::vec2 rightOf(glm::vec2 forward) {
    return {-forward.y, forward.x};
}
float cross(glm::vec2 a, glm::vec2 b) {
    return a.x * b.y - a.y * b.x;
}

glm::vec2 closestOnSegment(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    // Equal ends would divide by zero; nearestVertexToOutline passes them for a shape that is a
    // single point.
    if (len2 <= 0.0f) return a;
    return a + ab * std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
}

// The shape without its rounding: a polygon, a segment or a point.
std::vector<glm::vec2> core(const GroundShape& s) {
    if (!s.hull.empty()) return s.hull;
    if (s.a == s.b) return {s.a};
    return {s.a, s.b};
}

// Whether some axis of `p`'s edges keeps the two apart; touching is not apart.
bool separatedByEdgesOf(const std::vector<glm::vec2>& p, const std::vector<glm::vec2>& a,
                        const std::vector<glm::vec2>& b) {
    // A point has no edges to give an axis, so gapBetween compares two points itself.
    if (p.size() < 2) return false;
    std::vector<glm::vec2> axes;
    for (size_t i = 0; i < (p.size() == 2 ? 1 : p.size()); ++i) {
        const glm::vec2 e = p[(i + 1) % p.size()] - p[i];
        axes.push_back({-e.y, e.x});
        if (p.size() == 2) axes.push_back(e);  // a segment ends: its own direction parts collinear shapes
    }
    for (glm::vec2 n : axes) {
        float loA = std::numeric_limits<float>::max(), hiA = -loA, loB = loA, hiB = -loA;
        for (glm::vec2 v : a) loA = std::min(loA, glm::dot(v, n)), hiA = std::max(hiA, glm::dot(v, n));
        for (glm::vec2 v : b) loB = std::min(loB, glm::dot(v, n)), hiB = std::max(hiB, glm::dot(v, n));
        if (hiA < loB || hiB < loA) return true;
    }
    return false;
}

// Nearest pair from a vertex of `from` to the outline of `to`.
void nearestVertexToOutline(const std::vector<glm::vec2>& from, const std::vector<glm::vec2>& to,
                            bool swapped, Gap& best) {
    const size_t edges = to.size() <= 2 ? 1 : to.size();
    for (glm::vec2 v : from)
        for (size_t i = 0; i < edges; ++i) {
            const glm::vec2 q = closestOnSegment(v, to[i], to[(i + 1) % to.size()]);
            const float d = glm::length(v - q);
            if (d < best.distance) {
                best.distance = d;
                best.onA = swapped ? q : v;
                best.onB = swapped ? v : q;
            }
        }
}

int atMost(float value, glm::vec2 bounds) {
    return value <= bounds.x ? 3 : value <= bounds.y ? 2 : 1;
}
int atLeast(float value, glm::vec2 bounds) {
    return value >= bounds.x ? 3 : value >= bounds.y ? 2 : 1;
}

}  // namespace

std::vector<glm::vec2> rectangle(glm::vec2 centre, glm::vec2 half, float heading) {
    // The corners go round in order, as the edge loops need; which way round makes no difference
    // to gapBetween.
    const glm::vec2 f = facing(heading), r = rightOf(f);
    return {centre - r * half.x - f * half.y, centre + r * half.x - f * half.y,
            centre + r * half.x + f * half.y, centre - r * half.x + f * half.y};
}

std::vector<glm::vec2> convexHull(std::vector<glm::vec2> p) {
    std::sort(p.begin(), p.end(),
              [](glm::vec2 a, glm::vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    p.erase(std::unique(p.begin(), p.end()), p.end());
    if (p.size() < 3) return p;
    std::vector<glm::vec2> h(2 * p.size());
    size_t k = 0;
    // One chain runs from left to right, the next loop brings the other back. A turn of zero or
    // less drops the middle point, so points along a straight edge vanish.
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 1] - h[k - 2], p[i] - h[k - 2]) <= 0.0f) --k;
        h[k++] = p[i];
    }
    // t stops this chain from popping points of the first. It ends on the point the first began
    // with, so the resize drops that repeat.
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 1] - h[k - 2], p[i - 1] - h[k - 2]) <= 0.0f) --k;
        h[k++] = p[i - 1];
    }
    h.resize(k - 1);
    return h;
}

Gap gapBetween(const GroundShape& a, const GroundShape& b) {
    const std::vector<glm::vec2> pa = core(a), pb = core(b);
    Gap g;
    g.distance = std::numeric_limits<float>::max();
    nearestVertexToOutline(pa, pb, false, g);
    nearestVertexToOutline(pb, pa, true, g);
    // Distances from vertices to outlines cannot show an overlap: a small box in the middle of a
    // large one has its corners well away from the outline.
    const bool apart = separatedByEdgesOf(pa, pa, pb) || separatedByEdgesOf(pb, pa, pb) ||
                       (pa.size() == 1 && pb.size() == 1 && pa[0] != pb[0]);
    if (!apart) {
        g.distance = 0.0f;
        return g;
    }
    // The rounding grows each core towards the other.
    const glm::vec2 towards = g.distance > 0.0f ? (g.onB - g.onA) / g.distance : glm::vec2(0.0f);
    // Cores 1.0 apart with radii 0.3 and 0.2 leave a gap of 0.5; when the radii reach past each
    // other the result is negative and becomes 0 below.
    const float d = g.distance - a.radius - b.radius;
    g.onA += towards * std::min(a.radius, g.distance);
    g.onB -= towards * std::min(b.radius, g.distance);
    g.distance = std::max(d, 0.0f);
    return g;
}

PoseInBay poseInBay(const Bay& bay, glm::vec2 carCentre, float carHeading) {
    const glm::vec2 f = facing(bay.heading), d = carCentre - bay.centre;
    PoseInBay p;
    p.lateral = glm::dot(d, rightOf(f));
    p.longitudinal = glm::dot(d, f);
    // fmod keeps the sign, so the turn lies between -360 and 360 and one step is enough: 350
    // against a bay at 10 gives 340, then -20.
    float turn = std::fmod(carHeading - bay.heading, 360.0f);
    if (turn > 180.0f) turn -= 360.0f;
    if (turn <= -180.0f) turn += 360.0f;
    p.heading = turn;
    return p;
}

std::vector<Neighbour> neighbours(const Bay& bay, const GroundShape& car, glm::vec2 carCentre,
                                  float carHeading, const std::vector<Obstacle>& obstacles, float reach) {
    GroundShape painted;
    painted.hull = rectangle(bay.centre, bay.size * 0.5f, bay.heading);
    const glm::vec2 f = facing(carHeading), r = rightOf(f);
    // The car's half sizes in its own frame tell a gap at its side from one at its end.
    float halfAcross = 0.0f, halfAlong = 0.0f;
    for (glm::vec2 v : core(car)) {
        halfAcross = std::max(halfAcross, std::abs(glm::dot(v - carCentre, r)));
        halfAlong = std::max(halfAlong, std::abs(glm::dot(v - carCentre, f)));
    }
    std::vector<Neighbour> out;
    for (const Obstacle& o : obstacles) {
        bool near = false;
        Gap nearest;
        nearest.distance = std::numeric_limits<float>::max();
        for (const GroundShape& s : o.shapes) {
            if (s.high <= bay.floor + kFloorSlack || s.low >= car.high) continue;
            if (gapBetween(painted, s).distance > reach) continue;
            near = true;
            const Gap g = gapBetween(car, s);
            if (g.distance < nearest.distance) nearest = g;
        }
        if (!near) continue;
        const glm::vec2 d = nearest.onB - carCentre;
        const float across = glm::dot(d, r), along = glm::dot(d, f);
        // Offsets are weighed against the car's half sizes. With 0.9 across and 2.2 along, a point
        // 1.2 to the right and 1.8 ahead compares 1.62 with 2.64 and stays on the right, though it
        // lies further ahead. The 0.01 keeps a zero half size from cancelling an offset.
        Side side = across > 0.0f ? Side::right : Side::left;
        if (std::abs(along) * std::max(halfAcross, 0.01f) > std::abs(across) * std::max(halfAlong, 0.01f))
            side = along > 0.0f ? Side::ahead : Side::behind;
        out.push_back({o.name, nearest.distance, side});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Neighbour& a, const Neighbour& b) { return a.gap < b.gap; });
    return out;
}

void DirectionChanges::add(float forwardSpeed) {
    const int way = forwardSpeed > kDeadBand ? 1 : forwardSpeed < -kDeadBand ? -1 : 0;
    // A stop leaves way_ alone, so the next push is compared with the last real movement: 1.0,
    // 0.1, 0.8, -0.5 counts one change.
    if (way == 0) return;
    if (way_ != 0 && way != way_) ++count_;
    way_ = way;
}

int grade(const RunFacts& run, const GradeThresholds& limits) {
    if (!run.complete) return 0;
    // Graded on the numbers as the card shows them: whole centimetres, tenths of a degree.
    const auto cm = [](float m) { return std::round(std::abs(m) * 100.0f); };
    int stars = 3;
    if (run.parked) {
        stars = std::min(stars, atMost(cm(run.pose.lateral), limits.lateral));
        stars = std::min(stars, atMost(cm(run.pose.longitudinal), limits.longitudinal));
        stars =
            std::min(stars, atMost(std::round(std::abs(run.pose.heading) * 10.0f) / 10.0f, limits.heading));
        float smallest = std::numeric_limits<float>::max();
        for (const Neighbour& n : run.neighbours) smallest = std::min(smallest, cm(n.gap));
        if (!run.neighbours.empty()) stars = std::min(stars, atLeast(smallest, limits.gap));
    }
    stars = std::min(stars, atMost(static_cast<float>(run.changes), limits.changes));
    stars = std::min(stars, atMost(static_cast<float>(run.bumps), limits.bumps));
    // With a par of 50 and factors of 1.2 and 1.6, 60 s gives three stars, 61 s two and 81 s one;
    // the added 0.001 absorbs float rounding in the product.
    if (run.par > 0)  // in seconds, so a time exactly on a bound is inside it
        stars = std::min(stars, atMost(static_cast<float>(run.time),
                                       limits.time * static_cast<float>(run.par) + glm::vec2(1e-3f)));
    if (run.assisted) stars = std::min(stars, kAssistedCap);
    return stars;
}

}  // namespace ts::report
