/*
 * Expands a short JSON list of levels into scene objects. expandLevels reads the section's
 * settings, then builds the levels in order: a Reader checks the fields, obstacle turns an entry
 * into objects, and the finished level is checked for room before it is added. A LevelParts
 * travels through a level's obstacles and collects decks, forklifts, coins and the finish line, so
 * entry order matters and the bay's height is settled after them. Parts refer to each other by ids
 * built from the level's id. The result is a list of objects, joined by patches when existing
 * objects need changing.
 */
#include "level/level_description.h"

#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "level/level_checks.h"
#include "level/level_reader.h"
#include "level/world_dress.h"
#include "level/world_kit.h"
#include "level/world_sites.h"
#include "mechanisms/lifts.h"
#include "mechanisms/scenery_levels.h"
#include "platform/data/scene_loader.h"

namespace ts {
namespace {

using level::at;
using level::kGroundLimit;
using level::mesh;
using level::Reader;
using level::yaw;

constexpr float kBayWidth = 2.9f;  // the painted bay, unless a level says otherwise
constexpr float kBayLength = 5.6f;
constexpr float kSlotOffset = 1.8f;    // the car's sensors sit this far ahead of and behind its centre
constexpr float kBarrierLift = 88.0f;  // degrees the arm rises: near upright, clear of a bus
constexpr float kBarrierSwing = 1.2f;  // seconds the arm takes to rise or fall

// "dress" and "grade" at this level are defaults that a single level may override.
const std::set<std::string> kSectionKeys = {"comment", "gameManager", "parkingBar", "taskCard",
                                            "levels",  "dress",       "grade"};
// A level's task line unless it says its own.
constexpr const char* kParkTask = "Park in the marked bay";
constexpr const char* kFinishTask = "Drive across the finish line";

// expandLevels hands this list to onlyKeys, so a field newly read there has to be entered here
// too.
const std::set<std::string> kLevelKeys = {
    "comment",   "name",     "id",        "levelNo", "task",      "time",   "earning", "health",
    "spawn",     "bay",      "obstacles", "extra",   "sky",       "ground", "weather", "intro",
    "playDelay", "bayWidth", "bayLength", "vehicle", "bayHeight", "dress",  "par",     "grade"};
// The fields each obstacle type takes; "comment" and "type" go with every one.
const std::map<std::string, std::set<std::string>> kObstacleKinds = {
    {"cone", {"at"}},
    {"car", {"at", "color", "shape", "floor"}},
    {"wall", {"from", "to", "height", "thick", "color"}},
    {"box", {"at", "size", "heading", "color"}},
    {"hurdle", {"at", "shape"}},
    {"barrier", {"at", "width", "cycle", "offset"}},
    {"water", {"at", "size"}},
    {"drop", {"at", "size"}},
    {"finish", {"at", "width"}},
    {"coin", {"at"}},
    {"traffic", {"at", "size", "path", "speed", "color"}},
    // Scenery behaviours.
    {"turntable", {"at", "radius", "turn", "seconds"}},
    {"mine", {"at", "radius"}},
    {"light", {"from", "to", "height"}},
    {"windmill", {"at", "height", "speed"}},
    {"pass", {"points", "width"}},
    {"moveable", {"at", "zone", "to", "zoneSize", "color"}},
    {"forklift", {"at", "zone", "to", "zoneSize"}},
    {"lift", {"at", "heights", "size", "deck", "start", "speed"}},
    {"elevator", {"at", "height", "size", "deck", "speed"}},
};
// The report card's star bounds, each [three stars, two stars]: its range, whole or not, and which
// way is better.
struct GradeBound {
    const char* key;
    float lo, hi;
    bool whole;
    // Decides which way round the pair must be ordered in gradeOver.
    bool higherIsBetter;
};
constexpr GradeBound kGradeBounds[] = {
    {"lateral", 0, 500, false, false}, {"longitudinal", 0, 500, false, false},
    {"heading", 0, 180, false, false}, {"gap", 0, 500, false, true},
    {"changes", 0, 100, true, false},  {"bumps", 0, 3, true, false},
    {"time", 1, 10, false, false}};

// A "grade" object over `inherited` (the section's, for a level): only its keys change.
Json gradeOver(Reader& r, const Json& inherited) {
    // Works on a copy of the inherited bounds. A section with "gap" and a level with "time" give a
    // level with both, and a refused bound leaves the inherited one in place.
    Json out = inherited;
    if (!r.has("grade")) return out;
    const Json& g = r.j["grade"];
    if (!g.is_object()) {
        r.fail("\"grade\" must be an object of [three stars, two stars] bounds");
        return out;
    }
    for (auto& [key, v] : g.items()) {
        const GradeBound* b = nullptr;
        for (const GradeBound& c : kGradeBounds)
            if (key == c.key) b = &c;
        if (!b) {
            r.fail("unknown grade field \"" + key + "\"");
            continue;
        }
        const std::string what = "\"grade\" \"" + key + "\"";
        // A bound marked whole is read by wholeNumber, so a count of changes or bumps cannot be
        // given as a fraction. It is turned into a float afterwards to share the range test below.
        const auto read = [&](const Json& n) -> std::optional<float> {
            if (!b->whole) return floatNumber(n);
            const auto w = wholeNumber(n);
            return w ? std::optional<float>(static_cast<float>(*w)) : std::nullopt;
        };
        std::optional<float> three, two;
        if (v.is_array() && v.size() == 2) three = read(v[0]), two = read(v[1]);
        // The empty optionals are tested before the values are read, so the order of these
        // conditions must stay. A wrong type, a wrong length and a number out of range share one
        // message.
        if (!three || !two || *three < b->lo || *three > b->hi || *two < b->lo || *two > b->hi) {
            r.fail(what + " must be [three stars, two stars], " + (b->whole ? "whole numbers" : "numbers") +
                   " from " + Reader::trim(b->lo) + " to " + Reader::trim(b->hi));
            continue;
        }
        // Equal bounds pass both ways. [50, 20] is accepted for "gap", where more is better, and
        // refused for "lateral", which would need [20, 50].
        if (b->higherIsBetter ? *three < *two : *three > *two) {
            r.fail(
                what + " must ask " +
                (b->higherIsBetter ? "at least as much for three stars as" : "no more for three stars than") +
                " for two");
            continue;
        }
        out[key] = Json::array({*three, *two});
    }
    return out;
}

const std::set<std::string> kIntroKeys = {"distance", "height", "degreesPerSecond", "angle"};

// The lines are painted to the bay's size; the two slots stay where the vehicles' sensors are.
Json bayObject(const std::string& id, glm::vec3 p, glm::vec2 size, const std::string& bar,
               const std::string& task) {
    Json lines = Json::array();
    const Json paint = "Bay Paint";
    // The side lines are centred on the bay's edges: at the usual width of 2.9 they lie at x =
    // -1.45 and 1.45.
    for (float side : {-1.0f, 1.0f})
        lines.push_back({{"name", "Bay Line"},
                         {"position", {side * size.x * 0.5f, 0.006f, 0.0f}},
                         {"scale", {0.12f, 0.01f, size.y}},
                         {"components", {mesh("Box", paint, false)}}});
    // One cross line closes the +z end; the other end is left open. It is longer than the bay is
    // wide by one line width, 0.12, and so covers the outer corners of the side lines.
    lines.push_back({{"name", "Bay Line"},
                     {"position", {0.0f, 0.006f, size.y * 0.5f}},
                     {"scale", {size.x + 0.12f, 0.01f, 0.12f}},
                     {"components", {mesh("Box", paint, false)}}});
    // The slots are triggers 1.6 m high standing on the ground. As triggers they hold nothing
    // back, and the room check does not count them as solids in their own bay. `type` tells front
    // from rear, and `parking` points back to the bay by id.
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
    Json parking = {{"type", "Parking"}, {"size", {size.x, size.y}}};
    if (!bar.empty()) parking["parkingProgressBar"] = bar;
    // The spot's own task, which it hands to the parking bar.
    Json taskComponent = {{"type", "Task"}, {"taskName", "Park"}, {"taskDescription", task}};
    Json marker = {
        {"type", "BayMarker"}, {"parking", id}, {"idle", "Bay Paint"}, {"parked", "Bay Paint Parked"}};
    // In these builders a placed vec3 carries the ground x and z in its x and y and the heading in
    // degrees in its z, hence yaw(p.z). The name "Bay" matters too: the height step in
    // expandLevels and checkRoom both look the object up by it.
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
                    {"position", {0.0f, 0.7f, 0.0f}},
                    {"components", {mesh("RoundedBox", body, true, {1.75f, 0.95f, 4.1f, 0.2f})}}});
    // The body and the narrower cabin on it are solid as drawn.
    kids.push_back({{"name", "Cabin"},
                    {"tag", "Hurdle"},
                    {"position", {0.0f, 1.35f, -0.3f}},
                    {"components",
                     {mesh("RoundedBox", "Parked Glass", true, {1.5f, 0.5f, 2.0f, 0.15f}),
                      {{"type", "BoxCollider"}, {"size", {1.5f, 0.5f, 2.0f}}}}}});
    for (float x : {-0.78f, 0.78f})
        for (float z : {-1.3f, 1.3f})
            kids.push_back({{"name", "Wheel"},
                            {"position", {x, 0.33f, z}},
                            {"components", {mesh("Wheel", "Tyre", true, {0.33f, 0.24f, 0.62f, 0.0f})}}});
    // The root carries the body's collider, from 0.2 to 1.175 m, where the drawn body also ends
    // (0.7 + 0.95 / 2). The wheels have no collider of their own. Callers add to or change this
    // object: traffic appends components, and obstacle replaces the height in its position.
    return {{"name", "Parked Car"},
            {"tag", "Hurdle"},
            {"position", at(p)},
            {"rotation", yaw(p.z)},
            {"components",
             {{{"type", "BoxCollider"}, {"size", {1.8f, 0.975f, 4.2f}}, {"center", {0.0f, 0.6875f, 0.0f}}}}},
            {"children", kids}};
}

