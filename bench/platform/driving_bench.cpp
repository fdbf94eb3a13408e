// Headless frame cost of the driving test ground with the car driving, through the whole engine
// layer, against stepping the same physics world alone.
#include <benchmark/benchmark.h>

#include "app/components.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/physics/bodies.h"
#include "platform/data/scene_loader.h"

namespace ts {
namespace {

struct Ground {
    Engine engine;
    explicit Ground(float fixedStep) {
        registerAllComponents();
        setLogConsole(LogConsole::None);  // the car's contact lines would time the terminal
        auto r = loadSceneFile(gameDataFolder() / "scenes" / "Test Ground.json", "Test Ground");
        engine.setScene(std::move(r.scene));
        engine.time().fixedDeltaTime = fixedStep;
        engine.input().keyDown(Key::Up);
        engine.input().keyDown(Key::Left);  // circles, so it keeps driving on the ground
        for (int i = 0; i < 60; ++i) engine.frame(1.0f / 60.0f);
    }
};

// One 1/60 s frame of the engine: every component, the physics steps, contacts, UI, tweens.
void BM_EngineFrame(benchmark::State& state) {
    const float step = static_cast<float>(state.range(0)) / 1000.0f;
    Ground g(step);
    for (auto _ : state) g.engine.frame(1.0f / 60.0f);
    state.counters["steps_per_frame"] = g.engine.fixedStepsLastFrame();
}
BENCHMARK(BM_EngineFrame)->Arg(20)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same world stepped alone for the same simulated time, no engine layer around it.
void BM_WorldOnly(benchmark::State& state) {
    const float step = static_cast<float>(state.range(0)) / 1000.0f;
    Ground g(step);
    PhysicsWorld& world = g.engine.scene()->system<PhysicsSystem>().world();
    double owed = 0.0;
    for (auto _ : state) {
        owed += 1.0 / 60.0;
        while (owed >= step) {
            world.step(step);
            owed -= step;
        }
        world.dispatchEvents([](const ContactEvent&) {});
    }
}
BENCHMARK(BM_WorldOnly)->Arg(20)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ts
