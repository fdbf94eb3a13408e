// Whole frames of each city level (the argument) as the player sees it at 1280x720: the engine frame with the
// autopilot driving, the render list, the GL frame, the swap and a glFinish. Each frame is timed on its
// own, so besides the mean the run reports the median, the 99th percentile and their ratio: a
// hitch every second hides in a mean but not in p99. Needs a display:
//   LP_NUM_THREADS=2 taskset -c 0,1 xvfb-run -a -s "-screen 0 1280x720x24" game_frame_bench
// The level is warmed up as the game's window does it, before its first frame; TS_NO_WARMUP=1 leaves
// that out, to see what it saves. TS_FRAME_TIMES=<file> appends one line per timed frame: benchmark, frame,
// engine, render list, GL frame, swap and finish (ms) and page faults, to see which part a slow frame spent
// its time in. BM_CityDressed adds a dressed level's ~460 static pieces around the lot (see dress());
// TS_BENCH_SHOT=<file.png> writes its last frame.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/components.h"
#include "city_run.h"
#include "level/level_manager.h"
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

// What the street kit makes of a level, as plain pieces: kerbs round the lot, lamp posts with their
// lamps, trees, parked cars, bins and two rows of buildings with windows, 460 objects in eight
// materials (two textured), all casting shadows, the solid ones with box colliders. The lot of city
// levels 1-5 lies within x -16..18, z -20..30; the dressing starts outside it.
int dress(ts::Scene& scene) {
    using namespace ts;
    auto paint = [](const char* name, Color c, const char* texture = "", bool glow = false) {
        auto m = std::make_shared<Material>();
        m->name = name;
        m->color = c;
        m->mainTexture = texture;
        m->emission = glow;
        m->emissionColor = glow ? Color(0.9f, 0.75f, 0.45f, 1) : Color(0, 0, 0, 1);
        return m;
    };
    const MaterialPtr kerb = paint("Dressing Kerb", {0.7f, 0.7f, 0.68f, 1}, "paving.png"),
                      wall = paint("Dressing Wall", {0.8f, 0.72f, 0.62f, 1}, "paving.png"),
                      brick = paint("Dressing Brick", {0.62f, 0.36f, 0.28f, 1}),
                      roof = paint("Dressing Roof", {0.3f, 0.32f, 0.35f, 1}),
                      metal = paint("Dressing Metal", {0.25f, 0.27f, 0.3f, 1}),
                      leaf = paint("Dressing Leaf", {0.25f, 0.5f, 0.22f, 1}),
                      bark = paint("Dressing Bark", {0.4f, 0.28f, 0.18f, 1}),
                      window = paint("Dressing Window", {0.2f, 0.22f, 0.28f, 1}, "", true);
    SceneObject& root = scene.createObject("Dressing");
    int pieces = 0;
    auto piece = [&](MeshKind kind, glm::vec3 at, glm::vec3 size, float yaw, const MaterialPtr& m,
                     bool solid) -> SceneObject& {
        SceneObject& o = scene.createObject("Piece", &root);
        o.setPosition(at);
        o.setRotation(glm::angleAxis(yaw, glm::vec3(0, 1, 0)));
        o.setLocalScale(size);
        auto& r = o.AddComponent<MeshRenderer>();
        r.mesh = kind;
        if (kind == MeshKind::RoundedBox) r.params = {1, 1, 1, 0.15f};
        r.materials = {m};
        if (solid) o.AddComponent<BoxCollider>();
        ++pieces;
        return o;
    };
    // Walks the rectangle x0..x1, z0..z1 every `step` metres: where, facing out, and the yaw of a piece
    // that runs along the side.
    auto around = [](float x0, float x1, float z0, float z1, float step, auto&& place) {
        for (float x = x0; x < x1; x += step) {
            place(glm::vec3(x, 0, z0), glm::vec3(0, 0, -1), 0.0f);
            place(glm::vec3(x + step, 0, z1), glm::vec3(0, 0, 1), 0.0f);
        }
        for (float z = z0; z < z1; z += step) {
            place(glm::vec3(x0, 0, z + step), glm::vec3(-1, 0, 0), 1.5707964f);
            place(glm::vec3(x1, 0, z), glm::vec3(1, 0, 0), 1.5707964f);
        }
    };
    const float x0 = -22, x1 = 22, z0 = -30, z1 = 34;
    around(x0, x1, z0, z1, 4, [&](glm::vec3 p, glm::vec3, float yaw) {
        piece(MeshKind::Box, p + glm::vec3(0, 0.08f, 0), {3.9f, 0.16f, 0.3f}, yaw, kerb, true);
    });
    around(x0, x1, z0, z1, 12, [&](glm::vec3 p, glm::vec3 out, float) {
        const glm::vec3 at = p + out * 1.0f;
        piece(MeshKind::Cylinder, at + glm::vec3(0, 3, 0), {0.16f, 6, 0.16f}, 0, metal, true);
        SceneObject& head =
            piece(MeshKind::Box, at + glm::vec3(0, 6, 0) - out * 0.4f, {0.4f, 0.18f, 0.4f}, 0, metal, false);
        SceneObject& light = scene.createObject("Lamp Light", &head);
        light.setPosition(head.position() - glm::vec3(0, 0.15f, 0));
        light.AddComponent<LampLight>();
    });
    around(x0 - 3, x1 + 3, z0 - 3, z1 + 3, 8, [&](glm::vec3 p, glm::vec3, float) {
        piece(MeshKind::Cylinder, p + glm::vec3(0, 1.5f, 0), {0.3f, 3, 0.3f}, 0, bark, true);
        piece(MeshKind::Sphere, p + glm::vec3(0, 4, 0), {2.6f, 2.8f, 2.6f}, 0, leaf, false);
    });
    around(x0 - 6, x1 + 6, z0 - 6, z1 + 6, 6, [&](glm::vec3 p, glm::vec3, float yaw) {
        piece(MeshKind::RoundedBox, p + glm::vec3(0, 0.55f, 0), {4.2f, 0.8f, 1.8f}, yaw, brick, true);
        piece(MeshKind::RoundedBox, p + glm::vec3(0, 1.2f, 0), {2.2f, 0.6f, 1.6f}, yaw, window, false);
    });
    around(x0 - 1.8f, x1 + 1.8f, z0 - 1.8f, z1 + 1.8f, 10, [&](glm::vec3 p, glm::vec3, float) {
        piece(MeshKind::Cylinder, p + glm::vec3(0, 0.5f, 0), {0.6f, 1, 0.6f}, 0, metal, true);
    });
    int row = 0;
    for (float ring : {16.0f, 34.0f}) {
        around(x0 - ring, x1 + ring, z0 - ring, z1 + ring, 11, [&](glm::vec3 p, glm::vec3 out, float yaw) {
            const float height = 6.0f + float((row++ * 7) % 5) * 3.0f;
            const glm::vec3 c = p + out * 5.0f;
            piece(MeshKind::Box, c + glm::vec3(0, height * 0.5f, 0), {10, height, 9}, yaw,
                  row % 3 ? wall : brick, true);
            piece(MeshKind::Box, c + glm::vec3(0, height + 0.4f, 0), {10.4f, 0.8f, 9.4f}, yaw, roof, false);
            piece(MeshKind::Box, c + glm::vec3(0, height * 0.35f, 0) - out * 4.55f, {7, 1.4f, 0.1f}, yaw,
                  window, false);
            piece(MeshKind::Box, c + glm::vec3(0, height * 0.7f, 0) - out * 4.55f, {7, 1.4f, 0.1f}, yaw,
                  window, false);
        });
    }
    return pieces;
}

