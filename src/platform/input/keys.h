#pragma once
// Device-neutral key codes. The window backend maps its own codes onto these; headless input
// scripts name them with keyName()/keyFromName().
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
    Count
};

std::string_view keyName(Key key);
std::optional<Key> keyFromName(std::string_view name);

}  // namespace ts
