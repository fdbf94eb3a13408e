// A level written once in the levels section: it fills the game manager's lists and is checked
// strictly.
#include <gtest/gtest.h>

#include "app/components.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "platform/core/engine.h"
#include "platform/data/scene_loader.h"

namespace ts {
namespace {

constexpr const char* kMaterials =
    R"({"Bay Paint": {}, "Bay Paint Parked": {}, "Cone Orange": {}, "Parked Blue": {},
    "Parked Glass": {}, "Tyre": {}, "Crate": {}, "Wall Paint": {}})";

SceneLoadResult load(const std::string& levels, const std::string& gmFields = "") {
    registerAllComponents();
    const std::string text = R"({"materials": )" + std::string(kMaterials) +
                             R"(, "sections": {"levels": {"gameManager": "gm", "levels": [)" + levels +
                             R"(]}}, "objects": [{"name": "Car", "id": "car"},
        {"name": "Game Manager", "id": "gm", "components": [{"type": "GameManager", "Vehicles": ["car"])" +
                             gmFields + "}]}]}";
    return buildScene(Json::parse(text), "city.json", "City");
}

TEST(LevelSection, FillsTheGameManagersListsInOrder) {
    auto r = load(R"({"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10], "intro": true,
                      "sky": "night", "ground": "paving", "weather": "snow", "playDelay": 3},
                     {"name": "Two", "id": "two", "spawn": [0, -10], "bay": [5, 10, 90], "time": 45, "earning": 250})");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    Scene& s = *r.scene;
    auto* gm = s.find("/Game Manager")->GetComponent<GameManager>();
    ASSERT_EQ(gm->Levels.size(), 2u);
    EXPECT_EQ(gm->Levels[0].get(), s.findIncludingInactive("One"));
    EXPECT_EQ(gm->Levels[1].get(), s.findIncludingInactive("Two"));
    // Intros are indexed by level number: a level without one leaves its place empty.
    ASSERT_EQ(gm->GameCutscne.size(), 2u);
    EXPECT_EQ(gm->GameCutscne[0].get(), s.findIncludingInactive("Intro 1"));
    EXPECT_EQ(gm->GameCutscne[1].get(), nullptr);
    ASSERT_EQ(gm->cityLevels.size(), 2u);
    EXPECT_EQ(gm->cityLevels[0].sky, CitySky::night);
    EXPECT_EQ(gm->cityLevels[0].ground, CityGround::paving);
    EXPECT_EQ(gm->cityLevels[0].weather, CityWeather::snow);
    EXPECT_TRUE(gm->cityLevels[0].intro);
    EXPECT_FLOAT_EQ(gm->cityLevels[0].playDelay, 3.0f);
    EXPECT_EQ(gm->cityLevels[1].sky, CitySky::day);
    EXPECT_EQ(gm->cityLevels[1].ground, CityGround::keep);
    EXPECT_FALSE(gm->cityLevels[1].intro);
    auto* two = s.findIncludingInactive("Two")->GetComponent<LevelManager>();
    EXPECT_EQ(two->levelNo, 2);
    EXPECT_FLOAT_EQ(two->levelTotalTime, 45.0f);
    EXPECT_EQ(two->levelClearEarning, 250);
}

TEST(LevelSection, AnEntryThatDisagreesWithTheSceneIsRefused) {
    const std::string one = R"({"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10]})";
    struct Case {
        const char* name;
        std::string levels, gmFields;
        const char* expected;
    };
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
        {"a bay narrower than its slots",
         R"({"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10], "bayWidth": 1.2})", "",
         "city.json: levels: One: \"bayWidth\" must be a number from 1.6 to 30"},
        {"a bay length that is no number",
         R"({"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10], "bayLength": "long"})", "",
         "city.json: levels: One: \"bayLength\" must be a number from 3.6 to 30"},
        {"an intro field that does not exist",
         R"({"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10], "intro": {"radius": 3}})", "",
         "city.json: levels: One: unknown intro field \"radius\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = load(c.levels, c.gmFields);
        EXPECT_EQ(r.scene, nullptr);
        ASSERT_EQ(r.errors.size(), 1u) << r.message();
        EXPECT_EQ(r.errors[0].rfind(c.expected, 0), 0u) << r.errors[0];
    }
}

// The lines follow the bay's size; the slots stay where every vehicle's sensors are.
TEST(LevelSection, ABaysSizePaintsItsLinesAndLeavesItsSlots) {
    struct Case {
        const char* size;
        float halfWidth, length;
    };
    for (const Case c : {Case{"", 1.45f, 5.6f}, Case{R"(, "bayWidth": 2, "bayLength": 7)", 1.0f, 7.0f}}) {
        SCOPED_TRACE(c.size);
        auto r = load(std::string(R"({"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10])") +
                      c.size + "}");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        const SceneObject* bay = nullptr;
        for (const SceneObject* o : r.scene->findIncludingInactive("One")->children())
            if (o->name() == "Bay") bay = o;
        ASSERT_NE(bay, nullptr);
        std::vector<const SceneObject*> lines, slots;
        for (const SceneObject* o : bay->children()) (o->name() == "Bay Line" ? lines : slots).push_back(o);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_FLOAT_EQ(lines[0]->localPosition().x, -c.halfWidth);
        EXPECT_FLOAT_EQ(lines[1]->localPosition().x, c.halfWidth);
        EXPECT_FLOAT_EQ(lines[0]->localScale().z, c.length);
        EXPECT_FLOAT_EQ(lines[2]->localPosition().z, c.length * 0.5f);
        EXPECT_FLOAT_EQ(lines[2]->localScale().x, c.halfWidth * 2.0f + 0.12f);
        ASSERT_EQ(slots.size(), 2u);
        EXPECT_FLOAT_EQ(slots[0]->localPosition().z, 1.8f);
        EXPECT_FLOAT_EQ(slots[1]->localPosition().z, -1.8f);
    }
}

TEST(LevelSection, AGameManagerIdThatNamesNothingIsRefused) {
    registerAllComponents();
    auto r = buildScene(
        Json::parse(R"({"sections": {"levels": {"gameManager": "gmm", "levels": []}}, "objects": []})"),
        "city.json", "City");
    ASSERT_EQ(r.errors.size(), 1u) << r.message();
    EXPECT_EQ(r.errors[0], "city.json: sections: no object with id \"gmm\" to fill");
}

}  // namespace
}  // namespace ts
