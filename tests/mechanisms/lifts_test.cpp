// Lifts and elevators: their rules on a small scene whose contacts the tests make themselves, the
// scene data they refuse, and levels written with them, driven headless at several frame rates.
#include <gtest/gtest.h>

#include <functional>

#include "app/components.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "mechanisms/lifts.h"
#include "platform/animation/animation.h"
#include "platform/core/engine.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/bodies.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/prefs/prefs.h"
#include "support/scene_test.h"

namespace ts {
namespace {

// Checks lifts and elevators from three sides. The LiftRules tests load a small JSON scene and
// call the volumes' enter and exit handlers by hand, then look at the two HUD buttons, the lift's
// stop and the clip playing. The refusal and level description tests hand JSON to buildScene and
// read the errors or the objects it made. The LiftLevel tests play written levels with a simulated
// car and taps. A test may load several scenes in turn, each replacing the one before, so the
// LiftRules helpers look things up by name at each call.
constexpr float kFrame = 1.0f / 60.0f;

struct Lifts : ::testing::Test {
    // Component types must be known before a scene is built, because the scene data names them.
    // The preferences hold the level to play, kept in memory so that nothing outlasts the test.
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
    }
    void TearDown() override { installPrefs(nullptr); }
    Engine engine;
};

// ---- the rules --------------------------------------------------------------------------------------

// One second per clip, each moving its object to a height of its own.
std::string clip(const char* name, float from, float to) {
    // A key reads time, x, y. A clip from 0 to 5 gets the keys [0, 0, 0.000000] and [1, 0,
    // 5.000000], a rise of 5 m in one second.
    return R"({"name": ")" + std::string(name) +
           R"(", "tracks": [{"property": "LocalPosition", "keys": [[0, 0, )" + std::to_string(from) +
           "], [1, 0, " + std::to_string(to) + "]]}]}";
}
// The stops are at 0, 2 and 4. Each clip starts at the height where a ride to that stop ends, so
// rides in a row join without a jump, and a test can tell the stop from the height.
const std::string kLiftClips =
    "[" + clip("Vertical Lift Mid to Up", 2, 4) + ", " + clip("Vertical Lift Mid to Down", 2, 0) + ", " +
    clip("Vertical Lift Down to Mid", 0, 2) + ", " + clip("Vertical Lift Up to Mid", 4, 2) + "]";

// The animation sits on the same object as the lift, where the lift looks for it. position is the
// stop it starts at, spelled as the scene data has it: Up, Mid or Down.
std::string liftObject(const char* name, const char* id, const char* position) {
    return R"({"name": ")" + std::string(name) + R"(", "id": ")" + id +
           R"(", "components": [{"type": "Animation", "clips": )" + kLiftClips +
           R"(}, {"type": "VerticalLift", "liftPosition": ")" + position + R"("}]})";
}
// lift is the id of a lift object, not its name. The box has to be a trigger, or the scene is
// refused.
std::string volumeObject(const char* name, const char* lift) {
    return R"({"name": ")" + std::string(name) +
           R"(", "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "LiftTriger", "verticalLift": ")" +
           lift + R"("}]})";
}

// Two lifts with their volumes, an elevator, the HUD's buttons and one collider of each of the
// vehicle's tags. Static triggers never meet, so every contact is made by the test.
std::string rulesScene(const char* startA, const char* startB = "Down") {
    // Gives objects separated by commas, without the brackets around them. The buttons start
    // inactive, as the rules expect them hidden until a car drives on. The elevator names its own
    // id as its animation, since its clips and its trigger are on one object here.
    return R"({"name": "GM", "id": "gm", "components": [{"type": "GameManager", "uiManager": "ui"}]},
        {"name": "UI", "id": "ui", "components": [{"type": "UIManager", "liftUpButton": "up", "liftDownButton": "down"}]},
        {"name": "Up Button", "id": "up", "active": false, "components": [{"type": "Button"}]},
        {"name": "Down Button", "id": "down", "active": false, "components": [{"type": "Button"}]},
        {"name": "Car", "tag": "Car", "components": [{"type": "BoxCollider", "isTrigger": true}]},
        {"name": "Nose", "tag": "Car Front Collider", "components": [{"type": "BoxCollider", "isTrigger": true}]},
        {"name": "Tail", "tag": "Car Rear Collider", "components": [{"type": "BoxCollider", "isTrigger": true}]},
        {"name": "Elevator", "id": "elevator", "components": [
            {"type": "Animation", "clips": [)" +
           clip("Elivator Up", 0, 5) + ", " + clip("Elivator Down", 5, 0) + R"(]},
            {"type": "BoxCollider", "isTrigger": true}, {"type": "Elivator", "animation": "elevator"}]},
        )" +
           liftObject("Lift A", "liftA", startA) + ", " + liftObject("Lift B", "liftB", startB) + ", " +
           volumeObject("Volume A", "liftA") + ", " + volumeObject("Volume B", "liftB");
}

