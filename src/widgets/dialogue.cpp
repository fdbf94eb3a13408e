#include "widgets/dialogue.h"

#include <cstdint>
#include <unordered_map>

#include "platform/core/scene.h"
#include "platform/data/reflect.h"

namespace ts {

void Dialogue::ShowDialogue() {
    // A close still pending from a hide just before would shut the dialogue we are opening.
    CancelInvoke("setDefault");
    object().SetActive(true);
    if (HideTransition) HideTransition->SetActive(false);
    if (ShowTransition) ShowTransition->SetActive(true);
}

void Dialogue::HideDialogue() {
    if (HideTransition) HideTransition->SetActive(true);
    if (ShowTransition) ShowTransition->SetActive(false);
    Invoke("setDefault", animationSpeed);
}

void Dialogue::setDefault() {
    object().SetActive(false);
}

namespace {

// The slide moving each body. Re-showing a dialogue wakes its hide transition again along with the
// root, an instant before the show transition: without this the two slides would fight over the body.
std::unordered_map<uint64_t, TweenHandle>& slides() {
    static std::unordered_map<uint64_t, TweenHandle> map;
    return map;
}

uint64_t key(Handle h) {
    return (static_cast<uint64_t>(h.index) << 32) | h.generation;
}

}  // namespace

void DialogueSlide::OnEnable() {
    SceneObject* body = dialogueBody.get();
    if (!body) return;
    auto& tweens = scene().tweens();
    auto& map = slides();
    // Bodies that are gone or at rest need no entry.
    std::erase_if(map, [&](const auto& kv) { return !tweens.isActive(kv.second); });
    auto it = map.find(key(body->handle()));
    if (it != map.end()) tweens.kill(it->second);
    map[key(body->handle())] = tweens.moveLocalY(*body, targetY(), aniamtionTime).ease(Ease::Linear);
}

void registerDialogueComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<Dialogue>("Dialogue")
        .field("HideTransition", &Dialogue::HideTransition)
        .field("ShowTransition", &Dialogue::ShowTransition)
        .method("ShowDialogue", &Dialogue::ShowDialogue)
        .method("HideDialogue", &Dialogue::HideDialogue)
        .method("setDefault", &Dialogue::setDefault);
    reg.add<ShowDialogueTransition>("ShowDialogueTransition")
        .field("dialogueBody", &ShowDialogueTransition::dialogueBody);
    reg.add<HideDialogueTransition>("HideDialogueTransition")
        .field("dialogueBody", &HideDialogueTransition::dialogueBody);
}

}  // namespace ts
