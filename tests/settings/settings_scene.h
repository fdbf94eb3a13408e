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
    SceneObject& obj(const std::string& id) {
        SceneObject* o = engine.scene()->findIncludingInactive(id);
        EXPECT_NE(o, nullptr) << id;
        return *o;
    }
    template <class T>
    T& comp(const std::string& name) {
        T* c = obj(name).GetComponent<T>();
        EXPECT_NE(c, nullptr) << name;
        return *c;
    }
    // A finger pressing and lifting on the named object, as the player would; runs the frame.
    bool click(const std::string& name) {
        std::string why;
        auto at = engine.scene()->system<UiSystem>().clickPoint(name, engine.input().screenSize(), &why);
        EXPECT_TRUE(at) << name << ": " << why;
        if (!at) return false;
        engine.input().pointer({PointerEvent::Down, 0, *at});
        engine.input().pointer({PointerEvent::Up, 0, *at});
        frames();
        return true;
    }

    Engine engine;

  private:
    MobileInputMode savedMode_ = MobileInputMode::TouchButtons;
    QualityLevel savedQuality_ = QualityLevel::High;
};

}  // namespace ts
