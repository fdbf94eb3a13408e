// A level written once in the levels section: it fills the game manager's lists and is checked
// strictly.
#include <gtest/gtest.h>

#include "app/components.h"
#include "level/game_manager.h"
#include "level/hazards.h"
#include "level/level_manager.h"
#include "level/parking.h"
#include "level/task.h"
#include "platform/animation/animation.h"
#include "platform/core/engine.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/bodies.h"
#include "platform/render/camera.h"

namespace ts {
namespace {

// No test below looks at a material's contents, so each name maps to an empty object. load() puts
// the whole table under the scene's "materials" key.
constexpr const char* kMaterials =
    R"({"Bay Paint": {}, "Bay Paint Parked": {}, "Cone Orange": {}, "Parked Blue": {},
    "Parked Glass": {}, "Tyre": {}, "Crate": {}, "Wall Paint": {}, "Hurdle Red": {}, "Hurdle White": {},
    "Barrier Stripe": {}, "Barrier Post": {}, "Water": {}, "Drop Pit": {}, "Drop Edge": {},
    "Finish Paint": {}, "Coin Gold": {}, "Parked Red": {}})";

// Pastes the arguments into the scene text as they stand. `levels` lands inside the list's
// brackets, so it may hold one entry or several parted by commas. `gmFields` follows the
// "Vehicles" field directly, so when not empty it must begin with a comma, as in `, "Levels":
// ["one"]`. The result is returned unchecked: a caller has to look at `errors` before it follows
// `scene`, which is null for a refused level.
SceneLoadResult load(const std::string& levels, const std::string& gmFields = "") {
    registerAllComponents();
    const std::string text = R"({"materials": )" + std::string(kMaterials) +
                             R"(, "sections": {"levels": {"gameManager": "gm", "levels": [)" + levels +
                             R"(]}}, "objects": [{"name": "Car", "id": "car"},
        {"name": "Game Manager", "id": "gm", "components": [{"type": "GameManager", "Vehicles": ["car"])" +
                             gmFields + "}]}]}";
    // The file name given here is the "city.json" that the expected error texts begin with.
    return buildScene(Json::parse(text), "city.json", "City");
}

// The first entry sets the fields for its look and intro, while the second leaves them out, so one
// load shows both that written values arrive and what stands in for missing ones. The second sets
// time, par and earning instead.
TEST(LevelSection, FillsTheGameManagersListsInOrder) {
    auto r = load(R"({"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10], "intro": true,
                      "sky": "night", "ground": "paving", "weather": "snow", "playDelay": 3},
                     {"name": "Two", "id": "two", "spawn": [0, -10], "bay": [5, 10, 90], "time": 45, "par": 31,
                      "earning": 250})");
    // Must stop the test on a failure, since the next line follows the scene pointer.
    ASSERT_TRUE(r.errors.empty()) << r.message();
    Scene& s = *r.scene;
    auto* gm = s.find("/Game Manager")->GetComponent<GameManager>();
    ASSERT_EQ(gm->Levels.size(), 2u);
    // The lists hold links to the level objects, in the order of the entries. The lookup takes in
    // inactive objects, so it does not depend on a level being switched on after loading.
    EXPECT_EQ(gm->Levels[0].get(), s.findIncludingInactive("One"));
    EXPECT_EQ(gm->Levels[1].get(), s.findIncludingInactive("Two"));
    // Intros are indexed by level number: a level without one leaves its place empty.
    ASSERT_EQ(gm->GameCutscne.size(), 2u);
    // The object's name counts from 1 and the list from 0, so "Intro 1" sits in place 0.
    EXPECT_EQ(gm->GameCutscne[0].get(), s.findIncludingInactive("Intro 1"));
    EXPECT_EQ(gm->GameCutscne[1].get(), nullptr);
    ASSERT_EQ(gm->cityLevels.size(), 2u);
    EXPECT_EQ(gm->cityLevels[0].sky, CitySky::night);
    EXPECT_EQ(gm->cityLevels[0].ground, CityGround::paving);
    EXPECT_EQ(gm->cityLevels[0].weather, CityWeather::snow);
    EXPECT_TRUE(gm->cityLevels[0].intro);
    EXPECT_FLOAT_EQ(gm->cityLevels[0].playDelay, 3.0f);
    // The second entry names neither sky nor ground: it gets day, and `keep` for the ground.
    EXPECT_EQ(gm->cityLevels[1].sky, CitySky::day);
    EXPECT_EQ(gm->cityLevels[1].ground, CityGround::keep);
    EXPECT_FALSE(gm->cityLevels[1].intro);
    auto* two = s.findIncludingInactive("Two")->GetComponent<LevelManager>();
    // The entry gives no number of its own; it comes from its place in the list, counted from 1.
    EXPECT_EQ(two->levelNo, 2);
    EXPECT_FLOAT_EQ(two->levelTotalTime, 45.0f);
    EXPECT_EQ(two->levelClearEarning, 250);
    EXPECT_EQ(two->parTime, 31);
    EXPECT_EQ(s.findIncludingInactive("One")->GetComponent<LevelManager>()->parTime, 0);  // not measured
}

