#pragma once
// One garage vehicle's stored record. Field order is the member order of the data file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ts {

struct VehicleInfo {
    std::string VehicleName;
    float AccelerationValue = 0;
    float TopSpeedValue = 0;
    float BrakingValue = 0;
    float DownforceValue = 0;
    float SuspentionValue = 0;
    float HandlingValue = 0;
    std::int32_t Price = 0;
    bool VehicleLocked = false;
    std::int32_t UpgradeNo = 0;
    std::int32_t UpgradePrice = 0;
    // Not a member of the file: the file held no name object at all. The game reads such a name as
    // empty; the flag lets a rewrite keep the null and the dump show it.
    bool nameIsNull = false;

    bool operator==(const VehicleInfo&) const = default;
};

// Entries are shared with the garage vehicles that hold them; a null entry is allowed.
using VehicleArray = std::vector<std::shared_ptr<VehicleInfo>>;

}  // namespace ts
