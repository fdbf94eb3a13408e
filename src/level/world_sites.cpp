#include "level/world_sites.h"

#include <cmath>
#include <cstdint>

#include "level/world_kit.h"

namespace ts::level {
namespace {

// ---- small builders ---------------------------------------------------------------------------

// A unit box scaled to `size`, drawn only.
Json paintedBox(const char* name, glm::vec3 at, glm::vec3 size, const Json& paint, bool shadows = true) {
    return {{"name", name},
            {"position", vec(at)},
            {"scale", vec(size)},
            {"components", {mesh("Box", paint, shadows)}}};
}

// A unit box scaled to `size` with a collider that is exactly the box.
Json solidBox(const char* name, const char* tag, glm::vec3 at, glm::vec3 size, const Json& paint) {
    Json o = paintedBox(name, at, size, paint);
    o["tag"] = tag;
    o["components"].push_back({{"type", "BoxCollider"}});
    return o;
}

// The left of a heading on the ground (+90 degrees).
glm::vec2 leftOf(float heading) {
    const float h = glm::radians(heading);
    return {std::cos(h), -std::sin(h)};
}

// [a, b] of two numbers, each from lo to hi.
bool numberPair(Reader& r, const char* key, glm::vec2& out, glm::vec2 lo, glm::vec2 hi, const char* what) {
    if (!r.has(key)) return true;
    const Json& s = r.j[key];
    bool ok = s.is_array() && s.size() == 2;
    for (int i = 0; ok && i < 2; ++i) {
        const auto n = floatNumber(s[static_cast<size_t>(i)]);
        ok = n && *n >= lo[i] && *n <= hi[i];
        if (ok) out[i] = *n;
    }
    if (!ok)
        r.fail(Reader::quoted(key) + " must be " + what + ", from " + Reader::trim(lo.x) + " to " +
               Reader::trim(hi.x) + " by " + Reader::trim(lo.y) + " to " + Reader::trim(hi.y));
    return ok;
}

// A list of 1 to `most` strings, each one of `allowed` when that is not empty.
bool textList(Reader& r, const char* key, size_t most, const std::set<std::string>& allowed,
              std::vector<std::string>& out) {
    const Json& v = r.j[key];
    bool ok = v.is_array() && !v.empty() && v.size() <= most;
    for (size_t i = 0; ok && i < v.size(); ++i) {
        ok = v[i].is_string() && (allowed.empty() || allowed.count(v[i].get<std::string>()));
        if (ok) out.push_back(v[i].get<std::string>());
    }
    if (!ok) {
        std::string list;
        for (auto& a : allowed) list += (list.empty() ? "" : ", ") + a;
        r.fail(Reader::quoted(key) + " must be a list of 1 to " + std::to_string(most) +
               (allowed.empty() ? " material names" : " of " + list));
    }
    return ok;
}

// A fixed-seed pick: the same level always dresses its rows alike.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}
std::uint64_t seedOf(const KitContext& kit) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : kit.levelId + "/" + std::to_string(kit.index)) h = (h ^ c) * 1099511628211ull;
    return h;
}

// ---- parked cars ------------------------------------------------------------------------------

struct BodyStyle {
    const char* profile;
    glm::vec3 size;
    float wheelRadius, wheelWidth, rimFraction;
};

// The player's cars' own proportions (vehicles.json), so a parked one reads as the same make.
const std::map<std::string, BodyStyle>& bodyStyles() {
    static const std::map<std::string, BodyStyle> styles = {
        {"hatchback", {"Hatchback", {1.75f, 1.45f, 3.9f}, 0.32f, 0.24f, 0.62f}},
        {"sedan", {"Sedan", {1.8f, 1.42f, 4.6f}, 0.33f, 0.24f, 0.64f}},
        {"pickup", {"Pickup", {1.95f, 1.82f, 5.2f}, 0.4f, 0.28f, 0.58f}},
        {"van", {"Van", {1.95f, 2.2f, 4.9f}, 0.36f, 0.26f, 0.6f}},
        {"suv", {"Suv", {1.95f, 1.78f, 4.7f}, 0.4f, 0.28f, 0.6f}},
        {"sports", {"Sports", {1.9f, 1.2f, 4.4f}, 0.31f, 0.28f, 0.7f}},
    };
    return styles;
}

// What an unlisted row picks from, as often as a street shows each: mostly small cars in quiet
// colours.
const std::vector<std::string> kPickedShapes = {"hatchback", "hatchback", "hatchback", "sedan",
                                                "sedan",     "sedan",     "suv",       "suv",
                                                "pickup",    "van",       "sports"};
