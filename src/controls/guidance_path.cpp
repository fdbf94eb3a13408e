/*
 * Turns a steering angle into curves on the ground with the bicycle model, and a measured gap into
 * beep timing and a closeness level. guidesFor samples sweep for the leading corners and the axle
 * centres, and sweep takes its circle from turningRadius; band and dashes cut polylines into
 * shapes for drawing. No state is kept here: the beep clock that stepBeep moves on belongs to its
 * caller.
 */
#include "controls/guidance_path.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

namespace ts::guide {
namespace {
// Below this the wheels count as straight: the circle would be kilometres wide.
constexpr float kStraight = 1e-4f;
constexpr float kLongestBeep = 0.9f, kShortestBeep = 0.15f;
// Metres; it has to lie between kSteadyUnder and kBeepFrom, or closeness loses one of its middle
// levels.
constexpr float kNear = 0.8f;
}  // namespace

float turningRadius(float wheelbase, float steer) {
    if (std::abs(steer) < kStraight) return std::numeric_limits<float>::infinity();
    // A wheelbase of 2.55 m at 0.5 rad gives 2.55 / 0.546, a radius of about 4.67 m.
    return wheelbase / std::tan(steer);
}

glm::vec2 sweep(const Footprint& car, float steer, glm::vec2 point, float distance) {
    const float r = turningRadius(car.wheelbase, steer);
    // An infinite radius would put the centre at infinity and turn the result into NaN.
    if (!std::isfinite(r)) return point + glm::vec2(0.0f, distance);
    // The car turns about (r, rearAxle) by the angle its rear axle centre rolls through.
    const glm::vec2 centre(r, car.rearAxle);
    // In a right turn r is negative and so is the angle, which still carries the car forward for a
    // positive distance.
    const float a = distance / r;
    const glm::vec2 d = point - centre;
    return centre + glm::vec2(d.x * std::cos(a) + d.y * std::sin(a), -d.x * std::sin(a) + d.y * std::cos(a));
}

Guides guidesFor(const Footprint& car, float steer, bool backward, float length, int steps) {
    Guides g;
    // s below divides by the step count.
    steps = std::max(steps, 1);
    const float sign = backward ? -1.0f : 1.0f;
    const float bumper = backward ? car.rear : car.front;
    // Seen from the driver's seat, the left corner is on +x whichever way the car goes.
    const glm::vec2 left(car.halfWidth, bumper), right(-car.halfWidth, bumper);
    const glm::vec2 rearAxle(0.0f, car.rearAxle), frontAxle(0.0f, car.rearAxle + car.wheelbase);
    // Both ends are included, so each line gets steps + 1 points, and equal indices across the
    // four lines belong to one position of the car.
    for (int i = 0; i <= steps; ++i) {
        const float s = sign * length * static_cast<float>(i) / static_cast<float>(steps);
        g.left.push_back(sweep(car, steer, left, s));
        g.right.push_back(sweep(car, steer, right, s));
        g.rearAxle.push_back(sweep(car, steer, rearAxle, s));
        g.frontAxle.push_back(sweep(car, steer, frontAxle, s));
    }
    // A length of 1.5 keeps the ticks at 0.5 and 1.0 and drops the one at 2.0.
    for (float d : kTickDistances)
        if (d <= length)
            g.ticks.push_back({d, sweep(car, steer, left, sign * d), sweep(car, steer, right, sign * d)});
    return g;
}

glm::vec2 cornerOf(const Footprint& car, Corner c) {
    const bool leftSide = c == Corner::FrontLeft || c == Corner::RearLeft;
    const bool frontEnd = c == Corner::FrontLeft || c == Corner::FrontRight;
    return {leftSide ? car.halfWidth : -car.halfWidth, frontEnd ? car.front : car.rear};
}

float beepInterval(float gap) {
    if (!(gap <= kBeepFrom)) return -1.0f;  // a gap of NaN is nothing found, too
    if (gap <= kSteadyUnder) return 0.0f;
    const float t = (gap - kSteadyUnder) / (kBeepFrom - kSteadyUnder);
    // Halfway through the range, at a gap of 0.875, t is 0.5 and the interval 0.525 s.
    return kShortestBeep + (kLongestBeep - kShortestBeep) * t;
}

bool stepBeep(float gap, float dt, float& clock) {
    const float interval = beepInterval(gap);
    if (interval <= 0.0f) {
        // Resetting while silent or steady lets the next pulsed beep begin from its start, not
        // partway through an old interval.
        clock = 0.0f;
        return interval == 0.0f;
    }
    clock += std::max(dt, 0.0f);
    if (clock >= interval) clock = 0.0f;  // the next beep begins
    return clock < kBeepLength;
}

int closeness(float gap) {
    // Negated like the test in beepInterval, so NaN reads as 0 here as well.
    if (!(gap <= kBeepFrom)) return 0;
    if (gap > kNear) return 1;
    return gap > kSteadyUnder ? 2 : 3;
}

std::vector<glm::vec2> band(const std::vector<glm::vec2>& line, float halfWidth) {
    std::vector<glm::vec2> out;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const glm::vec2 a = line[i], b = line[i + 1];
        const glm::vec2 along = b - a;
        const float n = glm::length(along);
        // A piece this short has no usable direction, and the division by n would blow up.
        if (n < 1e-6f) continue;
        const glm::vec2 side = glm::vec2(-along.y, along.x) * (halfWidth / n);
        out.insert(out.end(), {a - side, a + side, b + side, a - side, b + side, b - side});
    }
    return out;
}

std::vector<std::vector<glm::vec2>> dashes(const std::vector<glm::vec2>& line, float dash, float gap) {
    std::vector<std::vector<glm::vec2>> out;
    if (dash <= 0.0f) return out;
    const float period = dash + std::max(gap, 0.0f);
    std::vector<glm::vec2> piece;
    auto flush = [&] {
        if (piece.size() >= 2) out.push_back(piece);
        piece.clear();
    };
    float at = 0.0f;  // distance along the line where the current segment starts
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const glm::vec2 a = line[i], b = line[i + 1];
        const float n = glm::length(b - a);
        if (n < 1e-6f) continue;
        auto point = [&](float s) { return a + (b - a) * ((s - at) / n); };
        // From one dash boundary to the next; a dash may run on into the next segment.
        for (float s = at; s < at + n - 1e-5f;) {
            // The phase counts from the start of the whole line, so the pattern carries on across
            // bends: with dash 0.5 and gap 0.3, s = 0.9 has phase 0.1 and lies in the second dash.
            const float phase = std::fmod(s, period);
            const bool on = phase < dash;
            const float step = on ? dash - phase : period - phase;
            // Rounding can make the step too small to change s; nextafter forces progress so the
            // loop ends.
            const float next = std::min(at + n, std::max(s + step, std::nextafter(s, at + n)));
            if (on) {
                if (piece.empty()) piece.push_back(point(s));
                piece.push_back(point(next));
            } else {
                flush();
            }
            s = next;
        }
        at += n;
    }
    // The line may end inside a dash, which no gap has closed yet.
    flush();
    return out;
}

}  // namespace ts::guide
