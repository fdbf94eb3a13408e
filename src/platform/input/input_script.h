#pragma once
// Scripted input for headless runs and tests. One event per line, times in real seconds since the
// start of the run and never going back (equal times keep their order), '#' starts a comment:
//
//   0.5  press Return       key down (names as in keys.h: Return, Escape, Left, Up, Space, W, ...)
//   0.9  release Return     key up
//   1.0  tap Escape         down now, up on the next frame
//   2.0  click StartButton  press and release on the centre of the named active UI object
//   2.5  down 640 360 [id]  pointer down at window pixels (also: move, up)
//   3.0  tilt 0.4           device lean, -1 (left) .. 1 (right)
//   3.5  type Tovani        text typed into the focused input field
//   4.0  pad connect        a gamepad is plugged in (pad lines need one connected)
//   4.2  pad axis leftx -0.4   stick or trigger: leftx, lefty, rightx, righty (-1..1),
//                              lefttrigger, righttrigger (0..1); it stays until the next one
//   4.5  pad press A        pad button down (A, B, X, Y, Back, Start, LeftStick, RightStick,
//                           LeftShoulder, RightShoulder, DpadUp, DpadDown, DpadLeft, DpadRight)
//   4.9  pad release A      pad button up
//   5.0  pad tap Start      down now, up on the next frame
//   9.0  pad disconnect     the gamepad is pulled out
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace ts {

struct ScriptEvent {
    enum Kind {
        Press,
        Release,
        Tap,
        Click,
        Down,
        Move,
        Up,
        Tilt,
        Type,
        PadConnect,
        PadDisconnect,
        PadAxis,
        PadPress,
        PadRelease,
        PadTap
    } kind;
    double time = 0.0;
    Key key = Key::Unknown;
    std::string text;  // object name for Click, text for Type
    glm::vec2 position{0.0f};
    int pointer = 0;
    float value = 0.0f;
    PadButton button = PadButton::A;
    ts::PadAxis axis = ts::PadAxis::LeftX;
    int line = 0;
};

struct InputScript {
    std::vector<ScriptEvent> events;  // in file order, which is time order
};

// Parses a script; on error returns nothing and sets `error` to "line N: what".
std::optional<InputScript> parseInputScript(const std::string& text, std::string* error);

// Feeds a script to an engine frame by frame.
class InputScriptPlayer {
  public:
    explicit InputScriptPlayer(InputScript script) : script_(std::move(script)) {}
    // Call before each frame: feeds every event due by the engine's real clock. Clicks that cannot
    // reach their object are logged and counted.
    void feed(Engine& engine);
    int failures() const { return failures_; }
    bool finished() const {
        return next_ >= script_.events.size() && pendingUps_.empty() && pendingPadUps_.empty();
    }

  private:
    InputScript script_;
    size_t next_ = 0;
    std::vector<Key> pendingUps_;
    std::vector<PadButton> pendingPadUps_;
    int failures_ = 0;
};

}  // namespace ts
