#pragma once
// The city played by the autopilot, with the shipped levels or levels of a test's own, in the
// vehicle a test picks.
#include <gtest/gtest.h>

#include <fstream>

#include "app/components.h"
#include "controls/vehicle_hits.h"
#include "level/autopilot.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/prefs/prefs.h"

namespace ts {

class AutopilotCity : public ::testing::Test {
  protected:
    static constexpr float kFrame = 1.0f / 60.0f;

    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
        engine.setSceneSource(&source);
    }
    void TearDown() override { installPrefs(nullptr); }

    // The city, or the city with its levels replaced; `spawnHeight` lifts the spawn point onto a
    // floor above the ground.
    void start(int vehicle, int level, const Json& levels = nullptr, float spawnHeight = 0.0f) {
        prefs().setInt("Vehicle", vehicle);
        prefs().setInt("Level", level);
        const auto path = source.pathOf("Game Play City");
        std::ifstream in(path);
        Json doc = Json::parse(in);
        if (!levels.is_null()) doc["sections"]["levels"]["levels"] = levels;
        auto r = buildScene(doc, path.string(), "Game Play City");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        if (SceneObject* spawn = r.scene->findIncludingInactive("Spawn Point"); spawn && spawnHeight != 0.0f)
            spawn->setPosition(spawn->position() + glm::vec3(0.0f, spawnHeight, 0.0f));
        r.scene->createObject("Autopilot").AddComponent<Autopilot>();
        engine.setScene(std::move(r.scene));
        gm = GameManager::Instance();
    }
    void play(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0f) && !gm->ended(); ++i) engine.frame(kFrame);
    }
    void expectParkedWithoutABump() {
        ASSERT_TRUE(gm->ended());
        EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Complete);
        EXPECT_EQ(gm->vehicle->GetComponent<Vehicle>()->count, 0) << "bumped into something";
    }

    JsonSceneSource source{gameDataFolder() / "scenes"};
    Engine engine;
    GameManager* gm = nullptr;
};

}  // namespace ts
