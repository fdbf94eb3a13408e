// The gamepad and the pause keys in a level of the city: a pad script parks level 1, Escape and
// Start pause and resume while driving only, and a pad pulled out mid-level pauses the game.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/components.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/input/input_script.h"
#include "platform/prefs/prefs.h"

namespace ts {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct PadLevel : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
        engine.setSceneSource(&source);
    }
    void TearDown() override { installPrefs(nullptr); }

    void start(int level) {
        prefs().setInt("Level", level);
        auto r = loadSceneFile(source.pathOf("Game Play City"), "Game Play City");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        engine.setScene(std::move(r.scene));
        gm = GameManager::Instance();
        ASSERT_NE(gm, nullptr);
    }
    // Plays the script until the level ends or `seconds` have passed. TS_TRACE_DRIVE=1 prints the
    // car four times a second, which is how a script like city_level1_pad.txt is written.
    void play(const std::string& text, float seconds) {
        std::string why;
        auto script = parseInputScript(text, &why);
        ASSERT_TRUE(script) << why;
        InputScriptPlayer player(std::move(*script));
        const bool trace = std::getenv("TS_TRACE_DRIVE") != nullptr;
        for (int i = 0; i < static_cast<int>(seconds * 60) && !gm->ended(); ++i) {
            player.feed(engine);
            engine.frame(kFrame);
            if (trace && i % 15 == 0 && gm->vehicle) {
                const glm::vec3 p = gm->vehicle->position(), f = gm->vehicle->forward();
                const auto* vc = gm->vehicle->GetComponent<VehicleController>();
                std::printf("t=%5.2f pos=(%6.2f %6.2f) fwd=(%5.2f %5.2f) v=%5.1f thr=%.2f br=%.2f st=%.2f\n",
                            (i + 1) * kFrame, p.x, p.z, f.x, f.z, vc->speedKmh(), vc->lastInput().throttle,
                            vc->lastInput().brake, vc->lastInput().steer);
            }
        }
        failures = player.failures();
    }

    void runFrames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(kFrame);
    }
    void waitForStartPanel() {
        for (int i = 0; i < 600 && !(gm->StartPanel && gm->StartPanel->activeInHierarchy()); ++i)
            engine.frame(kFrame);
        ASSERT_TRUE(gm->StartPanel->activeInHierarchy());
    }
    void tapKey(Key k) {
        engine.input().keyDown(k);
        engine.frame(kFrame);
        engine.input().keyUp(k);
        engine.frame(kFrame);
    }
    void tapPad(PadButton b) {
        engine.input().padDown(b);
        engine.frame(kFrame);
        engine.input().padUp(b);
        engine.frame(kFrame);
    }

    JsonSceneSource source{gameDataFolder() / "scenes"};
    Engine engine;
    GameManager* gm = nullptr;
    int failures = 0;
};

TEST_F(PadLevel, APadScriptParksLevelOne) {
    start(1);
    play(readFile(std::string(TS_TEST_DIR) + "/city_level1_pad.txt"), 40.0f);
    EXPECT_EQ(failures, 0);
    ASSERT_TRUE(gm->ended());
    EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Complete);
}

TEST_F(PadLevel, EscapeOpensThePauseDialogueWhileDrivingAndClosesItAgain) {
    start(1);
    waitForStartPanel();
    tapKey(Key::Return);  // the start panel's button, from the keyboard
    ASSERT_TRUE(gm->clockRunning());
    ASSERT_FALSE(gm->StartPanel->activeInHierarchy());
    tapKey(Key::Escape);
    EXPECT_TRUE(gm->gamePause);
    EXPECT_TRUE(gm->PauseDialogue->activeInHierarchy());
    EXPECT_TRUE(engine.paused());
    const float left = gm->time;
    runFrames(30);
    EXPECT_FLOAT_EQ(gm->time, left) << "the clock stands still behind the dialogue";
    tapKey(Key::Escape);
    EXPECT_FALSE(gm->gamePause);
    EXPECT_FALSE(gm->PauseDialogue->activeInHierarchy());
    EXPECT_FALSE(engine.paused());
}

TEST_F(PadLevel, EscapeDoesNothingBeforeDrivingAndGoesHomeFromTheResults) {
    start(1);
    tapKey(Key::Escape);  // the intro
    EXPECT_FALSE(gm->gamePause);
    waitForStartPanel();
    tapKey(Key::Escape);
    EXPECT_FALSE(gm->gamePause);
    EXPECT_TRUE(gm->StartPanel->activeInHierarchy()) << "Escape does not close the start panel";
    EXPECT_FALSE(gm->clockRunning());
    tapKey(Key::Return);
    gm->gameOver = true;
    runFrames(1);
    ASSERT_TRUE(gm->ended());
    engine.input().keyDown(Key::Escape);
    engine.frame(1.0f / 60.0f);
    gm = nullptr;  // the level's scene may be gone already
    EXPECT_FALSE(engine.paused());
    EXPECT_EQ(prefs().getString("State", ""), "MainMenu") << "Escape on the results is their Home";
    for (int i = 0; i < 120 && engine.sceneChangePending(); ++i) engine.frame(kFrame);
    EXPECT_EQ(engine.scene()->name(), "Selection");
}

