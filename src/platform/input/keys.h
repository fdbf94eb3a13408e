#pragma once
// Device-neutral key codes and gamepad controls. The window backend maps its own codes onto these;
// headless input scripts and the stored bindings name them with the *Name()/*FromName() pairs.
#include <optional>
#include <string_view>

namespace ts {

enum class Key {
    Unknown,
    Return,
    Escape,  // also the device's back button
    Left,
    Right,
    Up,
    Down,
    Space,
    W,
    A,
    S,
    D,
    Q,
    E,
    R,
    H,
    C,
    P,
    TiltLeft,   // desktop stand-in for tilting the device
    TiltRight,  // desktop stand-in for tilting the device
    F11,
    Backspace,
    // The rest of the keyboard a player may bind a driving action to.
    B,
    F,
    G,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    T,
    U,
    V,
    X,
    Y,
    Z,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    Tab,
    LeftShift,
    RightShift,
    LeftCtrl,
    RightCtrl,
    LeftAlt,
    RightAlt,
    F3,  // the collider view
    Count
};

std::string_view keyName(Key key);
std::optional<Key> keyFromName(std::string_view name);

// Buttons of a game controller, as SDL's game-controller layer lays them out (A at the bottom).
enum class PadButton {
    A,
    B,
    X,
    Y,
    Back,
    Start,
    LeftStick,  // the stick pressed in
    RightStick,
    LeftShoulder,
    RightShoulder,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    Count
};

// Analog axes: sticks -1..1 (x right, y down, as SDL reports them), triggers 0..1.
enum class PadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

std::string_view padButtonName(PadButton b);
std::optional<PadButton> padButtonFromName(std::string_view name);
// "leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger".
std::string_view padAxisName(PadAxis a);
std::optional<PadAxis> padAxisFromName(std::string_view name);

}  // namespace ts
