// Each shipped level (the argument) played headless by the autopilot from its start, as
// `tightspot --headless --autopilot` runs it: 1/60 s frames, no window, nothing drawn. `rtf` is the
// real-time factor, simulated seconds per second of wall time; `world_rtf` is the physics world's
// own, its steps alone timed inside the same frames, and `per_world` the engine frame divided by the
// world's step: what the engine costs on top of the physics. Pin it to one core:
//   taskset -c 3 level_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <iterator>
#include <string>

#include "app/components.h"
#include "city_run.h"
#include "platform/audio/synth.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/bodies.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// `mode` indexes bench::kModes; the level is the argument.
void headless(benchmark::State& state, size_t mode) {
    ts::registerAllComponents();
    ts::preloadBuiltinClips();  // as the game does at its start, not when a level first plays them
    ts::installPrefs(ts::PreferenceStore::openInMemory());
    ts::prefs().setString(ts::keys::Mode, ts::bench::kModes[mode].mode);
    ts::prefs().setInt(ts::keys::Level, int(state.range(0)));
    ts::JsonSceneSource source(ts::gameDataFolder() / "scenes");
    ts::Engine engine;
    if (const std::string failed =
            ts::bench::startWithAutopilot(engine, source, ts::bench::kModes[mode].scene);
        !failed.empty()) {
        state.SkipWithError(failed.c_str());
        return;
    }
    ts::Scene* scene = engine.scene();
    const ts::PhysicsWorld& world = scene->system<ts::PhysicsSystem>().world();
    const double worldBefore = world.stepSeconds();
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) engine.frame(kFrame);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double simulated = double(state.iterations()) * kFrame;
    state.counters["rtf"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    if (engine.scene() != scene) return state.SkipWithError("the level left its scene");
    const double worldSeconds = world.stepSeconds() - worldBefore;
    state.counters["world_rtf"] = simulated / worldSeconds;
    state.counters["per_world"] = wall / worldSeconds;
    ts::installPrefs(nullptr);
}

// 20 s of play: the start panel, the drive and the parking of every level of every mode
// (BM_CityHeadless/<level>, BM_VillageHeadless/<level>, BM_TownHeadless/<level>).
const bool kRegistered = [] {
    for (size_t mode = 0; mode < std::size(ts::bench::kModes); ++mode) {
        const std::string name = std::string("BM_") + ts::bench::kModes[mode].name + "Headless";
        benchmark::RegisterBenchmark(name.c_str(), [mode](benchmark::State& s) { headless(s, mode); })
            ->DenseRange(1, ts::bench::kModes[mode].levels)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->Iterations(1200);
    }
    return true;
}();

}  // namespace