const std::vector<std::string> kPickedPaints = {"Parked Silver", "Parked Silver", "Parked White",
                                                "Parked White",  "Parked Black",  "Parked Blue",
                                                "Parked Red",    "Parked Green",  "Parked Yellow"};

// ---- rows -------------------------------------------------------------------------------------

constexpr float kRowLineLength = 5.4f;

Json row(Reader& r, const KitContext& kit) {
    glm::vec3 from{0.0f};
    const bool placed = r.place("from", from, true);
    if (!r.has("count")) {
        r.fail("no \"count\" (cars in the row, 1 to 30)");
        return Json::array();
    }
    const int count = r.whole("count", 1, 1, 30);
    float spacing = r.number("spacing", 2.7f, 2.2f, 12.0f);
    glm::vec2 along = leftOf(from.z);
    if (r.has("to")) {
        glm::vec3 to{0.0f};
        if (r.has("spacing")) r.fail("a row takes \"spacing\" or \"to\", not both");
        if (r.place("to", to, false) && placed) {
            const glm::vec2 d(to.x - from.x, to.y - from.y);
            const float each = count > 1 ? glm::length(d) / static_cast<float>(count - 1) : 0.0f;
            if (each < 2.2f || each > 12.0f) {
                r.fail("\"to\" must be 2.2 to 12 m per car from \"from\" (the last car's place)");
            } else {
                spacing = each;
                along = d / glm::length(d);
            }
        }
    }
    std::vector<std::string> shapes, paints;
    if (r.has("shapes")) textList(r, "shapes", 30, parkedShapes(), shapes);
    if (r.has("colors")) textList(r, "colors", 30, {}, paints);
    std::set<int> gaps;
    if (r.has("gaps")) {
        const Json& v = r.j["gaps"];
        bool ok = v.is_array();
        for (size_t i = 0; ok && i < v.size(); ++i) {
            const auto n = wholeNumber(v[i]);
            ok = n && *n >= 0 && *n < count && gaps.insert(static_cast<int>(*n)).second;
        }
        if (!ok)
            r.fail("\"gaps\" must list places of the row, each once, from 0 to " + std::to_string(count - 1));
    }
    bool lines = false;
    if (r.has("lines")) {
        if (r.j["lines"].is_boolean())
            lines = r.j["lines"].get<bool>();
        else
            r.fail("\"lines\" must be true or false");
    }
    if (!placed) return Json::array();

    Json out = Json::array();
    std::uint64_t seed = seedOf(kit);
    for (int i = 0; i < count; ++i) {
        const std::uint64_t pick = seed = mix(seed);  // drawn for gaps too, so a gap keeps its neighbours
        if (gaps.count(i)) continue;
        const std::string& shape = shapes.empty() ? kPickedShapes[pick % kPickedShapes.size()]
                                                  : shapes[static_cast<size_t>(i) % shapes.size()];
        const std::string& paint = paints.empty() ? kPickedPaints[(pick >> 20) % kPickedPaints.size()]
                                                  : paints[static_cast<size_t>(i) % paints.size()];
        const glm::vec2 at = glm::vec2(from) + along * (spacing * static_cast<float>(i));
        out.push_back(parkedBody({at.x, at.y, from.z}, shape, paint));
    }
    if (lines) {
        Json kids = Json::array();
        for (int i = 0; i <= count; ++i) {
            const glm::vec2 at = glm::vec2(from) + along * (spacing * (static_cast<float>(i) - 0.5f));
            kids.push_back({{"name", "Row Line"},
                            {"position", {at.x, 0.004f, at.y}},
                            {"rotation", yaw(from.z)},
                            {"scale", {0.12f, 0.01f, kRowLineLength}},
                            {"components", {mesh("Box", "Bay Paint", false)}}});
        }
        out.push_back({{"name", "Row Lines"}, {"children", kids}});
    }
    return out;
}

// ---- containers -------------------------------------------------------------------------------

constexpr float kContainerWidth = 2.44f, kContainerHeight = 2.59f;

