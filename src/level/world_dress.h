#pragma once
// Dressing: kit pieces laid round a level's play area so that it reads as a street, a car park, a
// village lane, a town square or a yard. Everything stands outside the bounds of what the level
// places grown by a margin, so the way to the bay is the same dressed or not; the layout is fixed
// by the level's id.
#include <set>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/data/reflect.h"

namespace ts::level {

constexpr float kDressMargin = 8.0f;

// "street", "car park", "lane", "square", "yard" and "none".
const std::set<std::string>& dressKinds();

struct DressArea {
    glm::vec2 lo{0.0f}, hi{0.0f};
};

// The ground everything the level entry places covers (spawn, bay, the obstacles' points with
// their sizes), grown by the margin.
DressArea dressArea(const Json& level);

// The kit entries ({"type": "building", ...}) that dress `area` as `kind`.
Json dressPieces(const std::string& kind, const std::string& levelId, const DressArea& area);

// The level's "Dressing" object holding those pieces built; a fault of a piece (a bug) is added
// to `errors`.
Json dressLevel(const std::string& kind, const std::string& levelId, const Json& level,
                std::vector<std::string>& errors);

}  // namespace ts::level
