#include "platform/render/pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include <glm/glm.hpp>

namespace ts::gfx {
namespace {

constexpr int kSize = 256;

// Shapes as signed distances in pixels (negative inside), so edges get a pixel of smoothing.
float coverage(float distance) {
    return std::clamp(0.5f - distance, 0.0f, 1.0f);
}
float circle(glm::vec2 p, float r) {
    return glm::length(p) - r;
}
float segment(glm::vec2 p, glm::vec2 a, glm::vec2 b, float halfWidth) {
    const glm::vec2 ab = b - a;
    const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return glm::length(p - a - ab * t) - halfWidth;
}
float roundedBox(glm::vec2 p, glm::vec2 half, float r) {
    const glm::vec2 q = glm::abs(p) - half + glm::vec2(r);
    return glm::length(glm::max(q, glm::vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}
// A convex polygon, corners clockwise on screen (y down), rounded by `r`.
float roundedPolygon(glm::vec2 p, const std::array<glm::vec2, 3>& c, float r) {
    float d = -1e9f;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const glm::vec2 e = glm::normalize(c[(i + 1) % c.size()] - c[i]);
        const glm::vec2 outward(e.y, -e.x);
        d = std::max(d, glm::dot(p - c[i], outward));
    }
    return d - r;
}

// `alpha` gets the pixel's centre relative to the picture's centre (y down) and returns 0..1.
Picture draw(const std::function<float(glm::vec2)>& alpha) {
    Picture pic{kSize, kSize, std::vector<std::uint8_t>(std::size_t(kSize) * kSize * 4, 255)};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const glm::vec2 p(float(x) + 0.5f - kSize * 0.5f, float(y) + 0.5f - kSize * 0.5f);
            pic.rgba[(std::size_t(y) * kSize + x) * 4 + 3] =
                std::uint8_t(std::lround(std::clamp(alpha(p), 0.0f, 1.0f) * 255.0f));
        }
    return pic;
}

float steeringWheel(glm::vec2 p) {
    const float rim = coverage(std::abs(circle(p, 108.0f)) - 14.0f);
    const float hub = coverage(circle(p, 32.0f));
    const float spokes =
        coverage(std::min({segment(p, {0, 0}, {-100, 12}, 11.0f), segment(p, {0, 0}, {100, 12}, 11.0f),
                           segment(p, {0, 0}, {0, 100}, 13.0f)}));
    // The top of the rim is paler, so the wheel's turn reads at a glance.
    const float mark = coverage(roundedBox(p - glm::vec2(0, -108), {9, 16}, 3.0f));
    // A ring pressed into the hub.
    const float ring = coverage(std::abs(circle(p, 21.0f)) - 2.5f);
    return std::max({rim * (1.0f - 0.55f * mark), hub * (1.0f - 0.45f * ring), spokes});
}

float leftArrow(glm::vec2 p) {
    return coverage(roundedPolygon(p, {glm::vec2(-92, 0), glm::vec2(78, -92), glm::vec2(78, 92)}, 12.0f));
}

// A rubber pad with grooves across it.
float pedal(glm::vec2 p, glm::vec2 half, int grooves) {
    const float pad = coverage(roundedBox(p, half, 24.0f));
    float groove = 0.0f;
    const float pitch = (2.0f * half.y - 56.0f) / float(grooves);
    for (int i = 0; i < grooves; ++i) {
        const float y = -half.y + 28.0f + pitch * (float(i) + 0.5f);
        groove = std::max(groove, coverage(roundedBox(p - glm::vec2(0, y), {half.x - 24.0f, 5.0f}, 5.0f)));
    }
    return pad * (1.0f - 0.65f * groove);
}

// A five-pointed star, one point up, its corners softened a little.
float star(glm::vec2 p) {
    std::array<glm::vec2, 10> c;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const float a = float(i) * 3.14159265f / 5.0f;
        const float r = i % 2 ? 50.0f : 112.0f;
        c[i] = {r * std::sin(a), -r * std::cos(a) + 8.0f};
    }
    float d = 1e9f;
    bool inside = false;
    for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
        d = std::min(d, segment(p, c[j], c[i], 0.0f));
        if ((c[i].y > p.y) != (c[j].y > p.y) &&
            p.x < (c[j].x - c[i].x) * (p.y - c[i].y) / (c[j].y - c[i].y) + c[i].x)
            inside = !inside;
    }
    return coverage((inside ? -d : d) - 6.0f);
}

}  // namespace

std::optional<Picture> builtInPicture(const std::string& name) {
    if (name == "steering_wheel.png") return draw(steeringWheel);
    if (name == "arrow_left.png") return draw(leftArrow);
    if (name == "arrow_right.png") return draw([](glm::vec2 p) { return leftArrow({-p.x, p.y}); });
    if (name == "pedal_gas.png") return draw([](glm::vec2 p) { return pedal(p, {58, 118}, 5); });
    if (name == "pedal_brake.png") return draw([](glm::vec2 p) { return pedal(p, {100, 76}, 3); });
    if (name == "star.png") return draw(star);
    return worldPicture(name);
}

}  // namespace ts::gfx
