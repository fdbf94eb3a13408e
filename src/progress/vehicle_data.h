#pragma once
// The garage vehicles' records and the component that keeps them in the vehicle data file.
#include "platform/render/material.h"
#include "platform/core/object.h"
#include "progress/vehicle_info.h"

namespace ts {

class VehicleData : public Component {
  public:
    std::string VehicleDetailImage;  // sprite of the detail panel
    MaterialPtr bodyMaterial;
    std::shared_ptr<VehicleInfo> info = std::make_shared<VehicleInfo>();

    void UnlockVehicle();
    void SetUpgradeValues();
    void ChangeColor(Color c);
    void setVehicleInfo(std::shared_ptr<VehicleInfo> record) { info = std::move(record); }
    const std::shared_ptr<VehicleInfo>& getVehicleInfo() const { return info; }

  private:
    void save();
};

class SaveLoadVehiclesData : public Component {
  public:
    Ref<SceneObject> VehiclesParent;
    // The records as last loaded or gathered, shared by every instance for the whole run.
    static VehicleArray vehiclesInfo;

    void Start() override { Load(); }
    void Load();
    void Save();
    void GetValuesFromScripts();
    void SetValuesToScripts();
};

void registerVehicleDataComponents();

}  // namespace ts
