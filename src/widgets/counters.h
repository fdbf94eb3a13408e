#pragma once
// Text effects: one-shot counters that roll a number to a target and remove themselves, and a
// typewriter.
#include <string>

#include "platform/core/not_copied.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/ui/ui.h"

namespace ts {

// Added by its caller to a text's object; counts once, then removes itself.
class TextCountEffect : public Component {
  public:
    Ref<Text> textObj;
    float desiredNumber = 0.0f;
    float initialNumber = 0.0f;
    float currentNumber = 0.0f;
    float animationTime = 2.5f;  // fixed, not set per instance
    int minDigits = 1;           // zeros in front up to this many digits: the seconds of a time

    void Awake() override;
    void Update() override;
    void ShowNumberCount(float value);
    // Counts on from the number the text shows; a text that is not a number changes nothing.
    void ShowAddNumberCount(float value);
};

// The scene-data counterpart of TextCountEffect, driven by scene events.
class SlidingNumber : public Component {
  public:
    Ref<Text> numberText;
    float desiredNumber = 0.0f;
    float initialNumber = 0.0f;
    float currentNumber = 0.0f;
    float animationTime = 1.5f;

    void Awake() override;
    void Update() override;
    void SetNumber(float value);
    // Adds to the target, not to the number shown.
    void AddToNumber(float value);
};

class TextTypeEffect : public Component {
  public:
    float wait = 0.001f;  // fixed, not set per instance
    Ref<Text> textObj;
    std::string message;

    void Awake() override;
    // Abandons a message still being typed.
    void ShowText(std::string text);

  private:
    Routine Type(std::string text);
    NotCopied<Handle> typing_;
};

// One frame of a one-shot count; false once the count stood at its target at the frame's start.
bool stepCount(float& current, float initial, float desired, float speed, float dt);

void registerCounterComponents();

}  // namespace ts
