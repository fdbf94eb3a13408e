// The report card in play: the level data's grade bounds, a level parked between two cars and
// measured from the colliders, the best grade and time kept per level, an assisted run, a run
// that ran out of time, and the level tiles showing the best.
#include "level/run_report.h"

#include <gtest/gtest.h>

#include "app/components.h"
#include "controls/vehicle_hits.h"
#include "frontend/level_selection.h"
#include "level/autopilot.h"
#include "level/game_manager.h"
#include "level/level_complete.h"
#include "level/level_manager.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"
#include "support/scene_test.h"

namespace ts {
namespace {

// One simulated frame lasts a sixtieth of a second. playToTheEnd turns seconds into frames by
// multiplying by 60, so the two must change together.
constexpr float kFrame = 1.0f / 60.0f;

// A straight run into a bay between two parked cars 6.6 m apart, a wall behind it.
constexpr const char* kBetweenCars =
    R"([{"name": "Level 1", "id": "l1", "spawn": [0, -14, 0], "bay": [0, 12, 0],
  "time": 90, "par": 14, "obstacles": [
    {"type": "car", "at": [-3.3, 12, 0]}, {"type": "car", "at": [3.3, 12, 0]},
    {"type": "wall", "from": [-8, 16.5], "to": [8, 16.5]}]}])";

// GoogleTest builds a new Play for each test, so no test sees another's engine, scene or stored
// bests. gm and card are plain pointers to objects in the engine's scene; they are set by start()
// and hold only while that scene does.
struct Play : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        // The store lives in memory and starts empty. A test that needs earlier bests writes them
        // after this and before start(), so they are in place when the level loads.
        installPrefs(PreferenceStore::openInMemory());
    }
    // TearDown runs before the fixture's members are destroyed, so the engine and its scene still
    // exist when the store is taken away.
    void TearDown() override { installPrefs(nullptr); }

    void start(const std::string& levels = kBetweenCars, bool autopilot = true) {
        test::runLevels(engine, levels, "report.json", "Report");
        // The driver is an object in the scene, so it can be added only once runLevels has put a
        // scene in the engine. A test that passes false leaves the car undriven and has to close
        // the start panel itself.
        if (autopilot) engine.scene()->createObject("Autopilot").AddComponent<Autopilot>();
        gm = GameManager::Instance();
        ASSERT_NE(gm, nullptr);
        card = &test::componentOn<ReportCard>(engine, "Results");
    }
    // Steps frames until the game ends or the limit is used up, and returns false in the second
    // case. The default 90 s allows 5400 frames. A run that is parked and one that ran out of time
    // both count as ended, so callers check levelStatus or the facts afterwards.
    bool playToTheEnd(float seconds = 90.0f) {
        return test::runFramesUntil(engine, static_cast<int>(seconds * 60), kFrame,
                                    [&] { return gm->ended(); });
    }
    const std::string& text(const Ref<Text>& t) { return t->text; }
    // 1 lit, 0 dim, -1 neither.
    int star(size_t n) {
        // n counts from 1 as a player would, so star 1 is stars[0]. The colours are compared
        // exactly: a star left in some third colour gives -1 and fails a check for lit as well as
        // one for dim.
        const GradeStars& g = *card->grade;
        const Color c = g.stars[n - 1]->color;
        return c == g.lit ? 1 : c == g.dim ? 0 : -1;
    }
    void closeStartPanel() {
        ASSERT_TRUE(test::runFramesUntil(
            engine, 600, kFrame, [&] { return gm->StartPanel && gm->StartPanel->activeInHierarchy(); }));
        // The panel has to be up before it is dismissed, hence the wait of at most 600 frames, or
        // 10 s. The pointer is tested first because the condition runs every frame, including
        // frames where no panel may be set yet.
        gm->stratpanel();
    }

    Engine engine;
    GameManager* gm = nullptr;
    ReportCard* card = nullptr;
};

