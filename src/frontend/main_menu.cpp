#include "frontend/main_menu.h"

#include "frontend/selection_manager.h"
#include "platform/core/engine.h"
#include "progress/economy.h"
#include "widgets/dialogue.h"

namespace ts {

void MainMenu::OnEnable() {
    if (auto* economy = GetComponent<EconomyManager>()) {
        economy->syncEarning();
        economy->syncGold();
        economy->UpdateUI();
    }
}

void MainMenu::Update() {
    if (Engine::current().input().GetKeyUp(Key::Return)) Next();
}

void MainMenu::Next() {
    setActive(loading, true);
    if (SelectionManager* hub = selectionManager.get()) hub->ShowVehicleSelection();
}

void ExitGame::Update() {
    // On the press: the garage goes back to this menu on the release of the same key.
    if (Engine::current().input().GetKeyDown(Key::Escape)) ShowExitDialogue();
}

void ExitGame::ShowExitDialogue() {
    if (SceneObject* o = ExitDialogue.get())
        if (auto* d = o->GetComponent<Dialogue>()) d->ShowDialogue();
}

void ExitGame::Exit() {
    app().Quit();
}

}  // namespace ts
