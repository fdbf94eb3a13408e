// The stored control scheme picks the mobile input mode, the control group shown and the controls
// handed to the touch input panel; a slot that the scheme does not name keeps what it held.
#include <array>
#include <optional>

#include "controls/set_controls.h"
#include "controls_scene.h"

namespace ts {
namespace {

// A stand-in for the on-screen wheel.
class TestWheel : public SteerInputSource {
  public:
    // The value plays no part here: the tests look only at which object's wheel the panel holds.
    float steerInput() const override { return 0.0f; }
};

// `before` is the input mode set ahead of the scene. Where a scheme is recognised it differs from
// `after`, so the change can be seen; elsewhere the two are equal and the mode must be left alone.
struct SchemeCase {
    const char* name;
    std::optional<const char*> stored;  // nothing: the key was never written
    MobileInputMode before, after;
    std::array<bool, 3> groups;        // steering, tilt, buttons
    std::array<const char*, 5> slots;  // gas, brake, left, right, steering wheel
};

// The panel starts with a full set of "Old" controls, so a slot that was replaced, one that was
// kept and one that was emptied can all be told apart by name.
class SetControlsTest : public ControlsScene, public ::testing::WithParamInterface<SchemeCase> {
  protected:
    // Each button's id is the same as its name, which lets the panel and `SetControls` refer to it
    // by the name the test expects. Every entry ends in a comma because more objects follow in the
    // list.
    void loadControls() {
        std::string buttons;
        for (const char* n :
             {"Old Gas", "Old Brake", "Old Left", "Old Right", "Steering Race", "Steering Break", "Tilt Race",
              "Tilt Break", "Button Race", "Button Break", "Button Left", "Button Right"})
            buttons += std::string(R"({"name": ")") + n + R"(", "id": ")" + n +
                       R"(", "components": [{"type": "TouchControlButton"}]},)";
        // The groups start as the scene data left them: steering and buttons shown, tilt hidden.
        load(buttons + R"(
            {"name": "Old Wheel"}, {"name": "Steering Wheel"},
            {"name": "Steering Group", "id": "sg"}, {"name": "Tilt Group", "id": "tg", "active": false},
            {"name": "Button Group", "id": "bg"},
            {"name": "Panel", "id": "panel", "components": [{"type": "TouchInputPanel",
                "gasButton": "Old Gas", "brakeButton": "Old Brake", "leftButton": "Old Left",
                "rightButton": "Old Right"}]},
            {"name": "Controls", "components": [{"type": "SetControls", "mobileButton": "panel",
                "SteeringControls": "sg", "SteeringRace": "Steering Race", "SteeringBreak": "Steering Break",
                "TiltControls": "tg", "TiltRace": "Tilt Race", "TiltBreak": "Tilt Break",
                "ButtonControls": "bg", "ButtonRace": "Button Race", "ButtonBreak": "Button Break",
                "ButtonTurnLeft": "Button Left", "ButtonTurnRight": "Button Right"}]})");
        // No wheel type is registered here: the wheels are set before the first frame.
        panel().steeringWheel = &obj("Old Wheel").AddComponent<TestWheel>();
        comp<SetControls>("Controls").SteeringWheel = &obj("Steering Wheel").AddComponent<TestWheel>();
    }
    TouchInputPanel& panel() { return comp<TouchInputPanel>("Panel"); }
    // A null control gives "(none)", so an emptied slot fails with a readable name instead of a
    // crash. The text belongs to the object and lasts only as long as that name does.
    static const char* nameOf(const Component* c) { return c ? c->object().name().c_str() : "(none)"; }
};

TEST_P(SetControlsTest, FirstFrameActsByTheStoredScheme) {
    const SchemeCase& c = GetParam();
    // With no stored value the key is not written at all, which keeps "never chosen" apart from an
    // empty string. Both this and the mode must be set before the first frame, when the scheme is
    // acted on.
    if (c.stored) prefs().setString("Controls", *c.stored);
    setMobileInputMode(c.before);
    loadControls();
    engine.frame(kFrame);

    EXPECT_EQ(mobileInputMode(), c.after);
    EXPECT_EQ((std::array<bool, 3>{obj("Steering Group").activeSelf(), obj("Tilt Group").activeSelf(),
                                   obj("Button Group").activeSelf()}),
              c.groups);
    TouchInputPanel& p = panel();
    // Compares the text of the names, not the pointers, since the expected names are separate
    // literals.
    EXPECT_STREQ(nameOf(p.gasButton.get()), c.slots[0]);
    EXPECT_STREQ(nameOf(p.brakeButton.get()), c.slots[1]);
    EXPECT_STREQ(nameOf(p.leftButton.get()), c.slots[2]);
    EXPECT_STREQ(nameOf(p.rightButton.get()), c.slots[3]);
    EXPECT_STREQ(nameOf(p.steeringWheel.get()), c.slots[4]);
}

using M = MobileInputMode;
// What the panel holds when no scheme is recognised: all five slots as loaded.
constexpr std::array<const char*, 5> kAuthored = {"Old Gas", "Old Brake", "Old Left", "Old Right",
                                                  "Old Wheel"};
// Two groups shown at once is a state that none of the recognised schemes produces, so finding it
// proves that the groups were not touched.
constexpr std::array<bool, 3> kAuthoredGroups = {true, false, true};
// The button scheme fills four slots and names no wheel, so the old one stays even though its
// input mode is no longer in use.
constexpr std::array<const char*, 5> kButtonSlots = {"Button Race", "Button Break", "Button Left",
                                                     "Button Right", "Old Wheel"};

// "Arrow" gives the same result as "Buttons". The match is exact: "steering" in lower case starts
// from tilt and must stay there, where a match that ignored case would switch to the wheel. None
// of the four unrecognised cases starts from touch buttons, so falling back to those as a default
// would show up as well.
INSTANTIATE_TEST_SUITE_P(
    Schemes, SetControlsTest,
    ::testing::Values(
        SchemeCase{"Steering",
                   "Steering",
                   M::TouchButtons,
                   M::SteeringWheel,
                   {true, false, false},
                   {"Steering Race", "Steering Break", "Old Left", "Old Right", "Steering Wheel"}},
        SchemeCase{"Tilt",
                   "Tilt",
                   M::SteeringWheel,
                   M::Tilt,
                   {false, true, false},
                   {"Tilt Race", "Tilt Break", "Old Left", "Old Right", "Old Wheel"}},
        SchemeCase{"Buttons", "Buttons", M::Tilt, M::TouchButtons, {false, false, true}, kButtonSlots},
        SchemeCase{"Arrow", "Arrow", M::SteeringWheel, M::TouchButtons, {false, false, true}, kButtonSlots},
        SchemeCase{"Empty", "", M::Tilt, M::Tilt, kAuthoredGroups, kAuthored},
        SchemeCase{"NeverChosen", std::nullopt, M::SteeringWheel, M::SteeringWheel, kAuthoredGroups,
                   kAuthored},
        SchemeCase{"OtherCase", "steering", M::Tilt, M::Tilt, kAuthoredGroups, kAuthored},
        SchemeCase{"Unknown", "Wheel", M::SteeringWheel, M::SteeringWheel, kAuthoredGroups, kAuthored}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ts