// A shipping container standing at `y`: ribbed sides, doors at its back end, one collider.
Json container(glm::vec3 p, float length, const Json& paint, float y = 0.0f) {
    Json kids = Json::array();
    kids.push_back(paintedBox("Shell", {0.0f, kContainerHeight * 0.5f, 0.0f},
                              {kContainerWidth, kContainerHeight, length}, paint));
    // Ribs a centimetre proud of the shell, as the corrugation reads from a car's height.
    const int ribs = static_cast<int>(length / 0.6f);
    for (int i = 1; i < ribs; ++i) {
        const float z = -length * 0.5f + length * static_cast<float>(i) / static_cast<float>(ribs);
        kids.push_back(paintedBox("Rib", {0.0f, kContainerHeight * 0.5f, z},
                                  {kContainerWidth + 0.02f, kContainerHeight - 0.16f, 0.1f}, paint, false));
    }
    for (float x : {-0.6f, 0.6f})
        kids.push_back(paintedBox("Door", {x, kContainerHeight * 0.5f, -length * 0.5f - 0.01f},
                                  {1.16f, kContainerHeight - 0.12f, 0.02f}, "Site Steel", false));
    for (float x : {-1.0f, -0.2f, 0.2f, 1.0f})
        kids.push_back(paintedBox("Door Bar", {x, kContainerHeight * 0.5f, -length * 0.5f - 0.02f},
                                  {0.05f, kContainerHeight - 0.2f, 0.02f}, "Site Bumper", false));
    return {{"name", "Container"},
            {"tag", "Hurdle"},
            {"position", at(p, y)},
            {"rotation", yaw(p.z)},
            {"components",
             {{{"type", "BoxCollider"},
               {"size", {kContainerWidth, kContainerHeight, length}},
               {"center", {0.0f, kContainerHeight * 0.5f, 0.0f}}}}},
            {"children", kids}};
}

Json containerPiece(Reader& r, const KitContext&) {
    glm::vec3 p{0.0f};
    const bool placed = r.place("at", p, true);
    // A number in the data; read as a choice of the two sizes there are.
    float length = 12.19f;
    if (r.has("length")) {
        const auto n = wholeNumber(r.j["length"]);
        if (!n || (*n != 6 && *n != 12))
            r.fail("\"length\" must be 6 or 12");
        else
            length = *n == 6 ? 6.06f : 12.19f;
    }
    const std::string paint = r.text("color", "Site Container Blue");
    if (!placed) return Json::array();
    return Json::array({container(p, length, paint)});
}

// ---- multi-storey deck ------------------------------------------------------------------------

constexpr float kRampWidth = 3.8f;
constexpr float kRampRun = 5.0f;  // metres along per metre up: 1 in 5, which every vehicle climbs
constexpr float kSlab = 0.3f;
constexpr float kEdgeWall = 1.0f;
constexpr float kWallThick = 0.2f;
constexpr float kRampInset = 8.0f;  // an inner ramp starts this far from the deck's end, after the turn

struct Ramp {
    float side;        // +1 on the deck's left, -1 on its right
    float start, end;  // z of its low and high ends
    float low, high;   // its heights there
};

// A sloped slab from (start, low) to (end, high) along z at x, with its top exactly on that line.
Json slope(const char* name, const char* tag, float x, const Ramp& r, float width, float thick, float lift,
           const Json& paint) {
    const float run = r.end - r.start, rise = r.high - r.low;
    const float length = std::sqrt(run * run + rise * rise);
    const float angle = std::atan2(rise, std::fabs(run)) * (run > 0.0f ? -1.0f : 1.0f);
    // The box's up axis after the pitch about x, to drop its centre half a thickness under the top.
    const glm::vec3 up(0.0f, std::cos(angle), std::sin(angle));
    const glm::vec3 top(x, (r.low + r.high) * 0.5f, (r.start + r.end) * 0.5f);
    const glm::vec3 centre = top + up * (lift - thick * 0.5f);
    Json o = solidBox(name, tag, centre, {width, thick, length}, paint);
    o["rotation"] = {glm::degrees(angle), 0.0f, 0.0f};
    return o;
}

