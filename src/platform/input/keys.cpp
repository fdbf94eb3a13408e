/*
 * Turns key codes, pad buttons and pad axes into text names and back. Each name table is indexed
 * by its enum's numeric value, so one table serves both directions: printing is a bounds-checked
 * lookup, and parsing is a linear search whose index is cast back to the enum.
 */
#include "platform/input/keys.h"

#include <array>

namespace ts {
namespace {
// Entries must stand in the order of Key, because the position is the value: "Return" at index 1
// is Key::Return. A name missing at the end would compile and leave an empty entry.
constexpr std::array<std::string_view, static_cast<int>(Key::Count)> kNames = {
    "Unknown", "Return",    "Escape",     "Left",      "Right",     "Up",        "Down",     "Space",
    "W",       "A",         "S",          "D",         "Q",         "E",         "R",        "H",
    "C",       "P",         "TiltLeft",   "TiltRight", "F11",       "Backspace", "B",        "F",
    "G",       "I",         "J",          "K",         "L",         "M",         "N",        "O",
    "T",       "U",         "V",          "X",         "Y",         "Z",         "0",        "1",
    "2",       "3",         "4",          "5",         "6",         "7",         "8",        "9",
    "Tab",     "LeftShift", "RightShift", "LeftCtrl",  "RightCtrl", "LeftAlt",   "RightAlt", "F3"};

// clang-format off
constexpr std::array<std::string_view, static_cast<int>(PadButton::Count)> kButtons = {
    "A", "B", "X", "Y", "Back", "Start", "LeftStick", "RightStick", "LeftShoulder", "RightShoulder",
    "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};

constexpr std::array<std::string_view, static_cast<int>(PadAxis::Count)> kAxes = {
    "leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};
// clang-format on

template <class E, size_t N>
std::optional<E> find(const std::array<std::string_view, N>& names, std::string_view name, size_t from) {
    // The match is exact, including case, so "return" does not find "Return".
    for (size_t i = from; i < names.size(); ++i)
        if (names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}
}  // namespace

std::string_view keyName(Key key) {
    const auto i = static_cast<size_t>(key);
    return i < kNames.size() ? kNames[i] : "Unknown";
}

// The search starts at 1, so the text "Unknown" gives nothing instead of Key::Unknown.
std::optional<Key> keyFromName(std::string_view name) {
    return find<Key>(kNames, name, 1);
}

// Count or any value outside the table gives an empty name.
std::string_view padButtonName(PadButton b) {
    const auto i = static_cast<size_t>(b);
    return i < kButtons.size() ? kButtons[i] : "";
}

std::optional<PadButton> padButtonFromName(std::string_view name) {
    return find<PadButton>(kButtons, name, 0);
}

std::string_view padAxisName(PadAxis a) {
    const auto i = static_cast<size_t>(a);
    return i < kAxes.size() ? kAxes[i] : "";
}

std::optional<PadAxis> padAxisFromName(std::string_view name) {
    return find<PadAxis>(kAxes, name, 0);
}

}  // namespace ts
