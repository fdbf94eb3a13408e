#pragma once
// The garage panel of the selection hub: one vehicle shown at a time, browsed with the arrow buttons
// or keys, bought with cash, and chosen for play.
#include <vector>

#include "platform/core/object.h"

namespace ts {

class SelectionManager;
class EconomyManager;
class VehicleDetail;
class VehicleData;

class VehicleSelection : public Component {
  public:
    Ref<SelectionManager> selectionManager;
    Ref<EconomyManager> economyManager;
    Ref<VehicleDetail> vehicleDetail;
    Ref<SceneObject> leftButton;
    Ref<SceneObject> rightButton;
    // Position i is stored vehicle number i + 1 and entry i of the play scenes' vehicle lists.
    std::vector<Ref<SceneObject>> Vehicles;
    Ref<VehicleData> Vehicle;  // the browsed vehicle's data; set by the component
    int selectedVehicle = 0;   // not set per instance

    void Start() override;
    void Update() override;

    void RightArrowButton();
    void LeftArrowButton();
    void BuyVehicle();
    void Select();
    void Next();
    void Back();
    void UpdateUI();

  private:
    void setBrowseButtons(int position);
    void showVehicle(int position);
};

}  // namespace ts