Json deck(Reader& r, const KitContext&) {
    glm::vec3 p{0.0f};
    const bool placed = r.place("at", p, true);
    glm::vec2 size{22.0f, 36.0f};
    const bool sized = numberPair(r, "size", size, {19.0f, 20.0f}, {60.0f, 100.0f}, "[width, length]");
    const int storeys = r.whole("storeys", 2, 1, 4);
    const float height = r.number("height", 3.0f, 2.5f, 4.0f);
    const float side = r.choice("ramp", "right", {"left", "right"}) == "left" ? 1.0f : -1.0f;
    const float w = size.x, l = size.y, run = height * kRampRun;
    if (sized && storeys > 1 && l < run + 2.0f * kRampInset) {
        r.fail("\"size\" must be at least " + Reader::trim(std::ceil(run + 2.0f * kRampInset)) +
               " m long for the inner ramps of storeys " + Reader::trim(height) + " m high");
        return Json::array();
    }
    if (!placed || !sized) return Json::array();

    // The first ramp climbs from behind the deck onto its first slab; each one above climbs across
    // the slab below on the other side and the other way, so a car loops round between them.
    std::vector<Ramp> ramps = {{side, -l * 0.5f - run, -l * 0.5f, 0.0f, height}};
    for (int k = 1; k < storeys; ++k) {
        const bool back = k % 2 == 1;
        const float s = back ? -side : side, start = back ? l * 0.5f - kRampInset : -l * 0.5f + kRampInset;
        ramps.push_back({s, start, start + (back ? -run : run), height * k, height * (k + 1)});
    }
    const float stripX = w * 0.5f - kRampWidth * 0.5f;

    Json kids = Json::array();
    for (size_t k = 0; k < ramps.size(); ++k) {
        const Ramp& rp = ramps[k];
        kids.push_back(slope("Ramp", "Drivable", rp.side * stripX, rp, kRampWidth, kSlab, 0.0f, "Site Ramp"));
        if (k == 0)  // kerbs up the outside ramp; inside, the slab's walls do
            for (float s : {-1.0f, 1.0f})
                kids.push_back(slope("Ramp Kerb", "Hurdle",
                                     rp.side * stripX + s * (kRampWidth + kWallThick) * 0.5f, rp, kWallThick,
                                     0.6f, 0.6f, "Site Concrete"));
    }
    const float floorArea = w - 2.0f * kRampWidth;
    for (int k = 1; k <= storeys; ++k) {
        const float top = height * static_cast<float>(k), y = top - kSlab * 0.5f;
        kids.push_back(solidBox("Slab", "Drivable", {0.0f, y, 0.0f}, {floorArea, kSlab, l}, "Site Concrete"));
        // The strips the ramps run along; one has the hole the ramp from below comes up through.
        for (float s : {-1.0f, 1.0f}) {
            float lo = 0.0f, hi = 0.0f;
            const Ramp* below = k >= 2 ? &ramps[static_cast<size_t>(k - 1)] : nullptr;
            if (below && below->side == s) {
                lo = std::min(below->start, below->end);
                hi = std::max(below->start, below->end);
            }
            const auto strip = [&](float z0, float z1) {
                if (z1 - z0 > 0.05f)
                    kids.push_back(solidBox("Slab", "Drivable", {s * stripX, y, (z0 + z1) * 0.5f},
                                            {kRampWidth, kSlab, z1 - z0}, "Site Concrete"));
            };
            if (hi > lo) {
                strip(-l * 0.5f, lo);
                strip(hi, l * 0.5f);
                // Walls round the hole: along the floor's edge, and across where the ramp is low.
                const float wy = top + kEdgeWall * 0.5f;
                kids.push_back(
                    solidBox("Edge Wall", "Hurdle",
                             {s * (w * 0.5f - kRampWidth - kWallThick * 0.5f), wy, (lo + hi) * 0.5f},
                             {kWallThick, kEdgeWall, hi - lo}, "Site Concrete"));
                const float low = below->start;
                kids.push_back(
                    solidBox("Edge Wall", "Hurdle",
                             {s * stripX, wy, low + (below->end > low ? -1.0f : 1.0f) * kWallThick * 0.5f},
                             {kRampWidth, kEdgeWall, kWallThick}, "Site Concrete"));
            } else {
                strip(-l * 0.5f, l * 0.5f);
            }
        }
        // Walls round the edge, open on the first slab where the outside ramp arrives.
        const float wy = top + kEdgeWall * 0.5f;
        for (float s : {-1.0f, 1.0f})
            kids.push_back(solidBox("Edge Wall", "Hurdle", {s * (w * 0.5f - kWallThick * 0.5f), wy, 0.0f},
                                    {kWallThick, kEdgeWall, l}, "Site Concrete"));
        kids.push_back(solidBox("Edge Wall", "Hurdle", {0.0f, wy, l * 0.5f - kWallThick * 0.5f},
                                {w - 2.0f * kWallThick, kEdgeWall, kWallThick}, "Site Concrete"));
        const float backZ = -l * 0.5f + kWallThick * 0.5f;
        if (k == 1) {
            const float openFrom = side * (w * 0.5f - kRampWidth), across = w - kRampWidth - kWallThick;
            kids.push_back(solidBox("Edge Wall", "Hurdle", {openFrom - side * across * 0.5f, wy, backZ},
                                    {across, kEdgeWall, kWallThick}, "Site Concrete"));
        } else {
            kids.push_back(solidBox("Edge Wall", "Hurdle", {0.0f, wy, backZ},
                                    {w - 2.0f * kWallThick, kEdgeWall, kWallThick}, "Site Concrete"));
        }
        // A stripe along the wall tops, as car parks mark their edges.
        kids.push_back(paintedBox("Edge Stripe",
                                  {0.0f, top + kEdgeWall + 0.01f, l * 0.5f - kWallThick * 0.5f},
                                  {w - 2.0f * kWallThick, 0.02f, kWallThick}, "Site Stripe", false));
        // Two rows of bays back to back down the middle, clear of the turns at the ends.
        const float paintY = top + 0.006f, bayDepth = std::min(5.0f, floorArea * 0.5f - 1.5f);
        kids.push_back(
            paintedBox("Bay Line", {0.0f, paintY, 0.0f}, {0.12f, 0.01f, l - 14.0f}, "Bay Paint", false));
        for (float z = -l * 0.5f + 7.0f; z <= l * 0.5f - 7.0f + 0.01f; z += 2.6f)
            for (float s : {-1.0f, 1.0f})
                kids.push_back(paintedBox("Bay Line", {s * bayDepth * 0.5f, paintY, z},
                                          {bayDepth, 0.01f, 0.12f}, "Bay Paint", false));
    }
    // Pillars under the slabs' edges of the middle floor, and at the corners clear of the ramps.
    const float pillarH = height * static_cast<float>(storeys) - kSlab;
    const int spans = std::max(2, static_cast<int>(std::ceil((l - 1.0f) / 8.0f)));
    for (float s : {-1.0f, 1.0f})
        for (int i = 0; i <= spans; ++i) {
            const float z = -l * 0.5f + 0.5f + (l - 1.0f) * static_cast<float>(i) / static_cast<float>(spans);
            kids.push_back(solidBox("Pillar", "Hurdle", {s * (floorArea * 0.5f - 0.3f), pillarH * 0.5f, z},
                                    {0.5f, pillarH, 0.5f}, "Site Concrete"));
        }
    for (float s : {-1.0f, 1.0f})
        for (float e : {-1.0f, 1.0f}) {
            if (s == side && e < 0.0f) continue;  // where the outside ramp comes in
            kids.push_back(solidBox("Pillar", "Hurdle",
                                    {s * (w * 0.5f - 0.3f), pillarH * 0.5f, e * (l * 0.5f - 0.3f)},
                                    {0.5f, pillarH, 0.5f}, "Site Concrete"));
        }
    return Json::array(
        {{{"name", "Car Park Deck"}, {"position", at(p)}, {"rotation", yaw(p.z)}, {"children", kids}}});
}

