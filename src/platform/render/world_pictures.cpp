/*
 * Paints the world's surface pictures in code: walls, roofs, doors, fences, paving and foliage.
 * worldPicture picks a painter by file name and hands it to paint, which calls it once for each
 * pixel and stores the colour it returns. A painter works like a small shader: it gets a place
 * from 0 to 1 and whole pixel numbers, tests shapes in order, and the first match decides the
 * colour. Irregularities come from noise, which depends on nothing but its arguments.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include <glm/glm.hpp>

#include "platform/render/pictures.h"

namespace ts::gfx {
namespace {

// A fixed hash of a cell, for the small irregularities of stone, brick and leaves: the same
// picture every run.
float noise(int x, int y, std::uint32_t seed) {
    // The casts to unsigned matter: the products overflow by design and unsigned arithmetic wraps,
    // where signed overflow would be undefined. Negative cells wrap to large values and still
    // hash.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Just the low 16 bits are kept, so the result runs from 0 to 1 with both ends possible.
    return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}

// Red is the highest of the three bytes: 0xd8d4cc gives 216, 212 and 204, each divided by 255.
glm::vec3 rgb(int hex) {
    return glm::vec3((hex >> 16) & 255, (hex >> 8) & 255, hex & 255) / 255.0f;
}

// `colour` gets the pixel's place in 0..1 across and up (v = 0 at the bottom: a box face maps v
// upwards, so rows are stored from the bottom up) and returns sRGB.
Picture paint(int size, const std::function<glm::vec3(glm::vec2, int, int)>& colour) {
    // Every byte starts at 255 and the loop below writes three of each four, so alpha stays
    // opaque.
    Picture pic{size, size, std::vector<std::uint8_t>(std::size_t(size) * size * 4, 255), true};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Samples at pixel centres, so uv never reaches 0 or 1: at size 128 the first pixel is
            // at 0.0039 and the last at 0.9961.
            const glm::vec2 uv((float(x) + 0.5f) / float(size), (float(y) + 0.5f) / float(size));
            // Painters may return more than 1, since their brightness factors can exceed it.
            // Without the clamp the conversion to a byte below would wrap.
            const glm::vec3 c = glm::clamp(colour(uv, x, y), 0.0f, 1.0f);
            std::uint8_t* p = &pic.rgba[(std::size_t(y) * size + x) * 4];
            for (int k = 0; k < 3; ++k) p[k] = std::uint8_t(std::lround(c[k] * 255.0f));
        }
    return pic;
}

// Both edges count as inside, so where two rectangles share an edge the one tested first gets it.
bool inside(glm::vec2 p, glm::vec2 lo, glm::vec2 hi) {
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y;
}

// Glass with a soft sky reflection from top to bottom and a lighter pane corner.
glm::vec3 glass(glm::vec2 p, glm::vec2 lo, glm::vec2 hi) {
    // The floor on the height keeps a flat rectangle from dividing by zero. t is 0 at the bottom
    // of the pane and 1 at the top.
    const float t = (p.y - lo.y) / std::max(hi.y - lo.y, 1e-3f);
    glm::vec3 c = glm::mix(rgb(0x2b3b4f), rgb(0x6f8fae), t * 0.8f);
    // Lightens a triangle at the lower left, reaching 35% of the pane's width along the bottom
    // edge and narrowing upwards.
    if ((p.x - lo.x) + (p.y - lo.y) * 0.6f < (hi.x - lo.x) * 0.35f) c += glm::vec3(0.06f);
    return c;
}

// One window, with frame, glazing bars and sill, on a wall.
glm::vec3 window(glm::vec2 p, glm::vec3 wall, glm::vec2 lo, glm::vec2 hi, glm::vec3 frame, bool bars) {
    // The frame lies outside lo..hi, so those corners describe the visible opening alone. The sill
    // is tested first because it covers the frame's lower strip: it reaches 0.05 down, the frame
    // only 0.025.
    const glm::vec2 f(0.025f, 0.025f);
    if (inside(p, {lo.x - 0.03f, lo.y - 0.05f}, {hi.x + 0.03f, lo.y})) return rgb(0xd8d4cc);  // the sill
    if (!inside(p, lo - f, hi + f)) return wall;
    if (!inside(p, lo, hi)) return frame;
    // The upright bar is centred. The cross bar sits at 0.6 of the sum of the lower and upper
    // edges: for flats, (0.3 + 0.82) * 0.6 = 0.672, above the middle at 0.56.
    if (bars &&
        (std::abs(p.x - (lo.x + hi.x) * 0.5f) < 0.012f || std::abs(p.y - (lo.y + hi.y) * 0.6f) < 0.012f))
        return frame;
    return glass(p, lo, hi);
}

// Halving the pixel numbers gives blocks of 2 by 2 pixels one tone, between 0.97 and 1.02 of the
// base.
glm::vec3 plaster(int x, int y, glm::vec3 base, std::uint32_t seed) {
    return base * (0.97f + 0.05f * noise(x / 2, y / 2, seed));
}

// Brick courses: 16 per tile, offset every other course.
glm::vec3 brick(glm::vec2 p, int x, int y, glm::vec3 base) {
    const float rows = 16.0f;
    const float row = std::floor(p.y * rows);
    const float u = p.x * 6.0f + (int(row) % 2 ? 0.5f : 0.0f);
    // In a 128 pixel picture a course is 8 pixels high and fy starts at 0.0625, then 0.1875, so
    // the 0.14 limit gives one row of mortar.
    const float fy = p.y * rows - row, fx = u - std::floor(u);
    if (fy < 0.14f || fx < 0.04f) return rgb(0xcfc7bb);  // mortar
    // The first noise takes the brick's column and course, so a whole brick shares one tone; the
    // second varies it pixel by pixel.
    return base * (0.88f + 0.18f * noise(int(std::floor(u)), int(row), 11)) *
           (0.97f + 0.04f * noise(x, y, 3));
}

// The order of the tests layers the front. Everything above 0.78 is settled first, and the stall
// riser then covers the foot of the door, whose rectangle starts at 0. The display frame is tested
// after its glass, so just the 0.02 border is left to it.
glm::vec3 shopFront(glm::vec2 p, int x, int y) {
    const glm::vec3 wall = plaster(x, y, rgb(0xe9e1d3), 5);
    if (p.y > 0.78f) return p.y > 0.8f && p.y < 0.97f ? rgb(0x2f4858) : wall;  // the fascia for the name
    if (p.y < 0.05f) return rgb(0x8a8d91);                                     // the stall riser
    if (inside(p, {0.06f, 0.0f}, {0.3f, 0.72f}))                               // the door
        return inside(p, {0.09f, 0.05f}, {0.27f, 0.69f}) ? glass(p, {0.09f, 0.05f}, {0.27f, 0.69f})
                                                         : rgb(0x3d4a55);
    if (inside(p, {0.34f, 0.08f}, {0.96f, 0.74f}))
        return std::abs(p.x - 0.65f) < 0.01f ? rgb(0x3d4a55) : glass(p, {0.34f, 0.08f}, {0.96f, 0.74f});
    if (inside(p, {0.32f, 0.06f}, {0.98f, 0.76f})) return rgb(0x3d4a55);
    return wall;
}

glm::vec3 flats(glm::vec2 p, int x, int y) {
    return window(p, plaster(x, y, rgb(0xe6dccb), 7), {0.25f, 0.3f}, {0.75f, 0.82f}, rgb(0xf4f2ee), true);
}
glm::vec3 brickFlats(glm::vec2 p, int x, int y) {
    const glm::vec3 wall = brick(p, x, y, rgb(0xa5573f));
    if (p.y < 0.05f) return rgb(0xc9c2b6);  // a band at each floor
    return window(p, wall, {0.22f, 0.3f}, {0.78f, 0.8f}, rgb(0xf1efe9), true);
}
glm::vec3 office(glm::vec2 p, int x, int y) {
    // Solid parts run along the bottom and the left only. The glass reaches the top and right
    // edges, so tiles set side by side close each other's panes.
    if (p.y < 0.22f || p.x < 0.05f) return plaster(x, y, rgb(0xc9ccd1), 9);  // spandrel and mullion
    return glass(p, {0.05f, 0.22f}, {1.0f, 1.0f}) * glm::vec3(0.95f, 1.0f, 1.05f);
}
glm::vec3 house(glm::vec2 p, int x, int y) {
    const glm::vec3 wall = plaster(x, y, rgb(0xeadfc8), 13);
    // Shutters either side of the window.
    if (inside(p, {0.16f, 0.3f}, {0.27f, 0.8f}) || inside(p, {0.73f, 0.3f}, {0.84f, 0.8f}))
        return int(p.y * 30.0f) % 2 ? rgb(0x5b7f6a) : rgb(0x4f7160);
    return window(p, wall, {0.3f, 0.3f}, {0.7f, 0.8f}, rgb(0xf7f5f0), true);
}
glm::vec3 cottage(glm::vec2 p, int x, int y) {
    const glm::vec3 wall = plaster(x, y, rgb(0xf1ede4), 17);
    if (p.y < 0.08f) return rgb(0x8a8178);  // a stone plinth
    return window(p, wall, {0.34f, 0.36f}, {0.66f, 0.72f}, rgb(0x3f5a46), true);
}
glm::vec3 timber(glm::vec2 p, int x, int y) {
    // Vertical boards with dark joints, and one small hatch high up.
    const float board = p.x * 8.0f;
    const float fx = board - std::floor(board);
    // One tone per board, then a grain stretched over 4 pixels of height so it runs along the
    // wood.
    glm::vec3 c =
        rgb(0x8e3b2e) * (0.9f + 0.12f * noise(int(board), 0, 19)) * (0.96f + 0.05f * noise(x, y / 4, 23));
    if (fx < 0.06f) c *= 0.55f;
    // Replaces the colour instead of tinting it, so the board joints do not show through the
    // hatch.
    if (inside(p, {0.4f, 0.6f}, {0.6f, 0.82f}))
        c = inside(p, {0.42f, 0.62f}, {0.58f, 0.8f}) ? rgb(0x2a2523) : rgb(0xe8e2d6);
    return c;
}
glm::vec3 warehouse(glm::vec2 p, int, int y) {
    // Corrugated cladding with a strip of high windows.
    const float rib = 0.5f + 0.5f * std::cos(p.x * 40.0f * 3.14159265f);
    glm::vec3 c = rgb(0xa9b3ad) * (0.84f + 0.16f * rib);
    if (inside(p, {0.1f, 0.7f}, {0.9f, 0.88f})) c = glass(p, {0.1f, 0.7f}, {0.9f, 0.88f});
    // Counted in pixels, not in parts of the tile: the two lowest rows, since y = 0 is the bottom.
    if (y < 2) c *= 0.7f;
    return c;
}
glm::vec3 dock(glm::vec2 p, int, int) {
    // A roller door in a grey frame.
    if (!inside(p, {0.12f, 0.0f}, {0.88f, 0.82f})) return rgb(0x8f9792);
    const float slat = p.y * 28.0f;
    return rgb(0xb6bcc0) * (slat - std::floor(slat) < 0.15f ? 0.78f : 1.0f);
}
// Tiles come in 8 courses, every other one shifted by half a tile. Each course is darkest at its
// lower edge, 0.72, and brightens upwards towards 1.
glm::vec3 roofTiles(glm::vec2 p, int x, int y, glm::vec3 base) {
    const float rows = 8.0f;
    const float row = std::floor(p.y * rows);
    const float u = p.x * 8.0f + (int(row) % 2 ? 0.5f : 0.0f);
    const float fy = p.y * rows - row;
    glm::vec3 c =
        base * (0.85f + 0.2f * noise(int(std::floor(u)), int(row), 29)) * (0.97f + 0.04f * noise(x, y, 31));
    return c * (0.72f + 0.28f * fy) * (u - std::floor(u) < 0.05f ? 0.8f : 1.0f);
}
// Uses seed for the tone of each slab and seed + 1 for the grain, so callers should keep their
// seeds at least two apart.
glm::vec3 stone(glm::vec2 p, int x, int y, float cells, glm::vec3 base, std::uint32_t seed) {
    const float gx = p.x * cells, gy = p.y * cells;
    const float fx = gx - std::floor(gx), fy = gy - std::floor(gy);
    glm::vec3 c =
        base * (0.92f + 0.1f * noise(int(gx), int(gy), seed)) * (0.95f + 0.07f * noise(x, y, seed + 1));
    if (fx < 0.03f || fy < 0.03f) c *= 0.72f;
    return c;
}
// Adds noise in patches of 8, 3 and 1 pixels, for a factor between 0.7 and 1.27. Takes three seeds
// in a row: 61 uses 61 to 63, which keeps clear of 67 to 69.
glm::vec3 leaves(int x, int y, glm::vec3 base, std::uint32_t seed) {
    const float big = noise(x / 8, y / 8, seed), mid = noise(x / 3, y / 3, seed + 1),
                fine = noise(x, y, seed + 2);
    return base * (0.7f + 0.25f * big + 0.2f * mid + 0.12f * fine);
}
glm::vec3 bark(glm::vec2 p, int x, int y) {
    // Six ridges a tile, shifted sideways by up to 3 radians in blocks of 16 by 24 pixels, which
    // breaks up their straight lines.
    const float ridge = 0.5f + 0.5f * std::sin(p.x * 6.2831853f * 6.0f + 3.0f * noise(x / 16, y / 24, 41));
    return rgb(0x6b5240) * (0.7f + 0.3f * ridge) * (0.92f + 0.1f * noise(x, y, 43));
}
glm::vec3 picket(glm::vec2 p, int x, int y) {
    // Four white boards a tile with dark gaps between, pointed at the top.
    const float board = p.x * 4.0f, fx = board - std::floor(board);
    // The top is 0.92 at fx = 0.5 and falls to 0.8 at fx = 1. The gaps are a painted colour, not
    // holes, because paint leaves alpha opaque.
    const float top = 0.92f - 0.12f * std::abs(fx - 0.5f) * 2.0f;
    if (fx < 0.22f || p.y > top) return rgb(0x59604f);
    return rgb(0xf0eee6) * (0.95f + 0.05f * noise(x, y, 71)) * (p.y < 0.08f ? 0.85f : 1.0f);
}
glm::vec3 panel(glm::vec2 p, int x, int y) {
    // A mesh panel: a green frame round a lighter weave.
    if (p.x < 0.03f || p.x > 0.97f || p.y < 0.06f || p.y > 0.94f) return rgb(0x3f5b4a);
    // Two sets of diagonals, 8 pixels apart. x - y goes down to -127, and a negative remainder
    // would pass the < 1 test and fill areas with wire; adding 256, a multiple of 8, prevents that
    // without moving the pattern.
    const bool wire = (x + y) % 8 < 1 || (x - y + 256) % 8 < 1;
    return wire ? rgb(0x4c6b58) : rgb(0x8fa596);
}

}  // namespace

std::optional<Picture> worldPicture(const std::string& name) {
    using Fn = glm::vec3 (*)(glm::vec2, int, int);
    // Painters with the plain signature go in this table. Those needing a base colour or a seed
    // are wrapped in lambdas below.
    static const std::pair<const char*, Fn> facades[] = {
        {"kit_shop.png", shopFront}, {"kit_flats.png", flats},         {"kit_brick.png", brickFlats},
        {"kit_office.png", office},  {"kit_house.png", house},         {"kit_cottage.png", cottage},
        {"kit_timber.png", timber},  {"kit_warehouse.png", warehouse}, {"kit_dock.png", dock},
        {"kit_bark.png", bark},      {"kit_fence_panel.png", panel},   {"kit_picket.png", picket},
    };
    for (auto& [file, fn] : facades)
        if (name == file) return paint(128, fn);
    if (name == "kit_roof_tiles.png")
        return paint(128, [](glm::vec2 p, int x, int y) { return roofTiles(p, x, y, rgb(0xa8553b)); });
    if (name == "kit_roof_slate.png")
        return paint(128, [](glm::vec2 p, int x, int y) { return roofTiles(p, x, y, rgb(0x5a6068)); });
    if (name == "kit_kerb.png")
        return paint(64, [](glm::vec2 p, int x, int y) {
            // One stone a tile along the run, with its joint at the tile's edge.
            const glm::vec3 c = rgb(0xc4c3bd) * (0.95f + 0.07f * noise(x, y, 51));
            // At 64 pixels the limit of 0.04 covers the first three columns, the last of them
            // centred at 0.039.
            return p.x < 0.04f ? c * 0.7f : c;
        });
    if (name == "kit_paving.png")
        return paint(128, [](glm::vec2 p, int x, int y) { return stone(p, x, y, 2.0f, rgb(0xcdc6b8), 53); });
    if (name == "kit_hedge.png")
        return paint(128, [](glm::vec2, int x, int y) { return leaves(x, y, rgb(0x4f7a3a), 61); });
    if (name == "kit_leaves.png")
        return paint(128, [](glm::vec2, int x, int y) { return leaves(x, y, rgb(0x6a9a48), 67); });
    // An unknown name is not an error here: the caller gets an empty optional. Known pictures are
    // painted anew on each call.
    return std::nullopt;
}

}  // namespace ts::gfx