struct LiftRules : Lifts {
    void load(const char* startA, const char* startB = "Down") {
        test::runObjects(engine, rulesScene(startA, startB), "lifts.json", "Lifts");
        // The lifts find their parts and start their first clip during this frame, so it has to
        // run before a test touches a volume.
        engine.frame(kFrame);
    }
    SceneObject& obj(const std::string& name) { return test::objectNamed(engine, name); }
    VerticalLift& lift(const char* name = "Lift A") { return test::componentOn<VerticalLift>(engine, name); }
    Animation& player(const char* name = "Lift A") { return test::componentOn<Animation>(engine, name); }
    Button& button(const char* name) { return test::componentOn<Button>(engine, name); }
    // Does the physics' part: it calls the handler of each component on the volume with the
    // visitor's collider, whose tag decides whether it counts. No frame runs, so the effect can be
    // checked at once.
    void touch(const char* volume, const char* by, bool enter) {
        Collider& other = *obj(by).GetComponent<Collider>();
        for (auto& c : obj(volume).components()) {
            if (enter)
                c->OnTriggerEnter(other);
            else
                c->OnTriggerExit(other);
        }
    }
    // Offered: both bound to one press of this lift's, shown as its stop allows.
    void expectOffered(bool up, bool down) {
        // The count must be exactly one: with two listeners a single press would move the lift two
        // steps, or move two lifts. The hidden button is bound as well.
        for (auto [name, shown] : {std::pair{"Up Button", up}, std::pair{"Down Button", down}}) {
            EXPECT_EQ(obj(name).activeSelf(), shown) << name;
            EXPECT_EQ(button(name).onClick.listenerCount(), 1u) << name;
        }
    }
    // Withdrawn: both hidden and bound to nothing.
    void expectWithdrawn() {
        for (const char* name : {"Up Button", "Down Button"}) {
            EXPECT_FALSE(obj(name).activeSelf()) << name;
            EXPECT_EQ(button(name).onClick.listenerCount(), 0u) << name;
        }
    }
};

TEST_F(LiftRules, TheFirstFrameFindsItsPartsAndPlaysTheClipToItsStart) {
    // The clip is the one that ends at the starting stop. Mid could be reached from two sides and
    // is reached from below.
    const std::pair<const char*, const char*> cases[] = {{"Up", "Vertical Lift Mid to Up"},
                                                         {"Down", "Vertical Lift Mid to Down"},
                                                         {"Mid", "Vertical Lift Down to Mid"}};
    for (auto [start, expected] : cases) {
        SCOPED_TRACE(start);
        load(start);
        EXPECT_TRUE(player().IsPlaying(expected));
        // The scene data links the lift to neither the manager nor the animation, so the lift
        // found both itself.
        EXPECT_EQ(lift().gameManager.get(), &test::componentOn<GameManager>(engine, "GM"));
        EXPECT_EQ(lift().liftAnimation.get(), &player());
        expectWithdrawn();
    }
}

TEST_F(LiftRules, DrivingOnOffersTheButtonsOfItsStopAndDrivingOffWithdrawsThem) {
    struct Case {
        const char* start;
        bool up, down;
    };
    for (const Case c : {Case{"Up", false, true}, Case{"Mid", true, true}, Case{"Down", true, false}}) {
        SCOPED_TRACE(c.start);
        load(c.start);
        touch("Volume A", "Car", true);
        expectOffered(c.up, c.down);
        touch("Volume A", "Car", false);
        expectWithdrawn();
    }
}

