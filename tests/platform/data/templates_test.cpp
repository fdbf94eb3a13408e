// Templates: an object tree written once and placed many times, each copy with its own changes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/components.h"
#include "platform/core/debug_log.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/json_format.h"
#include "platform/data/scene_loader.h"
#include "platform/data/templates.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

// Each test works in a folder of its own under the system's temporary directory. The process id in
// the name keeps two test programs running side by side apart; the tests inside one program take
// turns with the same path, so each one empties it before use and removes it afterwards.
struct TemplatesTest : ::testing::Test {
    std::filesystem::path folder;
    void SetUp() override {
        registerAllComponents();
        folder = std::filesystem::temp_directory_path() / ("ts_templates_" + std::to_string(::getpid()));
        // An earlier run that ended before TearDown may have left files here under the same
        // process id. remove_all does nothing when the folder does not exist.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // The stream is a temporary, so it is closed at the end of the statement and the file is
    // complete before a load reads it. Writing to a name already used replaces the old text, which
    // is how a test changes a template between two loads.
    void writeTemplates(const std::string& name, const std::string& text) {
        std::ofstream(folder / (name + ".json")) << text;
    }
    // The scene text never touches the disk: "scene.json" is just the name that messages about it
    // start with, while includes are looked up in `folder`.
    SceneLoadResult load(const std::string& text) {
        return buildScene(Json::parse(text), "scene.json", "Scene", folder);
    }
};

// A button as the HUD writes it: a label child, and a click that calls its own object.
constexpr const char* kButtons = R"({"templates": {
  "Round Button": {"name": "Button", "components": [
      {"type": "RectTransform", "sizeDelta": [120, 120]},
      {"type": "Image", "color": [1, 1, 1, 1]},
      {"type": "Button", "onClick": [{"target": "~/label", "component": "DebugLog", "method": "Log"}]}],
    "children": [{"name": "Label", "id": "~/label", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "?"}, {"type": "DebugLog"}]}]},
  "Labelled Panel": {"name": "Panel", "children": [
      {"template": "Round Button", "name": "Ok", "id": "~/ok"}]}
}})";

// A scene loaded again reuses its last expansion only while nothing it was made from has changed.
TEST_F(TemplatesTest, ALoadAgainSeesAChangedTemplateOrSceneAtOnce) {
    // The engine and the scene end with the call, so they carry nothing over to the next load. A
    // label that is not found gives "(none)", which makes the comparison fail with a readable text
    // instead of following a null pointer.
    const auto labelOf = [&](const std::string& scene) {
        auto r = load(scene);
        EXPECT_TRUE(r.errors.empty()) << r.message();
        Engine engine;
        Scene& s = engine.setScene(std::move(r.scene));
        SceneObject* label = s.find("/Pause/Label");
        return label ? label->GetComponent<Text>()->text : std::string("(none)");
    };
    const std::string scene =
        R"({"include": ["buttons"], "objects": [{"template": "Round Button", "name": "Pause", "id": "pause"}]})";
    writeTemplates("buttons", kButtons);
    EXPECT_EQ(labelOf(scene), "?");
    // Nothing has changed since the first load, so this is the one that may reuse the expansion;
    // it has to give the same answer.
    EXPECT_EQ(labelOf(scene), "?");
    std::string changed = kButtons;
    // Replaces exactly the 11 characters of "text": "?". If kButtons no longer held them, find
    // would give npos and replace would throw std::out_of_range, so the test cannot go on with an
    // unchanged file.
    changed.replace(changed.find(R"("text": "?")"), 11, R"("text": "Go on")");
    writeTemplates("buttons", changed);
    EXPECT_EQ(labelOf(scene), "Go on");
    // Now the template file stays as it is and only the scene's text differs. Both texts are
    // loaded under the name scene.json, so an expansion remembered by that name alone would
    // wrongly answer "Go on".
    const std::string renamed =
        R"({"include": ["buttons"], "objects": [{"template": "Round Button", "name": "Pause", "id": "pause",
        "overrides": {"Label": {"components": [{"type": "Text", "text": "II"}]}}}]})";
    EXPECT_EQ(labelOf(renamed), "II");
    // Going back to the plain scene has to lose the override again.
    EXPECT_EQ(labelOf(scene), "Go on");
}