// What an obstacle needs to know of its level, and what it tells the level back.
struct LevelParts {
    std::string id;           // the level's id, which the parts' ids start with
    std::string gameManager;  // the section's game manager id, or empty
    std::string task;         // the level's task text
    bool hasBay = false;
    bool finish = false;                 // a finish line was made: <id>/finish
    bool coins = false;                  // a coin was made: the level needs <id>/coinSound
    std::vector<std::string> forklifts;  // ids of the forklifts made, for the HUD's fork buttons
    std::vector<LiftDeck> decks;         // floors of its lifts, elevators and car parks, for the bay
};

// The level floors of a kit piece's drivable slabs (a car park's storeys), where a bay may stand.
void drivableFloors(const Json& piece, std::vector<LiftDeck>& out) {
    // Looks at the piece's direct children only. A piece without children adds no floor.
    if (!piece.is_object() || !piece.contains("children")) return;
    // A missing or wrongly typed element reads as 0, so an absent position means the piece's own
    // origin.
    const auto number = [](const Json& v, size_t i) {
        return v.is_array() && v.size() > i && v[i].is_number() ? v[i].get<float>() : 0.0f;
    };
    // Kept as a named value because the references below may be bound to it.
    const Json none = Json::array();
    const Json& at = piece.contains("position") ? piece["position"] : none;
    const float heading = number(piece.contains("rotation") ? piece["rotation"] : none, 1);
    const float h = glm::radians(heading);
    // Turns a slab's local offset into the level's axes. At heading 90, right is (0, -1) and
    // forward is (1, 0), so a slab 5 m ahead of the piece's origin lies 5 m further along x.
    const glm::vec2 right(std::cos(h), -std::sin(h)), forward(std::sin(h), std::cos(h));
    for (const Json& kid : piece["children"]) {
        // A sloped slab is a ramp, no floor.
        if (!kid.is_object() || kid.value("tag", "") != "Drivable" || kid.contains("rotation")) continue;
        const Json& p = kid.contains("position") ? kid["position"] : none;
        const Json& size = kid.contains("scale") ? kid["scale"] : none;
        const glm::vec2 centre =
            glm::vec2(number(at, 0), number(at, 2)) + right * number(p, 0) + forward * number(p, 2);
        // The floor is the top face: the piece's height, plus the slab's centre, plus half its
        // thickness. For 0, 2.9 and 0.2 that makes 3.0. A bay or a parked car has to name this
        // height to within 0.01 m.
        out.push_back({centre,
                       {number(size, 0), number(size, 2)},
                       heading,
                       number(at, 1) + number(p, 1) + number(size, 1) * 0.5f});
    }
}

// [width, length] of a patch of ground.
bool area(Reader& r, glm::vec2& out) {
    if (!r.has("size")) {
        r.fail("no \"size\" ([width, length] in metres)");
        return false;
    }
    const Json& s = r.j["size"];
    // `out` is written as the numbers are read, so after a refusal it may be half filled. Both
    // callers drop their obstacle when this returns false.
    bool ok = s.is_array() && s.size() == 2;
    for (size_t i = 0; ok && i < 2; ++i) {
        const auto n = floatNumber(s[i]);
        ok = n && *n > 0.0f && *n <= 1000.0f;
        if (ok) out[static_cast<int>(i)] = *n;
    }
    if (!ok) r.fail("\"size\" must be [width, length], each above 0 and at most 1000");
    return ok;
}

// A fixed post that blinks red and white once touched; every touch costs the vehicle a hit.
Json hurdle(Reader& r) {
    glm::vec3 p{0.0f};
    if (!r.place("at", p, true)) return nullptr;
    const std::string shape = r.choice("shape", "cone", {"cone", "bollard", "box"});
    // Collider sizes are in the object's own space and grow with its scale: radius 0.5 at scale
    // 0.42 is 0.21 m, and height 1 at 0.72 is 0.72 m. That lets the other shapes change the scale
    // without restating the collider.
    Json collider = {{"type", "CapsuleCollider"}, {"radius", 0.5f}, {"height", 1.0f}};
    // Half of scale.y is also the height the centre is placed at, so that the post stands on the
    // ground whatever its shape.
    glm::vec3 scale{0.42f, 0.72f, 0.42f};
    const char* meshKind = "Cylinder";
    if (shape == "bollard") {
        scale = {0.26f, 1.0f, 0.26f};
    } else if (shape == "box") {
        scale = {1.0f, 1.0f, 1.0f};
        collider = {{"type", "BoxCollider"}};
        meshKind = "Box";
    }
    // No rigid body: a hurdle blinks at any collision, and a loose one would touch the ground.
    return {{"name", "Hurdle"},
            {"tag", "Hurdle"},
            {"position", at(p, scale.y * 0.5f)},
            {"rotation", yaw(p.z)},
            {"scale", {scale.x, scale.y, scale.z}},
            {"components",
             {collider,
              mesh(meshKind, "Hurdle White"),
              {{"type", "Hurdle"}, {"redMaterial", "Hurdle Red"}, {"whiteMaterial", "Hurdle White"}}}}};
}

