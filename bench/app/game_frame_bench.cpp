// Whole frames of each shipped level as the player sees it at 1280x720: the engine frame with the
// autopilot driving, the render list, the GL frame, the swap and a glFinish. Each frame is timed on its
// own, so besides the mean the run reports the median, the 99th percentile and their ratio: a
// hitch every second hides in a mean but not in p99. Needs a display:
//   LP_NUM_THREADS=2 taskset -c 0,1 xvfb-run -a -s "-screen 0 1280x720x24" game_frame_bench
// The level is warmed up as the game's window does it, before its first frame; TS_NO_WARMUP=1 leaves
// that out, to see what it saves. TS_FRAME_TIMES=<file> appends one line per timed frame: benchmark, frame,
// engine, render list, GL frame, swap and finish (ms) and page faults, to see which part a slow frame spent
// its time in. TS_BENCH_SHOT=<file.png> writes a run's last frame. BM_City, BM_Village and BM_Town
// take every shipped level at High (/0) and Low (/1); TS_BENCH_FRAMES sets the frames timed a level.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/components.h"
#include "city_run.h"
#include "level/level_manager.h"
#include "platform/audio/synth.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/bodies.h"
#include "platform/prefs/prefs.h"
#include "platform/render/drawables.h"
#include "platform/render/game_resources.h"
#include "platform/render/renderer.h"
#include "platform/render/scene_view.h"
#include "platform/render/window.h"
#include "progress/preference_keys.h"

namespace {

using Clock = std::chrono::steady_clock;

long minorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The value below which a share `q` of the sorted times lies (nearest rank).
double percentile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    const auto rank = std::size_t(std::max(0.0, q * double(sorted.size()) - 1e-9));
    return sorted[std::min(rank, sorted.size() - 1)];
}

// `rearView`: as the level has it (the first three seconds), or held shown or hidden throughout.
enum class RearView { AsPlayed, Shown, Hidden };

