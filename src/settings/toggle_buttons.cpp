/*
 * Steps an image through a list of sprites, and keeps a row of buttons in which the pressed one is
 * hidden; scene events reach the row by name, through a lookup that hands the object it finds to
 * Toggle.
 */
#include "settings/toggle_buttons.h"

#include "platform/core/scene.h"
#include "platform/data/reflect.h"
#include "platform/ui/ui.h"

namespace ts {

void setArrayActive(const std::vector<Ref<SceneObject>>& objects, bool active) {
    for (const Ref<SceneObject>& o : objects) setActive(o, active);
}

void ToggleButton::ToggleImage() {
    if (toggleImages.empty()) return;  // nothing to step through
    // The count moves before the sprite is set, so with three sprites the calls show numbers 1, 2,
    // 0 and the first call skips sprite 0.
    ToggleCount = ToggleCount + 1 >= static_cast<int>(toggleImages.size()) ? 0 : ToggleCount + 1;
    if (Image* img = GetComponent<Image>()) img->sprite = toggleImages[static_cast<size_t>(ToggleCount)];
}

void ToggleButtons::Toggle(SceneObject* button) {
    // Showing the whole row first brings back the button hidden by the last press. The pressed one
    // can be in the row too, so it must be hidden afterwards.
    setArrayActive(Buttons, true);
    if (button) button->SetActive(false);
}

void ToggleButtons::ToggleNamed(const std::string& button) {
    SceneObject* pressed = nullptr;
    for (const Ref<SceneObject>& o : Buttons)
        if (o && o->name() == button) {
            pressed = o.get();
            break;
        }
    if (!pressed) pressed = scene().findIncludingInactive(button);
    Toggle(pressed);
}

void registerToggleButtonComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<ToggleButton>("ToggleButton")
        .field("toggleImages", &ToggleButton::toggleImages)
        .method("ToggleImage", &ToggleButton::ToggleImage);
    reg.add<ToggleButtons>("ToggleButtons")
        .field("Buttons", &ToggleButtons::Buttons)
        .method("Toggle", &ToggleButtons::ToggleNamed);
}

}  // namespace ts
