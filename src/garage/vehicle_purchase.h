#pragma once
// The garage's confirmed purchases (unlock with cash, upgrade with gold) and painting.
#include <cstdint>
#include <string>

#include "platform/core/object.h"
#include "platform/ui/ui.h"

namespace ts {

class VehicleData;
class VehicleSelection;

// What a price takes from a balance: a price below zero (a hand-edited vehicle file) would pay the
// player for buying, so it costs nothing.
inline int32_t purchaseCost(int32_t price) {
    return price > 0 ? price : 0;
}

// Sits on the garage panel's root with its EconomyManager and VehicleSelection.
class VehicleUnlock : public Component {
  public:
    Ref<SceneObject> InsufficentCashDialogue;
    Ref<SceneObject> UnlockVehicleConfirmationDialogue;
    Ref<VehicleData> vData;  // awaiting confirmation; set by the component

    void UnlockVehicle(VehicleData* vehicleData);
    // The unlock button of the panel: the browsed vehicle.
    void UnlockVehicle();
    void UnlockVehicleConfirmed();
};

// Sits on the garage panel's root with its EconomyManager and VehicleSelection.
class VehicleUpgrade : public Component {
  public:
    static constexpr int kMaxUpgrades = 4;

    Ref<SceneObject> InsufficentGoldDialogue;
    Ref<SceneObject> UpgradekVehicleConfirmationDialogue;
    Ref<SceneObject> UnlockVehicleDialogue;
    Ref<VehicleData> vData;  // awaiting confirmation; set by the component

    void UpgradeVehicle(VehicleData* vehicleData);
    // The upgrade button of the panel: the browsed vehicle.
    void UpgradeVehicle();
    void UpgradeVehicleConfirmed();
};

class ChangeVehicleColor : public Component {
  public:
    Ref<VehicleSelection> vehicleSelection;
    Ref<SceneObject> changeColorDialogue;

    void ChangeColor(Image* image);
    // A swatch button names its own object; the swatch is looked for inside the dialogue.
    void ChangeColor(std::string swatch);
    void ShowChangeColorDialogue();
    void HideChangeColorDialogue();
};

}  // namespace ts
