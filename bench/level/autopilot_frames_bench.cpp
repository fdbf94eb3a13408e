// Each city level (the argument) played headless by the autopilot until it ends, every frame timed:
// the slowest frame against the median shows whether anything stalls one, the slowest of the frames
// that planned whether planning does. The runs are repeatable, so each frame is taken as its fastest
// of the repetitions, which keeps the host's interruptions out. Pin it to one core:
//   taskset -c 14 autopilot_frames_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/components.h"
#include "city_run.h"
#include "level/game_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kMostFrames = 90 * 60;

void BM_AutopilotFrames(benchmark::State& state) {
    ts::registerAllComponents();
    ts::setLogConsole(ts::LogConsole::None);  // the autopilot's lines would time the terminal
    ts::installPrefs(ts::PreferenceStore::openInMemory());
    ts::prefs().setInt(ts::keys::Level, int(state.range(0)));
    ts::JsonSceneSource source(ts::gameDataFolder() / "scenes");
    std::vector<double> fastest;  // of each frame
    std::vector<bool> planned;    // whether the autopilot planned in it
    bool won = true, repeatable = true;
    for (auto _ : state) {
        ts::Engine engine;
        if (const std::string failed = ts::bench::startCityWithAutopilot(engine, source); !failed.empty()) {
            state.SkipWithError(failed.c_str());
            return;
        }
        engine.frame(kFrame);  // the scene's first frame wakes and starts everything
        ts::GameManager* gm = ts::GameManager::Instance();
        const ts::Autopilot& pilot = *engine.scene()->findComponent<ts::Autopilot>();
        const bool first = fastest.empty();
        size_t n = 0;
        for (; !gm->ended() && n < kMostFrames; ++n) {
            const auto t0 = std::chrono::steady_clock::now();
            engine.frame(kFrame);
            const double us =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            if (first) {
                fastest.push_back(us);
                planned.push_back(pilot.planWork() > 0);
            } else if (n < fastest.size()) {
                fastest[n] = std::min(fastest[n], us);
                repeatable = repeatable && planned[n] == (pilot.planWork() > 0);
            }
        }
        won = won && gm->ended();
        repeatable = repeatable && n == fastest.size();
    }
    if (!repeatable) state.SkipWithError("the runs differ");
    std::vector<double> sorted = fastest;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    const auto slowest = std::max_element(fastest.begin(), fastest.end());
    double slowestPlanning = 0.0, firstPlanning = 0.0;
    int planning = 0;
    for (size_t k = 0; k < fastest.size(); ++k) {
        if (!planned[k]) continue;
        if (planning++ == 0)
            firstPlanning = fastest[k];  // also the level's first frames under way
        else
            slowestPlanning = std::max(slowestPlanning, fastest[k]);
    }
    state.counters["frames"] = double(fastest.size());
    state.counters["median_us"] = median;
    state.counters["slowest_us"] = *slowest;
    state.counters["slowest_at"] = double(slowest - fastest.begin());
    state.counters["planning_frames"] = planning;
    state.counters["first_planning_us"] = firstPlanning;
    state.counters["slowest_planning_us"] = slowestPlanning;
    state.counters["won"] = won ? 1.0 : 0.0;
    ts::installPrefs(nullptr);
}

// Every city level, from the start panel to the end of the parking, five times.
BENCHMARK(BM_AutopilotFrames)->DenseRange(1, 15)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
