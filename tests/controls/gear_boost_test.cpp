// The gear button and its lever, the vehicle's gear following the lever and the button following
// the vehicle's gear; the boost push and sound; the indicator's blink.
#include <vector>

#include "controls/gear_boost.h"
#include "controls_scene.h"
#include "platform/physics/bodies.h"

namespace ts {
namespace {

// The player's car on the ground, and the gear button with its lever (bound to the car's gear, or
// bound to nothing).
std::string gearScene(bool bound) {
    const std::string binding =
        bound ? R"(, "onValueChanged": [{"target": "vm", "component": "VehicleSceneManager",
                                          "method": "SetGearLever"}])"
              : "";
    return R"({"name": "Vehicles", "id": "vm", "components": [{"type": "VehicleSceneManager"}]},
              {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [60, 1, 60]}]},
              {"name": "Car", "position": [0, 0.8, 0], "components": [
                  {"type": "Rigidbody", "mass": 1200}, {"type": "BoxCollider", "size": [1.8, 1.2, 4]},
                  {"type": "VehicleController"}]},
              {"name": "Lever", "id": "lever", "components": [{"type": "Scrollbar")" +
           binding + R"(}]},
              {"name": "Gear", "components": [{"type": "Image", "sprite": "authored"}, {"type": "Button"},
                  {"type": "GearButton", "driveImage": "gear_d", "reverseImage": "gear_r", "gearScrollBar": "lever"}]})";
}

class GearTest : public ControlsScene {
  protected:
    void loadGear(bool bound) {
        load(gearScene(bound));
        comp<Scrollbar>("Lever").onValueChanged.AddListener([this](float v) { lever.push_back(v); });
    }
    GearButton& button() { return comp<GearButton>("Gear"); }
    const std::string& sprite() { return comp<Image>("Gear").sprite; }
    Gear carGear() { return comp<VehicleController>("Car").gear(); }
    void click() { comp<Button>("Gear").onClick.Invoke(); }
    void press(Key k) {
        engine.input().keyDown(k);
        engine.frame(frame);
        engine.input().keyUp(k);
        engine.frame(frame);
    }
    // The button, its picture and its lever all say the same gear.
    void expectShows(bool drive) {
        EXPECT_EQ(button().state, drive);
        EXPECT_EQ(sprite(), drive ? "gear_d" : "gear_r");
        EXPECT_EQ(comp<Scrollbar>("Lever").value, drive ? 0.0f : 1.0f);
    }

    std::vector<float> lever;
    float frame = kFrame;
};

struct GearCase {
    const char* name;
    bool bound;
    std::vector<float> clicks;  // game times
    std::vector<float> lever;   // every value the lever took
    bool drive;                 // where the button ends
};

class GearTable : public GearTest, public ::testing::WithParamInterface<GearCase> {};

TEST_P(GearTable, ClicksAndTheTwoStartTogglesEndInTheRightGear) {
    const GearCase& c = GetParam();
    loadGear(c.bound);
    for (float t : c.clicks) {
        runUntil(t);
        click();
    }
    runUntil(1.5f);
    EXPECT_EQ(lever, c.lever);
    expectShows(c.drive);
    // A lever bound to nothing leaves the car in drive; the button keeps its own state all the same.
    EXPECT_EQ(carGear(), c.bound && !c.drive ? Gear::Reverse : Gear::Drive);
}