// A post and an arm across the way, lifted and lowered by its clips on a cycle. The arm is a
// kinematic body, so it holds the car back while it is down.
Json barrier(Reader& r) {
    glm::vec3 p{0.0f};
    if (!r.place("at", p, true)) return nullptr;
    const float width = r.number("width", 4.0f, 1.0f, 30.0f);
    // The number reader has a default for "cycle", so leaving the field out must be caught before
    // it is read.
    if (!r.has("cycle")) {
        r.fail("a barrier needs \"cycle\" (seconds between opening and closing)");
        return nullptr;
    }
    const float cycle = r.number("cycle", 8.0f, 0.5f, 600.0f);
    const float offset = r.number("offset", 0.0f, 0.0f, 600.0f);
    // A key is time, then the x, y and z angles. The clip turns the arm about z from one angle to
    // the other in kBarrierSwing seconds. The path "Arm" must match the child's name below, or the
    // track finds nothing to turn.
    const auto clip = [](const char* name, float from, float to) {
        return Json{{"name", name},
                    {"tracks",
                     {{{"path", "Arm"},
                       {"property", "LocalEuler"},
                       {"keys", {{0.0f, 0.0f, 0.0f, from}, {kBarrierSwing, 0.0f, 0.0f, to}}}}}}};
    };
    const float half = width * 0.5f;
    // The boom is centred half a width away from the arm's origin, so turning the arm swings the
    // boom about its end rather than its middle. For a width of 4 the arm sits at x = -2 and the
    // lowered boom covers -2 to 2.
    Json boom = {{"name", "Boom"},
                 {"tag", "barrier"},
                 {"position", {half, 0.0f, 0.0f}},
                 {"scale", {width, 0.28f, 0.35f}},
                 // As deep and tall as its collider, which is thick enough that a fast car cannot
                 // slip through it in one step and a low one meets it.
                 {"components", {{{"type", "BoxCollider"}}, mesh("Box", "Barrier Stripe")}}};
    Json arm = {{"name", "Arm"},
                {"position", {-half, 0.9f, 0.0f}},
                {"components", {{{"type", "Rigidbody"}, {"mass", 40}, {"isKinematic", true}}}},
                {"children", {boom}}};
    // Stands beyond the hinge: its centre is 0.25 m out and it is 0.3 m wide, which leaves 0.1 m
    // between the post and the turning end.
    Json post = {{"name", "Post"},
                 {"tag", "Hurdle"},
                 {"position", {-half - 0.25f, 0.6f, 0.0f}},
                 {"scale", {0.3f, 1.2f, 0.3f}},
                 {"components", {{{"type", "BoxCollider"}}, mesh("Box", "Barrier Post")}}};
    return {{"name", "Barrier"},
            {"position", at(p)},
            {"rotation", yaw(p.z)},
            {"components",
             {{{"type", "Barrier"}, {"cycleTime", cycle}, {"startOffset", offset}},
              {{"type", "Animation"},
               {"clips",
                {clip("Barrier Open", 0.0f, kBarrierLift), clip("Barrier Close", kBarrierLift, 0.0f)}}}}},
            {"children", {post, arm}}};
}

// Water or a drop: a patch the car must not enter, with a trigger tagged "GameOver" over it that
// the vehicle's GameOverTriger hears.
Json failVolume(Reader& r, bool water) {
    glm::vec3 p{0.0f};
    glm::vec2 size{0.0f};
    // The result is kept rather than acted on, and area is called first in the test below, so a
    // bad position and a bad size are both reported in one go.
    const bool placed = r.place("at", p, true);
    if (!area(r, size) || !placed) return nullptr;
    Json kids = Json::array();
    // `grow` widens the patch on both sides together: 0.4 gives a rim of 0.2 m around the pit. The
    // surfaces lie a few millimetres apart in height so that they do not coincide and the pit
    // shows above its edge.
    const auto patch = [&](const char* paint, float y, float grow) {
        kids.push_back({{"name", "Surface"},
                        {"position", {0.0f, y, 0.0f}},
                        {"scale", {size.x + grow, 1.0f, size.y + grow}},
                        {"components", {mesh("Plane", paint, false)}}});
    };
    if (water) {
        patch("Water", 0.015f, 0.0f);
    } else {
        patch("Drop Edge", 0.012f, 0.4f);  // the painted lip around the pit
        patch("Drop Pit", 0.016f, 0.0f);
    }
    return {{"name", water ? "Water" : "Drop"},
            {"tag", "GameOver"},
            {"position", at(p)},
            {"rotation", yaw(p.z)},
            {"components",
             {{{"type", "BoxCollider"},
               {"isTrigger", true},
               {"size", {size.x, 1.6f, size.y}},
               {"center", {0.0f, 0.8f, 0.0f}}}}},
            {"children", kids}};
}

// A painted line across the way; the vehicle's "Player" sensor crossing it completes the level.
Json finishLine(Reader& r, LevelParts& level) {
    glm::vec3 p{0.0f};
    if (!r.place("at", p, true)) return nullptr;
    const float width = r.number("width", 6.0f, 1.0f, 100.0f);
    // The object's id is fixed for the level, "<id>/finish", so a second line would share it.
    if (level.finish) {
        r.fail("a level has one finish line");
        return nullptr;
    }
    // expandLevels reads this after the obstacles: it is what makes a level without a bay
    // winnable, and the level camera then aims at the line.
    level.finish = true;
    Json finish = {{"type", "FinishLine"}};
    if (!level.gameManager.empty()) finish["gameManager"] = level.gameManager;
    Json components = Json::array({{{"type", "BoxCollider"},
                                    {"isTrigger", true},
                                    {"size", {width, 2.0f, 1.0f}},
                                    {"center", {0.0f, 1.0f, 0.0f}}},
                                   finish});
    // Without a bay the line carries the level's task, for the task card.
    if (!level.hasBay)
        components.push_back({{"type", "Task"}, {"taskName", "Finish"}, {"taskDescription", level.task}});
    return {{"name", "Finish Line"},
            {"id", level.id + "/finish"},
            {"position", at(p)},
            {"rotation", yaw(p.z)},
            {"components", components},
            {"children",
             {{{"name", "Finish Paint"},
               {"position", {0.0f, 0.008f, 0.0f}},
               {"scale", {width, 1.0f, 0.6f}},
               {"components", {mesh("Plane", "Finish Paint", false)}}}}}};
}

// A coin the car's body collects; it pays one point and rings the level's coin sound.
Json coin(Reader& r, LevelParts& level) {
    glm::vec3 p{0.0f};
    if (!r.place("at", p, true)) return nullptr;
    // The coin already names the sound's id below, though the object with that id is added by
    // expandLevels once the obstacles are done. However many coins there are, they share that one
    // sound.
    level.coins = true;
    // One full turn about y in 2 seconds, looped. The keys hold x at 90 degrees, the same as the
    // face's own rotation, which keeps the flat cylinder standing on its edge while it turns.
    Json spin = {{"name", "Spin"},
                 {"loop", true},
                 {"tracks",
                  {{{"path", "Face"},
                    {"property", "LocalEuler"},
                    {"keys", {{0.0f, 90.0f, 0.0f, 0.0f}, {2.0f, 90.0f, 360.0f, 0.0f}}}}}}};
    return {{"name", "Coin"},
            {"position", at(p, 0.9f)},
            {"components",
             {{{"type", "SphereCollider"}, {"isTrigger", true}, {"radius", 0.7f}},
              {{"type", "PowerUps"},
               {"bonus", "coin"},
               {"tagName", "Car"},
               {"CoinSound", level.id + "/coinSound"}},
              {{"type", "Animator"}, {"clip", spin}}}},
            {"children",
             {{{"name", "Face"},
               {"rotation", {90.0f, 0.0f, 0.0f}},
               {"scale", {0.8f, 0.08f, 0.8f}},
               {"components", {mesh("Cylinder", "Coin Gold")}}}}}};
}

