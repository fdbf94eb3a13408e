// Scene data: every kind of bad input is refused with file, object path and field, and nothing runs.
#include <gtest/gtest.h>

#include <fstream>

#include "app/components.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/data/scene_loader.h"
#include "platform/render/material.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

// Kept outside the component because the tests cannot reach instances that should not exist or
// that sit in refused scenes. SetUp clears both counters.
int g_awakes = 0;
// Counts the wakes at which the reference to another object was already resolved, which shows
// whether references are filled in before anything runs.
int g_awakesSeeingOther = 0;
// A component whose fields cover the kinds of value the loader reads, from plain numbers to
// references, lists and events. The scenes in these tests name it by its registered name.
struct Sample : Component {
    int count = 0;
    // Not zero, so a test can tell a field left at its default from one that was cleared.
    float speed = 1.5f;
    std::string label = "default";
    Ref<SceneObject> other;
    // Refers to a component, though the file still gives an object's id. The loader must therefore
    // also check that the object carries a Button.
    Ref<Button> button;
    std::vector<int> list;
    Event<> onDone;
    void Awake() override {
        ++g_awakes;
        if (other) ++g_awakesSeeingOther;
    }
    // Has no body because only its name and signature matter: events may name it, and one that
    // passes it an argument must be refused.
    void Go() {}
};

struct SceneDataTest : ::testing::Test {
    void SetUp() override {
        registerUiComponents();
        // The registry is shared by the whole process while SetUp runs before each test, so this
        // flag keeps Sample from being added again.
        static bool once = false;
        if (!once) {
            once = true;
            // The strings are the keys that scene files use, and they come back in error messages,
            // so renaming one breaks the JSON and the expected texts below.
            ComponentRegistry::global()
                .add<Sample>("Sample")
                .field("count", &Sample::count)
                .field("speed", &Sample::speed)
                .field("label", &Sample::label)
                .field("other", &Sample::other)
                .field("button", &Sample::button)
                .field("list", &Sample::list)
                .field("onDone", &Sample::onDone)
                .method("Go", &Sample::Go);
        }
        g_awakes = 0;
        g_awakesSeeingOther = 0;
    }
};

TEST_F(SceneDataTest, FieldsStartFromDefaultsAndTakeWhatTheFileSays) {
    // A names "b" before B appears in the file, so the reference can only be resolved once both
    // objects exist.
    auto r = buildScene(Json::parse(R"({"objects": [
        {"name": "A", "id": "a", "tag": "Car", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": 2,
         "components": [{"type": "Sample", "count": 7, "other": "b", "list": [1, 2]}]},
        {"name": "B", "id": "b", "active": false}]})"),
                        "ok.json", "Ok");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    EXPECT_EQ(g_awakes, 0);  // nothing runs while building
    Engine engine;
    // Handing the scene to the engine is what wakes its components. Only A has a Sample, so the
    // count goes from 0 to 1.
    Scene& s = engine.setScene(std::move(r.scene));
    EXPECT_EQ(g_awakes, 1);
    auto* c = s.find("A")->GetComponent<Sample>();
    EXPECT_EQ(c->count, 7);
    EXPECT_EQ(c->speed, 1.5f);
    EXPECT_EQ(c->label, "default");
    // B is inactive, so it is looked up with the search that includes inactive objects. The
    // reference must reach it all the same.
    EXPECT_EQ(c->other.get(), s.findIncludingInactive("B"));
    EXPECT_EQ(c->list, (std::vector<int>{1, 2}));
    EXPECT_EQ(s.find("A")->tag(), "Car");
    // A turn of 90 degrees about y points forward along x. The comparison allows for rounding in
    // the rotation.
    EXPECT_NEAR(s.find("A")->forward().x, 1.0f, 1e-5f);
    // A single number for the scale stands for all three axes.
    EXPECT_EQ(s.find("A")->localScale(), glm::vec3(2.0f));
}

