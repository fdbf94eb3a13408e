// The steering sliders and the keys window of the settings: what they store, what they hand to the
// input at once, and rebinding an action by pressing a key or a pad button (Escape cancels).
#include "settings/control_settings.h"
#include "platform/input/bindings.h"
#include "progress/preference_keys.h"
#include "settings/key_bindings.h"
#include "settings/setting_dialogue.h"
#include "settings_scene.h"

namespace ts {
namespace {

// Frames to run after loading the scene or opening a window, so that its pop-in is over before
// anything is clicked.
constexpr int kPopIn = 20;

// Every test on this fixture starts with the settings window already open over default
// preferences. The sliders and the keys panel are reached through that one dialogue.
class ControlSettingsTest : public SettingsScene {
  protected:
    void SetUp() override {
        SettingsScene::SetUp();
        load(
            R"({"template": "Scene Sounds", "id": "sounds"}, {"template": "Setting Dialogue", "id": "settings"})");
        frames(kPopIn);
        comp<SettingDialogue>("Setting Dialogue").ShowSettingDialogue();
        frames(kPopIn);
    }
    KeyBindingsPanel& panel() { return comp<KeyBindingsPanel>("Setting Dialogue"); }
    // Takes the action's name as shown: row("Gas") reads the Label under the object "Gas Row".
    std::string row(const char* action) {
        return obj(std::string(action) + " Row").find("Label")->GetComponent<Text>()->text;
    }
    std::string prompt() { return obj("Prompt").GetComponent<Text>()->text; }
    // Frames run while the key is held and again after its release, so the panel has seen both by
    // the time this returns.
    void press(Key k) {
        engine.input().keyDown(k);
        frames();
        engine.input().keyUp(k);
        frames();
    }
};

// The curve percent is held to 0..100 and becomes 1 + percent / 50, so 50 gives 2.0 and -5 counts
// as 0 and gives 1.0. The speed percent is held to 50..150 and divided by 100, so 400 gives 1.5.
TEST(SteeringFeel, PercentsBecomeTheCurveAndTheSpeedWithinTheirRanges) {
    struct Case {
        int curve, speed;
        float exponent, factor;
    };
    // Only the first entry has to name Case; the element type of the list is deduced from it.
    for (const Case c : {Case{0, 100, 1.0f, 1.0f},
                         {100, 150, 3.0f, 1.5f},
                         {50, 50, 2.0f, 0.5f},
                         {-5, 400, 1.0f, 1.5f},
                         {250, 10, 3.0f, 0.5f}}) {
        const SteeringFeel f = steeringFeelFromPercent(c.curve, c.speed);
        EXPECT_FLOAT_EQ(f.curve, c.exponent) << c.curve;
        EXPECT_FLOAT_EQ(f.speed, c.factor) << c.speed;
    }
}

TEST_F(ControlSettingsTest, TheSlidersShowTheDefaultsWithoutStoringThem) {
    EXPECT_FLOAT_EQ(comp<Slider>("Steering Curve Slider").value, 0.0f);
    EXPECT_FLOAT_EQ(comp<Slider>("Steering Speed Slider").value, 100.0f);
    EXPECT_EQ(obj("Steering Curve Value").GetComponent<Text>()->text, "Linear");
    EXPECT_EQ(obj("Steering Speed Value").GetComponent<Text>()->text, "100%");
    // Filling the sliders on opening must not count as moving them: a missing key keeps meaning
    // that the player has not chosen.
    EXPECT_FALSE(prefs().hasKey(keys::SteerCurve));
    EXPECT_FALSE(prefs().hasKey(keys::SteerSpeed));
}

TEST_F(ControlSettingsTest, MovingASliderStoresItsPercentAndSteersWithItAtOnce) {
    ASSERT_TRUE(click("Steering Curve Slider"));  // the middle of 0..100
    // The fallback of -1 is no valid percent, so a key that was never stored cannot pass.
    EXPECT_EQ(prefs().getInt(keys::SteerCurve, -1), 50);
    EXPECT_FLOAT_EQ(engine.input().steeringFeel().curve, 2.0f);
    EXPECT_EQ(obj("Steering Curve Value").GetComponent<Text>()->text, "50%");
    // The fraction is dropped before the value is used anywhere: 137 is stored and the factor is
    // 1.37, not 1.374.
    comp<Slider>("Steering Speed Slider").setValue(137.4f);  // a drag: whole numbers
    EXPECT_EQ(prefs().getInt(keys::SteerSpeed, -1), 137);
    EXPECT_FLOAT_EQ(engine.input().steeringFeel().speed, 1.37f);
    EXPECT_EQ(obj("Steering Speed Value").GetComponent<Text>()->text, "137%");
    // Opened again, the window shows what is stored.
    comp<SettingDialogue>("Setting Dialogue").HideSettingDialogue();
    // Changed behind the closed window, so the slider shows 60 only if opening reads the
    // preferences again; its own last value was 137.
    prefs().setInt(keys::SteerSpeed, 60);
    comp<SettingDialogue>("Setting Dialogue").ShowSettingDialogue();
    EXPECT_FLOAT_EQ(comp<Slider>("Steering Speed Slider").value, 60.0f);
}

TEST_F(ControlSettingsTest, TheKeysWindowListsEveryActionAndRebindsOneWithTheNextKey) {
    ASSERT_TRUE(click("Keys Button"));
    frames(kPopIn);
    // Keys stand before the slash, separated by commas, and the pad button after it.
    EXPECT_EQ(row("Gas"), "Gas:  Up, W / Pad RightTrigger");
    EXPECT_EQ(row("Camera"), "Camera:  C / Pad Y");
    ASSERT_TRUE(click("Boost Row"));
    EXPECT_TRUE(panel().listening());
    EXPECT_EQ(prompt(), "Press a key or pad button for Boost (Escape cancels)");
    press(Key::W);  // taken from the gas
    EXPECT_FALSE(panel().listening());
    EXPECT_EQ(row("Boost"), "Boost:  W / Pad A");
    // A key serves one action at a time, so giving W to Boost leaves the gas with Up. Neither
    // action's pad button changes.
    EXPECT_EQ(row("Gas"), "Gas:  Up / Pad RightTrigger");
    // The stored text is parsed back and compared with the live bindings, so the next start will
    // steer as the game does now.
    const Bindings stored = Bindings::parse(prefs().getString(keys::Bindings, ""));
    EXPECT_EQ(stored[Action::Boost].keys, std::vector<Key>{Key::W});
    EXPECT_EQ(engine.input().bindings(), stored) << "applied at once";
}

TEST_F(ControlSettingsTest, APadButtonBindsThePadSideAndEscapeCancels) {
    ASSERT_TRUE(click("Keys Button"));
    frames(kPopIn);
    ASSERT_TRUE(click("Gear Row"));
    engine.input().padConnect();
    // The panel is listening for either device. A pad button replaces the pad side, X, and leaves
    // the key R alone.
    engine.input().padDown(PadButton::DpadDown);
    frames();
    EXPECT_EQ(row("Gear"), "Gear:  R / Pad DpadDown");
    ASSERT_TRUE(click("Pause Row"));
    // Escape is also the key Pause is bound to. While listening it still cancels, and the keys
    // window stays open for the clicks that follow.
    press(Key::Escape);
    EXPECT_FALSE(panel().listening());
    EXPECT_EQ(row("Pause"), "Pause:  Escape / Pad Start");
    // The Gear change has already stored a set of bindings, so this reads real stored text and
    // checks both sides of Pause.
    EXPECT_EQ(Bindings::parse(prefs().getString(keys::Bindings, ""))[Action::Pause],
              Bindings::defaults()[Action::Pause]);
    // Restores all actions at once, in the live input as well as in the rows; Gear goes from
    // DpadDown back to X.
    ASSERT_TRUE(click("Defaults Button"));
    EXPECT_EQ(row("Gear"), "Gear:  R / Pad X");
    EXPECT_EQ(engine.input().bindings(), Bindings::defaults());
    ASSERT_TRUE(click("Keys Done Button"));
    EXPECT_FALSE(obj("Keys Window").activeSelf());
}

}  // namespace
}  // namespace ts
