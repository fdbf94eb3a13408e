// A level of the city played headless: the autopilot parks it, the clock runs out, the game pauses,
// and the results pay and unlock exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "../progress/temp_dir.h"
#include "app/components.h"
#include "app/levels_cli.h"
#include "controls/vehicle_hits.h"
#include "level/autopilot.h"
#include "level/game_manager.h"
#include "level/level_complete.h"
#include "level/level_manager.h"
#include "level/parking.h"
#include "level/replay_recorder.h"
#include "level/task.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/input/input_script.h"
#include "platform/prefs/prefs.h"
#include "platform/render/drawables.h"
#include "progress/economy.h"
#include "support/scene_test.h"
#include "widgets/bars.h"

namespace ts {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct City : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
        engine.setSceneSource(&source);
    }
    void TearDown() override { installPrefs(nullptr); }

    void start(bool autopilot = false, const std::string& scene = "Game Play City") {
        auto r = loadSceneFile(source.pathOf(scene), scene);
        ASSERT_TRUE(r.errors.empty()) << r.message();
        if (autopilot) r.scene->createObject("Autopilot").AddComponent<Autopilot>();
        engine.setScene(std::move(r.scene));
        gm = GameManager::Instance();
        ASSERT_NE(gm, nullptr);
    }
    void run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f) && !gm->ended(); ++i) engine.frame(kFrame);
    }
    void runThrough(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f); ++i) engine.frame(kFrame);
    }
    bool click(const std::string& name) { return test::tapObject(engine, name); }
    // Waits for the start panel after the intro, then closes it with its button.
    void closeStartPanel() {
        for (int i = 0; i < 600 && !(gm->StartPanel && gm->StartPanel->activeInHierarchy()); ++i)
            engine.frame(kFrame);
        ASSERT_TRUE(click("Start Button"));
        ASSERT_TRUE(gm->clockRunning());
    }
    LevelCompleteDialogue& results() { return *gm->levelCompleteDialogue; }

    JsonSceneSource source{gameDataFolder() / "scenes"};
    Engine engine;
    GameManager* gm = nullptr;
};

TEST_F(City, TheAutopilotParksLevelOneAndTheResultsPayAndUnlock) {
    prefs().setInt("Cash", 100);
    start(true);
    EXPECT_FALSE(engine.scene()->find("/HUD/Parking Bar")->activeInHierarchy());  // hidden until parked
    float fullest = 0.0f;
    iBar* fill = nullptr;
    for (int i = 0; i < 60 * 60 && !gm->ended(); ++i) {
        engine.frame(kFrame);
        if (!fill) fill = engine.scene()->findComponent<iBar>();
        if (fill) fullest = std::max(fullest, fill->CurrentValue());
    }
    ASSERT_TRUE(gm->ended());
    Parking* bay = gm->levelManager->object().GetComponentInChildren<Parking>();
    EXPECT_TRUE(bay->frontTriger && bay->rearTriger);
    // The lines turn green while the car stands in the bay.
    EXPECT_EQ(bay->object().GetComponentInChildren<MeshRenderer>()->materials[0]->name, "Bay Paint Parked");
    EXPECT_TRUE(gm->levelComplete);
    EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Complete);
    EXPECT_FLOAT_EQ(fullest, 100.0f);
    EXPECT_TRUE(gm->vehicle->GetComponent<Rigidbody>()->isKinematic());  // frozen in the bay
    const int t = results().timeTaken();
    EXPECT_GT(t, 5);
    EXPECT_TRUE(results().bonusEarned() == t || results().bonusEarned() == 2 * t) << results().bonusEarned();
    EXPECT_EQ(prefs().getInt("Cash", 0), 100 + 200 + results().bonusEarned());
    EXPECT_EQ(prefs().getInt("UnlockedEasyLevels", 1), 2);
    runThrough(1.0f);  // the count-ups finish
    EXPECT_EQ(engine.scene()->find("Reward Value")->GetComponent<Text>()->text, "200");
    ASSERT_TRUE(click("Next Button"));
    EXPECT_EQ(prefs().getInt("Level", 1), 2);
    gm = GameManager::Instance();
    EXPECT_EQ(gm->levelNo, 2);  // the scene was loaded again, for the next level
}

// Every level shipped in every mode's scene must be winnable with the player's own inputs: the
// autopilot proves it. The same run, recorded, must play back to the same end with the same log. One
// test a level, read from the scene files, so a new level gets its own and the levels run side by
// side.
struct EveryLevel : ::testing::TestWithParam<ShippedLevel> {
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
        setDataFolder(dir.path());
    }
    void TearDown() override {
        installPrefs(nullptr);
        setDataFolder({});
    }
    test::TempDir dir;
};