// ---- loading yard -----------------------------------------------------------------------------

// A pallet with its stack of crates, one collider round the lot.
Json palletStack(glm::vec3 at, int crates) {
    Json kids = Json::array();
    for (float x : {-0.5f, 0.0f, 0.5f})
        kids.push_back(paintedBox("Runner", {x, 0.06f, 0.0f}, {0.1f, 0.12f, 1.2f}, "Pallet Wood"));
    kids.push_back(paintedBox("Deck", {0.0f, 0.14f, 0.0f}, {1.2f, 0.04f, 1.2f}, "Pallet Wood"));
    for (int i = 0; i < crates; ++i)
        kids.push_back(paintedBox("Crate", {0.0f, 0.16f + 0.28f + 0.56f * static_cast<float>(i), 0.0f},
                                  {1.1f, 0.54f, 1.1f}, i % 2 ? "Crate" : "Site Cardboard"));
    const float h = 0.16f + 0.56f * static_cast<float>(crates);
    return {{"name", "Pallet Stack"},
            {"tag", "Hurdle"},
            {"position", vec(at)},
            {"components",
             {{{"type", "BoxCollider"}, {"size", {1.2f, h, 1.2f}}, {"center", {0.0f, h * 0.5f, 0.0f}}}}},
            {"children", kids}};
}

