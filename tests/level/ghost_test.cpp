// The ghost car: its track is thinned from the run track, kept beside the best replay, shown only
// when chosen, drives over the live car in a run that repeats the best, and is never solid.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "../progress/temp_dir.h"
#include "app/components.h"
#include "level/game_manager.h"
#include "level/ghost.h"
#include "level/replay_recorder.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/input/input_script.h"
#include "platform/physics/bodies.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/prefs/prefs.h"
#include "platform/render/drawables.h"
#include "platform/ui/ui.h"
#include "progress/preference_keys.h"
#include "replay_fixture.h"
#include "support/scene_test.h"

namespace ts {
namespace {

// Checks the ghost car from its data up to a level in play. The first tests thin hand-made run
// tracks and follow one ghost file through a series of saves. The level tests share a fixture:
// drive() plays a scripted run and keeps its replay and encoded ghost, replay() starts that run
// again in a new engine with or without the ghost on disk, and playTo() steps the playback to a
// chosen frame. drive() has to come first, since replay() works from what it left in the fixture.
constexpr float kFrame = 1.0f / 60.0f;

// ---- the track of a run ------------------------------------------------------------------------

TEST(GhostOfRun, ThinsTheRunTrackToItsIntervalKeepingTheWheels) {
    // 27 poses at steps 100 to 126, so the track does not begin at step 0 and its times must count
    // from its first pose. The body moves one unit along x per step and the wheel one unit along
    // -z, which makes each expected value readable as a step count.
    RunTrack run;
    for (std::int64_t i = 0; i <= 26; ++i)
        run.addPose(100 + i, {{static_cast<float>(i), 0, 0}, glm::quat(1, 0, 0, 0), 0.0f},
                    {Pose{{0, 0, static_cast<float>(-i)}, glm::quat(1, 0, 0, 0)}});
    // At 0.02 s a step, a tenth of a second is 5 steps. Poses 0, 5, 10, 15, 20 and 25 stay, and
    // the last one, 26, falls between samples and is dropped.
    const auto t = ghostOfRun(run, 0.02f);
    ASSERT_TRUE(t);
    EXPECT_FLOAT_EQ(t->interval, 0.1f);
    ASSERT_EQ(t->body.size(), 6u) << "steps 0, 5 .. 25";
    EXPECT_EQ(t->wheelCount, 1u);
    EXPECT_FLOAT_EQ(t->body[3].position.x, 15.0f);
    // 0.13 s lies 0.3 of the way from sample 1 (x = 5) to sample 2 (x = 10), so 5 + 0.3 * 5 = 6.5.
    // The wheel gives the same number with its sign turned.
    EXPECT_NEAR(t->bodyAt(0.13f).position.x, 6.5f, 1e-4f);
    EXPECT_NEAR(t->wheelAt(0.13f, 0).position.z, -6.5f, 1e-4f);
    // Another step length keeps the rate near a tenth of a second.
    EXPECT_NEAR(ghostOfRun(run, 1.0f / 60.0f)->interval, 0.1f, 1e-6f);
    // A run without poses gives no track at all, not an empty one.
    EXPECT_FALSE(ghostOfRun(RunTrack{}, 0.02f));
}

TEST(GhostOfRun, ARunLongerThanTheTrackKeepsGetsNoGhost) {
    // Ten poses more than the track can hold, so the earliest ones are no longer there when the
    // ghost is asked for.
    RunTrack run;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(RunTrack::kMaxPoses) + 10; ++i)
        run.addPose(i, {}, {});
    EXPECT_FALSE(ghostOfRun(run, 0.02f)) << "its start is gone: a ghost would start mid-run";
}

// ---- kept with the best run --------------------------------------------------------------------

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& p) {
    // A file that can't be read comes back as no bytes, so comparing it with a real ghost fails
    // the test instead of stopping it.
    const auto text = readWholeFile(p);
    return text ? std::vector<std::uint8_t>(text->begin(), text->end()) : std::vector<std::uint8_t>{};
}