TEST_P(EveryLevel, TheAutopilotParksItWithoutAHitWithinItsTimeAndItsReplayEndsTheSame) {
    const ShippedLevel& level = GetParam();
    JsonSceneSource source(gameDataFolder() / "scenes");
    std::vector<Replay> recorded;
    std::vector<std::string> lines;
    LevelRun run;
    {
        Engine engine;
        LogCapture log;
        ReplayRecorder recorder(engine, [&](const Replay& r) { recorded.push_back(r); });
        run = playLevelWithAutopilot(engine, source, level);
        lines = log.lines();
    }
    ASSERT_TRUE(run.loaded) << run.error;
    ASSERT_TRUE(run.ended) << "still playing after its time";
    EXPECT_EQ(run.status, LevelStatus::Complete) << describe(run);
    EXPECT_TRUE(run.drivenWithDrivingCamera) << "driven without the driving camera";
    EXPECT_EQ(run.bumps, 0) << "bumped into something";
    EXPECT_GT(run.time, 0);
    EXPECT_LE(run.time, run.limit);
    if (run.par > 0) {
        EXPECT_NEAR(run.time, run.par, 1) << "the autopilot's time left its par; if that is meant, run "
                                             "`tightspot levels par --scene \""
                                          << level.scene << "\" --write`";
    }

    // The replay, through its file format, on preferences the run never saw.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].timeTaken, run.time);
    const auto read = decodeReplay(encodeReplay(recorded[0]), replayGameVersion());
    ASSERT_TRUE(read.replay) << read.error;
    installPrefs(PreferenceStore::openInMemory());
    prefs().setInt("Cash", 5);
    Engine engine;
    engine.setSceneSource(&source);
    LogCapture log;
    ReplayPlayer player(*read.replay);
    std::string why;
    ASSERT_TRUE(player.start(engine, source, dir / "scratch", &why)) << why;
    player.playRest(engine);
    EXPECT_EQ(player.mismatch(engine), "");
    EXPECT_EQ(log.lines(), lines);
}

INSTANTIATE_TEST_SUITE_P(PlayScenes, EveryLevel,
                         ::testing::ValuesIn(shippedLevels((gameDataFolder() / "scenes").string())),
                         [](const auto& info) {
                             return info.param.mode + "_" + std::to_string(info.param.level);
                         });

TEST(ShippedLevels, EveryPlaySceneHasLevels) {
    const auto levels = shippedLevels((gameDataFolder() / "scenes").string());
    for (const char* scene : {"Game Play City", "Game Play village", "Game Play Town"})
        EXPECT_GE(std::count_if(levels.begin(), levels.end(), [&](auto& l) { return l.scene == scene; }), 2)
            << scene;
}

// The narrow bay of level 9 is the car's width and 30 cm: a player on the keyboard parks it with
// short taps of the arrows (city_level9_narrow_bay.txt steers past the crate and lines up).
TEST_F(City, TheNarrowBayIsParkedWithTheKeyboardAlone) {
    std::ifstream file(std::string(TS_TEST_DIR) + "/city_level9_narrow_bay.txt");
    std::stringstream text;
    text << file.rdbuf();
    std::string why;
    auto script = parseInputScript(text.str(), &why);
    ASSERT_TRUE(script) << why;
    InputScriptPlayer player(std::move(*script));
    prefs().setInt("Level", 9);
    start();
    // The bay really is that narrow: the parked cars beside it leave the car 30 cm in all (checked
    // once the car is in play).
    const Parking* bay = gm->levelManager->object().GetComponentInChildren<Parking>();
    const float bayX = bay->object().position().x;
    float leftEdge = -1e9f, rightEdge = 1e9f;
    for (SceneObject* o : gm->levelManager->object().children()) {
        if (o->name() != "Parked Car") continue;
        const float x = o->position().x, half = o->GetComponent<BoxCollider>()->size.x * 0.5f;
        if (x < bayX) leftEdge = std::max(leftEdge, x + half);
        if (x > bayX) rightEdge = std::min(rightEdge, x - half);
    }
    for (int i = 0; i < 60 * 60 && !gm->ended(); ++i) {
        player.feed(engine);
        engine.frame(kFrame);
    }
    EXPECT_EQ(player.failures(), 0);
    float carWidth = 0.0f;
    for (BoxCollider* c : gm->vehicle->GetComponentsInChildren<BoxCollider>())
        if (!c->isTrigger) carWidth = std::max(carWidth, c->size.x);
    EXPECT_NEAR(rightEdge - leftEdge - carWidth, 0.3f, 1e-4f);
    ASSERT_TRUE(gm->ended());
    EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Complete);
    EXPECT_EQ(gm->vehicle->GetComponent<Vehicle>()->count, 0) << "scraped a neighbour";
    EXPECT_NEAR(gm->vehicle->position().x, bayX, 0.15f);
}