// A trigger volume and the car it sets going: the car waits at the first point of its path until
// the vehicle's nose enters the volume, then drives the path once at its speed.
Json traffic(Reader& r, LevelParts& level, size_t index, const Json& colour, Json& car) {
    glm::vec3 p{0.0f};
    glm::vec2 size{0.0f};
    // Position, size and speed are read before the path is looked at, so their faults are reported
    // even when the path is refused.
    const bool placed = r.place("at", p, true);
    const bool sized = area(r, size);
    const float speed = r.number("speed", 5.0f, 0.5f, 30.0f);
    std::vector<glm::vec2> path;
    if (!r.has("path")) {
        r.fail("no \"path\" (the traffic car's points, [[x, z], ...])");
        return nullptr;
    }
    const Json& v = r.j["path"];
    bool ok = v.is_array() && v.size() >= 2 && v.size() <= 100;
    for (size_t i = 0; ok && i < v.size(); ++i) {
        ok = v[i].is_array() && v[i].size() == 2;
        for (size_t k = 0; ok && k < 2; ++k) {
            const auto n = floatNumber(v[i][k]);
            ok = n && std::fabs(*n) <= kGroundLimit;
        }
        // Points are added only while the path is good, so path[i] below exists whenever ok holds.
        if (ok) path.emplace_back(*floatNumber(v[i][0]), *floatNumber(v[i][1]));
        // A gap of at least 0.1 m gives every stretch a direction and a time above zero, which the
        // keys below need.
        if (ok && i > 0) ok = glm::distance(path[i], path[i - 1]) >= 0.1f;
    }
    if (!ok) {
        r.fail("\"path\" must be 2 to 100 points [x, z] within " + Reader::trim(kGroundLimit) +
               " m, each apart from the one before");
        return nullptr;
    }
    if (!placed || !sized) return nullptr;

    // Position keys at each point; the heading turns at the points, unwrapped so that it never
    // swings the long way round.
    Json posKeys = Json::array(), turnKeys = Json::array();
    // For [0, 0], [0, 10], [10, 10] at speed 5 the points fall at 0, 2 and 4 s, with headings 0
    // and then 90. A bend gets two turn keys at the same time, the old heading and the new, so the
    // car turns on the spot instead of drifting round along the stretch.
    float t = 0.0f, heading = 0.0f;
    for (size_t i = 0; i < path.size(); ++i) {
        if (i > 0) t += glm::distance(path[i], path[i - 1]) / speed;
        posKeys.push_back({t, path[i].x, 0.0f, path[i].y});
        // The last point has no stretch after it and so no new heading; the last one set holds to
        // the end.
        if (i + 1 == path.size()) break;
        const glm::vec2 d = path[i + 1] - path[i];
        // Heading 0 faces +z, hence x before z in atan2. Going from 170 to -170 the difference is
        // -340, so 360 is added and the key says 190: a turn of 20 degrees instead of 340.
        float next = glm::degrees(std::atan2(d.x, d.y));
        if (i > 0) {
            while (next - heading > 180.0f) next -= 360.0f;
            while (next - heading < -180.0f) next += 360.0f;
            turnKeys.push_back({t, 0.0f, heading, 0.0f});
        }
        heading = next;
        turnKeys.push_back({t, 0.0f, heading, 0.0f});
    }
    const std::string carId = level.id + "/traffic" + std::to_string(index);
    const glm::vec2 d0 = path[1] - path[0];
    // Placed on the first point with the first stretch's heading, the same pose the clip begins
    // with, so the car does not jump when it sets off.
    car = parkedCar({path[0].x, path[0].y, glm::degrees(std::atan2(d0.x, d0.y))},
                    colour.is_null() ? Json("Parked Red") : colour);
    car["name"] = "Traffic Car";
    car["id"] = carId;
    car["components"].push_back({{"type", "Rigidbody"}, {"mass", 1200}, {"isKinematic", true}});
    // The animator starts disabled, which keeps the car waiting, and its clip has no "loop",
    // unlike the coin's. The trigger returned below names the car by its id. Without a path of its
    // own, a track moves the object that carries the animator.
    car["components"].push_back({{"type", "Animator"},
                                 {"enabled", false},
                                 {"clip",
                                  {{"name", "Drive"},
                                   {"tracks",
                                    {{{"property", "LocalPosition"}, {"keys", posKeys}},
                                     {{"property", "LocalEuler"}, {"keys", turnKeys}}}}}}});
    return {{"name", "Traffic Trigger"},
            {"position", at(p)},
            {"rotation", yaw(p.z)},
            {"components",
             {{{"type", "BoxCollider"},
               {"isTrigger", true},
               {"size", {size.x, 2.0f, size.y}},
               {"center", {0.0f, 1.0f, 0.0f}}},
              {{"type", "Car_Triggeron"}, {"travelcar", carId}}}}};
}

// ---- scenery behaviours: read here, built in mechanisms/scenery_levels ------------------------------

// [[x, z], ...] of `lo` to `hi` points, each at least `apart` metres from the one before.
bool groundPoints(Reader& r, const char* key, size_t lo, size_t hi, float apart,
                  std::vector<glm::vec2>& out) {
    // The key must be known to be there, since it is looked up without a test; the caller asks
    // r.has first. `out` must come in empty, because out[i] is taken to be the point read from
    // v[i].
    const Json& v = r.j[key];
    bool ok = v.is_array() && v.size() >= lo && v.size() <= hi;
    for (size_t i = 0; ok && i < v.size(); ++i) {
        ok = v[i].is_array() && v[i].size() == 2;
        for (size_t k = 0; ok && k < 2; ++k) {
            const auto n = floatNumber(v[i][k]);
            ok = n && std::fabs(*n) <= kGroundLimit;
        }
        if (ok) out.emplace_back(*floatNumber(v[i][0]), *floatNumber(v[i][1]));
        if (ok && i > 0) ok = glm::distance(out[i], out[i - 1]) >= apart;
    }
    if (!ok)
        r.fail(Reader::quoted(key) + " must be " + std::to_string(lo) + " to " + std::to_string(hi) +
               " points [x, z] within " + Reader::trim(kGroundLimit) + " m, each " + Reader::trim(apart) +
               " m or more from the one before");
    return ok;
}