TEST_F(Play, AParkedRunIsMeasuredFromTheCollidersAndItsBestIsKept) {
    start();
    ASSERT_TRUE(playToTheEnd());
    ASSERT_EQ(gm->levelManager->levelStatus, LevelStatus::Complete);
    ASSERT_TRUE(card->shown());
    const RunReport& r = *card->shown();
    // The pose and gaps below describe a parked car, so the test stops here if the run did not end
    // parked.
    ASSERT_TRUE(r.facts.parked);
    // Straight in, nose first: frozen as the nose and the tail reach their slots.
    EXPECT_LT(std::abs(r.facts.pose.heading), 3.0f);
    EXPECT_LT(std::abs(r.facts.pose.lateral), 0.15f);
    EXPECT_LT(r.facts.pose.longitudinal, -0.5f);
    EXPECT_EQ(r.facts.changes, 0);
    EXPECT_EQ(r.facts.bumps, 0);
    // Both cars and the wall are neighbours. The two side gaps share the 6.6 m between the cars'
    // centres less their half widths (0.9 m each) and the car's own 1.7 m, and tell its offset.
    ASSERT_EQ(r.facts.neighbours.size(), 3u);
    // A gap of -1 means that no neighbour was found on that side. The checks for more than 0 below
    // then catch a missing car as well as one that is touched.
    float left = -1.0f, right = -1.0f;
    for (const report::Neighbour& n : r.facts.neighbours) {
        if (n.side == report::Side::left) left = n.gap;
        if (n.side == report::Side::right) right = n.gap;
    }
    ASSERT_GT(left, 0.0f);
    ASSERT_GT(right, 0.0f);
    // The free width is 6.6 - 1.8 - 1.7 = 3.1 m, so a car parked dead centre has 1.55 m on each
    // side. The sum stays the same wherever the car stands between them, as long as it is nearly
    // straight.
    EXPECT_NEAR(left + right, 6.6f - 1.8f - 1.7f, 0.02f);
    // Half the difference is the signed offset, positive to the right. A car 0.1 m right of centre
    // has 1.65 m on the left and 1.45 m on the right, and (1.65 - 1.45) / 2 gives 0.1.
    EXPECT_NEAR((left - right) / 2.0f, r.facts.pose.lateral, 0.01f);
    // This fixes the order of the list too: the wall ahead comes after the two cars at the sides.
    EXPECT_EQ(r.facts.neighbours.back().name, "Wall");
    EXPECT_EQ(r.facts.neighbours.back().side, report::Side::ahead);
    // The card says so, graded by the default bounds, and the level keeps it.
    EXPECT_EQ(r.stars, report::grade(r.facts, report::GradeThresholds{}));
    EXPECT_EQ(r.stars, 3);  // a clean straight run earns all three
    EXPECT_TRUE(test::objectNamed(engine, "Report Card").activeInHierarchy());
    EXPECT_EQ(text(card->changesText), "0");
    EXPECT_NE(text(card->gapsText).find("right (Parked Car)"), std::string::npos) << text(card->gapsText);
    // The level's par of 14 seconds is printed as minutes and seconds. Only this part of the text
    // is matched, since the run's own time stands before it.
    EXPECT_NE(text(card->timeText).find(" / par 0:14"), std::string::npos) << text(card->timeText);
    EXPECT_EQ(star(1), 1);
    // Stars up to the grade must be lit and the ones after it dim. Because star() can also give
    // -1, a star that was never coloured fails here.
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(star(static_cast<size_t>(n)), n <= r.stars ? 1 : 0) << n;
    // activeSelf asks about the mark's own switch, so a hidden parent could not make this pass.
    EXPECT_FALSE(card->assistedMark->activeSelf());
    // The key joins a prefix, the mode and the level number. The second argument is what a missing
    // key reads as; the grade here is 3, so a best that was not stored would read 0 and fail.
    EXPECT_EQ(prefs().getInt("BestGradeCityMode1", 0), r.stars);
    EXPECT_EQ(prefs().getInt("BestTimeCityMode1", 0), gm->levelCompleteDialogue->timeTaken());
    EXPECT_EQ(text(card->bestText), "Best " + minutesSeconds(gm->levelCompleteDialogue->timeTaken()));
}

