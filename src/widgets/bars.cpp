/*
 * Draws a percentage as a stretched bar, a label, a fill, a slider or a row of points, as the bar
 * type says. iBar stores a current and a maximum value and redraws from them, while Bar is given
 * the value with each call. Lengths are the value divided by 100, set either at once or by a
 * tween. Both ways go through one tween handle per bar object, so the latest call wins.
 */
#include "widgets/bars.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene.h"
#include "platform/data/reflect.h"
#include "widgets/number_text.h"

namespace ts {

// Ends the earlier tween first, so that two never pull on one bar, and leaves the new handle in
// slot for the next call. The slot must therefore belong to this bar alone. The bar goes on from
// its present length.
void tweenBarLength(Scene& scene, SceneObject& bar, float x, float seconds, TweenHandle& slot) {
    auto& tweens = scene.tweens();
    if (tweens.isActive(slot)) tweens.kill(slot);
    slot = tweens.scale(bar, {x, 1.0f, 1.0f}, seconds).ease(Ease::Linear);
}

static void setBarLength(Scene& scene, SceneObject& bar, float x, TweenHandle& slot) {
    // A running tween would overwrite the length on its next step.
    if (scene.tweens().isActive(slot)) scene.tweens().kill(slot);
    // Only x is replaced here, while the tweened form also brings y and z to 1.
    glm::vec3 s = bar.localScale();
    s.x = x;
    bar.setLocalScale(s);
}

// Lights one child for each full ten, in child order. With ten children, 57.6 rounds to 58 and
// lights five, and 99.6 rounds to 100 and lights all ten.
void showPoints(SceneObject& bar, float value) {
    const int count = bar.childCount();
    // Halves to even, then whole tens; NaN lights nothing and a huge value lights them all.
    const double whole =
        std::isnan(value) ? 0.0 : std::nearbyint(std::clamp<double>(value, -1.0, 10.0 * count + 10));
    // The value is clamped before this cast because converting a double too large for an int is
    // undefined. The division truncates towards zero, so -1 lights nothing.
    const int lit = std::clamp(static_cast<int>(whole) / 10, 0, count);
    for (int i = 0; i < count; ++i) bar.child(i)->SetActive(i < lit);
}

void iBar::setCurrentValue(float value) {
    // The negated test refuses NaN as well as values above 100. The old value then stays and
    // nothing is redrawn.
    if (!(value <= 100.0f)) return;
    currentValue = value;
    UpDateUI();
}

void iBar::setMaxValue(float value) {
    if (!(value <= 100.0f)) return;
    maxValue = value;
    UpDateUI();
}

void iBar::UpDateUI() {
    const float c = currentValue / 100.0f;
    const float m = maxValue / 100.0f;
    // BarSpeed is used as a duration in seconds, so a larger number makes a slower bar.
    const float t = BarSpeed;
    const bool doubled = Bars == BarType::Doubble || Bars == BarType::DoubbleWithText;
    const bool stretches = Bars == BarType::Single || Bars == BarType::SingleWithText || doubled;
    const bool labelled =
        Bars == BarType::SingleWithText || Bars == BarType::DoubbleWithText || Bars == BarType::Text;

    if (doubled && maxBar) tweenBarLength(scene(), *maxBar, m, t, *maxTween_);
    // In a double bar the current length takes twice as long as the maximum: with a BarSpeed of
    // 0.5, the maximum arrives after 0.5 seconds and the current after 1.
    if (stretches && currentBar) tweenBarLength(scene(), *currentBar, c, doubled ? 2 * t : t, *currentTween_);
    if (labelled && barPercentageText) barPercentageText->text = formatPercent(currentValue);

    if (Bars == BarType::ImageFiller && currentBar) {
        // setCurrentValue limits the value only from above, so a negative one can reach this
        // clamp.
        if (auto* image = currentBar->GetComponent<Image>()) image->fillAmount = std::clamp(c, 0.0f, 1.0f);
    }
    if (Bars == BarType::Slider && currentBar) {
        if (auto* slider = currentBar->GetComponent<Slider>()) slider->setValue(c);
    }
    if (Bars == BarType::PointBar) setPointBar(currentValue);
}

// Moves the bar at once without storing the value. currentValue and the label stay as they were,
// and the next UpDateUI of a stretching type takes the bar back to the stored value.
void iBar::setValue(float value) {
    if (currentBar) setBarLength(scene(), *currentBar, value / 100.0f, *currentTween_);
}

void iBar::setPointBar(float value) {
    // The points are the children of the component's own object, so any other child placed there
    // is switched with them.
    showPoints(object(), value);
}

// Jumps the first bar only; Bar2 and the label keep what they show.
void Bar::setValue(float value) {
    if (Bar1) setBarLength(scene(), *Bar1, value / 100.0f, *bar1Tween_);
}

// Updates the parts the type uses and stores nothing. There is no limit at 100 as in iBar, so 150
// stretches a bar to 1.5.
void Bar::SetBarValue(float value) {
    const float v = value / 100.0f;
    const float t = BarSpeed;
    const bool stretches = barType == BarType::Single || barType == BarType::Doubble ||
                           barType == BarType::SingleWithText || barType == BarType::DoubbleWithText;
    const bool labelled =
        barType == BarType::SingleWithText || barType == BarType::DoubbleWithText || barType == BarType::Text;

    if (stretches && Bar1) tweenBarLength(scene(), *Bar1, v, t, *bar1Tween_);
    // The plain double bar trails the first; with a label both move together.
    if (barType == BarType::Doubble && Bar2) tweenBarLength(scene(), *Bar2, v, 2 * t, *bar2Tween_);
    if (barType == BarType::DoubbleWithText && Bar2) tweenBarLength(scene(), *Bar2, v, t, *bar2Tween_);
    if (labelled && BarValue) BarValue->text = formatPercent(value);
    if (barType == BarType::PointBar) setPointBar(value);
}

void Bar::setPointBar(float value) {
    showPoints(object(), value);
}

void registerBarComponents() {
    auto& reg = ComponentRegistry::global();
    using I = iBar::BarType;
    reg.enumeration<I>("iBar.BarType", {{"Single", I::Single},
                                        {"Doubble", I::Doubble},
                                        {"SingleWithText", I::SingleWithText},
                                        {"DoubbleWithText", I::DoubbleWithText},
                                        {"Text", I::Text},
                                        {"PointBar", I::PointBar},
                                        {"ImageFiller", I::ImageFiller},
                                        {"Slider", I::Slider}});
    using B = Bar::BarType;
    // Bar has a shorter enum of its own, without the fill and the slider, so it is registered
    // apart from iBar's under its own key.
    reg.enumeration<B>("Bar.BarType", {{"Single", B::Single},
                                       {"Doubble", B::Doubble},
                                       {"SingleWithText", B::SingleWithText},
                                       {"DoubbleWithText", B::DoubbleWithText},
                                       {"Text", B::Text},
                                       {"PointBar", B::PointBar}});
    // currentValue and maxValue are not listed as fields. By name they are reached through their
    // setters, which also redraw.
    reg.add<iBar>("iBar")
        .field("Bars", &iBar::Bars)
        .field("currentBar", &iBar::currentBar)
        .field("maxBar", &iBar::maxBar)
        .field("barPercentageText", &iBar::barPercentageText)
        .method("setCurrentValue", &iBar::setCurrentValue)
        .method("setMaxValue", &iBar::setMaxValue)
        .method("UpDateUI", &iBar::UpDateUI)
        .method("setValue", &iBar::setValue)
        .method("setPointBar", &iBar::setPointBar);
    reg.add<Bar>("Bar")
        .field("barType", &Bar::barType)
        .field("Bar1", &Bar::Bar1)
        .field("Bar2", &Bar::Bar2)
        .field("BarValue", &Bar::BarValue)
        .method("setValue", &Bar::setValue)
        .method("SetBarValue", &Bar::SetBarValue)
        .method("setPointBar", &Bar::setPointBar);
}

}  // namespace ts
