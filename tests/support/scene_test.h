#pragma once
// What the tests of every subsystem do to a running scene: find an object or a component by name,
// and tap a UI object through hit-testing as a finger would.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.h"
#include "platform/data/scene_loader.h"
#include "platform/ui/ui.h"

namespace ts::test {

// A scene of `objects` (the items of a JSON object list) built as the file `file` and set running in
// `engine`; a test failure names what loading refused.
inline Scene& runObjects(Engine& engine, const std::string& objects, const std::string& file,
                         const std::string& name) {
    auto r = buildScene(Json::parse(R"({"objects": [)" + objects + "]}"), file, name);
    EXPECT_TRUE(r.errors.empty()) << r.message();
    return engine.setScene(std::move(r.scene));
}

// A play scene made as the shipped ones are, the play rig and the HUD around the given levels (the
// JSON list of a levels section), built as the file `file` and set running in `engine`.
inline void runLevels(Engine& engine, const std::string& levels, const std::string& file,
                      const std::string& name) {
    auto r = loadSceneText(
        R"({"include": ["play"], "materials": {"Ground": {"color": [1, 1, 1, 1]}},
        "sections": {"levels": {"gameManager": "gm", "parkingBar": "parkingBar", "taskCard": "taskCard",
        "levels": )" +
            levels +
            R"(}}, "objects": [{"template": "Play Rig"}, {"template": "Level HUD", "name": "HUD"}]})",
        file, name);
    ASSERT_TRUE(r.errors.empty()) << r.message();
    engine.setScene(std::move(r.scene));
}

// Runs up to `frames` frames of `dt` seconds until `done` holds; false when it never held.
template <class F>
bool runFramesUntil(Engine& engine, int frames, float dt, F&& done) {
    for (int i = 0; i < frames; ++i) {
        if (done()) return true;
        engine.frame(dt);
    }
    return done();
}

// The named object, active or not; a test failure when there is none.
inline SceneObject& objectNamed(Engine& engine, const std::string& name) {
    SceneObject* o = engine.scene()->findIncludingInactive(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
}

template <class T>
T& componentOn(Engine& engine, const std::string& name) {
    T* c = objectNamed(engine, name).GetComponent<T>();
    EXPECT_NE(c, nullptr) << name;
    return *c;
}

// Presses and lifts a finger on the named object and runs one frame of 1/60 s; false (and a test
// failure saying why) when nothing can be tapped there.
inline bool tapObject(Engine& engine, const std::string& name) {
    std::string why;
    auto at = engine.scene()->system<UiSystem>().clickPoint(name, engine.input().screenSize(), &why);
    EXPECT_TRUE(at) << name << ": " << why;
    if (!at) return false;
    engine.input().pointer({PointerEvent::Down, 0, *at});
    engine.input().pointer({PointerEvent::Up, 0, *at});
    engine.frame(1.0f / 60.0f);
    return true;
}

}  // namespace ts::test