// A run of wire fence between posts, one thin collider along it.
Json fence(glm::vec2 a, glm::vec2 b) {
    const glm::vec2 d = b - a;
    const float length = glm::length(d), heading = glm::degrees(std::atan2(d.x, d.y));
    const glm::vec2 mid = (a + b) * 0.5f;
    Json kids = Json::array();
    // Wires rather than a panel, so the yard shows through as it does through chain-link.
    for (float y : {0.15f, 0.6f, 1.05f, 1.5f})
        kids.push_back(paintedBox("Wire", {0.0f, y, 0.0f}, {0.02f, 0.02f, length}, "Site Fence Mesh", false));
    kids.push_back(paintedBox("Rail", {0.0f, 1.97f, 0.0f}, {0.06f, 0.06f, length}, "Site Steel"));
    const int posts = std::max(1, static_cast<int>(std::round(length / 2.5f)));
    for (int i = 0; i <= posts; ++i)
        kids.push_back(paintedBox("Post",
                                  {0.0f, 1.0f, (length - 0.08f) * (static_cast<float>(i) / posts - 0.5f)},
                                  {0.08f, 2.0f, 0.08f}, "Site Steel"));
    return {{"name", "Fence"},
            {"tag", "Hurdle"},
            {"position", {mid.x, 0.0f, mid.y}},
            {"rotation", yaw(heading)},
            {"components",
             {{{"type", "BoxCollider"}, {"size", {0.1f, 2.0f, length}}, {"center", {0.0f, 1.0f, 0.0f}}}}},
            {"children", kids}};
}

constexpr float kDockHeight = 1.2f, kDockDepth = 3.5f, kWarehouseDepth = 8.0f, kWarehouseHeight = 7.0f;

Json yard(Reader& r, const KitContext&) {
    glm::vec3 p{0.0f};
    const bool placed = r.place("at", p, true);
    glm::vec2 size{32.0f, 28.0f};
    const bool sized = numberPair(r, "size", size, {24.0f, 24.0f}, {100.0f, 100.0f}, "[width, length]");
    if (!placed || !sized) return Json::array();
    const float w = size.x, l = size.y;
    const float wallZ = l * 0.5f - kWarehouseDepth;  // the warehouse's front wall
    Json kids = Json::array();
    // The warehouse across the back, its roof edge and a band of cladding along the front.
    kids.push_back(solidBox("Warehouse", "Hurdle",
                            {0.0f, kWarehouseHeight * 0.5f, l * 0.5f - kWarehouseDepth * 0.5f},
                            {w, kWarehouseHeight, kWarehouseDepth}, "Site Warehouse"));
    kids.push_back(paintedBox("Roof Edge", {0.0f, kWarehouseHeight - 0.25f, wallZ - 0.02f}, {w, 0.5f, 0.04f},
                              "Site Steel", false));
    // The dock in the right half, a door over each bay of it, bumpers on its face.
    const float dockW = std::min(16.0f, w * 0.5f - 2.0f), dockX = -w * 0.25f;
    kids.push_back(solidBox("Loading Dock", "Hurdle", {dockX, kDockHeight * 0.5f, wallZ - kDockDepth * 0.5f},
                            {dockW, kDockHeight, kDockDepth}, "Site Dock"));
    kids.push_back(paintedBox("Dock Edge", {dockX, kDockHeight + 0.005f, wallZ - kDockDepth + 0.15f},
                              {dockW, 0.01f, 0.3f}, "Site Stripe", false));
    const int doors = std::max(1, static_cast<int>(dockW / 4.5f));
    for (int i = 0; i < doors; ++i) {
        const float x =
            dockX - dockW * 0.5f + dockW * (static_cast<float>(i) + 0.5f) / static_cast<float>(doors);
        kids.push_back(paintedBox("Roller Door", {x, kDockHeight + 1.8f, wallZ - 0.03f}, {3.2f, 3.6f, 0.06f},
                                  "Site Roller Door", false));
        for (int s = 1; s < 9; ++s)
            kids.push_back(paintedBox("Door Slat",
                                      {x, kDockHeight + 0.4f * static_cast<float>(s), wallZ - 0.065f},
                                      {3.2f, 0.03f, 0.01f}, "Site Steel", false));
        kids.push_back(paintedBox("Door Frame", {x, kDockHeight + 3.7f, wallZ - 0.05f}, {3.5f, 0.2f, 0.1f},
                                  "Site Stripe", false));
        for (float s : {-1.0f, 1.0f})
            kids.push_back(solidBox("Bumper", "Hurdle", {x + s * 1.1f, 0.7f, wallZ - kDockDepth - 0.08f},
                                    {0.3f, 0.45f, 0.16f}, "Site Bumper"));
    }
    // Containers down the left, one stacked, and pallets of crates by the dock.
    const float cx = w * 0.5f - 2.0f;
    const glm::vec2 left = {cx, wallZ - 8.0f};
    kids.push_back(container({left.x, left.y, 0.0f}, 12.19f, "Site Container Red"));
    kids.push_back(container({left.x - 2.8f, left.y, 0.0f}, 12.19f, "Site Container Blue"));
    kids.push_back(container({left.x, left.y, 0.0f}, 6.06f, "Site Container Green", kContainerHeight));
    for (int i = 0; i < 4; ++i)
        kids.push_back(palletStack({dockX + dockW * 0.5f + 1.5f + 1.6f * static_cast<float>(i % 2), 0.0f,
                                    wallZ - 1.2f - 1.6f * static_cast<float>(i / 2)},
                                   2 + i % 2));
    // The fence down both sides and across the front, open in the middle for the gate.
    const float fz = -l * 0.5f, gate = std::min(9.0f, w * 0.4f);
    for (float s : {-1.0f, 1.0f}) {
        kids.push_back(fence({s * w * 0.5f, fz}, {s * w * 0.5f, wallZ}));
        kids.push_back(fence({s * w * 0.5f, fz}, {s * gate * 0.5f, fz}));
    }
    return Json::array(
        {{{"name", "Loading Yard"}, {"position", at(p)}, {"rotation", yaw(p.z)}, {"children", kids}}});
}

