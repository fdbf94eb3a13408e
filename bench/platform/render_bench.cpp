// Frame time of the demo parking lot with ~320 lit, shadowed boxes and the HUD at 1280x720.
// Needs a display; run under Xvfb:
//   LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1280x720x24" render_bench
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <optional>

#include "support/demo_scene.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"

namespace {

// Members are destroyed in reverse order, so the assets and the renderer go while the window with
// its GL context still exists.
struct Device {
    std::unique_ptr<ts::gfx::Window> window;
    std::unique_ptr<ts::gfx::Renderer> renderer;
    ts::gfx::demo::DemoAssets assets;
    std::string error;
};

// Built on the first call and shared by all the benchmarks here. A failure leaves the renderer
// null and the reason in `error`, so callers test the renderer before using it.
Device& device() {
    static Device d = [] {
        Device dev;
        ts::gfx::WindowConfig config;
        // With vsync on, swapBuffers would wait for the display and the result would be its
        // refresh rate.
        config.vsync = false;
        dev.window = ts::gfx::Window::create(config, &dev.error);
        if (dev.window) dev.renderer = ts::gfx::Renderer::create(&dev.error);
        if (dev.renderer)
            dev.assets = ts::gfx::demo::loadDemoAssets(*dev.renderer, "/usr/share/fonts/truetype/dejavu");
        return dev;
    }();
    return d;
}

// Runs the timed frames for one setting. Without a quality the renderer keeps the settings it
// already has, which is how BM_FrameHighShadowTaps gets its own in. The first argument is the
// number of crates.
void frames(benchmark::State& state, std::optional<ts::gfx::Quality> quality, ts::gfx::demo::Weather weather) {
    Device& d = device();
    if (!d.renderer) {
        state.SkipWithError(("no GL device: " + d.error).c_str());
        return;
    }
    if (quality) d.renderer->setQuality(*quality);
    const int crates = int(state.range(0));
    ts::ParticleEmitter rain(ts::EmitterSettings::rain(), 1);
    float t = 0;
    auto frame = [&] {
        d.window->pollEvents();
        ts::gfx::RenderList list = ts::gfx::demo::demoScene(d.assets, 1280, 720, crates, weather, t);
        if (weather == ts::gfx::demo::Weather::Rain) {
            rain.follow(list.camera.position);
            rain.update(1 / 60.f);
            list.particles.push_back({ts::ParticleLook::RainStreak, rain.particles()});
        }
        ts::gfx::demo::addDemoHud(list, d.assets, 1280, 720, t);
        d.renderer->render(list, d.window->width(), d.window->height());
        d.window->swapBuffers();
        glFinish();  // count the rasterising, not just the queueing
        // Scene time moves by a fixed 1/60 s per frame however long the frame took, so a slow
        // machine draws the same sequence of frames as a fast one.
        t += 1 / 60.f;
    };
    for (int i = 0; i < 30; ++i) frame();  // past the shader builds and the first shadow maps
    for (auto _ : state) frame();
    // kIsRate divides by the elapsed time: 120 frames in 2 s report 60.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["instances"] = d.renderer->stats().instances;
    state.counters["draws"] = d.renderer->stats().drawCalls;
    state.counters["triangles"] = d.renderer->stats().triangles;
}

void BM_FrameHigh(benchmark::State& s) {
    frames(s, ts::gfx::Quality::High, ts::gfx::demo::Weather::Sunny);
}
void BM_FrameMedium(benchmark::State& s) {
    frames(s, ts::gfx::Quality::Medium, ts::gfx::demo::Weather::Sunny);
}
void BM_FrameLow(benchmark::State& s) {
    frames(s, ts::gfx::Quality::Low, ts::gfx::demo::Weather::Sunny);
}
void BM_FrameHighRain(benchmark::State& s) {
    frames(s, ts::gfx::Quality::High, ts::gfx::demo::Weather::Rain);
}

// High with the shadow lookups and map size varied, to see what softer shadows cost.
void BM_FrameHighShadowTaps(benchmark::State& s) {
    Device& d = device();
    ts::gfx::QualitySettings q = ts::gfx::qualitySettings(ts::gfx::Quality::High);
    q.shadowTaps = int(s.range(1));
    // No taps means no shadow lookups, so the map is dropped too, whatever size the row names.
    q.shadowMapSize = q.shadowTaps == 0 ? 0 : int(s.range(2));
    // Must come before frames(), which is passed no quality and so leaves these settings alone.
    // Without a device it is skipped, and frames() reports the error.
    if (d.renderer) d.renderer->setQualitySettings(q);
    frames(s, std::nullopt, ts::gfx::demo::Weather::Sunny);
}

// Real time, because the rasterising may run on other threads or on the GPU, where the CPU time of
// this thread would miss it.
BENCHMARK(BM_FrameHigh)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameMedium)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameLow)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameHighRain)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each row is crates, shadow taps and shadow map size.
BENCHMARK(BM_FrameHighShadowTaps)
    ->Args({300, 0, 0})
    ->Args({300, 1, 512})
    ->Args({300, 1, 1024})
    ->Args({300, 4, 1024})
    ->Args({300, 4, 2048})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