TEST_F(TemplatesTest, CopiesTakeTheirOwnKeysComponentsChildrenAndOverrides) {
    writeTemplates("buttons", kButtons);
    // The first copy differs in several ways at once: its own name, id and position, a component
    // of a type the template already has, an extra child and an override by path. The second
    // changes nothing but name and id, which shows that none of the first copy's changes leak into
    // the template.
    auto r = load(R"({"include": ["buttons"], "objects": [
      {"template": "Round Button", "name": "Pause", "id": "pause", "position": [1, 2, 3],
       "components": [{"type": "RectTransform", "anchorMin": [1, 1]}],
       "children": [{"name": "Badge"}],
       "overrides": {"Label": {"components": [{"type": "Text", "text": "II"}]}}},
      {"template": "Round Button", "name": "Play", "id": "play"}]})");
    // The test ends here on a failed load, because the scene is then null and the next lines hand
    // it to the engine and search it.
    ASSERT_TRUE(r.errors.empty()) << r.message();
    Engine engine;
    Scene& s = engine.setScene(std::move(r.scene));
    SceneObject* pause = s.find("/Pause");
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->localPosition(), glm::vec3(1, 2, 3));
    auto* rect = pause->GetComponent<RectTransform>();
    EXPECT_EQ(rect->sizeDelta, glm::vec2(120, 120));  // kept from the template
    EXPECT_EQ(rect->anchorMin, glm::vec2(1, 1));      // merged in by the copy
    ASSERT_EQ(pause->children().size(), 2u);          // the label, then the copy's own child
    EXPECT_EQ(pause->children()[1]->name(), "Badge");
    EXPECT_EQ(s.find("/Pause/Label")->GetComponent<Text>()->text, "II");
    EXPECT_EQ(s.find("/Play/Label")->GetComponent<Text>()->text, "?");
    // Each copy's click reaches its own label, not the other copy's.
    auto* pauseClick = pause->GetComponent<Button>();
    // The copy's own component list names no Button, so this one call is the template's. Its
    // "~/label" has become an id below the copy's own, pause/label here and play/label in the
    // other copy.
    ASSERT_EQ(pauseClick->onClick.calls().size(), 1u);
    EXPECT_EQ(pauseClick->onClick.calls()[0].target.get(), s.find("/Pause/Label")->GetComponent<DebugLog>());
    EXPECT_EQ(s.find("/Play")->GetComponent<Button>()->onClick.calls()[0].target.get(),
              s.find("/Play/Label")->GetComponent<DebugLog>());
}

// Each "~" stands for the id of the object the template is placed as. Dialog is placed as quit,
// its panel "~/body" becomes quit/body, the button "~/ok" in that becomes quit/body/ok, and the
// label ends up as quit/body/ok/label.
TEST_F(TemplatesTest, TemplatesInsideTemplatesGetNestedIds) {
    writeTemplates("buttons", kButtons);
    // The override finds the label by object names (Body/Ok/Label), the Probe's click by ids
    // (quit/body/ok/label). The Probe stands outside the dialog, so the full id has to work from
    // anywhere in the scene.
    auto r = load(R"({"include": ["buttons"], "templates": {
        "Dialog": {"name": "Dialog", "children": [{"template": "Labelled Panel", "name": "Body", "id": "~/body"}]}},
      "objects": [{"template": "Dialog", "name": "Quit", "id": "quit",
                   "overrides": {"Body/Ok/Label": {"components": [{"type": "Text", "text": "Yes"}]}}},
                  {"name": "Probe", "components": [{"type": "Button", "onClick": [
                      {"target": "quit/body/ok/label", "component": "DebugLog", "method": "Log"}]}]}]})");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    Engine engine;
    Scene& s = engine.setScene(std::move(r.scene));
    auto* label = s.find("/Quit/Body/Ok/Label")->GetComponent<Text>();
    EXPECT_EQ(label->text, "Yes");
    EXPECT_EQ(s.find("/Probe")->GetComponent<Button>()->onClick.calls()[0].target.get(),
              s.find("/Quit/Body/Ok/Label")->GetComponent<DebugLog>());
}

