/*
 * Switches between the hub's panels and starts the play scenes. Each method that shows a panel
 * turns all four off before turning its own on, so two panels do not overlap, and the one asked
 * for is switched off and on again even if it was already shown.
 */
#include "frontend/selection_manager.h"

#include "frontend/difficulty_mode.h"
#include "frontend/level_selection.h"
#include "frontend/main_menu.h"
#include "garage/vehicle_selection.h"
#include "platform/core/engine.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"

namespace ts {

namespace {
void showPanel(Component* panel, bool on) {
    if (panel) panel->object().SetActive(on);
}
// A mode name that is not found loads nothing, so the hub stays up.
void loadPlayScene(std::string_view mode) {
    if (const keys::PlayMode* m = keys::findPlayMode(mode))
        Engine::current().LoadScene(std::string(m->scene));
}
}  // namespace

void SelectionManager::Start() {
    // Any other value leads to the main menu, such as keys::MainMenu, which Loading stores before
    // it loads the hub.
    if (prefs().getString(keys::State, "") == keys::LevelSelection)
        ShowLevelSelection();
    else
        ShowMainMenu();
}

void SelectionManager::SetAllFalse() {
    showPanel(mainMenu.get(), false);
    showPanel(vehicleSelection.get(), false);
    showPanel(diffulcityMode.get(), false);
    showPanel(levelSelection.get(), false);
}

void SelectionManager::ShowMainMenu() {
    SetAllFalse();
    showPanel(mainMenu.get(), true);
}

void SelectionManager::ShowVehicleSelection() {
    SetAllFalse();
    showPanel(vehicleSelection.get(), true);
}

void SelectionManager::ShowModeSelection() {
    SetAllFalse();
    showPanel(diffulcityMode.get(), true);
}

void SelectionManager::ShowLevelSelection() {
    SetAllFalse();
    showPanel(levelSelection.get(), true);
    if (LevelSelection* ls = levelSelection.get()) ls->Show();
}

void SelectionManager::ShowCityPlay() {
    loadPlayScene(keys::CityMode);
}

void SelectionManager::Showvillageplay() {
    loadPlayScene(keys::Villagemode);
}

void SelectionManager::ShowTownplay() {
    loadPlayScene(keys::Twonmode);
}

}  // namespace ts
