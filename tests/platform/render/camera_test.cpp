#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <string>

#include "app/components.h"
#include "platform/core/engine.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/bodies.h"
#include "platform/render/camera.h"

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

// Where no camera may be: inside a solid, where its near plane would cut the solid open.
void expectOutsideEverything(Scene& s, glm::vec3 eye) {
    const std::vector<Collider*> inside = s.system<PhysicsSystem>().overlapSphere(eye, 0.1f);
    EXPECT_TRUE(inside.empty()) << "inside " << inside.front()->object().name() << " at " << eye.x << ", "
                                << eye.y << ", " << eye.z;
}

// A hurdle with a thick, tall wall on its +X side and a car-sized block on its -X side: an orbit of
// radius 5 runs through both, and behind the car's ends where it only hides the hurdle.
constexpr const char* kHurdleYard = R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [100, 1, 100]}]},
    {"name": "Hurdle", "id": "hurdle", "position": [0, 0.5, 0], "components": [{"type": "BoxCollider", "size": [2, 1, 2]}]},
    {"name": "Wall", "position": [5.5, 3, 0], "components": [{"type": "BoxCollider", "size": [3, 6, 30]}]},
    {"name": "Car", "position": [-4.5, 0.75, 0], "components": [{"type": "Rigidbody", "isKinematic": true},
        {"type": "BoxCollider", "size": [1.8, 1.5, 4.2]}]},
    {"name": "Cam", "components": [{"type": "Camera"},
        {"type": "OrbitCamera", "target": "hurdle", "distance": 5, "height": 0.6, "degreesPerSecond": 90}]}]})";

TEST_F(CameraTest, AnOrbitThroughAWallAndACarComesInFrontOfThemAndKeepsItsCircleElsewhere) {
    Scene& s = load(kHurdleYard);
    SceneObject& hurdle = *s.find("Hurdle");
    SceneObject& cam = *s.find("Cam");
    auto& orbit = *cam.GetComponent<OrbitCamera>();
    PhysicsSystem& physics = s.system<PhysicsSystem>();
    engine.runFrames(3, 1.0f / 60);  // the bodies are built at the first physics step
    int moved = 0, hidden = 0;
    for (int i = 0; i < 4 * 60; ++i) {  // a whole circle
        engine.frame(1.0f / 60);
        SCOPED_TRACE("angle " + std::to_string(orbit.angle));
        expectOutsideEverything(s, cam.position());
        const glm::vec3 d = cam.position() - hurdle.position();
        EXPECT_GT(glm::dot(cam.forward(), glm::normalize(-d)), 0.999f);  // still on the hurdle
        const float a = glm::radians(orbit.angle);
        const glm::vec3 onCircle = hurdle.position() + glm::vec3(5 * std::sin(a), 0.6f, 5 * std::cos(a));
        if (physics.overlapSphere(onCircle, kCameraRadius).empty()) {
            EXPECT_LT(glm::distance(cam.position(), onCircle), 1e-3f);
            if (Collider* c = physics.raycast(onCircle, hurdle.position()); c && &c->object() != &hurdle)
                ++hidden;
        } else {
            ++moved;
            EXPECT_LT(glm::length(glm::vec2(d.x, d.z)), 4.99f);  // in along the view ray
        }
    }
    EXPECT_GT(moved, 20);  // it did come off the circle through the wall and the car
    EXPECT_GT(hidden, 0);  // and stayed on it where the car only hid the hurdle
}

TEST_F(CameraTest, AChaseCameraOfAVanBackedAgainstAWallStaysOnThisSideOutsideTheVan) {
    // Pulled in to the wall, the view ray's end is in the van's tail.
    Scene& s = load(R"({"objects": [
        {"name": "Van", "id": "car", "components": [{"type": "Rigidbody", "isKinematic": true}],
         "children": [{"name": "Body", "position": [0, 1, 0], "components": [{"type": "BoxCollider", "size": [1.7, 1.6, 4]}]}]},
        {"name": "Wall", "id": "wall", "position": [0, 1.5, -2.35], "components": [{"type": "BoxCollider", "size": [10, 3, 0.6]}]},
        {"name": "Cam", "components": [{"type": "Camera"}, {"type": "ChaseCamera", "target": "car", "distance": 6.5, "height": 2.6}]}]})");
    SceneObject& cam = *s.find("Cam");
    engine.runFrames(3, 1.0f / 60);
    cam.GetComponent<ChaseCamera>()->snap();
    for (int i = 0; i < 60; ++i) {
        engine.frame(1.0f / 60);
        const glm::vec3 eye = cam.position();
        EXPECT_TRUE(s.system<PhysicsSystem>().overlapSphere(eye, 0.1f).empty())
            << eye.x << ", " << eye.y << ", " << eye.z;
        EXPECT_GT(eye.z, -2.05f);  // not behind the wall
    }
    // It rose over the van's tail rather than sit in it.
    EXPECT_GT(cam.position().y, 1.8f + 0.1f);
}