TEST_F(Play, BackingInCountsTheOneChangeFromForwardsToReverse) {
    // The bay is at x = 8 and turned by 180 degrees, with a parked car 3.3 m to either side (4.7
    // and 11.3). The wall stands past the bay at 18.5, so the car has to drive up, stop and
    // reverse in.
    start(R"([{"name": "Level 1", "id": "l1", "spawn": [0, -20, 0], "bay": [8, 14, 180], "time": 100,
      "obstacles": [{"type": "car", "at": [4.7, 14, 180]}, {"type": "car", "at": [11.3, 14, 180]},
                    {"type": "wall", "from": [-2, 18.5], "to": [18, 18.5]}]}])");
    ASSERT_TRUE(playToTheEnd());
    ASSERT_TRUE(card->shown());
    ASSERT_TRUE(card->shown()->facts.parked);
    EXPECT_EQ(card->shown()->facts.changes, 1);
    EXPECT_EQ(text(card->changesText), "1");
    // Backed in, the car faces the bay's way: the heading error is small, not 180.
    EXPECT_LT(std::abs(card->shown()->facts.pose.heading), 5.0f);
}

TEST_F(Play, AWorseRunLeavesTheBestAsItWas) {
    // The stored best is the top grade with a short time, written before the level loads. The run
    // below gets only one star, so neither value may be replaced.
    prefs().setInt("BestGradeCityMode1", 3);
    prefs().setInt("BestTimeCityMode1", 5);
    prefs().setInt("BestGradeCityMode2", 1);  // another level's is its own
    start();
    // A count of changes cannot fall below 0, so even a run without any is over both bounds and
    // misses three stars and two. The same run earns three with the default bounds. The level
    // manager exists only after start(), and the bounds must be in place before the run is graded.
    gm->levelManager->grade.changes = {-1, -1};  // no run is good enough for more than one star
    ASSERT_TRUE(playToTheEnd());
    ASSERT_TRUE(card->shown());
    EXPECT_EQ(card->shown()->stars, 1);
    EXPECT_EQ(prefs().getInt("BestGradeCityMode1", 0), 3);
    EXPECT_EQ(prefs().getInt("BestTimeCityMode1", 0), 5);
    EXPECT_EQ(prefs().getInt("BestGradeCityMode2", 0), 1);
    // The card prints the stored best, not the time of the run just finished; 5 seconds is padded
    // to 0:05.
    EXPECT_EQ(text(card->bestText), "Best 0:05");
}

TEST_F(Play, AnAssistedRunSaysSoAndGetsTwoStarsAtMost) {
    start();
    // The wait puts the flag into a run whose clock is already going, so the test covers help that
    // arrives partway and not only help from the start.
    ASSERT_TRUE(test::runFramesUntil(engine, 600, kFrame, [&] { return gm->clockRunning(); }));
    gm->levelManager->assistedRun = true;  // the guidance overlay came up during the run
    ASSERT_TRUE(playToTheEnd());
    ASSERT_TRUE(card->shown());
    EXPECT_TRUE(card->shown()->facts.assisted);
    // The same level and driver earn three stars unassisted in the first test, so the missing
    // third star comes from the assistance alone.
    EXPECT_EQ(card->shown()->stars, 2);
    EXPECT_TRUE(card->assistedMark->activeInHierarchy());
    EXPECT_EQ(star(2), 1);
    EXPECT_EQ(star(3), 0);
    // The best kept is the capped grade, not the three stars the parking would otherwise earn.
    EXPECT_EQ(prefs().getInt("BestGradeCityMode1", 0), 2);
}

