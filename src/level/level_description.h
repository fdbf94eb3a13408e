#pragma once
// Compact level descriptions: the "levels" section of a play scene lists each level once, as a
// spawn point, a parking bay or a finish line, its obstacles and how it looks; this turns them into
// ordinary scene objects (a level object with its LevelManager, the spawn point, the bay with its
// two slots, cones, parked cars, walls, boxes, blinking hurdles, barriers, water and drops, coins,
// traffic, an intro camera) and fills the game manager's `Levels`,
// `GameCutscne` and `cityLevels`, so a level is one entry in one place (docs/levels.md).
//
//   "sections": {"levels": {"gameManager": "gm", "parkingBar": "parkingBar", "levels": [
//     {"name": "Level 1", "id": "level1", "time": 120, "earning": 300, "health": 3,
//      "spawn": [0, -20, 0], "bay": [0, 12, 0], "sky": "day", "intro": true, "playDelay": 2.1,
//      "obstacles": [{"type": "cone", "at": [2, 0]}, {"type": "car", "at": [3.2, 12, 0]},
//                    {"type": "wall", "from": [-6, 16], "to": [6, 16]},
//                    {"type": "box", "at": [5, 5], "size": [2, 1, 2], "heading": 30}]}]}}
//
// Positions are [x, z] on the ground, or [x, z, heading] with the heading in degrees (0 faces +Z,
// 90 faces +X). The bay's heading is the way a parked car faces.
#include "platform/data/reflect.h"

namespace ts {

Json expandLevels(const Json& section, std::vector<std::string>& errors);

// The task line of each level a play scene's file lists, as its task card shows it; nothing when
// the file has no levels section. For the level tiles, which serve every mode.
std::vector<std::string> levelTasks(const Json& sceneFile);
void registerLevelSection();

}  // namespace ts