TEST_F(LiftRules, EachPressMovesOneStepAtOnceAndTakesTheButtonsAway) {
    struct Case {
        bool up;  // which button
        const char* from;
        const char* clip;  // nullptr: none plays
        LiftPosition to;
    };
    // Six cases: each button from each stop. A press towards a stop that does not exist leaves the
    // position alone and plays nothing, yet still takes the buttons away.
    const Case cases[] = {
        {true, "Mid", "Vertical Lift Mid to Up", LiftPosition::Up},
        {true, "Down", "Vertical Lift Down to Mid", LiftPosition::Mid},
        {true, "Up", nullptr, LiftPosition::Up},
        {false, "Mid", "Vertical Lift Mid to Down", LiftPosition::Down},
        {false, "Up", "Vertical Lift Up to Mid", LiftPosition::Mid},
        {false, "Down", nullptr, LiftPosition::Down},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.up ? "up" : "down") + " from " + c.from);
        load(c.from);
        // load leaves the lift playing the clip to its start. It is stopped here so that a clip
        // seen later was started by the press; the cases where none plays would fail otherwise.
        player().Stop();
        // Binds the buttons as driving on would, so that there is something for the press to take
        // away.
        lift().SetControls();
        // A listener some other part added goes too.
        button(c.up ? "Up Button" : "Down Button").onClick.AddListener([] {});
        if (c.up)
            lift().LiftUp();
        else
            lift().LiftDown();
        EXPECT_EQ(lift().liftPosition, c.to);  // at the press, not when the ride ends
        if (c.clip)
            EXPECT_TRUE(player().IsPlaying(c.clip));
        else
            EXPECT_FALSE(player().isPlaying());
        expectWithdrawn();
    }
}

TEST_F(LiftRules, AfterAPressTheButtonsStayAwayUntilTheCarDrivesOnAgain) {
    load("Mid");
    touch("Volume A", "Car", true);
    expectOffered(true, true);
    button("Up Button").onClick.Invoke();
    EXPECT_EQ(lift().liftPosition, LiftPosition::Up);
    EXPECT_TRUE(player().IsPlaying("Vertical Lift Mid to Up"));
    expectWithdrawn();
    engine.runFrames(90, kFrame);  // the ride is over
    EXPECT_FALSE(player().isPlaying());
    EXPECT_NEAR(obj("Lift A").position().y, 4.0f, 1e-5f);
    // The car never left the volume, and the end of the ride brings nothing back. A fresh entry
    // does, and it offers the buttons of the new stop: at the top, down alone.
    expectWithdrawn();
    touch("Volume A", "Car", false);
    touch("Volume A", "Car", true);
    expectOffered(false, true);
}

TEST_F(LiftRules, OnlyTheCarsBodyCounts) {
    for (const char* other : {"Nose", "Tail"}) {
        SCOPED_TRACE(other);
        load("Mid");
        touch("Volume A", other, true);
        expectWithdrawn();
        touch("Volume A", "Car", true);
        // One end of the car leaving while its body is still inside must not hide the buttons.
        touch("Volume A", other, false);
        expectOffered(true, true);
        touch("Elevator", other, true);
        EXPECT_FALSE(player("Elevator").isPlaying());
    }
}

TEST_F(LiftRules, OfTwoOverlappingLiftsTheLastEnteredOwnsTheButtonsAndLeavingEitherHidesThem) {
    load("Mid", "Down");
    player("Lift A").Stop();
    touch("Volume A", "Car", true);
    touch("Volume B", "Car", true);
    // Lift A at Mid would offer both buttons, so up alone can come only from lift B, which is at
    // Down.
    expectOffered(true, false);  // lift B's stop
    button("Up Button").onClick.Invoke();
    EXPECT_EQ(lift("Lift B").liftPosition, LiftPosition::Mid);
    EXPECT_EQ(lift("Lift A").liftPosition, LiftPosition::Mid);
    EXPECT_FALSE(player("Lift A").isPlaying());

    // The two lifts share one pair of buttons, so leaving the first volume also takes away what
    // the second offered, though the car is still in it.
    for (const char* leave : {"Volume A", "Volume B"}) {
        SCOPED_TRACE(leave);
        touch("Volume A", "Car", true);
        touch("Volume B", "Car", true);
        touch(leave, "Car", false);
        expectWithdrawn();
    }
}

TEST_F(LiftRules, TheElevatorRisesAtEveryCarThatEntersItAndNeverOnLeaving) {
    load("Down");
    Animation& elevator = player("Elevator");
    SceneObject& platform = obj("Elevator");
    touch("Elevator", "Car", true);
    EXPECT_TRUE(elevator.IsPlaying("Elivator Up"));
    engine.runFrames(90, kFrame);
    EXPECT_NEAR(platform.position().y, 5.0f, 1e-5f);
    touch("Elevator", "Car", false);
    EXPECT_NEAR(platform.position().y, 5.0f, 1e-5f);
    EXPECT_FALSE(elevator.isPlaying());
    // Already up, it plays its rise again from the start.
    touch("Elevator", "Car", true);
    EXPECT_TRUE(elevator.IsPlaying("Elivator Up"));
    // No frame has run since the touch: playing a clip puts the platform at its first key at once,
    // so it drops from 5 to 0 before it rises.
    EXPECT_NEAR(platform.position().y, 0.0f, 1e-5f);
    test::componentOn<Elivator>(engine, "Elevator").ElivatorDown();
    EXPECT_TRUE(elevator.IsPlaying("Elivator Down"));
}

