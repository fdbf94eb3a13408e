#include <gtest/gtest.h>

#include "app/components.h"
#include "platform/render/camera.h"
#include "platform/core/engine.h"
#include "platform/data/scene_loader.h"

namespace ts {
namespace {

struct CameraTest : ::testing::Test {
    void SetUp() override { registerAllComponents(); }
    Scene& load(const char* json) {
        auto r = buildScene(Json::parse(json), "cam.json", "Cam");
        EXPECT_TRUE(r.errors.empty()) << r.message();
        return engine.setScene(std::move(r.scene));
    }
    Engine engine;
};

TEST_F(CameraTest, TheRenderingCameraFollowsActivation) {
    Scene& s = load(R"({"objects": [{"name": "Main", "components": [{"type": "Camera"}]},
        {"name": "Intro", "active": false, "components": [{"type": "Camera"}]},
        {"name": "Overlay", "active": false, "components": [{"type": "Camera", "depth": -1}]}]})");
    EXPECT_EQ(&Camera::current(s)->object(), s.find("Main"));
    s.findIncludingInactive("Intro")->SetActive(true);  // switched on last: takes over
    EXPECT_EQ(&Camera::current(s)->object(), s.find("Intro"));
    s.findIncludingInactive("Overlay")->SetActive(true);  // lower depth never wins
    EXPECT_EQ(&Camera::current(s)->object(), s.find("Intro"));
    s.find("Intro")->SetActive(false);
    EXPECT_EQ(&Camera::current(s)->object(), s.find("Main"));
    s.find("Main")->SetActive(false);
    EXPECT_EQ(&Camera::current(s)->object(), s.find("Overlay"));
}

TEST_F(CameraTest, ChaseCameraSettlesBehindAndAboveItsTarget) {
    Scene& s = load(R"({"objects": [{"name": "Car", "id": "car", "rotation": [0, 90, 0]},
        {"name": "Cam", "components": [{"type": "Camera"}, {"type": "ChaseCamera", "target": "car", "distance": 5, "height": 2}]}]})");
    SceneObject* car = s.find("Car");
    SceneObject* cam = s.find("Cam");
    engine.frame(1.0f / 60);
    // The car faces +X, so the camera rests at -X.
    EXPECT_NEAR(cam->position().x, -5.0f, 1e-3f);
    EXPECT_NEAR(cam->position().y, 2.0f, 1e-3f);
    EXPECT_GT(glm::dot(cam->forward(), glm::vec3(1, 0, 0)), 0.9f);
    car->setPosition({10, 0, 0});
    engine.frame(1.0f / 60);
    EXPECT_GT(cam->position().x, -5.0f);  // on its way, smoothly
    EXPECT_LT(cam->position().x, 5.0f);
    engine.runFrames(300, 1.0f / 60);
    EXPECT_NEAR(cam->position().x, 5.0f, 1e-2f);
}

TEST_F(CameraTest, OrbitCameraKeepsItsDistance) {
    Scene& s = load(R"({"objects": [{"name": "Lift", "id": "lift", "position": [3, 0, 3]},
        {"name": "Cam", "components": [{"type": "OrbitCamera", "target": "lift", "distance": 8, "height": 3}]}]})");
    for (int i = 0; i < 5; ++i) {
        engine.runFrames(20, 1.0f / 60);
        const glm::vec3 d = s.find("Cam")->position() - s.find("Lift")->position();
        EXPECT_NEAR(glm::length(glm::vec2(d.x, d.z)), 8.0f, 1e-3f);
        EXPECT_NEAR(d.y, 3.0f, 1e-4f);
    }
}

}  // namespace
}  // namespace ts
