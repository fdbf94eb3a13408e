// A run recorded and played back ends exactly where it ended, with the same log; the store keeps the
// last runs and each level's best.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../progress/temp_dir.h"
#include "app/components.h"
#include "level/autopilot.h"
#include "level/game_manager.h"
#include "level/replay_recorder.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/input/input_script.h"
#include "platform/prefs/prefs.h"
#include "progress/vehicle_file.h"
#include "replay_fixture.h"
#include "support/scene_test.h"

namespace ts {
namespace {

// Frames of uneven length, as a window's clock gives them.
float frameLength(int i) {
    constexpr float lengths[] = {1.0f / 60.0f, 1.0f / 45.0f, 1.0f / 90.0f, 1.0f / 60.0f, 0.03f};
    return lengths[i % 5];
}

struct Recorded {
    Replay replay;
    std::vector<std::string> log;
    int runs = 0;
};

struct ReplayTest : test::RunFolderTest {
    // Plays a level with the recorder on; `autopilotAt` -1 adds the autopilot before the scene
    // starts, n >= 0 at the end of frame n, and below -1 not at all (the script drives).
    Recorded record(const std::string& scene, const std::string& mode, int level, int autopilotAt,
                    const std::string& script = "", bool inFrameEnd = false) {
        Recorded out;
        installPrefs(PreferenceStore::openInMemory());
        prefs().setString("Mode", mode);
        prefs().setInt("Level", level);
        prefs().setInt("Cash", 1234);
        Engine engine;
        engine.setSceneSource(&source);
        LogCapture log;
        // As the command line adds it to a level reached from the menus: in a frame-end hook that
        // runs before the recorder's.
        int frames = 0;
        engine.addFrameEndHook([&] {
            if (inFrameEnd && frames++ == autopilotAt)
                engine.scene()->createObject("Autopilot").AddComponent<Autopilot>();
        });
        ReplayRecorder recorder(engine, [&](const Replay& r) {
            out.replay = r;
            ++out.runs;
        });
        auto built = loadSceneFile(source.pathOf(scene), scene);
        EXPECT_TRUE(built.errors.empty()) << built.message();
        if (autopilotAt == -1) built.scene->createObject("Autopilot").AddComponent<Autopilot>();
        engine.setScene(std::move(built.scene));
        std::optional<InputScriptPlayer> player;
        if (!script.empty()) {
            std::string why;
            auto parsed = parseInputScript(script, &why);
            EXPECT_TRUE(parsed) << why;
            player.emplace(std::move(*parsed));
        }
        for (int i = 0; i < 120 * 60 && out.runs == 0; ++i) {
            if (player) player->feed(engine);
            engine.frame(frameLength(i));
            if (!inFrameEnd && i == autopilotAt)
                engine.scene()->createObject("Autopilot").AddComponent<Autopilot>();
        }
        out.log = log.lines();
        return out;
    }

    Recorded play(const Replay& replay) {
        Recorded out;
        installPrefs(PreferenceStore::openInMemory());
        prefs().setInt("Cash", 5);  // the player's own value, which the playback must not see
        Engine engine;
        engine.setSceneSource(&source);
        LogCapture log;
        ReplayPlayer player(replay);
        std::string why;
        EXPECT_TRUE(player.start(engine, source, dir / "scratch", &why)) << why;
        EXPECT_EQ(prefs().getInt("Cash", 0), 1234);
        player.playRest(engine);
        EXPECT_EQ(player.mismatch(engine), "");
        readRunResult(*engine.scene(), out.replay);
        out.log = log.lines();
        return out;
    }

    // Through the file and back, then played: the same result, time and log.
    void playsBackTheSame(const Recorded& run) {
        const auto read = decodeReplay(encodeReplay(run.replay), replayGameVersion());
        ASSERT_TRUE(read.replay) << read.error;
        const Recorded again = play(*read.replay);
        EXPECT_EQ(again.replay.result, run.replay.result);
        EXPECT_EQ(again.replay.timeTaken, run.replay.timeTaken);
        EXPECT_EQ(again.log, run.log);
    }