TEST_F(Lifts, SceneDataThatCannotWorkIsRefused) {
    struct Case {
        const char* name;
        std::string objects;
        const char* expected;
    };
    // Each expected text is the start of the first error: file, object path, component, then the
    // fault. The lift of two stops lacks two clips, and the first error names Mid to Down, not
    // Down to Mid.
    const std::vector<Case> cases = {
        {"a volume of no lift",
         R"({"name": "V", "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "LiftTriger"}]})",
         "lifts.json: /V: component LiftTriger: field 'verticalLift': is required"},
        {"a volume naming an object that is not there",
         R"({"name": "V", "components": [{"type": "BoxCollider", "isTrigger": true},
             {"type": "LiftTriger", "verticalLift": "nowhere"}]})",
         "lifts.json: /V: component LiftTriger: field 'verticalLift': dangling reference to 'nowhere'"},
        {"a volume without a trigger", liftObject("L", "l", "Mid") + R"(,
             {"name": "V", "components": [{"type": "BoxCollider"}, {"type": "LiftTriger", "verticalLift": "l"}]})",
         "lifts.json: /V: component LiftTriger: needs a trigger collider on its object"},
        {"a lift without its animation", R"({"name": "L", "components": [{"type": "VerticalLift"}]})",
         "lifts.json: /L: component VerticalLift: needs an Animation on its object with the four lift clips"},
        {"a lift of two stops",
         R"({"name": "L", "components": [{"type": "Animation", "clips": [)" +
             clip("Vertical Lift Mid to Up", 0, 1) + ", " + clip("Vertical Lift Up to Mid", 1, 0) +
             R"(]}, {"type": "VerticalLift"}]})",
         "lifts.json: /L: component VerticalLift: has no clip \"Vertical Lift Mid to Down\""},
        {"an elevator without its animation",
         R"({"name": "E", "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "Elivator"}]})",
         "lifts.json: /E: component Elivator: field 'animation': is required"},
        {"an elevator whose animation cannot rise",
         R"({"name": "E", "id": "e", "components": [{"type": "Animation"}, {"type": "BoxCollider", "isTrigger": true},
             {"type": "Elivator", "animation": "e"}]})",
         "lifts.json: /E: component Elivator: field 'animation': has no clip \"Elivator Up\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = buildScene(Json::parse(R"({"objects": [)" + c.objects + "]}"), "lifts.json", "Lifts");
        EXPECT_EQ(r.scene, nullptr);
        ASSERT_FALSE(r.errors.empty());
        // rfind with position 0 matches only at the very start, so this is a test for a prefix;
        // what follows in the message is free.
        EXPECT_EQ(r.errors[0].rfind(c.expected, 0), 0u) << r.message();
    }
}

// ---- level descriptions ---------------------------------------------------------------------------

const char* const kLiftMaterials = R"({"Bay Paint": {}, "Bay Paint Parked": {}, "Lift Platform": {},
    "Lift Rail": {}, "Lift Deck": {}})";

// Wraps a level in a scene with the materials above, defined empty, and an empty object list. What
// a test finds in the scene was therefore built from the level entry.
SceneLoadResult levelScene(const std::string& level) {
    return buildScene(
        Json::parse(R"({"materials": )" + std::string(kLiftMaterials) +
                    R"(, "sections": {"levels": {"levels": [)" + level + R"(]}}, "objects": []})"),
        "lifts.json", "Lifts");
}