TEST_F(City, EachLevelShowsItsTaskCardFromOneToFiveSeconds) {
    prefs().setInt("Level", 2);
    start();
    engine.frame(kFrame);
    EXPECT_EQ(engine.scene()->find("Task Panel"), nullptr);
    runThrough(1.2f);
    ASSERT_NE(engine.scene()->find("Task Panel"), nullptr);
    EXPECT_EQ(engine.scene()->find("Task Text")->GetComponent<Text>()->text,
              "Slip in between the two parked cars");
    runThrough(4.0f);
    EXPECT_EQ(engine.scene()->find("Task Panel"), nullptr);
    // The spot hands its task to the bar once the car is in.
    EXPECT_NE(gm->levelManager->object().GetComponentInChildren<Parking>()->GetComponent<Task>(), nullptr);
}

TEST_F(City, TheClockShowsTheLevelsOwnTimeBeforeItStarts) {
    prefs().setInt("Level", 2);  // 110 s, where the clock's template reads 2:00
    start();
    runThrough(0.5f);
    ASSERT_FALSE(gm->clockRunning());
    EXPECT_EQ(gm->uiManager->TimeText->text, "1:50");
}

TEST_F(City, RunningOutOfTimeEndsTheLevelAsTimeUp) {
    prefs().setInt("Cash", 40);
    start();
    closeStartPanel();
    run(55.5f);
    EXPECT_EQ(gm->uiManager->TimeText->text, "1:04") << "seconds under ten are read with their zero";
    run(74.5f);
    ASSERT_TRUE(gm->ended());
    EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::TimeUp);
    EXPECT_EQ(gm->time, 0.0f);  // never below zero
    EXPECT_EQ(gm->uiManager->TimeText->text, "0:00");
    EXPECT_TRUE(engine.scene()->find("Level Failed"));
    EXPECT_FALSE(engine.scene()->find("Level Complete"));
    EXPECT_EQ(prefs().getInt("Cash", 0), 40);
    EXPECT_EQ(prefs().getInt("UnlockedEasyLevels", 1), 1);
}

TEST_F(City, PausingStopsTheClockAndThePhysicsUntilResumed) {
    start();
    closeStartPanel();
    engine.input().keyDown(Key::Up);
    runThrough(1.5f);
    ASSERT_TRUE(click("Pause Button"));
    ASSERT_TRUE(gm->gamePause);
    const float clock = gm->time;
    const glm::vec3 at = gm->vehicle->position();
    runThrough(3.0f);
    EXPECT_EQ(gm->time, clock);
    EXPECT_EQ(gm->vehicle->position(), at);
    EXPECT_TRUE(engine.scene()->find("Pause Dialogue"));
    ASSERT_TRUE(click("Resume Button"));
    runThrough(1.0f);
    EXPECT_LT(gm->time, clock - 0.9f);
    EXPECT_GT(glm::length(gm->vehicle->position() - at), 1.0f);
    EXPECT_EQ(engine.scene()->find("Pause Dialogue"), nullptr);
}

// No panel of the HUD covers a button the player may need while driving, at the start or later.
TEST_F(City, EveryButtonOnScreenCanBeTappedWhileDriving) {
    start();
    closeStartPanel();
    for (float t : {0.0f, 4.0f}) {
        runThrough(t);
        int buttons = 0;
        for (Selectable* b : engine.scene()->findComponents<Selectable>()) {
            if (!b->interactable) continue;
            ++buttons;
            std::string why;
            const std::string path = b->object().path();
            EXPECT_TRUE(
                engine.scene()->system<UiSystem>().clickPoint(path, engine.input().screenSize(), &why))
                << path << ": " << why;
        }
        EXPECT_GE(buttons, 5) << "the touch controls and the pause button";
    }
}

