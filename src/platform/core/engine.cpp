#include "platform/core/engine.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {
Engine* g_current = nullptr;
// A fallback so code running outside any engine (a unit test of a lone helper) still has a clock.
Time g_orphanTime;
Random g_orphanRandom;
AppServices g_orphanApp;
}  // namespace

const Time& time() {
    return g_current ? g_current->time() : g_orphanTime;
}
Time& mutableTime() {
    return g_current ? g_current->time() : g_orphanTime;
}
Random& random() {
    return g_current ? g_current->random() : g_orphanRandom;
}
AppServices& app() {
    return g_current ? g_current->app() : g_orphanApp;
}

namespace {
// Engines that live, oldest first; the newest is the current one. A stack, but one that may be
// left out of order: a test that replaces its engine makes the new one before the old one goes.
std::vector<Engine*>& liveEngines() {
    static std::vector<Engine*> engines;
    return engines;
}
}  // namespace

Engine::Engine() {
    liveEngines().push_back(this);
    g_current = this;
}

Engine::~Engine() {
    // The scene's teardown runs against its own engine (its sounds, time and services).
    g_current = this;
    scene_.reset();
    auto& live = liveEngines();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    g_current = live.empty() ? nullptr : live.back();
}

Engine& Engine::current() {
    return *g_current;
}
bool Engine::exists() {
    return g_current != nullptr;
}

Scene& Engine::setScene(std::unique_ptr<Scene> scene) {
    scene_.reset();  // the old scene's OnDisable/OnDestroy run before the new scene wakes
    scene_ = std::move(scene);
    accumulator_ = 0.0;
    paused_ = false;
    for (auto& h : sceneStartHooks_) h(*scene_);
    scene_->start();
    return *scene_;
}

bool Engine::LoadScene(const std::string& name) {
    if (!source_ || !source_->exists(name)) {
        logLine("Scene \"" + name + "\" does not exist; staying in the current scene");
        return false;
    }
    pendingScene_ = name;
    return true;
}

std::shared_ptr<SceneLoadJob> Engine::LoadSceneAsync(const std::string& name) {
    auto job = std::make_shared<SceneLoadJob>();
    job->name = name;
    if (!source_ || !source_->exists(name)) {
        logLine("Scene \"" + name + "\" does not exist; staying in the current scene");
        job->failed = true;
        job->done = true;
        return job;
    }
    asyncBuild_ = source_->begin(name);
    asyncJob_ = job;
    return job;
}

void Engine::frame(float realSeconds) {
    realSeconds = std::max(realSeconds, 0.0f);
    inFrame_ = true;
    pausedThisFrame_ = paused_;
    Time& t = time_;
    t.frameCount++;
    t.unscaledDeltaTime = realSeconds;
    t.unscaledTime += realSeconds;
    const float scaled =
        paused_ ? 0.0f : std::min(realSeconds, t.maximumDeltaTime) * std::max(t.timeScale, 0.0f);
    t.deltaTime = scaled;
    t.time += scaled;

    if (scene_) {
        Scene& s = *scene_;
        s.runStarts();
        // Physics at the fixed step, as many steps as the scaled time asks. The clamp above bounds
        // them; the hard cap is a last guard against a tiny step after a long stall.
        accumulator_ += scaled;
        int steps = 0;
        const float step = std::max(t.fixedDeltaTime, 1e-4f);
        const int cap = std::max(1, static_cast<int>(std::ceil(t.maximumDeltaTime / step)) + 1);
        while (accumulator_ >= step && steps < cap) {
            t.inFixedStep = true;
            t.deltaTime = step;
            s.fixedUpdate(step);
            t.inFixedStep = false;
            accumulator_ -= step;
            ++steps;
        }
        if (steps == cap) accumulator_ = std::min(accumulator_, static_cast<double>(step));
        t.deltaTime = scaled;
        fixedStepsLastFrame_ = steps;
        s.system<UiSystem>().dispatch(input_);
        for (auto& h : inputHooks_) h();
        s.update();
        s.runDelayed();
        s.lateUpdate();
        s.runTweens();
        s.endOfFrame();
    }
    for (auto& h : frameEndHooks_) h();
    audio_.advance(realSeconds);
    input_.endFrame();
    applySceneChange();
    inFrame_ = false;
}

void Engine::runFrames(int count, float realSeconds) {
    for (int i = 0; i < count; ++i) frame(realSeconds);
}

void Engine::applySceneChange() {
    if (asyncBuild_) {
        const bool more = asyncBuild_->step();
        // Loading reports up to 0.9; the swap itself brings 1.
        asyncJob_->progress = 0.9f * std::clamp(asyncBuild_->progress(), 0.0f, 1.0f);
        if (more) return;
        std::string error;
        auto built = asyncBuild_->take(&error);
        asyncBuild_.reset();
        auto job = std::move(asyncJob_);
        if (!built) {
            logLine("Scene \"" + job->name + "\" failed to load: " + error);
            job->failed = true;
            job->done = true;
            return;
        }
        setScene(std::move(built));
        job->progress = 1.0f;
        job->done = true;
        return;
    }
    if (pendingScene_.empty()) return;
    const std::string name = std::exchange(pendingScene_, {});
    auto build = source_->begin(name);
    while (build->step()) {
    }
    std::string error;
    auto built = build->take(&error);
    if (!built) {
        logLine("Scene \"" + name + "\" failed to load: " + error);
        return;
    }
    setScene(std::move(built));
}

}  // namespace ts
