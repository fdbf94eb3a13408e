// The site pieces of the world kit: refused strictly, solid where they are drawn, rows that leave
// their gaps, and a deck whose ramp a car drives up.
#include <gtest/gtest.h>

#include <fstream>

#include "app/components.h"
#include "controls/vehicle_hits.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "level/world_kit.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/bodies.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/prefs/prefs.h"
#include "platform/render/drawables.h"
#include "platform/render/mesh.h"
#include "platform/render/vehicle_model.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

// Builds the game's city scene with its level list swapped for the test's own pieces, then
// examines the result by error message, by object tree against the meshes drawn, and by driving a
// car with key presses. load returns a scene or its errors; start goes on to hand a clean scene to
// the engine and fetches the game manager that belongs to it. The row tests need no scene: they
// call the kit's builder directly and read the JSON it returns. Preferences must be installed
// before start, since the level to play is stored there.
constexpr float kFrame = 1.0f / 60.0f;

// The city with its levels replaced by `levels`, ready to play level 1.
struct Sites : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
        engine.setSceneSource(&source);
    }
    void TearDown() override { installPrefs(nullptr); }

    // The city file is read afresh at each call and only its level list is replaced, so the rest
    // of the city, materials included, stays as the game has it.
    SceneLoadResult load(const Json& levels) {
        const auto path = source.pathOf("Game Play City");
        std::ifstream in(path);
        Json doc = Json::parse(in);
        doc["sections"]["levels"]["levels"] = levels;
        return buildScene(doc, path.string(), "Game Play City");
    }
    // Gives a list of one level. The default spawn (x, z, heading) at z = -40 and the bay at (40,
    // 40) keep clear of a small piece at the origin.
    static Json levelWith(Json obstacles, Json spawn = {0, -40, 0}) {
        return Json::array({{{"name", "Sites"},
                             {"id", "sites"},
                             {"spawn", spawn},
                             {"bay", {40, 40}},
                             {"dress", "none"},  // only the pieces under test
                             {"obstacles", std::move(obstacles)}}});
    }
    // `spawnHeight` lifts the spawn point off the ground, onto a floor above it.
    void start(const Json& levels, float spawnHeight = 0.0f) {
        prefs().setInt("Level", 1);
        auto r = load(levels);
        ASSERT_TRUE(r.errors.empty()) << r.message();
        // The level data gives the spawn no height, so the built object is moved instead. That has
        // to happen while r still owns the scene and before the car is placed.
        if (SceneObject* spawn = r.scene->findIncludingInactive("Spawn Point"))
            spawn->setPosition(spawn->position() + glm::vec3(0.0f, spawnHeight, 0.0f));
        engine.setScene(std::move(r.scene));
        gm = GameManager::Instance();
        ASSERT_NE(gm, nullptr);
    }

    // Declared before the engine, which is given its address: members are destroyed in reverse, so
    // the engine goes first.
    JsonSceneSource source{gameDataFolder() / "scenes"};
    Engine engine;
    GameManager* gm = nullptr;
};

