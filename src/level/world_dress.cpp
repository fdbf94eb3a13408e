#include "level/world_dress.h"

#include <algorithm>
#include <cmath>

#include "level/world_kit.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/data/scene_loader.h"

namespace ts::level {
namespace {

// The level's own sequence of picks: a fixed hash of its id, stepped.
struct Picks {
    std::uint32_t state;
    explicit Picks(const std::string& id) : state(2166136261u) {
        for (char c : id) state = (state ^ static_cast<std::uint8_t>(c)) * 16777619u;
    }
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state ^ (state >> 16);
    }
    float between(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(next() % 10000u) / 9999.0f;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    template <class T, size_t N>
    const T& of(const T (&list)[N]) {
        return list[next() % N];
    }
};

// One side of the play area: its points are `along` the side and `out` metres outside it.
struct Side {
    glm::vec2 origin, along, inward;
    float lo, hi;   // the side's extent along it
    float heading;  // of something facing in
    bool reversed;  // runs go against `along`, so a hedge shows its better face inwards
    glm::vec2 at(float a, float out) const { return origin + along * a - inward * out; }
};

std::vector<Side> sides(const DressArea& r) {
    return {{{0.0f, r.lo.y}, {1.0f, 0.0f}, {0.0f, 1.0f}, r.lo.x, r.hi.x, 0.0f, false},
            {{0.0f, r.hi.y}, {1.0f, 0.0f}, {0.0f, -1.0f}, r.lo.x, r.hi.x, 180.0f, true},
            {{r.lo.x, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, r.lo.y, r.hi.y, 90.0f, true},
            {{r.hi.x, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, r.lo.y, r.hi.y, -90.0f, false}};
}
bool across(size_t side) {  // the north and south sides take the corners
    return side < 2;
}

Json point(glm::vec2 p) {
    return Json::array({std::round(p.x * 100.0f) / 100.0f, std::round(p.y * 100.0f) / 100.0f});
}
Json point(glm::vec2 p, float heading) {
    Json j = point(p);
    j.push_back(heading);
    return j;
}

struct Dresser {
    Picks pick;
    DressArea area;
    Json out = Json::array();

    float from(size_t s, float ring) const { return sides(area)[s].lo - ring; }
    float to(size_t s, float ring) const { return sides(area)[s].hi + ring; }

    void add(Json piece) { out.push_back(std::move(piece)); }
    // A run along side `s`, `out` metres outside, over its extent widened at the corners by `ring`.
    Json run(size_t s, const char* type, float out, float ring, float a0 = NAN, float a1 = NAN) {
        const Side side = sides(area)[s];
        if (std::isnan(a0)) a0 = from(s, ring);
        if (std::isnan(a1)) a1 = to(s, ring);
        if (side.reversed) std::swap(a0, a1);
        return {{"type", type}, {"from", point(side.at(a0, out))}, {"to", point(side.at(a1, out))}};
    }
    void pavement(size_t s, float in, float outer) {
        const Side side = sides(area)[s];
        // The north and south strips take the corners; the others fit between them.
        const float b0 = from(s, across(s) ? outer : in), a1 = to(s, across(s) ? outer : in);
        add({{"type", "pavement"},
             {"at", point(side.at((b0 + a1) * 0.5f, (in + outer) * 0.5f), side.heading)},
             {"size", Json::array({std::round((a1 - b0) * 100.0f) / 100.0f, outer - in})}});
    }
    // Things every `step` metres along side `s`, `out` metres outside, from a little in at each end.
    template <class F>
    void every(size_t s, float out, float step, F&& make) {
        const Side side = sides(area)[s];
        const float a0 = from(s, out) + 2.0f, a1 = to(s, out) - 2.0f;
        const int n = std::max(1, static_cast<int>((a1 - a0) / step));
        for (int i = 0; i <= n; ++i) {
            const float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n);
            make(side.at(a, out), side.heading, i);
        }
    }
    // A row of buildings facing in, their fronts `out` metres outside the side.
    template <class F>
    void row(size_t s, float out, glm::vec2 width, glm::vec2 gap, F&& style) {
        const Side side = sides(area)[s];
        float a = from(s, out) + pick.between(0.0f, gap.y);
        const float end = to(s, out);
        while (end - a >= width.x) {
            const float w = std::min(pick.between(width.x, width.y), end - a);
            Json b = style();
            const float d = b["size"][1].get<float>();
            b["at"] = point(side.at(a + w * 0.5f, out + d * 0.5f), side.heading);
            b["size"][0] = std::round(w * 10.0f) / 10.0f;
            add(std::move(b));
            a += w + pick.between(gap.x, gap.y);
        }
    }
    // Callers draw `depth` before `floors`, each into a named local: as two arguments of one call
    // their order would be the compiler's, and a level would be dressed differently by each.
    Json building(const char* style, int floors, float depth) {
        return {
            {"type", "building"}, {"style", style}, {"floors", floors}, {"size", Json::array({0.0f, depth})}};
    }
    Json lamp(glm::vec2 p, float heading, float height = 6.0f) {
        return {{"type", "lamp"}, {"at", point(p, heading)}, {"height", height}};
    }
    Json tree(glm::vec2 p, const char* style, float height) {
        return {{"type", "tree"},
                {"at", point(p)},
                {"style", style},
                {"height", std::round(height * 10.0f) / 10.0f}};
    }
};

void street(Dresser& d) {
    // A road round the area, a pavement with lamps and trees, and shops and flats behind.
    for (size_t s = 0; s < 4; ++s) {
        Json centre = d.run(s, "marking", 3.5f, 3.5f);
        centre["style"] = "dashed";
        d.add(centre);
        d.pavement(s, 7.0f, 10.5f);
        d.every(s, 7.7f, 20.0f, [&](glm::vec2 p, float h, int i) {
            if (i % 2 == 0)
                d.add(d.lamp(p, h));
            else
                d.add(d.tree(p, "round", d.pick.between(5.5f, 7.5f)));
        });
        d.row(s, 11.0f, {12.0f, 18.0f}, {0.0f, 1.5f}, [&] {
            static const char* kinds[] = {"shop", "shop", "block", "office"};
            const char* k = d.pick.of(kinds);
            const float depth = d.pick.between(9.0f, 12.0f);
            const int floors = std::string(k) == "office" ? 4 + d.pick.below(4) : 2 + d.pick.below(3);
            return d.building(k, floors, depth);
        });
    }
    // A crossing at the middle of the near side, and stop lines where it meets the road.
    const Side near = sides(d.area)[0];
    const float mid = (near.lo + near.hi) * 0.5f;
    d.add({{"type", "marking"},
           {"style", "zebra"},
           {"from", point(near.at(mid, 0.5f))},
           {"to", point(near.at(mid, 6.5f))}});
}

void carPark(Dresser& d) {
    // Bays painted round the area, a kerb with lamps, a fence, trees and office blocks behind.
    for (size_t s = 0; s < 4; ++s) {
        const Side side = sides(d.area)[s];
        const float a0 = d.from(s, 0.0f) + 1.0f, a1 = d.to(s, 0.0f) - 1.0f;
        for (float a = a0; a <= a1; a += 2.6f)
            d.add({{"type", "marking"}, {"from", point(side.at(a, 0.3f))}, {"to", point(side.at(a, 5.3f))}});
        d.add(d.run(s, "kerb", 6.0f, 6.0f));
        d.every(s, 6.6f, 18.0f, [&](glm::vec2 p, float h, int) { d.add(d.lamp(p, h, 7.0f)); });
        Json fence = d.run(s, "fence", 8.0f, 8.0f);
        fence["style"] = "panel";
        fence["height"] = 1.8f;
        d.add(fence);
        d.every(s, 10.5f, 11.0f, [&](glm::vec2 p, float, int i) {
            if (i % 2) d.add(d.tree(p, "conifer", d.pick.between(6.0f, 8.0f)));
        });
        d.row(s, 14.0f, {12.0f, 20.0f}, {2.0f, 6.0f}, [&] {
            const float depth = d.pick.between(10.0f, 14.0f);
            const int floors = 3 + d.pick.below(5);
            return d.building("office", floors, depth);
        });
    }
}

void lane(Dresser& d) {
    // Hedges along the lane with gaps, fences before cottages and barns, trees between.
    for (size_t s = 0; s < 4; ++s) {
        const float a0 = d.from(s, 1.5f), a1 = d.to(s, 1.5f);
        const float gapAt = d.pick.between(a0 + 0.3f * (a1 - a0), a0 + 0.6f * (a1 - a0));
        Json h1 = d.run(s, "hedge", 1.5f, 1.5f, a0, gapAt),
             h2 = d.run(s, "hedge", 1.5f, 1.5f, gapAt + 4.0f, a1);
        for (Json* h : {&h1, &h2}) {
            (*h)["height"] = 1.3f;
            d.add(*h);
        }
        d.every(s, 3.5f, 9.0f, [&](glm::vec2 p, float, int i) {
            if (i % 3 != 1) d.add(d.tree(p, i % 2 ? "conifer" : "round", d.pick.between(5.0f, 8.5f)));
        });
        Json fence = d.run(s, "fence", 5.5f, 5.5f);
        fence["style"] = s % 2 ? "picket" : "rail";
        d.add(fence);
        d.row(s, 7.0f, {7.0f, 12.0f}, {4.0f, 10.0f}, [&] {
            if (d.pick.below(3) == 0) return d.building("barn", 2, d.pick.between(10.0f, 14.0f));
            const float depth = d.pick.between(6.0f, 8.0f);
            const int floors = 1 + d.pick.below(2);
            return d.building("cottage", floors, depth);
        });
    }
}

void square(Dresser& d) {
    // A paved square round the area with lamps and trees, shops and houses facing it.
    for (size_t s = 0; s < 4; ++s) {
        d.pavement(s, 0.1f, 6.0f);
        d.every(s, 1.9f, 16.0f, [&](glm::vec2 p, float h, int) { d.add(d.lamp(p, h, 4.5f)); });
        d.every(s, 4.2f, 16.0f, [&](glm::vec2 p, float, int i) {
            if (i % 2 == 0) d.add(d.tree(p, "round", d.pick.between(5.0f, 6.5f)));
        });
        d.row(s, 6.5f, {10.0f, 14.0f}, {0.0f, 0.8f}, [&] {
            const bool shop = d.pick.below(2) != 0;
            const float depth = shop ? d.pick.between(9.0f, 11.0f) : d.pick.between(8.0f, 10.0f);
            const int floors = 2 + d.pick.below(2);
            return d.building(shop ? "shop" : "house", floors, depth);
        });
    }
}

void yard(Dresser& d) {
    // A fenced yard: bollards, tall lamps and warehouses behind the fence.
    for (size_t s = 0; s < 4; ++s) {
        Json fence = d.run(s, "fence", 2.0f, 2.0f);
        fence["style"] = "panel";
        fence["height"] = 2.2f;
        d.add(fence);
        d.every(s, 0.6f, 10.0f, [&](glm::vec2 p, float, int) {
            d.add({{"type", "bollard"}, {"at", point(p)}});
        });
        // Behind the fence, their arms over it: nothing reaches into the yard.
        d.every(s, 3.0f, 20.0f, [&](glm::vec2 p, float h, int) { d.add(d.lamp(p, h, 8.0f)); });
        d.row(s, 5.0f, {16.0f, 26.0f}, {3.0f, 8.0f}, [&] {
            const float depth = d.pick.between(14.0f, 20.0f);
            const int floors = 1 + d.pick.below(3);
            return d.building("warehouse", floors, depth);
        });
    }
}

// Grows `a` to take in the point `key` of `j`, `reach` metres round it.
void take(DressArea& a, bool& any, const Json& j, const char* key, float reach) {
    if (!j.contains(key) || !j[key].is_array() || j[key].size() < 2) return;
    const Json& v = j[key];
    if (v[0].is_array()) {
        for (const Json& p : v)
            if (p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number()) {
                const glm::vec2 q(p[0].get<float>(), p[1].get<float>());
                a.lo = any ? glm::min(a.lo, q - reach) : q - reach;
                a.hi = any ? glm::max(a.hi, q + reach) : q + reach;
                any = true;
            }
        return;
    }
    if (!v[0].is_number() || !v[1].is_number()) return;
    const glm::vec2 q(v[0].get<float>(), v[1].get<float>());
    a.lo = any ? glm::min(a.lo, q - reach) : q - reach;
    a.hi = any ? glm::max(a.hi, q + reach) : q + reach;
    any = true;
}

// How far an obstacle reaches round its points.
float reachOf(const Json& o) {
    float r = 3.0f;  // a parked car's half length and a little
    for (const char* key : {"size", "deck", "zoneSize"})
        if (o.contains(key) && o[key].is_array()) {
            float sum = 0.0f;
            for (const Json& n : o[key])
                if (n.is_number()) sum += n.get<float>() * n.get<float>();
            r = std::max(r, std::sqrt(sum) * 0.5f);
        }
    for (const char* key : {"radius", "width"})
        if (o.contains(key) && o[key].is_number()) r = std::max(r, o[key].get<float>());
    // Lifts and elevators reach ahead of their platform to the far end of their decks.
    const std::string type = o.contains("type") && o["type"].is_string() ? o["type"].get<std::string>() : "";
    if (type == "lift" || type == "elevator") r = std::max(r, 22.0f);
    // A car park's outside ramp runs on behind it, five times a storey's height.
    if (type == "deck") {
        glm::vec2 size(22.0f, 36.0f);
        if (o.contains("size") && o["size"].is_array() && o["size"].size() == 2 && o["size"][0].is_number() &&
            o["size"][1].is_number())
            size = {o["size"][0].get<float>(), o["size"][1].get<float>()};
        const float storey =
            o.contains("height") && o["height"].is_number() ? o["height"].get<float>() : 3.0f;
        r = std::max(r, glm::length(glm::vec2(size.x * 0.5f, size.y * 0.5f + 5.0f * storey)));
    }
    if (type == "windmill" && o.contains("height") && o["height"].is_number())
        r = std::max(r, o["height"].get<float>() * 0.5f);
    return r;
}

}  // namespace

const std::set<std::string>& dressKinds() {
    static const std::set<std::string> kinds = {"street", "car park", "lane", "square", "yard", "none"};
    return kinds;
}

DressArea dressArea(const Json& level) {
    DressArea a;
    bool any = false;
    take(a, any, level, "spawn", 3.0f);
    take(a, any, level, "bay", 4.0f);
    if (level.contains("obstacles") && level["obstacles"].is_array())
        for (const Json& o : level["obstacles"]) {
            if (!o.is_object()) continue;
            const float reach = reachOf(o);
            for (const char* key : {"at", "from", "to", "zone", "path", "points"})
                take(a, any, o, key, reach);
        }
    a.lo -= kDressMargin;
    a.hi += kDressMargin;
    return a;
}

Json dressPieces(const std::string& kind, const std::string& levelId, const DressArea& area) {
    Dresser d{Picks(levelId + "/" + kind), area};
    if (kind == "street") street(d);
    if (kind == "car park") carPark(d);
    if (kind == "lane") lane(d);
    if (kind == "square") square(d);
    if (kind == "yard") yard(d);
    return d.out;
}

Json dressObjects(const std::string& kind, const std::string& levelId, const DressArea& area,
                  std::vector<std::string>& errors) {
    const Json pieces = dressPieces(kind, levelId, area);
    Json kids = Json::array();
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Json& p = pieces[i];
        Reader r{p, levelId + ": dressing[" + std::to_string(i) + "]", errors};
        const KitKind& k = kitKinds().at(p["type"].get<std::string>());
        for (Json& made : k.build(r, KitContext{levelId, i, ""})) kids.push_back(std::move(made));
    }
    return kids;
}

Json dressLevel(const std::string& kind, const std::string& levelId, const Json& level) {
    const DressArea a = dressArea(level);
    // Grown out to whole centimetres: short numbers in the expanded scene, and still all of it.
    const auto down = [](float v) { return std::floor(v * 100.0f) / 100.0f; };
    const auto up = [](float v) { return std::ceil(v * 100.0f) / 100.0f; };
    const Json dressing = {{"type", "LevelDressing"},
                           {"kind", kind},
                           {"levelId", levelId},
                           {"areaMin", {down(a.lo.x), 0.0f, down(a.lo.y)}},
                           {"areaMax", {up(a.hi.x), 0.0f, up(a.hi.y)}}};
    return {{"name", "Dressing"}, {"components", Json::array({dressing})}};
}

}  // namespace ts::level

namespace ts {

void LevelDressing::OnEnable() {
    if (built_) return;
    built_ = true;  // a dressing that failed is not tried again at every activation
    std::vector<std::string> errors;
    const level::DressArea area{{areaMin.x, areaMin.z}, {areaMax.x, areaMax.z}};
    const Json pieces = level::dressObjects(kind, levelId, area, errors);
    if (errors.empty()) errors = buildObjects(object().scene(), pieces, &object(), levelId + " dressing");
    for (const std::string& e : errors) logLine("LevelDressing: " + e);
}

void registerDressingComponents() {
    ComponentRegistry::global()
        .add<LevelDressing>("LevelDressing")
        .field("kind", &LevelDressing::kind)
        .field("levelId", &LevelDressing::levelId)
        .field("areaMin", &LevelDressing::areaMin)
        .field("areaMax", &LevelDressing::areaMax)
        .validate([](LevelDressing& d, LoadContext& ctx) {
            if (!level::dressKinds().count(d.kind)) ctx.error("unknown dressing \"" + d.kind + "\"");
            if (d.areaMin.x > d.areaMax.x || d.areaMin.z > d.areaMax.z)
                ctx.error("\"areaMin\" must lie below \"areaMax\" on x and z");
        });
}

}  // namespace ts