TEST_F(Lifts, ALevelsLiftIsAKinematicPlatformWithItsClipsItsVolumeAndTwoDecks) {
    auto r = levelScene(R"({"name": "L", "id": "l", "spawn": [0, -12], "bay": [27, 0, 90], "bayHeight": 6,
        "obstacles": [{"type": "lift", "at": [20, 0, 90], "heights": [0, 2, 6], "size": [3, 6], "deck": [8, 10],
                       "start": "mid", "speed": 1}]})");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    engine.setScene(std::move(r.scene));
    // There is no game manager in this scene to switch the level on, so the test does it before
    // looking for its objects.
    engine.scene()->findIncludingInactive("L")->SetActive(true);
    SceneObject& platform = *engine.scene()->find("/L/Lift/Platform");
    EXPECT_TRUE(platform.GetComponent<Rigidbody>()->isKinematic());
    auto* anim = platform.GetComponent<Animation>();
    // The clip has to move the platform in step with the physics; moved per frame, it would shift
    // under a car standing on it.
    EXPECT_TRUE(anim->animatePhysics);
    EXPECT_EQ(platform.GetComponent<VerticalLift>()->liftPosition, LiftPosition::Mid);
    auto* volume = platform.find("Volume")->GetComponent<LiftTriger>();
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->verticalLift.get(), platform.GetComponent<VerticalLift>());
    // Each clip rides between its two stops (the floor sits 2 cm over the height it is at).
    const struct {
        const char* name;
        float from, to;
    } rides[] = {{"Vertical Lift Mid to Up", 2, 6},
                 {"Vertical Lift Mid to Down", 2, 0},
                 {"Vertical Lift Down to Mid", 0, 2},
                 {"Vertical Lift Up to Mid", 6, 2}};
    for (const auto& ride : rides) {
        SCOPED_TRACE(ride.name);
        const AnimationClip* c = anim->findClip(ride.name);
        ASSERT_NE(c, nullptr);
        const auto& keys = c->tracks.at(0).keys;
        EXPECT_NEAR(keys.front().value.y, ride.from + 0.02f, 1e-5f);
        EXPECT_NEAR(keys.back().value.y, ride.to + 0.02f, 1e-5f);
        // It keeps to its speed, and starts and stops gently.
        float fastest = 0.0f;
        // Speed is measured between neighbouring keys. With "speed": 1 no stretch may exceed 1
        // m/s, apart from rounding, and one must come near it, or the ride would be slower than
        // asked.
        for (size_t i = 1; i < keys.size(); ++i)
            fastest = std::max(
                fastest, std::abs(keys[i].value.y - keys[i - 1].value.y) / (keys[i].time - keys[i - 1].time));
        EXPECT_LE(fastest, 1.0f + 1e-4f);
        EXPECT_GT(fastest, 0.9f);
        const float first = std::abs(keys[1].value.y - keys[0].value.y) / (keys[1].time - keys[0].time);
        EXPECT_LT(first, 0.2f);
    }
    // Started at its middle stop, it rises from the bottom on the first frame.
    EXPECT_NEAR(platform.position().y, 0.02f, 1e-5f);
    engine.frame(kFrame);
    EXPECT_TRUE(anim->IsPlaying("Vertical Lift Down to Mid"));
    // The heading turns it all: the decks lie along +X, the bay stands on the upper one.
    SceneObject& upper = *engine.scene()->find("/L/Lift/Upper Deck");
    // Between the two centres lie half the platform's 6 m, a gap of 5 cm and half the deck's 10 m:
    // 3 + 0.05 + 5, which puts the deck at x = 28.05.
    EXPECT_NEAR(upper.position().x, 20.0f + 3.05f + 5.0f, 1e-4f);
    // The deck is a scaled box, so its top is its centre plus half its height. The top, not the
    // centre, must be level with the stop.
    EXPECT_NEAR(upper.position().y + upper.localScale().y * 0.5f, 6.0f, 1e-4f);
    EXPECT_NEAR(engine.scene()->find("/L/Bay")->position().y, 6.0f, 1e-5f);
    SceneObject& lower = *engine.scene()->find("/L/Lift/Lower Deck");
    EXPECT_NEAR(lower.position().y + lower.localScale().y * 0.5f, 2.0f, 1e-4f);
}

TEST_F(Lifts, ALevelsElevatorRisesFromTheGroundToItsDeck) {
    auto r = levelScene(R"({"name": "L", "id": "l", "spawn": [0, -12], "bay": [0, 12], "bayHeight": 4,
        "obstacles": [{"type": "elevator", "at": [0, 0], "height": 4}]})");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    Scene& s = engine.setScene(std::move(r.scene));
    SceneObject& platform = *s.findIncludingInactive("Platform");
    auto* anim = platform.GetComponent<Animation>();
    EXPECT_EQ(platform.GetComponent<VerticalLift>(), nullptr);
    auto* elevator = platform.find("Volume")->GetComponent<Elivator>();
    ASSERT_NE(elevator, nullptr);
    EXPECT_EQ(elevator->animation.get(), anim);
    EXPECT_NEAR(anim->findClip("Elivator Up")->tracks[0].keys.back().value.y, 4.02f, 1e-5f);
    EXPECT_NEAR(anim->findClip("Elivator Down")->tracks[0].keys.back().value.y, 0.02f, 1e-5f);
    EXPECT_NEAR(platform.localPosition().y, 0.02f, 1e-5f);
    // The bay takes the deck's height of 4 m exactly; the extra 2 cm belong to the moving floor.
    EXPECT_NEAR(s.findIncludingInactive("Bay")->position().y, 4.0f, 1e-5f);
}

