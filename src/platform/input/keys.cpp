#include "platform/input/keys.h"

#include <array>

namespace ts {
namespace {
constexpr std::array<std::string_view, static_cast<int>(Key::Count)> kNames = {
    "Unknown", "Return", "Escape",   "Left",      "Right", "Up",       "Down", "Space",
    "W",       "A",      "S",        "D",         "Q",     "E",        "R",    "H",
    "C",       "P",      "TiltLeft", "TiltRight", "F11",   "Backspace"};
}

std::string_view keyName(Key key) {
    const auto i = static_cast<size_t>(key);
    return i < kNames.size() ? kNames[i] : "Unknown";
}

std::optional<Key> keyFromName(std::string_view name) {
    for (size_t i = 1; i < kNames.size(); ++i) {
        if (kNames[i] == name) return static_cast<Key>(i);
    }
    return std::nullopt;
}

}  // namespace ts
