#pragma once
// A running scene built from JSON with every game component registered, stepped in fixed frames.
#include <gtest/gtest.h>

#include <string>

#include "app/components.h"
#include "platform/core/engine.h"
#include "platform/data/scene_loader.h"
#include "support/scene_test.h"

namespace ts {

class WidgetScene : public ::testing::Test {
  protected:
    void SetUp() override { registerAllComponents(); }

    Scene& load(const std::string& objects) {
        return test::runObjects(engine, objects, "widgets.json", "Widgets");
    }
    SceneObject& obj(const std::string& name) { return test::objectNamed(engine, name); }
    template <class T>
    T& comp(const std::string& name) {
        return test::componentOn<T>(engine, name);
    }
    // Runs whole frames of `dt` real seconds until `seconds` have passed.
    void run(float seconds, float dt) {
        const int n = static_cast<int>(seconds / dt + 0.5f);
        engine.runFrames(n, dt);
    }

    Engine engine;
};

}  // namespace ts
