// The scenery behaviours on small scenes, their level kinds as the level section writes them, and a
// turntable level played headless.
#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/quaternion.hpp>

#include "app/components.h"
#include "controls/vehicle_hits.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "mechanisms/scenery.h"
#include "platform/animation/animation.h"
#include "platform/core/engine.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/bodies.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/prefs/prefs.h"
#include "platform/render/drawables.h"
#include "platform/render/mesh.h"
#include "platform/render/scene_view.h"
#include "support/scene_test.h"

namespace ts {
namespace {

// Frame counts in the tests rest on this step: 60 frames make one second of game time, and 270
// frames make 4.5 s.
constexpr float kFrame = 1.0f / 60.0f;

// gtest builds a new fixture for each test, so each starts with its own Engine. Within a test,
// loading another scene replaces the one before, so references from named(), on() and collider()
// have to be fetched again after each run().
struct Scenery : ::testing::Test {
    void SetUp() override {
        // Scene text names components by type string, so the types are registered before a scene
        // is built from it.
        registerAllComponents();
        // The preferences live in memory, so the "Level" value that SceneryLevel::play writes does
        // not carry over into another test.
        installPrefs(PreferenceStore::openInMemory());
    }
    // TearDown runs before the fixture's members are destroyed, so the store is uninstalled while
    // the engine and its last scene still exist.
    void TearDown() override { installPrefs(nullptr); }
    // Takes the scene's objects as a comma-separated list without the enclosing brackets, which is
    // why kTagged can be put in front of further objects.
    Scene& run(const std::string& objects) {
        return test::runObjects(engine, objects, "scenery.json", "Scenery");
    }
    // Takes a whole scene text, for scenes that need more than objects, such as their own
    // materials. The check is an EXPECT because gtest's ASSERT macros only work in functions
    // returning void.
    Scene& runFile(const std::string& text) {
        auto r = buildScene(Json::parse(text), "scenery.json", "Scenery");
        EXPECT_TRUE(r.errors.empty()) << r.message();
        return engine.setScene(std::move(r.scene));
    }
    SceneObject& named(const std::string& name) { return test::objectNamed(engine, name); }
    template <class T>
    T& on(const std::string& name) {
        return test::componentOn<T>(engine, name);
    }
    // The named object must carry a collider, since the pointer found is dereferenced at once.
    Collider& collider(const std::string& name) { return *named(name).GetComponent<Collider>(); }
    // Runs frames of `frame` seconds until `seconds` of game time have passed.
    void runFor(float seconds, float frame = kFrame) {
        // Frame times are rounded, so their sum can end a hair below the wanted time and let one
        // frame too many run. The 0.1 ms taken off prevents that: runFor(1.0f) runs 60 frames at
        // the default step, not 61. The end is measured from the current game time, so successive
        // calls add up.
        const double end = engine.time().time + seconds - 1e-4;
        while (engine.time().time < end) engine.frame(frame);
    }
    Engine engine;
};

// The colliders of the tags the behaviours listen for.
constexpr const char* kTagged = R"(
    {"name": "Car", "tag": "Car", "components": [{"type": "BoxCollider", "isTrigger": true}]},
    {"name": "Nose", "tag": "Car Front Collider", "components": [{"type": "BoxCollider", "isTrigger": true}]},
    {"name": "Tail", "tag": "Car Rear Collider", "components": [{"type": "BoxCollider", "isTrigger": true}]})";

// ---- turning ------------------------------------------------------------------------------------

TEST_F(Scenery, RotateObjectAndObjectRotationTurnAboutTheirOwnAxesInOrder) {
    // With the fan tilted by 90 degrees about X, its own Y axis lies along the world's Z. A turn
    // about a world axis would therefore give a different result from one about the fan's own
    // axis.
    const glm::quat tilted = glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0));
    struct Case {
        const char* axes;
        std::function<glm::quat(float degrees)> step;  // one frame's turn, on the right of the rotation
    };
    // Builds a turn from degrees, since glm's angleAxis takes radians.
    const auto about = [](float deg, glm::vec3 axis) { return glm::angleAxis(glm::radians(deg), axis); };
    const Case cases[] = {
        {R"("y": true)",
         [&](float d) {
             return about(d, {0, 1, 0});
         }},
        // X first, then Z, every frame: not the same as Z first, nor as one turn about X + Z.
        {R"("x": true, "z": true)",
         [&](float d) {
             return about(d, {1, 0, 0}) * about(d, {0, 0, 1});
         }},
    };
    for (const char* type : {"RotateObject", "ObjectRotation"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(type) + " " + c.axes);
            run(std::string(R"({"name": "Fan", "rotation": [90, 0, 0], "components": [{"type": ")") + type +
                R"(", "speed": 90, )" + c.axes + "}]}");
            SceneObject& fan = named("Fan");
            engine.frame(0.0f);  // its start point; no time passes
            glm::quat expected = tilted;
            for (int i = 0; i < 60; ++i) {
                engine.frame(kFrame);
                // At 90 degrees a second, each frame turns 1.5 degrees. The expectation is built
                // up frame by frame because alternating X and Z turns do not add up to one turn of
                // 90 degrees about each. Multiplying on the right keeps every step in the fan's
                // own axes.
                expected = expected * c.step(90.0f * kFrame);
            }
            // A quaternion and its negative are the same rotation, so the sign of the dot product
            // is dropped. The limit allows a difference of about 0.16 degrees: the dot is the
            // cosine of half the angle between them, and 1 - 1e-6 is reached at about 0.0014 rad.
            EXPECT_GT(std::abs(glm::dot(fan.localRotation(), expected)), 1.0f - 1e-6f);
        }
    // A quarter turn about its own Y in a second: its up stays, its right swings round to where
    // its back was.
    run(R"({"name": "Fan", "rotation": [90, 0, 0], "components": [{"type": "RotateObject", "speed": 90, "y": true}]})");
    SceneObject& fan = named("Fan");
    // Both directions are read before the turn, because the checks compare the turned axes with
    // where the old ones pointed.
    const glm::vec3 forward = fan.forward(), up = fan.up();
    runFor(1.0f);
    EXPECT_NEAR(glm::distance(fan.up(), up), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(fan.right(), -forward), 0.0f, 1e-3f);
}