// ---- petrol station ---------------------------------------------------------------------------

constexpr float kCanopyUnder = 4.8f;

// A pump: its cabinet (the collider) and a screen on each face that looks onto a lane.
Json pump(glm::vec3 at) {
    Json kids = Json::array();
    kids.push_back(paintedBox("Cabinet", {0.0f, 0.8f, 0.0f}, {0.6f, 1.6f, 0.9f}, "Site Pump"));
    kids.push_back(paintedBox("Head", {0.0f, 1.5f, 0.0f}, {0.62f, 0.2f, 0.92f}, "Site Canopy Band", false));
    for (float s : {-1.0f, 1.0f}) {
        kids.push_back(
            paintedBox("Screen", {s * 0.305f, 1.15f, 0.0f}, {0.01f, 0.3f, 0.5f}, "Site Screen", false));
        kids.push_back(
            paintedBox("Nozzle", {s * 0.31f, 0.75f, 0.25f}, {0.02f, 0.25f, 0.12f}, "Site Bumper", false));
    }
    return {{"name", "Pump"},
            {"tag", "Hurdle"},
            {"position", vec(at)},
            {"components",
             {{{"type", "BoxCollider"}, {"size", {0.62f, 1.6f, 0.92f}}, {"center", {0.0f, 0.8f, 0.0f}}}}},
            {"children", kids}};
}

Json petrol(Reader& r, const KitContext&) {
    glm::vec3 p{0.0f};
    if (!r.place("at", p, true)) return Json::array();
    Json kids = Json::array();
    kids.push_back(
        paintedBox("Forecourt", {0.0f, 0.003f, 1.0f}, {20.0f, 0.004f, 18.0f}, "Site Forecourt", false));
    // The canopy over two pump islands; its fascia band runs round it a centimetre proud.
    Json canopy =
        solidBox("Canopy", "Hurdle", {0.0f, kCanopyUnder + 0.4f, 0.0f}, {13.0f, 0.8f, 10.0f}, "Site Canopy");
    canopy["children"] = {{{"name", "Fascia"},
                           {"position", {0.0f, 0.0f, 0.0f}},
                           {"scale", {1.0f + 0.02f / 13.0f, 0.45f, 1.0f + 0.02f / 10.0f}},
                           {"components", {mesh("Box", "Site Canopy Band", false)}}}};
    kids.push_back(canopy);
    for (float x : {-3.2f, 3.2f}) {
        kids.push_back(solidBox("Pump Island", "Hurdle", {x, 0.1f, 0.0f}, {1.3f, 0.2f, 6.0f}, "Site Island"));
        for (float z : {-2.7f, 2.7f})
            kids.push_back(solidBox("Canopy Pillar", "Hurdle", {x, 0.2f + (kCanopyUnder - 0.2f) * 0.5f, z},
                                    {0.45f, kCanopyUnder - 0.2f, 0.45f}, "Site Canopy"));
        for (float z : {-1.1f, 1.1f}) kids.push_back(pump({x, 0.2f, z}));
    }
    // The kiosk to the left of the forecourt, its glass front and door facing the pumps.
    const glm::vec3 kiosk{-11.0f, 1.75f, 2.0f};
    Json shop = solidBox("Kiosk", "Hurdle", kiosk, {6.0f, 3.5f, 8.0f}, "Site Kiosk");
    kids.push_back(shop);
    kids.push_back(paintedBox("Shop Window", {kiosk.x + 3.01f, 1.4f, kiosk.z - 0.8f}, {0.02f, 1.8f, 5.4f},
                              "Site Glass", false));
    kids.push_back(paintedBox("Shop Door", {kiosk.x + 3.01f, 1.1f, kiosk.z + 2.9f}, {0.02f, 2.2f, 1.2f},
                              "Site Glass", false));
    kids.push_back(paintedBox("Shop Sign", {kiosk.x + 3.02f, 3.05f, kiosk.z}, {0.04f, 0.6f, 7.6f},
                              "Site Canopy Band", false));
    kids.push_back(paintedBox("Shop Roof", {kiosk.x, 3.55f, kiosk.z}, {6.2f, 0.1f, 8.2f}, "Site Steel"));
    // The price sign at the front corner: a pole, the board high up with its rows of prices.
    const glm::vec3 sign{8.5f, 0.0f, -7.5f};
    kids.push_back(solidBox("Sign Pole", "Hurdle", {sign.x, 2.0f, sign.z}, {0.3f, 4.0f, 0.3f}, "Site Steel"));
    kids.push_back(paintedBox("Price Board", {sign.x, 5.2f, sign.z}, {2.0f, 2.4f, 0.3f}, "Site Sign"));
    kids.push_back(
        paintedBox("Board Band", {sign.x, 6.1f, sign.z}, {2.02f, 0.5f, 0.32f}, "Site Canopy Band"));
    for (int row = 0; row < 3; ++row)
        for (float face : {-1.0f, 1.0f}) {
            const float y = 5.45f - 0.55f * static_cast<float>(row);
            kids.push_back(paintedBox("Fuel Name", {sign.x - 0.5f, y, sign.z + face * 0.16f},
                                      {0.7f, 0.3f, 0.01f}, "Site Label", false));
            for (int d = 0; d < 3; ++d)
                kids.push_back(paintedBox(
                    "Price Digit", {sign.x + 0.15f + 0.26f * static_cast<float>(d), y, sign.z + face * 0.16f},
                    {0.2f, 0.34f, 0.01f}, "Site Price", false));
        }
    return Json::array(
        {{{"name", "Petrol Station"}, {"position", at(p)}, {"rotation", yaw(p.z)}, {"children", kids}}});
}

}  // namespace

