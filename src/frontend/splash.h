#pragma once
// The first scene's splash and the overlay that sends the player back to the hub; both load
// "Selection" through the scene loader, so the bar follows the real loading work.
#include "platform/core/object.h"
#include "platform/ui/loader.h"
#include "platform/ui/ui.h"

namespace ts {

class Splash : public Component {
  public:
    Ref<SceneLoader> sceneLoader;
    bool ads = true;  // handed to the advertising service when it starts

    void Start() override;
};

class Loading : public Component {
  public:
    Ref<SceneLoader> sceneLoader;
    Ref<Slider> slider;  // the loader drives its own slider; kept for the scene data

    void Start() override;
};

}  // namespace ts
