// The level's camera views in sequence: the preview with its skip prompt and 20-second limit, the
// switch to driving, and the hurdle view that fails the level three seconds later.
#include <gtest/gtest.h>

#include "app/components.h"
#include "controls/camera_manager.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "platform/core/engine.h"
#include "platform/data/scene_loader.h"
#include "platform/prefs/prefs.h"
#include "platform/render/camera.h"
#include "support/scene_test.h"

namespace ts {
namespace {

// Runs CameraManager against a small JSON scene and judges each view by which objects are active
// and what the cameras target. SetUp builds the scene, runs one frame and then fills in the
// GameManager links that the JSON leaves out, so the tests call the view methods only after that.
// Time moves only when a test steps the engine, which lets each delay be checked just before and
// just after it runs out.
constexpr float kFrame = 1.0f / 60.0f;

struct Cameras : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
        auto r = buildScene(Json::parse(R"({"objects": [
          {"name": "Car", "id": "car", "position": [0, 0, 0]},
          {"name": "Level", "components": [{"type": "LevelManager", "levelCameraTarget": "target"}],
           "children": [{"name": "Target", "id": "target", "position": [10, 0, 10]}]},
          {"name": "Hurdle", "id": "hurdle", "position": [3, 0, 0]},
          {"name": "Chase", "id": "chase", "components": [{"type": "Camera"}, {"type": "ChaseCamera"}]},
          {"name": "Orbit", "id": "orbit", "active": false,
           "components": [{"type": "Camera"}, {"type": "OrbitCamera", "distance": 12}]},
          {"name": "Drag", "id": "drag"},
          {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Skip", "id": "skipWindow", "active": false,
             "components": [{"type": "RectTransform", "sizeDelta": [400, 200]}],
             "children": [{"name": "Skip Button", "id": "skipButton",
                           "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button"}]}]}]},
          {"name": "Skip Dialogue", "id": "skip",
           "components": [{"type": "SkipDialogue", "dialogue": "skipWindow", "skipButton": "skipButton"}]},
          {"name": "Game Manager", "id": "gm", "components": [{"type": "GameManager"}]},
          {"name": "Cameras", "components": [{"type": "CameraManager", "gameManager": "gm", "chaseCam": "chase",
            "orbitCam": "orbit", "skipDialogue": "skip", "cameraDrag": "drag"}]}]})"),
                            "cameras.json", "Cameras");
        // A fatal failure here leaves SetUp early and gtest then skips the test body, so gm and cm
        // are not dereferenced while still null.
        ASSERT_TRUE(r.errors.empty()) << r.message();
        engine.setScene(std::move(r.scene));
        engine.frame(kFrame);
        gm = &test::componentOn<GameManager>(engine, "Game Manager");
        gm->vehicle = &obj("Car");
        gm->levelManager = &test::componentOn<LevelManager>(engine, "Level");
        cm = &test::componentOn<CameraManager>(engine, "Cameras");
    }
    void TearDown() override { installPrefs(nullptr); }

    // Looks up by name, not by JSON id: "Skip" is the window with id "skipWindow", while the id
    // "skip" belongs to "Skip Dialogue".
    SceneObject& obj(const std::string& name) { return test::objectNamed(engine, name); }
    // Adding a half rounds to the nearest frame, so float error can't drop one: 2.9 s gives 174.5,
    // cut to 174 frames.
    void run(float seconds) { engine.runFrames(static_cast<int>(seconds * 60 + 0.5f), kFrame); }
    Button& skipButton() { return test::componentOn<Button>(engine, "Skip Button"); }
    OrbitCamera& orbit() { return test::componentOn<OrbitCamera>(engine, "Orbit"); }
    // Tests all four objects together, so a view that has only partly switched counts as neither
    // previewing nor driving.
    bool previewing() {
        return obj("Orbit").activeSelf() && !obj("Chase").activeSelf() && obj("Skip").activeSelf() &&
               !obj("Drag").activeSelf();
    }
    bool driving() {
        return !obj("Orbit").activeSelf() && obj("Chase").activeSelf() && !obj("Skip").activeSelf() &&
               obj("Drag").activeSelf();
    }

    Engine engine;
    // Both point into the scene held by the engine and own nothing.
    GameManager* gm = nullptr;
    CameraManager* cm = nullptr;
};

TEST_F(Cameras, ThePreviewCirclesTheLevelTargetAndEndsByItselfAfterTwentySeconds) {
    cm->ShowGameLevel();
    EXPECT_TRUE(previewing());
    // The target's id appears only in LevelManager's levelCameraTarget, so this also covers the
    // link set through gm->levelManager.
    EXPECT_EQ(orbit().target.get(), &obj("Target"));
    EXPECT_EQ(test::componentOn<ChaseCamera>(engine, "Chase").target.get(), &obj("Car"));
    EXPECT_EQ(skipButton().onClick.listenerCount(), 1u);
    run(19.9f);
    EXPECT_TRUE(previewing());
    // 1194 frames have run and 12 more make 1206, which straddles the limit at 1200.
    run(0.2f);
    EXPECT_TRUE(driving());
    EXPECT_EQ(skipButton().onClick.listenerCount(), 0u);
}

TEST_F(Cameras, SkippingAtOnceDrivesAndTheLaterLimitChangesNothingVisible) {
    cm->ShowGameLevel();
    engine.frame(kFrame);
    ASSERT_TRUE(test::tapObject(engine, "Skip Button"));
    EXPECT_TRUE(driving());
    EXPECT_EQ(skipButton().onClick.listenerCount(), 0u);
    // Runs past 20 seconds counted from ShowGameLevel, so an end of preview still pending after
    // the skip would show up here.
    run(21.0f);
    EXPECT_TRUE(driving());
    EXPECT_EQ(skipButton().onClick.listenerCount(), 0u);
}

TEST_F(Cameras, TheHurdleViewLooksFromCloseByAndFailsTheLevelThreeSecondsLater) {
    cm->ShowHurdle(&obj("Hurdle"));
    EXPECT_TRUE(obj("Orbit").activeSelf());
    EXPECT_FALSE(obj("Chase").activeSelf());
    EXPECT_FALSE(obj("Drag").activeSelf());
    EXPECT_EQ(orbit().target.get(), &obj("Hurdle"));
    // The scene gives this camera a distance of 12, so 5 can only come from the hurdle view.
    EXPECT_FLOAT_EQ(orbit().distance, 5.0f);
    run(2.9f);
    EXPECT_FALSE(gm->gameOver);
    run(0.2f);
    EXPECT_TRUE(gm->gameOver);
}

TEST_F(Cameras, TwoHurdleHitsASecondApartFailAtTheFirstOnesDeadline) {
    cm->ShowHurdle(&obj("Hurdle"));
    run(1.0f);
    // A different object at one second: a restarted countdown would end at 4.0 s, but the level
    // must fail between 2.9 and 3.1 s.
    cm->ShowHurdle(&obj("Car"));
    run(1.9f);
    EXPECT_FALSE(gm->gameOver);
    run(0.2f);
    EXPECT_TRUE(gm->gameOver);
}

}  // namespace
}  // namespace ts
