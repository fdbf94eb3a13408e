// The play rig's rear view: a camera over the player vehicle's tail looking back, shown in the HUD's
// "Rear View" panel while the panel is up.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "app/components.h"
#include "level/game_manager.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/prefs/prefs.h"
#include "platform/render/rear_view.h"
#include "platform/render/scene_view.h"
#include "platform/render/vehicle_model.h"

namespace ts {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct Resources : RenderResources {
    gfx::MeshId mesh(const gfx::MeshShape&) override { return 1; }
    gfx::TextureId texture(const std::string&) override { return 1; }
    gfx::FontId font(bool) override { return 1; }
    gfx::TextureId viewTarget(int index) override { return 50 + index; }
};

struct RearView : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
        engine.setSceneSource(&source);
    }
    void TearDown() override { installPrefs(nullptr); }
    Scene& start(int vehicle) {
        prefs().setInt("Vehicle", vehicle);
        auto r = loadSceneFile(source.pathOf("Game Play City"), "Game Play City");
        EXPECT_TRUE(r.errors.empty()) << r.message();
        return engine.setScene(std::move(r.scene));
    }
    JsonSceneSource source{gameDataFolder() / "scenes"};
    Engine engine;
};

// Where the camera sits and looks in the vehicle's own frame.
struct Pose {
    glm::vec3 at, look;
};
Pose poseOn(const SceneObject& cam, const SceneObject& vehicle) {
    return {vehicle.inverseTransformPoint(cam.position()), glm::inverse(vehicle.rotation()) * cam.forward()};
}

// Over the tail of whichever vehicle is driven (a hatchback, a bus), looking back and a little down,
// and still there, unsmoothed, the frame after the vehicle is put somewhere else.
TEST_F(RearView, TheRearCameraSitsOverThePlayersTailLookingBack) {
    for (int vehicle : {1, 7}) {
        SCOPED_TRACE(vehicle);
        Scene& s = start(vehicle);
        auto* manager = s.manager<VehicleSceneManager>();
        ASSERT_NE(manager, nullptr);
        for (int i = 0; i < 240 && !manager->playerVehicle; ++i) engine.frame(kFrame);
        ASSERT_TRUE(manager->playerVehicle);
        engine.frame(kFrame);
        SceneObject& car = manager->playerVehicle->object();
        const glm::vec3 size = car.GetComponentInChildren<VehicleModel>()->size;
        SceneObject* cam = s.find("Rear Camera");
        ASSERT_NE(cam, nullptr);
        ASSERT_TRUE(cam->GetComponent<Camera>()->offscreen);
        EXPECT_NE(Camera::current(s), cam->GetComponent<Camera>());

        const Pose p = poseOn(*cam, car);
        EXPECT_LT(p.at.z, -size.z * 0.5f);
        EXPECT_GT(p.at.z, -size.z * 0.5f - 1.0f);
        EXPECT_GT(p.at.y, size.y);
        EXPECT_NEAR(p.at.x, 0.0f, 1e-3f);
        EXPECT_LT(p.look.z, -0.9f);
        EXPECT_LT(p.look.y, -0.1f);

        car.setPosition(car.position() + glm::vec3(6, 0, -4));
        car.setRotation(glm::angleAxis(glm::radians(70.0f), glm::vec3(0, 1, 0)) * car.rotation());
        engine.frame(kFrame);
        const Pose q = poseOn(*cam, car);
        EXPECT_NEAR(glm::distance(q.at, p.at), 0.0f, 1e-3f);
        EXPECT_NEAR(glm::distance(q.look, p.look), 0.0f, 1e-3f);
    }
}

// The HUD's panel shows the rear camera's view while it is up (the first three seconds of a level)
// and the player's vehicle is there, and costs nothing once it hides.
TEST_F(RearView, TheHudsRearViewPanelShowsTheRearCameraWhileItIsUp) {
    Scene& s = start(1);
    Resources res;
    gfx::RenderList list;
    const glm::vec2 screen(1280, 720);
    // Until the level's vehicle is in place there is nothing to look back from.
    engine.frame(kFrame);
    buildRenderList(s, screen, res, list);
    ASSERT_TRUE(s.find("Rear View"));
    EXPECT_TRUE(list.views.empty());
    auto* manager = s.manager<VehicleSceneManager>();
    for (int i = 0; i < 240 && !manager->playerVehicle; ++i) engine.frame(kFrame);
    engine.frame(kFrame);
    ASSERT_TRUE(s.find("Rear View"));
    buildRenderList(s, screen, res, list);
    ASSERT_EQ(list.views.size(), 1u);
    const SceneObject* cam = s.find("Rear Camera");
    EXPECT_NEAR(glm::distance(list.views[0].camera.position, cam->position()), 0.0f, 1e-4f);
    EXPECT_NE(list.camera.position, list.views[0].camera.position);
    // At the picture's pixel size, inside the panel.
    const auto picture = s.system<UiSystem>().placementOf(*s.find("Rear Picture"), screen);
    const auto panel = s.system<UiSystem>().placementOf(*s.find("Rear View"), screen);
    ASSERT_TRUE(picture && panel);
    EXPECT_EQ(list.views[0].width, int(std::lround(picture->screenRect.size().x)));
    EXPECT_EQ(list.views[0].height, int(std::lround(picture->screenRect.size().y)));
    EXPECT_GT(picture->screenRect.min.x, panel->screenRect.min.x);
    EXPECT_LT(picture->screenRect.max.x, panel->screenRect.max.x);
    int shown = 0;
    for (const gfx::UiItem& item : list.ui)
        if (auto* r = std::get_if<gfx::UiRect>(&item); r && r->texture == list.views[0].target) ++shown;
    EXPECT_EQ(shown, 1);

    engine.runFrames(3 * 60, kFrame);
    buildRenderList(s, screen, res, list);
    EXPECT_FALSE(s.findIncludingInactive("Rear View")->activeInHierarchy());
    EXPECT_TRUE(list.views.empty());
}

}  // namespace
}  // namespace ts