// The objects a scenery kind makes (none when it is refused).
Json sceneryObstacle(Reader& r, const LevelParts& level, size_t index, const std::string& type) {
    glm::vec3 p{0.0f};
    // The index is the entry's place in the level's obstacle list, so two mines get different ids,
    // such as "<id>/mine0" and "<id>/mine3".
    const std::string id = level.id + "/" + type + std::to_string(index);
    if (type == "turntable") {
        scenery::Turntable t;
        const bool placed = r.place("at", t.at, true);
        t.radius = r.number("radius", 4.0f, 2.5f, 15.0f);
        t.turn = r.number("turn", 180.0f, -720.0f, 720.0f);
        t.seconds = r.number("seconds", 4.0f, 0.5f, 60.0f);
        // Takes in 0 and small turns both ways. The range given to r.number cannot leave out a gap
        // in its middle.
        if (std::fabs(t.turn) < 1.0f) {
            r.fail("\"turn\" must turn the disc at least 1 degree one way or the other");
            return Json::array();
        }
        if (!placed) return Json::array();
        return Json::array({scenery::turntable(id, level.gameManager, t)});
    }
    if (type == "mine") {
        const bool placed = r.place("at", p, true);
        const float radius = r.number("radius", 0.5f, 0.25f, 2.0f);
        return placed ? Json::array({scenery::mine(p, radius)}) : Json::array();
    }
    if (type == "light") {
        glm::vec3 a{0.0f}, b{0.0f};
        // Both ends are read before either result is tested, so two bad ends give two faults.
        const bool from = r.place("from", a, true);
        const bool to = r.place("to", b, true);
        const float height = r.number("height", 3.0f, 0.5f, 20.0f);
        if (!from || !to) return Json::array();
        if (glm::distance(glm::vec2(a), glm::vec2(b)) < 0.5f) {
            r.fail("a light needs \"from\" and \"to\" 0.5 m or more apart");
            return Json::array();
        }
        return Json::array({scenery::movingLight(glm::vec2(a), glm::vec2(b), height)});
    }
    if (type == "windmill") {
        const bool placed = r.place("at", p, true);
        const float height = r.number("height", 6.0f, 4.0f, 30.0f);
        const float speed = r.number("speed", 45.0f, -720.0f, 720.0f);
        return placed ? Json::array({scenery::windmill(p, height, speed)}) : Json::array();
    }
    // A chain of pass-through points.
    const float width = r.number("width", 4.0f, 1.0f, 30.0f);
    if (!r.has("points")) {
        r.fail("no \"points\" (the chain's gates, [[x, z], ...])");
        return Json::array();
    }
    std::vector<glm::vec2> points;
    if (!groundPoints(r, "points", 2, 50, 1.0f, points)) return Json::array();
    return scenery::passChain(id, points, width);
}

// ---- vehicles to take over --------------------------------------------------------------------

constexpr float kPalletAhead = 1.85f;  // the pallet's centre ahead of a forklift's, on its tines

// The painted edge of a zone, in the zone's space.
Json zoneBorder(const std::string& id, glm::vec2 size) {
    Json lines = Json::array();
    // Inside this lambda the parameter `at` hides the function of that name, which is why the
    // position is spelled out as an array.
    const auto line = [&](glm::vec3 at, glm::vec3 scale) {
        lines.push_back({{"name", "Border Line"},
                         {"position", {at.x, at.y, at.z}},
                         {"scale", {scale.x, scale.y, scale.z}},
                         {"components", {mesh("Box", "Bay Paint", false)}}});
    };
    // Unlike the bay, a zone is closed on all four sides. The lines across are longer by one line
    // width, 0.14, to fill the corners.
    for (float side : {-1.0f, 1.0f}) {
        line({side * size.x * 0.5f, 0.007f, 0.0f}, {0.14f, 0.01f, size.y});
        line({0.0f, 0.007f, side * size.y * 0.5f}, {size.x + 0.14f, 0.01f, 0.14f});
    }
    return {{"name", "Border"}, {"id", id}, {"children", lines}};
}

// A zone's trigger volume with its border; `kind` is PlayerCarTriger or MoveableCarTriger.
Json zoneVolume(const char* name, const char* kind, const std::string& id, const std::string& car,
                glm::vec3 p, glm::vec2 size) {
    // The trigger names its border by id, and the border child is made with the same id +
    // "/border"; the two strings must stay alike. `car` is the vehicle to take over, so both zones
    // of a pair point to the same one.
    return {{"name", name},
            {"id", id},
            {"position", at(p)},
            {"rotation", yaw(p.z)},
            {"components",
             {{{"type", "BoxCollider"},
               {"isTrigger", true},
               {"size", {size.x, 2.0f, size.y}},
               {"center", {0.0f, 1.0f, 0.0f}}},
              {{"type", kind},
               {"moveableCar", car},
               {"parkingBorder", id + "/border"},
               {"white", "Bay Paint"},
               {"green", "Bay Paint Parked"}}}},
            {"children", {zoneBorder(id + "/border", size)}}};
}

// A pallet with a crate on it, standing where a forklift's tines reach into its slots.
Json pallet(glm::vec3 forklift) {
    const float h = glm::radians(forklift.z);
    // Moves the pallet along the forklift's heading: at heading 90 the sine is 1 and the cosine 0,
    // so it stands 1.85 m further along x. It keeps the forklift's heading, which lines the slots
    // up with the tines.
    const glm::vec3 p{forklift.x + std::sin(h) * kPalletAhead, forklift.y + std::cos(h) * kPalletAhead,
                      forklift.z};
    Json parts = Json::array();
    const auto part = [&](const char* name, glm::vec3 at, glm::vec3 size, const char* paint) {
        parts.push_back({{"name", name},
                         {"position", {at.x, at.y, at.z}},
                         {"scale", {size.x, size.y, size.z}},
                         {"components", {{{"type", "BoxCollider"}}, mesh("Box", paint)}}});
    };
    // The runners leave two slots 0.2 m high for the tines under the deck.
    for (float x : {-0.44f, 0.0f, 0.44f}) part("Runner", {x, 0.1f, 0.0f}, {0.12f, 0.2f, 1.1f}, "Pallet Wood");
    // The parts rest on each other: runners from 0 to 0.2 m, the deck from 0.2 to 0.3, the load
    // from 0.3 to 0.9. Changing one thickness means moving the parts above it.
    part("Deck", {0.0f, 0.25f, 0.0f}, {1.0f, 0.1f, 1.1f}, "Pallet Wood");
    part("Load", {0.0f, 0.6f, 0.0f}, {0.85f, 0.6f, 0.85f}, "Crate");
    return {
        {"name", "Pallet"},
        {"tag", "Load"},
        {"position", at(p)},
        {"rotation", yaw(p.z)},
        {"components",
         {{{"type", "Rigidbody"}, {"mass", 150}, {"friction", 1.0f}, {"centerOfMass", {0.0f, 0.35f, 0.0f}}}}},
        {"children", parts}};
}

// A second vehicle the player can take over: the vehicle, the zone the player's own vehicle stops
// in to switch, and the destination zone it is left in; a forklift comes with a pallet to carry.
Json moveableVehicle(Reader& r, LevelParts& level, size_t index, bool forklift, const Json& colour) {
    glm::vec3 car{0.0f}, zone{0.0f}, to{0.0f};
    // The three places are all read before any is tested, so that one pass reports everything
    // wrong with them.
    const bool placed = r.place("at", car, true);
    const bool zoned = r.place("zone", zone, true);
    const bool aimed = r.place("to", to, true);
    glm::vec2 size{3.4f, 6.2f};
    if (r.has("zoneSize")) {
        const Json& v = r.j["zoneSize"];
        bool ok = v.is_array() && v.size() == 2;
        for (size_t i = 0; ok && i < 2; ++i) {
            const auto n = floatNumber(v[i]);
            ok = n && *n >= 2.0f && *n <= 30.0f;
            if (ok) size[static_cast<int>(i)] = *n;
        }
        if (!ok) r.fail("\"zoneSize\" must be [width, length], each from 2 to 30");
    }
    if (!placed || !zoned || !aimed) return Json::array();
    // The zones and the border hang their ids on this one, as in "<id>/forklift2/zone", and the
    // fork buttons use it as their target.
    const std::string id = level.id + (forklift ? "/forklift" : "/moveable") + std::to_string(index);
    // An object with "template" is passed over by the room check along with all below it, so this
    // vehicle does not count as a solid in the bay.
    Json vehicle = {{"template", forklift ? "Moveable Forklift" : "Moveable Car"},
                    {"name", forklift ? "Forklift" : "Moveable Car"},
                    {"id", id},
                    {"position", at(car)},
                    {"rotation", yaw(car.z)}};
    if (!forklift)
        vehicle["components"] = {
            {{"type", "VehicleModel"}, {"bodyMaterial", colour.is_null() ? Json("Parked Green") : colour}}};
    Json made = Json::array(
        {std::move(vehicle), zoneVolume("Player Car Zone", "PlayerCarTriger", id + "/zone", id, zone, size),
         zoneVolume("Destination Zone", "MoveableCarTriger", id + "/destination", id, to, size)});
    // The pallet comes with a forklift only, and only forklifts are noted for the HUD.
    if (forklift) {
        made.push_back(pallet(car));
        level.forklifts.push_back(id);
    }
    return made;
}

