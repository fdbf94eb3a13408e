#pragma once
// The selection hub's panel switch: exactly one of the main menu, the garage, the difficulty panel
// and the level selection is shown at a time, and the hub's scene entries start the play scenes.
#include "platform/core/object.h"

namespace ts {

class MainMenu;
class VehicleSelection;
class LevelSelection;
class DifficultyMode;

class SelectionManager : public Component {
  public:
    Ref<MainMenu> mainMenu;
    Ref<VehicleSelection> vehicleSelection;
    Ref<LevelSelection> levelSelection;
    Ref<DifficultyMode> diffulcityMode;

    // Opens the level selection when the stored "State" asks for it, the main menu otherwise.
    void Start() override;

    void SetAllFalse();
    void ShowMainMenu();
    void ShowVehicleSelection();
    void ShowModeSelection();
    void ShowLevelSelection();
    void ShowCityPlay();
    void Showvillageplay();
    void ShowTownplay();
};

}  // namespace ts
