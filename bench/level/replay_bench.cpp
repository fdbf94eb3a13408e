// What recording costs and how fast a replay plays: a city level (the first argument) driven by
// the autopilot from its start until it is won, headless on 1/60 s frames, played plainly (/0),
// with the run recorded (/1), and played back from that recording (/2). Only the frames are timed,
// not the loading; `us/frame` is the figure to compare. Pin it to one core:
//   taskset -c 3 replay_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "app/components.h"
#include "city_run.h"
#include "level/game_manager.h"
#include "level/replay_recorder.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kMostFrames = 120 * 60;

std::filesystem::path scratchFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ts-replay-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return std::filesystem::temp_directory_path();
    return tmpl;
}

// One run from the level's start until its result; the frames played, or -1 when it did not load.
int playRun(ts::JsonSceneSource& source, int level, ts::Replay* recorded, double* seconds) {
    ts::installPrefs(ts::PreferenceStore::openInMemory());
    ts::prefs().setString(ts::keys::Mode, ts::keys::CityMode);
    ts::prefs().setInt(ts::keys::Level, level);
    ts::Engine engine;
    engine.random().setSeed(1);
    std::optional<ts::ReplayRecorder> recorder;
    bool done = false;
    if (recorded)
        recorder.emplace(engine, [&](const ts::Replay& r) {
            *recorded = r;
            done = true;
        });
    if (!ts::bench::startCityWithAutopilot(engine, source).empty()) return -1;
    ts::GameManager* gm = ts::GameManager::Instance();
    int frames = 0;
    const auto began = std::chrono::steady_clock::now();
    for (; frames < kMostFrames && !done && !(gm && gm->ended()); ++frames) engine.frame(kFrame);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return frames;
}

int replayRun(ts::JsonSceneSource& source, const ts::Replay& replay, const std::filesystem::path& scratch,
              double* seconds) {
    ts::installPrefs(ts::PreferenceStore::openInMemory());
    ts::Engine engine;
    engine.setSceneSource(&source);
    ts::ReplayPlayer player(replay);
    std::string why;
    if (!player.start(engine, source, scratch, &why)) return -1;
    const auto began = std::chrono::steady_clock::now();
    const int frames = player.playRest(engine);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return player.mismatch(engine).empty() ? frames : -2;
}

void BM_Run(benchmark::State& state) {
    ts::registerAllComponents();
    const int level = int(state.range(0));
    const auto how = state.range(1);
    const std::filesystem::path scratch = scratchFolder();
    ts::setDataFolder(scratch);
    ts::JsonSceneSource source(ts::gameDataFolder() / "scenes");
    ts::Replay replay;
    double unused = 0;
    // Also the warm-up: the first run in a process synthesises the level's sounds.
    if (playRun(source, level, &replay, &unused) <= 0) return state.SkipWithError("no run to replay");
    int frames = 0;
    for (auto _ : state) {
        double seconds = 0;
        ts::Replay again;
        frames = how == 2 ? replayRun(source, replay, scratch / "play", &seconds)
                          : playRun(source, level, how == 1 ? &again : nullptr, &seconds);
        if (frames == -2) return state.SkipWithError("the replay ended elsewhere");
        if (frames <= 0) return state.SkipWithError("the level did not load");
        state.SetIterationTime(seconds / frames);
    }
    state.counters["frames"] = frames;
    ts::installPrefs(nullptr);
    ts::setDataFolder({});
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
}

BENCHMARK(BM_Run)
    ->ArgsProduct({{1, 5, 14}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