// The HUD's fork buttons raise and lower whichever forklift is in play while they are held.
Json forkButtons(const std::vector<std::string>& forklifts) {
    // One press calls the method on each forklift in the list, which expandLevels gathers over the
    // whole section, not for a single level.
    const auto calls = [&](const char* method, bool on) {
        Json out = Json::array();
        for (const std::string& f : forklifts)
            out.push_back({{"target", f}, {"component", "Forklifter"}, {"method", method}, {"arg", on}});
        return out;
    };
    // Pressing sends true. Letting go and ending a drag both send false, so a finger that slides
    // before lifting still stops the fork.
    const auto held = [&](const char* method) {
        return Json{{"components",
                     {{{"type", "EventTrigger"},
                       {"onPointerDown", calls(method, true)},
                       {"onPointerUp", calls(method, false)},
                       {"onEndDrag", calls(method, false)}}}}};
    };
    // These keys become ids in the patches, so they must match the ids of the two buttons in the
    // scene.
    return {{"forkUp", held("lifterMoveUp")}, {"forkDown", held("lifterMoveDown")}};
}

// A lift stopping at three heights, or an elevator rising once, with the decks ahead of it.
Json lift(Reader& r, LevelParts& level, size_t index, bool elevator) {
    LiftLayout l;
    l.elevator = elevator;
    l.id = level.id + (elevator ? "/elevator" : "/lift") + std::to_string(index);
    const bool placed = r.place("at", l.at, true);
    bool ok = true;
    if (elevator) {
        if (!r.has("height")) {
            r.fail("an elevator needs \"height\" (metres it rises)");
            return nullptr;
        }
        // An elevator uses the same three-height layout with its lower two at the ground: a rise
        // of 3 gives 0, 0, 3.
        l.heights = {0.0f, 0.0f, r.number("height", 3.0f, 0.5f, 30.0f)};
    } else {
        // A missing field becomes null and fails the array test, so it gets the same message as a
        // malformed one.
        const Json& v = r.has("heights") ? r.j["heights"] : Json();
        ok = v.is_array() && v.size() == 3;
        for (size_t i = 0; ok && i < 3; ++i) {
            const auto n = floatNumber(v[i]);
            ok = n && *n >= 0.0f && *n <= 30.0f;
            if (ok) l.heights[i] = *n;
        }
        // Below the upper deck the middle one is a storey a car (a bus) must fit in.
        ok = ok && l.heights[1] - l.heights[0] >= 0.5f && l.heights[2] - l.heights[1] >= 3.5f;
        if (!ok)
            r.fail(
                "\"heights\" must be three heights [down, mid, up] from 0 to 30 m, mid 0.5 m above down "
                "and up 3.5 m above mid");
        const std::string start = r.choice("start", "down", {"down", "mid", "up"});
        l.start = start == "up" ? LiftPosition::Up : start == "mid" ? LiftPosition::Mid : LiftPosition::Down;
    }
    // An absent field counts as good and leaves the layout's own value. A bad one is reported
    // here, so the caller needs no message for it.
    const auto pair = [&](const char* key, glm::vec2& out, float lo) {
        if (!r.has(key)) return true;
        const Json& s = r.j[key];
        bool good = s.is_array() && s.size() == 2;
        for (size_t i = 0; good && i < 2; ++i) {
            const auto n = floatNumber(s[i]);
            good = n && *n >= lo && *n <= 100.0f;
            if (good) out[static_cast<int>(i)] = *n;
        }
        if (!good)
            r.fail(Reader::quoted(key) + " must be [width, length], each from " + Reader::trim(lo) +
                   " to 100");
        return good;
    };
    // pair stands to the left of && so that it runs even when something failed before, and each
    // bad field gets its own fault.
    ok = pair("size", l.size, 2.0f) && ok;
    ok = pair("deck", l.deck, 4.0f) && ok;
    if (ok && l.deck.x < l.size.x) {
        r.fail("\"deck\" must be at least as wide as the platform");
        ok = false;
    }
    l.speed = r.number("speed", 1.0f, 0.2f, 5.0f);
    if (!placed || !ok) return nullptr;
    // Decks are noted for an accepted lift only. Cars on an upper floor and the bay's height are
    // checked against this list.
    for (const LiftDeck& d : liftDecks(l)) level.decks.push_back(d);
    return liftObjects(l);
}