TEST_F(Sites, BadPiecesAreRefusedNamingTheField) {
    // says is a fragment of the message, so a range's upper end can be left out. Some cases rest
    // on arithmetic: gaps count from 0, so 3 is one past the last of three cars, and a row to [40,
    // 0] gives 40 / 2 = 20 m per car, over the 12 allowed.
    const struct {
        const char* piece;
        const char* says;
    } cases[] = {
        {R"({"type": "car", "at": [0, 0], "shape": "truck"})", "\"shape\" must be one of hatchback"},
        {R"({"type": "row", "count": 3})", "no from"},
        {R"({"type": "row", "from": [0, 0]})", "no \"count\""},
        {R"({"type": "row", "from": [0, 0], "count": 31})", "\"count\" must be a whole number from 1 to 30"},
        {R"({"type": "row", "from": [0, 0], "count": 3, "spacing": 1.5})",
         "\"spacing\" must be a number from 2.2"},
        {R"({"type": "row", "from": [0, 0], "count": 3, "spacing": 3, "to": [6, 0]})", "not both"},
        {R"({"type": "row", "from": [0, 0], "count": 3, "to": [40, 0]})",
         "\"to\" must be 2.2 to 12 m per car"},
        {R"({"type": "row", "from": [0, 0], "count": 3, "gaps": [3]})", "\"gaps\" must list places"},
        {R"({"type": "row", "from": [0, 0], "count": 3, "gaps": [1, 1]})", "\"gaps\" must list places"},
        {R"({"type": "row", "from": [0, 0], "count": 3, "shapes": ["boat"]})", "\"shapes\" must be a list"},
        {R"({"type": "row", "from": [0, 0], "count": 3, "colors": "Parked Red"})",
         "\"colors\" must be a list"},
        {R"({"type": "row", "from": [0, 0], "count": 3, "lines": "yes"})", "\"lines\" must be true or false"},
        {R"({"type": "row", "from": [0, 0], "count": 3, "colors": ["Parked Plaid"]})", "Parked Plaid"},
        {R"({"type": "row", "at": [0, 0], "count": 3})", "a row has no field \"at\""},
        {R"({"type": "container", "at": [0, 0], "length": 8})", "\"length\" must be 6 or 12"},
        {R"({"type": "container", "length": 6})", "no at"},
        {R"({"type": "deck", "at": [0, 0], "storeys": 5})", "\"storeys\" must be a whole number from 1 to 4"},
        {R"({"type": "deck", "at": [0, 0], "height": 6})", "\"height\" must be a number from 2.5 to 4"},
        {R"({"type": "deck", "at": [0, 0], "ramp": "up"})", "\"ramp\" must be one of left, right"},
        {R"({"type": "deck", "at": [0, 0], "size": [10, 40]})", "\"size\" must be [width, length]"},
        {R"({"type": "deck", "at": [0, 0], "storeys": 3, "size": [22, 25]})", "at least 31 m long"},
        {R"({"type": "yard", "at": [0, 0], "size": [30]})", "\"size\" must be [width, length]"},
        {R"({"type": "yard", "size": [30, 30]})", "no at"},
        {R"({"type": "petrol", "at": [0, 0], "size": [20, 20]})", "a petrol has no field \"size\""},
        {R"({"type": "petrol"})", "no at"},
    };
    for (const auto& c : cases) {
        auto r = load(levelWith(Json::array({Json::parse(c.piece)})));
        EXPECT_FALSE(r.errors.empty()) << c.piece;
        EXPECT_NE(r.message().find(c.says), std::string::npos) << c.piece << "\n  said: " << r.message();
    }
}

// What a mesh renderer draws, as the renderer shapes it.
gfx::MeshShape drawnShape(const MeshRenderer& m) {
    switch (m.mesh) {
        case MeshKind::RoundedBox:
            return gfx::MeshShape::roundedBox(glm::vec3(m.params), m.params.w);
        case MeshKind::Wheel:
            return gfx::MeshShape::wheel(m.params.x, m.params.y, m.params.z);
        case MeshKind::Cylinder:
            return gfx::MeshShape::cylinder();
        case MeshKind::Plane:
            return gfx::MeshShape::plane();
        case MeshKind::Box:
            return gfx::MeshShape::box();
        // The kinds left take their shape from the VehicleModel on a parent. ASSERT cannot be used
        // in a function that returns a value, so a missing model is reported and a plain box keeps
        // the test running.
        default: {
            const auto* v = m.object().GetComponentInParent<VehicleModel>();
            EXPECT_NE(v, nullptr) << m.object().name();
            return v ? v->partShape(m.mesh) : gfx::MeshShape::box();
        }
    }
}

