// What a player sees of a level is what the car meets: in every shipped level each solid collider
// lies within something drawn (no invisible walls), and everything drawn at the car's height that
// looks solid lies within a collider (nothing to drive through).
#include <gtest/gtest.h>

#include <fstream>

#include "app/components.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/bodies.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/prefs/prefs.h"
#include "platform/render/drawables.h"
#include "platform/render/vehicle_model.h"

namespace ts {
namespace {

// A box in the world: centre, three unit axes and the half size along each (0 for a flat one).
struct WorldBox {
    glm::vec3 centre{0.0f};
    glm::vec3 axis[3];
    float half[3] = {0, 0, 0};
    std::string path;

    bool holds(glm::vec3 p, float tolerance) const {
        const glm::vec3 d = p - centre;
        for (int i = 0; i < 3; ++i)
            if (std::fabs(glm::dot(d, axis[i])) > half[i] + tolerance) return false;
        return true;
    }
    glm::vec3 at(float x, float y, float z) const {
        return centre + x * half[0] * axis[0] + y * half[1] * axis[1] + z * half[2] * axis[2];
    }
    // Points over its surface: corners, edge middles and face middles.
    std::vector<glm::vec3> surface() const {
        std::vector<glm::vec3> out;
        for (float x : {-1.0f, 0.0f, 1.0f})
            for (float y : {-1.0f, 0.0f, 1.0f})
                for (float z : {-1.0f, 0.0f, 1.0f})
                    if (x != 0.0f || y != 0.0f || z != 0.0f) out.push_back(at(x, y, z));
        return out;
    }
    // Points through it, inside its faces.
    std::vector<glm::vec3> inside(float inset) const {
        std::vector<glm::vec3> out;
        for (float x : {-inset, 0.0f, inset})
            for (float y : {-inset, 0.0f, inset})
                for (float z : {-inset, 0.0f, inset}) out.push_back(at(x, y, z));
        return out;
    }
    float extentY() const {
        return std::fabs(axis[0].y) * half[0] + std::fabs(axis[1].y) * half[1] +
               std::fabs(axis[2].y) * half[2];
    }
    float lowest() const { return centre.y - extentY(); }
    float highest() const { return centre.y + extentY(); }
};

WorldBox worldBox(const SceneObject& o, glm::vec3 lo, glm::vec3 hi) {
    const glm::mat4& m = o.localToWorld();
    const glm::vec3 c = (lo + hi) * 0.5f, h = (hi - lo) * 0.5f;
    WorldBox b;
    b.centre = glm::vec3(m * glm::vec4(c, 1.0f));
    for (int i = 0; i < 3; ++i) {
        const glm::vec3 column(m[i]);
        const float scale = glm::length(column);
        b.axis[i] = scale > 1e-6f ? column / scale : glm::vec3(0.0f);
        b.half[i] = std::fabs(h[i]) * scale;
    }
    b.path = o.path();
    return b;
}

// The local bounds of what a mesh renderer draws.
bool meshBounds(const MeshRenderer& m, glm::vec3& lo, glm::vec3& hi) {
    const glm::vec3 p(m.params);
    switch (m.mesh) {
        case MeshKind::Box:
        case MeshKind::Sphere:
        case MeshKind::Cylinder:
            lo = glm::vec3(-0.5f), hi = glm::vec3(0.5f);
            return true;
        case MeshKind::Plane:
            lo = {-0.5f, 0.0f, -0.5f}, hi = {0.5f, 0.0f, 0.5f};
            return true;
        case MeshKind::RoundedBox:
            lo = -p * 0.5f, hi = p * 0.5f;
            return true;
        case MeshKind::Capsule:
            lo = {-p.x, -p.y * 0.5f, -p.x}, hi = {p.x, p.y * 0.5f, p.x};
            return true;
        case MeshKind::Wheel:
            lo = {-p.y * 0.5f, -p.x, -p.x}, hi = {p.y * 0.5f, p.x, p.x};
            return true;
        default:
            if (const auto* v = m.object().GetComponentInParent<VehicleModel>()) {
                // The parts together fill the body's box, ground at 0 and centred along its length.
                lo = {-v->size.x * 0.5f, 0.0f, -v->size.z * 0.5f};
                hi = {v->size.x * 0.5f, v->size.y, v->size.z * 0.5f};
                return true;
            }
            return false;
    }
}

bool colliderBounds(const Collider& c, glm::vec3& lo, glm::vec3& hi) {
    if (const auto* b = dynamic_cast<const BoxCollider*>(&c)) {
        lo = c.center - b->size * 0.5f, hi = c.center + b->size * 0.5f;
        return true;
    }
    if (const auto* s = dynamic_cast<const SphereCollider*>(&c)) {
        lo = c.center - glm::vec3(s->radius), hi = c.center + glm::vec3(s->radius);
        return true;
    }
    if (const auto* k = dynamic_cast<const CapsuleCollider*>(&c)) {
        const glm::vec3 h(k->radius, std::max(k->height * 0.5f, k->radius), k->radius);
        lo = c.center - h, hi = c.center + h;
        return true;
    }
    return false;
}

// A play scene and how many levels it has. One test a scene: its levels are loaded one after the
// other, which reuses the scene's expansion and keeps the test cheap.
struct LevelCase {
    std::string scene, mode;
    int levels = 0;
};

std::vector<LevelCase> shippedScenes() {
    std::vector<LevelCase> out;
    const std::pair<const char*, const char*> scenes[] = {
        {"Game Play City", "CityMode"}, {"Game Play village", "Villagemode"}, {"Game Play Town", "Twonmode"}};
    for (auto [scene, mode] : scenes) {
        std::ifstream in(gameDataFolder() / "scenes" / (std::string(scene) + ".json"));
        const Json j = Json::parse(in, nullptr, false);
        if (j.is_discarded()) continue;
        out.push_back({scene, mode, static_cast<int>(j["sections"]["levels"]["levels"].size())});
    }
    return out;
}

// Drawn parts that are no solid on purpose: paint, patches and glows on the ground or in the air,
// things a car collects or passes through.
bool meantToBePassed(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent()) {
        if (p->GetComponent<Collider>() && p->GetComponent<Collider>()->isTrigger) return true;
        for (const char* name : {"Coin", "Pass", "Light Pool", "Lamp", "Gate"})
            if (p->name().find(name) != std::string::npos) return true;
    }
    return false;
}

struct ColliderMatch : ::testing::TestWithParam<LevelCase> {
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
        engine.setSceneSource(&source);
    }
    void TearDown() override { installPrefs(nullptr); }
    JsonSceneSource source{gameDataFolder() / "scenes"};
    Engine engine;
    void check(const LevelCase& c, int levelNo);
};