TEST_F(Play, ARunOutOfTimeIsReportedWithoutAGradeAndKeepsNothing) {
    // The car is left at its spawn 26 m from the bay with no driver, so the 3 second limit is
    // certain to run out.
    start(R"([{"name": "Level 1", "id": "l1", "spawn": [0, -14, 0], "bay": [0, 12, 0], "time": 3}])", false);
    closeStartPanel();
    // Ten seconds is well past the 3 second limit but ends the test soon if the clock never
    // starts.
    ASSERT_TRUE(playToTheEnd(10.0f));
    ASSERT_EQ(gm->levelManager->levelStatus, LevelStatus::TimeUp);
    ASSERT_TRUE(card->shown());
    EXPECT_EQ(card->shown()->stars, 0);
    EXPECT_FALSE(card->shown()->facts.parked);
    // A run that was not parked has no offset or gaps to show, so those fields hold a dash instead
    // of zeros that would read as a perfect fit.
    EXPECT_EQ(text(card->lateralText), "-");
    EXPECT_EQ(text(card->gapsText), "-");
    EXPECT_EQ(star(1), 0);
    EXPECT_EQ(prefs().getInt("BestGradeCityMode1", 0), 0);
    EXPECT_EQ(prefs().getInt("BestTimeCityMode1", 0), 0);
}

// ---- the level data ---------------------------------------------------------------------------