// For each solid box, the bounds of the vertices drawn at or below its object are taken in the
// box's own space and compared face by face. The counts by name at the end catch a piece that is
// missing altogether, which the loop alone would pass over.
TEST_F(Sites, EveryPiecesCollidersMatchWhatIsDrawnUnderThem) {
    Json pieces = Json::array();
    // Six cars from x = -60 to -40, turned 30 degrees, so a box lines up with its drawing only in
    // its own space, not along the world's axes.
    float x = -60.0f;
    for (const char* shape : {"hatchback", "sedan", "pickup", "van", "suv", "sports"}) {
        pieces.push_back({{"type", "car"}, {"at", {x, 60, 30}}, {"shape", shape}, {"color", "Parked Red"}});
        x += 4.0f;
    }
    pieces.push_back(Json::parse(R"({"type": "container", "at": [-60, 80, 15], "length": 6})"));
    pieces.push_back(Json::parse(R"({"type": "deck", "at": [60, 0, 90], "storeys": 4, "height": 3})"));
    pieces.push_back(Json::parse(R"({"type": "yard", "at": [0, 90, 200]})"));
    pieces.push_back(Json::parse(R"({"type": "petrol", "at": [-60, -10, -40]})"));
    start(levelWith(pieces, {0, -80, 0}));
    engine.frame(kFrame);
    SceneObject* level = engine.scene()->findIncludingInactive("Sites");
    ASSERT_TRUE(level && level->activeInHierarchy());
    std::map<std::string, int> solids;
    for (BoxCollider* box : level->GetComponentsInChildren<BoxCollider>(true)) {
        if (box->isTrigger) continue;
        SceneObject& o = box->object();
        if (o.name() == "Bay" || o.parent()->name() == "Bay") continue;
        const glm::vec3 lo = box->center - box->size * 0.5f, hi = box->center + box->size * 0.5f;
        // Starts inside out so that the first vertex sets both ends. A collider with nothing drawn
        // under it keeps these values and fails the comparison.
        glm::vec3 dlo(1e9f), dhi(-1e9f);
        for (MeshRenderer* m : o.GetComponentsInChildren<MeshRenderer>(true))
            for (const gfx::MeshVertex& v : gfx::buildMesh(drawnShape(*m)).vertices) {
                const glm::vec3 p = o.inverseTransformPoint(m->object().transformPoint(v.position));
                dlo = glm::min(dlo, p);
                dhi = glm::max(dhi, p);
            }
        // The collider's own scale stretches both alike; compare in metres.
        const glm::vec3 s = glm::abs(o.lossyScale());
        // In local units, a unit box stretched to 12 m would hide an error of 12 cm behind a
        // difference of 0.01. With the scale multiplied in, the 4 cm limit holds at any size.
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(dlo[a] * s[a], lo[a] * s[a], 0.04f) << o.name() << " axis " << a;
            EXPECT_NEAR(dhi[a] * s[a], hi[a] * s[a], 0.04f) << o.name() << " axis " << a;
        }
        EXPECT_TRUE(o.CompareTag("Hurdle") || o.CompareTag("Drivable")) << o.name();
        EXPECT_EQ(o.CompareTag("Drivable"), o.name() == "Ramp" || o.name() == "Slab") << o.name();
        ++solids[o.name()];
    }
    // Looking up a name not yet in the map yields 0, so a missing kind of piece fails its count.
    EXPECT_EQ(solids["Parked Car"], 6);
    EXPECT_EQ(solids["Ramp"], 4);  // one up from the ground and one between each two slabs
    EXPECT_GE(solids["Pillar"], 4);
    EXPECT_EQ(solids["Container"], 4);  // three in the yard, one on its own
    EXPECT_GE(solids["Loading Dock"], 1);
    EXPECT_EQ(solids["Canopy Pillar"], 4);
    EXPECT_EQ(solids["Pump Island"], 2);
    EXPECT_EQ(solids["Kiosk"], 1);
    EXPECT_EQ(solids["Canopy"], 1);
    // Parked cars are scenery, not vehicles: nothing moves them and they have no wheels.
    for (SceneObject* o : level->children())
        if (o->name() == "Parked Car") {
            EXPECT_EQ(o->GetComponent<Rigidbody>(), nullptr);
            EXPECT_TRUE(o->GetComponentsInChildren<WheelCollider>(true).empty());
        }
}

// A row expanded on its own, its car places in order.
std::vector<glm::vec3> rowCars(const std::string& piece, const std::string& levelId, Json* made = nullptr) {
    std::vector<std::string> errors;
    const Json j = Json::parse(piece);
    level::Reader r{j, "row", errors};
    // The kind is picked by name, so the piece carries no type. The level id is passed in because
    // unlisted looks depend on it.
    Json out = level::kitKinds().at("row").build(r, {levelId, 0, ""});
    // front() runs only when the check fails, so it is never called on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Each entry packs x, z and heading, so its y is the world's z. Height is left out, and so are
    // other objects, such as the painted lines.
    std::vector<glm::vec3> cars;
    for (auto& o : out)
        if (o["name"] == "Parked Car")
            cars.push_back({o["position"][0].get<float>(), o["position"][2].get<float>(),
                            o["rotation"][1].get<float>()});
    if (made) *made = out;
    return cars;
}

TEST(SiteRows, CarsStandAlongTheirLeftAndTheGapsStayEmpty) {
    // Heading 90 faces +X, so its left is -Z.
    auto cars = rowCars(R"({"from": [10, 5, 90], "count": 5, "spacing": 3, "gaps": [1, 4]})", "l");
    ASSERT_EQ(cars.size(), 3u);
    // Places count from 0 and stand at z = 5 - 3 * i. Leaving out 1 and 4 of the five keeps places
    // 0, 2 and 3, at 5, -1 and -4: a gap keeps its space and does not close up.
    const glm::vec2 want[] = {{10, 5}, {10, -1}, {10, -4}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(cars[i].x, want[i].x, 1e-4f);
        EXPECT_NEAR(cars[i].y, want[i].y, 1e-4f);
        EXPECT_FLOAT_EQ(cars[i].z, 90.0f);
    }
    // With a last place instead, the cars share the way evenly.
    cars = rowCars(R"({"from": [0, 0, 0], "to": [0, 10], "count": 3})", "l");
    ASSERT_EQ(cars.size(), 3u);
    // Three cars make two steps of 10 / 2 = 5 m, the last standing on the end point itself. The
    // row runs along +Z, the way the cars face, so "to" sets the direction and not only the
    // spacing.
    EXPECT_NEAR(cars[1].y, 5.0f, 1e-4f);
    EXPECT_NEAR(cars[2].y, 10.0f, 1e-4f);
}