TEST_P(ColliderMatch, SolidsAreDrawnAndWhatIsDrawnIsSolid) {
    const LevelCase& c = GetParam();
    EXPECT_GE(c.levels, 2) << c.scene;
    for (int level = 1; level <= c.levels; ++level) {
        SCOPED_TRACE(c.scene + " level " + std::to_string(level));
        check(c, level);
    }
}

void ColliderMatch::check(const LevelCase& c, int levelNo) {
    prefs().setString("Mode", c.mode);
    prefs().setInt("Level", levelNo);
    auto r = loadSceneFile(source.pathOf(c.scene), c.scene);
    ASSERT_TRUE(r.errors.empty()) << r.message();
    engine.setScene(std::move(r.scene));
    engine.frame(1.0f / 60.0f);  // the level wakes: vehicle bodies and scenery are built
    GameManager* gm = GameManager::Instance();
    ASSERT_TRUE(gm && gm->levelManager);
    const SceneObject& level = gm->levelManager->object();

    std::vector<WorldBox> solids, drawn;
    std::vector<const SceneObject*> drawnObjects;
    // The world, not the vehicles a level lends the player: those have their own bodies.
    const auto driven = [](const SceneObject& o) {
        return o.GetComponentInParent<VehicleController>() != nullptr;
    };
    for (const Collider* col : level.GetComponentsInChildren<Collider>()) {
        if (driven(col->object())) continue;
        glm::vec3 lo, hi;
        if (!col->isTrigger && colliderBounds(*col, lo, hi))
            solids.push_back(worldBox(col->object(), lo, hi));
    }
    for (const MeshRenderer* m : level.GetComponentsInChildren<MeshRenderer>()) {
        if (driven(m->object())) continue;
        glm::vec3 lo, hi;
        if (!meshBounds(*m, lo, hi)) continue;
        drawn.push_back(worldBox(m->object(), lo, hi));
        drawnObjects.push_back(&m->object());
    }
    constexpr float kTolerance = 0.08f;  // rounded corners and capsule ends
    for (const WorldBox& s : solids) {
        // Its surface, where the car meets it, lies on or in something drawn (a building's walls
        // are skins round an empty inside).
        for (const glm::vec3& p : s.surface()) {
            if (p.y < 0.05f) continue;  // its underside stands on the ground
            bool seen = false;
            for (const WorldBox& d : drawn) seen = seen || d.holds(p, kTolerance);
            if (!seen) {
                ADD_FAILURE() << s.path << ": solid where nothing is drawn, at " << p.x << ", " << p.y << ", "
                              << p.z;
                break;
            }
        }
    }
    // Only what stands in the band a car body fills counts; paint, patches and glows lie outside it
    // or are meant to be passed.
    for (size_t i = 0; i < drawn.size(); ++i) {
        const WorldBox& d = drawn[i];
        if (d.highest() < 0.25f || d.lowest() > 1.2f || meantToBePassed(*drawnObjects[i])) continue;
        for (const glm::vec3& p : d.inside(0.7f)) {
            if (p.y < 0.25f || p.y > 1.2f) continue;
            bool solid = false;
            for (const WorldBox& s : solids) solid = solid || s.holds(p, kTolerance);
            if (!solid) {
                ADD_FAILURE() << d.path << ": drawn but a car drives through it, at " << p.x << ", " << p.y
                              << ", " << p.z;
                break;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ColliderMatch, ::testing::ValuesIn(shippedScenes()),
                         [](const auto& info) { return info.param.mode; });

}  // namespace
}  // namespace ts