TEST(GhostStore, TheGhostGoesBesideTheBestRunAndOnlyThere) {
    test::TempDir dir;
    const auto folder = dir / "replays";
    const auto ghostFile = bestGhostFile(folder, "CityMode", 3);
    GhostTrack a;
    // Two poses are enough for a track. The second ghost differs only in where its last pose lies,
    // so the bytes in the file tell which of the two was stored.
    a.body = {{}, {{1, 0, 0}, glm::quat(1, 0, 0, 0)}};
    GhostTrack b = a;
    b.body[1].position.x = 2.0f;
    const auto ghostA = encodeGhost(a), ghostB = encodeGhost(b);
    Replay run;
    run.version = std::string(replayGameVersion());
    run.mode = "CityMode";
    run.level = 3;
    run.result = RunResult::Complete;
    run.timeTaken = 40;
    ReplayStore store(folder);

    Replay failed = run;
    failed.result = RunResult::Fail;
    // Each save is flushed before the disk is looked at, and the steps build on each other:
    // failed, 40 s with A, 41 s with B, 30 s with B, 20 s with none.
    store.save(failed, ghostA);
    store.flush();
    EXPECT_FALSE(std::filesystem::exists(ghostFile)) << "a run not completed is no best";

    store.save(run, ghostA);
    store.flush();
    EXPECT_EQ(fileBytes(ghostFile), ghostA);
    EXPECT_EQ(ghostFile.filename(), "best-CityMode-3.tsghost");

    Replay slower = run;
    slower.timeTaken = 41;
    store.save(slower, ghostB);
    store.flush();
    EXPECT_EQ(fileBytes(ghostFile), ghostA) << "the ghost stays with the best";

    Replay faster = run;
    faster.timeTaken = 30;
    store.save(faster, ghostB);
    store.flush();
    EXPECT_EQ(fileBytes(ghostFile), ghostB);

    // The new best has no ghost bytes. Keeping the file would pair the 20 s run with the ghost of
    // the 30 s one.
    faster.timeTaken = 20;
    store.save(faster, {});
    store.flush();
    EXPECT_FALSE(std::filesystem::exists(ghostFile)) << "a best without a track leaves no older ghost";
    EXPECT_EQ(store.lastProblem(), "");
}

// ---- in a level --------------------------------------------------------------------------------

struct GhostLevel : test::RunFolderTest {
    void freshPrefs() {
        installPrefs(PreferenceStore::openInMemory());
        prefs().setString(keys::Mode, keys::CityMode);
        prefs().setInt(keys::Level, 2);
    }

    // Level 2 of the city from its drive script (it bumps a parked car and parks), recorded as the
    // game records every run, with the ghost track the recorder hands over.
    void drive() {
        freshPrefs();
        Engine engine;
        engine.setSceneSource(&source);
        // The callback names the recorder it is being passed to. That works because it runs only
        // later, when a run is finished and the recorder is fully built.
        ReplayRecorder recorder(engine, [&](const Replay& r) {
            run = r;
            ghost = recorder.lastGhost();
        });
        auto built = loadSceneFile(source.pathOf("Game Play City"), "Game Play City");
        ASSERT_TRUE(built.errors.empty()) << built.message();
        engine.setScene(std::move(built.scene));
        InputScriptPlayer player = test::cityLevel2Drive();
        // At most 2400 frames, which is 40 s. Recording must already be on after setScene, or the
        // loop would end before its first frame.
        for (int i = 0; i < 60 * 40 && recorder.recording(); ++i) {
            player.feed(engine);
            engine.frame(kFrame);
        }
        ASSERT_EQ(run.result, RunResult::Complete);
        ASSERT_FALSE(ghost.empty());
    }

