#include "level/level_description.h"

#include <cmath>
#include <set>

#include "platform/data/scene_loader.h"

namespace ts {
namespace {

constexpr float kBayWidth = 2.9f;  // the painted bay, unless a level says otherwise
constexpr float kBayLength = 5.6f;
constexpr float kSlotOffset = 1.8f;  // the car's sensors sit this far ahead of and behind its centre
constexpr float kGroundLimit = 10000.0f;

const std::set<std::string> kSectionKeys = {"comment", "gameManager", "parkingBar", "taskCard", "levels"};
const std::set<std::string> kLevelKeys = {
    "comment",   "name",  "id",  "levelNo", "task",    "time",  "earning",   "health",   "spawn",    "bay",
    "obstacles", "extra", "sky", "ground",  "weather", "intro", "playDelay", "bayWidth", "bayLength"};
const std::set<std::string> kObstacleKeys = {"comment", "type",    "at",     "from",  "to",
                                             "size",    "heading", "height", "thick", "color"};
const std::set<std::string> kIntroKeys = {"distance", "height", "degreesPerSecond", "angle"};

// Reads one entry strictly: every fault is named, nothing throws, nothing converts out of range.
struct Reader {
    const Json& j;
    std::string where;
    std::vector<std::string>& errors;

    void fail(const std::string& what) { errors.push_back(where + ": " + what); }
    bool has(const char* key) const { return j.contains(key); }
    void onlyKeys(const std::set<std::string>& allowed, const char* what) {
        for (auto& [key, v] : j.items())
            if (!allowed.count(key)) fail("unknown " + std::string(what) + " field \"" + key + "\"");
    }
    // "key" in quotes. Built by appending: GCC 12 warns falsely on a literal + a temporary string.
    static std::string quoted(const char* key) { return std::string("\"").append(key).append("\""); }
    float number(const char* key, float def, float lo, float hi) {
        if (!j.contains(key)) return def;
        const auto f = floatNumber(j[key]);
        if (!f || *f < lo || *f > hi) {
            fail(quoted(key) + " must be a number from " + trim(lo) + " to " + trim(hi));
            return def;
        }
        return *f;
    }
    int whole(const char* key, int def, int lo, int hi) {
        if (!j.contains(key)) return def;
        const auto n = wholeNumber(j[key]);
        if (!n || *n < lo || *n > hi) {
            fail(quoted(key) + " must be a whole number from " + std::to_string(lo) + " to " +
                 std::to_string(hi));
            return def;
        }
        return static_cast<int>(*n);
    }
    std::string text(const char* key, const std::string& def) {
        if (!j.contains(key)) return def;
        if (!j[key].is_string()) {
            fail(quoted(key) + " must be a string");
            return def;
        }
        return j[key].get<std::string>();
    }
    std::string choice(const char* key, const std::string& def, const std::set<std::string>& allowed) {
        const std::string v = text(key, def);
        if (allowed.count(v)) return v;
        std::string list;
        for (auto& a : allowed) list += (list.empty() ? "" : ", ") + a;
        fail(quoted(key) + " must be one of " + list);
        return def;
    }
    // [x, z] or [x, z, heading]
    bool place(const char* key, glm::vec3& out, bool required) {
        if (!j.contains(key)) {
            if (required) fail(std::string("no ") + (std::string(key) == "spawn" ? "spawn point" : key));
            return false;
        }
        const Json& v = j[key];
        if (!v.is_array() || v.size() < 2 || v.size() > 3) {
            fail(quoted(key) + " must be [x, z] or [x, z, heading]");
            return false;
        }
        float f[3] = {0, 0, 0};
        for (size_t i = 0; i < v.size(); ++i) {
            const auto n = floatNumber(v[i]);
            if (!n || std::fabs(*n) > kGroundLimit) {
                fail(quoted(key) + " must hold numbers within " + trim(kGroundLimit) + " m");
                return false;
            }
            f[i] = *n;
        }
        out = {f[0], f[1], f[2]};
        return true;
    }
    static std::string trim(float f) {
        std::string s = std::to_string(f);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    }
};

Json at(glm::vec3 p, float y = 0.0f) {
    return Json::array({p.x, y, p.y});
}
Json yaw(float degrees) {
    return Json::array({0.0f, degrees, 0.0f});
}

Json mesh(const char* kind, Json material, bool shadows = true, Json params = nullptr) {
    Json m = {{"type", "MeshRenderer"},
              {"mesh", kind},
              {"materials", Json::array({std::move(material)})},
              {"castShadows", shadows}};
    if (!params.is_null()) m["params"] = std::move(params);
    return m;
}

// The lines are painted to the bay's size; the two slots stay where the vehicles' sensors are.
Json bayObject(const std::string& id, glm::vec3 p, glm::vec2 size, const std::string& bar,
               const std::string& task) {
    Json lines = Json::array();
    const Json paint = "Bay Paint";
    for (float side : {-1.0f, 1.0f})
        lines.push_back({{"name", "Bay Line"},
                         {"position", {side * size.x * 0.5f, 0.006f, 0.0f}},
                         {"scale", {0.12f, 0.01f, size.y}},
                         {"components", {mesh("Box", paint, false)}}});
    lines.push_back({{"name", "Bay Line"},
                     {"position", {0.0f, 0.006f, size.y * 0.5f}},
                     {"scale", {size.x + 0.12f, 0.01f, 0.12f}},
                     {"components", {mesh("Box", paint, false)}}});
    const auto slot = [&](const char* name, const char* type, float z) {
        return Json{{"name", name},
                    {"position", {0.0f, 0.0f, z}},
                    {"components",
                     {{{"type", "BoxCollider"},
                       {"isTrigger", true},
                       {"size", {1.6f, 1.6f, 1.3f}},
                       {"center", {0.0f, 0.8f, 0.0f}}},
                      {{"type", "ParkingCollider"}, {"colliderType", type}, {"parking", id}}}}};
    };
    lines.push_back(slot("Front Slot", "front", kSlotOffset));
    lines.push_back(slot("Rear Slot", "rear", -kSlotOffset));
    Json parking = {{"type", "Parking"}};
    if (!bar.empty()) parking["parkingProgressBar"] = bar;
    // The spot's own task, which it hands to the parking bar.
    Json taskComponent = {{"type", "Task"}, {"taskName", "Park"}, {"taskDescription", task}};
    Json marker = {
        {"type", "BayMarker"}, {"parking", id}, {"idle", "Bay Paint"}, {"parked", "Bay Paint Parked"}};
    return {{"name", "Bay"},
            {"id", id},
            {"position", at(p)},
            {"rotation", yaw(p.z)},
            {"components", {parking, taskComponent, marker}},
            {"children", lines}};
}

Json parkedCar(glm::vec3 p, const Json& body) {
    Json kids = Json::array();
    kids.push_back({{"name", "Body"},
                    {"position", {0.0f, 0.75f, 0.0f}},
                    {"components", {mesh("RoundedBox", body, true, {1.75f, 0.75f, 4.1f, 0.2f})}}});
    kids.push_back({{"name", "Cabin"},
                    {"position", {0.0f, 1.35f, -0.3f}},
                    {"components", {mesh("RoundedBox", "Parked Glass", true, {1.5f, 0.5f, 2.0f, 0.15f})}}});
    for (float x : {-0.78f, 0.78f})
        for (float z : {-1.3f, 1.3f})
            kids.push_back({{"name", "Wheel"},
                            {"position", {x, 0.33f, z}},
                            {"rotation", {0.0f, 0.0f, 90.0f}},
                            {"components", {mesh("Wheel", "Tyre", true, {0.33f, 0.24f, 0.62f, 0.0f})}}});
    return {{"name", "Parked Car"},
            {"tag", "Hurdle"},
            {"position", at(p)},
            {"rotation", yaw(p.z)},
            {"components",
             {{{"type", "BoxCollider"}, {"size", {1.8f, 1.5f, 4.2f}}, {"center", {0.0f, 0.75f, 0.0f}}}}},
            {"children", kids}};
}

Json obstacle(Reader& r) {
    if (!r.j.is_object()) {
        r.fail("expected an object, got " + jsonTypeName(r.j));
        return nullptr;
    }
    r.onlyKeys(kObstacleKeys, "obstacle");
    const std::string type = r.text("type", "");
    const Json colour = r.has("color") ? Json(r.text("color", "")) : Json();
    glm::vec3 p{0.0f};
    if (type == "cone") {
        if (!r.place("at", p, true)) return nullptr;
        return {{"name", "Cone"},
                {"tag", "Hurdle"},
                {"position", at(p, 0.36f)},
                {"scale", {0.42f, 0.72f, 0.42f}},
                {"components",
                 {{{"type", "Rigidbody"}, {"mass", 4}},
                  {{"type", "CapsuleCollider"}, {"radius", 0.5f}, {"height", 1.0f}},
                  mesh("Cylinder", "Cone Orange")}}};
    }
    if (type == "car") {
        if (!r.place("at", p, true)) return nullptr;
        return parkedCar(p, colour.is_null() ? Json("Parked Blue") : colour);
    }
    if (type == "box") {
        if (!r.place("at", p, true)) return nullptr;
        glm::vec3 size{2.0f, 1.0f, 2.0f};
        if (r.has("size")) {
            const Json& s = r.j["size"];
            bool ok = s.is_array() && s.size() == 3;
            for (size_t i = 0; ok && i < 3; ++i) {
                const auto n = floatNumber(s[i]);
                ok = n && *n > 0.0f && *n <= 1000.0f;
                if (ok) size[static_cast<int>(i)] = *n;
            }
            if (!ok) {
                r.fail("\"size\" must be [width, height, depth], each above 0 and at most 1000");
                return nullptr;
            }
        }
        p.z = r.number("heading", 0.0f, -3600.0f, 3600.0f);
        return {{"name", "Box"},
                {"tag", "Hurdle"},
                {"position", at(p, size.y * 0.5f)},
                {"rotation", yaw(p.z)},
                {"scale", {size.x, size.y, size.z}},
                {"components",
                 {{{"type", "BoxCollider"}}, mesh("Box", colour.is_null() ? Json("Crate") : colour)}}};
    }
    if (type == "wall") {
        glm::vec3 a{0.0f}, b{0.0f};
        if (!r.place("from", a, true) || !r.place("to", b, true)) return nullptr;
        const float height = r.number("height", 1.2f, 0.01f, 100.0f);
        const float thick = r.number("thick", 0.35f, 0.01f, 100.0f);
        const glm::vec2 d(b.x - a.x, b.y - a.y);
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        if (len < 0.1f) {
            r.fail("a wall needs two different ends");
            return nullptr;
        }
        const float heading = glm::degrees(std::atan2(d.x, d.y));
        const glm::vec3 mid((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, 0.0f);
        return {{"name", "Wall"},
                {"tag", "Hurdle"},
                {"position", at(mid, height * 0.5f)},
                {"rotation", yaw(heading)},
                {"scale", {thick, height, len}},
                {"components",
                 {{{"type", "BoxCollider"}}, mesh("Box", colour.is_null() ? Json("Wall Paint") : colour)}}};
    }
    r.fail("unknown obstacle type \"" + type + "\" (cone, car, box or wall)");
    return nullptr;
}

// The intro camera circling the bay before play: true for the usual orbit, or an object that
// changes some of its values.
Json introCamera(Reader& r, const std::string& id, int levelNo) {
    Json orbit = {{"type", "OrbitCamera"}, {"target", id + "/bay"},  {"distance", 16},
                  {"height", 7},           {"degreesPerSecond", 30}, {"angle", 200}};
    const Json& v = r.j["intro"];
    if (v.is_object()) {
        for (auto& [key, value] : v.items()) {
            if (!kIntroKeys.count(key)) {
                r.fail("unknown intro field \"" + key + "\"");
                continue;
            }
            orbit[key] = value;  // the loader checks the values as OrbitCamera fields
        }
    }
    return {{"name", "Intro " + std::to_string(levelNo)},
            {"id", id + "/intro"},
            {"active", false},
            {"components", {{{"type", "Camera"}, {"depth", 2}}, orbit}}};
}

}  // namespace

Json expandLevels(const Json& section, std::vector<std::string>& errors) {
    Json objects = Json::array();
    if (!section.is_object() || !section.contains("levels") || !section["levels"].is_array()) {
        errors.push_back("expected {\"levels\": [...]}");
        return objects;
    }
    Reader top{section, "section", errors};
    top.onlyKeys(kSectionKeys, "section");
    const std::string gm = top.text("gameManager", "");
    const std::string bar = top.text("parkingBar", "");
    const std::string card = top.text("taskCard", "");
    const Json& levels = section["levels"];
    Json levelIds = Json::array(), intros = Json::array(), looks = Json::array();
    Json introObjects = Json::array();
    std::set<std::string> ids;
    for (size_t i = 0; i < levels.size(); ++i) {
        const Json& l = levels[i];
        const std::string place = "levels[" + std::to_string(i) + "]";
        if (!l.is_object()) {
            errors.push_back(place + ": expected an object, got " + jsonTypeName(l));
            continue;
        }
        const std::string name =
            l.contains("name") && l["name"].is_string() && !l["name"].get<std::string>().empty()
                ? l["name"].get<std::string>()
                : place;
        Reader r{l, name, errors};
        if (l.contains("name") && name == place) r.fail("\"name\" must be a non-empty string");
        r.onlyKeys(kLevelKeys, "level");
        const std::string id = r.text("id", "");
        if (id.empty())
            r.fail("no \"id\"");
        else if (!ids.insert(id).second)
            r.fail("id \"" + id + "\" is used by another level");
        const int number = static_cast<int>(i) + 1;
        if (r.whole("levelNo", number, 1, 1000) != number)
            r.fail("\"levelNo\" must be its place in the list (" + std::to_string(number) + ")");
        glm::vec3 spawn{0.0f}, bay{0.0f};
        const bool hasSpawn = r.place("spawn", spawn, true);
        const bool hasBay = r.place("bay", bay, true);
        const float time = r.number("time", 120.0f, 1.0f, 3600.0f);
        const int earning = r.whole("earning", 100, 0, 1000000);
        const int health = r.whole("health", 3, 1, 99);
        const std::string task = r.text("task", "Park in the marked bay");
        // No narrower than the slots nor shorter than the span between them: the lines never mark
        // less room than the slots check.
        const glm::vec2 baySize(r.number("bayWidth", kBayWidth, 1.6f, 30.0f),
                                r.number("bayLength", kBayLength, 2.0f * kSlotOffset, 30.0f));
        Json look = {
            {"sky", r.choice("sky", "day", {"day", "night", "rain", "snow"})},
            {"ground", r.choice("ground", "keep", {"keep", "normal", "snow", "frozen", "land", "paving"})},
            {"weather", r.choice("weather", "none", {"none", "rain", "snow"})},
            {"intro", l.contains("intro") && (!l["intro"].is_boolean() || l["intro"].get<bool>())},
            {"playDelay", r.number("playDelay", 0.01f, 0.0f, 60.0f)}};
        if (l.contains("intro") && !l["intro"].is_boolean() && !l["intro"].is_object())
            r.fail("\"intro\" must be true, false or an object of orbit values");
        if (id.empty() || !hasSpawn || !hasBay) continue;

        Json kids = Json::array();
        kids.push_back({{"name", "Spawn Point"},
                        {"id", id + "/spawn"},
                        {"position", at(spawn)},
                        {"rotation", yaw(spawn.z)}});
        kids.push_back(bayObject(id + "/bay", bay, baySize, bar, task));
        if (l.contains("obstacles")) {
            if (!l["obstacles"].is_array())
                r.fail("\"obstacles\" must be an array");
            else
                for (size_t k = 0; k < l["obstacles"].size(); ++k) {
                    Reader o{l["obstacles"][k], name + ": obstacles[" + std::to_string(k) + "]", errors};
                    Json made = obstacle(o);
                    if (!made.is_null()) kids.push_back(std::move(made));
                }
        }
        Json manager = {{"type", "LevelManager"},      {"levelNo", number},
                        {"spawnPoint", id + "/spawn"}, {"levelCameraTarget", id + "/bay"},
                        {"levelTotalTime", time},      {"levelClearEarning", earning},
                        {"playerTotalHealth", health}};
        Json components = Json::array({manager});  // {manager} alone is a copy under clang
        if (!card.empty())
            components.push_back(
                {{"type", "TaskManager"}, {"taskDialogue", card}, {"taskList", {id + "/bay"}}});
        Json level = {
            {"name", name}, {"id", id}, {"active", false}, {"components", components}, {"children", kids}};
        if (l.contains("extra")) {
            if (!l["extra"].is_array())
                r.fail("\"extra\" must be an array of objects");
            else
                for (auto& e : l["extra"]) level["children"].push_back(e);
        }
        objects.push_back(std::move(level));
        levelIds.push_back(id);
        looks.push_back(look);
        if (look["intro"].get<bool>()) {
            introObjects.push_back(introCamera(r, id, number));
            intros.push_back(id + "/intro");
        } else {
            intros.push_back(nullptr);  // GameCutscne is indexed by level number
        }
    }
    if (!introObjects.empty()) objects.push_back({{"name", "Cut-scenes"}, {"children", introObjects}});
    if (gm.empty()) return objects;
    Json filled = {{"type", "GameManager"}, {"Levels", levelIds}, {"cityLevels", looks}};
    if (!introObjects.empty()) filled["GameCutscne"] = intros;
    return {{"objects", objects}, {"patches", {{gm, {{"components", {filled}}}}}}};
}

void registerLevelSection() {
    registerSceneSection("levels", expandLevels);
}

}  // namespace ts