TEST_F(Scenery, RotateGameTurnsOneDegreeAFrameWhateverTheFrameRate) {
    for (const int fps : {60, 30}) {
        SCOPED_TRACE(fps);
        run(R"({"name": "Wheel", "components": [{"type": "Rotate_game"}]})");
        engine.frame(0.0f);
        const float before = named("Wheel").localEulerAngles().z;  // the first frame turned it too
        // A frame lasts 1/fps, so one second holds exactly fps frames: 60 in the first round and
        // 30 in the second.
        runFor(1.0f, 1.0f / static_cast<float>(fps));
        // The angle gained equals the number of frames, 60 or 30 degrees, and not a fixed amount
        // per second. Both stay far below a full circle, so the plain difference of the Euler
        // angles has no wrap to allow for.
        EXPECT_NEAR(named("Wheel").localEulerAngles().z - before, static_cast<float>(fps), 1e-2f);
    }
}

// ---- switching objects ----------------------------------------------------------------------------

TEST_F(Scenery, ChangeObjectsStepsThroughItsObjectsAndWrapsAround) {
    run(R"({"name": "A", "id": "a"}, {"name": "B", "id": "b", "active": false},
           {"name": "C", "id": "c", "active": false},
           {"name": "Picker", "components": [{"type": "ChangeObjects", "Objects": ["a", "b", "c"]}]})");
    auto& picker = on<ChangeObjects>("Picker");
    // A is shown at the start, so four calls step the index 0, 1, 2, 0, 1. The third call is the
    // wrap from C back to A, and the fourth shows that stepping goes on normally after it.
    for (const char* shown : {"B", "C", "A", "B"}) {
        picker.ChangeObject();
        for (const char* o : {"A", "B", "C"})
            EXPECT_EQ(named(o).activeSelf(), std::string(o) == shown) << shown;
    }
    // The public index follows the object shown: after the fourth call that is B, at index 1.
    EXPECT_EQ(picker.selectedObject, 1);
}

TEST_F(Scenery, ToggleObjectsSwitchesTheGroupAgainstOneObject) {
    run(R"({"name": "A", "id": "a"}, {"name": "B", "id": "b", "active": false}, {"name": "Lone", "active": false},
           {"name": "Toggle", "id": "toggle", "components": [{"type": "ToggleObjects", "Objects": ["a", "b"]}]},
           {"name": "Show Lone", "components": [{"type": "Button", "onClick": [
               {"target": "toggle", "component": "ToggleObjects", "method": "ToggleOn", "arg": "Lone"}]}]},
           {"name": "Hide A", "components": [{"type": "Button", "onClick": [
               {"target": "toggle", "component": "ToggleObjects", "method": "ToggleOff", "arg": "/A"}]}]})");
    auto& toggle = on<ToggleObjects>("Toggle");
    // Lone starts inactive and is not in the group, so the button's "Lone" argument has to reach
    // an object that is switched off. The other button names its target by path, as "/A".
    SceneObject& lone = named("Lone");
    // ToggleOn of an object outside the group: the group goes out, it comes on.
    on<Button>("Show Lone").onClick.Invoke();
    EXPECT_FALSE(named("A").activeSelf());
    EXPECT_FALSE(named("B").activeSelf());
    EXPECT_TRUE(lone.activeSelf());
    // ToggleOff of one of the group: the others come on, it goes out.
    on<Button>("Hide A").onClick.Invoke();
    EXPECT_FALSE(named("A").activeSelf());
    EXPECT_TRUE(named("B").activeSelf());
    EXPECT_TRUE(lone.activeSelf());  // not in the group: left alone
    // A name that finds nothing still switches the group.
    toggle.ToggleOn(std::string("Nobody"));
    // B was the only one of the group still on, so its going out shows that the group was switched
    // although the name matched nothing.
    EXPECT_FALSE(named("B").activeSelf());
    // This call passes the object itself, where the buttons and the call before pass a name. The
    // group is fully off at this point, so A coming on is the work of this call.
    toggle.ToggleOff(&named("B"));
    EXPECT_TRUE(named("A").activeSelf());
    EXPECT_FALSE(named("B").activeSelf());
}