// `mode` indexes bench::kModes; the level is the first argument.
void levelFrames(benchmark::State& state, ts::QualityLevel level, RearView rearView = RearView::AsPlayed,
                 size_t mode = 0) {
    ts::registerAllComponents();
    ts::preloadBuiltinClips();  // as the game does at its start, not when a level first plays them
    ts::installPrefs(ts::PreferenceStore::openInMemory());
    ts::prefs().setString(ts::keys::Mode, ts::bench::kModes[mode].mode);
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
    renderer->setQualitySettings(ts::gfx::qualitySettings(level));
    ts::gfx::GameResources resources(*renderer);
    ts::JsonSceneSource source(ts::gameDataFolder() / "scenes");
    ts::Engine engine;
    if (const std::string failed =
            ts::bench::startWithAutopilot(engine, source, ts::bench::kModes[mode].scene);
        !failed.empty()) {
        state.SkipWithError(failed.c_str());
        return;
    }
    std::FILE* log = nullptr;
    if (const char* path = std::getenv("TS_FRAME_TIMES"); path && *path) log = std::fopen(path, "a");
    const std::string run =
        std::string(ts::bench::kModes[mode].mode) + (rearView != RearView::AsPlayed    ? "RearView"
                                                     : level == ts::QualityLevel::High ? "High"
                                                                                       : "Low");
    ts::gfx::RenderList list;
    const glm::vec2 screen(float(window->width()), float(window->height()));
    std::vector<double> times;
    times.reserve(std::size_t(state.max_iterations));
    const char* noWarmUp = std::getenv("TS_NO_WARMUP");
    bool warm = noWarmUp && *noWarmUp == '1';
    const char* shot = nullptr;  // written before the swap of the next frame
    auto frame = [&](bool timed) {
        const long faults0 = minorFaults();
        const Clock::time_point t0 = Clock::now();
        window->pollEvents();
        engine.frame(1.0f / 60.0f);
        if (ts::UIManager* ui = ts::UIManager::Instance(); ui && rearView != RearView::AsPlayed)
            rearView == RearView::Shown ? ui->ShowRearView() : ui->HideRearView();
        if (!warm) {
            warm = true;
            ts::buildWarmUpList(*engine.scene(), screen, resources, list);
            renderer->warmUp(list, window->width(), window->height());
        }
        const Clock::time_point t1 = Clock::now();
        ts::buildRenderList(*engine.scene(), screen, resources, list);
        const Clock::time_point t2 = Clock::now();
        renderer->render(list, window->width(), window->height());
        const Clock::time_point t3 = Clock::now();
        if (shot) renderer->screenshot(shot);
        window->swapBuffers();
        glFinish();  // count the rasterising, not just the queueing
        const Clock::time_point t4 = Clock::now();
        if (!timed) return;
        times.push_back(ms(t0, t4));
        if (log)
            std::fprintf(log, "%s/%d %zu %.3f %.3f %.3f %.3f %ld\n", run.c_str(), int(state.range(0)),
                         times.size(), ms(t0, t1), ms(t1, t2), ms(t2, t3), ms(t3, t4),
                         minorFaults() - faults0);
    };
    frame(false);
    const ts::gfx::FirstUses afterFirst = renderer->firstUses();
    for (int i = 1; i < 90; ++i) frame(false);  // past the start panel's slide and the shader builds
    const long faults0 = minorFaults();
    for (auto _ : state) frame(true);
    const long faults = minorFaults() - faults0;
    if (const char* path = std::getenv("TS_BENCH_SHOT"); path && *path) {
        shot = path;
        frame(false);
    }
    if (log) std::fclose(log);
    std::sort(times.begin(), times.end());
    const double median = percentile(times, 0.5), p99 = percentile(times, 0.99);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = p99;
    state.counters["p99/median"] = median > 0 ? p99 / median : 0;
    state.counters["faults/frame"] = double(faults) / double(std::max<std::size_t>(1, times.size()));
    state.counters["instances"] = renderer->stats().instances;
    state.counters["triangles"] = renderer->stats().triangles;
    state.counters["draws"] = renderer->stats().drawCalls;
    state.counters["casters"] = renderer->stats().shadowCasters;
    state.counters["shadow_texels"] = renderer->stats().shadowTexels;
    state.counters["culled"] = renderer->stats().culled;
    state.counters["lamps"] = double(list.lights.size());
    state.counters["views"] = double(list.views.size());
    // Drawn, baked, uploaded or built for the first time after the level's first frame.
    const ts::gfx::FirstUses& now = renderer->firstUses();
    state.counters["first_uses"] =
        double(now.programs - afterFirst.programs + now.states - afterFirst.states + now.atlases -
               afterFirst.atlases + now.textures - afterFirst.textures + now.targets - afterFirst.targets);
    ts::installPrefs(nullptr);
}

// Every shipped level of each mode (the first argument) at High (second argument 0) or Low (1):
// BM_City, BM_Village and BM_Town.
// The rear view's cost: city level (the first argument) at High with the panel held hidden (0) or
// shown (1).
void BM_CityRearView(benchmark::State& s) {
    levelFrames(s, ts::QualityLevel::High, s.range(1) ? RearView::Shown : RearView::Hidden);
}

// TS_BENCH_FRAMES timed frames a level (default 600: ten seconds of driving, the stretch where the
// autopilot manoeuvres into the bay); fewer make a sweep of all seventy levels short enough to run.
int framesPerLevel() {
    const char* n = std::getenv("TS_BENCH_FRAMES");
    const int frames = n ? std::atoi(n) : 0;
    return frames > 0 ? frames : 600;
}

const bool kLevelsRegistered = [] {
    for (size_t mode = 0; mode < std::size(ts::bench::kModes); ++mode) {
        const std::string name = std::string("BM_") + ts::bench::kModes[mode].name;
        auto* b = benchmark::RegisterBenchmark(name.c_str(), [mode](benchmark::State& s) {
            levelFrames(s, s.range(1) ? ts::QualityLevel::Low : ts::QualityLevel::High, RearView::AsPlayed,
                        mode);
        });
        for (int level = 1; level <= ts::bench::kModes[mode].levels; ++level)
            for (int quality : {0, 1}) b->Args({level, quality});
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(framesPerLevel());
    }
    return true;
}();
BENCHMARK(BM_CityRearView)
    ->ArgsProduct({{1, 3, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(300);

}  // namespace