    // The recorded run played again in `engine`, with its ghost stored as the best when `best`, and
    // "Ghost" set to `choice` (the player's own preferences are the run's).
    void replay(Engine& engine, std::optional<ReplayPlayer>& player, bool best,
                std::string_view choice = {}) {
        // A copy, because the player takes its replay by move and one recorded run may be played
        // several times in a test.
        Replay again = run;
        // The choice travels among the replay's own preferences. With no choice the key is not
        // added, and the ghost stays at its default.
        if (!choice.empty())
            again.prefs.push_back({std::string(keys::Ghost), PrefType::String, 0, std::string(choice)});
        player.emplace(std::move(again));
        const auto scratch = dir / "scratch";
        std::filesystem::create_directories(scratch / "replays");
        const auto file = bestGhostFile(scratch / "replays", "CityMode", 2);
        // The folder is shared by all calls in a test, so a ghost from an earlier call must not
        // count as this one's best.
        std::filesystem::remove(file);
        // The inner block closes the stream, so the whole file is written before the level starts.
        if (best) {
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(ghost.data()),
                      static_cast<std::streamsize>(ghost.size()));
        }
        freshPrefs();
        std::string why;
        engine.setSceneSource(&source);
        ASSERT_TRUE(player->start(engine, source, scratch, &why)) << why;
    }

    // `frame` is a total and not a number of steps: `at` belongs to the caller and carries on
    // between calls, so 160 followed by 500 plays 340 more frames.
    static void playTo(std::optional<ReplayPlayer>& player, Engine& engine, int frame, int& at) {
        for (; at < frame; ++at) {
            const auto dt = player->next(engine);
            ASSERT_TRUE(dt);
            engine.frame(*dt);
            player->frameDone(engine);
        }
    }

    JsonSceneSource source{gameDataFolder() / "scenes"};
    Replay run;
    std::vector<std::uint8_t> ghost;
};

// Looked up anew on each call, since a restart replaces the scene and a kept reference would point
// into the old one.
Ghost& ghostOf(Engine& engine) {
    Ghost* g = engine.scene()->findComponent<Ghost>(true);
    EXPECT_NE(g, nullptr);
    return *g;
}

// The live car's drawn parts, as the stand-in copied them.
std::vector<MeshRenderer*> liveParts() {
    // Hidden or disabled parts are left out. The order matters too, as the copies are compared
    // with these index by index.
    std::vector<MeshRenderer*> out;
    for (MeshRenderer* m : GameManager::Instance()->vehicle->GetComponentsInChildren<MeshRenderer>())
        if (m->isActiveAndEnabled()) out.push_back(m);
    return out;
}

TEST_F(GhostLevel, OffByDefaultNothingIsBuiltEvenWithABestRunStored) {
    drive();
    Engine engine;
    std::optional<ReplayPlayer> player;
    replay(engine, player, true);
    int at = 0;
    playTo(player, engine, 300, at);
    EXPECT_EQ(ghostChoice(), GhostChoice::Off);
    EXPECT_FALSE(ghostOf(engine).shown());
    EXPECT_FALSE(ghostOf(engine).track());
    // Looks among inactive objects as well, so a car that was built and merely hidden would fail
    // here.
    EXPECT_EQ(engine.scene()->findIncludingInactive("Ghost Car"), nullptr);
}

// The best run played again: its ghost covers the live car all the way, part for part, and the
// playback ends exactly as the run did.
TEST_F(GhostLevel, TheBestRunsGhostDrivesOverTheSameRunAndChangesNothing) {
    drive();
    Engine engine;
    std::optional<ReplayPlayer> player;
    replay(engine, player, true, keys::GhostBest);
    int at = 0;
    glm::vec3 first{0.0f};
    for (int frame : {160, 500, 760, 1000}) {  // the car comes in at frame 152
        SCOPED_TRACE(frame);
        playTo(player, engine, frame, at);
        Ghost& g = ghostOf(engine);
        ASSERT_TRUE(g.shown());
        const auto copies = g.standIn().renderers();
        const auto live = liveParts();
        ASSERT_EQ(copies.size(), live.size());
        ASSERT_FALSE(copies.empty());
        for (std::size_t i = 0; i < copies.size(); ++i) {
            // A small distance is allowed because the ghost is interpolated between samples a
            // tenth of a second apart, while the live car has its exact pose.
            EXPECT_LT(glm::distance(copies[i]->object().position(), live[i]->object().position()), 0.03f)
                << live[i]->object().path();
        }
        // Kept to show later that the pair moved: two cars standing still would also match.
        if (frame == 160) first = copies[0]->object().position();
        if (frame == 1000) {
            EXPECT_GT(glm::distance(copies[0]->object().position(), first), 5.0f) << "it drove";
        }
    }
    while (!player->finished()) playTo(player, engine, at + 1, at);
    EXPECT_EQ(player->mismatch(engine), "");
}