TEST_F(City, TheRearViewShownAtTheStartLeavesThePauseButtonFree) {
    start();
    runThrough(0.5f);
    ASSERT_TRUE(UIManager::Instance()->rearView->activeInHierarchy());
    ASSERT_TRUE(click("Pause Button"));
    EXPECT_TRUE(gm->gamePause);
}

TEST_F(City, TheClockCountsWholeSecondsAndStandsStillWhileAHurdleIsShown) {
    start();
    closeStartPanel();
    runThrough(5.5f);
    EXPECT_EQ(gm->uiManager->TimeText->text, "1:54");  // 120 - 5.5 = 114.5 s
    gm->hitDamage(1, gm->levelManager->spawnPoint.get());
    const float clock = gm->time;
    runThrough(2.0f);
    EXPECT_EQ(gm->time, clock);
    runThrough(1.5f);  // the hurdle view fails the level three seconds after the hit
    EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Fail);
}

TEST_F(City, TwoEndsInOneFramePayAndUnlockOnceAndTheLaterStatusStays) {
    prefs().setInt("Cash", 0);
    start();
    closeStartPanel();
    gm->levelComplete = true;
    gm->gameOver = true;
    engine.frame(kFrame);
    EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Fail);
    // The first showing paid its reward and bonus; the second, a fail, paid nothing more.
    const int t = results().timeTaken();
    const int cash = prefs().getInt("Cash", 0);
    EXPECT_TRUE(cash == 200 + t || cash == 200 + 2 * t) << cash;
    EXPECT_EQ(prefs().getInt("UnlockedEasyLevels", 1), 2);
    EXPECT_TRUE(engine.scene()->find("Level Failed"));
    EXPECT_FALSE(engine.scene()->find("Level Complete"));  // one panel, not both
    runThrough(1.0f);
    EXPECT_EQ(engine.scene()->find("Total Value")->GetComponent<Text>()->text, "0");
}

TEST_F(City, UnlockingFollowsTheStoredLevelAndCounter) {
    struct Case {
        int level, unlocked, expected;
    };
    // Clearing the highest unlocked level opens one more; an earlier one, or the last level, none.
    for (const Case c : {Case{3, 3, 4}, Case{2, 3, 3}, Case{15, 15, 16}, Case{30, 30, 30}, Case{1, 1, 2}}) {
        SCOPED_TRACE(c.level);
        prefs().setInt("Level", c.level);
        prefs().setInt("UnlockedEasyLevels", c.unlocked);
        start();
        gm->levelComplete = true;
        engine.frame(kFrame);
        EXPECT_EQ(prefs().getInt("UnlockedEasyLevels", 1), c.expected);
    }
}

TEST_F(City, StoredNumbersOutsideTheListsPlayTheFirstLevelAndVehicle) {
    prefs().setInt("Level", 99);
    prefs().setInt("Vehicle", -3);
    LogCapture log;
    start();
    EXPECT_EQ(gm->levelNo, 1);
    EXPECT_EQ(gm->vehicleNo, 1);
    EXPECT_EQ(prefs().getInt("Level", 0), 99);  // the key is not rewritten
    EXPECT_EQ(log.count("Stored level 99 is not in this scene (1 to 30); playing level 1"), 1);
    EXPECT_EQ(log.count("Stored vehicle -3 is not in this scene (1 to 8); playing vehicle 1"), 1);
}

TEST_F(City, AModeThatSelectsNoSceneShowsNoLoadingAndStays) {
    prefs().setString("Mode", "Bogus");
    start();
    gm->Restart();
    gm->Next();
    engine.frame(kFrame);
    EXPECT_EQ(engine.scene()->find("Loading"), nullptr);
    EXPECT_EQ(gm, GameManager::Instance());    // same scene
    EXPECT_EQ(prefs().getInt("Level", 1), 2);  // Next still raises the level
}

// Scenes of the game folder, with some of them missing or broken.
struct PartialSource : SceneSource {
    JsonSceneSource real{gameDataFolder() / "scenes"};
    std::string missing, broken;
    bool exists(const std::string& name) const override { return name != missing && real.exists(name); }
    std::unique_ptr<Build> begin(const std::string& name) override {
        if (name != broken) return real.begin(name);
        struct Refused : Build {
            bool step() override { return false; }
            float progress() const override { return 1.0f; }
            std::unique_ptr<Scene> take(std::string* error) override {
                *error = "broken on purpose";
                return nullptr;
            }
        };
        return std::make_unique<Refused>();
    }
};

