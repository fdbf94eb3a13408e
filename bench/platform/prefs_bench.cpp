// Int writes and reads per second on a real file, for both commit strategies. Batched runs flush
// every `range(0)` writes, standing in for the frame-end flush of a frame that wrote that many keys.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/prefs/prefs.h"

namespace {

namespace fs = std::filesystem;

fs::path benchFile() {
    const fs::path dir = fs::temp_directory_path() / ("ts_prefs_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / "preferences.sqlite";
}

void removeBenchFile(const fs::path& file) {
    fs::remove_all(file.parent_path());
}

constexpr int kKeys = 32;  // about as many as the game has

std::string keyName(int i) {
    return "Key" + std::to_string(i % kKeys);
}

void writeInts(benchmark::State& state, ts::PrefCommit commit) {
    const fs::path file = benchFile();
    {
        std::string error;
        auto store = ts::PreferenceStore::open(file, &error, commit);
        if (!store) {
            state.SkipWithError(error.c_str());
            return;
        }
        const int perFlush = commit == ts::PrefCommit::Batched ? static_cast<int>(state.range(0)) : 1;
        int32_t n = 0;
        for (auto _ : state) {
            store->setInt(keyName(n), n);
            if (++n % perFlush == 0) store->flush();
        }
        store->flush();
        state.SetItemsProcessed(state.iterations());
    }
    removeBenchFile(file);
}

void BM_WriteIntPerWrite(benchmark::State& state) {
    writeInts(state, ts::PrefCommit::PerWrite);
}
void BM_WriteIntBatched(benchmark::State& state) {
    writeInts(state, ts::PrefCommit::Batched);
}

void BM_ReadInt(benchmark::State& state) {
    const fs::path file = benchFile();
    {
        auto store = ts::PreferenceStore::open(file, nullptr);
        if (!store) {
            state.SkipWithError("cannot open the benchmark file");
            return;
        }
        for (int i = 0; i < kKeys; ++i) store->setInt(keyName(i), i);
        int n = 0;
        for (auto _ : state) benchmark::DoNotOptimize(store->getInt(keyName(n++), -1));
        state.SetItemsProcessed(state.iterations());
    }
    removeBenchFile(file);
}

}  // namespace

BENCHMARK(BM_WriteIntPerWrite);
BENCHMARK(BM_WriteIntBatched)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_ReadInt);
