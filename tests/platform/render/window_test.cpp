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

}  // namespace
}  // namespace ts::gfx
