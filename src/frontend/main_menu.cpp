#include "frontend/main_menu.h"

#include "frontend/selection_manager.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "progress/economy.h"
#include "widgets/animations.h"
#include "widgets/dialogue.h"
#include "widgets/number_text.h"

namespace ts {

namespace {

// A counter ends for good once it has counted; this makes it count once more from 0 to its text.
void recount(iCountAnimation& counter) {
    // Nothing to count to: ended, so its slide does not wait and the text stays as it is.
    if (!counter.text || !parseGroupedNumber(counter.text->text)) {
        counter.endedAnimation = true;
        return;
    }
    counter.targetValue = 0.0f;
    counter.actNow = false;
    counter.endedAnimation = false;
    counter.setEnabled(true);
    counter.GetNumber();
}

// A pop-up over the menu has the keys: Return typed into the name field, or escape while the rate-us
// window is up, is not also the menu's.
bool popUpShown(const Scene& scene) {
    for (const Dialogue* d : scene.findComponents<Dialogue>())
        if (d->isActiveAndEnabled()) return true;
    return false;
}

}  // namespace

void MainMenu::OnEnable() {
    if (auto* economy = GetComponent<EconomyManager>()) {
        economy->syncEarning();
        economy->syncGold();
        economy->UpdateUI();
    }
    // Not yet: a balance text is written again by the economy's first frame, after this.
    *recount_ = true;
}

void MainMenu::Update() {
    if (*recount_) {
        *recount_ = false;
        for (iCountAnimation* counter : object().GetComponentsInChildren<iCountAnimation>())
            recount(*counter);
    }
    if (Engine::current().input().GetKeyUp(Key::Return) && !popUpShown(scene())) Next();
}

void MainMenu::Next() {
    setActive(loading, true);
    if (SelectionManager* hub = selectionManager.get()) hub->ShowVehicleSelection();
}

void ExitGame::Update() {
    // On the press: the garage goes back to this menu on the release of the same key.
    if (Engine::current().input().GetKeyDown(Key::Escape) && !popUpShown(scene())) ShowExitDialogue();
}

void ExitGame::ShowExitDialogue() {
    if (SceneObject* o = ExitDialogue.get())
        if (auto* d = o->GetComponent<Dialogue>()) d->ShowDialogue();
}

void ExitGame::Exit() {
    app().Quit();
}

}  // namespace ts
