#include "level/world_kit.h"

namespace ts::level {

std::map<std::string, KitKind> streetKit() {
    return {};
}

const std::map<std::string, KitKind>& kitKinds() {
    static const std::map<std::string, KitKind> kinds = [] {
        auto all = streetKit();
        all.merge(siteKit());
        return all;
    }();
    return kinds;
}

}  // namespace ts::level
