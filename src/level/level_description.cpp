#include "level/level_description.h"

#include <cmath>

#include "platform/scene_loader.h"

namespace ts {
namespace {

constexpr float kBayWidth = 2.9f;
constexpr float kBayLength = 5.6f;
constexpr float kSlotOffset = 1.8f;  // the car's sensors sit this far ahead of and behind its centre

struct Reader {
    const Json& j;
    std::string where;
    std::vector<std::string>& errors;

    bool has(const char* key) const { return j.contains(key); }
    void fail(const std::string& what) { errors.push_back(where + ": " + what); }
    float number(const char* key, float def) {
        if (!j.contains(key)) return def;
        if (!j[key].is_number()) {
            fail(std::string("\"") + key + "\" must be a number");
            return def;
        }
        return j[key].get<float>();
    }
    // [x, z] or [x, z, heading]
    bool place(const char* key, glm::vec3& out, bool required) {
        if (!j.contains(key)) {
            if (required) fail(std::string("no ") + (std::string(key) == "spawn" ? "spawn point" : key));
            return false;
        }
        const Json& v = j[key];
        if (!v.is_array() || v.size() < 2 || v.size() > 3) {
            fail(std::string("\"") + key + "\" must be [x, z] or [x, z, heading]");
            return false;
        }
        for (auto& n : v)
            if (!n.is_number()) {
                fail(std::string("\"") + key + "\" must hold numbers");
                return false;
            }
        out = {v[0].get<float>(), v[1].get<float>(), v.size() == 3 ? v[2].get<float>() : 0.0f};
        return true;
    }
};

Json at(glm::vec3 p, float y = 0.0f) {
    return Json::array({p.x, y, p.y});
}
Json yaw(float degrees) {
    return Json::array({0.0f, degrees, 0.0f});
}
Json colour(const Json& j, Json def) {
    return j.contains("color") ? j["color"] : def;
}

Json mesh(int kind, Json material, bool shadows = true, Json params = nullptr) {
    Json m = {{"type", "MeshRenderer"},
              {"mesh", kind},
              {"materials", Json::array({std::move(material)})},
              {"castShadows", shadows}};
    if (!params.is_null()) m["params"] = std::move(params);
    return m;
}

Json bayObject(const std::string& id, glm::vec3 p, const std::string& bar, const std::string& task) {
    Json lines = Json::array();
    const Json paint = "Bay Paint";
    for (float side : {-1.0f, 1.0f})
        lines.push_back({{"name", "Bay Line"},
                         {"position", {side * kBayWidth * 0.5f, 0.006f, 0.0f}},
                         {"scale", {0.12f, 0.01f, kBayLength}},
                         {"components", {mesh(0, paint, false)}}});
    lines.push_back({{"name", "Bay Line"},
                     {"position", {0.0f, 0.006f, kBayLength * 0.5f}},
                     {"scale", {kBayWidth + 0.12f, 0.01f, 0.12f}},
                     {"components", {mesh(0, paint, false)}}});
    const auto slot = [&](const char* name, int type, float z) {
        return Json{{"name", name},
                    {"position", {0.0f, 0.0f, z}},
                    {"components",
                     {{{"type", "BoxCollider"},
                       {"isTrigger", true},
                       {"size", {1.6f, 1.6f, 1.3f}},
                       {"center", {0.0f, 0.8f, 0.0f}}},
                      {{"type", "ParkingCollider"}, {"colliderType", type}, {"parking", id}}}}};
    };
    lines.push_back(slot("Front Slot", 0, kSlotOffset));
    lines.push_back(slot("Rear Slot", 1, -kSlotOffset));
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
                    {"components", {mesh(1, body, true, {1.75f, 0.75f, 4.1f, 0.2f})}}});
    kids.push_back({{"name", "Cabin"},
                    {"position", {0.0f, 1.35f, -0.3f}},
                    {"components", {mesh(1, "Parked Glass", true, {1.5f, 0.5f, 2.0f, 0.15f})}}});
    for (float x : {-0.78f, 0.78f})
        for (float z : {-1.3f, 1.3f})
            kids.push_back({{"name", "Wheel"},
                            {"position", {x, 0.33f, z}},
                            {"rotation", {0.0f, 0.0f, 90.0f}},
                            {"components", {mesh(6, "Tyre", true, {0.33f, 0.24f, 0.62f, 0.0f})}}});
    return {{"name", "Parked Car"},
            {"tag", "Hurdle"},
            {"position", at(p)},
            {"rotation", yaw(p.z)},
            {"components",
             {{{"type", "BoxCollider"}, {"size", {1.8f, 1.5f, 4.2f}}, {"center", {0.0f, 0.75f, 0.0f}}}}},
            {"children", kids}};
}

