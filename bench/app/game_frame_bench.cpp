// Whole frames of each city level (the argument) as the player sees it at 1280x720: the engine frame with the
// autopilot driving, the render list, the GL frame, the swap and a glFinish. Needs a display:
//   LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1280x720x24" taskset -c 0,1 game_frame_bench
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>

#include "app/components.h"
#include "city_run.h"
#include "level/level_manager.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/prefs/prefs.h"
#include "platform/render/drawables.h"
#include "platform/render/game_resources.h"
#include "platform/render/renderer.h"
#include "platform/render/scene_view.h"
#include "platform/render/window.h"
#include "progress/preference_keys.h"

namespace {

// `rearView`: as the level has it (the first three seconds), or held shown or hidden throughout.
enum class RearView { AsPlayed, Shown, Hidden };

void cityFrames(benchmark::State& state, ts::QualityLevel level, RearView rearView = RearView::AsPlayed) {
    ts::registerAllComponents();
    ts::installPrefs(ts::PreferenceStore::openInMemory());
    ts::prefs().setInt(ts::keys::Level, int(state.range(0)));
    ts::setQualityLevel(level);
    std::string error;
    ts::gfx::WindowConfig config;
    config.vsync = false;
    auto window = ts::gfx::Window::create(config, &error);
    auto renderer = window ? ts::gfx::Renderer::create(&error) : nullptr;
    if (!renderer) {
        state.SkipWithError(("no GL device: " + error).c_str());
        return;
    }
    renderer->setQuality(level == ts::QualityLevel::High ? ts::gfx::Quality::High : ts::gfx::Quality::Low);
    ts::gfx::GameResources resources(*renderer);
    ts::JsonSceneSource source(ts::gameDataFolder() / "scenes");
    ts::Engine engine;
    if (const std::string failed = ts::bench::startCityWithAutopilot(engine, source); !failed.empty()) {
        state.SkipWithError(failed.c_str());
        return;
    }
    ts::gfx::RenderList list;
    const glm::vec2 screen(float(window->width()), float(window->height()));
    auto frame = [&] {
        window->pollEvents();
        engine.frame(1.0f / 60.0f);
        if (ts::UIManager* ui = ts::UIManager::Instance(); ui && rearView != RearView::AsPlayed)
            rearView == RearView::Shown ? ui->ShowRearView() : ui->HideRearView();
        ts::buildRenderList(*engine.scene(), screen, resources, list);
        renderer->render(list, window->width(), window->height());
        window->swapBuffers();
        glFinish();  // count the rasterising, not just the queueing
    };
    for (int i = 0; i < 90; ++i) frame();  // past the start panel's slide and the shader builds
    for (auto _ : state) frame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["instances"] = renderer->stats().instances;
    state.counters["draws"] = renderer->stats().drawCalls;
    state.counters["views"] = double(list.views.size());
    ts::installPrefs(nullptr);
}

void BM_CityHigh(benchmark::State& s) {
    cityFrames(s, ts::QualityLevel::High);
}
void BM_CityLow(benchmark::State& s) {
    cityFrames(s, ts::QualityLevel::Low);
}

// The rear view's cost: level (the first argument) at High with the panel held hidden (0) or shown (1).
void BM_CityRearView(benchmark::State& s) {
    cityFrames(s, ts::QualityLevel::High, s.range(1) ? RearView::Shown : RearView::Hidden);
}

BENCHMARK(BM_CityRearView)
    ->ArgsProduct({{1, 3, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(300);
BENCHMARK(BM_CityHigh)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);
BENCHMARK(BM_CityLow)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

}  // namespace
