/*
 * Builds a fixed picture for the renderer: a parking lot with a car, and a HUD laid over it.
 * loadDemoAssets uploads the meshes, a generated ground texture and two fonts; demoScene places
 * them in a new RenderList for a given weather, crate count and time; addDemoHud then appends
 * panels and text to that list. The assets are ids handed out by one Renderer, so the list belongs
 * with that same renderer. Nothing is remembered between calls and the texture's noise has a fixed
 * seed, so equal arguments give an equal list.
 */
#include "support/demo_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/gtc/matrix_transform.hpp>

namespace ts::gfx::demo {
namespace {

// Takes a colour packed as 0xRRGGBB and scales each byte to 0..1 with no gamma step: 0xFF7A1A
// gives about (1, 0.48, 0.10).
glm::vec3 hex(unsigned rgb) {
    return {float((rgb >> 16) & 255) / 255.f, float((rgb >> 8) & 255) / 255.f, float(rgb & 255) / 255.f};
}
glm::vec4 hexA(unsigned rgb, float a) {
    return {hex(rgb), a};
}

TextureId makeAsphalt(Renderer& r) {
    // Fine grain with faint larger patches, so the ground reads as a surface and not a flat colour.
    const int n = 128;
    std::vector<std::uint8_t> px(n * n * 4);
    std::uint32_t s = 12345;
    auto rnd = [&] {
        // A linear congruential generator that relies on unsigned wrap-around. The low bits of
        // such a generator repeat quickly, so they are dropped; the 24 left fit a float exactly,
        // and dividing by 2^24 gives a value from 0 up to but not including 1.
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / 16777216.0f;
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float patch = 0.5f + 0.5f * std::sin(x * 0.098f) * std::cos(y * 0.147f + std::sin(x * 0.05f));
            // The patch adds 0 to 0.04 and the grain up to 0.0175 either way, so v stays between
            // about 0.48 and 0.56 and the bytes between 123 and 142. The clamp matters only if
            // these amounts grow.
            float v = 0.5f + 0.04f * patch + 0.035f * (rnd() - 0.5f);
            std::uint8_t c = std::uint8_t(std::clamp(v, 0.f, 1.f) * 255);
            std::uint8_t* p = &px[(y * n + x) * 4];
            p[0] = c, p[1] = c, p[2] = std::uint8_t(std::min(255, c + 4)), p[3] = 255;
        }
    return r.createTexture(n, n, px.data());
}

// Applied to a point, the scale comes first, then the turn about the vertical axis, then the move.
// A size is therefore given along the object's own axes, and a parent matrix can be multiplied in
// front, as the car does.
glm::mat4 trs(glm::vec3 t, float yawDeg, glm::vec3 s) {
    glm::mat4 m = glm::translate(glm::mat4(1), t);
    m = glm::rotate(m, glm::radians(yawDeg), glm::vec3(0, 1, 0));
    return glm::scale(m, s);
}

}  // namespace

DemoAssets loadDemoAssets(Renderer& r, const std::filesystem::path& fontDir) {
    DemoAssets a;
    a.box = r.mesh(MeshShape::box());
    a.plane = r.mesh(MeshShape::plane());
    // These sizes and the positions in demoScene depend on each other. The cabin is 1.62 wide, so
    // its side reaches 0.81, and the glass centred at 0.815 stands just proud of it. A resized
    // mesh needs its parts moved too.
    a.body = r.mesh(MeshShape::roundedBox({1.9f, 0.62f, 4.3f}, 0.24f));
    a.cabin = r.mesh(MeshShape::roundedBox({1.62f, 0.58f, 2.3f}, 0.2f));
    a.wheel = r.mesh(MeshShape::wheel(0.36f, 0.28f));
    a.cone = r.mesh(MeshShape::capsule(0.18f, 0.7f));
    a.lamp = r.mesh(MeshShape::sphere(16));
    a.asphalt = makeAsphalt(r);
    a.font = r.loadFont(fontDir / "DejaVuSans.ttf");
    a.bold = r.loadFont(fontDir / "DejaVuSans-Bold.ttf");
    return a;
}

RenderList demoScene(const DemoAssets& a, int width, int height, int crates, Weather weather, float t) {
    (void)width;
    (void)height;
    RenderList list;
    list.camera.position = {7.0f, 3.4f, -8.5f};
    list.camera.target = {0.2f, 1.1f, 2.0f};
    list.sun.direction = {0.75f, -0.6f, 0.25f};
    list.camera.fovYDegrees = 55;
    // Sunny keeps the list's default sky, fog and sun colour. The other weathers share one dim,
    // bluish light that also replaces the sun direction set above; only the sky and the fog
    // distance tell Night from the rest. The fog takes the horizon's colour so that far ground
    // fades into the sky.
    if (weather != Weather::Sunny) {
        list.sky.kind = weather == Weather::Night ? SkyKind::Night : SkyKind::Gradient;
        list.sky.zenith = weather == Weather::Night ? hex(0x0B1230) : hex(0x59626E);
        list.sky.horizon = weather == Weather::Night ? hex(0x26304F) : hex(0x9AA3AD);
        list.sun.direction = {0.3f, -0.8f, 0.5f};
        list.sun.colour = hex(0xB8C6E8);
        list.sun.intensity = 0.45f;
        list.sun.ambientSky = hex(0x6A7AA0);
        list.sun.ambientIntensity = 0.35f;
        list.fog.colour = list.sky.horizon;
        list.fog.end = weather == Weather::Night ? 160.f : 90.f;
    }

    // The returned pointer reaches into list.items, which may move when it grows, so it is good
    // only until the next add. Callers finish changing the material before adding anything else.
    auto add = [&](MeshId mesh, glm::mat4 m, glm::vec3 colour, TextureId tex = 0, bool casts = true) {
        DrawItem it;
        it.mesh = mesh;
        it.transform = m;
        it.material.colour = glm::vec4(colour, 1);
        it.material.texture = tex;
        it.castsShadow = casts;
        list.items.push_back(it);
        return &list.items.back().material;
    };
    // Ground and the bay.
    add(a.plane, trs({0, 0, 0}, 0, {240, 1, 240}), hex(0xFFFFFF), a.asphalt, false)->uvScale = {60, 60};
    // The paint is 0.02 thick and centred at 0.01, so its top lies just above the ground and does
    // not flicker against it. The lines stand at x 2.6 and 5.4.
    for (float x : {-1.4f, 1.4f})
        add(a.box, trs({x + 4.0f, 0.01f, 4.5f}, 0, {0.12f, 0.02f, 5.2f}), hex(0xF2F2F2), 0, false);
    add(a.box, trs({4.0f, 0.01f, 7.05f}, 0, {2.9f, 0.02f, 0.12f}), hex(0xF2F2F2), 0, false);
    // Kerb and walls.
    add(a.box, trs({0, 0.5f, 11}, 0, {24, 1, 0.6f}), hex(0xD9D4C7));
    add(a.box, trs({-8, 0.9f, 3}, 0, {0.6f, 1.8f, 16}), hex(0xE3DCCB));
    // Crates around the lot.
    const unsigned palette[] = {0x2D7FF9, 0xFFB400, 0x30A46C, 0xE5484D, 0xF5F7FA};
    for (int i = 0; i < crates; ++i) {
        int row = i / 20, col = i % 20;
        glm::vec3 p(-22.0f + col * 2.2f, 0.45f, 14.0f + row * 2.2f);
        // The first six crates leave the grid for a stack three wide and two high: crate 4 goes to
        // column 1 of the upper layer, at x -4.2 and height 1.35. Their places in the grid stay
        // empty.
        if (i < 6) p = {-5.5f + (i % 3) * 1.3f, 0.45f + (i / 3) * 0.9f, 5.5f - (i % 2) * 0.2f};
        // The turn is scattered but repeatable, from -15 to 14 degrees: crate 1 gets 37 % 30 - 15
        // = -8.
        add(a.box, trs(p, float((i * 37) % 30) - 15.f, glm::vec3(0.9f)), hex(palette[i % 5]));
    }
    // Cones along the lane.
    for (int i = 0; i < 4; ++i) {
        add(a.cone, trs({1.6f, 0.35f, -1.5f + i * 2.2f}, 0, glm::vec3(1)), hex(0xFF7A1A));
        add(a.box, trs({1.6f, 0.02f, -1.5f + i * 2.2f}, 0, {0.5f, 0.04f, 0.5f}), hex(0x2A2A2A));
    }
    // The car: body, cabin with dark glass, wheels with rims, lamps.
    const glm::vec3 car(-1.4f, 0, 1.2f);
    // The car sways between 9 and 15 degrees as t runs. The other parts are placed in the car's
    // own space and multiplied by base, so they turn with it.
    const float yaw = 12.0f + 3.0f * std::sin(t);
    glm::mat4 base = trs(car, yaw, glm::vec3(1));
    add(a.body, base * trs({0, 0.68f, 0}, 0, glm::vec3(1)), hex(0xE5484D));
    add(a.cabin, base * trs({0, 1.2f, -0.25f}, 0, glm::vec3(1)), hex(0xE5484D));
    const glm::vec3 glass = hex(0x1B2633);
    for (float x : {-0.815f, 0.815f})
        add(a.box, base * trs({x, 1.24f, -0.25f}, 0, {0.02f, 0.3f, 1.75f}), glass);
    for (float z : {-1.405f, 0.905f}) add(a.box, base * trs({0, 1.24f, z}, 0, {1.3f, 0.3f, 0.02f}), glass);
    for (float x : {-0.86f, 0.86f})
        for (float z : {-1.35f, 1.4f})
            add(a.wheel, base * trs({x, 0.36f, z}, 0, glm::vec3(1)), hex(0xFFFFFF));
    for (float x : {-0.62f, 0.62f}) {
        Material* m = add(a.lamp, base * trs({x, 0.78f, 2.13f}, 0, {0.32f, 0.14f, 0.08f}), hex(0xFFF6D8));
        m->emission = true;
        m->emissionColour = weather == Weather::Sunny ? hex(0x8C8670) : hex(0xFFF1C0);
        Material* tail = add(a.lamp, base * trs({x, 0.8f, -2.13f}, 0, {0.3f, 0.12f, 0.08f}), hex(0xB0161C));
        tail->emission = true;
        tail->emissionColour = hex(0x801010);
    }
    // A parking marker over the bay.
    WorldSprite marker;
    marker.position = {4.0f, 2.4f + 0.15f * std::sin(t * 2), 4.5f};
    marker.size = {0.7f, 0.7f};
    marker.tint = hexA(0x30A46C, 0.9f);
    list.sprites.push_back(marker);
    return list;
}

// Sizes are given for a screen 1080 high and follow the height alone, so a wider window does not
// stretch the panel. At 720 high the scale is 2/3 and the 520 by 200 panel becomes about 347 by
// 133.
PanelRect demoPanelRect(int width, int height) {
    float s = float(height) / 1080.0f;
    (void)width;
    return {40 * s, 40 * s, 520 * s, 200 * s};
}

// Elements are appended from back to front, which is why the timer's pill goes in ahead of its
// text. Positions from the right or bottom edge subtract a scaled distance from the real width or
// height.
void addDemoHud(RenderList& list, const DemoAssets& a, int width, int height, float t) {
    const float s = float(height) / 1080.0f;  // reference canvas 1920x1080
    PanelRect p = demoPanelRect(width, height);
    UiRect panel;
    panel.position = {p.x, p.y};
    panel.size = {p.w, p.h};
    panel.colour = hexA(0x141A22, 0.85f);
    panel.cornerRadius = 16 * s;
    list.ui.push_back(panel);

    UiText title;
    title.text = "Level 3 · City";
    title.font = a.bold;
    title.pixelSize = 44 * s;
    title.colour = glm::vec4(hex(0xF5F7FA), 1);
    title.position = {p.x + 28 * s, p.y + 22 * s};
    title.size = {p.w - 56 * s, 60 * s};
    list.ui.push_back(title);

    UiText sub = title;
    sub.text = "Park inside the green bay";
    sub.font = a.font;
    sub.pixelSize = 30 * s;
    sub.colour = glm::vec4(hex(0x9BA6B2), 1);
    sub.position.y += 64 * s;
    list.ui.push_back(sub);

    // Parking bar.
    UiRect track;
    track.position = {p.x + 28 * s, p.y + p.h - 52 * s};
    track.size = {p.w - 56 * s, 22 * s};
    track.colour = hexA(0x2A3340, 1);
    track.cornerRadius = 11 * s;
    list.ui.push_back(track);
    // The same rectangle as the track, filled to 62 percent, so the track shows through where the
    // bar ends.
    UiRect bar = track;
    bar.colour = hexA(0x30A46C, 1);
    bar.fill = 0.62f;
    list.ui.push_back(bar);

    // Timer, top centre, tabular digits.
    UiText timer;
    // Counts down from 95 in whole steps: t = 0 shows 01:35 and t = 30.5 shows 01:05.
    int secs = 95 - int(t);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", secs / 60, secs % 60);
    timer.text = buf;
    timer.font = a.bold;
    timer.pixelSize = 56 * s;
    timer.colour = glm::vec4(hex(0xF5F7FA), 1);
    timer.position = {float(width) * 0.5f - 200 * s, 30 * s};
    timer.size = {400 * s, 80 * s};
    timer.hAlign = HAlign::Center;
    timer.vAlign = VAlign::Middle;
    UiRect pill;
    pill.position = {float(width) * 0.5f - 130 * s, 30 * s};
    pill.size = {260 * s, 80 * s};
    pill.colour = hexA(0x141A22, 0.85f);
    pill.cornerRadius = 40 * s;
    list.ui.push_back(pill);
    list.ui.push_back(timer);

    // Pause button and a radial gauge, right side.
    UiRect gaugeBack;
    gaugeBack.size = {120 * s, 120 * s};
    gaugeBack.position = {float(width) - 160 * s, float(height) - 160 * s};
    gaugeBack.colour = hexA(0x141A22, 0.85f);
    // Half the side, which rounds the square into a disc. The pill above does the same with half
    // its height.
    gaugeBack.cornerRadius = 60 * s;
    list.ui.push_back(gaugeBack);
    UiRect gauge = gaugeBack;
    gauge.colour = hexA(0xFFB400, 1);
    gauge.fill = 0.7f;
    gauge.fillMethod = FillMethod::Radial360;
    // Moving by 10 and shrinking by 20 keeps the gauge centred, 100 across in a backing of 120.
    // The hole does the same with 26 and 52, which leaves 68 and so a ring 16 wide.
    gauge.position += glm::vec2(10 * s);
    gauge.size -= glm::vec2(20 * s);
    list.ui.push_back(gauge);
    UiRect hole = gaugeBack;
    hole.position += glm::vec2(26 * s);
    hole.size -= glm::vec2(52 * s);
    hole.colour = hexA(0x141A22, 1);
    list.ui.push_back(hole);

    UiRect pause;
    pause.size = {96 * s, 96 * s};
    pause.position = {float(width) - 136 * s, 40 * s};
    pause.colour = hexA(0xFFB400, 1);
    pause.cornerRadius = 16 * s;
    list.ui.push_back(pause);
    // Two bars 12 wide at 30 and 54 leave 30 free on both sides of the 96 button; 28 above and
    // below centres their height of 40.
    for (float dx : {30.f, 54.f}) {
        UiRect barp;
        barp.size = {12 * s, 40 * s};
        barp.position = pause.position + glm::vec2(dx * s, 28 * s);
        barp.colour = hexA(0x1E1E1E, 1);
        barp.cornerRadius = 3 * s;
        list.ui.push_back(barp);
    }
}

}  // namespace ts::gfx::demo