TEST_F(City, HomeToAMissingOrBrokenSelectionLeavesNoCoverAndNoPause) {
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "broken");
        PartialSource partial;
        (missing ? partial.missing : partial.broken) = "Selection";
        engine.setSceneSource(&partial);
        start();
        gm->Pause();
        ASSERT_TRUE(engine.paused());
        gm->Home();
        engine.frame(kFrame);  // a broken file is refused at the end of this frame
        engine.frame(kFrame);
        EXPECT_EQ(gm, GameManager::Instance());  // same scene
        EXPECT_FALSE(engine.paused());
        EXPECT_FALSE(gm->gamePause);
        EXPECT_FALSE(gm->PauseDialogue->activeInHierarchy());
        EXPECT_EQ(engine.scene()->find("Loading"), nullptr);
        engine.setSceneSource(&source);
    }
}

TEST_F(City, NextRaisesTheStoredLevelUpToTheLastOneAndAfterItGoesToTheHub) {
    struct Case {
        int stored, expected, played;  // played 0: the hub, after the last level
    };
    // The city has thirty levels, and its level 20 leads back to the hub too; a stored number
    // already outside the list is not pushed further.
    for (const Case c : {Case{3, 4, 4}, Case{9, 10, 10}, Case{15, 16, 16}, Case{20, 21, 0}, Case{29, 30, 30},
                         Case{30, 30, 0}, Case{99, 99, 1}}) {
        SCOPED_TRACE(c.stored);
        prefs().setInt("Level", c.stored);
        start();
        ASSERT_EQ(gm->Levels.size(), 30u);
        gm->Next();
        EXPECT_EQ(prefs().getInt("Level", 0), c.expected);
        engine.frame(kFrame);  // the next scene is loaded
        if (c.played == 0) {
            EXPECT_EQ(engine.scene()->name(), "Selection");
            continue;
        }
        EXPECT_EQ(engine.scene()->name(), "Game Play City");
        gm = GameManager::Instance();
        EXPECT_EQ(gm->levelNo, c.played);
    }
}

// The scenery behaviours as the shipped levels use them: the HUD's tip comes, goes and is cleared
// away, the rain falls where the car is, and the village lane's leaf piles and paper sack give way.
std::vector<SceneObject*> objectsNamed(const Scene& s, const std::string& name) {
    std::vector<SceneObject*> out;
    std::vector<SceneObject*> todo(s.roots().begin(), s.roots().end());
    while (!todo.empty()) {
        SceneObject* o = todo.back();
        todo.pop_back();
        if (o->name() == name) out.push_back(o);
        for (SceneObject* c : o->children()) todo.push_back(c);
    }
    return out;
}

TEST_F(City, TheVillageLaneGivesWayAndTheHudTipComesAndGoes) {
    prefs().setString("Mode", "Villagemode");
    prefs().setString("Weather", "Raining");
    prefs().setInt("Level", 3);
    start(true, "Game Play village");
    Scene& s = *engine.scene();
    SceneObject* tip = s.find("/HUD/Driving Tips/Driving Tip");
    ASSERT_NE(tip, nullptr);
    EXPECT_FALSE(tip->activeSelf());
    runThrough(2.0f);
    EXPECT_TRUE(tip->activeSelf()) << "the tip shows 1.5 s in";
    runThrough(6.0f);
    EXPECT_FALSE(tip->activeSelf()) << "and hides itself 6 s later";
    run(82.0f);
    ASSERT_TRUE(gm->ended());
    EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Complete);
    EXPECT_EQ(gm->vehicle->GetComponent<Vehicle>()->count, 0) << "a pile or the sack counted as a bump";
    int piles = 0;
    for (SceneObject* o : objectsNamed(s, "Leaf Pile")) {
        ++piles;
        EXPECT_FALSE(o->activeSelf()) << "the car drove through it";
    }
    EXPECT_EQ(piles, 2);
    EXPECT_TRUE(objectsNamed(s, "Paper Sack").empty()) << "the sack is gone for good";
    SceneObject* rain = s.findIncludingInactive("Rain");
    ASSERT_NE(rain, nullptr);
    EXPECT_TRUE(rain->activeInHierarchy());
    EXPECT_LT(glm::distance(rain->position(), gm->vehicle->position()), 0.01f);
    runThrough(25.0f);
    EXPECT_TRUE(objectsNamed(s, "Driving Tips").empty()) << "cleared away after 30 s";
}

