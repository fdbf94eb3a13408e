#pragma once
// The world kit: the pieces a level entry places around its bay (buildings, kerbs, lamps, trees,
// parked cars, sites) as ordinary obstacles, each built as scene objects whose colliders match
// what is drawn. Street pieces live in world_kit.cpp, whole sites in world_sites.cpp.
#include <map>
#include <set>
#include <string>

#include "level/level_reader.h"

namespace ts::level {

// What a piece may know of the level it stands in.
struct KitContext {
    std::string levelId;      // the level's id, which ids of its parts start with
    size_t index = 0;         // the piece's place among the level's obstacles
    std::string gameManager;  // the section's game manager id, or empty
};

struct KitKind {
    std::set<std::string> fields;               // the fields it takes besides "type" and "comment"
    Json (*build)(Reader&, const KitContext&);  // its scene objects; an empty array after a fault
};

// Every kit piece type by name.
const std::map<std::string, KitKind>& kitKinds();

// The two halves of the kit, merged by kitKinds().
std::map<std::string, KitKind> streetKit();
std::map<std::string, KitKind> siteKit();

}  // namespace ts::level
