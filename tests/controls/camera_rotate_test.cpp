// CameraRotate circling its target at a fixed pitch and distance with critically damped smoothing,
// and PlayerFollow keeping an object over the player's vehicle at its own height.
#include <gtest/gtest.h>

#include <cmath>

#include "app/components.h"
#include "controls/camera_rotate.h"
#include "level/game_manager.h"
#include "platform/core/engine.h"
#include "platform/data/scene_loader.h"
#include "platform/prefs/prefs.h"

namespace ts {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct Step {
    const char* name;
    float current, target, velocity, smoothTime;
    float result, velocityAfter;
};

class SmoothDampStep : public ::testing::TestWithParam<Step> {};

// Worked by hand from the definition at dt = 1/60. With s = 0.05: ω = 40, x = 2/3,
// e = 1 / (1 + 2/3 + 0.48·4/9 + 0.235·8/27) = 0.5129179; from 0 toward 10 at rest, Δ = -10,
// tmp = -400/60, v = (0 + 40·400/60)·e = 136.77812, result = 10 + (-10 - 400/60)·e = 1.4513678.
TEST_P(SmoothDampStep, FollowsTheDefinition) {
    const Step& c = GetParam();
    float v = c.velocity;
    const float r = SmoothDamp(c.current, c.target, v, c.smoothTime, kFrame);
    EXPECT_NEAR(r, c.result, 1e-4f * std::max(1.0f, std::abs(c.result)));
    EXPECT_NEAR(v, c.velocityAfter, 1e-4f * std::max(1.0f, std::abs(c.velocityAfter)));
}

INSTANTIATE_TEST_SUITE_P(
    CameraRotate, SmoothDampStep,
    ::testing::Values(Step{"FirstStepFromRest", 0, 10, 0, 0.05f, 1.4513678f, 136.77812f},
                      Step{"SecondStepCarriesTheVelocity", 1.4513678f, 10, 136.77812f, 0.05f, 3.8613545f,
                           140.31190f},
                      Step{"SlowerWithALongerSmoothTime", 0, 10, 0, 0.1f, 0.44459190f, 47.777040f},
                      Step{"DownwardsIsTheMirror", 0, -10, 0, 0.05f, -1.4513678f, -136.77812f},
                      // 9.9 + a fast approach would land past 10: it stops there, at rest.
                      Step{"NeverOvershoots", 9.9f, 10, 50, 0.05f, 10, 0},
                      // s is held at 0.0001 at least: a zero smooth time all but jumps, with no
                      // division by 0 (ω = 20000, x = 333.3).
                      Step{"ZeroSmoothTimeAllButJumps", 0, 10, 0, 0, 9.9996182f, 7.6126344f}),
    [](const ::testing::TestParamInfo<Step>& i) { return std::string(i.param.name); });

TEST(CameraRotate, TheOffsetIsBehindAndAboveAtYawZeroAndTurnsWithTheYaw) {
    CameraRotate cam;  // the constructor's values: D 20, pitch 35
    struct Case {
        float rotX;
        glm::vec3 offset;
    };
    for (const Case& c : {Case{0, {0, 11.47f, -16.38f}}, Case{90, {-16.38f, 11.47f, 0}},
                          Case{180, {0, 11.47f, 16.38f}}, Case{450, {-16.38f, 11.47f, 0}}}) {
        cam.rotX = c.rotX;
        const glm::vec3 o = cam.offset();
        SCOPED_TRACE(c.rotX);
        EXPECT_NEAR(o.x, c.offset.x, 0.01f);
        EXPECT_NEAR(o.y, c.offset.y, 0.01f);
        EXPECT_NEAR(o.z, c.offset.z, 0.01f);
    }
}

// One frame of the design's step, in double, for comparing with the component.
double designStep(double c, double t, double& v, double s, double dt) {
    s = std::max(0.0001, s);
    const double w = 2.0 / s, x = w * dt;
    const double e = 1.0 / (1.0 + x + 0.48 * x * x + 0.235 * x * x * x);
    const double d = c - t, tmp = (v + w * d) * dt;
    v = (v - w * tmp) * e;
    double r = t + (d + tmp) * e;
    if ((t - c > 0.0) == (r > t)) {
        r = t;
        v = 0.0;
    }
    return r;
}

// Moves the target in its frame tick; a camera placed before it in the scene still sees the move,
// because it places itself after every frame tick.
class Mover : public Component {
  public:
    glm::vec3 to{0.0f};
    void Update() override { object().setPosition(to); }
};

struct RotateScene : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        auto r = buildScene(Json::parse(R"({"objects": [
            {"name": "Cam", "components": [{"type": "CameraRotate", "TargetLookAt": "target"}]},
            {"name": "Target", "id": "target", "position": [4, 0, 2]}]})"),
                            "rotate.json", "Rotate");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        Scene& s = engine.setScene(std::move(r.scene));
        cam = s.find("Cam")->GetComponent<CameraRotate>();
        target = s.find("Target");
    }
    Engine engine;
    CameraRotate* cam = nullptr;
    SceneObject* target = nullptr;
};

