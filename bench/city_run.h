#pragma once
// What the benchmarks of whole levels share: the city scene at the stored "Level", with the
// autopilot driving it from its start.
#include <string>

#include "level/autopilot.h"
#include "platform/core/engine.h"
#include "platform/data/scene_loader.h"

namespace ts::bench {

// Sets the city running in `engine`; the load's errors, or empty.
inline std::string startCityWithAutopilot(Engine& engine, JsonSceneSource& source) {
    engine.setSceneSource(&source);
    auto loaded = loadSceneFile(source.pathOf("Game Play City"), "Game Play City");
    if (!loaded.errors.empty()) return loaded.message();
    loaded.scene->createObject("Autopilot").AddComponent<Autopilot>();
    engine.setScene(std::move(loaded.scene));
    return {};
}

}  // namespace ts::bench
