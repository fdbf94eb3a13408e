// The hurdle view of a city level with the car pressed against the hurdle it hit: the camera eases
// over from behind the car and never sits inside the car or the hurdle.
#include <gtest/gtest.h>

#include "app/components.h"
#include "controls/camera_manager.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/bodies.h"
#include "platform/prefs/prefs.h"
#include "support/scene_test.h"

namespace ts {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct HurdleView : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
        engine.setSceneSource(&source);
        auto r = loadSceneFile(source.pathOf("Game Play City"), "Game Play City");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        engine.setScene(std::move(r.scene));
        gm = GameManager::Instance();
        for (int i = 0; i < 600 && !(gm->StartPanel && gm->StartPanel->activeInHierarchy()); ++i)
            engine.frame(kFrame);
        ASSERT_TRUE(test::tapObject(engine, "Start Button"));
    }
    void TearDown() override { installPrefs(nullptr); }

    JsonSceneSource source{gameDataFolder() / "scenes"};
    Engine engine;
    GameManager* gm = nullptr;
};

TEST_F(HurdleView, WithTheCarAgainstTheHurdleTheCameraEasesOverAndIsNeverInsideEither) {
    // Level 1's wall runs from x = -6 to 6 at z = 18.5, 0.35 thick; the car's nose stops a
    // centimetre short of it near its left end.
    SceneObject* wall = nullptr;
    for (SceneObject* o : gm->levelManager->object().children())
        if (o->name() == "Wall") wall = o;
    ASSERT_NE(wall, nullptr);
    SceneObject& car = *gm->vehicle;
    car.setPositionAndRotation({-5.0f, car.position().y, 18.5f - 0.175f - 2.0f - 0.01f},
                               glm::quat(1, 0, 0, 0));
    for (int i = 0; i < 120; ++i) engine.frame(kFrame);
    ASSERT_NEAR(car.position().z, 16.3f, 0.1f);

    auto& cams = *engine.scene()->findComponent<CameraManager>();
    OrbitCamera& orbit = *cams.orbitCam;
    // Set this low, the circle starting behind the car runs through the car's body and then
    // through the wall itself.
    orbit.height = 0.5f;
    const glm::vec3 chaseEye = cams.chaseCam->object().position();
    gm->hitDamage(1, wall);
    PhysicsSystem& physics = engine.scene()->system<PhysicsSystem>();
    for (int i = 0; i < 3 * 60; ++i) {  // until the level fails
        engine.frame(kFrame);
        Camera* shown = Camera::current(*engine.scene());
        ASSERT_EQ(&shown->object(), &orbit.object());
        const glm::vec3 eye = shown->object().position();
        if (i == 0) {
            EXPECT_LT(glm::distance(eye, chaseEye), 0.5f) << "cut instead of easing over";
        }
        for (Collider* c : physics.overlapSphere(eye, shown->nearClip)) {
            ADD_FAILURE() << "frame " << i << ": inside " << c->object().path() << " at " << eye.x << ", "
                          << eye.y << ", " << eye.z;
        }
        if (i == 60) {  // eased in by now, and looking at the hurdle
            EXPECT_FALSE(orbit.blending());
            EXPECT_GT(glm::dot(orbit.object().forward(), glm::normalize(wall->position() - eye)), 0.999f);
        }
    }
}

}  // namespace
}  // namespace ts
