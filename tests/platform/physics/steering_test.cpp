// How the player steers: the keys' ramp and self-centring, the sensitivity curve, the steering
// speed, and the gamepad's analog stick and triggers, measured at the inputs and at the wheels.
#include <gtest/gtest.h>

#include <cmath>

#include "app/components.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/vehicle_controller.h"

namespace ts {
namespace {

// Steps are counted in frames, so a duration is frames / 60: 30 frames are 0.5 s, 6 frames a tenth
// of a second.
constexpr float kFrame = 1.0f / 60.0f;

// Each result is fed back as the next start, so the value returned is the state after that many
// consecutive frames, with the float rounding of every step in it.
float rampFor(int frames, float from, float target, float speed = 1.0f) {
    for (int i = 0; i < frames; ++i) from = rampKeySteer(from, target, speed, kFrame);
    return from;
}

TEST(KeySteering, RampsToFullLockInHalfASecondAndCentresABitFaster) {
    struct Case {
        const char* what;
        int frames;
        float from, target, speed, expected;
    };
    // The expected values come from two rates at speed 1: 1/30 a frame away from the centre and
    // 1/24 a frame back to it. From 0.5 towards -1, 18 frames spend 12 on reaching 0 (12/24 = 0.5)
    // and 6 going on to -6/30 = -0.2. Speed multiplies both the ramp and its progress: 20 frames
    // at 1.5/30 make 1.
    const std::vector<Case> cases = {
        {"a one-frame tap steers a little", 1, 0.0f, 1.0f, 1.0f, 1.0f / 30.0f},
        {"a tenth of a second", 6, 0.0f, -1.0f, 1.0f, -0.2f},
        {"half way at a quarter second", 15, 0.0f, 1.0f, 1.0f, 0.5f},
        {"full lock at half a second", 30, 0.0f, 1.0f, 1.0f, 1.0f},
        {"and no further", 40, 0.0f, 1.0f, 1.0f, 1.0f},
        {"let go: half way back in 0.2 s", 12, 1.0f, 0.0f, 1.0f, 0.5f},
        {"centred in 0.4 s", 24, 1.0f, 0.0f, 1.0f, 0.0f},
        {"and stays there", 30, 1.0f, 0.0f, 1.0f, 0.0f},
        {"the other way: back through the centre first", 12, 0.5f, -1.0f, 1.0f, 0.0f},
        {"then on at the ramp", 18, 0.5f, -1.0f, 1.0f, -0.2f},
        {"both keys centre", 12, -1.0f, 0.0f, 1.0f, -0.5f},
        {"speed 150 %: full lock in a third of a second", 20, 0.0f, 1.0f, 1.5f, 1.0f},
        {"speed 150 %: a sixth of a second is half way", 10, 0.0f, 1.0f, 1.5f, 0.5f},
        {"speed 50 %: a half second is half way", 30, 0.0f, 1.0f, 0.5f, 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(rampFor(c.frames, c.from, c.target, c.speed), c.expected, 1e-4) << c.what;
}

TEST(KeySteering, TheCurveRunsFromLinearToStronglyProgressive) {
    struct Case {
        float x, curve, expected;
    };
    // The size of the input is raised to the curve and its sign kept: -0.5 with curve 3 gives
    // -0.125. The last three rows pin the limits: curve 9 acts as 3 (0.125), curve 0.2 acts as 1,
    // and an input of 1.7 is cut to 1.
    for (const Case c : {Case{0.5f, 1.0f, 0.5f},
                         {0.5f, 2.0f, 0.25f},
                         {-0.5f, 3.0f, -0.125f},
                         {1.0f, 3.0f, 1.0f},
                         {-1.0f, 2.0f, -1.0f},
                         {0.0f, 2.0f, 0.0f},
                         {0.5f, 9.0f, 0.125f},
                         {0.5f, 0.2f, 0.5f},
                         {1.7f, 1.0f, 1.0f}})
        EXPECT_NEAR(shapeSteer(c.x, c.curve), c.expected, 1e-6) << c.x << " ^ " << c.curve;
}

// The test ground's car at rest, nothing in its way.
struct Car : ::testing::Test {
    // The asserts are fatal, so a scene that fails to load stops the test here before its body can
    // use a null pointer. One frame runs before the simulation is checked, because the tests read
    // wheels and parameters through it.
    void SetUp() override {
        registerAllComponents();
        auto r = loadSceneFile(gameDataFolder() / "scenes" / "Test Ground.json", "Test Ground");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        Scene& s = engine.setScene(std::move(r.scene));
        car = s.find("Player Car");
        vc = car->GetComponent<VehicleController>();
        ASSERT_TRUE(vc);
        engine.frame(kFrame);
        ASSERT_TRUE(vc->sim());
    }
    void run(int frames) {
        for (int i = 0; i < frames; ++i) engine.frame(kFrame);
    }
    // The turn of the steered wheels, their mean: Ackermann turns the inner one more.
    float wheelDeg() {
        // The sign is dropped at the end, so left and right locks compare alike. A car with no
        // steered wheel gives 0 instead of dividing by zero.
        float sum = 0.0f;
        int n = 0;
        for (int i = 0; i < vc->sim()->wheelCount(); ++i)
            if (vc->sim()->params().wheels[static_cast<size_t>(i)].steered) {
                sum += vc->sim()->wheelSteerDeg(i);
                ++n;
            }
        return n ? std::abs(sum / static_cast<float>(n)) : 0.0f;
    }
    float lock() { return vc->sim()->params().maxSteerLowDeg; }

    // The engine is handed the scene, and the two pointers below look into it without owning
    // anything; replacing the scene would leave them stale.
    Engine engine;
    SceneObject* car = nullptr;
    VehicleController* vc = nullptr;
};

// The simulation's own turn rate limit must not lag the keys' ramp: the wheels follow it.
TEST_F(Car, HeldKeysTurnTheWheelsToFullLockInHalfASecondAndLettingGoCentresThem) {
    Input& in = engine.input();
    in.keyDown(Key::Right);
    run(15);
    EXPECT_NEAR(wheelDeg(), 0.5f * lock(), 0.1f * lock());
    run(15);
    EXPECT_NEAR(wheelDeg(), lock(), 0.05f * lock());
    in.keyUp(Key::Right);
    run(12);
    EXPECT_NEAR(wheelDeg(), 0.5f * lock(), 0.1f * lock());
    // Centring from full lock takes 24 frames; with the 12 before, this makes 25, one to spare for
    // the wheels to catch up.
    run(13);
    EXPECT_LT(wheelDeg(), 0.5f);
}

TEST_F(Car, ATapOfTheKeyTurnsTheWheelsALittleAndTheyComeBack) {
    Input& in = engine.input();
    in.keyDown(Key::Left);
    engine.frame(kFrame);
    in.keyUp(Key::Left);
    float most = wheelDeg();
    // The peak may come after the key is released, so it is tracked over the following frames. One
    // frame of ramp is 1/30 of the lock, about 3.3 %, which is why the upper bound is 5 %.
    for (int i = 0; i < 10; ++i) {
        engine.frame(kFrame);
        most = std::max(most, wheelDeg());
    }
    EXPECT_GT(most, 0.3f);
    EXPECT_LT(most, 0.05f * lock());
    EXPECT_LT(wheelDeg(), 0.01f);
}

TEST_F(Car, TheSteeringSpeedScalesTheKeysAndTheWheelsTurnRate) {
    // The first number is the curve, the second the steering speed. At 1.5 full lock takes 30 /
    // 1.5 = 20 frames.
    engine.input().setSteeringFeel({1.0f, 1.5f});
    engine.input().keyDown(Key::Right);
    run(20);
    EXPECT_NEAR(wheelDeg(), lock(), 0.05f * lock());
    EXPECT_FLOAT_EQ(vc->lastInput().steerRateScale, 1.5f);
    // A stick pushed at once: the wheels turn at the scaled rate of the simulation.
    engine.input().keyUp(Key::Right);
    // Centring at this speed needs 24 / 1.5 = 16 frames; the rest lets the wheels settle at zero,
    // so the stick's turn is measured from the centre.
    run(40);
    engine.input().setSteeringFeel({1.0f, 0.5f});
    engine.input().padConnect();
    engine.input().padAxis(PadAxis::LeftX, 1.0f);
    const float rate = vc->sim()->params().steerRateDegPerSec * 0.5f;
    run(6);  // a tenth of a second
    EXPECT_NEAR(wheelDeg(), rate * 0.1f, 0.1f * rate * 0.1f);
}

TEST_F(Car, TheTriggersAreAnalogThrottleAndBrakeAndTheStickSteersThroughTheCurve) {
    Input& in = engine.input();
    in.padConnect();
    in.setSteeringFeel({2.0f, 1.0f});
    // The travel beyond the dead zone is stretched back to 0..1. The figures fit a trigger dead
    // zone of 0.05, (0.43 - 0.05) / 0.95 = 0.4, and a stick dead zone of 0.15, (0.575 - 0.15) /
    // 0.85 = 0.5. Curve 2 then squares the stick's half to 0.25, sign kept.
    in.padAxis(PadAxis::RightTrigger, 0.43f);  // 0.4 past the dead zone
    in.padAxis(PadAxis::LeftX, -0.575f);       // 0.5 past the dead zone
    run(2);
    EXPECT_NEAR(vc->lastInput().throttle, 0.4f, 1e-5);
    EXPECT_FLOAT_EQ(vc->lastInput().brake, 0.0f);
    EXPECT_NEAR(vc->lastInput().steer, -0.25f, 1e-5);
    in.padAxis(PadAxis::RightTrigger, 0.0f);
    in.padAxis(PadAxis::LeftTrigger, 0.715f);  // 0.7
    run(2);
    EXPECT_FLOAT_EQ(vc->lastInput().throttle, 0.0f);
    EXPECT_NEAR(vc->lastInput().brake, 0.7f, 1e-5);
    // The triggers drive in the gear engaged: the left one never backs up by itself.
    run(120);
    EXPECT_EQ(vc->gear(), Gear::Drive);
}

TEST_F(Car, TheGearButtonTogglesOncePerPressAndTheTriggerThenBacksUp) {
    Input& in = engine.input();
    in.padConnect();
    in.padDown(PadButton::X);
    // The button stays down for an even number of frames: a toggle on every frame would end in the
    // gear it began with.
    run(10);
    EXPECT_EQ(vc->gear(), Gear::Reverse);
    in.padUp(PadButton::X);
    in.padAxis(PadAxis::RightTrigger, 1.0f);
    run(90);
    EXPECT_LT(vc->speedKmh(), -3.0f);
    EXPECT_EQ(vc->gear(), Gear::Reverse) << "the throttle does not shift";
    in.keyDown(Key::R);
    run(1);
    EXPECT_EQ(vc->gear(), Gear::Drive);
}

TEST_F(Car, BoostIsHeldByItsKeyOrPadButtonForThePlayersVehicleOnly) {
    Input& in = engine.input();
    // No frame runs in this test: the answer must follow the input state and canControl at the
    // moment of the call.
    EXPECT_FALSE(vc->boostHeld());
    in.keyDown(Key::LeftShift);
    EXPECT_TRUE(vc->boostHeld());
    in.keyUp(Key::LeftShift);
    in.padConnect();
    in.padDown(PadButton::A);
    EXPECT_TRUE(vc->boostHeld());
    // The pad button is still down here, so the change of answer comes from canControl alone.
    vc->canControl = false;
    EXPECT_FALSE(vc->boostHeld());
}

TEST_F(Car, ReboundKeysDriveAndTheOldOnesNoLonger) {
    Input& in = engine.input();
    Bindings b = Bindings::defaults();
    // Binding a key replaces the action's default key, so Up must stop giving throttle as soon as
    // the new bindings are set.
    b.bindKey(Action::Gas, Key::I);
    in.setBindings(b);
    in.keyDown(Key::Up);
    run(30);
    EXPECT_FLOAT_EQ(vc->lastInput().throttle, 0.0f);
    in.keyUp(Key::Up);
    in.keyDown(Key::I);
    run(30);
    EXPECT_FLOAT_EQ(vc->lastInput().throttle, 1.0f);
    EXPECT_GT(vc->speedKmh(), 2.0f);
}

}  // namespace
}  // namespace ts
