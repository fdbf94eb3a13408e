// The scene loader's bar follows the loading work over several frames, and a scene that cannot
// load leaves no loading panel over the scene that stays.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "../../progress/temp_dir.h"
#include "app/components.h"
#include "platform/core/engine.h"
#include "platform/data/scene_loader.h"
#include "platform/ui/loader.h"

namespace ts {
namespace {

// Every engine.frame call in these tests passes this step of a sixtieth of a second.
constexpr float kFrame = 1.0f / 60.0f;

// Panel and Failure start inactive, so tests reach them with findIncludingInactive. Loader is
// their sibling and stays active itself, and it names its panel, bar and texts by id.
const char* kStart = R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
  {"name": "Loader", "components": [{"type": "RectTransform"},
    {"type": "SceneLoader", "loadingPanel": "panel", "progressSlider": "bar", "progressText": "percent",
     "failureText": "failure"}]},
  {"name": "Failure", "id": "failure", "active": false, "components": [{"type": "RectTransform"}, {"type": "Text"}]},
  {"name": "Panel", "id": "panel", "active": false, "components": [{"type": "RectTransform"}], "children": [
    {"name": "Bar", "id": "bar", "components": [{"type": "RectTransform"}, {"type": "Slider"}]},
    {"name": "Percent", "id": "percent", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]}]}]})";

// The member order matters. The source is built from dir, and because members are destroyed in
// reverse, the engine goes before the source it was given by address, and the directory goes last.
struct Loading : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "templates");
        write("Start", kStart);
        // Enough objects for several slices of building.
        std::string big = R"({"objects": [{"name": "Root", "children": [)";
        // The comma is left out before the first child only. The names run from O0 to O999, so
        // finding O999 later shows that the last object was built.
        for (int i = 0; i < 1000; ++i)
            big += std::string(i ? "," : "") + R"({"name": "O)" + std::to_string(i) + "\"}";
        write("Big", big + "]}]}");
        // This is valid JSON, so it gets past parsing and fails on its unknown component type.
        write("Broken", R"({"objects": [{"name": "X", "components": [{"type": "NoSuchThing"}]}]})");
        engine.setSceneSource(&source);
        auto r = loadSceneFile(source.pathOf("Start"), "Start");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        engine.setScene(std::move(r.scene));
        // This points into the Start scene, so it must not be used once another scene has replaced
        // that one.
        loader = engine.scene()->find("/Canvas/Loader")->GetComponent<SceneLoader>();
    }
    // An ofstream does not create missing directories, so SetUp has to make the scenes directory
    // before the first call.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir / "scenes" / (name + ".json")) << text;
    }
    SceneObject& panel() { return *engine.scene()->findIncludingInactive("Panel"); }
    float bar() { return engine.scene()->findIncludingInactive("Bar")->GetComponent<Slider>()->value; }

    test::TempDir dir;
    JsonSceneSource source{dir / "scenes"};
    Engine engine;
    SceneLoader* loader = nullptr;
};

TEST_F(Loading, TheBarRisesWithTheWorkAndTheSceneArrivesWhenItIsFull) {
    loader->LoadScene("Big");
    EXPECT_TRUE(panel().activeSelf());
    std::vector<float> seen;
    // The bar is read before each frame, and only while Start is current, because Big has no Bar
    // to find. The limit of 100 ends the loop if the scene never arrives.
    for (int i = 0; i < 100 && engine.scene()->name() == "Start"; ++i) {
        seen.push_back(bar());
        engine.frame(kFrame);
    }
    ASSERT_EQ(engine.scene()->name(), "Big");
    EXPECT_NE(engine.scene()->find("/Root/O999"), nullptr);
    ASSERT_GE(seen.size(), 8u);  // read, parse, expand, seven slices of objects, checks
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]) << i;
    // A set drops repeated values and the test leaves out both ends, so a bar that jumped from 0
    // to 1 would count as no steps.
    std::set<float> inBetween;
    for (float v : seen)
        if (v > 0.0f && v < 1.0f) inBetween.insert(v);
    EXPECT_GE(inBetween.size(), 5u);  // it moves in steps of real work, not all at once
}

TEST_F(Loading, AnUnknownOrBrokenSceneLeavesNoPanelAndTheSceneStays) {
    // The cases are a name with no file, a file that cannot be built, and a name with a path in
    // it.
    for (const char* name : {"Nowhere", "Broken", "../Start"}) {
        SCOPED_TRACE(name);
        loader->LoadScene(name);
        for (int i = 0; i < 10; ++i) engine.frame(kFrame);
        EXPECT_EQ(engine.scene()->name(), "Start");
        EXPECT_FALSE(panel().activeSelf());
        SceneObject* failure = engine.scene()->findIncludingInactive("Failure");
        EXPECT_TRUE(failure->activeSelf());
        EXPECT_NE(failure->GetComponent<Text>()->text.find(std::string("\"") + name + "\""),
                  std::string::npos);
        // Hidden again so that the next name has to bring the message up itself.
        failure->SetActive(false);
    }
}

TEST_F(Loading, TheRoutineLoadsTheSameWay) {
    loader->StartRoutine(loader->LoadingRoutine("Big"));
    for (int i = 0; i < 100 && engine.scene()->name() == "Start"; ++i) engine.frame(kFrame);
    EXPECT_EQ(engine.scene()->name(), "Big");
}

}  // namespace
}  // namespace ts
