#pragma once
// Input state of one frame: keys, pointers (mouse and touch), tilt and typed text. The window (or a
// headless input script) feeds events before the frame; per-frame flags clear after it.
#include <array>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/input/keys.h"

namespace ts {

struct PointerEvent {
    enum Type { Down, Move, Up } type;
    int id = 0;          // 0 = mouse or first finger
    glm::vec2 position;  // window pixels, origin top-left
};

class Input {
  public:
    // Feeding.
    void keyDown(Key k);
    void keyUp(Key k);
    void pointer(PointerEvent e);
    void setTilt(glm::vec3 gravity) { tilt_ = gravity; }
    void typeText(const std::string& utf8) { typed_ += utf8; }
    void setScreenSize(glm::vec2 size) { screen_ = size; }

    // Reading (all of them refer to the current frame).
    bool GetKey(Key k) const { return held_[idx(k)]; }
    bool GetKeyDown(Key k) const { return down_[idx(k)]; }
    bool GetKeyUp(Key k) const { return up_[idx(k)]; }
    // Pointer events of this frame. Events fed while a frame runs (an autopilot's tap) wait for the
    // next frame's input step instead of being lost at the end of this one.
    const std::vector<PointerEvent>& pointerEvents() const { return events_; }
    void takeQueuedPointerEvents();
    bool pointerHeld(int id = 0) const;
    glm::vec2 pointerPosition(int id = 0) const;
    // Gravity in device axes, as an accelerometer reports it (x: right tilt, -1..1).
    glm::vec3 tilt() const;
    const std::string& typedText() const { return typed_; }
    glm::vec2 screenSize() const { return screen_; }

    void endFrame();

  private:
    static size_t idx(Key k) { return static_cast<size_t>(k); }
    std::array<bool, static_cast<size_t>(Key::Count)> held_{}, down_{}, up_{};
    std::vector<PointerEvent> events_;
    std::vector<PointerEvent> queued_;
    struct PointerState {
        bool held = false;
        glm::vec2 pos{0.0f};
    };
    std::array<PointerState, 10> pointers_{};
    glm::vec3 tilt_{0.0f, -1.0f, 0.0f};
    bool tiltFromDevice_ = false;
    std::string typed_;
    glm::vec2 screen_{1280.0f, 720.0f};

  public:
    // When no device reports tilt, the TiltLeft/TiltRight keys lean the virtual device.
    void setTiltFromDevice(bool on) { tiltFromDevice_ = on; }
};

}  // namespace ts
