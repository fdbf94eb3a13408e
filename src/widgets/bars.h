#pragma once
// Percentage bars: a value from 0 to 100 shown as a stretching bar, a pair of bars, a text, a filled
// image or a slider.
#include "platform/core/not_copied.h"
#include "platform/core/object.h"
#include "platform/core/tween.h"
#include "platform/ui/ui.h"

namespace ts {

class iBar : public Component {
  public:
    enum class BarType {
        Single = 0,
        Doubble = 1,
        SingleWithText = 2,
        DoubbleWithText = 3,
        Text = 4,
        PointBar = 5,
        ImageFiller = 6,
        Slider = 7
    };

    BarType Bars = BarType::Single;
    Ref<SceneObject> currentBar;
    Ref<SceneObject> maxBar;
    Ref<ts::Text> barPercentageText;
    float BarSpeed = 1.0f;  // fixed, not set per instance

    float CurrentValue() const { return currentValue; }
    // Values above 100 are dropped without a redraw.
    void setCurrentValue(float value);
    float MaxValue() const { return maxValue; }
    void setMaxValue(float value);

    void UpDateUI();
    void setValue(float value);
    void setPointBar(float value);

  private:
    float currentValue = 0.0f;
    float maxValue = 0.0f;
    NotCopied<TweenHandle> currentTween_, maxTween_;
};

class Bar : public Component {
  public:
    enum class BarType {
        Single = 0,
        Doubble = 1,
        SingleWithText = 2,
        DoubbleWithText = 3,
        Text = 4,
        PointBar = 5
    };

    BarType barType = BarType::Single;
    Ref<SceneObject> Bar1;
    Ref<SceneObject> Bar2;
    Ref<ts::Text> BarValue;
    float BarSpeed = 1.5f;  // fixed, not set per instance

    void setValue(float value);
    void SetBarValue(float value);
    void setPointBar(float value);

  private:
    NotCopied<TweenHandle> bar1Tween_, bar2Tween_;
};

// Scales `bar` to (x, 1, 1) linearly over `seconds` of game time. A bar has one length at a time, so
// the tween already moving it (held in `slot`) is dropped and the new one starts where it stood.
void tweenBarLength(Scene& scene, SceneObject& bar, float x, float seconds, TweenHandle& slot);
// A point bar is the bar object's own children: the first round(value) / 10 are lit (halves to
// even, as many as there are), the rest switched off.
void showPoints(SceneObject& bar, float value);

void registerBarComponents();

}  // namespace ts
