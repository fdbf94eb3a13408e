#pragma once
// The UI pictures the game draws itself rather than shipping art: the steering wheel, the arrows
// and the pedals of the touch controls. They are white with alpha, so the UI colour tints them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ts::gfx {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // top row first
    std::uint8_t alpha(int x, int y) const { return rgba[(std::size_t(y) * width + x) * 4 + 3]; }
};

// The picture drawn for a sprite name: "steering_wheel.png" (a rim, three spokes and a hub, with a
// mark at the top of the rim so that a turn shows), "arrow_left.png", "arrow_right.png",
// "pedal_gas.png", "pedal_brake.png", all 256x256; nothing for any other name.
std::optional<Picture> builtInPicture(const std::string& name);

}  // namespace ts::gfx
