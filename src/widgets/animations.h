#pragma once
// Tween-driven menu animations that scene data attaches to elements: scale or move to a target,
// slide in from a side, slide a UI rectangle in (chained, optionally followed by a counting number),
// a two-state image button and a blinking image.
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/ease.h"
#include "platform/core/event.h"
#include "platform/core/not_copied.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/core/tween.h"
#include "platform/ui/ui.h"

namespace ts {

// `from` is captured at creation. Every activation (SetDefault) puts Scale, Move and LocalMove back
// at it, so each showing plays the same way. PopUp waits at nothing and grows to its captured scale.
class iAnimation : public Component {
  public:
    enum class AnimationType { Scale = 0, Move = 1, LocalMove = 2, PopUp = 3 };

    AnimationType animationType = AnimationType::Scale;
    Ease ease = Ease::Unset;
    float time = 1.0f;
    float delay = 0.0f;
    bool playOnEnable = false;
    glm::vec3 from{0.0f};  // not edited per instance
    // Local scale for Scale, world position for Move, local position for LocalMove; PopUp ignores it.
    glm::vec3 to{0.0f};
    Event<> onAnimationEnd;

    void Awake() override;
    void OnEnable() override;
    void Play();
    void SetDefault();
    void GetValues();

  private:
    void stop();
    NotCopied<TweenHandle> tween_;
};

// Slides its object in by 1000 units of world space from one side, to where it stood before.
class iMoveAnimation : public Component {
  public:
    enum class SlideFrom { Left = 0, Right = 1, Top = 2, Bottom = 3 };

    SlideFrom slideFrom = SlideFrom::Left;
    Ease ease = Ease::Unset;
    float time = 1.0f;
    float delay = 0.0f;
    bool playOnEnable = false;
    Event<> onAnimationEnd;

    void OnEnable() override;
    void Play();
    // Parks the object at the offset. Once parked it stays there until the slide has brought it home,
    // so SetDefault and Play in any order and number never leave it short of home.
    void SetDefault();

  private:
    glm::vec3 offset() const;
    // Jumps a slide still running to its end, without its end event.
    void finishSlide();
    struct State {
        TweenHandle slide;
        bool parked = false;
        int serial = 0;  // tells a superseded slide's completion from the current one's
    };
    NotCopied<State> state_;
};

// Slides a UI rectangle from a fixed position off screen to its home in real time, 4000 units a
// second; waits for `playWhenThisEnds` to end first, and hands over to a counting number inside it.
class iRectAnimation : public Component {
  public:
    enum class SlideFrom { Left = 0, Right = 1, Top = 2, Buttom = 3 };

    SlideFrom slideFrom = SlideFrom::Left;
    bool actWhenEnabled = false;
    bool playSound = false;
    Ref<RectTransform> getRect;  // its own, looked up at creation
    glm::vec2 originalPosition{0.0f};
    bool actNow = false;
    bool endedAnimation = false;
    Ref<iRectAnimation> playWhenThisEnds;
    // Wired in the data, or else the sound source on its own object, if any.
    Ref<AudioSource> slidingAudioSource;

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void Animate();

  private:
    friend class iCountAnimation;
    glm::vec2 offsetPosition() const;
    void arrive();
    // Home, with its counter still going. A counter only ends a slide that is home, so a count run
    // early by a scene event cannot leave its element parked off screen.
    NotCopied<bool> awaitingCount_;
};

// Counts a text up to the number it showed, 1000 a second of real time, then ends the slide it
// sits in.
class iCountAnimation : public Component {
  public:
    Ref<ts::Text> text;  // its own, looked up at creation
    float originalValue = 0.0f;
    float targetValue = 0.0f;
    bool actNow = false;
    bool endedAnimation = false;
    // Wired in the data, or else the sound source on its own object, if any.
    Ref<AudioSource> countingAudioSource;

    void Awake() override;
    void Update() override;
    // A text that is not a number changes nothing.
    void GetNumber();
    void Count();
};

class iButton : public Component {
  public:
    std::string OnImage;
    std::string OffImage;
    std::string state;  // "On", "Off", or empty before the first call

    void SetOnState();
    void SetOffState();
};

// Toggles its image's alpha between 0 and 1 every half second of game time. Any other alpha counts
// as shown, so it hides first. WithSound also plays the object's sound source as the image shows.
class iBlink : public Component {
  public:
    enum class BlinkType { Simple = 0, WithSound = 1 };

    BlinkType blinkType = BlinkType::Simple;
    Ref<Image> image;  // its own, looked up on the first frame

    void Start() override;
    // Deactivation stops routines; a panel shown again blinks again.
    void OnEnable() override;

  private:
    void begin();
    Routine Blink();
    NotCopied<bool> begun_;
};

void registerAnimationWidgetComponents();

}  // namespace ts