Json obstacle(Reader& r) {
    const std::string type =
        r.j.contains("type") && r.j["type"].is_string() ? r.j["type"].get<std::string>() : "";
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
                  mesh(3, "Cone Orange")}}};
    }
    if (type == "car") {
        if (!r.place("at", p, true)) return nullptr;
        return parkedCar(p, colour(r.j, Json("Parked Blue")));
    }
    if (type == "box") {
        if (!r.place("at", p, true)) return nullptr;
        Json size = r.j.contains("size") ? r.j["size"] : Json::array({2.0f, 1.0f, 2.0f});
        if (!size.is_array() || size.size() != 3) {
            r.fail("\"size\" must be [w, h, d]");
            return nullptr;
        }
        p.z = r.number("heading", 0.0f);
        const float h = size[1].get<float>();
        return {{"name", "Box"},
                {"tag", "Hurdle"},
                {"position", at(p, h * 0.5f)},
                {"rotation", yaw(p.z)},
                {"scale", size},
                {"components", {{{"type", "BoxCollider"}}, mesh(0, colour(r.j, Json("Crate")))}}};
    }
    if (type == "wall") {
        glm::vec3 a{0.0f}, b{0.0f};
        if (!r.place("from", a, true) || !r.place("to", b, true)) return nullptr;
        const float height = r.number("height", 1.2f), thick = r.number("thick", 0.35f);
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
                {"components", {{{"type", "BoxCollider"}}, mesh(0, colour(r.j, Json("Wall Paint")))}}};
    }
    r.fail("unknown obstacle type \"" + type + "\" (cone, car, box or wall)");
    return nullptr;
}

}  // namespace

Json expandLevels(const Json& section, std::vector<std::string>& errors) {
    Json out = Json::array();
    if (!section.is_object() || !section.contains("levels") || !section["levels"].is_array()) {
        errors.push_back("expected {\"levels\": [...]}");
        return out;
    }
    const auto text = [&](const char* key) {
        return section.contains(key) && section[key].is_string() ? section[key].get<std::string>()
                                                                 : std::string();
    };
    const std::string bar = text("parkingBar");
    const std::string card = text("taskCard");
    const Json& levels = section["levels"];
    for (size_t i = 0; i < levels.size(); ++i) {
        const Json& l = levels[i];
        if (!l.is_object()) {
            errors.push_back("levels[" + std::to_string(i) + "]: expected an object");
            continue;
        }
        const std::string name = l.contains("name") && l["name"].is_string()
                                     ? l["name"].get<std::string>()
                                     : "levels[" + std::to_string(i) + "]";
        Reader r{l, name, errors};
        const std::string id = l.contains("id") && l["id"].is_string() ? l["id"].get<std::string>() : "";
        if (id.empty()) r.fail("no \"id\"");
        glm::vec3 spawn{0.0f}, bay{0.0f};
        const bool hasSpawn = r.place("spawn", spawn, true);
        const bool hasBay = r.place("bay", bay, true);
        if (id.empty() || !hasSpawn || !hasBay) continue;
        Json kids = Json::array();
        kids.push_back({{"name", "Spawn Point"},
                        {"id", id + "/spawn"},
                        {"position", at(spawn)},
                        {"rotation", yaw(spawn.z)}});
        const std::string task = l.contains("task") && l["task"].is_string() ? l["task"].get<std::string>()
                                                                             : "Park in the marked bay";
        kids.push_back(bayObject(id + "/bay", bay, bar, task));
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
        Json manager = {{"type", "LevelManager"},
                        {"levelNo", static_cast<int>(r.number("levelNo", static_cast<float>(i + 1)))},
                        {"spawnPoint", id + "/spawn"},
                        {"levelCameraTarget", id + "/bay"},
                        {"levelTotalTime", r.number("time", 120.0f)},
                        {"levelClearEarning", static_cast<int>(r.number("earning", 100.0f))},
                        {"playerTotalHealth", static_cast<int>(r.number("health", 3.0f))}};
        Json components = {manager};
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
        out.push_back(std::move(level));
    }
    return out;
}

void registerLevelSection() {
    registerSceneSection("levels", expandLevels);
}

}  // namespace ts
