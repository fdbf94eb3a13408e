// The world kit: street pieces checked strictly, solid where they are drawn, and the dressing that
// lays them round a level without coming near its play area.
#include <gtest/gtest.h>

#include <fstream>

#include "app/components.h"
#include "level/world_dress.h"
#include "level/world_kit.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/bodies.h"
#include "platform/render/drawables.h"
#include "platform/render/pictures.h"

namespace ts {
namespace {

// Wraps level JSON in a minimal scene and loads it. The "play" template is included by the scene.
// dress is pasted in just before "levels", so a non-empty value must end with a comma. Component
// types are registered on each call because these tests have no fixture to do it.
SceneLoadResult loadLevels(const std::string& levels, const std::string& dress = "") {
    registerAllComponents();
    return loadSceneText(R"({"include": ["play"], "materials": {"Ground": {}}, "sections": {"levels": {)" +
                             dress + R"("levels": [)" + levels + R"(]}}, "objects": []})",
                         "kit.json", "Kit");
}
// Builds a level with a fixed spawn and bay and the given pieces as its obstacles, separated by
// commas. An empty string gives an empty list. The result is one JSON object, so further levels
// can be added after it with a comma.
std::string withPieces(const std::string& pieces) {
    return R"({"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10], "obstacles": [)" + pieces +
           "]}";
}

TEST(WorldKit, BadPiecesAreRefusedNamingTheField) {
    struct Case {
        const char* piece;
        const char* expected;
    };
    // Each row breaks a single rule: a missing field, a value outside its range, a style or colour
    // not in the list, an unknown field, or ends too close together. The rest of each piece is
    // valid, so only one error can come out.
    const Case cases[] = {
        {R"({"type": "building", "size": [10, 8]})", "no at"},
        {R"({"type": "building", "at": [30, 0]})", "no \"size\" ([width, depth] in metres)"},
        {R"({"type": "building", "at": [30, 0], "size": [10, 200]})",
         "\"size\" must be [width, depth], each from 4 to 80"},
        {R"({"type": "building", "at": [30, 0], "size": [10, 8], "floors": 13})",
         "\"floors\" must be a whole number from 1 to 12"},
        {R"({"type": "building", "at": [30, 0], "size": [10, 8], "style": "castle"})",
         "\"style\" must be one of barn, block, cottage, house, office, shop, warehouse"},
        {R"({"type": "kerb", "from": [0, 0], "to": [0, 0.2]})",
         "\"from\" and \"to\" must be 0.5 to 500 m apart"},
        {R"({"type": "kerb", "from": [0, 0]})", "no to"},
        {R"({"type": "pavement", "at": [0, 0], "size": [0.5, 3]})",
         "\"size\" must be [width, depth], each from 1 to 500"},
        {R"({"type": "marking", "from": [0, 0], "to": [0, 5], "style": "wavy"})",
         "\"style\" must be one of dashed, double, line, stop, zebra"},
        {R"({"type": "marking", "from": [0, 0], "to": [0, 5], "color": "red"})",
         "\"color\" must be one of white, yellow"},
        {R"({"type": "lamp", "at": [0, 0], "height": 12})", "\"height\" must be a number from 3 to 10"},
        {R"({"type": "tree", "at": [0, 0], "style": "palm"})", "\"style\" must be one of conifer, round"},
        {R"({"type": "tree", "at": [0, 0], "height": 2})", "\"height\" must be a number from 3 to 25"},
        {R"({"type": "hedge", "from": [0, 0], "to": [9, 0], "height": 5})",
         "\"height\" must be a number from 0.4 to 4"},
        {R"({"type": "fence", "from": [0, 0], "to": [9, 0], "style": "wall"})",
         "\"style\" must be one of panel, picket, rail"},
        {R"({"type": "bollard", "at": [0, 0], "height": 2})", "a bollard has no field \"height\""},
        {R"({"type": "lamp", "at": [0, 99999]})", "\"at\" must hold numbers within 10000 m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        // The piece is alone in its level, which is why the error must name obstacles[0].
        auto r = loadLevels(withPieces(c.piece));
        // One bad piece refuses the whole load: no scene is handed back, not even a partial one.
        EXPECT_EQ(r.scene, nullptr);
        ASSERT_EQ(r.errors.size(), 1u) << r.message();
        // rfind with position 0 matches only at the start of the text. It checks that the error
        // opens with the file, section, level and obstacle before it says what is wrong.
        EXPECT_EQ(r.errors[0].rfind("kit.json: levels: One: obstacles[0]: ", 0), 0u) << r.errors[0];
        EXPECT_NE(r.errors[0].find(c.expected), std::string::npos) << r.errors[0];
    }
    auto r = loadLevels(withPieces(""), R"("dress": "city", )");
    ASSERT_EQ(r.errors.size(), 1u) << r.message();
    EXPECT_NE(r.errors[0].find("\"dress\" must be one of car park, lane, none, square, street, yard"),
              std::string::npos)
        << r.errors[0];
}

// An axis-aligned box that starts inside out, with lo far above hi, so the first point taken sets
// both corners. A box that never took a point overlaps no ordinary rectangle on the ground.
struct Box3 {
    glm::vec3 lo{1e9f}, hi{-1e9f};
    void take(glm::vec3 p) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // True when o lies within this box after it has been widened by slack on every side. The
    // checks below allow 0.06, that is 6 cm, so a collider need not match the drawing exactly.
    bool holds(const Box3& o, float slack) const {
        return glm::all(glm::lessThanEqual(lo - slack, o.lo)) &&
               glm::all(glm::greaterThanEqual(hi + slack, o.hi));
    }
    // The rectangle's second coordinate is the world's z, and height plays no part. The
    // comparisons are strict, so boxes that only share an edge do not count as touching.
    bool touchesGround(glm::vec2 a, glm::vec2 b) const {  // overlaps the rectangle a..b on the ground
        return hi.x > a.x && lo.x < b.x && hi.z > a.y && lo.z < b.y;
    }
};
// Carries the eight corners of a local box into the world and boxes them again. Each of the three
// low bits of k picks a side on one axis: k = 5 gives +x, -y, +z. For a turned object the result
// is larger than the object itself: a 2 by 2 square at 45 degrees gives about 2.83 by 2.83.
Box3 bounds(const SceneObject& o, glm::vec3 centre, glm::vec3 half) {
    Box3 b;
    for (int k = 0; k < 8; ++k)
        b.take(o.transformPoint(centre + half * glm::vec3(k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1)));
    return b;
}
Box3 drawn(const MeshRenderer& m) {
    // Half of a unit cube is the starting point, and the object's scale comes in through
    // transformPoint. Capsules and rounded boxes carry their sizes in params instead: a radius and
    // full height for the one, full side lengths for the other. A plane has no thickness.
    glm::vec3 half(0.5f);
    if (m.mesh == MeshKind::Capsule) half = {m.params.x, m.params.y * 0.5f, m.params.x};
    if (m.mesh == MeshKind::RoundedBox) half = glm::vec3(m.params) * 0.5f;
    if (m.mesh == MeshKind::Plane) half.y = 0.0f;
    return bounds(m.object(), glm::vec3(0.0f), half);
}
// Handles box, sphere and capsule colliders, taking a capsule to stand along its own y axis. A
// further kind of collider needs its own branch before the capsule one.
Box3 solidOf(const Collider& c) {
    const SceneObject& o = c.object();
    if (auto* b = dynamic_cast<const BoxCollider*>(&c)) return bounds(o, c.center, b->size * 0.5f);
    if (auto* s = dynamic_cast<const SphereCollider*>(&c)) return bounds(o, c.center, glm::vec3(s->radius));
    auto* cap = dynamic_cast<const CapsuleCollider*>(&c);
    // A capsule is never shorter than its two round ends. With radius 0.5 and height 0.4 the half
    // height used is 0.5, not 0.2.
    return bounds(o, c.center, {cap->radius, std::max(cap->height * 0.5f, cap->radius), cap->radius});
}

// Returns the first direct child with that name, or null. A null parent gives null back, so calls
// can be nested to walk down several levels with a single check at the end.
const SceneObject* child(const SceneObject* o, const std::string& name) {
    if (o)
        for (const SceneObject* c : o->children())
            if (c->name() == name) return c;
    return nullptr;
}

constexpr float kReach = 3.3f;  // the bus's roof and a little

// Every drawn part a vehicle can reach lies inside a collider of its piece, and no collider reaches
// past what its piece draws.
void expectSolidAsDrawn(const SceneObject& piece) {
    SCOPED_TRACE(piece.name());
    std::vector<Box3> solids;
    for (Collider* c : piece.GetComponentsInChildren<Collider>(true)) solids.push_back(solidOf(*c));
    // Collects every drawn part, including paint and whatever is overhead, because it is filled
    // before those are skipped. It is what the colliders are measured against at the end.
    Box3 all;
    for (MeshRenderer* m : piece.GetComponentsInChildren<MeshRenderer>(true)) {
        const Box3 d = drawn(*m);
        all.take(d.lo);
        all.take(d.hi);
        // Parts that cast no shadow are taken as paint. A part is overhead only when its lowest
        // point is above kReach, so one that starts lower needs a collider along its whole height.
        if (!m->castShadows || d.lo.y > kReach) continue;  // paint and what is overhead
        bool inside = false;
        // One collider has to hold the whole part; two that cover it between them do not count.
        for (const Box3& s : solids) inside = inside || s.holds(d, 0.06f);
        EXPECT_TRUE(inside) << m->object().name() << " is drawn where nothing is solid";
    }
    // The reverse check, made against the box round the whole piece. It catches a collider that
    // sticks out past the piece, where a player would hit something unseen.
    for (const Box3& s : solids) EXPECT_TRUE(all.holds(s, 0.06f)) << "a collider reaches past the drawing";
}

TEST(WorldKit, PiecesAreSolidWhereTheyAreDrawn) {
    // Covers each kind of piece with several styles, turns and heights, spaced apart. The two
    // lamps are told apart by position further down: the low one is at x = 10 and the high one at
    // x = 12.
    auto r = loadLevels(withPieces(R"(
        {"type": "building", "at": [40, 0, 90], "size": [12, 9], "floors": 3, "style": "shop"},
        {"type": "building", "at": [40, 20], "size": [9, 8], "floors": 2, "style": "house", "color": "Wall Paint"},
        {"type": "building", "at": [40, 40, 180], "size": [10, 14], "style": "barn"},
        {"type": "building", "at": [-40, 0], "size": [20, 16], "floors": 2, "style": "warehouse"},
        {"type": "building", "at": [-40, 30, -90], "size": [8, 7], "floors": 1, "style": "cottage"},
        {"type": "kerb", "from": [-5, -20], "to": [5, -25]},
        {"type": "pavement", "at": [0, -30, 30], "size": [12, 3]},
        {"type": "lamp", "at": [10, -30, 45], "height": 3.2},
        {"type": "lamp", "at": [12, -30], "height": 8},
        {"type": "tree", "at": [14, -30], "height": 5},
        {"type": "tree", "at": [16, -30], "style": "conifer", "height": 9},
        {"type": "hedge", "from": [-10, -40], "to": [10, -40], "height": 1.5},
        {"type": "fence", "from": [-10, -45], "to": [10, -43], "style": "picket"},
        {"type": "fence", "from": [-10, -50], "to": [10, -50], "style": "panel", "height": 2},
        {"type": "bollard", "at": [20, -30]},
        {"type": "marking", "from": [-3, -60], "to": [3, -60], "style": "zebra"})"));
    ASSERT_TRUE(r.errors.empty()) << r.message();
    const SceneObject* level = r.scene->findIncludingInactive("One");
    ASSERT_NE(level, nullptr);
    int pieces = 0;
    for (const SceneObject* piece : level->children()) {
        // The level makes these two itself, so they are not among the pieces listed above.
        if (piece->name() == "Spawn Point" || piece->name() == "Bay") continue;
        ++pieces;
        expectSolidAsDrawn(*piece);
        // A bump costs a hit on everything solid but the kerbs and pavements a car may climb.
        const bool climbable = piece->name() == "Kerb" || piece->name() == "Pavement";
        // Checked in both directions: every collider of a solid piece must carry the tag, and none
        // on a kerb or pavement may.
        for (Collider* c : piece->GetComponentsInChildren<Collider>(true))
            EXPECT_EQ(c->object().CompareTag("Hurdle"), !climbable)
                << piece->name() << "/" << c->object().name();
        // A marking is only paint, so a car must be able to drive over it without meeting
        // anything.
        if (piece->name() == "Marking") {
            EXPECT_TRUE(piece->GetComponentsInChildren<Collider>(true).empty());
        }
    }
    // The text above lists sixteen pieces. The count shows that none was dropped and that the loop
    // did not pass by finding nothing.
    EXPECT_EQ(pieces, 16);
    // The lamp's light hangs under its head, for the renderer to light at night.
    const SceneObject* lamp = child(child(child(level, "Lamp"), "Head"), "Lamp Light");
    ASSERT_NE(lamp, nullptr);
    // child() returns the first lamp, which is the 3.2 m one, so its light is expected at 2.96 m.
    EXPECT_NEAR(lamp->transformPoint(glm::vec3(0.0f)).y, 3.2f - 0.24f, 0.01f);
    // A high lamp's head is out of every vehicle's reach: only its post is solid.
    for (const SceneObject* piece : level->children()) {
        // Picks out the lamp at x = 12, which is 8 m high; the other stands at x = 10.
        if (piece->name() == "Lamp" && piece->transformPoint(glm::vec3(0.0f)).x > 11.0f) {
            EXPECT_EQ(piece->GetComponentsInChildren<Collider>(true).size(), 1u);
        }
    }
}

TEST(WorldKit, ACrownOutOfEveryVehiclesReachIsSolidOnlyToViews) {
    auto r = loadLevels(withPieces(R"(
        {"type": "tree", "at": [14, -30], "height": 5},
        {"type": "tree", "at": [24, -30], "height": 14},
        {"type": "tree", "at": [34, -30], "style": "conifer", "height": 25})"));
    ASSERT_TRUE(r.errors.empty()) << r.message();
    const SceneObject* level = r.scene->findIncludingInactive("One");
    ASSERT_NE(level, nullptr);
    // The trees are told apart by their x. Only the 5 m one has a crown that a vehicle can reach.
    struct Want {
        float x;
        bool low;
    } wants[] = {{14, true}, {24, false}, {34, false}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.x);
        // Cleared for every row, so a tree that is not found stops the test instead of reusing the
        // crown of the row before.
        const SceneObject* crown = nullptr;
        for (const SceneObject* piece : level->children())
            if (piece->name() == "Tree" && std::abs(piece->transformPoint(glm::vec3(0.0f)).x - w.x) < 0.1f)
                crown = child(piece, "Crown");
        ASSERT_NE(crown, nullptr);
        // Taken from the crown object alone, so the trunk's collider is not counted.
        const auto colliders = crown->GetComponents<Collider>();
        ASSERT_EQ(colliders.size(), 1u);
        // A low crown is a hurdle like the trunk; a high one is met by nothing but a camera.
        EXPECT_EQ(colliders[0]->layer, w.low ? 0 : kViewLayer);
        // The tag follows the layer: a crown that no vehicle can reach must not be marked as
        // something to hit.
        EXPECT_EQ(crown->CompareTag("Hurdle"), w.low);
    }
}

// The shipped play scenes, as their files stand.
Json sceneFile(const std::string& name) {
    std::ifstream in(gameDataFolder() / "scenes" / (name + ".json"));
    return Json::parse(in);
}

TEST(WorldKit, TheDressingKeepsOutOfEveryShippedLevelsPlayArea) {
    registerAllComponents();
    for (const char* name : {"Game Play City", "Game Play village", "Game Play Town"}) {
        SCOPED_TRACE(name);
        // The file is read twice, once as plain JSON and once as a scene. The play area is worked
        // out from the JSON and compared with what the loader put in the scene.
        const Json file = sceneFile(name);
        const Json& section = file["sections"]["levels"];
        auto r = loadSceneFile(gameDataFolder() / "scenes" / (std::string(name) + ".json"), name);
        ASSERT_TRUE(r.errors.empty()) << r.message();
        for (const Json& l : section["levels"]) {
            const std::string id = l["id"];
            // A level's own dress goes over the section's, and without either the kind is "none",
            // which the next line refuses for a shipped level.
            const std::string kind = l.value("dress", section.value("dress", std::string("none")));
            ASSERT_NE(kind, "none") << id << " is not dressed";
            SCOPED_TRACE(id + " " + kind);
            const level::DressArea area = level::dressArea(l);
            // The same level is dressed the same way every time.
            EXPECT_EQ(level::dressPieces(kind, id, area), level::dressPieces(kind, id, area));
            // The scene holds what builds the dressing when the level is played, over all the
            // level's area.
            const SceneObject* holder =
                child(r.scene->findIncludingInactive(l["name"].get<std::string>()), "Dressing");
            ASSERT_NE(holder, nullptr);
            const auto* placeholder = holder->GetComponent<LevelDressing>();
            ASSERT_NE(placeholder, nullptr);
            EXPECT_EQ(placeholder->kind, kind);
            // The area is two-dimensional, so its y is compared with the placeholder's z. The
            // stored box may be larger than the area but never smaller, or pieces could be laid
            // where the level is played.
            EXPECT_LE(placeholder->areaMin.x, area.lo.x);
            EXPECT_LE(placeholder->areaMin.z, area.lo.y);
            EXPECT_GE(placeholder->areaMax.x, area.hi.x);
            EXPECT_GE(placeholder->areaMax.z, area.hi.y);
            // The excess is held to about a centimetre, enough for rounding outwards and no more.
            EXPECT_LT(placeholder->areaMax.x - area.hi.x, 0.011f);

            std::vector<std::string> errors;
            // The pieces are made and built in an empty scene, so the dressing is tested by itself
            // without playing the level.
            const Json pieces = level::dressObjects(kind, id, area, errors);
            ASSERT_TRUE(errors.empty()) << errors.front();
            Scene scene("Dressed");
            SceneObject& dressing = scene.createObject("Dressing");
            const auto built = buildObjects(scene, pieces, &dressing, id);
            ASSERT_TRUE(built.empty()) << built.front();
            // The two loops below would pass on an empty dressing, so it must first be shown to
            // hold a fair number of pieces.
            EXPECT_GT(dressing.childCount(), 20);
            // Height is ignored and turned pieces are judged by their larger upright box, so even
            // a crown hanging over the area fails. Drawn parts get the same check after the
            // colliders, since paint has no collider.
            for (Collider* c : dressing.GetComponentsInChildren<Collider>(true))
                EXPECT_FALSE(solidOf(*c).touchesGround(area.lo, area.hi)) << c->object().name();
            for (MeshRenderer* m : dressing.GetComponentsInChildren<MeshRenderer>(true))
                EXPECT_FALSE(drawn(*m).touchesGround(area.lo, area.hi)) << m->object().name();
        }
    }
}

TEST(WorldKit, ALevelIsDressedWhenItIsFirstPlayedAndOnlyThen) {
    // Both levels take the section's "street" dressing. Only the first will be played, and the
    // second shows that nothing is built ahead of time.
    auto r = loadLevels(
        withPieces("") + "," + R"({"name": "Two", "id": "two", "spawn": [0, -10], "bay": [0, 10]})",
        R"("dress": "street", )");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    Engine engine;
    Scene& s = engine.setScene(std::move(r.scene));
    SceneObject* one = s.findIncludingInactive("One");
    SceneObject* two = s.findIncludingInactive("Two");
    ASSERT_TRUE(one && two);
    // Counted before the level is switched on, so the growth below comes from the dressing alone.
    const size_t before = s.objectCount();
    EXPECT_EQ(child(one, "Dressing")->childCount(), 0);
    // No frame is run between this and the count, so the pieces have to be built within the call
    // itself.
    one->SetActive(true);
    const size_t pieces = child(one, "Dressing")->childCount();
    EXPECT_GT(pieces, 20u);
    EXPECT_EQ(child(two, "Dressing")->childCount(), 0);  // the level not played holds nothing
    const size_t dressed = s.objectCount();
    // More than the direct children alone, because the pieces have parts of their own below them.
    EXPECT_GT(dressed, before + pieces);
    // Played again, it is not dressed twice.
    one->SetActive(false);
    one->SetActive(true);
    // The number of objects in the whole scene must not move, which would also show pieces added
    // outside the dressing.
    EXPECT_EQ(s.objectCount(), dressed);
    EXPECT_TRUE(child(one, "Dressing")->GetComponent<LevelDressing>()->built());
}

TEST(WorldKit, ABadDressingPlaceholderIsRefusedAtLoad) {
    registerAllComponents();
    // Two mistakes in one component: an unknown kind, and an areaMin whose x of 5 is above the 0
    // of areaMax. The z values are in order, so one bad axis is enough. Both messages must come
    // from the same load.
    const auto r = loadSceneText(R"({"objects": [{"name": "Dressing", "components": [
        {"type": "LevelDressing", "kind": "moon", "levelId": "x", "areaMin": [5, 0, 0], "areaMax": [0, 0, 9]}]}]})",
                                 "bad.json", "Bad");
    EXPECT_NE(r.message().find("unknown dressing \"moon\""), std::string::npos) << r.message();
    EXPECT_NE(r.message().find("\"areaMin\" must lie below \"areaMax\" on x and z"), std::string::npos)
        << r.message();
}

