// The gamepad as the input of a frame: dead zones, buttons like keys, the pad standing in for the
// menu keys, the bindings' actions, and what a disconnect lets go of.
#include <gtest/gtest.h>

#include "platform/input/input.h"

namespace ts {
namespace {

// A pad plugged in one frame ago with everything at rest. endFrame clears the mark that it was
// connected just now, so a test sees only the changes it makes itself.
Input connected() {
    Input in;
    in.padConnect();
    in.endFrame();
    return in;
}

// The stick's dead zone goes by the distance of both axes from the centre, and what lies beyond it
// is stretched to 0..1. For (0.12, 0.12) the distance is 0.1697, which gives (0.1697 - 0.15) /
// 0.85 = 0.0232, and x has 0.7071 of that: 0.0164. Without the stretching the value would jump
// from 0 to 0.12 at the edge.
TEST(GamepadInput, SticksHaveARoundDeadZoneAndTriggersASmallOne) {
    struct Case {
        PadAxis axis;
        float x, y;  // the stick's two axes, or the trigger in x
        float expected;
    };
    const float dz = Input::kStickDeadZone;
    const std::vector<Case> cases = {
        {PadAxis::LeftX, 0.1f, 0.0f, 0.0f},          {PadAxis::LeftX, dz, 0.0f, 0.0f},
        {PadAxis::LeftX, 1.0f, 0.0f, 1.0f},          {PadAxis::LeftX, -1.0f, 0.0f, -1.0f},
        {PadAxis::LeftX, 0.575f, 0.0f, 0.5f},      // (0.575 - 0.15) / 0.85
        {PadAxis::LeftX, 0.1f, 0.1f, 0.0f},        // inside the circle both ways
        {PadAxis::LeftX, 0.12f, 0.12f, 0.01639f},  // just outside it diagonally: no jump
        {PadAxis::RightY, 0.0f, -1.0f, -1.0f},       {PadAxis::RightTrigger, 0.04f, 0.0f, 0.0f},
        {PadAxis::RightTrigger, 0.525f, 0.0f, 0.5f},  // (0.525 - 0.05) / 0.95
        {PadAxis::LeftTrigger, 1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        Input in = connected();
        const bool trigger = c.axis == PadAxis::LeftTrigger || c.axis == PadAxis::RightTrigger;
        const bool right = c.axis == PadAxis::RightX || c.axis == PadAxis::RightY;
        if (trigger) {
            in.padAxis(c.axis, c.x);
        } else {
            // Both axes of the same stick are fed whichever one is read back, because the round
            // dead zone needs the two together.
            in.padAxis(right ? PadAxis::RightX : PadAxis::LeftX, c.x);
            in.padAxis(right ? PadAxis::RightY : PadAxis::LeftY, c.y);
        }
        EXPECT_NEAR(in.padAxisValue(c.axis), c.expected, 1e-4) << c.x << " " << c.y;
    }
}

// The pad events arrive before any padConnect. Button, axis, action and the menu key that A stands
// for all have to stay at rest.
TEST(GamepadInput, NothingIsReadOrFedWithoutAPad) {
    Input in;
    in.padAxis(PadAxis::RightTrigger, 1.0f);
    in.padDown(PadButton::A);
    EXPECT_FALSE(in.GetPadButton(PadButton::A));
    EXPECT_FLOAT_EQ(in.padAxisValue(PadAxis::RightTrigger), 0.0f);
    EXPECT_FALSE(in.action(Action::Gas));
    EXPECT_FALSE(in.GetKey(Key::Return));
}

TEST(GamepadInput, TheDpadStickAndFaceButtonsAreTheMenuKeys) {
    struct Case {
        PadButton button;
        Key key;
    };
    // Two buttons share Return and two share Escape, so a menu key does not tell which button was
    // pressed. Just the first entry spells out Case; the list takes its element type from it.
    for (const Case c : {Case{PadButton::DpadUp, Key::Up},
                         {PadButton::DpadDown, Key::Down},
                         {PadButton::DpadLeft, Key::Left},
                         {PadButton::DpadRight, Key::Right},
                         {PadButton::A, Key::Return},
                         {PadButton::Start, Key::Return},
                         {PadButton::B, Key::Escape},
                         {PadButton::Back, Key::Escape}}) {
        SCOPED_TRACE(std::string(padButtonName(c.button)));
        Input in = connected();
        in.padDown(c.button);
        EXPECT_TRUE(in.GetKeyDown(c.key));
        EXPECT_TRUE(in.GetKey(c.key));
        EXPECT_FALSE(in.keyboardKey(c.key)) << "the keyboard alone did not press it";
        // Ends the frame of the press, so that the release falls into a frame of its own.
        in.endFrame();
        in.padUp(c.button);
        EXPECT_TRUE(in.GetKeyUp(c.key));
        EXPECT_FALSE(in.GetKey(c.key));
    }
}

// The limits for pressing and letting go differ. 0.5 counts as 0.41 both times: too little to
// press the key, enough to keep it held. 0.7 counts as 0.65 and presses it, 0.3 as 0.18 and
// releases it. With a single limit, a stick resting near it would press the key again and again.
TEST(GamepadInput, TheStickPressesAnArrowKeyPastHalfWayAndLetsGoNearerTheCentre) {
    Input in = connected();
    in.padAxis(PadAxis::LeftX, 0.5f);  // 0.41 after the dead zone
    EXPECT_FALSE(in.GetKey(Key::Right));
    in.padAxis(PadAxis::LeftX, 0.7f);
    EXPECT_TRUE(in.GetKeyDown(Key::Right));
    in.endFrame();
    in.padAxis(PadAxis::LeftX, 0.5f);  // drifting back a little keeps it
    EXPECT_TRUE(in.GetKey(Key::Right));
    in.padAxis(PadAxis::LeftX, 0.3f);
    EXPECT_TRUE(in.GetKeyUp(Key::Right));
    in.padAxis(PadAxis::LeftY, -0.9f);  // up is negative y
    EXPECT_TRUE(in.GetKey(Key::Up));
}

// The key is down while either source holds it. Letting go on the keyboard gives no key-up because
// A still holds Return; the key-up comes with the pad's release, here within the same frame.
TEST(GamepadInput, AKeyHeldOnTheKeyboardAndThePadIsReleasedOnlyWhenBothLetGo) {
    Input in = connected();
    in.keyDown(Key::Return);
    in.padDown(PadButton::A);
    in.endFrame();
    in.keyUp(Key::Return);
    EXPECT_TRUE(in.GetKey(Key::Return));
    EXPECT_FALSE(in.GetKeyUp(Key::Return));
    in.padUp(PadButton::A);
    EXPECT_TRUE(in.GetKeyUp(Key::Return));
}

TEST(GamepadInput, ActionsReadTheBoundKeysAndPadControlsApart) {
    Input in = connected();
    // After the trigger's dead zone this is (0.43 - 0.05) / 0.95 = 0.4. padAction passes on the
    // part value, while action() answers yes or no.
    in.padAxis(PadAxis::RightTrigger, 0.43f);
    EXPECT_NEAR(in.padAction(Action::Gas), 0.4f, 1e-5);
    EXPECT_FLOAT_EQ(in.keyAction(Action::Gas), 0.0f);
    EXPECT_FALSE(in.action(Action::Gas)) << "under half way";
    in.keyDown(Key::W);
    EXPECT_FLOAT_EQ(in.keyAction(Action::Gas), 1.0f);
    EXPECT_TRUE(in.action(Action::Gas));
    // The stick steers through the actions, the D-pad does not (it is for the menus).
    in.padDown(PadButton::DpadLeft);
    EXPECT_FLOAT_EQ(in.padAction(Action::Left), 0.0f);
    EXPECT_FLOAT_EQ(in.keyAction(Action::Left), 0.0f) << "a menu key from the pad is no keyboard key";
    // Left and Right are separate actions, each with a strength from 0 up: full left gives Left 1
    // and leaves Right at 0, not at -1.
    in.padAxis(PadAxis::LeftX, -1.0f);
    EXPECT_FLOAT_EQ(in.padAction(Action::Left), 1.0f);
    EXPECT_FLOAT_EQ(in.padAction(Action::Right), 0.0f);
    in.padDown(PadButton::A);
    EXPECT_TRUE(in.action(Action::Boost));
}

TEST(GamepadInput, AnActionIsPressedOnTheFrameItsButtonOrTriggerGoesPastHalfWay) {
    Input in = connected();
    in.padDown(PadButton::Start);
    EXPECT_TRUE(in.actionDown(Action::Pause));
    in.endFrame();
    EXPECT_FALSE(in.actionDown(Action::Pause));
    // 0.4 counts as 0.37 and 0.9 as 0.89 after the dead zone, so the second one crosses half way
    // and is the press.
    in.padAxis(PadAxis::LeftTrigger, 0.4f);
    EXPECT_FALSE(in.actionDown(Action::Brake));
    in.endFrame();
    in.padAxis(PadAxis::LeftTrigger, 0.9f);
    EXPECT_TRUE(in.actionDown(Action::Brake));
    EXPECT_EQ(in.firstPadControlDown(), PadControl::LeftTrigger);
    in.endFrame();
    EXPECT_FALSE(in.actionDown(Action::Brake)) << "held, not pressed again";
    // Start has been held since the first frame, and Pause still counts as newly pressed when
    // Escape goes down.
    in.keyDown(Key::Escape);
    EXPECT_TRUE(in.actionDown(Action::Pause));
    EXPECT_EQ(in.firstKeyDown(), Key::Escape);
}

TEST(GamepadInput, ADisconnectLetsGoOfEverythingAndAnotherPadStartsFromRest) {
    Input in = connected();
    in.padDown(PadButton::A);
    in.padAxis(PadAxis::RightTrigger, 1.0f);
    in.padAxis(PadAxis::LeftX, -1.0f);
    in.endFrame();
    // The disconnect has to act like letting go of each control: the button, the menu key it stood
    // for and the arrow key of the stick all report a release in this frame, so whatever waits for
    // a key-up still gets one.
    in.padDisconnect();
    EXPECT_TRUE(in.padDisconnectedNow());
    EXPECT_FALSE(in.padConnected());
    EXPECT_TRUE(in.GetPadButtonUp(PadButton::A));
    EXPECT_TRUE(in.GetKeyUp(Key::Return));
    EXPECT_TRUE(in.GetKeyUp(Key::Left));
    EXPECT_FLOAT_EQ(in.padAction(Action::Gas), 0.0f);
    in.endFrame();
    EXPECT_FALSE(in.padDisconnectedNow());
    in.padConnect();
    in.padDown(PadButton::B);
    in.padAxis(PadAxis::LeftTrigger, 1.0f);
    in.endFrame();
    // There is no disconnect in between, yet B and the trigger of the first pad must be let go.
    // Otherwise they would stay held with no pad left to release them.
    in.padConnect();  // a second pad takes over
    EXPECT_TRUE(in.padConnectedNow());
    EXPECT_TRUE(in.GetPadButtonUp(PadButton::B));
    EXPECT_FLOAT_EQ(in.padAxisValue(PadAxis::LeftTrigger), 0.0f);
}

}  // namespace
}  // namespace ts