TEST_F(SceneDataTest, EachKindOfBadInputIsReportedWithItsPlace) {
    struct Case {
        const char* name;
        const char* json;
        const char* expected;  // a part of the one error message
    };
    // The number cases fail at different widths. 99999999999 fits a long long but not an int,
    // 18446744073709551615 is beyond even a long long, and 1e300 fits a double but not a float.
    // List positions in messages count from zero, so the 2.5 in [1, 2.5] is list[1].
    const std::vector<Case> cases = {
        {"unknown component", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
         "bad.json: /A: unknown component 'Nope'"},
        {"unknown field", R"({"objects": [{"name": "A", "components": [{"type": "Sample", "cout": 1}]}]})",
         "bad.json: /A: component Sample: field 'cout': unknown field"},
        {"wrong type",
         R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Sample", "count": "x"}]}]}]})",
         "bad.json: /A/B: component Sample: field 'count': expected a whole number, got a string"},
        {"wrong element type",
         R"({"objects": [{"name": "A", "components": [{"type": "Sample", "list": [1, 2.5]}]}]})",
         "field 'list[1]': expected a whole number"},
        {"dangling reference",
         R"({"objects": [{"name": "A", "components": [{"type": "Sample", "other": "ghost"}]}]})",
         "bad.json: /A: component Sample: field 'other': dangling reference to 'ghost'"},
        {"reference to an object without the component",
         R"({"objects": [{"name": "A", "id": "a", "components": [{"type": "Sample", "button": "a"}]}]})",
         "field 'button': object 'a' has no component of the referenced type"},
        {"event method that does not exist",
         R"({"objects": [{"name": "A", "id": "a", "components": [{"type": "Sample", "onDone": [{"target": "a", "component": "Sample", "method": "Run"}]}]}]})",
         "field 'onDone[0]': component Sample has no method 'Run'"},
        {"duplicate id", R"({"objects": [{"name": "A", "id": "x"}, {"name": "B", "id": "x"}]})",
         "bad.json: /B: id \"x\" is used twice"},
        {"unknown object key", R"({"objects": [{"name": "A", "postion": [0, 0, 0]}]})",
         "bad.json: /A: unknown object key \"postion\""},
        {"number out of range",
         R"({"objects": [{"name": "A", "components": [{"type": "Sample", "count": 99999999999}]}]})",
         "out of range"},
        {"whole number beyond a long long",
         R"({"objects": [{"name": "A", "components": [{"type": "Sample", "count": 18446744073709551615}]}]})",
         "field 'count': number 18446744073709551615 out of range"},
        {"float beyond a float",
         R"({"objects": [{"name": "A", "components": [{"type": "Sample", "speed": 1e300}]}]})",
         "field 'speed': number 1e+300 out of range"},
        {"argument to a method that takes none",
         R"({"objects": [{"name": "A", "id": "a", "components": [{"type": "Sample", "onDone": [{"target": "a", "component": "Sample", "method": "Go", "arg": 1}]}]}]})",
         "method 'Go' takes no argument"},
        {"all-zero quaternion", R"({"objects": [{"name": "A", "rotation": [0, 0, 0, 0]}]})",
         "bad.json: /A: field 'rotation': a quaternion of all zeros is no rotation"},
        {"nameless object", R"({"objects": [{"name": "A", "children": [{"id": "b"}]}]})",
         "bad.json: /A/[0]: an object needs a \"name\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = buildScene(Json::parse(c.json), "bad.json", "Bad");
        EXPECT_EQ(r.scene, nullptr);
        // Exactly one error, so a fault may not drag others behind it. It has to be an ASSERT
        // because the next line reads errors[0].
        ASSERT_EQ(r.errors.size(), 1u) << r.message();
        EXPECT_NE(r.errors[0].find(c.expected), std::string::npos) << r.errors[0];
    }
    // Checked once after all the cases, many of which hold a Sample next to the fault; none of
    // them may have run.
    EXPECT_EQ(g_awakes, 0);
}

TEST_F(SceneDataTest, BrokenJsonAndMissingFilesAreRefused) {
    const auto dir = std::filesystem::temp_directory_path() / "ts_scene_data_test";
    std::filesystem::create_directories(dir);
    // The text stops where the value of "name" should begin, so the parser itself fails and no
    // object is ever looked at.
    std::ofstream(dir / "Broken.json") << R"({"objects": [ {"name": )";
    auto broken = loadSceneFile(dir / "Broken.json", "Broken");
    ASSERT_EQ(broken.errors.size(), 1u);
    EXPECT_NE(broken.errors[0].find("not valid JSON"), std::string::npos);
    // This file is never written, so the failure is in opening it and the message must say so, not
    // complain about JSON.
    auto missing = loadSceneFile(dir / "Nope.json", "Nope");
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_NE(missing.errors[0].find("cannot open"), std::string::npos);
}

TEST_F(SceneDataTest, SceneChangesHappenAtTheEndOfTheFrameAndUnknownNamesStay) {
    const auto dir = std::filesystem::temp_directory_path() / "ts_scene_change_test";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "Next.json")
        << R"({"objects": [{"name": "InNext", "components": [{"type": "Sample"}]}]})";
    std::ofstream(dir / "Bad.json") << R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})";
    // Declared before the engine, which is given only its address, so it is destroyed after the
    // engine.
    JsonSceneSource source(dir);
    Engine engine;
    engine.setSceneSource(&source);
    engine.setScene(std::make_unique<Scene>("First"));
    engine.scene()->createObject("Here");
    // Must exist before the LoadScene calls whose messages it counts.
    LogCapture log;
    EXPECT_FALSE(engine.LoadScene("Missing"));
    // A scene name is not a path: one that climbs out of the scene folder is refused like an
    // unknown name.
    EXPECT_FALSE(engine.LoadScene("../etc/passwd"));
    EXPECT_EQ(log.count("Scene \"Missing\" does not exist; staying in the current scene"), 1);
    // True means only that the change was accepted for the end of the frame. The load of "Bad"
    // further down also returns true and still fails.
    EXPECT_TRUE(engine.LoadScene("Next"));
    EXPECT_NE(engine.scene()->find("Here"), nullptr);  // still the old scene until the frame ends
    engine.frame(0.02f);
    EXPECT_EQ(engine.scene()->name(), "Next");
    EXPECT_NE(engine.scene()->find("InNext"), nullptr);
    // A scene with errors is refused whole and the current one stays.
    EXPECT_TRUE(engine.LoadScene("Bad"));
    engine.frame(0.02f);
    EXPECT_EQ(engine.scene()->name(), "Next");
    // Asynchronous loading reports progress and swaps at the end of a frame.
    auto job = engine.LoadSceneAsync("Next");
    std::vector<float> progress;
    // The limit of ten frames turns a load that never finishes into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 10 && !job->done; ++i) {
        engine.frame(0.02f);
        progress.push_back(job->progress);
    }
    EXPECT_TRUE(job->done);
    EXPECT_FALSE(job->failed);
    EXPECT_EQ(progress.back(), 1.0f);
    // At least two frames must have passed, so a load that did everything within one frame would
    // fail here.
    EXPECT_GE(progress.size(), 2u);
    // Equal neighbours count as sorted, so progress may stand still for a frame but never go back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(SceneDataTest, ObjectsBuiltIntoARunningSceneWakeOnlyWhenTheWholeBatchIsMade) {
    Engine engine;
    Scene& s = engine.setScene(std::make_unique<Scene>("Running"));
    SceneObject& holder = s.createObject("Holder");
    // A refers to B, made after it: when A wakes, B must be there and resolved.
    EXPECT_TRUE(buildObjects(s, Json::parse(R"([
        {"name": "A", "components": [{"type": "Sample", "other": "b"}]},
        {"name": "B", "id": "b", "position": [0, 2, 0], "children": [
            {"name": "C", "position": [1, 0, 0], "components": [{"type": "Sample", "count": 3}]}]},
        {"name": "D", "active": false, "components": [{"type": "Sample"}]}])"),
                             &holder, "late.json")
                    .empty());
    // The two that woke are A and C.
    EXPECT_EQ(g_awakes, 2);  // D stays as inactive as it asks
    // Only A sets the reference; C leaves it empty, so one is the full count.
    EXPECT_EQ(g_awakesSeeingOther, 1);
    // Direct children only: A, B and D. C belongs to B.
    ASSERT_EQ(holder.childCount(), 3u);
    EXPECT_TRUE(s.find("/Holder/A")->activeInHierarchy());
    EXPECT_FALSE(s.findIncludingInactive("D")->activeSelf());
    // C's own (1, 0, 0) is added to B's (0, 2, 0), with Holder at the origin, giving (1, 2, 0) in
    // the world.
    EXPECT_EQ(s.find("/Holder/B/C")->position(), glm::vec3(1, 2, 0));

    // A batch with any fault is refused whole, naming file and place; none of it ever ran.
    const auto errors = buildObjects(s, Json::parse(R"([
        {"name": "E", "components": [{"type": "Sample", "other": "nowhere"}]},
        {"name": "F", "components": [{"type": "Nope"}]}])"),
                                     &holder, "late.json");
    // Both faults are reported in one go, so the first does not hide the second.
    ASSERT_EQ(errors.size(), 2u);
    // F comes first although E precedes it in the batch. An unknown component shows while the
    // objects are being made, whereas E's dangling reference shows only when references are
    // resolved afterwards.
    EXPECT_NE(errors[0].find("late.json: /Holder/F"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("unknown component 'Nope'"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("/Holder/E"), std::string::npos) << errors[1];
    EXPECT_NE(errors[1].find("nowhere"), std::string::npos) << errors[1];
    EXPECT_EQ(g_awakes, 2);
    // Runs a frame so that anything left over from the refused batch would have its chance to
    // appear before the children are counted again.
    engine.frame(0.02f);
    EXPECT_EQ(holder.childCount(), 3u);
    // The outer value itself has the wrong type, so there is no object to name and the message
    // gives only the file.
    EXPECT_EQ(buildObjects(s, Json::object(), &holder, "late.json"),
              std::vector<std::string>{"late.json: expected an array of objects, got an object"});
}

TEST_F(SceneDataTest, EnumerationsReadByNameAndStillByNumber) {
    auto r = buildScene(Json::parse(R"({"objects": [
        {"name": "A", "components": [{"type": "Text", "alignment": "LowerRight"}]},
        {"name": "B", "components": [{"type": "Text", "alignment": 4}]}]})"),
                        "ok.json", "Ok");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    EXPECT_EQ(r.scene->find("/A")->GetComponent<Text>()->alignment, TextAnchor::LowerRight);
    // Numbers count from zero in the order the message below lists the names: UpperLeft is 0,
    // MiddleLeft 3 and MiddleCenter 4.
    EXPECT_EQ(r.scene->find("/B")->GetComponent<Text>()->alignment, TextAnchor::MiddleCenter);
    auto bad = buildScene(
        Json::parse(
            R"({"objects": [{"name": "A", "components": [{"type": "Text", "alignment": "Middle"}]}]})"),
        "bad.json", "Bad");
    ASSERT_EQ(bad.errors.size(), 1u);
    // Compares the whole message, including the list of permitted names, so adding or reordering
    // members of TextAnchor means changing this text.
    EXPECT_EQ(
        bad.errors[0],
        "bad.json: /A: component Text: field 'alignment': 'Middle' is not a member of TextAnchor (UpperLeft, "
        "UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter or "
        "LowerRight)");
}