// The objects one obstacle entry makes (none when it is refused).
Json obstacle(Reader& r, LevelParts& level, size_t index) {
    if (!r.j.is_object()) {
        r.fail("expected an object, got " + jsonTypeName(r.j));
        return Json::array();
    }
    if (!r.has("type")) {
        r.fail("no \"type\"");
        return Json::array();
    }
    const std::string type = r.text("type", "");
    // Two tables name the types: the one above for those built here, and kitKinds for pieces that
    // bring their own build function.
    const auto kind = kObstacleKinds.find(type);
    const auto piece = level::kitKinds().find(type);
    if (kind == kObstacleKinds.end() && piece == level::kitKinds().end()) {
        std::string list;
        for (auto& [name, fields] : kObstacleKinds) list += (list.empty() ? "" : ", ") + name;
        for (auto& [name, k] : level::kitKinds()) list += ", " + name;
        r.fail("unknown obstacle type \"" + type + "\" (" + list + ")");
        return Json::array();
    }
    const std::set<std::string>& takes = kind != kObstacleKinds.end() ? kind->second : piece->second.fields;
    // Wrong fields are reported without ending the entry, so the builder still runs and its faults
    // show up as well.
    for (auto& [key, v] : r.j.items()) {
        if (key == "comment" || key == "type" || takes.count(key)) continue;
        // Tells a field of another type from a misspelt one: "radius" on a cone gives "a cone has
        // no field", while "raduis" is reported as unknown.
        bool known = false;
        for (auto& [name, fields] : kObstacleKinds) known = known || fields.count(key);
        for (auto& [name, k] : level::kitKinds()) known = known || k.fields.count(key);
        if (known)
            r.fail((type.find_first_of("aeiou") == 0 ? "an " : "a ") + type + " has no field \"" + key +
                   "\"");
        else
            r.fail("unknown obstacle field \"" + key + "\"");
    }
    if (piece != level::kitKinds().end()) {
        Json made = piece->second.build(r, level::KitContext{level.id, index, level.gameManager});
        // A kit piece's flat drivable slabs join the decks, so a bay or a car listed later can
        // stand on a car park's storey.
        for (const Json& o : made) drivableFloors(o, level.decks);
        return made;
    }
    // Null means no colour was given, and each type that takes one then falls back to its own
    // paint.
    const Json colour = r.has("color") ? Json(r.text("color", "")) : Json();
    // Brings a builder's single object into the array form the caller loops over; null, meaning
    // refused, becomes an empty array.
    const auto one = [](Json o) { return o.is_null() ? Json::array() : Json::array({std::move(o)}); };
    glm::vec3 p{0.0f};
    if (type == "cone") {
        if (!r.place("at", p, true)) return Json::array();
        return one({{"name", "Cone"},
                    {"tag", "Hurdle"},
                    {"position", at(p, 0.36f)},
                    {"scale", {0.42f, 0.72f, 0.42f}},
                    {"components",
                     {{{"type", "Rigidbody"}, {"mass", 4}},
                      {{"type", "CapsuleCollider"}, {"radius", 0.5f}, {"height", 1.0f}},
                      mesh("Cylinder", "Cone Orange")}}});
    }
    if (type == "car") {
        const bool placed = r.place("at", p, true);
        // Without a shape, the plain box car the first levels were measured against.
        const std::string shape = r.has("shape") ? r.choice("shape", "", level::parkedShapes()) : "";
        // Parked on an upper floor: one of the decks listed before it must be under it.
        const float height = r.number("floor", 0.0f, 0.0f, 30.0f);
        // Floor 0 is the ground and needs no deck. Another height must match a deck to within 0.01
        // m, and that deck must also hold the car's position.
        bool onDeck = height == 0.0f;
        for (const LiftDeck& d : level.decks)
            onDeck = onDeck || (std::fabs(d.height - height) < 0.01f && d.holds({p.x, p.y}));
        if (!onDeck) r.fail("\"floor\" must be the height of a deck listed before the car, under it");
        if (!placed || !onDeck) return Json::array();
        const Json paint = colour.is_null() ? Json("Parked Blue") : colour;
        Json car = shape.empty() ? parkedCar(p, paint) : level::parkedBody(p, shape, paint);
        // Both car builders place the car on the ground, so the height is put into the finished
        // position.
        car["position"][1] = height;
        return one(std::move(car));
    }
    if (type == "box") {
        if (!r.place("at", p, true)) return Json::array();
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
                return Json::array();
            }
        }
        // The box takes its turn from "heading", which replaces whatever place left in p.z;
        // without the field the box is not turned.
        p.z = r.number("heading", 0.0f, -3600.0f, 3600.0f);
        return one({{"name", "Box"},
                    {"tag", "Hurdle"},
                    {"position", at(p, size.y * 0.5f)},
                    {"rotation", yaw(p.z)},
                    {"scale", {size.x, size.y, size.z}},
                    {"components",
                     {{{"type", "BoxCollider"}}, mesh("Box", colour.is_null() ? Json("Crate") : colour)}}});
    }
    if (type == "wall") {
        glm::vec3 a{0.0f}, b{0.0f};
        if (!r.place("from", a, true) || !r.place("to", b, true)) return Json::array();
        const float height = r.number("height", 1.2f, 0.01f, 100.0f);
        const float thick = r.number("thick", 0.35f, 0.01f, 100.0f);
        // For ends (0, 0) and (3, 4) the length is 5, the middle (1.5, 2) and the heading about
        // 36.9 degrees from +z. The box is scaled along its z by the length, which is why the
        // heading is measured from there.
        const glm::vec2 d(b.x - a.x, b.y - a.y);
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        if (len < 0.1f) {
            r.fail("a wall needs two different ends");
            return Json::array();
        }
        const float heading = glm::degrees(std::atan2(d.x, d.y));
        const glm::vec3 mid((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, 0.0f);
        return one(
            {{"name", "Wall"},
             {"tag", "Hurdle"},
             {"position", at(mid, height * 0.5f)},
             {"rotation", yaw(heading)},
             {"scale", {thick, height, len}},
             {"components",
              {{{"type", "BoxCollider"}}, mesh("Box", colour.is_null() ? Json("Wall Paint") : colour)}}});
    }
    if (type == "hurdle") return one(hurdle(r));
    if (type == "barrier") return one(barrier(r));
    if (type == "water" || type == "drop") return one(failVolume(r, type == "water"));
    if (type == "finish") return one(finishLine(r, level));
    if (type == "coin") return one(coin(r, level));
    if (type == "turntable" || type == "mine" || type == "light" || type == "windmill" || type == "pass")
        return sceneryObstacle(r, level, index, type);
    if (type == "moveable" || type == "forklift")
        return moveableVehicle(r, level, index, type == "forklift", colour);
    if (type == "lift" || type == "elevator") return one(lift(r, level, index, type == "elevator"));
    // The one type left is traffic. It makes two objects, the trigger and its car, and a refused
    // entry makes neither.
    Json car;
    Json trigger = traffic(r, level, index, colour, car);
    if (trigger.is_null()) return Json::array();
    return Json::array({std::move(trigger), std::move(car)});
}

// The intro camera circling the bay before play: true for the usual orbit, or an object that
// changes some of its values.
Json introCamera(Reader& r, const std::string& id, const std::string& target, int levelNo) {
    // The usual orbit. With "intro" set to true it is used unchanged, while an object replaces the
    // values it names and leaves the rest.
    Json orbit = {{"type", "OrbitCamera"}, {"target", target},       {"distance", 16},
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
    // The camera starts inactive. Its id is the same string expandLevels puts in the list of
    // intros, so the two have to change together.
    return {{"name", "Intro " + std::to_string(levelNo)},
            {"id", id + "/intro"},
            {"active", false},
            {"components", {{{"type", "Camera"}, {"depth", 2}}, orbit}}};
}

}  // namespace

