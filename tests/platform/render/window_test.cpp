// Accelerometer readings become the game's tilt the same way whichever way the display is turned.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/window.h"

namespace ts::gfx {
namespace {

constexpr float kG = 9.80665f;

// A device at rest, turned by `lean` radians clockwise as the player sees the screen, reports the
// reaction to gravity in its own axes; which axes those are depends on how the display is turned.
glm::vec3 readingAtRest(DisplayTurn turn, float lean) {
    // Reaction in screen axes: up, leaning against the turn.
    const glm::vec3 screen(-std::sin(lean) * kG, std::cos(lean) * kG, 0);
    switch (turn) {
        case DisplayTurn::Portrait:
            return screen;
        case DisplayTurn::Landscape:  // device x is screen up, device y screen left
            return {screen.y, -screen.x, 0};
        case DisplayTurn::LandscapeFlipped:
            return {-screen.y, screen.x, 0};
        case DisplayTurn::PortraitFlipped:
            return {-screen.x, -screen.y, 0};
    }
    return screen;
}

TEST(Tilt, UprightAndLeaningReadTheSameInEveryDisplayTurn) {
    for (DisplayTurn turn : {DisplayTurn::Portrait, DisplayTurn::Landscape, DisplayTurn::LandscapeFlipped,
                             DisplayTurn::PortraitFlipped}) {
        SCOPED_TRACE(int(turn));
        const glm::vec3 upright = gravityFromAccelerometer(readingAtRest(turn, 0), turn);
        EXPECT_NEAR(upright.x, 0, 1e-5);
        EXPECT_NEAR(upright.y, -1, 1e-5);
        const glm::vec3 right = gravityFromAccelerometer(readingAtRest(turn, 0.3f), turn);
        EXPECT_NEAR(right.x, std::sin(0.3f), 1e-5) << "leaning right tilts right";
        EXPECT_NEAR(right.y, -std::cos(0.3f), 1e-5);
        EXPECT_LT(gravityFromAccelerometer(readingAtRest(turn, -0.3f), turn).x, 0) << "and left, left";
    }
}

TEST(Tilt, LyingFlatLeavesNoSidewaysTilt) {
    const glm::vec3 flat = gravityFromAccelerometer({0, 0, kG}, DisplayTurn::Landscape);
    EXPECT_NEAR(flat.x, 0, 1e-6);
    EXPECT_NEAR(flat.y, 0, 1e-6);
    EXPECT_NEAR(flat.z, -1, 1e-6);
}

// Of the pads plugged in, the last one used drives; the game hears a connect when one starts to
// drive and a disconnect only when the driving one goes away.
TEST(PadChooser, TheLastPadUsedDrivesAndOnlyItsRemovalIsADisconnect) {
    const auto types = [](const std::vector<WindowEvent>& events) {
        std::vector<WindowEventType> out;
        for (const WindowEvent& e : events) out.push_back(e.type);
        return out;
    };
    using T = WindowEventType;
    PadChooser c;
    WindowEvent press;
    press.type = T::PadButtonDown;
    WindowEvent drift;
    drift.type = T::PadAxis;
    EXPECT_EQ(types(c.added(7)), std::vector<T>{T::PadConnected});
    EXPECT_TRUE(c.added(9).empty()) << "a second pad waits to be used";
    EXPECT_EQ(types(c.used(7, press, true)), std::vector<T>{T::PadButtonDown});
    EXPECT_TRUE(c.used(9, drift, false).empty()) << "a resting stick of the other pad is not heard";
    EXPECT_EQ(types(c.used(9, press, true)), (std::vector<T>{T::PadConnected, T::PadButtonDown}));
    EXPECT_EQ(c.driving(), 9);
    EXPECT_TRUE(c.removed(7).empty());
    EXPECT_EQ(types(c.removed(9)), std::vector<T>{T::PadDisconnected});
    EXPECT_TRUE(c.used(9, press, true).empty()) << "gone";
    EXPECT_EQ(types(c.added(9)), std::vector<T>{T::PadConnected}) << "plugged in again, it drives";
}

TEST(PadChooser, SdlNumbersMapOntoOursAndAxesScaleToOne) {
    EXPECT_EQ(padButtonFromSdl(0), PadButton::A);  // SDL_CONTROLLER_BUTTON_A
    EXPECT_EQ(padButtonFromSdl(6), PadButton::Start);
    EXPECT_EQ(padButtonFromSdl(5), std::nullopt);  // the guide button
    EXPECT_EQ(padButtonFromSdl(14), PadButton::DpadRight);
    EXPECT_EQ(padAxisFromSdl(5), PadAxis::RightTrigger);
    EXPECT_EQ(padAxisFromSdl(99), std::nullopt);
    EXPECT_FLOAT_EQ(padAxisValueFromSdl(32767), 1.0f);
    EXPECT_FLOAT_EQ(padAxisValueFromSdl(-32768), -1.0f);
    EXPECT_FLOAT_EQ(padAxisValueFromSdl(0), 0.0f);
}

}  // namespace
}  // namespace ts::gfx