TEST_F(Scenery, HideAndDestroyAnswerOnlyTheirOwnTag) {
    struct Case {
        const char* type;
        const char* tagName;
        const char* other;
        bool reacts;
    };
    // "Car" is also the beginning of the nose's and tail's tags, so the rows that must not react
    // rule out a match on the first part of a tag. The last row shows that the tag comes from the
    // field and is not fixed to the car.
    const Case cases[] = {
        {"HideObject", "Car", "Car", true},      {"HideObject", "Car", "Nose", false},
        {"HideObject", "Car", "Tail", false},    {"DestroyObject", "Car", "Car", true},
        {"DestroyObject", "Car", "Nose", false}, {"DestroyObject", "Car Front Collider", "Nose", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " of \"" + c.tagName + "\" touched by " + c.other);
        run(std::string(kTagged) +
            R"(, {"name": "Crate", "components": [{"type": "BoxCollider", "isTrigger": true},
            {"type": ")" +
            c.type + R"(", "tagName": ")" + c.tagName + R"("}]})");
        engine.frame(kFrame);
        SceneObject& crate = named("Crate");
        // The handlers are called directly, on every component of the crate, so no bodies have to
        // be moved together. The loops go on using the crate after the first call, so a destroyed
        // object has to last at least until the frame that follows.
        for (auto& comp : crate.components()) comp->OnTriggerEnter(collider(c.other));
        for (auto& comp : crate.components()) comp->OnTriggerExit(collider(c.other));  // leaving does nothing
        engine.frame(kFrame);
        if (std::string(c.type) == "HideObject") {
            EXPECT_EQ(crate.activeSelf(), !c.reacts);
            EXPECT_FALSE(crate.destroyed());
        } else {
            // The crate is looked up by name here, since the reference may no longer lead to a
            // live object once the frame has carried out the destruction.
            EXPECT_EQ(engine.scene()->findIncludingInactive("Crate") == nullptr, c.reacts);
        }
    }
}

TEST_F(Scenery, APassPointAnswersTheNoseShowsTheNextAndGoesOut) {
    for (const char* other : {"Nose", "Tail", "Car"}) {
        SCOPED_TRACE(other);
        run(std::string(kTagged) + R"(,
            {"name": "Point", "components": [{"type": "BoxCollider", "isTrigger": true},
                {"type": "Particals_Next", "cupeparicals": "marker", "particls": "sparks", "nextpart": "next"}],
             "children": [{"name": "Marker", "id": "marker"}, {"name": "Sparks", "id": "sparks", "active": false}]},
            {"name": "Next", "id": "next", "active": false})");
        engine.frame(kFrame);
        // All three colliders belong to the car, but only the one tagged as its front may set off
        // the point; for the others every later check expects the starting state.
        on<Particals_Next>("Point").OnTriggerEnter(collider(other));
        const bool nose = std::string(other) == "Nose";
        EXPECT_EQ(named("Sparks").activeSelf(), nose);
        EXPECT_EQ(named("Next").activeSelf(), nose);
        // The two waits bracket the delay: at 1.05 s the marker and sparks must still be there,
        // and at 1.15 s both must be gone. A change of the delay in the component that leaves this
        // window fails one side or the other.
        runFor(1.05f);
        EXPECT_TRUE(named("Marker").activeSelf());
        EXPECT_EQ(named("Sparks").activeSelf(), nose);
        runFor(0.1f);
        EXPECT_EQ(named("Marker").activeSelf(), !nose);
        EXPECT_FALSE(named("Sparks").activeSelf());
        EXPECT_EQ(named("Next").activeSelf(), nose);  // the next point stays
    }
}

// ---- first frames and delayed calls -----------------------------------------------------------------

TEST_F(Scenery, DelayedAppearingHidingAndDestroyingComeOnceAtTheirTime) {
    run(R"({"name": "Spawner", "components": [{"type": "SpawnDelay", "delay": 2, "objects": ["x", "y"]}]},
           {"name": "X", "id": "x", "active": false}, {"name": "Y", "id": "y", "active": false},
           {"name": "Smoke", "components": [{"type": "SelfHide", "time": 1.5}]},
           {"name": "Spark", "components": [{"type": "SelfDestroy", "time": 1}]})");
    engine.frame(0.0f);  // the first frame
    // Switching the objects off and on again does not start them again.
    named("Spawner").SetActive(false);
    // The second activation must not restart the two second delay, or X and Y would miss their
    // moment below. It must not cancel the pending call either.
    named("Spawner").SetActive(true);
    // The waits add up to a timeline from the first frame: Spark is there at 0.95 s and gone at
    // 1.05, Smoke shows at 1.45 and is hidden at 1.55, X and Y are on at 2.05. Each delay is thus
    // checked just before and just after it ends, except that X is last seen off at 1.55.
    runFor(0.95f);
    EXPECT_NE(engine.scene()->findIncludingInactive("Spark"), nullptr);
    runFor(0.1f);
    EXPECT_EQ(engine.scene()->findIncludingInactive("Spark"), nullptr);
    runFor(0.4f);
    EXPECT_TRUE(named("Smoke").activeSelf());
    runFor(0.1f);
    EXPECT_FALSE(named("Smoke").activeSelf());
    named("Smoke").SetActive(true);  // only hidden: others may show it again, and it stays
    EXPECT_FALSE(named("X").activeSelf());
    runFor(0.5f);
    EXPECT_TRUE(named("X").activeSelf());
    EXPECT_TRUE(named("Y").activeSelf());
    // X is switched off by hand so that a second spawn would be visible; five seconds leave room
    // for two more rounds of a two second delay.
    named("X").SetActive(false);
    runFor(5.0f);
    EXPECT_FALSE(named("X").activeSelf());  // one spawn, not a repeating one
    EXPECT_TRUE(named("Smoke").activeSelf());
    EXPECT_FALSE(on<SpawnDelay>("Spawner").IsInvoking());
}