std::vector<std::string> levelTasks(const Json& sceneFile) {
    std::vector<std::string> out;
    const Json* levels = &sceneFile;
    // Follows sections, levels, levels down the file with a pointer, copying nothing. A missing
    // step gives an empty list.
    for (const char* key : {"sections", "levels", "levels"}) {
        if (!levels->is_object() || !levels->contains(key)) return out;
        levels = &(*levels)[key];
    }
    if (!levels->is_array()) return out;
    for (const Json& l : *levels) {
        // One entry is added per element, malformed ones too, so an index here is the place in the
        // file's list. The defaults follow the same rule as in expandLevels: parking with a bay,
        // the finish line without.
        const bool own = l.is_object() && l.contains("task") && l["task"].is_string();
        out.push_back(own                                  ? l["task"].get<std::string>()
                      : l.is_object() && l.contains("bay") ? kParkTask
                                                           : kFinishTask);
    }
    return out;
}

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
    const std::string dressing = top.choice("dress", "none", level::dressKinds());
    const Json grading = gradeOver(top, Json::object());
    const Json& levels = section["levels"];
    // Ids, intros and looks are filled together, one entry for each accepted level, so the same
    // index means the same level in all three.
    Json levelIds = Json::array(), intros = Json::array(), looks = Json::array();
    Json introObjects = Json::array();
    std::set<std::string> ids;
    std::vector<std::string> forklifts;
    for (size_t i = 0; i < levels.size(); ++i) {
        const Json& l = levels[i];
        const std::string place = "levels[" + std::to_string(i) + "]";
        if (!l.is_object()) {
            errors.push_back(place + ": expected an object, got " + jsonTypeName(l));
            continue;
        }
        // A level without a usable name is called by its place, such as "levels[2]", in its faults
        // and as an object. Leaving the name out is allowed; giving an empty one is reported
        // below.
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
        // The default is the expected number, so leaving the field out passes. It serves as a
        // check that the list has not been reordered by mistake: the first level is 1.
        if (r.whole("levelNo", number, 1, 1000) != number)
            r.fail("\"levelNo\" must be its place in the list (" + std::to_string(number) + ")");
        glm::vec3 spawn{0.0f}, bay{0.0f};
        const bool hasSpawn = r.place("spawn", spawn, true);
        const bool hasBay = r.place("bay", bay, false);
        const float time = r.number("time", 120.0f, 1.0f, 3600.0f);
        const int earning = r.whole("earning", 100, 0, 1000000);
        const int health = r.whole("health", 3, 1, 99);
        const int par = r.whole("par", 0, 1, 3600);  // the autopilot's time; 0 when not measured
        const std::string task = r.text("task", hasBay ? kParkTask : kFinishTask);
        // No narrower than the slots nor shorter than the span between them: the lines never mark
        // less room than the slots check.
        const glm::vec2 baySize(r.number("bayWidth", kBayWidth, 1.6f, 30.0f),
                                r.number("bayLength", kBayLength, 2.0f * kSlotOffset, 30.0f));
        // "intro" is a plain yes or no here, and an object of orbit values counts as yes.
        // introCamera reads the details later.
        Json look = {
            {"sky", r.choice("sky", "day", {"day", "night", "rain", "snow"})},
            {"ground", r.choice("ground", "keep", {"keep", "normal", "snow", "frozen", "land", "paving"})},
            {"weather", r.choice("weather", "none", {"none", "rain", "snow"})},
            {"intro", l.contains("intro") && (!l["intro"].is_boolean() || l["intro"].get<bool>())},
            {"playDelay", r.number("playDelay", 0.01f, 0.0f, 60.0f)}};
        if (l.contains("intro") && !l["intro"].is_boolean() && !l["intro"].is_object())
            r.fail("\"intro\" must be true, false or an object of orbit values");
        // Filled in the order of the struct's fields. The obstacle loop below adds to it, so
        // finish, coins, forklifts and decks are not to be read before that loop is done.
        LevelParts parts{id, gm, task, hasBay, false, false, {}, {}};
        Json kids = Json::array();
        kids.push_back({{"name", "Spawn Point"},
                        {"id", id + "/spawn"},
                        {"position", at(spawn)},
                        {"rotation", yaw(spawn.z)}});
        if (hasBay) kids.push_back(bayObject(id + "/bay", bay, baySize, bar, task));
        if (l.contains("obstacles")) {
            if (!l["obstacles"].is_array())
                r.fail("\"obstacles\" must be an array");
            else
                for (size_t k = 0; k < l["obstacles"].size(); ++k) {
                    // The entry's place goes into the Reader's name, so a fault says which
                    // obstacle of which level it concerns.
                    Reader o{l["obstacles"][k], name + ": obstacles[" + std::to_string(k) + "]", errors};
                    for (auto& made : obstacle(o, parts, k)) kids.push_back(std::move(made));
                }
        }
        // The section's dressing is the default, and a level can turn it off with "none".
        if (const std::string dress = r.choice("dress", dressing, level::dressKinds()); dress != "none")
            kids.push_back(level::dressLevel(dress, id, l));
        forklifts.insert(forklifts.end(), parts.forklifts.begin(), parts.forklifts.end());
        // A bay may stand on a deck of the level's lifts or car parks, at that deck's height.
        if (const float height = r.number("bayHeight", 0.0f, 0.0f, 30.0f); hasBay && height > 0.0f) {
            bool onDeck = false;
            for (const LiftDeck& d : parts.decks)
                onDeck = onDeck || (std::fabs(d.height - height) < 0.01f && d.holds({bay.x, bay.y}));
            if (!onDeck)
                r.fail(
                    "\"bayHeight\" must be the height of a lift's, an elevator's or a car park's deck under "
                    "the bay");
            // The bay was built before the decks were known, so its height is set afterwards. Its
            // lines and slots are children with local positions and rise with it.
            for (Json& kid : kids)
                if (kid["name"] == "Bay") kid["position"][1] = height;
        }
        // A level is won in its bay, across its finish line, or either way when it has both.
        if (!hasBay && !parts.finish && !l.contains("bay")) r.fail("no bay or finish line");
        // What follows refers to the id, the spawn point and a goal, so a level lacking one is
        // left out. Its obstacles have been read by now and their faults stand.
        if (id.empty() || !hasSpawn || (!hasBay && !parts.finish)) continue;
        if (parts.coins)
            kids.push_back({{"name", "Coin Sound"},
                            {"id", id + "/coinSound"},
                            {"components", {{{"type", "AudioSource"}, {"clip", "coin"}}}}});
        // The fleet's ids, as the play rig places them.
        const std::string vehicle =
            r.has("vehicle")
                ? r.choice("vehicle", "",
                           {"hatchback", "sedan", "pickup", "van", "sports", "suv", "bus", "bike"})
                : "";
        // With both a bay and a finish line the bay is the target of the camera, the task list and
        // the intro.
        const std::string target = id + (hasBay ? "/bay" : "/finish");
        Json manager = {{"type", "LevelManager"},      {"levelNo", number},
                        {"spawnPoint", id + "/spawn"}, {"levelCameraTarget", target},
                        {"levelTotalTime", time},      {"levelClearEarning", earning},
                        {"playerTotalHealth", health}};
        if (!vehicle.empty()) manager["levelVehicle"] = "fleet/" + vehicle;
        // A par of 0 means it was not measured, so the field is left out of the manager.
        if (par > 0) manager["parTime"] = par;
        // The section's bounds with the level's own laid over them; with neither, the field is
        // omitted.
        if (Json g = gradeOver(r, grading); !g.empty()) manager["grade"] = std::move(g);
        Json components = Json::array({manager});  // {manager} alone is a copy under clang
        if (!card.empty())
            components.push_back({{"type", "TaskManager"}, {"taskDialogue", card}, {"taskList", {target}}});
        Json level = {
            {"name", name}, {"id", id}, {"active", false}, {"components", components}, {"children", kids}};
        // Extra objects are added as they are, with no check of their fields here. They go in
        // before checkRoom so that they count as solids too.
        if (l.contains("extra")) {
            if (!l["extra"].is_array())
                r.fail("\"extra\" must be an array of objects");
            else
                for (auto& e : l["extra"]) level["children"].push_back(e);
        }
        // Nothing solid may stand in the bay or where the car appears, whatever made it.
        level::checkRoom(level, spawn, hasBay ? std::optional(bay) : std::nullopt, baySize, r);
        objects.push_back(std::move(level));
        levelIds.push_back(id);
        looks.push_back(look);
        if (look["intro"].get<bool>()) {
            introObjects.push_back(introCamera(r, id, target, number));
            intros.push_back(id + "/intro");
        } else {
            intros.push_back(nullptr);  // GameCutscne is indexed by level number
        }
    }
    // The intro cameras sit under one object outside the levels, since a level starts inactive and
    // would keep a camera inside it from showing.
    if (!introObjects.empty()) objects.push_back({{"name", "Cut-scenes"}, {"children", introObjects}});
    Json patches = forklifts.empty() ? Json::object() : forkButtons(forklifts);
    if (!gm.empty()) {
        // Ids stand in for the objects, in list order. The list of cut-scenes is added only when
        // at least one level has an intro, and it then holds null for those without.
        Json filled = {{"type", "GameManager"}, {"Levels", levelIds}, {"cityLevels", looks}};
        if (!introObjects.empty()) filled["GameCutscne"] = intros;
        patches[gm] = {{"components", {filled}}};
    }
    // There are two shapes of result: a bare array when nothing needs patching, otherwise an
    // object with "objects" and "patches". Code that calls expandLevels has to accept both.
    if (patches.empty()) return objects;
    return {{"objects", objects}, {"patches", patches}};
}

// Ties expandLevels to the section name "levels", the same key levelTasks looks for under
// "sections".
void registerLevelSection() {
    registerSceneSection("levels", expandLevels);
}

}  // namespace ts
