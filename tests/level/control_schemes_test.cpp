// The stored control scheme on the real city HUD: the right group shows and drives the car, the gear
// button names the gear whichever way it was changed, and the boost button pushes the car.
#include <gtest/gtest.h>

#include "app/components.h"
#include "controls/gear_boost.h"
#include "controls/steering.h"
#include "level/game_manager.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/prefs/prefs.h"
#include "support/scene_test.h"

namespace ts {
namespace {

// The helpers below count 60 of these steps to a second, so their frame counts have to change
// along with this value.
constexpr float kFrame = 1.0f / 60.0f;

// Each test gets its own engine and in-memory preferences. A test calls drive() first, since that
// loads the scene and sets gm, and may call it again to start over with another scheme. Each call
// replaces the scene, so objects and references taken from the earlier one must not be used
// afterwards.
struct Schemes : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
        engine.setSceneSource(&source);
    }
    // The input mode is set through a free function and outlives the fixture, so it is put back
    // here; otherwise the next test would start in the mode this one left.
    void TearDown() override {
        installPrefs(nullptr);
        setMobileInputMode(MobileInputMode::TouchButtons);
    }
    // The scheme is stored before the scene loads, so the HUD comes up with it already in place. A
    // failed ASSERT returns from this function only, and the calling test carries on.
    void drive(const std::string& scheme) {
        prefs().setString("Controls", scheme);
        auto r = loadSceneFile(source.pathOf("Game Play City"), "Game Play City");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        engine.setScene(std::move(r.scene));
        gm = GameManager::Instance();
        // Waits at most 600 frames, ten seconds of game time, for the panel that holds the start
        // button.
        for (int i = 0; i < 600 && !gm->StartPanel->activeInHierarchy(); ++i) engine.frame(kFrame);
        ASSERT_TRUE(test::tapObject(engine, "Start Button"));
        engine.frame(kFrame);
    }
    // The added half rounds to the nearest frame where the cast alone would cut off: 19.8 seconds
    // gives 1188 frames even if the product lands just below that.
    void run(float seconds) { engine.runFrames(static_cast<int>(seconds * 60 + 0.5f), kFrame); }
    bool shown(const std::string& name) { return test::objectNamed(engine, name).activeInHierarchy(); }
    glm::vec2 centreOf(const std::string& name) {
        auto at = engine.scene()->system<UiSystem>().clickPoint(name, engine.input().screenSize());
        EXPECT_TRUE(at) << name;
        // A missing control is recorded as a failure above, and the origin stands in so that the
        // test can go on.
        return at.value_or(glm::vec2(0.0f));
    }
    // The car's heading change while gas is held (finger 1) and `steer` acts, over two seconds.
    float turnWhileDriving(const std::string& gas, const std::function<void()>& steer) {
        // The result is signed, positive to the left: from forward (0, 0, 1) to (1, 0, 0) the
        // cross product's y is 1 and the dot product 0, which gives +90 degrees. It wraps at 180,
        // so a car that turned further would report the opposite sign.
        const glm::vec3 before = gm->vehicle->forward();
        engine.input().pointer({PointerEvent::Down, 1, centreOf(gas)});
        // Only the gas finger is lifted below. Whatever finger the callback puts down stays down
        // for the whole run.
        steer();
        run(2.0f);
        engine.input().pointer({PointerEvent::Up, 1, centreOf(gas)});
        const glm::vec3 after = gm->vehicle->forward();
        return glm::degrees(std::atan2(glm::cross(before, after).y, glm::dot(before, after)));
    }

    // Declared before the engine, which is given its address: members are destroyed in reverse
    // order, so the source outlives the engine.
    JsonSceneSource source{gameDataFolder() / "scenes"};
    Engine engine;
    GameManager* gm = nullptr;
};

TEST_F(Schemes, TheWheelSchemeShowsTheWheelAndTheWheelSteersTheCar) {
    drive("Steering");
    EXPECT_TRUE(shown("Steering Wheel"));
    EXPECT_FALSE(shown("Left"));
    EXPECT_FALSE(shown("Tilt Gas"));
    EXPECT_EQ(mobileInputMode(), MobileInputMode::SteeringWheel);
    const glm::vec2 c = centreOf("Steering Wheel");
    const float turned = turnWhileDriving("Steering Gas", [&] {
        // A quarter turn clockwise from the top of the wheel: steer right.
        engine.input().pointer({PointerEvent::Down, 2, c + glm::vec2(0, -60)});
        engine.frame(kFrame);
        // Halfway round: 42 across and 42 up is about 59 from the centre, so the finger keeps to
        // its circle and turns the wheel in two steps of 45 degrees.
        engine.input().pointer({PointerEvent::Move, 2, c + glm::vec2(42, -42)});
        engine.frame(kFrame);
        engine.input().pointer({PointerEvent::Move, 2, c + glm::vec2(60, 0)});
    });
    // Finger 2 still holds the wheel at this point, so this reads the held input and not a wheel
    // that was let go.
    EXPECT_GT(test::componentOn<Steering>(engine, "Steering Wheel").input, 0.2f);
    EXPECT_LT(turned, -10.0f) << "a right turn seen from above is clockwise";
}