// `rearView`: as the level has it (the first three seconds), or held shown or hidden throughout.
enum class RearView { AsPlayed, Shown, Hidden };

void cityFrames(benchmark::State& state, ts::QualityLevel level, RearView rearView = RearView::AsPlayed,
                bool dressed = false) {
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
    renderer->setQualitySettings(ts::gfx::qualitySettings(level));
    ts::gfx::GameResources resources(*renderer);
    ts::JsonSceneSource source(ts::gameDataFolder() / "scenes");
    ts::Engine engine;
    if (const std::string failed = ts::bench::startCityWithAutopilot(engine, source); !failed.empty()) {
        state.SkipWithError(failed.c_str());
        return;
    }
    if (dressed) state.counters["pieces"] = dress(*engine.scene());
    std::FILE* log = nullptr;
    if (const char* path = std::getenv("TS_FRAME_TIMES"); path && *path) log = std::fopen(path, "a");
    const char* run = dressed ? (level == ts::QualityLevel::High ? "DressedHigh" : "DressedLow")
                      : rearView != RearView::AsPlayed  ? "RearView"
                      : level == ts::QualityLevel::High ? "High"
                                                        : "Low";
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
            std::fprintf(log, "%s/%d %zu %.3f %.3f %.3f %.3f %ld\n", run, int(state.range(0)), times.size(),
                         ms(t0, t1), ms(t1, t2), ms(t2, t3), ms(t3, t4), minorFaults() - faults0);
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
    state.counters["draws"] = renderer->stats().drawCalls;
    state.counters["casters"] = renderer->stats().shadowCasters;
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

// A dressed level (dress()): level (the first argument) at High (0) or Low (1). Level 2 is at night,
// lit by the lamps.
void BM_CityDressed(benchmark::State& s) {
    cityFrames(s, s.range(1) ? ts::QualityLevel::Low : ts::QualityLevel::High, RearView::AsPlayed, true);
}

BENCHMARK(BM_CityDressed)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(600);
BENCHMARK(BM_CityRearView)
    ->ArgsProduct({{1, 3, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(300);
// 600 frames: ten seconds of driving, the stretch where the autopilot manoeuvres into the bay.
BENCHMARK(BM_CityHigh)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(600);
BENCHMARK(BM_CityLow)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(600);

}  // namespace