TEST_F(Lifts, ALiftOrElevatorEntryThatCannotWorkIsRefused) {
    // The bay beyond the decks, so that a lift built despite its fault does not stand over it.
    const auto level = [](const std::string& obstacle, const std::string& more = "") {
        // more is spliced in right after the bay, so it has to begin with a comma when it is not
        // empty.
        return R"({"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 20])" + more +
               R"(, "obstacles": [)" + obstacle + "]}";
    };
    struct Case {
        const char* name;
        std::string level;
        const char* expected;
    };
    // Five cases share this message. The heights must rise, start no lower than 0 and leave room
    // under the upper deck: 2 m between mid and up is refused here, while the levels driven below
    // have 3.5 m.
    const char* const heights =
        "lifts.json: levels: One: obstacles[0]: \"heights\" must be three heights [down, mid, up] from 0 to "
        "30 m";
    // The last two cases show both halves of the bay rule: an elevator of 3 m cannot carry a bay
    // at 5 m, and one of the right height does not count when it stands 30 m aside.
    const std::vector<Case> cases = {
        {"a lift of two stops", level(R"({"type": "lift", "at": [0, 0], "heights": [0, 4]})"), heights},
        {"a lift without heights", level(R"({"type": "lift", "at": [0, 0]})"), heights},
        {"stops out of order", level(R"({"type": "lift", "at": [0, 0], "heights": [0, 5, 2]})"), heights},
        {"no room under the upper deck", level(R"({"type": "lift", "at": [0, 0], "heights": [0, 2, 4]})"),
         heights},
        {"a stop below the ground", level(R"({"type": "lift", "at": [0, 0], "heights": [-3, 0, 4]})"),
         heights},
        {"a lift nowhere", level(R"({"type": "lift", "heights": [0, 2, 6]})"),
         "lifts.json: levels: One: obstacles[0]: no at"},
        {"an unknown start", level(R"({"type": "lift", "at": [0, 0], "heights": [0, 2, 6], "start": "top"})"),
         "lifts.json: levels: One: obstacles[0]: \"start\" must be one of down, mid, up"},
        {"a deck narrower than the platform",
         level(R"({"type": "lift", "at": [0, 0], "heights": [0, 2, 6], "size": [6, 8], "deck": [5, 10]})"),
         "lifts.json: levels: One: obstacles[0]: \"deck\" must be at least as wide as the platform"},
        {"a platform of one side", level(R"({"type": "elevator", "at": [0, 0], "height": 3, "size": [3]})"),
         "lifts.json: levels: One: obstacles[0]: \"size\" must be [width, length], each from 2 to 100"},
        {"an elevator without a height", level(R"({"type": "elevator", "at": [0, 0]})"),
         "lifts.json: levels: One: obstacles[0]: an elevator needs \"height\" (metres it rises)"},
        {"an elevator with a lift's stops",
         level(R"({"type": "elevator", "at": [0, 0], "height": 3, "heights": [0, 1, 2]})"),
         "lifts.json: levels: One: obstacles[0]: an elevator has no field \"heights\""},
        {"a lift too fast", level(R"({"type": "lift", "at": [0, 0], "heights": [0, 2, 6], "speed": 9})"),
         "lifts.json: levels: One: obstacles[0]: \"speed\" must be a number from 0.2 to 5"},
        {"a bay in the air",
         level(R"({"type": "elevator", "at": [0, 0], "height": 3})", R"(, "bayHeight": 5)"),
         "lifts.json: levels: One: \"bayHeight\" must be the height of a lift's, an elevator's or a car "
         "park's deck under "
         "the "
         "bay"},
        {"a bay beside the deck",
         level(R"({"type": "elevator", "at": [30, 0], "height": 3})", R"(, "bayHeight": 3)"),
         "lifts.json: levels: One: \"bayHeight\" must be the height"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = levelScene(c.level);
        EXPECT_EQ(r.scene, nullptr);
        // Exactly one error is allowed, so a fault must not set off further complaints about its
        // consequences.
        ASSERT_EQ(r.errors.size(), 1u) << r.message();
        EXPECT_EQ(r.errors[0].rfind(c.expected, 0), 0u) << r.errors[0];
    }
}

// ---- levels driven headless -----------------------------------------------------------------------

