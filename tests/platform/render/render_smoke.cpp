// Renders the demo parking scene under a real (software) GL context, writes PNGs and checks that
// they show a frame: sky above, ground below, the HUD panel where it was put, readable variety.
//   render_smoke <font dir> <output dir>
//   render_smoke --no-display   (window creation must fail cleanly without a display)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/log.h"
#include "platform/render/game_resources.h"
#include "platform/render/particles.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"
#include "support/demo_scene.h"

namespace {

// Counts failed checks over the whole run. Nothing resets it, and both main and noDisplay turn it
// into the exit status.
int failures = 0;
// A failed check is printed and counted but does not stop the run, so code that depends on an
// earlier result still has to test for it, as the size tests before pixel reads do.
void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

// A decoded picture with four bytes per pixel and the top row first. Width and height of 0 with no
// pixels stand for a file that could not be read.
struct Image {
    int w = 0, h = 0;
    std::vector<std::uint8_t> px;
    // There is no bounds check, so x and y must lie inside the picture. At width 1280, pixel (640,
    // 150) starts at byte (150 * 1280 + 640) * 4 = 770560.
    const std::uint8_t* at(int x, int y) const { return &px[(std::size_t(y) * w + x) * 4]; }
    // Whole-number brightness from 0 to 255, weighted 3:6:1 for red, green and blue. Pure green
    // gives 153 and pure blue only 25, so a saturated blue counts as dark here.
    int luma(int x, int y) const {
        const auto* p = at(x, y);
        return (p[0] * 3 + p[1] * 6 + p[2]) / 10;
    }
};

// Reads back the written file rather than the GL buffer: the PNG is what we promise.
Image readPng(const std::filesystem::path& path) {
    Image img;
    int n = 0;
    // Asking for 4 channels makes stb expand any file to RGBA, which the fixed stride of 4 in at()
    // relies on. The file's own channel count lands in n and is not needed.
    unsigned char* data = stbi_load(path.string().c_str(), &img.w, &img.h, &n, 4);
    if (data) {
        // The pixels are copied before stb's buffer is freed, so the Image owns its data.
        img.px.assign(data, data + std::size_t(img.w) * img.h * 4);
        stbi_image_free(data);
    }
    return img;
}

// Where the ray through a window pixel meets the ground (y = 0), for the camera of `list`.
glm::vec3 groundUnder(const ts::gfx::RenderList& list, int W, int H, int x, int y) {
    const ts::gfx::Camera& c = list.camera;
    const glm::mat4 view = glm::lookAt(c.position, c.target, c.up);
    const glm::mat4 proj =
        glm::perspective(glm::radians(c.fovYDegrees), float(W) / float(H), c.nearPlane, c.farPlane);
    const glm::vec4 viewport(0, 0, W, H);
    // Window rows count down from the top but GL's viewport counts up from the bottom, hence H - 1
    // - y: row 0 of 720 becomes 719. Depth 0 gives the point on the near plane and depth 1 the one
    // on the far plane.
    const glm::vec3 a = glm::unProject(glm::vec3(x, H - 1 - y, 0), view, proj, viewport);
    const glm::vec3 b = glm::unProject(glm::vec3(x, H - 1 - y, 1), view, proj, viewport);
    // Solves for height 0 along the line from a to b: with a.y = 2 and b.y = -6 the factor is 2 /
    // 8 = 0.25, and 2 - 8 * 0.25 = 0. The pixel must lie below the horizon, as a level ray divides
    // by zero and a rising one gives a point behind the camera.
    return a + (b - a) * (a.y / (a.y - b.y));
}

// Draws one frame and returns its pixels. They are read before the swap because GL does not
// promise what the back buffer holds afterwards.
std::vector<std::uint8_t> drawn(ts::gfx::Renderer& r, ts::gfx::Window& w, const ts::gfx::RenderList& list) {
    r.render(list, w.width(), w.height());
    std::vector<std::uint8_t> px = r.readPixels(nullptr, nullptr);
    w.swapBuffers();
    return px;
}

// The same weights as Image::luma, for raw RGBA pixels whose rows are W wide. The caller must make
// sure the buffer reaches (x, y).
int luma(const std::vector<std::uint8_t>& px, int W, int x, int y) {
    const std::uint8_t* p = &px[(std::size_t(y) * W + x) * 4];
    return (p[0] * 3 + p[1] * 6 + p[2]) / 10;
}

// Looks at every third pixel both ways, 427 * 240 for a 1280x720 frame, and keeps six bits per
// channel so that near shades count once: 200 and 203 both become 50. An image that failed to load
// gives 0.
std::size_t distinctColours(const Image& img) {
    std::set<std::uint32_t> seen;
    for (int y = 0; y < img.h; y += 3)
        for (int x = 0; x < img.w; x += 3) {
            const auto* p = img.at(x, y);
            seen.insert((p[0] >> 2) << 12 | (p[1] >> 2) << 6 | (p[2] >> 2));
        }
    return seen.size();
}

// Both display variables have to go and the x11 driver has to be named before the window is
// created. Naming the driver keeps SDL from falling back to one that works without a display.
int noDisplay() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::string why;
    auto w = ts::gfx::Window::create({}, &why);
    check(w == nullptr, "no window without a display");
    check(!why.empty(), "a reason is given: " + why);
    return failures == 0 ? 0 : 1;
}

}  // namespace

