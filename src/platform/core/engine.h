#pragma once
// The engine: owns time, input, services and the current scene, and runs frames in the order
// written down in docs/lifecycle.md.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"
#include "platform/core/time.h"
#include "platform/input/input.h"

namespace ts {

// Progress of a scene loaded over several frames.
struct SceneLoadJob {
    std::string name;
    float progress = 0.0f;  // 0..0.9 while loading (as the work goes), 1 once the new scene runs
    bool done = false;
    bool failed = false;
};

// Turns a scene name into a built (not yet running) scene, or an error text.
class SceneSource {
  public:
    virtual ~SceneSource() = default;
    virtual bool exists(const std::string& name) const = 0;
    // Splits loading into steps for asynchronous loads; each call does one step.
    struct Build {
        virtual ~Build() = default;
        virtual bool step() = 0;  // false when finished (or failed)
        virtual float progress() const = 0;
        virtual std::unique_ptr<Scene> take(std::string* error) = 0;
    };
    virtual std::unique_ptr<Build> begin(const std::string& name) = 0;
};

class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine running the game (the most recently made one that still lives).
    static Engine& current();
    static bool exists();

    Time& time() { return time_; }
    Input& input() { return input_; }
    Random& random() { return random_; }
    AppServices& app() { return app_; }
    // Muted until an audio listener is enabled.
    AudioMixer& audio() { return audio_; }

    Scene* scene() { return scene_.get(); }
    // Replaces the current scene at once and starts it (Awake and OnEnable run now).
    Scene& setScene(std::unique_ptr<Scene> scene);

    void setSceneSource(SceneSource* source) { source_ = source; }

    // A paused game: scaled time, physics, delayed calls and scaled tweens stand still; input, the
    // UI, real-time tweens and frame ticks go on (so a pause dialogue works). The time scale itself
    // is left alone. A scene change ends the pause.
    void setPaused(bool on) { paused_ = on; }
    bool paused() const { return paused_; }
    // Whether the frame running (or the last one) began paused, whoever paused it.
    bool pausedThisFrame() const { return pausedThisFrame_; }
    // Asks for a scene change; it happens at the end of the current frame. An unknown name logs
    // one line and keeps the current scene; false then.
    bool LoadScene(const std::string& name);
    // Loads over the following frames; the job's progress can drive a loading bar.
    std::shared_ptr<SceneLoadJob> LoadSceneAsync(const std::string& name);
    bool sceneChangePending() const { return !pendingScene_.empty() || asyncBuild_ != nullptr; }

    // Runs one frame of `realSeconds` of real time.
    void frame(float realSeconds);
    void runFrames(int count, float realSeconds);

    // Called at the end of every frame (after the scene's end of frame), e.g. to flush preferences.
    void addFrameEndHook(std::function<void()> hook) { frameEndHooks_.push_back(std::move(hook)); }
    // Called between the physics steps and the frame tick, after input has reached the UI.
    void addInputHook(std::function<void()> hook) { inputHooks_.push_back(std::move(hook)); }

    // Called with each new scene just before it starts (before its Awake), e.g. to note the state
    // a replay of it starts from.
    void addSceneStartHook(std::function<void(Scene&)> hook) { sceneStartHooks_.push_back(std::move(hook)); }
    // True while frame() runs: what is fed to the input then comes from the game itself.
    bool inFrame() const { return inFrame_; }

    int fixedStepsLastFrame() const { return fixedStepsLastFrame_; }

  private:
    void applySceneChange();

    Time time_;
    Input input_;
    Random random_;
    AppServices app_;
    AudioMixer audio_;
    std::unique_ptr<Scene> scene_;
    SceneSource* source_ = nullptr;
    std::string pendingScene_;
    std::unique_ptr<SceneSource::Build> asyncBuild_;
    std::shared_ptr<SceneLoadJob> asyncJob_;
    double accumulator_ = 0.0;
    bool paused_ = false;
    bool pausedThisFrame_ = false;
    int fixedStepsLastFrame_ = 0;
    std::vector<std::function<void()>> frameEndHooks_;
    std::vector<std::function<void()>> inputHooks_;
    std::vector<std::function<void(Scene&)>> sceneStartHooks_;
    bool inFrame_ = false;
};

}  // namespace ts