// A lift ahead of the spawn point: the ground, a storey at 2 m and a roof at 5.5 m ahead of it,
// each with a bay; and an elevator rising 3 m to a bay.
constexpr const char* kLevels = R"([
    {"name": "Lower", "id": "lower", "spawn": [0, -14], "bay": [0, 10], "bayHeight": 2,
     "obstacles": [{"type": "lift", "at": [0, 0], "heights": [0, 2, 5.5]}]},
    {"name": "Upper", "id": "upper", "spawn": [0, -14], "bay": [0, 11], "bayHeight": 5.5,
     "obstacles": [{"type": "lift", "at": [0, 0], "heights": [0, 2, 5.5]}]},
    {"name": "Elevator", "id": "elevator", "spawn": [0, -14], "bay": [0, 10], "bayHeight": 3,
     "obstacles": [{"type": "elevator", "at": [0, 0], "height": 3, "speed": 1.5}]}])";

struct LiftLevel : Lifts {
    // level counts from 1 in kLevels: 1 is Lower, 2 is Upper, 3 is Elevator. fps sets how long a
    // frame lasts and fixedStep how long a physics step is, and the two are independent.
    void play(int level, float fps = 60.0f, float fixedStep = 0.02f) {
        frame_ = 1.0f / fps;
        prefs().setInt("Level", level);
        test::runLevels(engine, kLevels, "lifts.json", "Lifts");
        // A fatal failure inside runLevels ends only that helper, so it is checked here before the
        // game manager is used.
        ASSERT_FALSE(HasFatalFailure());
        engine.time().fixedDeltaTime = fixedStep;
        gm = GameManager::Instance();
        for (int i = 0; i < 600 && !gm->StartPanel->activeInHierarchy(); ++i) engine.frame(kFrame);
        ASSERT_TRUE(test::tapObject(engine, "Start Button"));
        ASSERT_TRUE(gm->vehicle->activeInHierarchy());
    }
    VehicleController& controller() { return *gm->vehicle->GetComponent<VehicleController>(); }
    glm::vec3 car() const { return gm->vehicle->position(); }
    // Asks for a lift first and falls back to an elevator, so the level being played must contain
    // one of the two.
    SceneObject& platform() {
        SceneObject& level = gm->levelManager->object();
        SceneObject* lift = level.find("Lift/Platform");
        return lift ? *lift : *level.find("Elevator/Platform");
    }
    bool shown(const char* button) { return test::objectNamed(engine, button).activeInHierarchy(); }
    // Runs frames until `done` holds or `seconds` have passed; false if it never held.
    bool runUntil(const std::function<bool()>& done, float seconds) {
        return test::runFramesUntil(engine, static_cast<int>(seconds / frame_), frame_, done);
    }
    // Creeps along the way (+Z) to `z`, or backs to it, and stands there.
    bool driveTo(float z) {
        const bool back = z < car().z;
        controller().setInputOverride(
            VehicleInput{.throttle = 0.15f, .gear = back ? Gear::Reverse : Gear::Drive});
        // Lets go 0.8 m early to leave room for braking: on the way to 0 from the spawn point at
        // -14, the brake goes on once z passes -0.8.
        const bool reached = runUntil([&] { return back ? car().z < z + 0.8f : car().z > z - 0.8f; }, 30.0f);
        // This input stays in force after the return, so the car is held while the lift moves. The
        // result tells only whether z was reached in time, not whether the car had stopped.
        controller().setInputOverride(VehicleInput{.brake = 1.0f});
        runUntil([&] { return std::abs(controller().speedKmh()) < 0.05f; }, 5.0f);
        return reached;
    }
    GameManager* gm = nullptr;
    float frame_ = kFrame;
};

TEST_F(LiftLevel, TheButtonsStartHiddenAndTheLiftCarriesTheCarToTheBayOnItsUpperDeck) {
    play(2);
    EXPECT_FALSE(shown("Lift Up"));
    EXPECT_FALSE(shown("Lift Down"));
    // A lift that starts at the bottom first plays its ride from the middle down. The car waits
    // until the platform has landed, or it would meet a floor still in the air.
    ASSERT_TRUE(runUntil([&] { return !platform().GetComponent<Animation>()->isPlaying(); }, 5.0f));
    ASSERT_TRUE(driveTo(0.0f));
    ASSERT_TRUE(shown("Lift Up"));
    EXPECT_FALSE(shown("Lift Down"));
    ASSERT_TRUE(test::tapObject(engine, "Lift Up"));
    EXPECT_FALSE(shown("Lift Up"));
    ASSERT_TRUE(runUntil([&] { return !platform().GetComponent<Animation>()->isPlaying(); }, 5.0f));
    EXPECT_NEAR(car().y, 2.0f, 0.1f);
    // One step per drive-on: off onto the storey, and back on for the next.
    EXPECT_FALSE(shown("Lift Up"));
    // z = 6 is on the lower deck, outside the volume, so the way back counts as a new entry.
    ASSERT_TRUE(driveTo(6.0f));
    ASSERT_TRUE(driveTo(0.0f));
    ASSERT_TRUE(shown("Lift Up"));
    ASSERT_TRUE(shown("Lift Down"));
    ASSERT_TRUE(test::tapObject(engine, "Lift Up"));
    ASSERT_TRUE(runUntil([&] { return !platform().GetComponent<Animation>()->isPlaying(); }, 8.0f));
    EXPECT_NEAR(car().y, 5.5f, 0.1f);
    // The test does not brake on this last stretch. The level ends by itself while the car is
    // rolling into the bay, and must leave it within 0.7 m of the bay's z = 11.
    controller().setInputOverride(VehicleInput{.throttle = 0.15f});
    ASSERT_TRUE(runUntil([&] { return gm->ended(); }, 30.0f)) << "the car stands at " << car().z;
    EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Complete);
    EXPECT_NEAR(car().y, 5.5f, 0.1f);
    EXPECT_NEAR(car().z, 11.0f, 0.7f);
}