// A car facing +Z with a wall across its back, `gap` metres behind its tail, as tall as `height`.
std::string wallBehind(float gap, float height, const char* extra = "") {
    const float face = -2.0f - gap;
    return std::string(R"({"objects": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [100, 1, 100]}]},
        {"name": "Car", "id": "car", "components": [{"type": "Rigidbody", "isKinematic": true}],
         "children": [{"name": "Body", "position": [0, 0.75, 0], "components": [{"type": "BoxCollider", "size": [1.8, 1.5, 4]}]}]},
        {"name": "Wall", "position": [0, )") +
           std::to_string(height * 0.5f) + ", " + std::to_string(face - 0.5f) +
           R"(], "components": [{"type": "BoxCollider", "size": [30, )" + std::to_string(height) +
           R"(, 1]}]},)" + extra + R"(
        {"name": "Cam", "components": [{"type": "Camera"}, {"type": "ChaseCamera", "target": "car", "distance": 7.5, "height": 3.4}]}]})";
}

// Nothing may be near the eye, crowns included: what the near plane would cut open.
void expectClear(Scene& s, glm::vec3 eye, float room) {
    const auto inside = s.system<PhysicsSystem>().world().overlapSphere(eye, room, 0xffffffffu);
    EXPECT_TRUE(inside.empty()) << "within " << room << " m of a solid at " << eye.x << ", " << eye.y << ", "
                                << eye.z;
}

TEST_F(CameraTest, WithAWallBetweenTheCarAndItsPlaceTheChaseCameraStandsOnTheCarsSideAMarginShort) {
    for (float gap : {3.0f, 1.0f, 0.0f}) {  // the last has the car backed right against it
        SCOPED_TRACE(gap);
        Scene& s = load(wallBehind(gap, 12.0f).c_str());
        SceneObject& cam = *s.find("Cam");
        auto& chase = *cam.GetComponent<ChaseCamera>();
        engine.runFrames(3, 1.0f / 60);
        chase.snap();
        for (int i = 0; i < 90; ++i) {
            engine.frame(1.0f / 60);
            const glm::vec3 eye = cam.position();
            // The margin is kept along the view's way, which slants up: most of it across the wall.
            ASSERT_GT(eye.z, -2.0f - gap + kCameraRadius + 0.4f * chase.margin) << "frame " << i;
            EXPECT_GT(eye.y, 0.9f);
            expectClear(s, eye, kCameraRadius);
            EXPECT_GT(glm::dot(cam.forward(), glm::normalize(glm::vec3(0, 0.9f, 0) - eye)), 0.999f);
        }
        if (gap == 0.0f) {
            // Backed against it, the view rises well over the roof rather than sit on the tail.
            EXPECT_GT(cam.position().y, 1.5f + 2.0f);
        }
    }
}

TEST_F(CameraTest, InTheOpenTheChaseCameraFollowsAsItAlwaysHas) {
    Scene& s = load(wallBehind(60.0f, 3.0f).c_str());  // the wall far out of the way
    SceneObject& car = *s.find("Car");
    SceneObject& cam = *s.find("Cam");
    engine.runFrames(3, 1.0f / 60);
    cam.GetComponent<ChaseCamera>()->snap();
    // The smoothing as it was: each frame a fixed part of the way to the resting place behind.
    const float k = 1.0f - std::exp(-6.0f / 60.0f);
    auto rest = [&] { return car.position() - car.forward() * 7.5f + glm::vec3(0, 3.4f, 0); };
    glm::vec3 expected = rest();
    for (int i = 0; i < 180; ++i) {
        const float t = static_cast<float>(i) / 60.0f;
        car.setPositionAndRotation({4.0f * std::sin(t), 0, 3.0f * t},
                                   glm::angleAxis(0.5f * std::sin(t), glm::vec3(0, 1, 0)));
        engine.frame(1.0f / 60);
        expected = glm::mix(expected, rest(), k);
        ASSERT_LT(glm::distance(cam.position(), expected), 2e-3f) << "frame " << i;
    }
}

