#pragma once
// What the benchmarks of whole levels share: a play scene at the stored "Level", with the autopilot
// driving it from its start.
#include <string>

#include "level/autopilot.h"
#include "platform/core/engine.h"
#include "platform/data/scene_loader.h"

namespace ts::bench {

// A mode's play scene and the "Mode" value that chooses it.
struct PlayMode {
    const char* name;
    const char* scene;
    const char* mode;
    int levels;
};
inline constexpr PlayMode kModes[] = {{"City", "Game Play City", "CityMode", 30},
                                      {"Village", "Game Play village", "Villagemode", 20},
                                      {"Town", "Game Play Town", "Twonmode", 20}};

// Sets `scene` running in `engine` with the autopilot; the load's errors, or empty.
inline std::string startWithAutopilot(Engine& engine, JsonSceneSource& source, const std::string& scene) {
    engine.setSceneSource(&source);
    auto loaded = loadSceneFile(source.pathOf(scene), scene);
    if (!loaded.errors.empty()) return loaded.message();
    loaded.scene->createObject("Autopilot").AddComponent<Autopilot>();
    engine.setScene(std::move(loaded.scene));
    return {};
}

inline std::string startCityWithAutopilot(Engine& engine, JsonSceneSource& source) {
    return startWithAutopilot(engine, source, "Game Play City");
}

}  // namespace ts::bench