SceneLoadResult withGrades(const std::string& sectionGrade, const std::string& levels) {
    registerAllComponents();
    // sectionGrade is pasted in directly before "levels", so a non-empty value has to bring its
    // own trailing comma. An empty string leaves valid JSON.
    return loadSceneText(R"({"materials": {"Bay Paint": {}, "Bay Paint Parked": {}},
        "sections": {"levels": {)" +
                             sectionGrade + R"("levels": [)" + levels + R"(]}}, "objects": []})",
                         "grades.json", "Grades");
}

TEST(GradeData, ALevelsBoundsGoOverTheSectionsAndTheRestKeepTheirDefaults) {
    auto r = withGrades(R"("grade": {"lateral": [10, 20], "changes": [4, 8]}, )",
                        R"({"name": "A", "id": "a", "spawn": [0, 0], "bay": [0, 10]},
                           {"name": "B", "id": "b", "spawn": [0, 0], "bay": [0, 10],
                            "grade": {"changes": [9, 12], "gap": [40, 20]}})");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    // The expected defaults come from a fresh GradeThresholds, so tuning a default value does not
    // break this test.
    const report::GradeThresholds defaults;
    const auto& a = r.scene->findIncludingInactive("A")->GetComponent<LevelManager>()->grade;
    const auto& b = r.scene->findIncludingInactive("B")->GetComponent<LevelManager>()->grade;
    EXPECT_EQ(a.lateral, glm::vec2(10, 20));
    EXPECT_EQ(a.changes, glm::vec2(4, 8));
    EXPECT_EQ(a.heading, defaults.heading);
    // B gives no lateral bounds and takes the section's. Its changes replace the section's [4, 8]
    // as a pair, its gap is its own, and time, which neither names, stays at the default.
    EXPECT_EQ(b.lateral, glm::vec2(10, 20));
    EXPECT_EQ(b.changes, glm::vec2(9, 12));
    EXPECT_EQ(b.gap, glm::vec2(40, 20));
    EXPECT_EQ(b.time, defaults.time);
}

TEST(GradeData, BadBoundsAreRefusedByName) {
    struct Case {
        const char* grade;
        const char* error;
    };
    // The rows go from the wrong JSON type and an unknown field to a pair of the wrong length,
    // values out of range, a fraction where a count is needed, and bounds in the wrong order. Gap
    // runs the other way from the rest, since more room is better: [40, 20] is accepted above and
    // [10, 20] is refused.
    const Case cases[] = {
        {R"("fast")", R"(B: "grade" must be an object)"},
        {R"({"speed": [1, 2]})", R"(B: unknown grade field "speed")"},
        {R"({"heading": [3]})",
         R"(B: "grade" "heading" must be [three stars, two stars], numbers from 0 to 180)"},
        {R"({"heading": [3, 200]})", R"("heading" must be [three stars, two stars], numbers from 0 to 180)"},
        {R"({"bumps": [0.5, 1]})", R"("bumps" must be [three stars, two stars], whole numbers from 0 to 3)"},
        {R"({"time": [0.5, 2]})", R"("time" must be [three stars, two stars], numbers from 1 to 10)"},
        {R"({"lateral": [30, 20]})", R"(B: "grade" "lateral" must ask no more for three stars than for two)"},
        {R"({"gap": [10, 20]})", R"(B: "grade" "gap" must ask at least as much for three stars as for two)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grade);
        auto r = withGrades("", R"({"name": "B", "id": "b", "spawn": [0, 0], "bay": [0, 10], "grade": )" +
                                    std::string(c.grade) + "}");
        EXPECT_NE(r.message().find(c.error), std::string::npos) << r.message();
    }
    // Bounds given for the whole section are checked as well, and the error names the section
    // instead of a level. The pair is out of order too, but the message expected is the one about
    // whole numbers.
    auto r =
        withGrades(R"("grade": {"changes": [2, 1.5]}, )", R"({"name": "B", "id": "b", "spawn": [0, 0]})");
    EXPECT_NE(
        r.message().find(R"(section: "grade" "changes" must be [three stars, two stars], whole numbers)"),
        std::string::npos)
        << r.message();
}

// ---- the tiles --------------------------------------------------------------------------------

TEST(LevelTiles, ShowTheStoredModesBestGradeAndTime) {
    registerAllComponents();
    installPrefs(PreferenceStore::openInMemory());
    prefs().setString(keys::State, keys::LevelSelection);
    prefs().setString(keys::Mode, keys::Villagemode);
    prefs().setInt("UnlockedMediumLevels", 3);
    // Only level 2 has a best in the stored mode. Its 74 seconds must come out as 1:14 on the
    // tile.
    prefs().setInt("BestGradeVillagemode2", 2);
    prefs().setInt("BestTimeVillagemode2", 74);
    prefs().setInt("BestGradeCityMode1", 3);  // another mode's best shows on its own tiles only
    prefs().setInt("BestTimeCityMode1", 20);
    // The engine keeps a pointer to this source. Locals are destroyed in reverse order, so
    // declaring it before the engine keeps it alive for as long as the engine is.
    JsonSceneSource source(gameDataFolder() / "scenes");
    Engine engine;
    engine.setSceneSource(&source);
    auto loaded = loadSceneFile(source.pathOf("Selection"), "Selection");
    ASSERT_TRUE(loaded.errors.empty()) << loaded.message();
    engine.setScene(std::move(loaded.scene));
    // One frame runs before the tiles are read, which gives their components the chance to fill
    // them in.
    engine.frame(kFrame);
    // Finds a tile by its level number, inactive ones included. It has to return a reference, so
    // for a missing number it records a failure and hands back the first tile.
    const auto tile = [&](int n) -> Level& {
        for (Level* l : engine.scene()->findComponents<Level>(true))
            if (l->levelNo == n) return *l;
        ADD_FAILURE() << "no tile " << n;
        return *engine.scene()->findComponents<Level>(true).front();
    };
    const auto lit = [&](Level& l) {
        int n = 0;
        for (const Ref<Image>& s : l.grade->stars) n += s->color == l.grade->lit ? 1 : 0;
        return n;
    };
    Level& first = tile(1);
    Level& second = tile(2);
    ASSERT_TRUE(first.grade && second.grade && first.bestText && second.bestText);
    EXPECT_EQ(lit(second), 2);
    EXPECT_EQ(second.bestText->text, "1:14");
    // Level 1 has a best of three stars in 20 seconds, but in the other mode. Reading the wrong
    // mode's key would light three stars here and fill in a time.
    EXPECT_EQ(lit(first), 0);
    EXPECT_EQ(first.bestText->text, "");
    // There is no fixture here to clean up, so the test removes its own store and later tests do
    // not inherit these bests.
    installPrefs(nullptr);
}

}  // namespace
}  // namespace ts