// The results without a pointer: Return plays the next level after a win and the same one after a
// loss; Return in the pause dialogue resumes.
class PadResults : public PadLevel, public ::testing::WithParamInterface<bool> {};

TEST_P(PadResults, ReturnResumesThePauseAndGoesOnFromTheResults) {
    const bool won = GetParam();
    start(1);
    waitForStartPanel();
    tapKey(Key::Return);
    tapKey(Key::Escape);
    ASSERT_TRUE(gm->gamePause);
    tapKey(Key::Return);
    EXPECT_FALSE(gm->gamePause);
    (won ? gm->levelComplete : gm->gameOver) = true;
    runFrames(2);
    ASSERT_TRUE(gm->ended());
    engine.input().keyDown(Key::Return);
    engine.frame(kFrame);
    engine.input().keyUp(Key::Return);
    for (int i = 0; i < 120 && engine.sceneChangePending(); ++i) engine.frame(kFrame);
    // The city again, at its start, with the level to play next.
    gm = GameManager::Instance();
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(engine.scene()->name(), "Game Play City");
    EXPECT_FALSE(gm->ended());
    EXPECT_EQ(gm->levelNo, won ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(WonOrLost, PadResults, ::testing::Bool());

TEST_F(PadLevel, ThePadsAClosesTheStartPanelAndStartPausesAndResumes) {
    start(1);
    Input& in = engine.input();
    in.padConnect();
    waitForStartPanel();
    tapPad(PadButton::A);
    ASSERT_TRUE(gm->clockRunning());
    tapPad(PadButton::Start);
    EXPECT_TRUE(gm->gamePause);
    EXPECT_TRUE(gm->PauseDialogue->activeInHierarchy());
    tapPad(PadButton::B);  // Escape in the menus, not the pause action
    EXPECT_TRUE(gm->gamePause);
    tapPad(PadButton::Start);
    EXPECT_FALSE(gm->gamePause);
}

TEST_F(PadLevel, APadPulledOutWhileDrivingPausesAndTheGameWaitsForThePlayerWhenItIsBack) {
    start(1);
    Input& in = engine.input();
    in.padConnect();
    in.padDisconnect();  // before driving: nothing to pause
    runFrames(1);
    EXPECT_FALSE(gm->gamePause);
    in.padConnect();
    waitForStartPanel();
    tapPad(PadButton::A);
    in.padAxis(PadAxis::RightTrigger, 1.0f);
    runFrames(60);
    ASSERT_GT(gm->vehicle->GetComponent<VehicleController>()->speedKmh(), 3.0f);
    LogCapture log;
    in.padDisconnect();
    runFrames(1);
    EXPECT_TRUE(gm->gamePause);
    EXPECT_TRUE(gm->PauseDialogue->activeInHierarchy());
    EXPECT_TRUE(log.contains("Gamepad disconnected: game paused"));
    in.padConnect();
    runFrames(30);
    EXPECT_TRUE(gm->gamePause) << "coming back does not resume by itself";
    tapPad(PadButton::Start);
    EXPECT_FALSE(gm->gamePause);
    // The trigger held when the pad went away is not held any more.
    runFrames(2);
    EXPECT_FLOAT_EQ(gm->vehicle->GetComponent<VehicleController>()->lastInput().throttle, 0.0f);
}

TEST_F(PadLevel, TheStoredSteeringAndBindingsReachTheInputWhenTheLevelStarts) {
    prefs().setInt("SteerCurve", 50);
    prefs().setInt("SteerSpeed", 150);
    prefs().setString("Bindings", "Pause=P");
    start(1);
    EXPECT_FLOAT_EQ(engine.input().steeringFeel().curve, 2.0f);
    EXPECT_FLOAT_EQ(engine.input().steeringFeel().speed, 1.5f);
    waitForStartPanel();
    tapKey(Key::Return);
    tapKey(Key::Escape);
    EXPECT_FALSE(gm->gamePause) << "Escape is no longer bound to the pause";
    tapKey(Key::P);
    EXPECT_TRUE(gm->gamePause);
}

// The wheels must turn at least as fast as the keys ask, or the keys' ramp is not what the player
// feels; every vehicle of the game has its own tuning.
TEST_F(PadLevel, EveryVehiclesWheelsFollowTheKeysRamp) {
    start(1);
    ASSERT_FALSE(gm->Vehicles.empty());
    for (const auto& v : gm->Vehicles) {
        const auto* vc = v->GetComponent<VehicleController>();
        ASSERT_NE(vc, nullptr) << v->name();
        EXPECT_GE(vc->tuning.steerRateDegPerSec, vc->tuning.maxSteerLowDeg / kKeySteerReturnSeconds)
            << v->name();
    }
}

}  // namespace
}  // namespace ts
