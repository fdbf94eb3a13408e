#pragma once
// The vehicle data file is an MS-NRBF stream (the published .NET binary serialization format) whose
// root is a single-rank array of "VehicleInfo" records.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "progress/vehicle_info.h"

namespace ts {

// Display name written in the BinaryLibrary record; readers ignore it.
inline constexpr std::string_view kVehicleLibraryName =
    "TightSpot, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// Serializes the array in the canonical record order: header, library, BinaryArray with member
// references, the records (full metadata once, ClassWithId after), MessageEnd. An entry that
// appears twice is written once; names with equal text share one string object (the empty text
// too); a name read as null (`nameIsNull`) is written as null again. Names are written byte for
// byte and should be UTF-8.
std::vector<std::uint8_t> encodeVehicleArray(const VehicleArray& records);

struct DecodeResult {
    bool ok = false;
    VehicleArray records;  // entries that referenced one object share one pointer
    std::string error;     // why the input was rejected, when !ok
};

// Accepts any MS-NRBF encoding of an array of VehicleInfo (class matched by name, library and
// unknown members ignored); an array of plain objects is not one, whatever it holds. Memory use is
// bounded by a small multiple of the input size.
DecodeResult decodeVehicleArray(std::span<const std::uint8_t> bytes);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view text);

}  // namespace ts
