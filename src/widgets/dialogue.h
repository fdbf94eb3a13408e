#pragma once
// Pop-up dialogues: one component on the dialogue's root shows and hides it, with optional slide
// transitions on two child objects.
#include "platform/core/object.h"

namespace ts {

class Dialogue : public Component {
  public:
    Ref<SceneObject> HideTransition;
    Ref<SceneObject> ShowTransition;
    float animationSpeed = 0.1f;  // fixed, not set per instance

    void ShowDialogue();
    void HideDialogue();
    void setDefault();
};

// Slides the dialogue body's local Y to `targetY()` in game time, each time its object is activated,
// so every show and every hide plays its slide. A new slide of a body replaces the one moving it.
class DialogueSlide : public Component {
  public:
    Ref<SceneObject> dialogueBody;
    float aniamtionTime = 0.3f;  // fixed, not set per instance

    void OnEnable() override;

  protected:
    virtual float targetY() const = 0;
};

class ShowDialogueTransition : public DialogueSlide {
  protected:
    float targetY() const override { return 0.0f; }
};

class HideDialogueTransition : public DialogueSlide {
  protected:
    float targetY() const override { return -700.0f; }
};

void registerDialogueComponents();

}  // namespace ts