// A render list's item for the mesh of one object, found by its place.
const gfx::DrawItem* drawnAt(const gfx::RenderList& list, const SceneObject& o) {
    // The match is exact, with no tolerance, so objects sharing one place could not be told apart.
    // The mines and the lamp stand at x 0, 3 and 6. The result points into the list and is valid
    // only while the list stays unchanged; null means that nothing was drawn there.
    for (auto& item : list.items)
        if (item.transform == o.localToWorld()) return &item;
    return nullptr;
}

// Hands out constant ids, so a render list can be built with no graphics device. Every mesh gets
// the same id, which is why drawnAt has to tell items apart by their transform.
struct NoResources : RenderResources {
    gfx::MeshId mesh(const gfx::MeshShape&) override { return 1; }
    gfx::TextureId texture(const std::string&) override { return 0; }
    gfx::FontId font(bool) override { return 0; }
};

TEST_F(Scenery, MinesBlinkEverySecondFromARandomMomentEachOnItsOwn) {
    runFile(
        R"({"materials": {"Glow": {"emission": true}}, "objects": [{"name": "Mine 1", "position": [0, 0, 0],
            "components": [{"type": "MeshRenderer", "mesh": "Sphere", "materials": ["Glow"]}, {"type": "MineBlink"}]},
           {"name": "Mine 2", "position": [3, 0, 0],
            "components": [{"type": "MeshRenderer", "mesh": "Sphere", "materials": ["Glow"]}, {"type": "MineBlink"}]},
           {"name": "Lamp", "position": [6, 0, 0], "components": [{"type": "MeshRenderer", "materials": ["Glow"]}]}]})");
    MineBlink* mines[] = {&on<MineBlink>("Mine 1"), &on<MineBlink>("Mine 2")};
    // The lamp uses the same material as the mines but has no MineBlink. A mine that switched the
    // shared material instead of its own look would darken the lamp too.
    const MaterialPtr shared = named("Lamp").GetComponent<MeshRenderer>()->materials[0];
    ASSERT_TRUE(shared->emission);
    engine.frame(0.0f);
    // When each one's glow changes, over 4.5 s.
    std::vector<double> flips[2];
    // Both mines count as lit at the start, so the first flip recorded for each is the switch to
    // dark.
    bool lit[2] = {true, true};
    const double start = engine.time().time;
    for (int i = 0; i < 270; ++i) {
        // Frame 100 comes about 1.67 s in, after the latest moment a first flip may happen, so the
        // second mine has begun to blink before it is hidden.
        if (i == 100) mines[1]->object().SetActive(false);  // it keeps blinking while hidden
        engine.frame(kFrame);
        for (int m = 0; m < 2; ++m)
            if (mines[m]->glowing() != lit[m]) {
                lit[m] = mines[m]->glowing();
                // The time is taken after the frame, so a flip is recorded up to one frame late.
                flips[m].push_back(engine.time().time - start);
            }
    }
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(m);
        // With the latest start at 1.5 s, the flips still fall at 1.5, 2.5 and 3.5 s, so 4.5 s
        // hold three or more. The check is an ASSERT because the next lines index the list.
        ASSERT_GE(flips[m].size(), 3u);
        EXPECT_GE(flips[m][0], 0.1 - 1e-3);  // the first call switches it off
        EXPECT_LE(flips[m][0], 1.5 + kFrame);
        // Each gap may be off by one frame, because both of its ends are seen only at frame
        // boundaries.
        for (size_t k = 1; k < flips[m].size(); ++k)
            EXPECT_NEAR(flips[m][k] - flips[m][k - 1], 1.0, kFrame + 1e-3);
    }
    EXPECT_NE(flips[0][0], flips[1][0]) << "two mines of one level blink out of step";
    EXPECT_TRUE(shared->emission) << "the shared material keeps its glow";
    // What the renderer is given follows the switch.
    gfx::RenderList list;
    NoResources res;
    buildRenderList(*engine.scene(), {1280, 720}, res, list);
    ASSERT_NE(drawnAt(list, named("Mine 1")), nullptr);
    // Mine 1 is the one looked at, since Mine 2 was switched off during the loop. The mine may be
    // lit or dark at this moment, so the drawn material is compared with the switch and not with a
    // fixed value.
    EXPECT_EQ(drawnAt(list, named("Mine 1"))->material.emission, mines[0]->glowing());
    EXPECT_TRUE(drawnAt(list, named("Lamp"))->material.emission);
}

TEST_F(Scenery, ALightSweepsTo512AndBackLinearly) {
    run(R"({"name": "Light", "position": [-100, 4, 2], "components": [{"type": "LightMove"}]})");
    SceneObject& light = named("Light");
    engine.frame(0.0f);
    struct Sample {
        float at, x;
    };
    float done = 0.0f;
    // One way is 612 units, from -100 to 512, and takes 15 s. At 3.75 s a quarter is done, giving
    // x = -100 + 153 = 53; 22.5 s is halfway back, at 206; 30 s is the start again, and 37.5 s is
    // the middle of a second sweep.
    for (const Sample s : {Sample{3.75f, -100 + 612 * 0.25f}, Sample{15, 512}, Sample{22.5f, 206},
                           Sample{30, -100}, Sample{37.5f, 206}}) {
        // The sample times count from the first frame, so only the time since the previous sample
        // is run.
        runFor(s.at - done);
        done = s.at;
        // The light covers about 0.68 units a frame (612 / 15 / 60), more than the tolerance, so a
        // sweep one whole frame early or late would fail.
        EXPECT_NEAR(light.localPosition().x, s.x, 0.5f) << "at " << s.at << " s";
        EXPECT_FLOAT_EQ(light.localPosition().z, 2.0f);
    }
}

