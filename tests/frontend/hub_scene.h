#pragma once
// A running hub built from JSON with every game component registered, an in-memory preference
// store, and a scene source that makes an empty scene for any name it is asked for, so the tests
// see which scene the front end asked for without loading one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/components.h"
#include "frontend/selection_manager.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/input/keys.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"
#include "progress/preference_keys.h"
#include "support/scene_test.h"

namespace ts {

class RecordingSource : public SceneSource {
  public:
    std::vector<std::string> asked;

    bool exists(const std::string&) const override { return true; }
    std::unique_ptr<Build> begin(const std::string& name) override {
        asked.push_back(name);
        return std::make_unique<Empty>(name);
    }

  private:
    struct Empty : Build {
        explicit Empty(std::string n) : name(std::move(n)) {}
        bool step() override { return ++steps < 3; }
        float progress() const override { return steps / 3.0f; }
        std::unique_ptr<Scene> take(std::string*) override { return std::make_unique<Scene>(name); }
        std::string name;
        int steps = 0;
    };
};

class HubTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
        engine.setSceneSource(&source);
    }
    void TearDown() override { installPrefs(nullptr); }

    Scene& load(const std::string& objects) { return test::runObjects(engine, objects, "hub.json", "Hub"); }
    // The errors a scene is refused with (empty when it loads).
    std::string refusal(const std::string& objects) {
        return buildScene(Json::parse(R"({"objects": [)" + objects + "]}"), "hub.json", "Hub").message();
    }
    SceneObject& obj(const std::string& name) { return test::objectNamed(engine, name); }
    template <class T>
    T& comp(const std::string& name) {
        return test::componentOn<T>(engine, name);
    }
    bool active(const std::string& name) { return obj(name).activeInHierarchy(); }
    void frame() { engine.frame(1.0f / 60.0f); }
    void frames(int n) { engine.runFrames(n, 1.0f / 60.0f); }
    // Down in one frame, up in the next.
    void tap(Key k) {
        engine.input().keyDown(k);
        frame();
        engine.input().keyUp(k);
        frame();
    }
    void click(const std::string& name) { test::tapObject(engine, name); }

    RecordingSource source;
    Engine engine;
};

// The shipped hub for a returning player unless a test says otherwise: controls chosen, sound on,
// a name stored (the first-run dialogues stay closed).
class ShippedHub : public HubTest {
  protected:
    void SetUp() override {
        HubTest::SetUp();
        prefs().setString(keys::Controls, keys::Steering);
        prefs().setInt(keys::Sound, 1);
        prefs().setString(keys::PlayerName, "Mira");
    }
    void start() {
        auto r = loadSceneFile(scenes.pathOf("Selection"), "Selection");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        engine.setScene(std::move(r.scene));
        frame();
        hub = engine.scene()->findComponent<SelectionManager>(true);
        ASSERT_NE(hub, nullptr);
    }

    JsonSceneSource scenes{gameDataFolder() / "scenes"};
    SelectionManager* hub = nullptr;
};

// The hub's four panels as plain objects unless a test brings its own difficulty or level panel
// (named "Difficulty" and "Levels"); the garage panel's own behaviour is switched off, so only the
// switching is under test.
inline std::string hubObjects(
    const std::string& difficultyPanel = R"({"name": "Difficulty", "id": "difficulty",
        "components": [{"type": "DifficultyMode", "selectionManager": "selection"}]})",
    const std::string& levelsPanel = R"({"name": "Levels", "id": "levels",
        "components": [{"type": "LevelSelection", "selectionManager": "selection"}]})") {
    return R"({"name": "Selection", "id": "selection", "components": [{"type": "SelectionManager",
                "mainMenu": "mainMenu", "vehicleSelection": "garage", "levelSelection": "levels",
                "diffulcityMode": "difficulty"}]},
              {"name": "Main Menu", "id": "mainMenu",
               "components": [{"type": "MainMenu", "selectionManager": "selection"}]},
              {"name": "Garage", "id": "garage",
               "components": [{"type": "VehicleSelection", "enabled": false}]}, )" +
           difficultyPanel + ", " + levelsPanel;
}

}  // namespace ts