TEST(WorldKit, TheAreaTakesInWhatTheLevelPlacesAndTheMargin) {
    const Json level = Json::parse(R"({"spawn": [0, -20, 0], "bay": [10, 14, 90], "obstacles": [
        {"type": "wall", "from": [-6, 18.5], "to": [6, 30]},
        {"type": "water", "at": [-20, 0], "size": [6, 10]},
        {"type": "traffic", "at": [0, 0], "size": [2, 2], "path": [[0, 0], [0, -45]]}]})");
    const level::DressArea a = level::dressArea(level);
    // The water sets the lowest x. It may be turned any way, so half its diagonal is taken: for 6
    // by 10 that is about 5.83, which reaches to about -25.83 before the margin.
    EXPECT_FLOAT_EQ(a.lo.x, -20.0f - std::sqrt(36.0f + 100.0f) * 0.5f - level::kDressMargin);
    // The bay at x = 10 is the furthest out, with 4 m allowed round it for the parked car.
    EXPECT_FLOAT_EQ(a.hi.x, 10.0f + 4.0f + level::kDressMargin);
    // The traffic's path counts as well as its starting place. Its far end at -45 lies beyond the
    // spawn, and 3 m are allowed round it.
    EXPECT_FLOAT_EQ(a.lo.y, -45.0f - 3.0f - level::kDressMargin);
    // The wall's far end at 30 is the highest point, again with 3 m round it.
    EXPECT_FLOAT_EQ(a.hi.y, 30.0f + 3.0f + level::kDressMargin);
    // Another level's id lays another street.
    EXPECT_NE(level::dressPieces("street", "one", a), level::dressPieces("street", "two", a));
    EXPECT_TRUE(level::dressPieces("none", "one", a).empty());
}

