#pragma once
// A running scene built from JSON with every game component registered and a fresh preference
// store, stepped in frames of one physics tick each.
#include <gtest/gtest.h>

#include <string>

#include "app/components.h"
#include "platform/core/engine.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/prefs/prefs.h"
#include "support/scene_test.h"

namespace ts {

class ControlsScene : public ::testing::Test {
  protected:
    static constexpr float kFrame = 0.02f;

    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
        setMobileInputMode(MobileInputMode::TouchButtons);
    }
    void TearDown() override {
        installPrefs(nullptr);
        setMobileInputMode(MobileInputMode::TouchButtons);
    }

    Scene& load(const std::string& objects) {
        return test::runObjects(engine, objects, "controls.json", "Controls");
    }
    SceneObject& obj(const std::string& name) { return test::objectNamed(engine, name); }
    template <class T>
    T& comp(const std::string& name) {
        return test::componentOn<T>(engine, name);
    }
    // Game time since the scene started, in whole frames.
    void run(float seconds) { engine.runFrames(static_cast<int>(seconds / kFrame + 0.5f), kFrame); }
    // Runs until the scene's clock reads `t` seconds.
    void runUntil(float t) {
        while (ts::time().time < t - kFrame * 0.5f) engine.frame(kFrame);
    }

    Engine engine;
};

}  // namespace ts