TEST_F(TemplatesTest, EveryFaultIsNamedWithItsPlace) {
    writeTemplates("buttons", kButtons);
    // This file includes itself, and its two templates place each other. The case below expects
    // the template cycle as the one error, so the include of itself must neither loop nor be
    // reported.
    writeTemplates(
        "loop",
        R"({"include": ["loop"], "templates": {"A": {"name": "A", "children": [{"template": "B", "name": "b"}]},
                                                            "B": {"name": "B", "children": [{"template": "A", "name": "a"}]}}})");
    writeTemplates("odd", R"({"templates": {}, "extra": 1})");
    struct Case {
        const char* name;
        const char* json;
        // Has to occur somewhere in the one error, so a case can leave out the wording around it.
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"unknown template",
         R"({"objects": [{"name": "Root", "children": [{"template": "Nope", "name": "X"}]}]})",
         "scene.json: /Root/X: unknown template 'Nope'"},
        {"override that matches nothing",
         R"({"include": ["buttons"], "objects": [{"template": "Round Button", "name": "X", "id": "x", "overrides": {"Lable": {}}}]})",
         "scene.json: /X: override 'Lable' matches no object of template 'Round Button'"},
        {"cycle", R"({"include": ["loop"], "objects": [{"template": "A", "name": "X"}]})",
         "templates use each other in a cycle: A -> B -> A"},
        {"local ids without an id",
         R"({"include": ["buttons"], "objects": [{"template": "Round Button", "name": "X"}]})",
         "scene.json: /X: template 'Round Button' has ids of its own"},
        {"missing include", R"({"include": ["nothere"], "objects": []})",
         "scene.json: include 'nothere': cannot open templates/nothere.json"},
        {"include outside the folder", R"({"include": ["../secrets"], "objects": []})",
         "must be a plain file name in the templates folder"},
        {"unknown key in a template file", R"({"include": ["odd"], "objects": []})",
         "templates/odd.json: unknown top-level key \"extra\""},
        {"template name of the wrong type", R"({"objects": [{"template": 7, "name": "X"}]})",
         "scene.json: /X: \"template\" must be a template name, got a whole number"},
        {"defined twice",
         R"({"include": ["buttons"], "templates": {"Round Button": {"name": "B"}}, "objects": []})",
         "template 'Round Button' is already defined in templates/buttons.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = load(c.json);
        EXPECT_EQ(r.scene, nullptr);
        // Without this, errors[0] could be read from an empty list. One fault must also give one
        // error and not a string of others that follow from it.
        ASSERT_EQ(r.errors.size(), 1u) << r.message();
        EXPECT_NE(r.errors[0].find(c.expected), std::string::npos) << r.errors[0];
    }
}

TEST(DataDepth, IsMeasuredWithoutRecursionAndNamesTheWayIn) {
    Json deep = Json::object();
    Json* at = &deep;
    // Each round adds an object and the array inside it, so the value ends up some 40,000 levels
    // deep, where a function calling itself once per level could run out of stack. `at` stays
    // valid because later rounds write only below the object it points to.
    for (int i = 0; i < 20000; ++i) {
        (*at)["name"] = "n";
        (*at)["children"] = Json::array({Json::object()});
        at = &(*at)["children"][0];
    }
    std::string where;
    // The result only has to be past the limit, so the walk may stop before the bottom. `where` is
    // built from the objects' names, and as each is called n the path starts with /n/n/n.
    EXPECT_GT(jsonDepth(deep, kMaxDataDepth, &where), kMaxDataDepth);
    EXPECT_EQ(where.rfind("/n/n/n", 0), 0u);
    // Plain values count as a level too: the outer object is 1, the array 2, the inner object 3
    // and the number in it 4.
    EXPECT_EQ(jsonDepth(Json::parse(R"({"a": [1, {"b": 2}]})"), kMaxDataDepth), 4);
    // Taking the deep value apart must not recurse either.
    deep = Json();
}

TEST(ShippedData, EveryFileLoadsAndIsInTheShippedLayout) {
    registerAllComponents();
    const auto data = gameDataFolder();
    int files = 0;
    for (const char* folder : {"scenes", "templates"})
        for (auto& e : std::filesystem::directory_iterator(data / folder)) {
            if (e.path().extension() != ".json") continue;
            ++files;
            SCOPED_TRACE(e.path().string());
            // Binary mode keeps line endings as they are on disk, since the comparison is byte for
            // byte. OrderedJson keeps the keys in the order they were written, so formatting does
            // not move them.
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(formatJson(OrderedJson::parse(text.str())), text.str())
                << "run: tightspot data format '" << e.path().string() << "'";
            // Files from the templates folder get just the layout check here. A scene takes its
            // name from the file name without the extension, such as Test Ground.
            if (std::string(folder) == "scenes") {
                auto r = loadSceneFile(e.path(), e.path().stem().string());
                EXPECT_TRUE(r.errors.empty()) << r.message();
            }
        }
    EXPECT_GE(files, 5);  // the folders were found at all
}

TEST(JsonLayout, ShortArraysStayOnOneLineAndLongOnesBreak) {
    // "b" comes before "a" and has to stay there. The three strings of "long" would make a line of
    // well over 100 characters, so each gets a line of its own.
    const auto doc = OrderedJson::parse(R"({"b": [1, 2.5, -3], "a": {"x": 1},
        "long": ["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
                 "cccccccccccccccccccccccc"]})");
    EXPECT_EQ(formatJson(doc), R"({
  "b": [1, 2.5, -3],
  "a": {"x": 1},
  "long": [
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "cccccccccccccccccccccccc"
  ]
}
)");
    // Numbers never break, however many.
    std::string many = "[";
    // The 60 numbers from 0 to 59000 make one line of 407 characters. They are joined with the
    // same ", " that the formatter writes, so the text must come back unchanged but for the final
    // newline.
    for (int i = 0; i < 60; ++i) many += (i ? ", " : "") + std::to_string(i * 1000);
    many += "]";
    EXPECT_EQ(formatJson(OrderedJson::parse(many)), many + "\n");
}

}  // namespace
}  // namespace ts
