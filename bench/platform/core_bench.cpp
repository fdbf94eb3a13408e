// Frame cost of the engine layer: many objects, many tweens, many pending delayed calls; and the
// cost of a scene search by type.
#include <benchmark/benchmark.h>

#include "platform/core/engine.h"
#include "platform/data/reflect.h"

namespace ts {
namespace {

class Ticker : public Component {
  public:
    float acc = 0.0f;
    void Update() override { acc += time().deltaTime; }
    void Fire() { acc = 0.0f; }
};

// Scenery: a component with no per-step call, as a collider or a mesh is.
class Still : public Component {
  public:
    float value = 0.0f;
};

// What a scene search looks for: a few barriers among the scenery. A search for the base finds
// the derived ones too.
class Rare : public Component {};
class RareKind : public Rare {};

void registerOnce() {
    static bool done = false;
    if (!done) {
        done = true;
        ComponentRegistry::global().add<Ticker>("Ticker").method("Fire", &Ticker::Fire);
        ComponentRegistry::global().add<Still>("Still");
        ComponentRegistry::global().add<Rare>("Rare");
        ComponentRegistry::global().add<RareKind>("RareKind");
    }
}

// 10,000 objects in a shallow tree, one in ten with a ticking component; `tweens` tweens,
// `calls` delayed calls that stay pending (they fall due far in the future) and `still` silent
// components on every object.
void BM_Frame(benchmark::State& state) {
    registerOnce();
    const int objects = static_cast<int>(state.range(0));
    const int tweens = static_cast<int>(state.range(1));
    const int calls = static_cast<int>(state.range(2));
    const int still = static_cast<int>(state.range(3));
    Engine engine;
    Scene& scene = engine.setScene(std::make_unique<Scene>("Bench"));
    std::vector<SceneObject*> all;
    all.reserve(static_cast<size_t>(objects));
    for (int i = 0; i < objects; ++i) {
        SceneObject* parent = i >= 100 ? all[static_cast<size_t>(i % 100)] : nullptr;
        SceneObject& o = scene.createObject(std::string("O").append(std::to_string(i)), parent);
        if (i % 10 == 0) o.AddComponent<Ticker>();
        for (int k = 0; k < still; ++k) o.AddComponent<Still>();
        all.push_back(&o);
    }
    for (int i = 0; i < tweens; ++i)
        scene.tweens()
            .moveLocalY(*all[static_cast<size_t>(i % objects)], 10.0f, 2.0f)
            .loops(-1, LoopType::PingPong)
            .ease(Ease::InOutSine);
    auto tickers = scene.findComponents<Ticker>();
    for (int i = 0; i < calls; ++i) tickers[static_cast<size_t>(i) % tickers.size()]->Invoke("Fire", 1e6f);
    engine.frame(1.0f / 60.0f);
    for (auto _ : state) engine.frame(1.0f / 60.0f);
    state.counters["objects"] = objects;
    state.counters["tweens"] = static_cast<double>(scene.tweens().activeCount());
    state.counters["calls"] = static_cast<double>(scene.scheduler().pendingCalls());
}
BENCHMARK(BM_Frame)
    ->Args({10000, 0, 0, 0})
    ->Args({10000, 2000, 0, 0})
    ->Args({10000, 0, 1000, 0})
    ->Args({10000, 2000, 1000, 0})
    ->Args({10000, 0, 0, 2})
    ->Unit(benchmark::kMicrosecond);

// A scene search over 10,000 objects with two silent components each and one ticker in ten:
// `findComponents<Rare>()` with 20 hits (half of them the derived type), or `findComponents<Ticker>()`
// with 1,000 (range 1), as the autopilot and the render list ask every step or frame.
void BM_FindComponents(benchmark::State& state) {
    registerOnce();
    Engine engine;
    Scene& scene = engine.setScene(std::make_unique<Scene>("Bench"));
    std::vector<SceneObject*> all;
    for (int i = 0; i < 10000; ++i) {
        SceneObject* parent = i >= 100 ? all[static_cast<size_t>(i % 100)] : nullptr;
        SceneObject& o = scene.createObject(std::string("O").append(std::to_string(i)), parent);
        o.AddComponent<Still>();
        o.AddComponent<Still>();
        if (i % 10 == 0) o.AddComponent<Ticker>();
        if (i % 1000 == 500) o.AddComponent<Rare>();
        if (i % 1000 == 999) o.AddComponent<RareKind>();
        all.push_back(&o);
    }
    engine.frame(1.0f / 60.0f);
    size_t found = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            auto hits = scene.findComponents<Rare>();
            found = hits.size();
            benchmark::DoNotOptimize(hits.data());
        } else {
            auto hits = scene.findComponents<Ticker>();
            found = hits.size();
            benchmark::DoNotOptimize(hits.data());
        }
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_FindComponents)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ts
