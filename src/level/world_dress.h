#pragma once
// Dressing: kit pieces laid round a level's play area so that it reads as a street, a car park, a
// village lane, a town square or a yard. Everything stands outside the bounds of what the level
// places grown by a margin, so the way to the bay is the same dressed or not; the layout is fixed
// by the level's id.
#include <set>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/object.h"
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

// The scene objects of those pieces; a fault of a piece (a bug) is added to `errors`.
Json dressObjects(const std::string& kind, const std::string& levelId, const DressArea& area,
                  std::vector<std::string>& errors);

// The level's "Dressing" object: a LevelDressing that builds the pieces when its level is first
// activated, so a scene of thirty levels holds the dressing of the one being played.
Json dressLevel(const std::string& kind, const std::string& levelId, const Json& level);

}  // namespace ts::level

namespace ts {

// The pieces are children of its object, made at its first OnEnable; a fault is logged and the
// level plays undressed. Whatever stands under it lies outside the play area, which is how the
// autopilot knows to leave it out of its plan.
class LevelDressing : public Component {
  public:
    std::string kind;         // one of level::dressKinds()
    std::string levelId;      // lays out the pieces and starts their ids
    glm::vec3 areaMin{0.0f};  // the play area on the ground (x, z); y is unused
    glm::vec3 areaMax{0.0f};

    void OnEnable() override;
    bool built() const { return built_; }

  private:
    bool built_ = false;
};

void registerDressingComponents();

}  // namespace ts