TEST_F(RotateScene, TheFirstFramesSweepInFromTheOriginByTheSmoothingSteps) {
    double v[3] = {0, 0, 0}, p[3] = {0, 0, 0};
    for (int frame = 1; frame <= 2; ++frame) {
        engine.frame(kFrame);
        const double r = frame * kFrame * 80.0 * M_PI / 180.0, h = 35.0 * M_PI / 180.0;
        const double want[3] = {4 - 20 * std::cos(h) * std::sin(r), 20 * std::sin(h),
                                2 - 20 * std::cos(h) * std::cos(r)};
        const double smooth[3] = {0.05, 0.1, 0.05};
        for (int i = 0; i < 3; ++i) p[i] = designStep(p[i], want[i], v[i], smooth[i], kFrame);
        SCOPED_TRACE(frame);
        const glm::vec3 at = cam->object().position();
        EXPECT_NEAR(at.x, p[0], 1e-3);
        EXPECT_NEAR(at.y, p[1], 1e-3);
        EXPECT_NEAR(at.z, p[2], 1e-3);
        EXPECT_NEAR(cam->velY, v[1], 1e-2);
        EXPECT_EQ(cam->position, at);
    }
    // Far from where it should be yet, and looking at the target all the same.
    EXPECT_GT(glm::distance(cam->position, cam->desiredPosition), 10.0f);
    EXPECT_GT(glm::dot(cam->object().forward(), glm::normalize(target->position() - cam->position)), 0.9999f);
}

TEST_F(RotateScene, AFullCircleTakesFourAndAHalfSecondsAndItSettlesOnTheOffset) {
    engine.runFrames(270, kFrame);
    EXPECT_NEAR(cam->rotX, 360.0f, 1e-3f);
    engine.runFrames(270, kFrame);
    EXPECT_NEAR(cam->rotX, 720.0f, 2e-3f);  // grows without bound
    // At yaw 720 the camera should be behind the target; the smoothing trails it by a little.
    const glm::vec3 behind = target->position() + glm::vec3(0, 11.47f, -16.38f);
    EXPECT_LT(glm::distance(cam->position, behind), 3.0f);
    EXPECT_NEAR(cam->position.y, behind.y, 0.01f);  // the height does not change on the circle
}

TEST_F(RotateScene, ItPlacesItselfAfterTheFrameTicks) {
    Mover& m = target->AddComponent<Mover>();
    m.to = {100, 0, 0};
    engine.frame(kFrame);  // the mover starts
    engine.frame(kFrame);
    EXPECT_NEAR(cam->desiredPosition.x, 100.0f + cam->offset().x, 1e-3f);
    EXPECT_NEAR(cam->desiredPosition.z, cam->offset().z, 1e-3f);
}

TEST_F(RotateScene, WithoutATargetItStandsStillAndResumesFromItsYaw) {
    engine.runFrames(60, kFrame);
    const float yaw = cam->rotX;
    ASSERT_NEAR(yaw, 80.0f, 1e-3f);
    cam->TargetLookAt = nullptr;
    const glm::vec3 at = cam->object().position();
    const glm::quat facing = cam->object().rotation();
    engine.runFrames(60, kFrame);
    EXPECT_EQ(cam->rotX, yaw);
    EXPECT_EQ(cam->object().position(), at);
    EXPECT_EQ(cam->object().rotation(), facing);
    cam->TargetLookAt = target;
    engine.frame(kFrame);
    EXPECT_NEAR(cam->rotX, yaw + 80.0f / 60.0f, 1e-4f);
    EXPECT_NE(cam->object().position(), at);
}

TEST(PlayerFollow, StaysOverTheVehicleAtItsOwnHeightWhileTheVehicleClimbsARamp) {
    registerAllComponents();
    installPrefs(PreferenceStore::openInMemory());
    {
        Engine engine;
        auto r = buildScene(Json::parse(R"({"objects": [
            {"name": "Game Manager", "id": "gm", "components": [{"type": "GameManager"}]},
            {"name": "Marker", "position": [0, 30, 0], "components": [{"type": "PlayerFollow", "GameManagerScript": "gm"}]},
            {"name": "Car", "position": [5, 0, -5]}]})"),
                            "follow.json", "Follow");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        Scene& s = engine.setScene(std::move(r.scene));
        SceneObject& car = *s.find("Car");
        s.find("Game Manager")->GetComponent<GameManager>()->vehicle = &car;
        SceneObject& marker = *s.find("Marker");
        engine.frame(kFrame);
        EXPECT_EQ(marker.GetComponent<PlayerFollow>()->player.get(), &car);
        EXPECT_EQ(marker.position(), glm::vec3(5, 30, -5));
        for (int i = 1; i <= 60; ++i) {  // up a 1-in-5 ramp
            car.setPosition({5, 0.2f * 0.1f * i, -5 + 0.1f * i});
            engine.frame(kFrame);
            ASSERT_EQ(marker.position(), glm::vec3(5, 30, -5 + 0.1f * i));
        }
    }
    installPrefs(nullptr);
}

}  // namespace
}  // namespace ts