TEST_F(City, TheCityDressingFollowsTheLevel) {
    struct Case {
        int level;
        const char* sky;
        bool rain, snow;
        const char* groundTexture;
    };
    for (const Case c :
         {Case{1, "Day Sky", false, false, "asphalt.png"}, Case{3, "Rain Sky", true, false, "land.png"},
          Case{4, "Snow Sky", false, true, "frozen.png"}, Case{5, "Day Sky", false, false, "snow.png"},
          Case{6, "Night Sky", false, false, "paving.png"}, Case{7, "Snow Sky", false, true, "frozen.png"},
          Case{8, "Rain Sky", true, false, "land.png"}, Case{9, "Snow Sky", false, false, "frozen.png"},
          Case{10, "Day Sky", false, false, "asphalt.png"}, Case{11, "Snow Sky", false, true, "paving.png"},
          Case{12, "Day Sky", false, false, "snow.png"}, Case{13, "Day Sky", false, true, "paving.png"},
          Case{14, "Night Sky", false, false, "asphalt.png"},
          Case{15, "Snow Sky", false, true, "frozen.png"}}) {
        SCOPED_TRACE(c.level);
        material("Ground")->mainTexture = "asphalt.png";
        prefs().setInt("Level", c.level);
        start();
        engine.frame(kFrame);
        EXPECT_EQ(Environment::current(*engine.scene())->skybox->name, c.sky);
        EXPECT_EQ(gm->rainParticles->activeSelf(), c.rain);
        EXPECT_EQ(gm->snowParticles->activeSelf(), c.snow);
        EXPECT_EQ(material("Ground")->mainTexture, c.groundTexture);
        // Up to level 9 the intro plays first and the car comes after it; later levels start at once.
        const bool intro = c.level <= 9;
        EXPECT_EQ(engine.scene()->find("Intro " + std::to_string(c.level)) != nullptr, intro);
        if (intro) {
            EXPECT_FALSE(gm->vehicle->activeSelf());
        } else {
            engine.frame(kFrame);
            EXPECT_TRUE(gm->vehicle->activeSelf());
        }
    }
}

TEST(GameManagerInstance, ASceneWithoutOneGetsAnIdleManager) {
    registerAllComponents();
    installPrefs(PreferenceStore::openInMemory());
    Engine engine;
    engine.setScene(std::make_unique<Scene>("Empty"));
    GameManager* gm = GameManager::Instance();
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(gm->object().name(), "gameManager");
    engine.runFrames(10, kFrame);  // nothing to run, nothing indexed
    EXPECT_FALSE(gm->ended());
    EXPECT_EQ(GameManager::Instance(), gm);
    installPrefs(nullptr);
}

TEST(LevelData, LevelsWithoutASpawnPointOrABayAreRefusedByName) {
    registerAllComponents();
    const auto load = [](const char* levels) {
        return buildScene(Json::parse(std::string(R"({"sections": {"levels": {"levels": [)") + levels +
                                      "]}}, \"objects\": []}"),
                          "city.json", "City");
    };
    auto noSpawn = load(R"({"name": "Level 7", "id": "l7", "bay": [0, 10]})");
    ASSERT_EQ(noSpawn.errors.size(), 1u);
    EXPECT_EQ(noSpawn.errors[0], "city.json: levels: Level 7: no spawn point");
    auto noBay = load(R"({"name": "Level 8", "id": "l8", "spawn": [0, -10, 0]})");
    ASSERT_EQ(noBay.errors.size(), 1u);
    EXPECT_EQ(noBay.errors[0], "city.json: levels: Level 8: no bay or finish line");
    auto badObstacle = load(
        R"({"name": "Level 9", "id": "l9", "spawn": [0, 0], "bay": [0, 9], "obstacles": [{"type": "lava", "at": [1, 1]}]})");
    ASSERT_EQ(badObstacle.errors.size(), 1u);
    EXPECT_NE(badObstacle.errors[0].find("Level 9: obstacles[0]: unknown obstacle type \"lava\""),
              std::string::npos);
    // A level object written by hand without its LevelManager is refused by the game manager.
    auto r = buildScene(Json::parse(R"({"objects": [{"name": "Level 1", "id": "l1", "active": false},
        {"name": "GM", "components": [{"type": "GameManager", "Levels": ["l1"]}]}]})"),
                        "hand.json", "Hand");
    ASSERT_EQ(r.errors.size(), 2u) << r.message();
    EXPECT_NE(r.errors[0].find("Levels[0] (Level 1) has no LevelManager"), std::string::npos);
    EXPECT_NE(r.errors[1].find("Levels[0] (Level 1) has no parking bay"), std::string::npos);
}

}  // namespace
}  // namespace ts