TEST_F(GhostLevel, TheGhostIsOnlyDrawnSeeThroughWithoutShadow) {
    drive();
    Engine engine;
    std::optional<ReplayPlayer> player;
    replay(engine, player, true, keys::GhostBest);
    int at = 0;
    playTo(player, engine, 200, at);
    SceneObject* car = ghostOf(engine).standIn().root();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->parent(), nullptr) << "not under the live car, which would carry it";
    EXPECT_TRUE(car->GetComponentsInChildren<Collider>().empty());
    EXPECT_TRUE(car->GetComponentsInChildren<Rigidbody>().empty());
    const auto parts = car->GetComponentsInChildren<MeshRenderer>();
    ASSERT_FALSE(parts.empty());
    for (MeshRenderer* m : parts) {
        EXPECT_LT(m->alpha, 1.0f);
        EXPECT_FALSE(m->castShadows);
        for (const MaterialPtr& mat : m->materials)
            for (const MeshRenderer* l : liveParts()) {
                // Compares the material handles themselves, each ghost part against each live
                // part. A shared material would carry the ghost's look over to the live car.
                for (const MaterialPtr& own : l->materials) {
                    EXPECT_NE(mat, own) << "a live car's paint was tinted";
                }
            }
    }
}

// H while driving: without a best run it says so and the run goes on; with one it starts the level
// again against it, once, whatever the setting.
TEST_F(GhostLevel, RetryAgainstMyBestRestartsWithTheBestGhostOrSaysThereIsNone) {
    drive();
    for (bool best : {false, true}) {
        SCOPED_TRACE(best);
        Engine engine;
        std::optional<ReplayPlayer> player;
        replay(engine, player, best);
        int at = 0;
        playTo(player, engine, 300, at);
        ASSERT_TRUE(GameManager::Instance()->clockRunning());
        // Used only to notice that the scene was replaced, and never followed afterwards. From
        // here the test steps the engine itself and the playback no longer feeds it.
        Scene* before = engine.scene();
        engine.input().keyDown(Key::H);
        engine.frame(kFrame);
        engine.input().keyUp(Key::H);
        // Without a best run no new scene is expected, so the condition holds at once and the
        // checks below follow.
        ASSERT_TRUE(
            test::runFramesUntil(engine, 120, kFrame, [&] { return engine.scene() != before || !best; }));
        if (!best) {
            engine.frame(kFrame);
            EXPECT_EQ(engine.scene(), before);
            EXPECT_TRUE(test::objectNamed(engine, "Ghost Note").activeInHierarchy());
            EXPECT_EQ(test::componentOn<Text>(engine, "Ghost Note").text, "No best run of this level yet");
            EXPECT_FALSE(ghostOf(engine).shown());
            continue;
        }
        ASSERT_TRUE(test::runFramesUntil(engine, 600, kFrame, [&] { return ghostOf(engine).shown(); }));
        // The odd default shows that the key was never written, which reading back "off" could
        // not.
        EXPECT_EQ(prefs().getString(keys::Ghost, "unset"), "unset") << "the setting is left alone";
        // Once only: the next start follows the setting again.
        before = engine.scene();
        GameManager::Instance()->Restart();
        ASSERT_TRUE(test::runFramesUntil(engine, 120, kFrame, [&] { return engine.scene() != before; }));
        // The condition never holds, so this simply runs all 120 frames and its result is of no
        // interest.
        test::runFramesUntil(engine, 120, kFrame, [] { return false; });
        EXPECT_FALSE(ghostOf(engine).shown());
    }
}

// The same from the pause dialogue, for a player without keys.
TEST_F(GhostLevel, ThePauseDialoguesButtonRetriesAgainstTheBest) {
    drive();
    Engine engine;
    std::optional<ReplayPlayer> player;
    // The best is stored but no choice is set, so a ghost can appear only because of the button.
    replay(engine, player, true);
    int at = 0;
    playTo(player, engine, 300, at);
    GameManager::Instance()->Pause();
    // One frame passes between the pause and the tap on the dialogue's button.
    engine.frame(kFrame);
    Scene* before = engine.scene();
    ASSERT_TRUE(test::tapObject(engine, "Retry Against Best Button"));
    ASSERT_TRUE(test::runFramesUntil(engine, 120, kFrame, [&] { return engine.scene() != before; }));
    EXPECT_TRUE(test::runFramesUntil(engine, 600, kFrame, [&] { return ghostOf(engine).shown(); }));
}

}  // namespace
}  // namespace ts