TEST_F(SceneDataTest, ARefusedFileLeavesTheSharedMaterialsAsTheyWere) {
    // colour is JSON text placed as the value of the material's colour. extra goes inside object A
    // after its name, so it starts with a comma when it is not empty.
    const auto load = [](const char* colour, const char* extra) {
        return buildScene(Json::parse(std::string(R"({"materials": {"Probe Paint": {"color": )") + colour +
                                      R"(}}, "objects": [{"name": "A")" + extra + "}]}"),
                          "paint.json", "Paint");
    };
    ASSERT_TRUE(load("[1, 0, 0, 1]", "").errors.empty());
    EXPECT_EQ(material("Probe Paint")->color, Color(1, 0, 0, 1));
    // The blue paint is valid; only the negative scale is at fault. A loader that applied
    // materials before checking the objects would already have turned the shared paint blue.
    EXPECT_FALSE(load("[0, 0, 1, 1]", R"(, "scale": -1)").errors.empty());
    EXPECT_EQ(material("Probe Paint")->color, Color(1, 0, 0, 1));  // the scene on screen keeps its colours
    // The same blue without the fault must take effect, which shows that the refusal alone held it
    // back before.
    ASSERT_TRUE(load("[0, 0, 1, 1]", "").errors.empty());
    EXPECT_EQ(material("Probe Paint")->color, Color(0, 0, 1, 1));
}

