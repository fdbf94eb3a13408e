/*
 * Plays an animation clip after a delay, steps an image through a list of sprites, and starts slow
 * motion when a car enters a trigger.
 */
#include "widgets/presentation.h"

#include "level/time_manager.h"
#include "platform/data/reflect.h"
#include "platform/physics/bodies.h"
#include "platform/ui/ui.h"

namespace ts {

void AnimationDelay::Start() {
    animation = GetComponent<Animation>();
    // The method is passed by name, so this string has to follow if playAnimation is renamed.
    Invoke("playAnimation", delay);
}

void AnimationDelay::playAnimation() {
    // Checked when the delay is over, so a clip name set in the meantime is the one played.
    if (animationClip.empty() || !animation) return;
    animation->Play(animationClip);
}

void ChangeImageOnClick::ChangeImage() {
    if (Images.empty()) return;
    const int last = static_cast<int>(Images.size()) - 1;
    // Three images go 0, 1, 2, 0. Using >= also brings an index beyond the end back to the first
    // image.
    selectedImage = selectedImage >= last ? 0 : selectedImage + 1;
    show();
}

void ChangeImageOnClick::setDefaultImage() {
    selectedImage = 0;
    show();
}

void ChangeImageOnClick::show() {
    // selectedImage is a registered field and can hold a value outside the list, and
    // setDefaultImage comes here even when the list is empty.
    if (selectedImage < 0 || selectedImage >= static_cast<int>(Images.size())) return;
    if (auto* image = GetComponent<Image>()) image->sprite = Images[static_cast<size_t>(selectedImage)];
}

void ShowMotion::OnTriggerEnter(Collider& other) {
    // Without a time manager the trigger does nothing.
    if (other.object().CompareTag("Car") && timeManager) timeManager->DoSlowMotion();
}

void registerPresentationComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<AnimationDelay>("AnimationDelay")
        .field("animation", &AnimationDelay::animation)
        .field("animationClip", &AnimationDelay::animationClip)
        .field("delay", &AnimationDelay::delay)
        .method("playAnimation", &AnimationDelay::playAnimation);
    reg.add<ChangeImageOnClick>("ChangeImageOnClick")
        .field("Images", &ChangeImageOnClick::Images)
        .field("selectedImage", &ChangeImageOnClick::selectedImage)
        .method("ChangeImage", &ChangeImageOnClick::ChangeImage)
        .method("setDefaultImage", &ChangeImageOnClick::setDefaultImage);
    reg.add<ShowMotion>("ShowMotion").field("timeManager", &ShowMotion::timeManager);
}

}  // namespace ts
