#pragma once
// A scene of the settings tests, built from JSON objects (templates of data/templates may be
// included) on an in-memory preference store, with the global choices it touches put back after.
#include <gtest/gtest.h>

#include <string>

#include "app/components.h"
#include "platform/core/engine.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/prefs/prefs.h"
#include "platform/render/drawables.h"
#include "platform/ui/ui.h"
#include "support/scene_test.h"

namespace ts {

class SettingsScene : public ::testing::Test {
  protected:
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
        savedMode_ = mobileInputMode();
        savedQuality_ = qualityLevel();
    }
    void TearDown() override {
        setMobileInputMode(savedMode_);
        setQualityLevel(savedQuality_);
        installPrefs(nullptr);
    }

    // Builds and starts the scene; nothing of it has run a frame yet.
    Scene& load(const std::string& objects, const std::string& include = R"(["settings"])") {
        auto r = buildScene(Json::parse(R"({"include": )" + include + R"(, "objects": [)" + objects + "]}"),
                            "settings.json", "Settings");
        EXPECT_TRUE(r.errors.empty()) << r.message();
        return engine.setScene(std::move(r.scene));
    }
    void frames(int n = 1) { engine.runFrames(n, 1.0f / 60); }
    SceneObject& obj(const std::string& name) { return test::objectNamed(engine, name); }
    template <class T>
    T& comp(const std::string& name) {
        return test::componentOn<T>(engine, name);
    }
    // A finger pressing and lifting on the named object, as the player would; runs the frame.
    bool click(const std::string& name) { return test::tapObject(engine, name); }

    Engine engine;

  private:
    MobileInputMode savedMode_ = MobileInputMode::TouchButtons;
    QualityLevel savedQuality_ = QualityLevel::High;
};

}  // namespace ts