TEST_F(Schemes, TheButtonSchemeSteersWithTheArrowsAndTheTiltSchemeWithTheLean) {
    drive("Arrow");
    EXPECT_TRUE(shown("Left"));
    EXPECT_FALSE(shown("Steering Wheel"));
    const float left = turnWhileDriving("Gas", [&] {
        engine.input().pointer({PointerEvent::Down, 2, centreOf("Left")});
    });
    EXPECT_GT(left, 10.0f);

    drive("Tilt");
    EXPECT_TRUE(shown("Tilt Gas"));
    EXPECT_FALSE(shown("Left"));
    EXPECT_FALSE(shown("Steering Wheel"));
    engine.input().setTiltFromDevice(true);
    // A lean of about 24 degrees towards +x. It stays set while the car drives, so the steering
    // callback below has nothing to do.
    engine.input().setTilt({0.4f, -0.9f, 0.0f});
    EXPECT_LT(turnWhileDriving("Tilt Gas", [] {}), -10.0f);
}

TEST_F(Schemes, TheGearButtonNamesTheGearHoweverItChanged) {
    drive("Buttons");
    ASSERT_TRUE(test::componentOn<GearButton>(engine, "Gear").gearLabel);
    Text& label = *test::componentOn<GearButton>(engine, "Gear").gearLabel;
    run(0.5f);  // past the button's start-up toggles
    EXPECT_EQ(label.text, "D");
    ASSERT_TRUE(test::tapObject(engine, "Gear"));
    EXPECT_EQ(gm->playerCarController->gear(), Gear::Reverse);
    EXPECT_EQ(label.text, "R");
    // The key changes the gear without the button, so a label updated only by taps would still
    // read R afterwards.
    engine.input().keyDown(Key::R);
    engine.frame(kFrame);
    engine.input().keyUp(Key::R);
    engine.frame(kFrame);
    EXPECT_EQ(gm->playerCarController->gear(), Gear::Drive);
    EXPECT_EQ(label.text, "D");
}

TEST_F(Schemes, HoldingTheBoostButtonPushesThePlayersCarPastWhatTheGasAloneDoes) {
    auto speedAfterASecond = [&](bool boost) {
        // Loading the scene anew gives both measurements the same start, with nothing carried over
        // from the first run.
        drive("Buttons");
        run(0.5f);
        engine.input().pointer({PointerEvent::Down, 1, centreOf("Gas")});
        if (boost) engine.input().pointer({PointerEvent::Down, 2, centreOf("Boost")});
        run(1.0f);
        EXPECT_EQ(gm->vehicle->GetComponent<Boost>()->boosting, boost);
        // Read while the fingers are still down, before the release below ends the boost.
        const float kmh = gm->playerCarController->speedKmh();
        engine.input().pointer({PointerEvent::Up, 2, centreOf("Boost")});
        engine.frame(kFrame);
        EXPECT_FALSE(gm->vehicle->GetComponent<Boost>()->boosting);
        return kmh;
    };
    const float gasAlone = speedAfterASecond(false);
    EXPECT_GT(speedAfterASecond(true), gasAlone + 10.0f);
}

// The pause dialogue offers a look around the lot on the orbit camera, which ends by its skip
// button or by itself after 20 seconds.
TEST_F(Schemes, ALookAroundFromThePauseDialogueEndsBySkipOrByItsLimit) {
    drive("Buttons");
    // True only if all four objects are in their look-around state. Its being false proves just
    // one of them changed, so the checks after the look test the others by name.
    auto orbiting = [&] {
        return shown("Orbit Camera") && !shown("Main Camera") && shown("Skip Button") && !shown("Drag Area");
    };
    for (bool skip : {true, false}) {
        SCOPED_TRACE(skip ? "skipped" : "left to run");
        ASSERT_TRUE(test::tapObject(engine, "Pause Button"));
        ASSERT_TRUE(test::tapObject(engine, "Look Around Button"));
        EXPECT_FALSE(gm->gamePause);
        EXPECT_TRUE(orbiting());
        if (skip) {
            run(1.0f);
            ASSERT_TRUE(test::tapObject(engine, "Skip Button"));
        } else {
            // 19.8 seconds and then 0.4 more bracket the 20 second limit, with 0.2 seconds to
            // spare on either side.
            run(19.8f);
            EXPECT_TRUE(orbiting());
            run(0.4f);
        }
        EXPECT_FALSE(orbiting());
        EXPECT_TRUE(shown("Main Camera"));
        EXPECT_TRUE(shown("Drag Area"));
        EXPECT_FALSE(shown("Skip Button"));
        if (skip) run(20.0f);  // the limit of the skipped look changes nothing
        EXPECT_TRUE(shown("Main Camera"));
    }
}

TEST_F(Schemes, TheRearViewShowsWhileTheCarIsInReverse) {
    drive("Buttons");
    run(4.0f);
    EXPECT_FALSE(shown("Rear View"));  // its first seconds are over
    ASSERT_TRUE(test::tapObject(engine, "Gear"));
    EXPECT_TRUE(shown("Rear View"));
    // Its reversing light blinks, on for half a second, off for half a second.
    Image& light = test::componentOn<Image>(engine, "Reverse Light");
    std::vector<bool> lit;
    // The samples fall 0.25, 0.5, 0.75 and 1.0 seconds after the tap. Those at 0.5 and 1.0 land on
    // a switch and read the new state, hence on, off, off, on.
    for (int i = 0; i < 4; ++i) {
        run(0.25f);
        lit.push_back(light.enabled());
    }
    EXPECT_EQ(lit, (std::vector<bool>{true, false, false, true}));
    // As long as the wait that saw the opening view end, so it is the reverse gear that keeps the
    // view up now.
    run(4.0f);
    EXPECT_TRUE(shown("Rear View"));
    ASSERT_TRUE(test::tapObject(engine, "Gear"));
    EXPECT_FALSE(shown("Rear View"));
}

}  // namespace
}  // namespace ts