// Each case loads a whole scene with a single fault in it and expects no scene and a single
// message. A new case must be sound in everything else, or a second error breaks the count.
TEST(LevelSection, AnEntryThatDisagreesWithTheSceneIsRefused) {
    // A sound level, for cases where the fault lies around the entry: in the game manager's own
    // fields, or in the same id coming twice.
    const std::string one = R"({"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10]})";
    // Wraps obstacle text in an otherwise sound level. The text goes between the list's brackets,
    // so it can hold several obstacles, as the case with two finish lines does.
    const auto withObstacle = [](const std::string& obstacles) {
        return R"({"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10], "obstacles": [)" +
               obstacles + "]}";
    };
    // `expected` is only the start of the message, so a long list at its end can be left off.
    struct Case {
        const char* name;
        std::string levels, gmFields;
        const char* expected;
    };
    // The bay is centred at z = 10 and is 5.6 m long unless told otherwise, so it covers z from
    // 7.2 to 12.8. Obstacles at [0, 0] stay clear of it and of the spawn at z = -10, which leaves
    // the field under test as the only fault; the box at [0, 10] is in the bay on purpose.
    const std::vector<Case> cases = {
        {"levels listed twice", one, R"(, "Levels": ["one"])",
         "city.json: sections: field 'Levels' of GameManager on \"gm\" is filled from this section"},
        {"a number out of place",
         R"({"name": "One", "id": "one", "levelNo": 3, "spawn": [0, -10], "bay": [0, 10]})", "",
         "city.json: levels: One: \"levelNo\" must be its place in the list (1)"},
        {"two levels of one id", one + ", " + one, "",
         "city.json: levels: One: id \"one\" is used by another level"},
        {"an intro of the wrong kind",
         R"({"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10], "intro": "yes"})", "",
         "city.json: levels: One: \"intro\" must be true, false or an object of orbit values"},
        {"an unknown hazard kind", withObstacle(R"({"type": "lava", "at": [0, 0]})"), "",
         "city.json: levels: One: obstacles[0]: unknown obstacle type \"lava\" (barrier, box, car, coin, "
         "cone, "
         "drop, elevator, finish, forklift, hurdle, lift, light, mine, moveable, pass, traffic, turntable, "
         "wall, water, windmill"},  // the kit's pieces follow
        {"an obstacle without a type", withObstacle(R"({"at": [0, 0]})"), "",
         "city.json: levels: One: obstacles[0]: no \"type\""},
        {"a field its type does not take", withObstacle(R"({"type": "coin", "at": [0, 0], "width": 3})"), "",
         "city.json: levels: One: obstacles[0]: a coin has no field \"width\""},
        {"a barrier without a cycle", withObstacle(R"({"type": "barrier", "at": [0, 0]})"), "",
         "city.json: levels: One: obstacles[0]: a barrier needs \"cycle\" (seconds between opening and "
         "closing)"},
        {"a barrier cycle of nothing", withObstacle(R"({"type": "barrier", "at": [0, 0], "cycle": 0})"), "",
         "city.json: levels: One: obstacles[0]: \"cycle\" must be a number from 0.5 to 600"},
        {"a barrier offset before the start",
         withObstacle(R"({"type": "barrier", "at": [0, 0], "cycle": 4, "offset": -1})"), "",
         "city.json: levels: One: obstacles[0]: \"offset\" must be a number from 0 to 600"},
        {"a barrier without a place", withObstacle(R"({"type": "barrier", "cycle": 4})"), "",
         "city.json: levels: One: obstacles[0]: no at"},
        {"a hurdle of an unknown shape", withObstacle(R"({"type": "hurdle", "at": [0, 0], "shape": "tree"})"),
         "", "city.json: levels: One: obstacles[0]: \"shape\" must be one of bollard, box, cone"},
        {"water without a size", withObstacle(R"({"type": "water", "at": [0, 0]})"), "",
         "city.json: levels: One: obstacles[0]: no \"size\" ([width, length] in metres)"},
        {"a drop of one side", withObstacle(R"({"type": "drop", "at": [0, 0], "size": [4]})"), "",
         "city.json: levels: One: obstacles[0]: \"size\" must be [width, length], each above 0 and at most "
         "1000"},
        {"a second finish line",
         withObstacle(R"({"type": "finish", "at": [0, 20]}, {"type": "finish", "at": [0, 30]})"), "",
         "city.json: levels: One: obstacles[1]: a level has one finish line"},
        {"traffic without a path", withObstacle(R"({"type": "traffic", "at": [0, 0], "size": [4, 1]})"), "",
         "city.json: levels: One: obstacles[0]: no \"path\" (the traffic car's points, [[x, z], ...])"},
        {"traffic standing still",
         withObstacle(R"({"type": "traffic", "at": [0, 0], "size": [4, 1], "path": [[1, 1], [1, 1]]})"), "",
         "city.json: levels: One: obstacles[0]: \"path\" must be 2 to 100 points [x, z] within 10000 m, each "
         "apart from the one before"},
        {"traffic too slow",
         withObstacle(
             R"({"type": "traffic", "at": [0, 0], "size": [4, 1], "path": [[0, 0], [9, 0]], "speed": 0})"),
         "", "city.json: levels: One: obstacles[0]: \"speed\" must be a number from 0.5 to 30"},
        {"neither a bay nor a finish line", R"({"name": "One", "id": "one", "spawn": [0, -10]})", "",
         "city.json: levels: One: no bay or finish line"},
        {"a bay narrower than its slots",
         R"({"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10], "bayWidth": 1.2})", "",
         "city.json: levels: One: \"bayWidth\" must be a number from 1.6 to 30"},
        {"a bay length that is no number",
         R"({"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10], "bayLength": "long"})", "",
         "city.json: levels: One: \"bayLength\" must be a number from 3.6 to 30"},
        {"a par of no time", R"({"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10], "par": 0})",
         "", "city.json: levels: One: \"par\" must be a whole number from 1 to 3600"},
        {"a box in the bay", withObstacle(R"({"type": "box", "at": [0, 10]})"), "",
         "city.json: levels: One: the bay overlaps the solid \"Box\" at [0, 10]"},
        {"an intro field that does not exist",
         R"({"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10], "intro": {"radius": 3}})", "",
         "city.json: levels: One: unknown intro field \"radius\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = load(c.levels, c.gmFields);
        // One bad entry refuses the whole scene; nothing half built is handed back.
        EXPECT_EQ(r.scene, nullptr);
        // A fault must not set off follow-up errors, for instance a missing field being reported
        // again by a later check.
        ASSERT_EQ(r.errors.size(), 1u) << r.message();
        // rfind with position 0 can match only at the very start, so it gives 0 when the message
        // begins with the expected text and npos otherwise.
        EXPECT_EQ(r.errors[0].rfind(c.expected, 0), 0u) << r.errors[0];
    }
}

