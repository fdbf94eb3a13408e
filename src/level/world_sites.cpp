#include "level/world_kit.h"

namespace ts::level {

std::map<std::string, KitKind> siteKit() {
    return {};
}

}  // namespace ts::level
