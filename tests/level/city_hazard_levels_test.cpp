// The city's hazard levels played headless: three hurdle hits lose a level through the hurdle view,
// the canal fails at once, a finish line wins, coins pay, and the autopilot waits for the barriers
// and the traffic rather than drive into them.
#include <gtest/gtest.h>

#include <functional>

#include "app/components.h"
#include "controls/camera_manager.h"
#include "controls/vehicle_hits.h"
#include "level/autopilot.h"
#include "level/game_manager.h"
#include "level/hazards.h"
#include "level/level_complete.h"
#include "level/level_manager.h"
#include "level/parking.h"
#include "platform/animation/animation.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/prefs/prefs.h"
#include "progress/economy.h"
#include "support/scene_test.h"

namespace ts {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct HazardCity : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
        engine.setSceneSource(&source);
    }
    void TearDown() override { installPrefs(nullptr); }

    void start(int level, bool autopilot = false) {
        prefs().setInt("Level", level);
        auto r = loadSceneFile(source.pathOf("Game Play City"), "Game Play City");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        if (autopilot) r.scene->createObject("Autopilot").AddComponent<Autopilot>();
        engine.setScene(std::move(r.scene));
        gm = GameManager::Instance();
        ASSERT_EQ(gm->levelNo, level);
    }
    void closeStartPanel() {
        ASSERT_TRUE(runUntil([&] { return gm->StartPanel && gm->StartPanel->activeInHierarchy(); }, 10.0f));
        ASSERT_TRUE(test::tapObject(engine, "Start Button"));
        ASSERT_TRUE(gm->clockRunning());
    }
    // Runs frames until `done` holds or `seconds` have passed; false if it never held.
    bool runUntil(const std::function<bool()>& done, float seconds) {
        return test::runFramesUntil(engine, static_cast<int>(seconds * 60), kFrame, done);
    }
    void drive(VehicleInput in) { gm->vehicle->GetComponent<VehicleController>()->setInputOverride(in); }
    Vehicle& hits() { return *gm->vehicle->GetComponent<Vehicle>(); }
    SceneObject& level() { return gm->levelManager->object(); }
    std::vector<SceneObject*> named(const std::string& name) {
        std::vector<SceneObject*> out;
        for (SceneObject* o : level().children())
            if (o->name() == name) out.push_back(o);
        return out;
    }
    float bumper(float along) { return gm->vehicle->transformPoint({0.0f, 0.0f, along}).z; }

    // Plays the level with the autopilot to its end, counting the frames in which some part of the
    // vehicle stood in the line of a barrier's arm that was not fully up.
    int underALoweredArm() {
        std::vector<std::pair<float, SceneObject*>> gates;  // the arm's line (z) and the arm
        for (Barrier* b : level().GetComponentsInChildren<Barrier>())
            gates.emplace_back(b->object().position().z, b->object().find("Arm"));
        EXPECT_FALSE(gates.empty());
        int frames = 0;
        for (int i = 0; i < 60 * 120 && !gm->ended(); ++i) {
            engine.frame(kFrame);
            for (const auto& [z, arm] : gates) {
                const bool up = arm->localEulerAngles().z > 80.0f;
                if (!up && bumper(2.1f) > z - 0.2f && bumper(-2.1f) < z + 0.2f) ++frames;
            }
        }
        return frames;
    }

    JsonSceneSource source{gameDataFolder() / "scenes"};
    Engine engine;
    GameManager* gm = nullptr;
};

// Straight ahead from level 10's start stands a post of the first row: the car runs into it, backs
// off and runs into it again. The first two touches hide damage images; the third turns the orbit
// camera on the post and loses the level three seconds of game time later, the clock standing still.
TEST_F(HazardCity, ThreeTouchesOfAPostLoseTheLevelThroughTheHurdleViewThreeSecondsLater) {
    start(10);
    closeStartPanel();
    CameraManager& cameras = *gm->cameraManager;
    for (int touch = 1; touch <= 3; ++touch) {
        SCOPED_TRACE(touch);
        drive({.throttle = 0.45f});
        ASSERT_TRUE(runUntil([&] { return hits().count >= touch || !hits().reciveHit; }, 10.0f));
        if (touch == 3) break;
        EXPECT_EQ(hits().count, touch) << "one hit per touch";
        EXPECT_TRUE(cameras.chaseCam->object().activeInHierarchy());
        drive({.throttle = 0.45f, .gear = Gear::Reverse});
        engine.runFrames(60, kFrame);
    }
    EXPECT_EQ(hits().count, 2);  // the third touch is reported, not counted
    EXPECT_FALSE(gm->ended());
    SceneObject* post = cameras.orbitCam->target.get();
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->parent(), &level());
    ASSERT_NE(post->GetComponent<Hurdle>(), nullptr) << post->name();
    EXPECT_TRUE(post->GetComponent<Hurdle>()->blinking());
    EXPECT_TRUE(cameras.orbitCam->object().activeInHierarchy());
    EXPECT_FALSE(cameras.chaseCam->object().activeInHierarchy());

    drive({.brake = 1.0f});
    const double shownAt = engine.time().time;
    const float clock = gm->time;
    ASSERT_TRUE(runUntil([&] { return gm->ended(); }, 5.0f));
    EXPECT_NEAR(engine.time().time - shownAt, 3.0, 1.5 * kFrame);
    EXPECT_EQ(gm->time, clock);
    EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Fail);
    EXPECT_TRUE(gm->levelCompleteDialogue->levelFailObj->activeInHierarchy());
    EXPECT_FALSE(gm->levelCompleteDialogue->levelCompleteObj->activeInHierarchy());
}