// Returns 0 when every check passed, 1 when a check failed or there is no window or renderer, and
// 2 for wrong arguments.
int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--no-display") return noDisplay();
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_smoke <font dir> <output dir>\n");
        return 2;
    }
    const std::filesystem::path fontDir = argv[1], outDir = argv[2];
    std::filesystem::create_directories(outDir);
    const int W = 1280, H = 720;

    std::string why;
    ts::gfx::WindowConfig config;
    // Without vsync the swaps need not wait for the screen's refresh.
    config.vsync = false;
    auto window = ts::gfx::Window::create(config, &why);
    if (!window) {
        std::fprintf(stderr, "no window: %s\n", why.c_str());
        return 1;
    }
    std::printf("GL renderer: %s\n", window->glRendererName().c_str());
    // The renderer needs the GL context that comes with the window, so the window is made first.
    // Locals are destroyed in reverse order, so the renderer also goes while the window still
    // exists.
    auto renderer = ts::gfx::Renderer::create(&why);
    if (!renderer) {
        std::fprintf(stderr, "no renderer: %s\n", why.c_str());
        return 1;
    }
    // The two shapes are built separately, so equal ids mean the mesh is looked up by its shape
    // and not by the object passed in.
    check(renderer->mesh(ts::gfx::MeshShape::box()) == renderer->mesh(ts::gfx::MeshShape::box()),
          "meshes are shared");
    {
        // The capture has to exist before the load for the message to land in it. The load must
        // also hand back a nonzero id even though the file is absent.
        ts::LogCapture log;
        const auto missing = outDir / "no-such-texture.png";
        ts::gfx::TextureId t = renderer->loadTexture(missing);
        check(t != 0 && log.contains("Texture not found: " + missing.string()),
              "missing texture logged with path");
    }

    // Loaded once and used by every scene below, so the assets are tied to this renderer.
    ts::gfx::demo::DemoAssets assets = ts::gfx::demo::loadDemoAssets(*renderer, fontDir);

    // Sunny, High quality.
    renderer->setQuality(ts::gfx::Quality::High);
    // Scene time runs 0, 1/60, 2/60 and only the third frame is written out. The unshadowed frame
    // further down uses the same 2/60 so that the two pictures can be compared pixel by pixel.
    for (int frame = 0; frame < 3; ++frame) {
        window->pollEvents();
        ts::gfx::RenderList list =
            ts::gfx::demo::demoScene(assets, W, H, 24, ts::gfx::demo::Weather::Sunny, frame / 60.f);
        ts::gfx::demo::addDemoHud(list, assets, W, H, frame / 60.f);
        renderer->render(list, window->width(), window->height());
        if (frame == 2) check(renderer->screenshot(outDir / "render_smoke.png"), "screenshot written");
        window->swapBuffers();
    }
    // The stats describe the last frame rendered. More than 40 instances in fewer than 30 draw
    // calls cannot be reached with one call per instance.
    check(renderer->stats().instances > 40 && renderer->stats().drawCalls < 30,
          "instancing batches the scene");
    {
        // Once uploaded, an atlas keeps its glyphs for layout but not its bitmap.
        const float px = 44 * H / 1080.f;  // the HUD title's size
        // At 720 lines the size is 44 * 720 / 1080 = 29.33, and the comparison atlas below is
        // built at the rounded 29. Inside this block the name hides the drawn() helper.
        const ts::FontAtlas& drawn = renderer->fontAtlas(assets.font, px);
        const auto font = ts::Font::load(fontDir / "DejaVuSans.ttf");
        const ts::FontAtlas fresh(*font, std::round(px));
        // The fresh atlas is the control: it still has its bitmap, so the empty one shows what the
        // renderer did and not what every atlas looks like.
        check(drawn.pixels().empty() && !fresh.pixels().empty(), "an uploaded atlas holds no CPU bitmap");
        check(drawn.width() == fresh.width() &&
                  ts::measureText(drawn, "Level 12").width == ts::measureText(fresh, "Level 12").width,
              "an uploaded atlas still measures text");
    }
    Image img = readPng(outDir / "render_smoke.png");
    check(img.w == W && img.h == H, "png is 1280x720");
    // The samples below are placed for a 1280x720 picture and at() does not check bounds, so a
    // missing or wrongly sized file skips them. The check above has already counted that failure.
    if (img.w == W && img.h == H) {
        check(distinctColours(img) > 300,
              "many distinct colours (" + std::to_string(distinctColours(img)) + ")");
        const auto* sky = img.at(W / 2, 150);
        check(sky[2] > sky[0] + 20 && sky[2] > 150, "sky at the top is bright blue");
        const ts::gfx::demo::PanelRect p = ts::gfx::demo::demoPanelRect(W, H);
        // Inside the panel below the subtitle, above the bar: the dark panel colour over the scene.
        int px = int(p.x + p.w * 0.8f), py = int(p.y + p.h * 0.62f);
        // The point is 80% across and 62% down the panel. Its brightness is also the reference for
        // the samples outside the panel and at its corner.
        const auto* c = img.at(px, py);
        check(img.luma(px, py) < 60 && c[2] >= c[0], "panel pixel is dark blue-grey");
        check(img.luma(int(p.x + p.w + 12), py) > img.luma(px, py) + 40,
              "outside the panel is the lit scene");
        // Text: bright glyph pixels inside the title's line of the panel.
        int bright = 0;
        // Each comparison adds 0 or 1, so this counts the pixels brighter than 200 in the title's
        // strip, kept 10 pixels in from the panel's sides.
        for (int y = int(p.y + 10); y < int(p.y + 55); ++y)
            for (int x = int(p.x + 10); x < int(p.x + p.w - 10); ++x) bright += img.luma(x, y) > 200;
        check(bright > 200, "title text is drawn (" + std::to_string(bright) + " bright pixels)");
        // Rounded corner: the very corner pixel is not panel-dark.
        check(img.luma(int(p.x) + 1, int(p.y) + 1) > img.luma(px, py) + 30, "panel corners are rounded");
        // The parking bar: green left of its fill, track colour right of it.
        int by = int(p.y + p.h - 52 * H / 1080.f + 6);
        // Both samples share one row, about 29 pixels above the panel's bottom edge (34.67 - 6).
        // They sit at 30% and 85% of the panel's width, so the fill has to end somewhere between
        // them.
        const auto* green = img.at(int(p.x + p.w * 0.3f), by);
        const auto* track = img.at(int(p.x + p.w * 0.85f), by);
        check(green[1] > green[0] + 40 && track[1] < 90, "parking bar fill is cut at its amount");
        // The radial gauge is filled clockwise from the top to 70%: its right side is lit, its left not.
        const float u = H / 1080.f;
        // At 720 lines this puts the gauge's centre at about (1213, 653) and its ring 28 pixels
        // out. Clockwise from the top, the right side is reached at 25% and the left at 75%, so a
        // 70% fill lights the first and not the second.
        const int gx = int(W - 100 * u), gy = int(H - 100 * u), ring = int(42 * u);
        const auto* right = img.at(gx + ring, gy);
        check(right[0] > 200 && right[1] > 140 && right[2] < 90, "radial gauge filled on its right");
        check(img.luma(gx - ring, gy) < 60, "radial gauge empty on its left");
    }

    // The same frame without shadows: the shadowed ground is what got darker.
    {
        // Starts from the High settings and changes only the shadow map, so that shadows are the
        // one difference from the first picture.
        ts::gfx::QualitySettings flat = ts::gfx::qualitySettings(ts::gfx::Quality::High);
        flat.shadowMapSize = 0;
        renderer->setQualitySettings(flat);
        ts::gfx::RenderList list =
            ts::gfx::demo::demoScene(assets, W, H, 24, ts::gfx::demo::Weather::Sunny, 2 / 60.f);
        ts::gfx::demo::addDemoHud(list, assets, W, H, 2 / 60.f);
        renderer->render(list, W, H);
        check(renderer->screenshot(outDir / "render_smoke_unshadowed.png"), "unshadowed screenshot written");
        window->swapBuffers();
        Image flatImg = readPng(outDir / "render_smoke_unshadowed.png");
        // If either picture is missing both counts stay 0 and the check below fails, since 0 > 0
        // is false. Otherwise rows 360 to 598 and every second column give 120 * 640 = 76800
        // samples.
        int darker = 0, ground = 0;
        if (flatImg.w == W && img.w == W)
            for (int y = H / 2; y < H - 120; y += 2)
                for (int x = 0; x < W; x += 2) {
                    ++ground;
                    darker += img.luma(x, y) + 25 < flatImg.luma(x, y);
                }
        // Of 76800 samples, more than 768 and fewer than 38400 must be darker. The upper bound
        // rejects a frame that is simply darker all over.
        check(darker > ground / 100 && darker < ground / 2, "shadows darken some of the ground (" +
                                                                std::to_string(darker) + " of " +
                                                                std::to_string(ground) + ")");
        // The scenes that follow rely on High being back in force.
        renderer->setQuality(ts::gfx::Quality::High);
    }

    // Into the sun: a small bright disc over a blue sky.
    {
        ts::gfx::RenderList list =
            ts::gfx::demo::demoScene(assets, W, H, 0, ts::gfx::demo::Weather::Sunny, 0);
        // Clouds could cover the disc or whiten the sky beside it, and both samples need a clear
        // sky.
        list.sky.cloudCover = 0;
        list.camera.position = {0, 2, 0};
        // The sun's direction is the way its light travels, so looking against it puts the disc at
        // the centre of the picture.
        list.camera.target = list.camera.position - glm::normalize(list.sun.direction) * 10.0f;
        renderer->render(list, W, H);
        check(renderer->screenshot(outDir / "render_smoke_sun.png"), "sun screenshot written");
        window->swapBuffers();
        Image sun = readPng(outDir / "render_smoke_sun.png");
        if (sun.w == W) {
            check(sun.luma(W / 2, H / 2) > 240, "the sun's disc is bright at its centre");
            // 70 pixels below the centre must already be blue, which limits how far the disc and
            // any glow may spread.
            const auto* beside = sun.at(W / 2, H / 2 + 70);
            check(beside[2] > beside[0] + 20, "the sky just beside the disc is blue");
        }
    }

    // A square turned by 30 degrees, and a second camera's view shown in a rect: the turned square
    // covers what it covers turned, and the view comes out upright (sky above, ground below).
    {
        ts::gfx::RenderList list =
            ts::gfx::demo::demoScene(assets, W, H, 0, ts::gfx::demo::Weather::Sunny, 0);
        const float a = glm::radians(30.0f);
        // ax and ay are the square's own x and y directions on the screen, of unit length and at
        // right angles. Since y runs down the screen, a positive angle turns the square clockwise.
        const glm::vec2 centre(640, 360), ax(std::cos(a), std::sin(a)), ay(-std::sin(a), std::cos(a));
        const glm::vec2 wheelCentre(1100, 170);  // over the sky
        ts::gfx::UiRect square;
        square.size = {200, 200};
        square.axisX = ax;
        square.axisY = ay;
        // The position is where the local (0, 0) corner lands, so half the size is taken off along
        // each turned axis to keep the middle at the centre. Here that corner is at about (603,
        // 223).
        square.position = centre - ax * 100.0f - ay * 100.0f;
        square.colour = {1, 0, 0, 1};
        list.ui.emplace_back(square);
        // The steering wheel picture, as an Image naming "steering_wheel.png" gets it, turned too.
        ts::gfx::GameResources resources(*renderer);
        // Copying the square keeps its turned axes, so the wheel has the same 30 degrees. Its
        // size, place, colour and texture are then replaced.
        ts::gfx::UiRect wheel = square;
        wheel.size = {256, 256};
        wheel.position = wheelCentre - ax * 128.0f - ay * 128.0f;
        wheel.colour = {1, 1, 1, 1};
        wheel.texture = resources.texture("steering_wheel.png");
        list.ui.emplace_back(wheel);
        ts::gfx::CameraView view;
        view.camera.position = {0, 1.5f, -20};
        view.camera.target = {0, 0.6f, 0};
        view.width = 256;
        view.height = 128;
        // This one id links the two halves: the view is rendered into it, and the rect below shows
        // it as its texture. View and rect are both 256x128, so the picture is shown at its own
        // size.
        view.target = renderer->viewTarget();
        list.views.push_back(view);
        ts::gfx::UiRect shown;
        shown.position = {40, 540};
        shown.size = {256, 128};
        shown.texture = view.target;
        // The v range runs from 1 down to 0 because a texture GL has rendered into starts with its
        // bottom row. Without the flip the sky would be at the bottom.
        shown.uv = {0, 1, 1, 0};
        list.ui.emplace_back(shown);
        renderer->render(list, W, H);
        check(renderer->screenshot(outDir / "render_smoke_turned.png"), "turned UI screenshot written");
        window->swapBuffers();
        Image turned = readPng(outDir / "render_smoke_turned.png");
        if (turned.w == W) {
            auto red = [&](glm::vec2 p) {
                const auto* c = turned.at(int(p.x), int(p.y));
                return c[0] > 200 && c[1] < 60 && c[2] < 60;
            };
            // Local (90, 90) lies outside the upright square, local (90, -90) turned lies inside it.
            const glm::vec2 turnedOnly = centre + ax * 90.0f + ay * 90.0f;
            const glm::vec2 uprightOnly = centre + glm::vec2(90, -90);
            // The turned corner lands at about (673, 483), 123 pixels below the centre and so
            // outside an upright square, which reaches only 100.
            check(red(turnedOnly) && std::abs(turnedOnly.y - centre.y) > 100,
                  "the turned square covers its turned corner");
            // The offset (90, -90) measured along the turned axes is about (33, -123). The second
            // part is beyond 100, so the turned square must leave this pixel alone.
            check(!red(uprightOnly) && std::abs(glm::dot(uprightOnly - centre, ax)) < 100 &&
                      std::abs(glm::dot(uprightOnly - centre, ay)) > 100,
                  "and not the upright square's corner");
            check(red(centre), "the turned square covers its centre");
            // Halfway out along its left spoke, turned, is white; where that spoke would be upright is sky.
            auto white = [&](glm::vec2 p) {
                const auto* c = turned.at(int(p.x), int(p.y));
                return c[0] > 220 && c[1] > 220 && c[2] > 220;
            };
            // The point is 65 pixels left and 7 down in the wheel's own frame. The next check uses
            // the same offset without the turn, so a wheel drawn upright cannot pass both.
            check(white(wheelCentre + ax * -65.0f + ay * 7.0f), "the wheel's left spoke turns with it");
            check(!white(wheelCentre + glm::vec2(-65, 7)), "and is not where it stands upright");
            // Both points lie about 108 pixels from the wheel's centre: one straight along its x
            // axis, the other at (73, -80), where the root of 73² + 80² is 108.3.
            check(white(wheelCentre + ax * 108.0f) && white(wheelCentre - ay * 80.0f + ax * 73.0f),
                  "the wheel's rim is drawn");
            // Samples the middle column of the shown view, 12 and 116 rows down its 128, so both
            // stay clear of the edges.
            const auto* top = turned.at(40 + 128, 540 + 12);
            const auto* bottom = turned.at(40 + 128, 540 + 116);
            check(top[2] > top[0] + 20 && top[2] > 150, "the camera view shows sky at its top");
            // Ground is tested as not passing the sky test above, with a brightness limit so that
            // a blank white view fails too.
            check(!(bottom[2] > bottom[0] + 20 && bottom[2] > 150) && turned.luma(40 + 128, 540 + 116) < 200,
                  "and ground at its bottom");
        }
    }

    // Rain at night with sparks, Low quality (scaled 3D frame, no shadows).
    renderer->setQuality(ts::gfx::Quality::Low);
    // The emitters live outside the loop because the particles have to build up from frame to
    // frame, while the render list is made anew each time.
    ts::ParticleEmitter rain(ts::EmitterSettings::rain(), 11);
    ts::ParticleEmitter sparks(ts::EmitterSettings::sparks(), 12);
    for (int frame = 0; frame < 30; ++frame) {
        window->pollEvents();
        ts::gfx::RenderList list =
            ts::gfx::demo::demoScene(assets, W, H, 24, ts::gfx::demo::Weather::Rain, frame / 60.f);
        // The emitter is moved to this frame's camera before it is stepped, so the update works
        // from the current position.
        rain.follow(list.camera.position);
        rain.update(1 / 30.f);
        // Bursts come at frames 0, 10 and 20. By the written frame 29 the last one has had ten
        // updates of 1/60, so it is a sixth of a second old.
        if (frame % 10 == 0) sparks.burst({-1.4f, 0.5f, 3.4f}, 40, {0.5f, 1, 1});
        sparks.update(1 / 60.f);
        list.particles.push_back({ts::ParticleLook::RainStreak, rain.particles()});
        list.particles.push_back({ts::ParticleLook::Spark, sparks.particles()});
        ts::gfx::demo::addDemoHud(list, assets, W, H, frame / 60.f);
        renderer->render(list, window->width(), window->height());
        if (frame == 29)
            check(renderer->screenshot(outDir / "render_smoke_rain.png"), "rain screenshot written");
        window->swapBuffers();
    }
    Image rainImg = readPng(outDir / "render_smoke_rain.png");
    check(rainImg.w == W && distinctColours(rainImg) > 100, "rain frame is not blank");
    // Both pictures are needed, as the rainy sky is judged against the sunny one at the same
    // pixel.
    if (rainImg.w == W && img.w == W)
        check(rainImg.luma(W / 2, 150) < img.luma(W / 2, 150), "rain sky is darker");

    // Night and snow, Medium.
    renderer->setQuality(ts::gfx::Quality::Medium);
    ts::ParticleEmitter snow(ts::EmitterSettings::snow(), 13);
    for (int frame = 0; frame < 30; ++frame) {
        ts::gfx::RenderList list =
            ts::gfx::demo::demoScene(assets, W, H, 24, ts::gfx::demo::Weather::Night, frame / 60.f);
        snow.follow(list.camera.position);
        // Steps of 1/10 give the snow three seconds of movement in 30 frames, while the scene's
        // own time moves on by only half a second.
        snow.update(1 / 10.f);
        list.particles.push_back({ts::ParticleLook::SnowFlake, snow.particles()});
        ts::gfx::demo::addDemoHud(list, assets, W, H, 0);
        renderer->render(list, window->width(), window->height());
        if (frame == 29)
            check(renderer->screenshot(outDir / "render_smoke_night.png"), "night screenshot written");
        window->swapBuffers();
    }
    Image night = readPng(outDir / "render_smoke_night.png");
    check(night.w == W && distinctColours(night) > 100, "night frame is not blank");

    // Lamps at night light the ground near them and nothing past their range, at High and at Low.
    for (auto quality : {ts::gfx::Quality::High, ts::gfx::Quality::Low}) {
        renderer->setQuality(quality);
        const std::string name = quality == ts::gfx::Quality::High ? "High" : "Low";
        ts::gfx::RenderList list =
            ts::gfx::demo::demoScene(assets, W, H, 24, ts::gfx::demo::Weather::Night, 0);
        // The lamp goes over the ground at pixel (320, 540). The far point starts on the same row
        // in column 960.
        const int lx = W / 4, ly = H * 3 / 4, fx = W * 3 / 4;
        const glm::vec3 under = groundUnder(list, W, H, lx, ly);
        // Up the screen until the ground there is well out of the lamp's reach.
        int fy = H * 3 / 4;
        while (fy > H / 2 && glm::length(groundUnder(list, W, H, fx, fy) - under) < 16) fy -= 10;
        // The climb stops at 16 from the lamp's foot or at mid-screen, whichever comes first, so
        // the distance is measured again and must still exceed 14.
        const glm::vec3 far = groundUnder(list, W, H, fx, fy);
        check(glm::length(far - under) > 14, "the far point is out of the lamp's reach (" +
                                                 std::to_string(glm::length(far - under)) + " m)");
        drawn(*renderer, *window, list);
        // The pixels kept for a comparison come from the second draw of a list; those of the first
        // are dropped. The other scenes below follow the same pattern.
        const std::vector<std::uint8_t> dark = drawn(*renderer, *window, list);
        // Added only after the dark frame is taken, so the lamp, 5 above the ground, is the one
        // difference between the two.
        list.lights.push_back({under + glm::vec3(0, 5, 0), {1.0f, 0.8f, 0.55f}, 1.6f, 12});
        drawn(*renderer, *window, list);
        renderer->render(list, W, H);
        renderer->screenshot(outDir / ("render_smoke_lamp" + name + ".png"));
        window->swapBuffers();
        const std::vector<std::uint8_t> lit = drawn(*renderer, *window, list);
        if (!dark.empty() && dark.size() == lit.size()) {
            check(luma(lit, W, lx, ly) > luma(dark, W, lx, ly) + 25,
                  name + ": the ground under the lamp is lit (" + std::to_string(luma(dark, W, lx, ly)) +
                      " -> " + std::to_string(luma(lit, W, lx, ly)) + ")");
            // A difference of 1 is let through as rounding.
            check(std::abs(luma(lit, W, fx, fy) - luma(dark, W, fx, fy)) <= 1,
                  name + ": the ground beyond its range is not");
        }
    }
    // The loop ends on Low, and the scenes below need High again.
    renderer->setQuality(ts::gfx::Quality::High);

    // What no camera sees is not drawn, and the frame is the same to the bit without it: crates far
    // behind the camera, out of the shadow's box too.
    {
        ts::gfx::RenderList list =
            ts::gfx::demo::demoScene(assets, W, H, 24, ts::gfx::demo::Weather::Sunny, 0);
        drawn(*renderer, *window, list);
        const std::vector<std::uint8_t> plain = drawn(*renderer, *window, list);
        const int plainInstances = renderer->stats().instances;
        // Points from the target to the camera, so adding multiples of it to the camera's position
        // goes further behind it: the crates stand 60 to 109 away.
        const glm::vec3 back = glm::normalize(list.camera.position - list.camera.target);
        // Held by value: the pushes below may reallocate the list, which would leave a reference
        // into it dangling.
        const ts::gfx::DrawItem crate = list.items.back();
        for (int i = 0; i < 50; ++i) {
            ts::gfx::DrawItem far = crate;
            far.transform = glm::translate(glm::mat4(1), list.camera.position + back * (60.0f + float(i)));
            list.items.push_back(far);
        }
        drawn(*renderer, *window, list);
        const std::vector<std::uint8_t> more = drawn(*renderer, *window, list);
        // The instance count must match exactly, but culled is only a lower bound because the
        // scene itself may already have items out of view.
        check(renderer->stats().instances == plainInstances && renderer->stats().culled >= 50,
              "crates behind the camera are culled (" + std::to_string(renderer->stats().culled) + ")");
        check(more == plain, "and the frame is the same without them");
    }

    // A caster the camera does not see still throws its shadow into the view: the shadow pass
    // draws only what the view can look up and culls closed shapes' back faces, and neither may
    // lose it. A tall crate behind the camera, the light travelling the way the camera looks.
    {
        ts::gfx::RenderList list =
            ts::gfx::demo::demoScene(assets, W, H, 24, ts::gfx::demo::Weather::Sunny, 0);
        const glm::vec3 look = list.camera.target - list.camera.position;
        // Dropping the height keeps the direction level, so the crate can be moved back from the
        // camera without rising or sinking.
        const glm::vec3 ahead = glm::normalize(glm::vec3(look.x, 0, look.z));
        const glm::vec3 at = groundUnder(list, W, H, W / 2, H - 20);
        const ts::gfx::DrawItem crate = list.items.back();
        // The first pass sends the light the way the camera looks, so the shadow falls into view.
        // The second turns it round and is the control.
        for (float towards : {1.0f, -1.0f}) {
            // The light drops 1.2 for every 1 it travels forward, so something 20 high throws a
            // shadow 20 / 1.2 = 16.7 long. From 6 behind the camera, that reaches about 10.7 in
            // front of it.
            list.sun.direction = glm::normalize(ahead * towards - glm::vec3(0, 1.2f, 0));
            drawn(*renderer, *window, list);
            const std::vector<std::uint8_t> without = drawn(*renderer, *window, list);
            // The stats are overwritten by each render, so the figures without the crate are saved
            // before the next draw.
            const int culled = renderer->stats().culled, casters = renderer->stats().shadowCasters;
            // Working on a copy keeps the crate out of list, which the second pass uses again for
            // its own frame without it.
            ts::gfx::RenderList behind = list;
            ts::gfx::DrawItem tall = crate;
            tall.castsShadow = true;
            const glm::vec3 base = list.camera.position - ahead * 6.0f;
            // The scale is applied before the move, so the height of 20 does not stretch the
            // offset. A unit shape centred on its origin then spans 0 to 20.
            tall.transform = glm::scale(glm::translate(glm::mat4(1), {base.x, 10.0f, base.z}), {3, 20, 3});
            behind.items.push_back(tall);
            drawn(*renderer, *window, behind);
            const std::vector<std::uint8_t> with = drawn(*renderer, *window, behind);
            check(renderer->stats().culled == culled + 1,
                  "the crate behind the camera is out of view (culled " + std::to_string(culled) + " -> " +
                      std::to_string(renderer->stats().culled) + ")");
            // Thrown away from the view, it is not even drawn into the map.
            const int drawnCasters = renderer->stats().shadowCasters;
            check(drawnCasters == casters + (towards > 0 ? 1 : 0),
                  std::string(towards > 0 ? "it is drawn into the shadow map "
                                          : "it is not drawn into the shadow map ") +
                      "(casters " + std::to_string(casters) + " -> " + std::to_string(drawnCasters) + ")");
            // Pixels of different sizes cannot be compared, so only the checks on counts are made
            // in that case.
            if (with.size() != without.size()) continue;
            // The same pixel whose ground point was worked out as at, low in the picture and so
            // close to the camera, where the shadow should reach.
            const int x = W / 2, y = H - 20;
            if (towards > 0)
                check(luma(with, W, x, y) + 25 < luma(without, W, x, y),
                      "its shadow falls on the ground in view (" + std::to_string(luma(without, W, x, y)) +
                          " -> " + std::to_string(luma(with, W, x, y)) + " at " +
                          std::to_string(glm::length(at - base)) + " m)");
            else
                check(with == without, "thrown away from the view, the frame is the same without it");
        }
    }

    // The collider view: wires over the frame, green for solids and amber for triggers.
    {
        ts::gfx::RenderList list =
            ts::gfx::demo::demoScene(assets, W, H, 24, ts::gfx::demo::Weather::Sunny, 0);
        drawn(*renderer, *window, list);
        const std::vector<std::uint8_t> plain = drawn(*renderer, *window, list);
        const glm::vec3 at = groundUnder(list, W, H, W / 2, H * 2 / 3);
        for (bool trigger : {false, true}) {
            // A fresh copy for each colour, so the green box is gone when the amber one is drawn.
            ts::gfx::RenderList shown = list;
            ts::gfx::ColliderOverlay box;
            // The box is 2 high with its centre 1.2 up, so it spans 0.2 to 2.2 and its lower wires
            // stay clear of the ground.
            box.centre = at + glm::vec3(0, 1.2f, 0);
            box.size = {4, 2, 4};
            box.trigger = trigger;
            shown.colliders.push_back(box);
            const std::vector<std::uint8_t> wires = drawn(*renderer, *window, shown);
            int changed = 0, coloured = 0;
            // With buffers of different sizes the loop does not run at all, and the zero count
            // then fails the check.
            for (std::size_t i = 0; i + 3 < wires.size() && wires.size() == plain.size(); i += 4) {
                // Green is compared because it is strong in both wire colours. Smaller changes are
                // not counted as wire.
                if (std::abs(int(wires[i + 1]) - int(plain[i + 1])) < 40) continue;
                ++changed;
                const int r = wires[i], g = wires[i + 1], b = wires[i + 2];
                // Amber needs red and green both well above blue, and green needs to lead both
                // others. A pixel such as (230, 160, 40) passes the first test and fails the
                // second, so neither colour can stand in for the other.
                coloured += trigger ? (r > b + 60 && g > b + 30) : (g > r + 40 && g > b + 40);
            }
            // A third of the changed pixels may miss the colour, which leaves room for wire
            // blended with the scene: 600 changed pixels need more than 400 coloured ones.
            check(changed > 300 && coloured > changed * 2 / 3,
                  std::string(trigger ? "a trigger" : "a solid") + " collider is drawn in its colour (" +
                      std::to_string(coloured) + " of " + std::to_string(changed) + " pixels)");
        }
    }

    std::printf("%s\n", failures == 0 ? "render smoke passed" : "render smoke FAILED");
    return failures == 0 ? 0 : 1;
}