const std::set<std::string>& parkedShapes() {
    static const std::set<std::string> shapes = [] {
        std::set<std::string> s;
        for (auto& [name, style] : bodyStyles()) s.insert(name);
        return s;
    }();
    return shapes;
}

Json parkedBody(glm::vec3 p, const std::string& shape, const Json& paint) {
    const BodyStyle& b = bodyStyles().at(shape);
    // The model puts the arches where a car without wheel colliders has its wheels; the tyres go
    // there too.
    const float front = b.size.z * 0.33f, rear = -b.size.z * 0.32f;
    const float x = b.size.x * 0.5f - b.wheelWidth * 0.5f - 0.005f;
    Json kids = Json::array();
    for (float side : {-1.0f, 1.0f})
        for (float z : {rear, front})
            kids.push_back({{"name", "Tyre"},
                            {"position", {side * x, b.wheelRadius, z}},
                            {"components",
                             {mesh("Wheel", "Vehicle Tyre", true,
                                   {b.wheelRadius, b.wheelWidth, b.rimFraction, 0.0f})}}});
    return {{"name", "Parked Car"},
            {"tag", "Hurdle"},
            {"position", at(p)},
            {"rotation", yaw(p.z)},
            {"components",
             {{{"type", "VehicleModel"},
               {"profile", b.profile},
               {"size", vec(b.size)},
               {"wheelRadius", b.wheelRadius},
               {"wheelWidth", b.wheelWidth},
               {"rimFraction", b.rimFraction},
               {"bodyMaterial", paint},
               {"glassMaterial", "Parked Glass"},
               {"trimMaterial", "Vehicle Trim"},
               {"lampMaterial", "Parked Lamp"},
               {"tailLampMaterial", "Parked Lamp"},
               {"tyreMaterial", "Vehicle Tyre"}},
              {{"type", "BoxCollider"}, {"size", vec(b.size)}, {"center", {0.0f, b.size.y * 0.5f, 0.0f}}}}},
            {"children", kids}};
}

std::map<std::string, KitKind> siteKit() {
    return {
        {"row", {{"from", "to", "count", "spacing", "shapes", "colors", "gaps", "lines"}, row}},
        {"container", {{"at", "length", "color"}, containerPiece}},
        {"deck", {{"at", "size", "storeys", "height", "ramp"}, deck}},
        {"yard", {{"at", "size"}, yard}},
        {"petrol", {{"at"}, petrol}},
    };
}

}  // namespace ts::level