TEST_F(CameraTest, OnceTheWayIsClearTheChaseCameraEasesBackOut) {
    Scene& s = load(wallBehind(1.0f, 12.0f).c_str());
    SceneObject& cam = *s.find("Cam");
    engine.runFrames(3, 1.0f / 60);
    cam.GetComponent<ChaseCamera>()->snap();
    engine.runFrames(30, 1.0f / 60);
    const glm::vec3 rest(0, 3.4f, -7.5f);
    const float pulledIn = glm::distance(cam.position(), rest);
    ASSERT_GT(pulledIn, 3.0f);
    s.find("Wall")->SetActive(false);
    float last = pulledIn;
    for (int i = 0; i < 60; ++i) {
        engine.frame(1.0f / 60);
        const float now = glm::distance(cam.position(), rest);
        EXPECT_LE(now, last + 1e-4f) << "frame " << i;  // only ever on its way out
        EXPECT_GT(now, last - 0.35f) << "frame " << i;  // and no jump
        last = now;
    }
    engine.runFrames(4 * 60, 1.0f / 60);
    EXPECT_LT(glm::distance(cam.position(), rest), 0.05f);
}

TEST_F(CameraTest, ATreeCrownOutOfEveryCarsReachStopsTheChaseCameraButNoBody) {
    // A crown over the car's tail, above any vehicle, where the view wants to be.
    const char* crown = R"(
        {"name": "Crown", "position": [0, 4.2, -5.5], "components": [{"type": "SphereCollider", "radius": 2.2, "layer": 31}]},
        {"name": "Crate", "position": [0, 4.2, -5.5], "components": [{"type": "Rigidbody"}, {"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}]},)";
    Scene& s = load(wallBehind(60.0f, 3.0f, crown).c_str());
    SceneObject& cam = *s.find("Cam");
    engine.runFrames(3, 1.0f / 60);
    cam.GetComponent<ChaseCamera>()->snap();
    for (int i = 0; i < 60; ++i) {
        engine.frame(1.0f / 60);
        EXPECT_GT(glm::distance(cam.position(), glm::vec3(0, 4.2f, -5.5f)), 2.2f + kCameraRadius - 0.02f)
            << "frame " << i;
    }
    // The crate dropped inside it fell through to the ground.
    EXPECT_LT(s.find("Crate")->position().y, 0.5f);
}

TEST_F(CameraTest, AnOrbitBlendedFromAnotherViewStartsThereAndArrivesAfterTheBlend) {
    Scene& s = load(R"({"objects": [{"name": "Post", "id": "post"},
        {"name": "Cam", "components": [{"type": "OrbitCamera", "target": "post", "distance": 5, "height": 2, "degreesPerSecond": 0}]}]})");
    SceneObject& cam = *s.find("Cam");
    auto& orbit = *cam.GetComponent<OrbitCamera>();
    const glm::vec3 from{12, 3, 0};
    const glm::quat facing = glm::angleAxis(glm::radians(-90.0f), glm::vec3(0, 1, 0));
    orbit.blendFrom(from, facing, 0.6f);
    engine.frame(1.0f / 60);
    EXPECT_LT(glm::distance(cam.position(), from), 0.05f);  // no cut
    EXPECT_TRUE(orbit.blending());
    engine.runFrames(35, 1.0f / 60);  // 0.6 s in all
    EXPECT_FALSE(orbit.blending());
    // It circles from the side it came from: +X.
    EXPECT_LT(glm::distance(cam.position(), glm::vec3(5, 2, 0)), 1e-3f);
    EXPECT_GT(glm::dot(cam.forward(), glm::normalize(-cam.position() + glm::vec3(0, 0, 0))), 0.999f);
}

}  // namespace
}  // namespace ts