// The second load is built from the kept expansion, which must give back every value as read.
TEST_F(SceneDataTest, ASceneLoadedAgainIsBuiltAsTheFirstTime) {
    // The values are ones a careless round trip would damage: fractions with no exact binary form,
    // a very small number, negative numbers and text beyond ASCII.
    const Json doc = Json::parse(R"({"materials": {"Kept Paint": {"color": [0.1, 0.2, 0.3, 1],
        "mainTexture": "asphalt.png"}},
      "objects": [{"name": "A", "position": [0.1, -2, 1e-7], "rotation": [0, 33.3, 0],
        "components": [{"type": "Sample", "count": -7, "speed": 0.1, "label": "Crème ✓", "list": [3, -1, 0],
                        "other": "b"}]},
        {"name": "B", "id": "b", "active": false, "children": [{"name": "C", "scale": 0.25}]}]})");
    // Holds copies, because the engine and its scene are gone by the time the two loads are
    // compared.
    struct Seen {
        glm::vec3 position, forward, scale;
        int count;
        float speed;
        std::string label;
        std::vector<int> list;
        // Worked out while the scene is alive, since a reference to B could not be compared after
        // load returns.
        bool otherIsB;
        Color paint;
        std::string texture;
    };
    const auto load = [&] {
        auto r = buildScene(doc, "again.json", "Again");
        // ASSERT cannot be used here: it returns without a value, and this lambda returns a Seen.
        // That is also why the missing child is guarded against below.
        EXPECT_TRUE(r.errors.empty()) << r.message();
        Engine engine;
        Scene& s = engine.setScene(std::move(r.scene));
        const auto* c = s.find("A")->GetComponent<Sample>();
        const SceneObject* child = s.findIncludingInactive("C");
        EXPECT_NE(child, nullptr);
        return Seen{s.find("A")->localPosition(),
                    s.find("A")->forward(),
                    child ? child->localScale() : glm::vec3(0),
                    c->count,
                    c->speed,
                    c->label,
                    c->list,
                    c->other.get() == s.findIncludingInactive("B"),
                    material("Kept Paint")->color,
                    material("Kept Paint")->mainTexture};
    };
    const Seen first = load();
    // Materials outlive the scene, so without spoiling them the second load could pass on what the
    // first one left behind.
    material("Kept Paint")->color = Color(1, 0, 1, 1);  // the kept expansion must define it again
    material("Kept Paint")->mainTexture.clear();
    const Seen again = load();
    EXPECT_EQ(first.count, -7);
    EXPECT_EQ(first.label, "Crème ✓");
    // Both loads are checked against written values, not just against each other, so a mistake
    // made the same way twice still shows. Only forward is compared with the first load.
    for (const Seen* seen : {&first, &again}) {
        EXPECT_EQ(seen->position, glm::vec3(0.1f, -2.0f, 1e-7f));
        EXPECT_EQ(seen->forward, first.forward);
        EXPECT_EQ(seen->scale, glm::vec3(0.25f));
        EXPECT_EQ(seen->count, -7);
        EXPECT_EQ(seen->speed, 0.1f);
        EXPECT_EQ(seen->label, "Crème ✓");
        EXPECT_EQ(seen->list, (std::vector<int>{3, -1, 0}));
        EXPECT_TRUE(seen->otherIsB);
        EXPECT_EQ(seen->paint, Color(0.1f, 0.2f, 0.3f, 1.0f));
        EXPECT_EQ(seen->texture, "asphalt.png");
    }
}

// Needs no fixture, as it registers the program's own components itself.
TEST(SceneDataRegistry, EveryEnumerationFieldHasItsNames) {
    registerAllComponents();
    auto& reg = ComponentRegistry::global();
    // Records and component types are kept separately in the registry, so both are gathered into
    // one list. The pointers are borrowed and the registry keeps ownership.
    std::vector<const RecordType*> all = reg.records();
    for (auto& t : reg.types()) all.push_back(t.get());
    for (const RecordType* t : all)
        for (auto& f : t->fields)
            if (f.enumType) {
                // Without a name table, files could not give the field's value by name. EXPECT
                // lets one run list every field that lacks one.
                EXPECT_NE(reg.findEnum(*f.enumType), nullptr) << t->name << "." << f.name;
            }
}

}  // namespace
}  // namespace ts
