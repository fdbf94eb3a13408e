#pragma once
// Loading and crash-safe saving of the vehicle data file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "progress/vehicle_info.h"

namespace ts {

inline constexpr std::string_view kVehicleFileName = "vehiclesInfo.dat";

// dataFolder()/vehiclesInfo.dat
std::filesystem::path vehicleFilePath();

struct VehicleLoad {
    enum class Status { Loaded, NotFound, Error };
    Status status = Status::Error;
    VehicleArray records;  // when Loaded
    std::string error;     // when Error
    // With Error: the bytes were read but are no vehicle file, so nothing in them can be saved. An
    // Error that is not damaged (cannot open or read) may still hold the player's records.
    bool damaged = false;
};

VehicleLoad loadVehicleFile(const std::filesystem::path& path);

// Writes a temporary file beside the target, syncs it, renames it over the target and syncs the
// folder, so a crash at any moment leaves either the old file or the new one. Returns the reason on
// failure (the old file is then untouched), nothing on success.
std::optional<std::string> saveVehicleFile(const std::filesystem::path& path, const VehicleArray& records);

}  // namespace ts