TEST(SiteRows, AnUnlistedLookIsTheSameForALevelEveryTimeAndTheLinesFrameEveryPlace) {
    const std::string piece = R"({"from": [0, 0, 0], "count": 12, "lines": true})";
    Json a, b, other;
    rowCars(piece, "level3", &a);
    rowCars(piece, "level3", &b);
    rowCars(piece, "level4", &other);
    EXPECT_EQ(a, b);
    // Only the level id differs between these two builds, so the looks follow from it and are not
    // drawn at random each time.
    EXPECT_NE(a, other);
    std::set<std::string> profiles, paints;
    int lines = 0;
    for (auto& o : a) {
        if (o["name"] == "Row Lines") lines = static_cast<int>(o["children"].size());
        if (o["name"] != "Parked Car") continue;
        // The model must stay the first component of a parked car, as it is read by position.
        profiles.insert(o["components"][0]["profile"].get<std::string>());
        paints.insert(o["components"][0]["bodyMaterial"].get<std::string>());
    }
    EXPECT_GE(profiles.size(), 3u);
    EXPECT_GE(paints.size(), 3u);
    // Twelve places share their lines: eleven between neighbours and one at each end.
    EXPECT_EQ(lines, 13);
    // Listed looks are cycled.
    Json listed;
    rowCars(R"({"from": [0, 0, 0], "count": 3, "shapes": ["van", "sports"], "colors": ["Parked Red"]})", "l",
            &listed);
    // Car i takes entry i modulo the list's length: car 2 of a two-shape list wraps to van, and a
    // single colour serves the whole row.
    EXPECT_EQ(listed[2]["components"][0]["profile"], "Van");
    EXPECT_EQ(listed[1]["components"][0]["profile"], "Sports");
    EXPECT_EQ(listed[1]["components"][0]["bodyMaterial"], "Parked Red");
}

TEST_F(Sites, TheCarDrivesUpTheDecksRampsFromTheGroundAndFromSlabToSlab) {
    // A 22 by 36 deck of 3 m storeys, ramps on the right: the outside ramp runs up x = -9.1 from
    // z = -33 to the first slab at z = -18; the next one climbs back along x = 9.1 from z = 10 to -5.
    const struct {
        const char* ramp;
        glm::vec3 spawn;  // x, z, heading
        float floor;      // the spawn's height
        float past;       // z the car must pass, along its heading
        float x;
    } cases[] = {
        {"outside", {-9.1f, -44.0f, 0.0f}, 0.0f, -12.0f, -9.1f},
        {"inner", {9.1f, 15.0f, 180.0f}, 3.0f, -9.0f, 9.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ramp);
        start(levelWith(Json::parse(R"([{"type": "deck", "at": [0, 0, 0], "storeys": 3, "ramp": "right"}])"),
                        {c.spawn.x, c.spawn.y, c.spawn.z}),
              c.floor);
        for (int i = 0; i < 600 && !(gm->StartPanel && gm->StartPanel->activeInHierarchy()); ++i)
            engine.frame(kFrame);
        auto at = engine.scene()->system<UiSystem>().clickPoint("Start Button", engine.input().screenSize());
        ASSERT_TRUE(at);
        engine.input().pointer({PointerEvent::Down, 0, *at});
        engine.input().pointer({PointerEvent::Up, 0, *at});
        // Half a second lets the car settle on its springs before its height is taken as the base.
        engine.runFrames(30, kFrame);
        SceneObject& car = *gm->vehicle;
        // Turns distances into progress for either heading. On the inner ramp the car at z = 15
        // stands at (15 + 9) * -1 = -24, and the loop below ends when this reaches 0.
        const float startY = car.position().y, ahead = c.spawn.z == 0.0f ? 1.0f : -1.0f;
        EXPECT_NEAR(startY, c.floor, 0.2f) << "did not start on its floor";
        engine.input().keyDown(Key::Up);
        for (int i = 0; i < 60 * 20 && (car.position().z - c.past) * ahead < 0.0f; ++i) engine.frame(kFrame);
        engine.input().keyUp(Key::Up);
        engine.input().keyDown(Key::Space);
        engine.runFrames(120, kFrame);
        engine.input().keyUp(Key::Space);
        // The loop also ends after 20 s without success, so the distance is checked again, with 5
        // m of slack for where the car came to rest.
        EXPECT_GT((car.position().z - c.past) * ahead, -5.0f) << "never got up the ramp";
        EXPECT_NEAR(car.position().y - startY, 3.0f, 0.15f) << "not standing on the slab above";
        EXPECT_NEAR(car.position().x, c.x, 1.0f);
        EXPECT_EQ(car.GetComponent<Vehicle>()->count, 0) << "scraped the kerbs or the walls";
    }
}

}  // namespace
}  // namespace ts
