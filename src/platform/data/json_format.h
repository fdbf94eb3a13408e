#pragma once
// The one layout for every JSON file the game writes or ships: two-space indents, keys in the
// order written, and short arrays of numbers on one line ("position": [0, 1.5, -2]) so a scene
// reads as a list of objects rather than a column of digits.
#include <nlohmann/json.hpp>
#include <string>

namespace ts {

using OrderedJson = nlohmann::ordered_json;

std::string formatJson(const OrderedJson& value);

}  // namespace ts
