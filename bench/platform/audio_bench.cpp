#include <benchmark/benchmark.h>

#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/synth.h"

namespace {

// One 1024-frame buffer is 21.3 ms of sound; the time per iteration against that is the audio
// thread's load. A busy scene: every voice pitched off 1 so the interpolating path runs, mono and stereo
// clips mixed.
void BM_Mix32PitchedVoices(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    ts::AudioMixer mixer;
    const auto& names = ts::builtinClipNames();
    for (int i = 0; i < 32; ++i)
        mixer.play(ts::builtinClip(names[i % names.size()]), 0.3f, 0.55f + 0.05f * i, true);
    std::vector<float> out(2 * frames);
    for (auto _ : state) {
        mixer.mix(out.data(), frames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * frames * 32);
}
BENCHMARK(BM_Mix32PitchedVoices)->Arg(1024);

void BM_SynthesizeAllClips(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& name : ts::builtinClipNames()) benchmark::DoNotOptimize(ts::synthesizeClip(name));
}
BENCHMARK(BM_SynthesizeAllClips)->Unit(benchmark::kMillisecond);

}  // namespace