    JsonSceneSource source{gameDataFolder() / "scenes"};
};

TEST_F(ReplayTest, AKeyboardRunOnAnUnevenClockPlaysBackBitForBit) {
    const Recorded run =
        record("Game Play City", "CityMode", 2, -2, test::levelTestFile("city_level2_drive.txt"));
    ASSERT_EQ(run.runs, 1);
    EXPECT_EQ(run.replay.result, RunResult::Complete);
    EXPECT_FALSE(run.replay.autopilotFrame);
    EXPECT_GT(run.replay.frames.size(), 100u);
    playsBackTheSame(run);
}

struct AutopilotRun {
    const char* scene;
    const char* mode;
    int level;
    int autopilotAt;
    bool inFrameEnd = false;
};

struct ReplayAutopilot : ReplayTest, ::testing::WithParamInterface<AutopilotRun> {};

TEST_P(ReplayAutopilot, TheAutopilotsRunPlaysBackWithTheSameEndAndLog) {
    const AutopilotRun& p = GetParam();
    const Recorded run = record(p.scene, p.mode, p.level, p.autopilotAt, "", p.inFrameEnd);
    ASSERT_EQ(run.runs, 1);
    EXPECT_EQ(run.replay.result, RunResult::Complete);
    ASSERT_TRUE(run.replay.autopilotFrame);
    EXPECT_EQ(*run.replay.autopilotFrame, p.autopilotAt);
    const Recorded again = play(run.replay);
    EXPECT_EQ(again.log, run.log);
}

INSTANTIATE_TEST_SUITE_P(Levels, ReplayAutopilot,
                         ::testing::Values(AutopilotRun{"Game Play City", "CityMode", 1, -1},
                                           AutopilotRun{"Game Play City", "CityMode", 14, 0},
                                           AutopilotRun{"Game Play village", "Villagemode", 10, 0, true},
                                           AutopilotRun{"Game Play Town", "Twonmode", 12, -1}),
                         [](const auto& info) {
                             return std::string(info.param.mode) + "_" + std::to_string(info.param.level);
                         });

// What the advert overlay does over a windowed game: between frames it holds the game and takes
// the frame's input. The playback must hold and drop the same frames, or the car would drive on
// through the hold and the Escape meant for the advert would pause the level.
TEST_F(ReplayTest, AnAdvertHoldingTheGameAndTakingItsInputPlaysBackTheSame) {
    installPrefs(PreferenceStore::openInMemory());
    prefs().setString("Mode", "CityMode");
    prefs().setInt("Level", 2);
    prefs().setInt("Cash", 1234);
    Recorded run;
    {
        Engine engine;
        engine.setSceneSource(&source);
        LogCapture log;
        ReplayRecorder recorder(engine, [&](const Replay& r) {
            run.replay = r;
            ++run.runs;
        });
        auto built = loadSceneFile(source.pathOf("Game Play City"), "Game Play City");
        ASSERT_TRUE(built.errors.empty()) << built.message();
        engine.setScene(std::move(built.scene));
        InputScriptPlayer player = test::cityLevel2Drive();
        GameManager* gm = GameManager::Instance();
        glm::vec3 heldAt{0.0f};
        for (int i = 0; i < 130 * 60 && run.runs == 0; ++i) {
            player.feed(engine);
            const bool advert = i >= 300 && i < 390;  // mid-drive, the gas held
            if (i == 300) heldAt = gm->vehicle->position();
            if (advert) {
                if (i == 320) engine.input().keyDown(Key::Escape);
                if (i == 321) engine.input().keyUp(Key::Escape);
                engine.input().dropFrame();
            }
            engine.setPaused(advert);
            engine.frame(1.0f / 60.0f);
            if (i == 389) {
                EXPECT_EQ(gm->vehicle->position(), heldAt) << "the car moved while held";
                EXPECT_FALSE(gm->gamePause) << "the advert's Escape reached the game";
            }
        }
        run.log = log.lines();
    }
    ASSERT_EQ(run.runs, 1);
    playsBackTheSame(run);
}

TEST_F(ReplayTest, LeavingALevelEndsItsRunAsAbandoned) {
    installPrefs(PreferenceStore::openInMemory());
    prefs().setString("Mode", "CityMode");
    Engine engine;
    engine.setSceneSource(&source);
    std::vector<Replay> runs;
    ReplayRecorder recorder(engine, [&](const Replay& r) { runs.push_back(r); });
    auto built = loadSceneFile(source.pathOf("Game Play City"), "Game Play City");
    engine.setScene(std::move(built.scene));
    EXPECT_TRUE(recorder.recording());
    for (int i = 0; i < 10; ++i) engine.frame(1.0f / 60.0f);
    ASSERT_TRUE(engine.LoadScene("Selection"));
    engine.frame(1.0f / 60.0f);  // the change happens at this frame's end
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].result, RunResult::Abandoned);
    EXPECT_EQ(runs[0].frames.size(), 11u);
    EXPECT_FALSE(recorder.recording()) << "the hub is no level";
}