TEST_F(LiftLevel, TheElevatorRisesAsTheCarDrivesOnAndItParksOnTheDeck) {
    play(3);
    controller().setInputOverride(VehicleInput{.throttle = 0.15f});
    // No button is pressed: driving on starts the ride, so the brake goes on as soon as the clip
    // plays.
    ASSERT_TRUE(runUntil([&] { return platform().GetComponent<Animation>()->isPlaying(); }, 20.0f));
    controller().setInputOverride(VehicleInput{.brake = 1.0f});
    // All of the car was on when it set off.
    EXPECT_GT(car().z - 2.0f, -3.25f);
    ASSERT_TRUE(runUntil([&] { return !platform().GetComponent<Animation>()->isPlaying(); }, 5.0f));
    EXPECT_NEAR(car().y, 3.0f, 0.1f);
    controller().setInputOverride(VehicleInput{.throttle = 0.15f});
    ASSERT_TRUE(runUntil([&] { return gm->ended(); }, 30.0f)) << "the car stands at " << car().z;
    EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Complete);
    EXPECT_NEAR(car().y, 3.0f, 0.1f);
}

// The car stands on the floor as it rides: its height over the floor stays within a centimetre of
// what it is at rest (its springs give a little as the floor speeds up), whatever the frame rate and
// the physics step. A floor moved per frame, or wheels that take it for fixed ground, miss by more.
TEST_F(LiftLevel, TheRideIsSmoothAtEveryFrameRateAndStep) {
    struct Case {
        float fps, step;
    };
    // The pairs differ in how steps fall into frames: at 30 fps with a 0.02 s step a frame holds
    // one or two steps, at 144 fps about one frame in three has a step, and at 60 fps with a step
    // of 1/60 s there is about one step to a frame.
    for (const Case c : {Case{30, 0.02f}, Case{60, 0.02f}, Case{144, 0.02f}, Case{60, 1.0f / 60.0f},
                         Case{144, 1.0f / 60.0f}, Case{30, 0.01f}}) {
        SCOPED_TRACE(std::to_string(int(c.fps)) + " fps, step " + std::to_string(c.step));
        play(1, c.fps, c.step);
        ASSERT_TRUE(runUntil([&] { return !platform().GetComponent<Animation>()->isPlaying(); }, 5.0f));
        ASSERT_TRUE(driveTo(0.0f));
        // Measured standing still, and relative to the floor, so that the 2 m climb itself does
        // not count as movement.
        const float rest = car().y - platform().position().y;
        ASSERT_TRUE(test::tapObject(engine, "Lift Up"));
        float worst = 0.0f;
        bool riding = true;
        for (int i = 0; riding && i < static_cast<int>(8.0f * c.fps); ++i) {
            engine.frame(frame_);
            riding = platform().GetComponent<Animation>()->isPlaying();
            // Sinking, bobbing and jumping all show as a change of its height over the floor.
            worst = std::max(worst, std::abs(car().y - platform().position().y - rest));
        }
        EXPECT_FALSE(riding);
        EXPECT_LT(worst, 0.012f) << "the car moved on the floor";
        // A second after the ride the springs have settled, so the limit is tighter than during
        // it: 5 mm instead of 12.
        engine.runFrames(static_cast<int>(c.fps), frame_);
        EXPECT_NEAR(car().y - platform().position().y, rest, 0.005f);
        EXPECT_NEAR(car().z, 0.0f, 0.9f);
    }
}

}  // namespace
}  // namespace ts
