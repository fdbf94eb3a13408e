#pragma once
// A small parking scene built straight into a RenderList: the smoke test and the benchmark draw it,
// and it doubles as an example of filling a render list.
#include <filesystem>

#include "platform/render/renderer.h"

namespace ts::gfx::demo {

struct DemoAssets {
    MeshId box = 0, plane = 0, body = 0, cabin = 0, wheel = 0, cone = 0, lamp = 0;
    TextureId asphalt = 0;
    FontId font = 0, bold = 0;
};

enum class Weather { Sunny, Night, Rain, Snow };

DemoAssets loadDemoAssets(Renderer& renderer, const std::filesystem::path& fontDir);
// `crates` extra boxes are laid out in rows beside the bay (the benchmark asks for ~300).
RenderList demoScene(const DemoAssets& assets, int width, int height, int crates, Weather weather,
                     float timeSeconds);
// The HUD: a rounded panel with a title and a timer, a parking bar and a radial gauge.
void addDemoHud(RenderList& list, const DemoAssets& assets, int width, int height, float timeSeconds);

// Where addDemoHud puts its panel, for checks on the image.
struct PanelRect {
    float x, y, w, h;
};
PanelRect demoPanelRect(int width, int height);

}  // namespace ts::gfx::demo
