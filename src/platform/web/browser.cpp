#include "platform/web/browser.h"

#include <emscripten.h>

#include <utility>

namespace {
std::optional<ts::BrowserTilt> g_tilt;
}  // namespace

// requestAnimationFrame paces the loop as the display refreshes, and stops it in a hidden tab.
// The body is JavaScript, which the formatter would break.
// clang-format off
EM_ASYNC_JS(void, ts_wait_for_frame, (), { await new Promise((resolve) => requestAnimationFrame(resolve)); });
// clang-format on

namespace ts {

void waitForBrowserFrame() {
    ts_wait_for_frame();
}

std::optional<BrowserTilt> takeBrowserTilt() {
    return std::exchange(g_tilt, std::nullopt);
}

}  // namespace ts

// Called by the page for each device motion event.
extern "C" EMSCRIPTEN_KEEPALIVE void ts_web_tilt(float x, float y, float z, int screenAngle) {
    g_tilt = ts::BrowserTilt{{x, y, z}, screenAngle};
}