TEST_F(Scenery, MoveWithPlayerStandsOnTheCarAfterTheFramesWork) {
    run(R"({"name": "GM", "components": [{"type": "GameManager"}]},
           {"name": "Shadow", "rotation": [0, 30, 0], "components": [{"type": "MoveWithPlayer"}]},
           {"name": "Car", "id": "car", "rotation": [0, 90, 0], "components": [{"type": "Animator",
               "clip": {"name": "Drive", "tracks": [{"property": "LocalPosition", "keys": [[0, 0, 0, 0], [1, 10, 0, 5]]}]}}]})");
    // There is no level here to provide a car, so the manager's vehicle is set by hand before the
    // first frame.
    on<GameManager>("GM").vehicle = &named("Car");
    engine.frame(0.0f);
    for (int i = 0; i < 30; ++i) {
        engine.frame(kFrame);  // the car moves in its frame tick, after the shadow's
        // A shadow that copied the position before the car's animation ran would lag by one frame,
        // about 0.19 units on average here (11.2 units of path over 60 frames), far beyond this
        // tolerance.
        EXPECT_NEAR(glm::distance(named("Shadow").position(), named("Car").position()), 0.0f, 1e-5f);
    }
    // Half of the one second clip has played, toward x = 10. This makes sure that the car moved,
    // since two objects at rest would pass the distance check as well.
    EXPECT_GT(named("Car").position().x, 4.0f);
    EXPECT_NEAR(named("Shadow").localEulerAngles().y, 30.0f, 1e-3f);  // its rotation is its own
}

// ---- bad scene data ---------------------------------------------------------------------------------

