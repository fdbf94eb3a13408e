/*
 * Keeps each garage vehicle's record in step with the vehicle file. A load fills one static array
 * from the file and hands its entries to the children of VehiclesParent by position; a change made
 * through a vehicle goes the other way, to the manager above it, which gathers the children's
 * records again and writes them all. The array and the reason for refusing saves are shared by all
 * managers, so a failed load in one blocks saving in the others until a later load clears it.
 */
#include "progress/vehicle_data.h"

#include <unordered_set>

#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/core/save_problems.h"
#include "platform/core/scene.h"
#include "platform/data/reflect.h"
#include "progress/vehicle_file.h"

namespace ts {

VehicleArray SaveLoadVehiclesData::vehiclesInfo;
std::string SaveLoadVehiclesData::unreadable;

// Saves even when there is no record to unlock; the flag changes first so that the save gathers
// the new value.
void VehicleData::UnlockVehicle() {
    if (info) info->VehicleLocked = false;
    save();
}

// Each call adds one and writes the file, so two calls on a fresh record leave UpgradeNo at 2. No
// upper limit is applied here.
void VehicleData::SetUpgradeValues() {
    if (info) info->UpgradeNo += 1;
    save();
}

// Only the material changes: the record has no colour field, so nothing is saved.
void VehicleData::ChangeColor(Color c) {
    paintMaterial(bodyMaterial, c);
}

// Only the direct parent counts. When no manager claims it, the change stays in memory and no file
// is written.
void VehicleData::save() {
    // The manager of this vehicle is the one whose parent object holds it.
    for (SaveLoadVehiclesData* m : scene().findComponents<SaveLoadVehiclesData>(true)) {
        if (m->VehiclesParent && object().parent() == m->VehiclesParent.get()) {
            m->Save();
            return;
        }
    }
}

// Pushes one entry for each child, null where a child has no VehicleData, so an index is always a
// child's position: three children with a plain object in the middle give {a, null, c}. Pointers
// are copied, not records, so later edits on a vehicle show in the array too.
void SaveLoadVehiclesData::GetValuesFromScripts() {
    VehicleArray gathered;
    if (VehiclesParent) {
        for (SceneObject* child : VehiclesParent->children()) {
            auto* data = child->GetComponent<VehicleData>();
            gathered.push_back(data ? data->info : nullptr);
        }
    }
    vehiclesInfo = std::move(gathered);
}

// Pairs entries with children by position up to the shorter of the two: with three entries and
// five children, the last two keep their authored records.
void SaveLoadVehiclesData::SetValuesToScripts() {
    if (!VehiclesParent) return;
    const auto& kids = VehiclesParent->children();
    std::unordered_set<const VehicleInfo*> given;
    for (size_t i = 0; i < kids.size() && i < vehiclesInfo.size(); ++i) {
        auto* data = kids[i]->GetComponent<VehicleData>();
        // A null entry in the file keeps that vehicle's authored record.
        if (!data || !vehiclesInfo[i]) continue;
        // Two entries naming one record would unlock or upgrade both vehicles at once: the later
        // vehicle takes its own copy, so vehicles stay apart by position.
        if (!given.insert(vehiclesInfo[i].get()).second)
            vehiclesInfo[i] = std::make_shared<VehicleInfo>(*vehiclesInfo[i]);
        // The vehicle and the array now share this record, so an unlock through the vehicle
        // changes both.
        data->info = vehiclesInfo[i];
    }
}

void SaveLoadVehiclesData::Load() {
    const auto path = vehicleFilePath();
    VehicleLoad loaded = loadVehicleFile(path);
    // Must come before the switch: Save() below refuses to write while an earlier load's reason
    // still stands.
    unreadable.clear();
    switch (loaded.status) {
        case VehicleLoad::Status::Loaded:
            vehiclesInfo = std::move(loaded.records);
            SetValuesToScripts();
            logLine("Data Load");
            break;
        case VehicleLoad::Status::NotFound:
            logLine("File Not Found");
            // With no file yet, the authored records become its first content.
            Save();
            break;
        case VehicleLoad::Status::Error:
            logLine("Vehicle data not loaded: " + loaded.error);
            if (loaded.damaged) {
                // Nothing in it can be read back, but it is kept for a rescue rather than saved over.
                std::string why;
                // The damaged file has to be moved away first, because the save that follows
                // writes to the same path.
                if (const auto aside = setAsideDamaged(path, &why)) {
                    logLine("Vehicle data kept as " + aside->string() +
                            ", starting from the garage's own records");
                    Save();
                    break;
                }
                loaded.error += "; cannot set it aside: " + why;
            }
            // The file may still hold the player's purchases: the garage plays with its authored
            // records and saves nothing over it this run.
            unreadable = "the vehicle file cannot be read (" + loaded.error + ")";
            saveProblems().report("vehicles", unreadable);
            break;
    }
}

// Gathers before checking for a refusal, so the shared array is current even when nothing reaches
// the disk.
void SaveLoadVehiclesData::Save() {
    GetValuesFromScripts();
    if (!unreadable.empty()) {
        logLine("Vehicle data not saved: " + unreadable);
        saveProblems().report("vehicles", unreadable);
        return;
    }
    if (auto error = saveVehicleFile(vehicleFilePath(), vehiclesInfo)) {
        logLine("Vehicle data not saved: " + *error);
        saveProblems().report("vehicles", "the vehicle file cannot be written (" + *error + ")");
        return;
    }
    // Only a completed write withdraws a problem reported earlier.
    saveProblems().clear("vehicles");
    logLine("Data Saved");
}

// Ties each name to its member for lookup by text, so the strings must stay as stored data spells
// them. nameIsNull is left out, as it describes the file and not the vehicle.
void registerVehicleDataComponents() {
    auto& reg = ComponentRegistry::global();
    reg.record<VehicleInfo>("VehicleInfo")
        .field("VehicleName", &VehicleInfo::VehicleName)
        .field("AccelerationValue", &VehicleInfo::AccelerationValue)
        .field("TopSpeedValue", &VehicleInfo::TopSpeedValue)
        .field("BrakingValue", &VehicleInfo::BrakingValue)
        .field("DownforceValue", &VehicleInfo::DownforceValue)
        .field("SuspentionValue", &VehicleInfo::SuspentionValue)
        .field("HandlingValue", &VehicleInfo::HandlingValue)
        .field("Price", &VehicleInfo::Price)
        .field("VehicleLocked", &VehicleInfo::VehicleLocked)
        .field("UpgradeNo", &VehicleInfo::UpgradeNo)
        .field("UpgradePrice", &VehicleInfo::UpgradePrice);
    reg.add<VehicleData>("VehicleData")
        .field("VehicleDetailImage", &VehicleData::VehicleDetailImage)
        .field("bodyMaterial", &VehicleData::bodyMaterial)
        .field("info", &VehicleData::info)
        .method("UnlockVehicle", &VehicleData::UnlockVehicle)
        .method("SetUpgradeValues", &VehicleData::SetUpgradeValues);
    reg.add<SaveLoadVehiclesData>("SaveLoadVehiclesData")
        .field("VehiclesParent", &SaveLoadVehiclesData::VehiclesParent)
        .method("Load", &SaveLoadVehiclesData::Load)
        .method("Save", &SaveLoadVehiclesData::Save);
}

}  // namespace ts
