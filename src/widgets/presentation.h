#pragma once
// Small presentation helpers beside the dialogues: a delayed animation clip, a button that cycles
// its picture, and the trigger volume that starts slow motion.
#include <string>
#include <vector>

#include "platform/animation/animation.h"
#include "platform/core/object.h"

namespace ts {

class TimeManager;

class AnimationDelay : public Component {
  public:
    Ref<Animation> animation;   // replaced by the object's own player on the first frame
    std::string animationClip;  // clip name; empty plays nothing
    float delay = 0.0f;

    void Start() override;
    void playAnimation();
};

class ChangeImageOnClick : public Component {
  public:
    std::vector<std::string> Images;  // sprite names
    int selectedImage = 0;

    void ChangeImage();
    void setDefaultImage();

  private:
    void show();
};

class ShowMotion : public Component {
  public:
    Ref<TimeManager> timeManager;

    // Only the vehicle's main collider counts, not its nose or tail sensors.
    void OnTriggerEnter(Collider& other) override;
};

void registerPresentationComponents();

}  // namespace ts
