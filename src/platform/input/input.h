#pragma once
// Input state of one frame: keys, pointers (mouse and touch), tilt, typed text and the gamepad. The
// window (or a headless input script) feeds events before the frame; per-frame flags clear after it.
#include <array>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/bindings.h"
#include "platform/input/keys.h"

namespace ts {

struct PointerEvent {
    enum Type { Down, Move, Up } type;
    int id = 0;          // 0 = mouse or first finger
    glm::vec2 position;  // window pixels, origin top-left
};

// How the player likes the steering, applied by the vehicle controller to every steering source.
struct SteeringFeel {
    float curve = 1.0f;  // out = sign(x) * |x|^curve: 1 linear .. 3 strongly progressive
    float speed = 1.0f;  // how fast the wheels follow: scales the key ramp and the wheel's turn rate
};

// One thing fed to the input from outside the game (the window, a script), as a replay keeps it.
struct InputRecord {
    enum Kind : std::uint8_t {
        KeyDown,
        KeyUp,
        Pointer,
        Tilt,
        Text,
        ScreenSize,
        PadConnect,
        PadDisconnect,
        PadAxis,
        PadDown,
        PadUp,
        TiltFromDevice,
        Drop,  // the frame's fresh input was taken before the game saw it (an advert had it)
        Hold,  // the game is held (code 1) or let go (0) from this frame on, from outside it
        Count
    } kind = KeyDown;
    std::uint8_t code = 0;  // the key, pad button, pad axis or pointer event type
    std::int32_t id = 0;    // the pointer
    glm::vec3 value{0.0f};  // pointer position (x, y), tilt, axis value (x), screen size (x, y)
    std::string text;

    InputRecord() = default;
    InputRecord(Kind k, std::uint8_t c = 0, std::int32_t i = 0, glm::vec3 v = glm::vec3(0.0f))
        : kind(k), code(c), id(i), value(v) {}
    bool operator==(const InputRecord&) const = default;
};

class Input {
  public:
    // Stick values closer to the centre than this read 0; the rest is rescaled to start from 0.
    static constexpr float kStickDeadZone = 0.15f;
    static constexpr float kTriggerDeadZone = 0.05f;

    // Feeding.
    void keyDown(Key k);
    void keyUp(Key k);
    void pointer(PointerEvent e);
    void setTilt(glm::vec3 gravity);
    void typeText(const std::string& utf8);
    void setScreenSize(glm::vec2 size);
    // The pad that drives: a connect while one is connected is a switch to another pad, whose
    // state starts from rest. A disconnect lets go of everything the pad held.
    void padConnect();
    void padDisconnect();
    void padAxis(PadAxis a, float raw);  // sticks -1..1, triggers 0..1; clamped
    void padDown(PadButton b);
    void padUp(PadButton b);

    // Reading (all of them refer to the current frame). Keys include what the pad stands in for in
    // the menus: the D-pad and the left stick are the arrow keys, A and Start Return, B and Back
    // Escape.
    bool GetKey(Key k) const { return held_[idx(k)]; }
    bool GetKeyDown(Key k) const { return down_[idx(k)]; }
    bool GetKeyUp(Key k) const { return up_[idx(k)]; }
    // The keyboard alone.
    bool keyboardKey(Key k) const { return kbHeld_[idx(k)]; }
    bool keyboardKeyDown(Key k) const { return kbDown_[idx(k)]; }
    // The first keyboard key that went down this frame, if any.
    std::optional<Key> firstKeyDown() const;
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

    bool padConnected() const { return padConnected_; }
    bool padConnectedNow() const { return padConnectedNow_; }
    bool padDisconnectedNow() const { return padDisconnectedNow_; }
    // With the dead zones applied; 0 without a pad.
    float padAxisValue(PadAxis a) const;
    bool GetPadButton(PadButton b) const { return padHeld_[pidx(b)]; }
    bool GetPadButtonDown(PadButton b) const { return padDown_[pidx(b)]; }
    bool GetPadButtonUp(PadButton b) const { return padUp_[pidx(b)]; }
    // 0..1: a button reads 1 while held, a trigger or a stick direction how far it is pushed.
    float padControlValue(PadControl c) const;
    // The first pad control pushed this frame (a button down, a trigger or stick past half way).
    std::optional<PadControl> firstPadControlDown() const;

    // The driving actions through the bindings. keyAction is 1 while a bound key is held; padAction
    // is the bound pad control's value; action is either (the pad past half way).
    void setBindings(Bindings b) { bindings_ = std::move(b); }
    const Bindings& bindings() const { return bindings_; }
    float keyAction(Action a) const;
    float padAction(Action a) const;
    bool action(Action a) const { return keyAction(a) > 0.0f || padAction(a) >= 0.5f; }
    // A bound key or pad control was pressed this frame.
    bool actionDown(Action a) const;

    void setSteeringFeel(SteeringFeel f) { feel_ = f; }
    const SteeringFeel& steeringFeel() const { return feel_; }

    void endFrame();
    // Something outside the game (an advert over it) took this frame's fresh input: the pointer
    // events waiting and the presses and releases are dropped, as a replay does again.
    void dropFrame();

    // Sees every feed call (not the calls those make themselves) while set; empty to stop.
    void setTap(std::function<void(const InputRecord&)> tap) { tap_ = std::move(tap); }
    // Feeds a record as the call it was made from.
    void apply(const InputRecord& r);
    // Records that bring a fresh input to what this one holds now (keys, pad, pointers, tilt,
    // screen), to be applied and followed by endFrame().
    std::vector<InputRecord> restingState() const;

  private:
    // Hands the outermost feed call to the tap.
    struct Tapped {
        Tapped(Input& in, const InputRecord& r) : in_(in) {
            if (in_.tap_ && in_.tapDepth_ == 0) in_.tap_(r);
            ++in_.tapDepth_;
        }
        ~Tapped() { --in_.tapDepth_; }
        Input& in_;
    };
    std::function<void(const InputRecord&)> tap_;
    int tapDepth_ = 0;
    static size_t idx(Key k) { return static_cast<size_t>(k); }
    static size_t pidx(PadButton b) { return static_cast<size_t>(b); }
    static size_t aidx(PadAxis a) { return static_cast<size_t>(a); }
    void setHeld(Key k);  // held_ from the keyboard and the pad, with down/up on a change
    void updatePadKeys();
    bool padControlDownNow(PadControl c) const;
    using KeyFlags = std::array<bool, static_cast<size_t>(Key::Count)>;
    using PadFlags = std::array<bool, static_cast<size_t>(PadButton::Count)>;
    using Axes = std::array<float, static_cast<size_t>(PadAxis::Count)>;
    KeyFlags held_{}, down_{}, up_{};
    KeyFlags kbHeld_{}, kbDown_{};
    KeyFlags padKeyHeld_{};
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
    bool padConnected_ = false, padConnectedNow_ = false, padDisconnectedNow_ = false;
    PadFlags padHeld_{}, padDown_{}, padUp_{};
    Axes axes_{};
    std::array<float, static_cast<size_t>(PadControl::Count)> lastControl_{};  // values at the last frame end
    Bindings bindings_ = Bindings::defaults();
    SteeringFeel feel_;

  public:
    // When no device reports tilt, the TiltLeft/TiltRight keys lean the virtual device.
    void setTiltFromDevice(bool on);
};

}  // namespace ts
