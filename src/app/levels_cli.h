#pragma once
// `tightspot levels ...`: every level of the play scenes played headless by the autopilot, for par
// times, and the same run for the tests, so the two always count alike.
#include <iosfwd>
#include <string>
#include <vector>

#include "level/level_manager.h"

namespace ts {

class Engine;
class JsonSceneSource;

// One level of a play scene, as its file lists it.
struct ShippedLevel {
    std::string scene;  // "Game Play City"
    std::string mode;   // the "Mode" that plays the scene: "CityMode"
    int level = 0;      // from 1
    std::string name;   // the entry's name
};

// "Game Play City level 3 (Level 3)"
std::ostream& operator<<(std::ostream& out, const ShippedLevel& level);

// The levels of the play scenes in `sceneFolder`, read from their files, in mode order; only the
// scene named `only` when it is not empty.
std::vector<ShippedLevel> shippedLevels(const std::string& sceneFolder, const std::string& only = {});

struct LevelRun {
    bool loaded = false;  // false: `error` says why
    std::string error;
    bool ended = false;
    LevelStatus status = LevelStatus::Playing;
    int time = 0;   // seconds as the results dialogue counts them
    int limit = 0;  // the level's levelTotalTime, whole seconds
    int par = 0;    // its parTime, 0 when it has none
    bool drivenWithDrivingCamera = false;
    int bumps = 0;
    std::vector<std::uint8_t> ghost;  // the encoded track the car drove, when it completed the level
};

// Plays the level with the autopilot on the deterministic clock, from the seed the game starts
// with, until its results show or its time is long past. The caller installs the preferences (the
// level's "Mode" and "Level" are set here); `engine` may be reused from level to level.
LevelRun playLevelWithAutopilot(Engine& engine, JsonSceneSource& source, const ShippedLevel& level);

// "complete", "failed", "time up" or "not ended".
std::string describe(const LevelRun& run);

int runLevelsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ts