// Level 12's canal runs across the way from the start, the bridge off to one side.
TEST_F(HazardCity, DrivingIntoTheCanalFailsTheLevelInTheFrameTheBumperReachesTheWater) {
    start(12);
    closeStartPanel();
    const std::vector<SceneObject*> canal = named("Water");
    ASSERT_EQ(canal.size(), 2u);
    drive({.throttle = 0.45f});
    for (int i = 0; i < 60 * 15 && !gm->gameOver; ++i) {
        engine.frame(kFrame);
        EXPECT_EQ(gm->gameOver, gm->ended());
    }
    ASSERT_TRUE(gm->ended());
    EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Fail);
    const float edge = -2.5f;  // the canal's near bank: 5 m wide about z = 0
    EXPECT_GE(bumper(2.0f), edge - 0.05f);
    EXPECT_LT(bumper(2.0f), edge + 0.4f);
    EXPECT_EQ(hits().count, 0);
    EXPECT_FALSE(gm->cameraManager->orbitCam->object().activeInHierarchy()) << "no hurdle view";
    EXPECT_TRUE(gm->levelCompleteDialogue->levelFailObj->activeInHierarchy());
}

// Level 11's two coins lie straight ahead of the start, before the barrier.
TEST_F(HazardCity, EachCoinDrivenThroughPaysOnePointIntoTheLevelsPoints) {
    start(11);
    closeStartPanel();
    const std::vector<SceneObject*> coins = named("Coin");
    ASSERT_EQ(coins.size(), 2u);
    EconomyManager& economy = *gm->economyManager;
    drive({.throttle = 0.4f});
    for (size_t k = 0; k < coins.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(runUntil([&] { return !coins[k]->activeSelf(); }, 10.0f));
        EXPECT_EQ(economy.TempPoints, static_cast<int>(k) + 1);
        EXPECT_LT(std::abs(bumper(2.0f) - coins[k]->position().z), 1.0f) << "collected as the car reaches it";
    }
    drive({.brake = 1.0f});
    engine.runFrames(60, kFrame);
    EXPECT_EQ(economy.TempPoints, 2);  // a collected coin pays once
    EXPECT_EQ(prefs().getInt("Points", 0), 0);
    EXPECT_EQ(hits().count, 0);
}

// Level 13 has no bay: the autopilot waits for its barrier and is gone over the finish line.
TEST_F(HazardCity, TheFinishLineWinsALevelWithoutABay) {
    LogCapture log;
    start(13, true);
    EXPECT_EQ(level().GetComponentInChildren<Parking>(), nullptr);
    SceneObject& line = *named("Finish Line").at(0);
    EXPECT_EQ(gm->levelManager->levelCameraTarget.get(), &line);
    EXPECT_EQ(underALoweredArm(), 0);
    ASSERT_TRUE(gm->ended());
    EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Complete);
    EXPECT_FALSE(gm->vehicle->activeSelf());  // gone over the line
    EXPECT_NEAR(gm->vehicle->position().z, line.position().z, 0.7f);
    EXPECT_GE(log.count("Autopilot: waiting for the barrier"), 1);
    int collected = 0;
    for (SceneObject* coin : named("Coin")) collected += coin->activeSelf() ? 0 : 1;
    EXPECT_EQ(gm->economyManager->TempPoints, collected);
    EXPECT_TRUE(gm->levelCompleteDialogue->levelCompleteObj->activeInHierarchy());
}

// Arriving at level 11's barrier as it closes, and at level 15's as it is down, the autopilot stops
// short of the arm and goes when the arm is up long enough to pass.
TEST_F(HazardCity, TheAutopilotWaitsForTheBarrierRatherThanMeetTheArm) {
    for (int levelNo : {11, 15}) {
        SCOPED_TRACE(levelNo);
        LogCapture log;
        start(levelNo, true);
        EXPECT_EQ(underALoweredArm(), 0);
        EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Complete);
        EXPECT_EQ(log.count("Autopilot: waiting for the barrier"), 1);
    }
}

// The cars of levels 14 and 15 cross the way just after the car sets them going: at the autopilot's
// speed it would meet them. It holds back until they are past.
TEST_F(HazardCity, TheAutopilotGivesWayToTheCrossingCar) {
    for (int levelNo : {14, 15}) {
        SCOPED_TRACE(levelNo);
        start(levelNo, true);
        SceneObject& traffic = *named("Traffic Car").at(0);
        auto* run = traffic.GetComponent<Animator>();
        float closest = 1e9f;
        for (int i = 0; i < 60 * 120 && !gm->ended(); ++i) {
            engine.frame(kFrame);
            if (run->enabled() && !run->finished())
                closest = std::min(closest, glm::length(traffic.position() - gm->vehicle->position()));
        }
        EXPECT_TRUE(run->finished()) << "it was set going and drove its way";
        EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Complete);
        EXPECT_EQ(hits().count, 0);
        EXPECT_GT(closest, 4.0f);
    }
}

}  // namespace
}  // namespace ts
