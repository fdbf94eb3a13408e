#pragma once
// The driving actions and the keys and pad controls bound to them. Stored as one line of text:
//
//   Gas=Up,W,Pad:RightTrigger;Back=Down,S;Brake=Space,Pad:LeftTrigger;...
//
// an entry per action ("Action=item,item"), each item a key name (keys.h) or "Pad:" and a pad
// control. Actions the text leaves out keep their defaults; unknown names are skipped with a log
// line, so a damaged stored value never takes the controls away.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/keys.h"

namespace ts {

enum class Action {
    Gas,    // keys: forward, shifting to drive at a standstill; pad: throttle in the gear engaged
    Back,   // keys: brake, then back up at a standstill
    Brake,  // brake only
    Left,   // steer
    Right,
    Gear,    // toggle drive / reverse
    Boost,   // held while the vehicle's boost should burn
    Pause,   // open and close the pause dialogue
    Camera,  // next camera
    Replay,  // open and close the instant replay
    Count
};

std::string_view actionName(Action a);
std::optional<Action> actionFromName(std::string_view name);

// What of a pad an action can be bound to: a button, a trigger, or one way of the left stick.
// The first entries are the PadButtons in their order.
enum class PadControl {
    A,
    B,
    X,
    Y,
    Back,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    LeftTrigger,
    RightTrigger,
    StickLeft,
    StickRight,
    StickUp,
    StickDown,
    Count
};

inline PadControl padControlOf(PadButton b) {
    return static_cast<PadControl>(b);
}
std::string_view padControlName(PadControl c);
std::optional<PadControl> padControlFromName(std::string_view name);

struct Binding {
    std::vector<Key> keys;  // at most kMaxKeys
    std::optional<PadControl> pad;
    bool operator==(const Binding&) const = default;
};

class Bindings {
  public:
    static constexpr size_t kMaxKeys = 3;
    static constexpr size_t kMaxText = 2048;

    // The README's key table: arrows and WASD, Space, R, Shift, Escape, C, V; triggers and the left
    // stick, X for the gear, A for boost, Start to pause, Y for the camera, the left shoulder for
    // the replay.
    static Bindings defaults();
    // Starts from the defaults; each well-formed entry replaces its action's binding.
    static Bindings parse(std::string_view text);
    std::string format() const;

    const Binding& operator[](Action a) const { return of_[static_cast<size_t>(a)]; }
    Binding& operator[](Action a) { return of_[static_cast<size_t>(a)]; }
    // One key or pad control does one thing: binding it here unbinds it from every other action.
    void bindKey(Action a, Key k);
    void bindPad(Action a, PadControl c);
    // "Up, W · RT" style, for the bindings panel.
    std::string describe(Action a) const;

    bool operator==(const Bindings&) const = default;

  private:
    std::array<Binding, static_cast<size_t>(Action::Count)> of_{};
};

}  // namespace ts
