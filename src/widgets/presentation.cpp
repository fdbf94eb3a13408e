#include "widgets/presentation.h"

#include "level/time_manager.h"
#include "platform/physics_components.h"
#include "platform/ui.h"

namespace ts {

void AnimationDelay::Start() {
    animation = GetComponent<Animation>();
    Invoke("playAnimation", delay);
}

void AnimationDelay::playAnimation() {
    if (animationClip.empty() || !animation) return;
    animation->Play(animationClip);
}

void ChangeImageOnClick::ChangeImage() {
    if (Images.empty()) return;
    const int last = static_cast<int>(Images.size()) - 1;
    selectedImage = selectedImage >= last ? 0 : selectedImage + 1;
    show();
}

void ChangeImageOnClick::setDefaultImage() {
    selectedImage = 0;
    show();
}

void ChangeImageOnClick::show() {
    if (selectedImage < 0 || selectedImage >= static_cast<int>(Images.size())) return;
    if (auto* image = GetComponent<Image>()) image->sprite = Images[static_cast<size_t>(selectedImage)];
}

void ShowMotion::OnTriggerEnter(Collider& other) {
    if (other.object().CompareTag("Car") && timeManager) timeManager->DoSlowMotion();
}

}  // namespace ts
