#pragma once
// The UI pictures the game draws itself rather than shipping art: the steering wheel, the arrows
// and the pedals of the touch controls, and the grade's star. They are white with alpha, so the UI
// colour tints them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ts::gfx {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // top row first
    bool tiles = false;              // repeats across a surface (the world's pictures)
    std::uint8_t alpha(int x, int y) const { return rgba[(std::size_t(y) * width + x) * 4 + 3]; }
};

// The picture drawn for a sprite name: "steering_wheel.png" (a rim, three spokes and a hub, with a
// mark at the top of the rim so that a turn shows), "arrow_left.png", "arrow_right.png",
// "pedal_gas.png", "pedal_brake.png", "star.png" (a grade's star), all 256x256; nothing for any
// other name.
// The world kit's pictures (world_pictures.cpp) come after these.
std::optional<Picture> builtInPicture(const std::string& name);

// The world's tiling pictures, mipmapped like any texture: facades of one storey and one window
// bay ("kit_shop.png", "kit_flats.png", "kit_brick.png", "kit_office.png", "kit_house.png",
// "kit_cottage.png", "kit_timber.png", "kit_warehouse.png", "kit_dock.png"), roofs
// ("kit_roof_tiles.png", "kit_roof_slate.png"), "kit_kerb.png", "kit_paving.png", "kit_hedge.png",
// "kit_leaves.png", "kit_bark.png", "kit_fence_panel.png" and "kit_picket.png". Their rows run from the bottom up,
// as a box face maps v upwards.
std::optional<Picture> worldPicture(const std::string& name);

}  // namespace ts::gfx
