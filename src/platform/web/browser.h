#pragma once
// What only the browser build has: the wait for the page's next animation frame, and the tilt that
// the page reads from the device's motion sensor.
#include <optional>

#include <glm/vec3.hpp>

namespace ts {

// Hands control back to the browser until its next animation frame. The program's stack is kept
// (the build suspends and resumes it), so the frame loop stays an ordinary loop.
void waitForBrowserFrame();

struct BrowserTilt {
    glm::vec3 reading;  // m/s², device axes, gravity's reaction included (as an accelerometer)
    int screenAngle;    // the page's screen.orientation.angle: 0, 90, 180 or 270
};
// The reading that came since the last call, if any.
std::optional<BrowserTilt> takeBrowserTilt();

}  // namespace ts
