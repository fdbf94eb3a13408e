/*
 * Times turning a thousand vehicle records into bytes and back, first in memory and then through a
 * file in the temp directory. The same made-up records feed all four runs, so their figures can be
 * compared. Whatever a run only needs as input is prepared before its timed loop.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "progress/nrbf.h"
#include "progress/vehicle_file.h"

namespace {

// The fields vary with the index so that the records differ: number 57 is named "Vehicle 7" and
// holds 57, 570, true and 2 in its varying fields. Each record is an object of its own, even where
// names repeat.
ts::VehicleArray thousandRecords() {
    ts::VehicleArray out;
    for (int i = 0; i < 1000; ++i) {
        // Names repeat every 50 records, as a garage of variants of a few models would.
        out.push_back(std::make_shared<ts::VehicleInfo>(ts::VehicleInfo{
            "Vehicle " + std::to_string(i % 50), 1.f * i, 2, 3, 4, 5, 6, i * 10, i % 3 == 0, i % 5, 25}));
    }
    return out;
}

std::filesystem::path benchFolder() {
    // mkdtemp writes the final name over the X's, so it needs a writable buffer and not a literal.
    std::string tmpl = (std::filesystem::temp_directory_path() / "ts-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return std::filesystem::temp_directory_path();
    return tmpl;
}

void BM_Encode1000(benchmark::State& state) {
    const auto records = thousandRecords();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto out = ts::encodeVehicleArray(records);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Encode1000);

void BM_Decode1000(benchmark::State& state) {
    // Encoded once, outside the loop, so only the decoding is timed.
    const auto bytes = ts::encodeVehicleArray(thousandRecords());
    for (auto _ : state) {
        auto out = ts::decodeVehicleArray(bytes);
        if (!out.ok) state.SkipWithError(out.error.c_str());
        benchmark::DoNotOptimize(out.records.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Decode1000);

// Includes the two fsyncs and the rename, so it measures the disk as much as the code.
void BM_Save1000(benchmark::State& state) {
    const auto records = thousandRecords();
    const auto dir = benchFolder();
    const auto path = dir / "vehiclesInfo.dat";
    for (auto _ : state) {
        // The result holds an error text on failure and is empty on success.
        if (const auto failed = ts::saveVehicleFile(path, records)) state.SkipWithError(failed->c_str());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Save1000)->Unit(benchmark::kMicrosecond);

void BM_Load1000(benchmark::State& state) {
    const auto dir = benchFolder();
    const auto path = dir / "vehiclesInfo.dat";
    // One save before the timing provides the file. If it fails, the run is marked as an error and
    // the loop below makes no passes.
    if (const auto failed = ts::saveVehicleFile(path, thousandRecords()))
        state.SkipWithError(failed->c_str());
    for (auto _ : state) {
        auto load = ts::loadVehicleFile(path);
        if (load.status != ts::VehicleLoad::Status::Loaded) state.SkipWithError(load.error.c_str());
        benchmark::DoNotOptimize(load.records.data());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Load1000)->Unit(benchmark::kMicrosecond);

}  // namespace