TEST(WorldKit, EveryKitMaterialHasItsPicture) {
    std::ifstream in(gameDataFolder() / "templates" / "play.json");
    const Json play = Json::parse(in);
    int textured = 0;
    for (auto& [name, m] : play["materials"].items()) {
        // Only materials whose names start with "Kit " and which have a texture are looked at; a
        // plain coloured one has no picture to find.
        if (name.rfind("Kit ", 0) != 0 || !m.contains("mainTexture")) continue;
        SCOPED_TRACE(name);
        ++textured;
        const auto pic = gfx::builtInPicture(m["mainTexture"].get<std::string>());
        ASSERT_TRUE(pic.has_value());
        EXPECT_TRUE(pic->tiles);
        EXPECT_LE(pic->width, 256);
        // Four bytes for each pixel, so a picture of 256 by 256 would hold 262144.
        EXPECT_EQ(pic->rgba.size(), std::size_t(pic->width) * pic->height * 4);
        // Asking for the picture a second time must give the same bytes, so its pattern may not
        // depend on chance or on earlier calls.
        EXPECT_EQ(pic->rgba, gfx::builtInPicture(m["mainTexture"].get<std::string>())->rgba);
    }
    // Guards against the loop finding nothing, as it would if the prefix in the template changed.
    EXPECT_GE(textured, 10);
}

}  // namespace
}  // namespace ts