INSTANTIATE_TEST_SUITE_P(
    Gears, GearTable,
    ::testing::Values(GearCase{"NoClick", true, {}, {1, 0}, true},
                      GearCase{"ClickInTheFirstThreeTenths", true, {0.1f}, {1, 0, 1}, false},
                      GearCase{"ClickAfterStart", true, {0.5f}, {1, 0, 1}, false},
                      GearCase{"TwoClicks", true, {0.5f, 0.8f}, {1, 0, 1, 0}, true},
                      GearCase{"NoClickUnbound", false, {}, {1, 0}, true},
                      GearCase{"ClickInTheFirstThreeTenthsUnbound", false, {0.1f}, {1, 0, 1}, false},
                      GearCase{"ClickAfterStartUnbound", false, {0.5f}, {1, 0, 1}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GearTest, TheButtonFollowsAGearChangedFromTheKeyboard) {
    loadGear(true);
    run(1.0f);
    expectShows(true);

    press(Key::R);
    EXPECT_EQ(carGear(), Gear::Reverse);
    expectShows(false);
    press(Key::R);
    EXPECT_EQ(carGear(), Gear::Drive);
    expectShows(true);

    // At a standstill the down key backs up, the up key goes forward again.
    engine.input().keyDown(Key::Down);
    run(0.3f);
    engine.input().keyUp(Key::Down);
    EXPECT_EQ(carGear(), Gear::Reverse);
    expectShows(false);
    engine.input().keyDown(Key::Space);
    run(1.0f);
    engine.input().keyUp(Key::Space);
    engine.input().keyDown(Key::Up);
    run(0.2f);
    engine.input().keyUp(Key::Up);
    EXPECT_EQ(carGear(), Gear::Drive);
    expectShows(true);

    // The button still drives the car afterwards.
    click();
    EXPECT_EQ(carGear(), Gear::Reverse);
    run(0.1f);
    expectShows(false);
}

TEST_F(GearTest, EveryGearKeyPressTogglesOnceAtAnyFrameRate) {
    // 60 Hz frames hold no physics tick every sixth frame, 30 Hz frames often hold two.
    for (float dt : {1.0f / 60.0f, 1.0f / 30.0f}) {
        SCOPED_TRACE(dt);
        frame = dt;
        loadGear(true);
        engine.runFrames(30, dt);
        for (int i = 0; i < 5; ++i) press(Key::R);
        EXPECT_EQ(carGear(), Gear::Reverse);
        expectShows(false);
    }
}

TEST_F(GearTest, TheLeverDrivesThePlayersVehicle) {
    loadGear(false);
    run(0.1f);
    VehicleSceneManager& vm = comp<VehicleSceneManager>("Vehicles");
    for (auto [value, gear] :
         {std::pair{1.0f, Gear::Reverse}, {0.0f, Gear::Drive}, {0.8f, Gear::Reverse}, {0.2f, Gear::Drive}}) {
        vm.SetGearLever(value);
        EXPECT_EQ(carGear(), gear) << value;
    }
}

// ---- boost --------------------------------------------------------------------------------------

class BoostTest : public ControlsScene {
  protected:
    // A car facing +X, off the ground, with `wheels` wheel colliders under it.
    void loadCar(int wheels) {
        std::string children = R"({"name": "Boost Sound", "id": "sound"})";
        for (int i = 0; i < wheels; ++i)
            children += R"(, {"name": "Wheel", "position": [)" + std::to_string(i % 2 ? 0.8 : -0.8) +
                        ", -0.4, " + std::to_string(i < 2 ? 1.3 : -1.3) +
                        R"(], "components": [{"type": "WheelCollider"}]})";
        load(R"({"name": "Car", "position": [0, 50, 0], "rotation": [0, 90, 0], "components": [
                    {"type": "Rigidbody", "mass": 1500}, {"type": "BoxCollider", "size": [1.8, 1.2, 4]},
                    {"type": "Boost", "audioObj": "sound"}],
                 "children": [)" +
             children + "]}");
        engine.frame(kFrame);
    }
    Boost& boost() { return comp<Boost>("Car"); }
    glm::vec3 velocity() { return comp<Rigidbody>("Car").velocity(); }
    bool sound() { return obj("Boost Sound").activeSelf(); }
};

TEST_F(BoostTest, HeldBoostPushesForwardOncePerWheelWhateverTheMass) {
    loadCar(4);
    EXPECT_EQ(boost().wcs.size(), 4u);
    EXPECT_FALSE(sound());
    boost().BoostEnable();
    run(1.0f);
    EXPECT_TRUE(sound());
    // 4 wheels × 50 for one second, along the car's forward (+X), give or take the frame in flight.
    EXPECT_NEAR(velocity().x, 200.0f, 4.5f);
    EXPECT_NEAR(velocity().z, 0.0f, 1e-3f);

    boost().BoostDisable();
    run(0.1f);
    EXPECT_FALSE(sound());
    const float coasting = velocity().x;
    run(0.5f);
    EXPECT_NEAR(velocity().x, coasting, 1e-3f);
}

TEST_F(BoostTest, WithoutWheelsNothingIsPushedButTheSoundPlays) {
    loadCar(0);
    EXPECT_TRUE(boost().wcs.empty());
    boost().BoostEnable();
    run(0.5f);
    EXPECT_TRUE(sound());
    EXPECT_NEAR(velocity().x, 0.0f, 1e-4f);
    EXPECT_NEAR(velocity().z, 0.0f, 1e-4f);
    boost().BoostDisable();
    engine.frame(kFrame);
    EXPECT_FALSE(sound());
}

TEST_F(BoostTest, TheBoostKeyBoostsOnlyTheVehicleThePlayerDrives) {
    load(R"({"name": "Boost Sound", "id": "sound"},
            {"name": "Car", "position": [0, 50, 0], "components": [
               {"type": "Rigidbody", "mass": 1500}, {"type": "BoxCollider", "size": [1.8, 1.2, 4]},
               {"type": "VehicleController"}, {"type": "Boost", "audioObj": "sound"}]})");
    engine.frame(kFrame);
    engine.input().keyDown(Key::LeftShift);
    engine.frame(kFrame);
    EXPECT_TRUE(sound());
    EXPECT_FALSE(boost().boosting);  // the button's own state is the button's
    comp<VehicleController>("Car").canControl = false;
    engine.frame(kFrame);
    EXPECT_FALSE(sound());
    comp<VehicleController>("Car").canControl = true;
    engine.input().keyUp(Key::LeftShift);
    engine.frame(kFrame);
    EXPECT_FALSE(sound());
}

// ---- indicator ----------------------------------------------------------------------------------

class IndicatorTest : public ControlsScene {
  protected:
    void loadIndicator() {
        load(R"({"name": "Indicator", "components": [{"type": "Image"}, {"type": "IndicatorOnOffSprite"}]})");
    }
    bool lit() { return comp<Image>("Indicator").enabled(); }
    IndicatorOnOffSprite& indicator() { return comp<IndicatorOnOffSprite>("Indicator"); }
    // Whether the image is lit at each of these game times.
    std::vector<bool> litAt(std::initializer_list<float> times) {
        std::vector<bool> out;
        for (float t : times) {
            runUntil(t);
            out.push_back(lit());
        }
        return out;
    }
};

TEST_F(IndicatorTest, BlinksHalfASecondOnAndHalfASecondOff) {
    loadIndicator();
    comp<Image>("Indicator").setEnabled(false);
    EXPECT_EQ(litAt({0.1f, 0.4f, 0.6f, 0.9f, 1.1f, 1.4f, 1.6f, 2.1f}),
              (std::vector<bool>{true, true, false, false, true, true, false, true}));
}

TEST_F(IndicatorTest, OffAndDisablingFreezeTheImageAndEnablingStartsAgainAtOnce) {
    loadIndicator();
    runUntil(1.2f);
    indicator().IndicatorOff();
    EXPECT_EQ(litAt({1.6f, 2.6f, 3.1f}), (std::vector<bool>{true, true, true}));

    indicator().IndicatorOn();
    runUntil(3.7f);  // lit again at once, dark half a second later
    EXPECT_FALSE(lit());
    indicator().setEnabled(false);
    EXPECT_EQ(litAt({4.0f, 4.5f, 5.0f}), (std::vector<bool>{false, false, false}));

    indicator().setEnabled(true);
    engine.frame(kFrame);
    EXPECT_TRUE(lit());
    EXPECT_FALSE(litAt({5.6f})[0]);
}

}  // namespace
}  // namespace ts
