#include "level/world_kit.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/bodies.h"

namespace ts::level {
namespace {

constexpr float kFloor = 3.0f;  // storey height
constexpr float kSkin = 0.04f;  // facade skins stand this far proud of the walls
constexpr float kReach = 3.3f;  // the tallest vehicle (the bus) and a little: above it nothing is hit
constexpr float kKerbHigh = 0.15f;
constexpr float kPaintY = 0.008f;  // paint floats just over the ground, under the bay's lines

// A drawn part of a piece: a primitive scaled to its size, no collider of its own.
Json part(const char* name, const char* kind, const Json& material, glm::vec3 pos, glm::vec3 size,
          glm::vec3 rot = glm::vec3(0.0f), glm::vec2 uv = glm::vec2(1.0f), bool shadows = true) {
    Json m = mesh(kind, material, shadows);
    if (uv != glm::vec2(1.0f)) m["uvScale"] = Json::array({uv.x, uv.y});
    Json o = {{"name", name}, {"position", vec(pos)}, {"scale", vec(size)}, {"components", {m}}};
    if (rot != glm::vec3(0.0f)) o["rotation"] = vec(rot);
    return o;
}

// A part that is also solid: its collider is its own drawn box, and a touch is a hurdle hit.
Json solid(Json p, bool hurdle = true) {
    p["components"].push_back({{"type", "BoxCollider"}});
    if (hurdle) p["tag"] = "Hurdle";
    return p;
}

// The piece's root: where it stands, facing its heading, holding its parts.
Json piece(const char* name, glm::vec3 p, Json kids, Json components = Json::array()) {
    Json o = {{"name", name}, {"position", at(p)}, {"rotation", yaw(p.z)}, {"children", std::move(kids)}};
    if (!components.empty()) o["components"] = std::move(components);
    return o;
}

// A box collider on a piece's root, tagged as a hurdle, spanning `size` from the ground up.
Json rootBox(glm::vec3 size, glm::vec3 centre) {
    return {{"type", "BoxCollider"}, {"size", vec(size)}, {"center", vec(centre)}};
}

bool pairOf(Reader& r, const char* key, glm::vec2& out, float lo, float hi, bool required) {
    if (!r.has(key)) {
        if (required) r.fail("no " + Reader::quoted(key) + " ([width, depth] in metres)");
        return !required;
    }
    const Json& s = r.j[key];
    bool ok = s.is_array() && s.size() == 2;
    for (size_t i = 0; ok && i < 2; ++i) {
        const auto n = floatNumber(s[i]);
        ok = n && *n >= lo && *n <= hi;
        if (ok) out[static_cast<int>(i)] = *n;
    }
    if (!ok)
        r.fail(Reader::quoted(key) + " must be [width, depth], each from " + Reader::trim(lo) + " to " +
               Reader::trim(hi));
    return ok;
}

// A line piece's two ends: its middle, length and heading (from `from` to `to`).
struct Run {
    glm::vec3 mid{0.0f};  // x, z, heading
    float length = 0.0f;
};
bool run(Reader& r, Run& out, float longest) {
    glm::vec3 a{0.0f}, b{0.0f};
    const bool hasA = r.place("from", a, true);
    if (!r.place("to", b, true) || !hasA) return false;
    const glm::vec2 d(b.x - a.x, b.y - a.y);
    out.length = glm::length(d);
    if (out.length < 0.5f || out.length > longest) {
        r.fail("\"from\" and \"to\" must be 0.5 to " + Reader::trim(longest) + " m apart");
        return false;
    }
    out.mid = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, glm::degrees(std::atan2(d.x, d.y))};
    return true;
}

Json material(Reader& r, const char* def) {
    return r.has("color") ? Json(r.text("color", def)) : Json(def);
}

// The kit's own stable pick for a piece, so a level looks the same every run.
std::uint32_t pick(const KitContext& c, std::uint32_t salt) {
    std::uint32_t h = 2166136261u ^ salt;
    for (char ch : c.levelId) h = (h ^ static_cast<std::uint8_t>(ch)) * 16777619u;
    h = (h ^ static_cast<std::uint32_t>(c.index)) * 16777619u;
    return h ^ (h >> 15);
}

struct Style {
    const char* facade;      // the storeys above the ground floor, or all of them
    const char* ground;      // the ground floor's own facade, or null
    const char* wall;        // plain walls and trim
    const char* roof;        // pitched roofs' tiles, or the flat roof's covering
    float bay;               // facade width one window takes
    bool pitched = false;    // else flat with a parapet
    bool ridgeDeep = false;  // the ridge runs front to back: the gable faces the street
};
const std::map<std::string, Style>& styles() {
    static const std::map<std::string, Style> s = {
        {"shop", {"Kit Facade Flats", "Kit Facade Shop", "Kit Wall Plaster", "Kit Roof Flat", 3.5f}},
        {"house", {"Kit Facade House", nullptr, "Kit Wall Plaster", "Kit Roof Tiles", 3.0f, true}},
        {"block", {"Kit Facade Brick", nullptr, "Kit Wall Brick", "Kit Roof Flat", 3.2f}},
        {"office", {"Kit Facade Office", nullptr, "Kit Wall Grey", "Kit Roof Flat", 3.0f}},
        {"warehouse", {"Kit Facade Warehouse", "Kit Facade Dock", "Kit Wall Grey", "Kit Roof Flat", 6.0f}},
        {"barn", {"Kit Facade Timber", nullptr, "Kit Wall Timber", "Kit Roof Slate", 4.0f, true, true}},
        {"cottage", {"Kit Facade Cottage", nullptr, "Kit Wall Whitewash", "Kit Roof Slate", 3.0f, true}},
    };
    return s;
}

// A facade skin on one face: `yawDeg` turns its outer face (+Z) out, `across` is its width.
Json facade(const char* name, const Json& mat, float yawDeg, glm::vec2 offset, float across, float y0,
            float y1, float bay) {
    const float h = y1 - y0;
    const float bays = std::max(1.0f, std::round(across / bay));
    const float floors = std::max(1.0f, std::round(h / kFloor));
    const float a = glm::radians(yawDeg);
    const glm::vec3 pos(offset.x + std::sin(a) * kSkin * 0.5f, (y0 + y1) * 0.5f,
                        offset.y + std::cos(a) * kSkin * 0.5f);
    return part(name, "Box", mat, pos, {across, h, kSkin}, {0.0f, yawDeg, 0.0f}, {bays, floors});
}

Json building(Reader& r, const KitContext& c) {
    glm::vec3 p{0.0f};
    glm::vec2 size{10.0f, 10.0f};
    const bool placed = r.place("at", p, true);
    const bool sized = pairOf(r, "size", size, 4.0f, 80.0f, true);
    const int floors = r.whole("floors", 2, 1, 12);
    std::set<std::string> names;
    for (auto& [name, s] : styles()) names.insert(name);
    const Style& s = styles().at(r.choice("style", "block", names));
    const Json wall = material(r, s.wall);
    if (!placed || !sized) return Json::array();
    const float w = size.x, d = size.y, h = static_cast<float>(floors) * kFloor;
    Json kids = Json::array();
    // The four facade skins are the walls: no box is drawn behind them.
    // Front (+Z), sides and back, each tiled a window per bay and storey.
    const float groundTop = s.ground ? std::min(h, kFloor) : 0.0f;
    if (s.ground)
        kids.push_back(facade("Shop Front", s.ground, 0.0f, {0.0f, d * 0.5f}, w, 0.0f, kFloor, s.bay));
    if (h > groundTop)
        kids.push_back(facade("Front", s.facade, 0.0f, {0.0f, d * 0.5f}, w, groundTop, h, s.bay));
    kids.push_back(facade("Side", s.facade, 90.0f, {w * 0.5f, 0.0f}, d, 0.0f, h, s.bay));
    kids.push_back(facade("Side", s.facade, -90.0f, {-w * 0.5f, 0.0f}, d, 0.0f, h, s.bay));
    kids.push_back(facade("Back", s.facade, 180.0f, {0.0f, -d * 0.5f}, w, 0.0f, h, s.bay));
    Json components = Json::array();
    float top = h;
    const float g = kSkin;  // the skins' reach past the walls, which the colliders take in
    if (s.pitched) {
        // A square beam turned 45 degrees along the ridge: half of it shows above the walls as the
        // roof and its gables, the other half is inside them. It overhangs the walls a little.
        const float span = (s.ridgeDeep ? w : d) + 0.5f, length = (s.ridgeDeep ? d : w) + 0.4f;
        const float side = span / std::sqrt(2.0f);
        Json roof =
            s.ridgeDeep
                ? part("Roof", "Box", s.roof, {0.0f, h, 0.0f}, {side, side, length}, {0.0f, 0.0f, 45.0f},
                       {std::max(1.0f, side / 2.0f), std::max(1.0f, length / 2.0f)})
                : part("Roof", "Box", s.roof, {0.0f, h, 0.0f}, {length, side, side}, {45.0f, 0.0f, 0.0f},
                       {std::max(1.0f, side / 2.0f), std::max(1.0f, length / 2.0f)});
        kids.push_back(solid(roof));
        components.push_back(rootBox({w + 2 * g, h, d + 2 * g}, {0.0f, h * 0.5f, 0.0f}));
    } else {
        // A flat roof behind a parapet, as one slab a little proud of the walls.
        const float rim = 0.5f;
        kids.push_back(part("Roof", "Box", wall, {0.0f, h + rim * 0.5f, 0.0f}, {w + 0.1f, rim, d + 0.1f}));
        top = h + rim;
        components.push_back(rootBox({w + 0.1f, top, d + 0.1f}, {0.0f, top * 0.5f, 0.0f}));
    }
    if (s.ground && std::string(s.ground) == "Kit Facade Shop") {
        // The awning over the shop front, sloping down and out; a high car could catch its edge.
        static const char* awnings[] = {"Kit Awning Red", "Kit Awning Green", "Kit Awning Blue"};
        const float out = 1.3f;
        Json awning =
            part("Awning", "Box", awnings[pick(c, 7) % 3], {0.0f, kFloor - 0.35f, d * 0.5f + out * 0.5f},
                 {w * 0.86f, 0.08f, out}, {14.0f, 0.0f, 0.0f});
        kids.push_back(solid(awning));
    }
    Json b = piece("Building", p, kids, components);
    b["tag"] = "Hurdle";
    return Json::array({b});
}

Json kerb(Reader& r, const KitContext&) {
    Run k;
    if (!run(r, k, 500.0f)) return Json::array();
    // Solid but no hurdle: a car may climb it as it would a real kerb, without a bump.
    return Json::array(
        {solid(part("Kerb", "Box", "Kit Kerb", {k.mid.x, kKerbHigh * 0.5f, k.mid.y},
                    {0.3f, kKerbHigh, k.length}, {0.0f, k.mid.z, 0.0f}, {std::max(1.0f, k.length), 1.0f}),
               false)});
}

Json pavement(Reader& r, const KitContext&) {
    glm::vec3 p{0.0f};
    glm::vec2 size{4.0f, 4.0f};
    const bool placed = r.place("at", p, true);
    if (!pairOf(r, "size", size, 1.0f, 500.0f, true) || !placed) return Json::array();
    const float w = size.x, l = size.y, k = 0.2f;
    Json kids = Json::array();
    // The slab's top takes the paving at about 1 m a slab; its rim is a kerb stone.
    kids.push_back(part("Slab", "Box", "Kit Paving", {0.0f, kKerbHigh * 0.5f, 0.0f},
                        {w - 2 * k, kKerbHigh, l - 2 * k}, glm::vec3(0.0f),
                        {std::max(1.0f, l / 1.5f), std::max(1.0f, w / 1.5f)}));
    for (float side : {-1.0f, 1.0f}) {
        kids.push_back(part("Kerb", "Box", "Kit Kerb", {side * (w - k) * 0.5f, kKerbHigh * 0.5f, 0.0f},
                            {k, kKerbHigh + 0.005f, l}, glm::vec3(0.0f), {std::max(1.0f, l), 1.0f}));
        kids.push_back(part("Kerb", "Box", "Kit Kerb", {0.0f, kKerbHigh * 0.5f, side * (l - k) * 0.5f},
                            {k, kKerbHigh + 0.005f, w - 2 * k}, {0.0f, 90.0f, 0.0f},
                            {std::max(1.0f, w - 2 * k), 1.0f}));
    }
    // Drivable: not a hurdle.
    return Json::array({piece(
        "Pavement", p, kids,
        Json::array({rootBox({w, kKerbHigh + 0.005f, l}, {0.0f, (kKerbHigh + 0.005f) * 0.5f, 0.0f})}))});
}

Json marking(Reader& r, const KitContext&) {
    Run m;
    const bool ok = run(r, m, 500.0f);
    const std::string style = r.choice("style", "line", {"line", "dashed", "double", "zebra", "stop"});
    const std::string colour = r.choice("color", "white", {"white", "yellow"});
    if (!ok) return Json::array();
    const Json paint = colour == "white" ? "Kit Paint White" : "Kit Paint Yellow";
    Json kids = Json::array();
    const auto stripe = [&](float x, float z, float wide, float along) {
        kids.push_back(part("Paint", "Box", paint, {x, kPaintY, z}, {wide, 0.01f, along}, glm::vec3(0.0f),
                            glm::vec2(1.0f), false));
    };
    const float half = m.length * 0.5f;
    if (style == "line") stripe(0.0f, 0.0f, 0.12f, m.length);
    if (style == "stop") stripe(0.0f, 0.0f, 0.4f, m.length);
    if (style == "double")
        for (float x : {-0.12f, 0.12f}) stripe(x, 0.0f, 0.12f, m.length);
    if (style == "dashed") {
        // 3 m of paint, 3 m of gap, centred on the run.
        const int n = std::max(1, static_cast<int>((m.length + 3.0f) / 6.0f));
        const float first = -(static_cast<float>(n) - 1.0f) * 3.0f;
        for (int i = 0; i < n; ++i)
            stripe(0.0f, first + 6.0f * static_cast<float>(i), 0.12f, std::min(3.0f, m.length));
    }
    if (style == "zebra") {
        // The run is the way across; the bars lie along the road, 0.5 m wide with 0.5 m between.
        const int n = std::max(1, static_cast<int>(m.length));
        for (int i = 0; i < n; ++i) stripe(0.0f, -half + 0.25f + static_cast<float>(i), 3.0f, 0.5f);
    }
    if (kids.size() == 1 && kids[0]["position"][0] == 0.0f) {
        Json one = kids[0];  // a single stripe: the marking is the stripe itself
        one["name"] = "Marking";
        one["position"] = vec(m.mid.x, kPaintY, m.mid.y);
        one["rotation"] = yaw(m.mid.z);
        return Json::array({one});
    }
    return Json::array({piece("Marking", m.mid, kids)});
}

Json lamp(Reader& r, const KitContext&) {
    glm::vec3 p{0.0f};
    const bool placed = r.place("at", p, true);
    const float h = r.number("height", 6.0f, 3.0f, 10.0f);
    if (!placed) return Json::array();
    const float arm = 1.2f;
    Json kids = Json::array();
    kids.push_back(
        solid(part("Post", "Cylinder", "Kit Lamp Post", {0.0f, h * 0.5f, 0.0f}, {0.18f, h, 0.18f})));
    // The arm reaches out along the heading; only a low lamp's head is in a bus's way.
    Json armPart = part("Arm", "Box", "Kit Lamp Post", {0.0f, h - 0.05f, arm * 0.5f}, {0.08f, 0.08f, arm});
    Json housing = part("Housing", "Box", "Kit Lamp Post", {0.0f, 0.0f, 0.0f}, {0.3f, 0.14f, 0.62f});
    if (h - 0.22f < kReach) {
        armPart = solid(armPart);
        housing = solid(housing);
    }
    Json glow = part("Glow", "Box", "Lamp Glow", {0.0f, -0.08f, 0.0f}, {0.24f, 0.03f, 0.52f}, glm::vec3(0.0f),
                     glm::vec2(1.0f), false);
    // Lit at night only; the renderer takes the nearest few.
    Json light = {{"name", "Lamp Light"},
                  {"position", vec(0.0f, -0.12f, 0.0f)},
                  {"components", Json::array({Json{{"type", "LampLight"}}})}};
    kids.push_back(armPart);
    kids.push_back(
        {{"name", "Head"}, {"position", vec(0.0f, h - 0.12f, arm)}, {"children", {housing, glow, light}}});
    return Json::array({piece("Lamp", p, kids)});
}

Json tree(Reader& r, const KitContext&) {
    glm::vec3 p{0.0f};
    const bool placed = r.place("at", p, true);
    const std::string style = r.choice("style", "round", {"round", "conifer"});
    const float h = r.number("height", 7.0f, 3.0f, 25.0f);
    if (!placed) return Json::array();
    const float trunk = std::clamp(h * 0.05f, 0.2f, 0.6f);
    Json kids = Json::array();
    Json crown;
    float crownBottom = 0.0f;
    if (style == "round") {
        const float dia = h * 0.55f;
        crownBottom = h - dia;
        crown = part("Crown", "Sphere", "Kit Leaves", {0.0f, h - dia * 0.5f, 0.0f}, {dia, dia, dia});
        crown["components"].push_back({{"type", "SphereCollider"}});
    } else {
        const float radius = h * 0.17f, tall = h * 0.8f;
        crownBottom = h - tall;
        crown = {{"name", "Crown"},
                 {"position", vec(0.0f, h - tall * 0.5f, 0.0f)},
                 {"components", {mesh("Capsule", "Kit Conifer", true, {radius, tall, 0.0f, 0.0f})}}};
        crown["components"].push_back({{"type", "CapsuleCollider"}, {"radius", radius}, {"height", tall}});
    }
    // A crown out of every vehicle's reach is met by nothing (a car on a lift passes through), but a
    // camera must not stand in it.
    if (crownBottom < kReach)
        crown["tag"] = "Hurdle";
    else
        crown["components"].back()["layer"] = kViewLayer;
    kids.push_back(solid(part("Trunk", "Cylinder", "Kit Bark", {0.0f, crownBottom * 0.5f + 0.25f, 0.0f},
                              {trunk, crownBottom + 0.5f, trunk})));
    kids.push_back(crown);
    return Json::array({piece("Tree", p, kids)});
}

Json hedge(Reader& r, const KitContext&) {
    Run k;
    const bool ok = run(r, k, 500.0f);
    const float h = r.number("height", 1.2f, 0.4f, 4.0f);
    if (!ok) return Json::array();
    return Json::array(
        {solid(part("Hedge", "Box", "Kit Hedge", {k.mid.x, h * 0.5f, k.mid.y}, {0.9f, h, k.length},
                    {0.0f, k.mid.z, 0.0f}, {std::max(1.0f, k.length / 1.5f), 1.0f}))});
}

Json fence(Reader& r, const KitContext&) {
    Run k;
    const bool ok = run(r, k, 500.0f);
    const float h = r.number("height", 1.2f, 0.5f, 4.0f);
    const std::string style = r.choice("style", "rail", {"picket", "rail", "panel"});
    if (!ok) return Json::array();
    const Json wood = style == "panel"    ? Json("Kit Fence Metal")
                      : style == "picket" ? Json("Kit Fence White")
                                          : Json("Kit Fence Wood");
    const float post = 0.12f, half = k.length * 0.5f;
    Json kids = Json::array();
    const int posts =
        std::max(2, static_cast<int>(std::ceil(k.length / (style == "rail" ? 3.0f : 5.0f))) + 1);
    for (int i = 0; i < posts; ++i) {
        const float z =
            -half + post * 0.5f + (k.length - post) * static_cast<float>(i) / static_cast<float>(posts - 1);
        Json p = part("Post", "Box", wood, {0.0f, h * 0.5f, z}, {post, h, post});
        kids.push_back(style == "rail" ? solid(p) : p);
    }
    if (style == "rail") {
        // Open between its rails, so the posts and rails are the solid parts.
        for (float y : {0.35f, 0.8f})
            kids.push_back(solid(part("Rail", "Box", wood, {0.0f, h * y, 0.0f}, {0.06f, 0.1f, k.length})));
    } else {
        // Boards or mesh as one textured panel: a long fence stays a handful of parts.
        const Json face = style == "panel" ? Json("Kit Fence Panel") : Json("Kit Fence Picket");
        kids.push_back(part("Panel", "Box", face, {0.0f, h * 0.5f + 0.05f, 0.0f}, {0.04f, h - 0.1f, k.length},
                            glm::vec3(0.0f),
                            {std::max(1.0f, k.length / (style == "panel" ? 2.5f : 1.0f)), 1.0f}));
    }
    Json f = style == "rail" ? piece("Fence", k.mid, kids)
                             : piece("Fence", k.mid, kids,
                                     Json::array({rootBox({post, h, k.length}, {0.0f, h * 0.5f, 0.0f})}));
    f["tag"] = "Hurdle";
    return Json::array({f});
}

Json bollard(Reader& r, const KitContext&) {
    glm::vec3 p{0.0f};
    if (!r.place("at", p, true)) return Json::array();
    Json post = solid(part("Post", "Cylinder", "Kit Bollard", {0.0f, 0.45f, 0.0f}, {0.2f, 0.9f, 0.2f}));
    Json band = part("Band", "Cylinder", "Kit Paint White", {0.0f, 0.72f, 0.0f}, {0.21f, 0.08f, 0.21f});
    return Json::array({piece("Bollard", p, {post, band})});
}

}  // namespace

std::map<std::string, KitKind> streetKit() {
    return {
        {"building", {{"at", "size", "floors", "style", "color"}, building}},
        {"kerb", {{"from", "to"}, kerb}},
        {"pavement", {{"at", "size"}, pavement}},
        {"marking", {{"from", "to", "style", "color"}, marking}},
        {"lamp", {{"at", "height"}, lamp}},
        {"tree", {{"at", "style", "height"}, tree}},
        {"hedge", {{"from", "to", "height"}, hedge}},
        {"fence", {{"from", "to", "height", "style"}, fence}},
        {"bollard", {{"at"}, bollard}},
    };
}

const std::map<std::string, KitKind>& kitKinds() {
    static const std::map<std::string, KitKind> kinds = [] {
        auto all = streetKit();
        all.merge(siteKit());
        return all;
    }();
    return kinds;
}

}  // namespace ts::level