// The entry has no "bay" at all, which is refused when there is no finish line either. Here the
// one obstacle of type "finish" makes the level complete.
TEST(LevelSection, ALevelWonAtAFinishLineNeedsNoBay) {
    auto r = load(R"({"name": "One", "id": "one", "spawn": [0, -10], "task": "Get across", "intro": true,
                      "obstacles": [{"type": "finish", "at": [0, 30, 90], "width": 7}]})");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    Scene& s = *r.scene;
    SceneObject& level = *s.findIncludingInactive("One");
    SceneObject* line = level.find("Finish Line");
    // The line is followed as a pointer further down, so a missing one has to end the test here.
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(level.GetComponentInChildren<Parking>(true), nullptr);
    // The line stands in for the bay: the level's camera target, the intro's centre, the task.
    EXPECT_EQ(level.GetComponent<LevelManager>()->levelCameraTarget.get(), line);
    EXPECT_EQ(s.findIncludingInactive("Intro 1")->GetComponent<OrbitCamera>()->target.get(), line);
    EXPECT_EQ(line->GetComponent<Task>()->taskDescription, "Get across");
    EXPECT_EQ(line->GetComponent<FinishLine>()->gameManager.get(),
              s.find("/Game Manager")->GetComponent<GameManager>());
    // The third number of "at" is a heading in degrees: 0 faces +Z, and 90 turns forward to +X, so
    // its x is 1. The turn is worked out in floats, hence the tolerance.
    EXPECT_NEAR(line->forward().x, 1.0f, 1e-5f);
    // The line's "width" of 7 becomes the volume's x size, and being a trigger it lets the car
    // pass through instead of stopping it.
    auto* volume = line->GetComponent<BoxCollider>();
    EXPECT_TRUE(volume->isTrigger);
    EXPECT_FLOAT_EQ(volume->size.x, 7.0f);
}

