#pragma once
// The garage vehicles' records and the component that keeps them in the vehicle data file.
#include "platform/core/object.h"
#include "platform/render/material.h"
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
    // Why the file on disk could not be read at the last load ("" when it could): saving over it
    // would lose what it holds, so saves are refused while this stands.
    static std::string unreadable;

    void Start() override { Load(); }
    void Load();
    void Save();
    void GetValuesFromScripts();
    void SetValuesToScripts();
};

void registerVehicleDataComponents();

}  // namespace ts
