#include "platform/ui/loader.h"

#include <algorithm>
#include <cmath>

#include "platform/data/reflect.h"

namespace ts {

void SceneLoader::LoadScene(const std::string& name) {
    auto job = Engine::current().LoadSceneAsync(name);
    if (job->failed) {  // logged by the engine; no panel over a scene that stays
        failed(name);
        return;
    }
    *job_ = std::move(job);
    show(0.0f);
}

void SceneLoader::failed(const std::string& name) {
    setActive(loadingPanel, false);
    // A scene with nothing else to do (the splash) tells the player rather than stand still.
    if (Text* t = failureText.get()) {
        t->text = "Could not load \"" + name + "\". The reason is in tightspot.log.";
        t->object().SetActive(true);
    }
}

Routine SceneLoader::LoadingRoutine(std::string name) {
    LoadScene(name);
    // The scene swap ends this routine with its scene; a failed load ends it here.
    while (*job_ && !(*job_)->done) co_await NextFrame{};
    if (*job_ && (*job_)->failed) {
        failed((*job_)->name);
        job_->reset();
    }
}

void SceneLoader::Update() {
    if (!*job_) return;
    if ((*job_)->failed) {
        failed((*job_)->name);
        job_->reset();
        return;
    }
    show((*job_)->progress);
}

void SceneLoader::show(float progress) {
    setActive(loadingPanel, true);
    // The platform's loading reaches 0.9 when the scene is ready; the bar is full then.
    const float shown = std::clamp(progress / 0.9f, 0.0f, 1.0f);
    if (progressSlider) progressSlider->setValue(shown);
    if (progressText)
        progressText->text =
            "Loading " + std::to_string(static_cast<int>(std::lround(shown * 100.0f))) + " %";
}

void registerSceneLoaderComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    ComponentRegistry::global()
        .add<SceneLoader>("SceneLoader")
        .field("loadingPanel", &SceneLoader::loadingPanel)
        .field("progressSlider", &SceneLoader::progressSlider)
        .field("progressText", &SceneLoader::progressText)
        .field("failureText", &SceneLoader::failureText)
        .method("LoadScene", &SceneLoader::LoadScene);
}

}  // namespace ts
