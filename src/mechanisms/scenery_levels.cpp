/*
 * Builds scenery as JSON scene objects, using the component types and field names registered in
 * scenery.cpp and animation.cpp. Each builder is a plain function of its arguments and keeps no
 * state; the small helpers at the top shape positions, rotations, meshes and child parts. Objects
 * refer to each other by id strings, so an id and the fields that mention it are made from the
 * same value within one builder. Several builders split an object into nested parents so that one
 * level holds the placement while another is free to be moved or turned by its behaviour.
 */
#include "mechanisms/scenery_levels.h"

#include <algorithm>
#include <cmath>

namespace ts::scenery {
namespace {

// The disc's trigger sits this far ahead of its centre: a car's body (2 m ahead of its centre)
// reaches it with the car nearly centred, and braking from a crawl takes the rest.
constexpr float kTriggerAhead = 1.9f;
constexpr float kLightTravel = 512.0f;  // the local X a LightMove sweeps to

// Takes a place as [x, z, heading]: p.y is the scene's Z, not a height, and p.z is left for yaw().
// The height comes separately as y.
Json at(glm::vec3 p, float y = 0.0f) {
    return Json::array({p.x, y, p.y});
}
Json yaw(float degrees) {
    return Json::array({0.0f, degrees, 0.0f});
}
Json vec(float x, float y, float z) {
    return Json::array({x, y, z});
}
Json mesh(const char* kind, const char* material, bool shadows = true) {
    return {{"type", "MeshRenderer"},
            {"mesh", kind},
            {"materials", Json::array({material})},
            {"castShadows", shadows}};
}
// The scale also applies to whatever is nested under the part, so parts that carry children of
// their own are built with care for it.
Json part(const char* name, Json position, Json scale, Json components) {
    return {{"name", name},
            {"position", std::move(position)},
            {"scale", std::move(scale)},
            {"components", std::move(components)}};
}
// X comes first in atan2 because heading 0 looks along +Z: a direction of (0, 1) gives 0 degrees
// and (1, 0) gives 90.
float heading(glm::vec2 d) {
    return glm::degrees(std::atan2(d.x, d.y));
}

}  // namespace

Json turntable(const std::string& discId, const std::string& gameManager, const Turntable& t) {
    const float d = t.radius * 2.0f;
    Json disc = {{"type", "RotatingDisc"}, {"animation", discId}};
    // Left out when empty, so the disc looks up the scene's manager when it first needs one.
    if (!gameManager.empty()) disc["gameManager"] = gameManager;
    // Two keys of [time, x, y, z] turn the disc about Y from 0 to t.turn; the empty path means the
    // disc itself. Values between keys are blended linearly, so the defaults of 180 degrees in 4 s
    // give a steady 45 degrees per second.
    Json clip = {{"name", "Disc Rotation"},
                 {"tracks",
                  {{{"path", ""},
                    {"property", "LocalEuler"},
                    {"keys", {{0.0f, 0.0f, 0.0f, 0.0f}, {t.seconds, 0.0f, t.turn, 0.0f}}}}}},
                 // Without this the car would stay without its controller and the level never end.
                 {"onEnd", {{{"target", discId}, {"component", "RotatingDisc"}, {"method", "Stop"}}}}};
    Json kids = Json::array();
    kids.push_back(part("Plate", vec(0, 0.006f, 0), vec(d, 0.012f, d),
                        Json::array({mesh("Cylinder", "Turntable Plate", false)})));
    // The rails lie 0.78 m to either side of the middle and run 90 percent of the diameter, so a
    // radius of 4 makes them 7.2 m long.
    for (float x : {-0.78f, 0.78f})
        kids.push_back(part("Rail", vec(x, 0.014f, 0), vec(0.3f, 0.004f, d * 0.9f),
                            Json::array({mesh("Box", "Turntable Stripe", false)})));
    // It turns with the disc, so the car on it stays inside it the whole turn and never enters
    // again (each entry restarts the turn).
    kids.push_back(part("Disc Trigger", vec(0, 0, kTriggerAhead), vec(1, 1, 1),
                        {{{"type", "BoxCollider"},
                          {"isTrigger", true},
                          {"size", vec(std::min(d - 0.4f, 3.0f), 2.0f, 0.4f)},
                          {"center", vec(0, 1, 0)}},
                         {{"type", "RotatingDiscCollider"}, {"rotatingDisc", discId}}}));
    Json discObject = {{"name", "Disc"},
                       {"id", discId},
                       {"components", {disc, {{"type", "Animation"}, {"clips", {clip}}}}},
                       {"children", kids}};
    // The heading sits on this outer object because the clip overwrites the disc's own local
    // rotation, starting from 0. On the disc itself the heading would be lost as soon as the clip
    // played.
    return {
        {"name", "Turntable"}, {"position", at(t.at)}, {"rotation", yaw(t.at.z)}, {"children", {discObject}}};
}

Json mine(glm::vec3 p, float radius) {
    // The collider's radius of 0.5 is scaled by this: a radius of 0.6 gives a scale of 1.2, and
    // 0.5 times 1.2 is 0.6 again. Raising the centre by the radius rests the ball on the ground.
    const float size = radius * 2.0f;
    // A separate child, because MineBlink changes the material of the mesh on its own object; the
    // body and band keep a steady look.
    Json lamp = part("Lamp", vec(0, 0.42f, 0), vec(0.32f, 0.32f, 0.32f),
                     {mesh("Sphere", "Mine Glow"), {{"type", "MineBlink"}}});
    Json band =
        part("Band", vec(0, 0, 0), vec(1.04f, 0.12f, 1.04f), Json::array({mesh("Cylinder", "Mine Band")}));
    // A solid body: the car bumps it (a hurdle hit) rather than rolling over it.
    return {{"name", "Mine"},
            {"tag", "Hurdle"},
            {"position", at(p, radius)},
            {"scale", vec(size, size, size)},
            {"components", {{{"type", "SphereCollider"}, {"radius", 0.5f}}, mesh("Sphere", "Mine Body")}},
            {"children", {band, lamp}}};
}

Json movingLight(glm::vec2 from, glm::vec2 to, float height) {
    // The sweep is 512 local units; a track scaled down to the level's distance makes that the
    // way from one end to the other, and the lamp undoes the scale.
    const glm::vec2 d = to - from;
    // For ends 20 m apart this is 20 / 512 = 0.0390625, so 512 local units cover exactly 20 m. The
    // lamp's 1 / s is then 25.6, which cancels the scale and lets the bulb and pool be given in
    // metres.
    const float s = glm::length(d) / kLightTravel;
    // The minus sign follows from how a yaw turns +X: a track towards +Z, with d = (0, 10), gets
    // -90 degrees.
    const float across = glm::degrees(std::atan2(-d.y, d.x));  // the track's +X points at `to`
    Json lamp = {{"name", "Lamp"},
                 {"scale", vec(1 / s, 1 / s, 1 / s)},
                 {"children",
                  {part("Bulb", vec(0, height, 0), vec(0.6f, 0.6f, 0.6f),
                        Json::array({mesh("Sphere", "Lamp Glow", false)})),
                   part("Pool", vec(0, 0.01f, 0), vec(3.2f, 0.004f, 3.2f),
                        Json::array({mesh("Cylinder", "Light Pool", false)}))}}};
    // The tween moves this middle object, whose local X is measured in the track's scaled and
    // turned space. The lamp only rides along below it.
    Json light = {{"name", "Light"}, {"components", {{{"type", "LightMove"}}}}, {"children", {lamp}}};
    return {{"name", "Moving Light"},
            {"position", Json::array({from.x, 0.0f, from.y})},
            {"rotation", yaw(across)},
            {"scale", vec(s, s, s)},
            {"children", {light}}};
}

Json windmill(glm::vec3 p, float height, float speed) {
    const float blade = height * 0.4f;
    // Set 0.9 m forward, ahead of the tower's front face at 0.7 m, so the blades sweep past it.
    // Only z is switched on, so the rotor spins about the axis it faces along.
    Json rotor = {{"name", "Rotor"},
                  {"position", vec(0, height - 0.4f, 0.9f)},
                  {"components", {{{"type", "RotateObject"}, {"speed", speed}, {"z", true}}}},
                  {"children", Json::array()}};
    Json hub =
        part("Hub", vec(0, 0, 0), vec(0.5f, 0.3f, 0.5f), Json::array({mesh("Cylinder", "Windmill Blade")}));
    // Lays the cylinder on its side so that its axis runs along the rotor's Z; part() itself takes
    // no rotation.
    hub["rotation"] = vec(90, 0, 0);
    rotor["children"].push_back(hub);
    // The arms stand at 0, 90, 180 and 270 degrees. Each blade is offset inside its arm, so
    // turning the arm swings the blade round the hub. At height 10 a blade is 4 m long with its
    // centre 2.2 m out.
    for (int k = 0; k < 4; ++k)
        rotor["children"].push_back({{"name", "Arm"},
                                     {"rotation", vec(0, 0, 90.0f * static_cast<float>(k))},
                                     {"children",
                                      {part("Blade", vec(0, blade * 0.5f + 0.2f, 0), vec(0.5f, blade, 0.06f),
                                            Json::array({mesh("Box", "Windmill Blade")}))}}});
    // Only the tower gets a collider; the rotor's blades and hub are meshes alone.
    Json tower = part("Tower", vec(0, height * 0.5f, 0), vec(1.4f, height, 1.4f),
                      {{{"type", "BoxCollider"}}, mesh("Box", "Windmill Tower")});
    tower["tag"] = "Hurdle";
    return {{"name", "Windmill"}, {"position", at(p)}, {"rotation", yaw(p.z)}, {"children", {tower, rotor}}};
}

Json passChain(const std::string& chainId, const std::vector<glm::vec2>& points, float width) {
    Json out = Json::array();
    for (size_t k = 0; k < points.size(); ++k) {
        const std::string id = chainId + "/" + std::to_string(k);
        // A gate faces the next point. The last one has none, so it keeps the direction of the leg
        // that leads to it.
        const glm::vec2 way = k + 1 < points.size() ? points[k + 1] - points[k] : points[k] - points[k - 1];
        Json next = {
            {"type", "Particals_Next"}, {"cupeparicals", id + "/marker"}, {"particls", id + "/sparks"}};
        // Must match the id the next pass of the loop gives its gate: "chain/0" points to
        // "chain/1". The last gate gets no such field.
        if (k + 1 < points.size()) next["nextpart"] = chainId + "/" + std::to_string(k + 1);
        // The bar is 0.15 wider than the gate to reach the outer faces of the posts: at width 6
        // the posts stand at -3 and 3, and the bar is 6.15 long.
        Json marker = {{"name", "Marker"},
                       {"id", id + "/marker"},
                       {"children",
                        {part("Post", vec(-width * 0.5f, 1.1f, 0), vec(0.15f, 2.2f, 0.15f),
                              Json::array({mesh("Box", "Pass Glow")})),
                         part("Post", vec(width * 0.5f, 1.1f, 0), vec(0.15f, 2.2f, 0.15f),
                              Json::array({mesh("Box", "Pass Glow")})),
                         part("Bar", vec(0, 2.2f, 0), vec(width + 0.15f, 0.15f, 0.15f),
                              Json::array({mesh("Box", "Pass Glow")}))}}};
        // Starts inactive and is shown by Particals_Next when the car's nose enters; marker and
        // sparks are children, so hiding them leaves the gate itself in place.
        Json sparks = {
            {"name", "Sparks"},
            {"id", id + "/sparks"},
            {"active", false},
            {"position", vec(0, 1.2f, 0)},
            {"components",
             {{{"type", "ParticleSystem"}, {"effect", "Sparks"}, {"rate", 80}, {"followCamera", false}}}}};
        // Only the first gate starts active, and each later one is shown by the gate before it, so
        // the chain has to be driven in order. Names count from 1 but ids from 0: "Pass Point 1"
        // has the id ending in "/0".
        out.push_back({{"name", "Pass Point " + std::to_string(k + 1)},
                       {"id", id},
                       {"active", k == 0},
                       {"position", Json::array({points[k].x, 0.0f, points[k].y})},
                       {"rotation", yaw(heading(way))},
                       {"components",
                        {{{"type", "BoxCollider"},
                          {"isTrigger", true},
                          {"size", vec(width, 2.0f, 1.0f)},
                          {"center", vec(0, 1, 0)}},
                         next}},
                       {"children", {marker, sparks}}});
    }
    return out;
}

}  // namespace ts::scenery