TEST_F(Scenery, ABehaviourWithoutWhatItActsOnIsRefused) {
    struct Case {
        std::string objects;
        const char* expected;
    };
    // Each row breaks one rule and leaves the rest in order. With a single object the only valid
    // index is 0, hence "0 to 0". The Particals_Next row sets no nextpart either, yet only
    // particls is reported: a point without a successor is allowed, as the last of a chain has
    // none.
    const Case cases[] = {
        {R"({"name": "Disc", "components": [{"type": "RotatingDisc"}]})",
         "scenery.json: /Disc: component RotatingDisc: field 'animation': is required"},
        {R"({"name": "Disc", "id": "d", "components": [{"type": "Animation"}, {"type": "RotatingDisc", "animation": "d"}]})",
         "scenery.json: /Disc: component RotatingDisc: field 'animation': has no clip \"Disc Rotation\""},
        {R"({"name": "Trigger", "components": [{"type": "RotatingDiscCollider"}]})",
         "scenery.json: /Trigger: component RotatingDiscCollider: field 'rotatingDisc': is required"},
        {R"({"name": "Trigger", "components": [{"type": "RotatingDiscCollider", "rotatingDisc": "gone"}]})",
         "scenery.json: /Trigger: component RotatingDiscCollider: field 'rotatingDisc': dangling reference "
         "to 'gone'"},
        {R"({"name": "Picker", "components": [{"type": "ChangeObjects"}]})",
         "scenery.json: /Picker: component ChangeObjects: field 'Objects': needs at least one object"},
        {R"({"name": "A", "id": "a"}, {"name": "Picker", "components": [{"type": "ChangeObjects", "Objects": ["a"], "selectedObject": 1}]})",
         "scenery.json: /Picker: component ChangeObjects: field 'selectedObject': must be an index of "
         "Objects (0 to 0)"},
        {R"({"name": "Picker", "components": [{"type": "ToggleObjects", "Objects": [null]}]})",
         "scenery.json: /Picker: component ToggleObjects: field 'Objects[0]': names no object"},
        {R"({"name": "Point", "id": "p", "components": [{"type": "Particals_Next", "cupeparicals": "p"}]})",
         "scenery.json: /Point: component Particals_Next: field 'particls': is required"},
        {R"({"name": "Spawner", "components": [{"type": "SpawnDelay", "delay": -1}]})",
         "scenery.json: /Spawner: component SpawnDelay: field 'delay': cannot be below 0"},
        {R"({"name": "Spark", "components": [{"type": "SelfDestroy", "time": -0.5}]})",
         "scenery.json: /Spark: component SelfDestroy: field 'time': cannot be below 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objects);
        auto r = buildScene(Json::parse(R"({"objects": [)" + c.objects + "]}"), "scenery.json", "Scenery");
        EXPECT_EQ(r.scene, nullptr);
        // One mistake must give exactly one message, with no follow-on errors. ASSERT ends the
        // test here if the list is empty, before errors[0] is read.
        ASSERT_EQ(r.errors.size(), 1u) << r.message();
        EXPECT_EQ(r.errors[0], c.expected);
    }
}

// ---- level kinds ------------------------------------------------------------------------------------

// The level section around some obstacles, with the play rig's materials.
SceneLoadResult levelWith(const std::string& obstacles) {
    // The obstacles go between the brackets of the list, so a caller may pass several, separated
    // by commas. Errors count them from 0 within the level named One.
    return loadSceneText(
        R"({"include": ["play"], "materials": {"Ground": {}},
        "sections": {"levels": {"gameManager": "gm", "levels": [{"name": "One", "id": "one", "spawn": [0, -12],
        "bay": [30, 30], "obstacles": [)" +
            obstacles +
            R"(]}]}}, "objects": [{"name": "GM", "id": "gm", "components": [{"type": "GameManager"}]}]})",
        "village.json", "Village");
}

TEST_F(Scenery, EachSceneryKindIsCheckedFieldByField) {
    struct Case {
        const char* obstacle;
        const char* expected;  // after "village.json: levels: One: obstacles[0]: "
    };
    // Each row has one fault, in a missing field, a wrong type, a value out of range or an unknown
    // field. A turn of 0.5 lies within -720 to 720 but has a message of its own, because a disc
    // must turn by at least 1 degree. The light's ends at [0, 0] and [0.1, 0.1] are only about
    // 0.14 m apart.
    const Case cases[] = {
        {R"({"type": "turntable"})", "no at"},
        {R"({"type": "turntable", "at": [0, 0], "radius": 1})", "\"radius\" must be a number from 2.5 to 15"},
        {R"({"type": "turntable", "at": [0, 0], "turn": 0.5})",
         "\"turn\" must turn the disc at least 1 degree one way or the other"},
        {R"({"type": "turntable", "at": [0, 0], "turn": 800})", "\"turn\" must be a number from -720 to 720"},
        {R"({"type": "turntable", "at": [0, 0], "seconds": "slow"})",
         "\"seconds\" must be a number from 0.5 to 60"},
        {R"({"type": "turntable", "at": [0, 0], "height": 2})", "a turntable has no field \"height\""},
        {R"({"type": "mine", "at": [0, 0], "radius": 3})", "\"radius\" must be a number from 0.25 to 2"},
        {R"({"type": "mine", "at": [0]})", "\"at\" must be [x, z] or [x, z, heading]"},
        {R"({"type": "light", "from": [0, 0]})", "no to"},
        {R"({"type": "light", "from": [0, 0], "to": [0.1, 0.1]})",
         "a light needs \"from\" and \"to\" 0.5 m or more apart"},
        {R"({"type": "light", "from": [0, 0], "to": [9, 0], "height": 0})",
         "\"height\" must be a number from 0.5 to 20"},
        {R"({"type": "windmill", "at": [0, 0], "speed": 1000})",
         "\"speed\" must be a number from -720 to 720"},
        {R"({"type": "windmill", "at": [0, 0], "height": 3})", "\"height\" must be a number from 4 to 30"},
        {R"({"type": "pass", "width": 4})", "no \"points\" (the chain's gates, [[x, z], ...])"},
        {R"({"type": "pass", "points": [[0, 0]]})",
         "\"points\" must be 2 to 50 points [x, z] within 10000 m, each 1 m or more from the one before"},
        {R"({"type": "pass", "points": [[0, 0], [0, 0.5]]})",
         "\"points\" must be 2 to 50 points [x, z] within 10000 m, each 1 m or more from the one before"},
        {R"({"type": "pass", "points": [[0, 0], [0, 5]], "width": 0})",
         "\"width\" must be a number from 1 to 30"},
        {R"({"type": "pass", "points": [[0, 0], [0, 5]], "at": [0, 0]})", "a pass has no field \"at\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.obstacle);
        auto r = levelWith(c.obstacle);
        EXPECT_EQ(r.scene, nullptr);
        ASSERT_EQ(r.errors.size(), 1u) << r.message();
        EXPECT_EQ(r.errors[0], std::string("village.json: levels: One: obstacles[0]: ") + c.expected);
    }
}

TEST_F(Scenery, TheKindsMakeTheirBehavioursWiredToTheirOwnParts) {
    auto r = levelWith(R"({"type": "turntable", "at": [0, 0, 90], "turn": -90, "seconds": 3},
        {"type": "mine", "at": [5, 5]}, {"type": "windmill", "at": [-10, 10], "speed": 30},
        {"type": "pass", "points": [[0, 5], [0, 15], [10, 15]]})");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    // The scene is examined as built: it is never given to the engine, so no frame has run and the
    // wiring seen is what the level section wrote.
    SceneObject& level = *r.scene->findIncludingInactive("One");
    // The disc: its trigger turns with it, its clip turns it and ends in Stop.
    SceneObject& disc = *level.find("Turntable/Disc");
    auto* rotating = disc.GetComponent<RotatingDisc>();
    EXPECT_EQ(rotating->gameManager.get(), r.scene->find("/GM")->GetComponent<GameManager>());
    EXPECT_EQ(rotating->animation.get(), disc.GetComponent<Animation>());
    // The trigger only passes the car on, so it must refer to the RotatingDisc of its own
    // turntable.
    EXPECT_EQ(disc.find("Disc Trigger")->GetComponent<RotatingDiscCollider>()->rotatingDisc.get(), rotating);
    const AnimationClip* clip = rotating->animation->findClip("Disc Rotation");
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(clip->loop);
    EXPECT_FLOAT_EQ(clip->length(), 3.0f);
    // The clip's last key is the turn itself. The heading of 90 given in "at" does not enter it.
    EXPECT_FLOAT_EQ(clip->tracks[0].keys.back().value.y, -90.0f);
    ASSERT_EQ(clip->onEnd.calls().size(), 1u);
    // The clip's end is what calls Stop, on the same disc; without this call nothing in the clip
    // would tell the disc that its turn is over.
    EXPECT_EQ(clip->onEnd.calls()[0].target.get(), rotating);
    EXPECT_EQ(clip->onEnd.calls()[0].method->name, "Stop");
    // The mine is a hurdle whose lamp blinks.
    SceneObject& mine = *level.find("Mine");
    EXPECT_EQ(mine.tag(), "Hurdle");
    // The collider is solid and not a trigger, so the car is stopped by the mine instead of
    // passing through it.
    EXPECT_FALSE(mine.GetComponent<Collider>()->isTrigger);
    EXPECT_NE(mine.find("Lamp")->GetComponent<MineBlink>(), nullptr);
    // The windmill's tower is a hurdle; its rotor turns about its own Z.
    EXPECT_EQ(level.find("Windmill/Tower")->tag(), "Hurdle");
    auto* rotor = level.find("Windmill/Rotor")->GetComponent<RotateObject>();
    EXPECT_FLOAT_EQ(rotor->speed, 30.0f);
    EXPECT_TRUE(rotor->z && !rotor->x && !rotor->y);
    // The chain: only its first point shows; each names the next, the last none.
    SceneObject* points[] = {level.find("Pass Point 1"), level.find("Pass Point 2"),
                             level.find("Pass Point 3")};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(points[k], nullptr);
        // activeSelf reads the object's own switch, so the answer does not depend on whether the
        // level above it is active.
        EXPECT_EQ(points[k]->activeSelf(), k == 0);
        auto* p = points[k]->GetComponent<Particals_Next>();
        EXPECT_EQ(p->nextpart.get(), k < 2 ? points[k + 1] : nullptr);
        EXPECT_EQ(p->cupeparicals.get(), points[k]->find("Marker"));
        EXPECT_EQ(p->particls.get(), points[k]->find("Sparks"));
        EXPECT_FALSE(p->particls->activeSelf());
    }
    // The second gate stands at (0, 15) and the third at (10, 15), so the way between them is +X.
    // The third has no next gate and keeps that direction.
    EXPECT_NEAR(points[1]->forward().x, 1.0f, 1e-5f);  // each gate faces the way to the next
    EXPECT_NEAR(points[2]->forward().x, 1.0f, 1e-5f);  // the last one the way it was come to
}

TEST_F(Scenery, AMovingLightSweepsFromOneEndToTheOther) {
    auto r = levelWith(R"({"type": "light", "from": [-6, 10], "to": [6, 2], "height": 4})");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    Scene& s = engine.setScene(std::move(r.scene));
    // The level has to be switched on by hand, since no game manager picks one here.
    s.findIncludingInactive("One")->SetActive(true);
    SceneObject& bulb = *s.findIncludingInactive("Bulb");
    engine.frame(0.0f);
    // "from" gives x and z, and "height" the y between them: [-6, 10] at 4 becomes (-6, 4, 10).
    EXPECT_NEAR(glm::distance(bulb.position(), glm::vec3(-6, 4, 10)), 0.0f, 1e-3f);
    EXPECT_NEAR(bulb.lossyScale().x, 0.6f, 1e-4f);
    runFor(15.0f);
    // The path is about 14.4 m in 15 s, or 0.016 m a frame, so the tolerance is little more than
    // one frame's travel. After another 7.5 s the bulb is halfway back, at the middle of the two
    // ends.
    EXPECT_NEAR(glm::distance(bulb.position(), glm::vec3(6, 4, 2)), 0.0f, 0.02f);
    runFor(7.5f);
    EXPECT_NEAR(glm::distance(bulb.position(), glm::vec3(0, 4, 6)), 0.0f, 0.02f);
}

// ---- played headless ----------------------------------------------------------------------------------

// A play scene of its own: the rig, the HUD and these levels.
constexpr const char* kLevels = R"([
    {"name": "Turntable", "id": "turntable", "spawn": [0, -12], "bay": [16, 0, 90],
     "obstacles": [{"type": "turntable", "at": [0, 0], "turn": 90, "seconds": 4}]},
    {"name": "Mines", "id": "mines", "spawn": [0, -12], "bay": [30, 30],
     "obstacles": [{"type": "mine", "at": [0, -3]}]},
    {"name": "Gates", "id": "gates", "spawn": [0, -12], "bay": [30, 30],
     "obstacles": [{"type": "pass", "points": [[0, -4], [0, 6]], "width": 5}]}])";

struct SceneryLevel : Scenery {
    // Levels count from 1 in the order of kLevels: 1 is the turntable, 2 the mines and 3 the
    // gates. The preference is written before the scene is loaded so that the level is chosen from
    // it.
    void play(int level) {
        prefs().setInt("Level", level);
        test::runLevels(engine, kLevels, "village.json", "Village");
        // A fatal failure inside a helper ends only that helper, so it is asked for here before
        // the manager is used.
        ASSERT_FALSE(HasFatalFailure());
        gm = GameManager::Instance();
        engine.frame(kFrame);
        engine.frame(kFrame);
        ASSERT_TRUE(gm->vehicle->activeInHierarchy());
    }
    VehicleController& controller() { return *gm->playerCarController; }
    // The override stays in force over the following frames until the next call, so one call keeps
    // the throttle down.
    void drive(VehicleInput in) { controller().setInputOverride(in); }
    SceneObject& car() { return *gm->vehicle; }
    SceneObject& level(const std::string& path) { return *gm->levelManager->object().find(path); }
    bool runUntil(const std::function<bool()>& done, float seconds) {
        // The time limit becomes a frame count, 60 to the second to match kFrame: 10 s allow 600
        // frames. The result tells whether the condition came true in time.
        return test::runFramesUntil(engine, static_cast<int>(seconds * 60), kFrame, done);
    }
    GameManager* gm = nullptr;
};

TEST_F(SceneryLevel, TheTurntableTakesTheCarRoundAndGivesItBackToPark) {
    play(1);
    SceneObject& disc = level("Turntable/Disc");
    drive(VehicleInput{.throttle = 0.25f});
    ASSERT_TRUE(runUntil([&] { return !controller().enabled(); }, 10.0f)) << "never reached the disc";
    // As the disc's child the car is carried round by the disc's rotation, with its controller
    // switched off.
    EXPECT_EQ(car().parent(), &disc);
    EXPECT_LT(glm::length(glm::vec2(car().position().x, car().position().z)), 0.6f)
        << "near the disc's centre";
    // The throttle stays down, but the car rides the disc: it brakes to a stop and turns with it.
    engine.runFrames(30, kFrame);
    // The car's place is noted in the disc's own coordinates. While it rides along, that place
    // stays the same although its world position and heading change.
    const glm::vec3 relative = disc.inverseTransformPoint(car().position());
    engine.runFrames(60, kFrame);
    EXPECT_LT(std::abs(controller().speedKmh()), 1.0f);
    EXPECT_NEAR(glm::distance(disc.inverseTransformPoint(car().position()), relative), 0.0f, 0.05f);
    // At least 90 frames, or 1.5 s, have passed since the car was taken. A steady turn of 90
    // degrees in 4 s would be near 34 degrees by now, so 15 leaves room for the start.
    EXPECT_GT(disc.localEulerAngles().y, 15.0f);
    EXPECT_GT(car().forward().x, 0.2f);
    EXPECT_FALSE(controller().enabled());
    // At the clip's end the controller comes back, and the throttle drives it off the other way.
    ASSERT_TRUE(runUntil([&] { return controller().enabled(); }, 4.0f));
    // The car came in along +Z, and a quarter turn leaves it facing +X, toward the bay at x = 16.
    EXPECT_NEAR(car().forward().x, 1.0f, 0.02f);
    EXPECT_EQ(car().parent(), &disc);  // it stays the disc's child
    // Creeping up to the bay and braking in it, as a player would.
    drive(VehicleInput{.throttle = 0.1f});
    ASSERT_TRUE(runUntil(
        [&] {
            // The condition also steers: it is asked again as frames go by, and once the car is
            // past 15.6, just short of the bay's centre at 16, it changes the throttle for full
            // brake.
            if (car().position().x > 15.6f) drive(VehicleInput{.brake = 1.0f});
            return gm->ended();
        },
        20.0f))
        << "not parked at x " << car().position().x;
    EXPECT_GT(car().position().x, 13.0f);
    EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Complete);
    // A second entry would have started the clip again and carried the disc away from 90 degrees.
    EXPECT_NEAR(disc.localEulerAngles().y, 90.0f, 1e-3f);  // it turned once: no second entry
}

TEST_F(SceneryLevel, AMineTheCarRunsIntoCostsAHit) {
    play(2);
    drive(VehicleInput{.throttle = 0.4f});
    auto* hits = car().GetComponent<Vehicle>();
    ASSERT_TRUE(runUntil([&] { return hits->count > 0; }, 10.0f));
    // The count is read as soon as it leaves 0, so one collision must not be counted twice on
    // impact.
    EXPECT_EQ(hits->count, 1);
    // The mine is at z = -3 and the car comes from z = -12, so its origin must still be on the
    // near side.
    EXPECT_LT(car().position().z, -3.0f);  // stopped by it, not driven over it
}

TEST_F(SceneryLevel, GatesOfAChainShowOneAfterTheOtherAsTheNosePasses) {
    play(3);
    SceneObject& first = level("Pass Point 1");
    SceneObject& second = *engine.scene()->findIncludingInactive("Pass Point 2");
    EXPECT_FALSE(second.activeSelf());
    drive(VehicleInput{.throttle = 0.4f});
    ASSERT_TRUE(runUntil([&] { return second.activeSelf(); }, 10.0f));
    // The car's origin lies about 1.8 m behind its nose. The gate is at z = -4 and its trigger is
    // met about half a metre earlier, so the origin should be near -6.3 when the second gate
    // appears.
    EXPECT_NEAR(car().position().z + 1.8f, -4.5f, 0.4f);  // the nose at the first gate's near side
    EXPECT_TRUE(first.find("Sparks")->activeSelf());
    // This outlasts the delay of a little over a second after which a passed gate's marker and
    // sparks go out.
    runFor(1.2f);
    EXPECT_FALSE(first.find("Marker")->activeSelf());
    EXPECT_FALSE(first.find("Sparks")->activeSelf());
    // The throttle is still down, so the car drives on to the gate at z = 6. Its sparks show that
    // a gate switched on during play answers the nose just as the first one did.
    ASSERT_TRUE(runUntil([&] { return second.find("Sparks")->activeSelf(); }, 10.0f));
}

}  // namespace
}  // namespace ts
