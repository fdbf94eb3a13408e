// Loading a scene from its file: reading, templates and sections laid out, objects built and
// checked. TS_BENCH_SCENES names another scenes folder to compare against (its templates folder
// beside it).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/components.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"

namespace ts {
namespace {

void BM_LoadScene(benchmark::State& state, const char* name) {
    registerAllComponents();
    std::filesystem::path scenes = gameDataFolder() / "scenes";
    if (const char* other = std::getenv("TS_BENCH_SCENES")) scenes = other;
    const auto path = scenes / (std::string(name) + ".json");
    size_t objects = 0;
    for (auto _ : state) {
        auto r = loadSceneFile(path, name, scenes.parent_path() / "templates");
        if (!r.scene) {
            state.SkipWithError(r.message().c_str());
            return;
        }
        objects = r.scene->objectCount();
        benchmark::DoNotOptimize(r.scene);
    }
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK_CAPTURE(BM_LoadScene, city, "Game Play City")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadScene, test_ground, "Test Ground")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadScene, selection, "Selection")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadScene, village, "Game Play village")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ts
