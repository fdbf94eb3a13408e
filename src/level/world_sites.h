#pragma once
// Parked cars with real bodies, shared by the `car` obstacle and the rows of the site kit.
#include <set>
#include <string>

#include "level/level_reader.h"

namespace ts::level {

// The body styles a parked car may take.
const std::set<std::string>& parkedShapes();

// A parked car of `shape` at [x, z, heading]: the body the player's cars are built from, its tyres
// and one box collider around them, tagged "Hurdle". It has no wheels of its own and never moves.
Json parkedBody(glm::vec3 p, const std::string& shape, const Json& paint);

}  // namespace ts::level
