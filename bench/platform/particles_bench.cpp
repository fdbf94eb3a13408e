// One 1/60 s step of a full weather volume, as a drawn frame pays it, and the one-off fill of weather
// that comes into view.
#include <benchmark/benchmark.h>

#include "platform/render/particles.h"

namespace {

ts::EmitterSettings settingsOf(int effect) {
    return effect == 0 ? ts::EmitterSettings::rain() : ts::EmitterSettings::snow();
}

// Argument: 0 rain, 1 snow.
void BM_WeatherStep(benchmark::State& state) {
    ts::ParticleEmitter e(settingsOf(int(state.range(0))), 1);
    for (int i = 0; i < 60 * 15; ++i) e.update(1.0f / 60);  // past the fill
    for (auto _ : state) {
        e.update(1.0f / 60);
        benchmark::DoNotOptimize(e.particles().data());
    }
    state.counters["particles"] = double(e.particles().size());
}

void BM_WeatherPrewarm(benchmark::State& state) {
    ts::ParticleEmitter e(settingsOf(int(state.range(0))), 1);
    for (auto _ : state) {
        e.prewarm();
        benchmark::DoNotOptimize(e.particles().data());
    }
    state.counters["particles"] = double(e.particles().size());
}

BENCHMARK(BM_WeatherStep)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WeatherPrewarm)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace
