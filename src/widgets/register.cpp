/*
 * Enters the widget components and the level's TimeManager in the global registry, tying a string
 * to each type, field and method. The compiler checks the member pointers but not the strings, so
 * a mistyped name still builds. The counter, dialogue and presentation entries repeat those in the
 * widgets' own register functions, so a change to one list belongs in the other too.
 */
#include "level/time_manager.h"
#include "platform/reflect.h"
#include "widgets/bars.h"
#include "widgets/counters.h"
#include "widgets/dialogue.h"
#include "widgets/presentation.h"

namespace ts {

void registerWidgetComponents() {
    auto& reg = ComponentRegistry::global();
    // currentValue and maxValue are private and have no field entry; by name they are reached
    // through their setters. BarSpeed is fixed and left out.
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
    // Bar has its own BarType, whose six values carry the same numbers as the first six of iBar's.
    reg.add<Bar>("Bar")
        .field("barType", &Bar::barType)
        .field("Bar1", &Bar::Bar1)
        .field("Bar2", &Bar::Bar2)
        .field("BarValue", &Bar::BarValue)
        .method("setValue", &Bar::setValue)
        .method("SetBarValue", &Bar::SetBarValue)
        .method("setPointBar", &Bar::setPointBar);
    // No fields are listed: the code that adds this component sets its members directly.
    reg.add<TextCountEffect>("TextCountEffect")
        .method("ShowNumberCount", &TextCountEffect::ShowNumberCount)
        .method("ShowAddNumberCount", &TextCountEffect::ShowAddNumberCount);
    // Here animationTime can be set per instance. It is a rate, so the default of 1.5 counts for
    // about 0.67 seconds.
    reg.add<SlidingNumber>("SlidingNumber")
        .field("animationTime", &SlidingNumber::animationTime)
        .method("SetNumber", &SlidingNumber::SetNumber)
        .method("AddToNumber", &SlidingNumber::AddToNumber);
    reg.add<TextTypeEffect>("TextTypeEffect").method("ShowText", &TextTypeEffect::ShowText);

    // setDefault is listed beside show and hide because HideDialogue names it in a delayed Invoke.
    reg.add<Dialogue>("Dialogue")
        .field("HideTransition", &Dialogue::HideTransition)
        .field("ShowTransition", &Dialogue::ShowTransition)
        .method("ShowDialogue", &Dialogue::ShowDialogue)
        .method("HideDialogue", &Dialogue::HideDialogue)
        .method("setDefault", &Dialogue::setDefault);
    // dialogueBody is inherited from DialogueSlide, which is abstract and so has no entry of its
    // own. The two transitions differ only in their target height, 0 and -700.
    reg.add<ShowDialogueTransition>("ShowDialogueTransition")
        .field("dialogueBody", &ShowDialogueTransition::dialogueBody);
    reg.add<HideDialogueTransition>("HideDialogueTransition")
        .field("dialogueBody", &HideDialogueTransition::dialogueBody);
    reg.add<AnimationDelay>("AnimationDelay")
        .field("animation", &AnimationDelay::animation)
        .field("animationClip", &AnimationDelay::animationClip)
        .field("delay", &AnimationDelay::delay)
        .method("playAnimation", &AnimationDelay::playAnimation);
    // show() is private and not listed; both listed methods end by calling it.
    reg.add<ChangeImageOnClick>("ChangeImageOnClick")
        .field("Images", &ChangeImageOnClick::Images)
        .field("selectedImage", &ChangeImageOnClick::selectedImage)
        .method("ChangeImage", &ChangeImageOnClick::ChangeImage)
        .method("setDefaultImage", &ChangeImageOnClick::setDefaultImage);
    reg.add<ShowMotion>("ShowMotion").field("timeManager", &ShowMotion::timeManager);
    reg.add<TimeManager>("TimeManager")
        .field("SlowDownFactor", &TimeManager::SlowDownFactor)
        .field("SlowDownLength", &TimeManager::SlowDownLength)
        .method("DoSlowMotion", &TimeManager::DoSlowMotion);
}

}  // namespace ts
