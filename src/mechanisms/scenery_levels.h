#pragma once
// The scenery a level entry can ask for, built as scene objects from values the level section has
// already checked: turntables, blinking mines, moving lights, windmills and chains of pass-through
// points. Places are [x, z, heading] in metres and degrees, as in the level section.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/data/reflect.h"

namespace ts::scenery {

struct Turntable {
    glm::vec3 at{0.0f};  // its heading is the way a car drives on
    float radius = 4.0f;
    float turn = 180.0f;   // degrees the disc turns, to the left when positive
    float seconds = 4.0f;  // the length of its clip
};
// `discId` names the disc (for its clip's end and its trigger); `gameManager` may be empty.
Json turntable(const std::string& discId, const std::string& gameManager, const Turntable& t);

Json mine(glm::vec3 at, float radius);

// A lamp sweeping from `from` to `to` and back at `height`.
Json movingLight(glm::vec2 from, glm::vec2 to, float height);

// A tower (a hurdle) whose rotor faces along the heading and turns `speed` degrees a second.
Json windmill(glm::vec3 at, float height, float speed);

// Gates in a row, each shown when the car's nose passes the one before; ids start with `chainId`.
Json passChain(const std::string& chainId, const std::vector<glm::vec2>& points, float width);

}  // namespace ts::scenery