TEST_F(ReplayTest, QuittingInTheMiddleOfALevelKeepsItsRunAsAbandoned) {
    installPrefs(PreferenceStore::openInMemory());
    prefs().setString("Mode", "CityMode");
    Engine engine;
    std::vector<Replay> runs;
    {
        ReplayRecorder recorder(engine, [&](const Replay& r) { runs.push_back(r); });
        auto built = loadSceneFile(source.pathOf("Game Play City"), "Game Play City");
        engine.setScene(std::move(built.scene));
        for (int i = 0; i < 5; ++i) engine.frame(1.0f / 60.0f);
        EXPECT_TRUE(runs.empty());
    }
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].result, RunResult::Abandoned);
    EXPECT_EQ(runs[0].frames.size(), 5u);
}

// A first run has no "Mode" stored; the game manager plays the city then, and its best must be
// kept as the city's ("best-CityMode-1"), not as "best--1".
TEST_F(ReplayTest, ARunWithNoStoredModeIsKeptAsTheCitysAsItIsPlayed) {
    installPrefs(PreferenceStore::openInMemory());
    Engine engine;
    std::vector<Replay> runs;
    {
        ReplayRecorder recorder(engine, [&](const Replay& r) { runs.push_back(r); });
        auto built = loadSceneFile(source.pathOf("Game Play City"), "Game Play City");
        engine.setScene(std::move(built.scene));
        engine.frame(1.0f / 60.0f);
    }
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].mode, "CityMode");
    EXPECT_EQ(ReplayStore(dir / "replays").bestFile(runs[0].mode, runs[0].level).filename(),
              "best-CityMode-1.tsreplay");
}

TEST_F(ReplayTest, TheStoreKeepsTheLastTwentyRunsAndEachLevelsBest) {
    const auto folder = dir / "replays";
    {
        ReplayStore store(folder);
        for (int i = 0; i < 25; ++i) {
            Replay r;
            r.version = std::string(replayGameVersion());
            r.mode = "CityMode";
            r.level = 3;
            r.result = i % 2 ? RunResult::Complete : RunResult::Fail;
            r.timeTaken = i == 9 ? 10 : 50 - i;  // run 10 is the best; the failed ones are quicker still
            if (i == 0) r.timeTaken = 1;
            store.save(r);
        }
        store.flush();
        EXPECT_EQ(store.lastProblem(), "");
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 21u);
    EXPECT_EQ(names.front(), "best-CityMode-3.tsreplay");
    EXPECT_EQ(names[1], "run-000006.tsreplay");
    EXPECT_EQ(names.back(), "run-000025.tsreplay");
    const auto best = readWholeFile(folder / "best-CityMode-3.tsreplay");
    ASSERT_TRUE(best);
    const auto read = decodeReplay(
        std::span(reinterpret_cast<const std::uint8_t*>(best->data()), best->size()), replayGameVersion());
    ASSERT_TRUE(read.replay) << read.error;
    EXPECT_EQ(read.replay->timeTaken, 10);
    // A new store goes on numbering after the runs it finds, and knows the best it finds.
    ReplayStore later(folder);
    Replay slower;
    slower.version = std::string(replayGameVersion());
    slower.mode = "CityMode";
    slower.level = 3;
    slower.result = RunResult::Complete;
    slower.timeTaken = 11;
    later.save(slower);
    later.flush();
    EXPECT_TRUE(std::filesystem::exists(folder / "run-000026.tsreplay"));
    EXPECT_FALSE(std::filesystem::exists(folder / "run-000006.tsreplay"));
    EXPECT_EQ(readWholeFile(folder / "best-CityMode-3.tsreplay"), best);
}

TEST_F(ReplayTest, AReplayThatCannotBeWrittenIsReportedAndNothingStalls) {
    std::ofstream(dir / "blocked") << "a file where the folder should be";
    ReplayStore store(dir / "blocked");
    LogCapture log;
    Replay r;
    r.version = std::string(replayGameVersion());
    store.save(r);
    store.flush();
    EXPECT_NE(store.lastProblem(), "");
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back().rfind("Replay not saved: ", 0), 0u) << log.lines().back();
}

}  // namespace
}  // namespace ts