// The path runs from x = -10 to x = 10 at z = 4, short of the bay's near end at z = 7.2, so the
// traffic raises no fault of its own.
TEST(LevelSection, HazardsTakeTheirTimingAndPathFromTheEntry) {
    auto r = load(R"({"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10], "obstacles": [
        {"type": "barrier", "at": [0, 0], "cycle": 5, "offset": 2.5},
        {"type": "traffic", "at": [0, -4], "size": [6, 1], "path": [[-10, 4], [10, 4]], "speed": 4}]})");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    SceneObject& level = *r.scene->findIncludingInactive("One");
    auto* barrier = level.find("Barrier")->GetComponent<Barrier>();
    EXPECT_FLOAT_EQ(barrier->cycleTime, 5.0f);
    EXPECT_FLOAT_EQ(barrier->startOffset, 2.5f);
    SceneObject* car = level.find("Traffic Car");
    ASSERT_NE(car, nullptr);
    // One traffic entry makes two objects under the level, the car and its trigger, and the
    // trigger must hold the link to this very car.
    EXPECT_EQ(level.find("Traffic Trigger")->GetComponent<Car_Triggeron>()->travelcar.get(), car);
    auto* drive = car->GetComponent<Animator>();
    // The car's drive is loaded switched off, so the clip does not start running with the scene.
    EXPECT_FALSE(drive->enabled());
    EXPECT_FLOAT_EQ(drive->clip.length(), 5.0f);  // 20 m at 4 m/s
    // The path is driven once, without starting over at its first point.
    EXPECT_FALSE(drive->clip.loop);
}

// The lines follow the bay's size; the slots stay where every vehicle's sensors are.
TEST(LevelSection, ABaysSizePaintsItsLinesAndLeavesItsSlots) {
    // `size` is text added to the entry after "bay", so it is either empty or begins with a comma.
    // The width is kept halved because the side lines are placed to either side of the bay's
    // centre.
    struct Case {
        const char* size;
        float halfWidth, length;
    };
    // With no size written the bay is 2.9 by 5.6 m, so half its width is 1.45; a "bayWidth" of 2
    // gives 1.0.
    for (const Case c : {Case{"", 1.45f, 5.6f}, Case{R"(, "bayWidth": 2, "bayLength": 7)", 1.0f, 7.0f}}) {
        SCOPED_TRACE(c.size);
        auto r = load(std::string(R"({"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10])") +
                      c.size + "}");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        const SceneObject* bay = nullptr;
        // Looks only at the level's direct children.
        for (const SceneObject* o : r.scene->findIncludingInactive("One")->children())
            if (o->name() == "Bay") bay = o;
        ASSERT_NE(bay, nullptr);
        std::vector<const SceneObject*> lines, slots;
        // Whatever is not named "Bay Line" is counted as a slot, so another kind of child added to
        // the bay would fail the count of two below.
        for (const SceneObject* o : bay->children()) (o->name() == "Bay Line" ? lines : slots).push_back(o);
        ASSERT_EQ(lines.size(), 3u);
        // The checks rely on the order of the children: the side line at -x, the one at +x, then
        // the line across the end.
        EXPECT_FLOAT_EQ(lines[0]->localPosition().x, -c.halfWidth);
        EXPECT_FLOAT_EQ(lines[1]->localPosition().x, c.halfWidth);
        EXPECT_FLOAT_EQ(lines[0]->localScale().z, c.length);
        // The end line lies half a length ahead of the centre, at 2.8 for 5.6 m and 3.5 for 7 m.
        // With three lines in all, the opposite end has none.
        EXPECT_FLOAT_EQ(lines[2]->localPosition().z, c.length * 0.5f);
        EXPECT_FLOAT_EQ(lines[2]->localScale().x, c.halfWidth * 2.0f + 0.12f);
        ASSERT_EQ(slots.size(), 2u);
        // The same 1.8 m either way for both sizes. The slots are thus 3.6 m apart, which is also
        // the least "bayLength" accepted.
        EXPECT_FLOAT_EQ(slots[0]->localPosition().z, 1.8f);
        EXPECT_FLOAT_EQ(slots[1]->localPosition().z, -1.8f);
    }
}

// Builds its own text because load() fixes the id to one that exists. The list of levels is empty,
// so the unknown id is the only thing to report.
TEST(LevelSection, AGameManagerIdThatNamesNothingIsRefused) {
    registerAllComponents();
    auto r = buildScene(
        Json::parse(R"({"sections": {"levels": {"gameManager": "gmm", "levels": []}}, "objects": []})"),
        "city.json", "City");
    ASSERT_EQ(r.errors.size(), 1u) << r.message();
    // Compared in full, unlike the table of refusals above, which checks only how a message
    // begins.
    EXPECT_EQ(r.errors[0], "city.json: sections: no object with id \"gmm\" to fill");
}

}  // namespace
}  // namespace ts
