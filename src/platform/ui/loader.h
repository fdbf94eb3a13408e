#pragma once
// The scene loader: loads a scene by name over the following frames while its loading panel shows
// and its slider follows the real loading work.
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/not_copied.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/ui/ui.h"

namespace ts {

class SceneLoader : public Component {
  public:
    Ref<SceneObject> loadingPanel;  // shown while a scene loads
    Ref<Slider> progressSlider;     // 0..1 as the load goes
    Ref<Text> progressText;         // "Loading 40 %", may be empty
    Ref<Text> failureText;          // shown with the reason when a load fails, may be empty

    // Starts loading `name` and shows the panel; an unknown scene shows nothing and changes nothing.
    void LoadScene(const std::string& name);
    // The same load as a timed routine that the caller runs (ends when the load fails).
    Routine LoadingRoutine(std::string name);

    void Update() override;
    // The load under way, or null.
    const SceneLoadJob* job() const { return job_->get(); }

  private:
    void show(float progress);
    void failed(const std::string& name);
    NotCopied<std::shared_ptr<SceneLoadJob>> job_;
};

void registerSceneLoaderComponents();

}  // namespace ts
