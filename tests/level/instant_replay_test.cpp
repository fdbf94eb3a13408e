// The instant replay: the track it keeps of a run, the viewer over the paused game, and that using it
// changes nothing of the run, live or played back from its recording.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "../progress/temp_dir.h"
#include "app/components.h"
#include "level/game_manager.h"
#include "level/instant_replay.h"
#include "level/level_complete.h"
#include "level/replay_recorder.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/input/input_script.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/prefs/prefs.h"
#include "platform/render/camera.h"
#include "platform/render/drawables.h"
#include "platform/ui/ui.h"
#include "replay_fixture.h"
#include "support/scene_test.h"

namespace ts {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// ---- the track ---------------------------------------------------------------------------------

TrackPose at(float x, float t) {
    return {{x, 0.0f, 0.0f}, glm::quat(1, 0, 0, 0), t};
}

TEST(RunTrack, PosesBetweenStepsAreMixedAndReadsOutsideAreClamped) {
    RunTrack track;
    const Pose w0{{1, 0, 0}, glm::quat(1, 0, 0, 0)}, w1{{3, 0, 0}, glm::angleAxis(1.0f, glm::vec3(0, 1, 0))};
    track.addPose(7, at(0.0f, 1.0f), {w0});
    track.addPose(8, at(2.0f, 1.02f), {w1});
    EXPECT_EQ(track.firstStep(), 7);
    EXPECT_EQ(track.lastStep(), 8);
    EXPECT_FLOAT_EQ(track.poseAt(7.25).position.x, 0.5f);
    EXPECT_FLOAT_EQ(track.poseAt(7.25).time, 1.005f);
    EXPECT_FLOAT_EQ(track.wheelAt(7.5, 0).position.x, 2.0f);
    EXPECT_NEAR(glm::angle(track.wheelAt(7.5, 0).rotation), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(track.poseAt(3.0).position.x, 0.0f);
    EXPECT_FLOAT_EQ(track.poseAt(99.0).position.x, 2.0f);
    EXPECT_EQ(track.wheelAt(7.0, 1).position, glm::vec3(0.0f)) << "no such wheel";
}

TEST(RunTrack, AStepAgainReplacesItsPoseAndAGapOrOtherWheelsStartOver) {
    RunTrack track;
    track.addPose(0, at(0.0f, 0.0f), {});
    track.addPose(1, at(1.0f, 0.0f), {});
    track.addPose(1, at(5.0f, 0.0f), {});  // taken between steps, then by the step itself
    EXPECT_EQ(track.lastStep(), 1);
    EXPECT_FLOAT_EQ(track.poseAt(1.0).position.x, 5.0f);
    track.addPose(4, at(9.0f, 0.0f), {});
    EXPECT_EQ(track.firstStep(), 4);
    EXPECT_EQ(track.lastStep(), 4);
    track.addPose(5, at(9.0f, 0.0f), {Pose{}});
    EXPECT_EQ(track.firstStep(), 5);
    EXPECT_EQ(track.wheelCount(), 1u);
}

// The memory a run costs stays bounded: the oldest poses go, and the contacts they showed with them.
TEST(RunTrack, ALongRunKeepsTheLastFiveMinutesAndTheirContacts) {
    RunTrack track;
    const std::vector<Pose> wheels(4);
    const auto steps = static_cast<std::int64_t>(RunTrack::kMaxPoses) + 1000;
    std::size_t threeMinutes = 0;
    for (std::int64_t i = 0; i < steps; ++i) {
        track.addPose(i, at(static_cast<float>(i), 0.0f), wheels);
        if (i % 500 == 0) {
            TrackContact c;
            c.step = i;
            track.addContact(c);
        }
        if (i == 3 * 60 * 50) threeMinutes = track.bytes();
    }
    EXPECT_EQ(track.firstStep(), 1000);
    EXPECT_EQ(track.lastStep(), steps - 1);
    EXPECT_FLOAT_EQ(track.poseAt(1000.0).position.x, 1000.0f);
    ASSERT_FALSE(track.contacts().empty());
    EXPECT_EQ(track.contacts().front().step, 1000);
    EXPECT_LT(threeMinutes, 1400u * 1024u);
    EXPECT_LT(track.bytes(), 2200u * 1024u);
}

TEST(RunTrack, AContactWithAHugeMeshKeepsItsSimpleShapesOnly) {
    RunTrack track;
    TrackContact c;
    gfx::ColliderOverlay box, mesh;
    mesh.shape = gfx::ColliderShape::Mesh;
    mesh.triangles.assign(RunTrack::kMaxContactCorners + 3, glm::vec3(0.0f));
    c.car = {box};
    c.hit = {box, mesh};
    track.addContact(c);
    ASSERT_EQ(track.contacts().size(), 1u);
    EXPECT_EQ(track.contacts()[0].car.size(), 1u);
    ASSERT_EQ(track.contacts()[0].hit.size(), 1u);
    EXPECT_EQ(track.contacts()[0].hit[0].shape, gfx::ColliderShape::Box);
}

// ---- the viewer in a level ---------------------------------------------------------------------

struct InstantReplayLevel : test::RunFolderTest {
    void freshPrefs() {
        installPrefs(PreferenceStore::openInMemory());
        prefs().setString("Mode", "CityMode");
        prefs().setInt("Level", 2);
    }
    std::unique_ptr<Scene> city() {
        auto built = loadSceneFile(source.pathOf("Game Play City"), "Game Play City");
        EXPECT_TRUE(built.errors.empty()) << built.message();
        return std::move(built.scene);
    }

    // Level 2 of the city from its drive script (it bumps a parked car on the way and parks),
    // recorded as the game records every run.
    Replay drive() {
        freshPrefs();
        Engine engine;
        engine.setSceneSource(&source);
        Replay out;
        ReplayRecorder recorder(engine, [&](const Replay& r) { out = r; });
        engine.setScene(city());
        InputScriptPlayer player = test::cityLevel2Drive();
        for (int i = 0; i < 60 * 40 && recorder.recording(); ++i) {
            player.feed(engine);
            engine.frame(kFrame);
        }
        EXPECT_EQ(out.result, RunResult::Complete);
        return out;
    }

    JsonSceneSource source{gameDataFolder() / "scenes"};
};

InstantReplay& viewer(Engine& engine) {
    InstantReplay* r = engine.scene()->findComponent<InstantReplay>(true);
    EXPECT_NE(r, nullptr);
    return *r;
}

// What a window feeds for a key going down or up.
InputRecord keyRecord(Key k, bool down) {
    Input scratch;
    std::vector<InputRecord> fed;
    scratch.setTap([&](const InputRecord& r) { fed.push_back(r); });
    down ? scratch.keyDown(k) : scratch.keyUp(k);
    return fed.at(0);
}

// Each of `keys` down and up a frame later, `framesAfterEach` quiet frames after each.
std::vector<ReplayFrame> keyFrames(const std::vector<Key>& keys, int framesAfterEach) {
    std::vector<ReplayFrame> out;
    for (Key k : keys) {
        out.push_back({kFrame, {keyRecord(k, true)}});
        out.push_back({kFrame, {keyRecord(k, false)}});
        for (int i = 0; i < framesAfterEach; ++i) out.push_back({kFrame, {}});
    }
    return out;
}

void tap(Engine& engine, Key k) {
    engine.input().keyDown(k);
    engine.frame(kFrame);
    engine.input().keyUp(k);
    engine.frame(kFrame);
}

void padTap(Engine& engine, PadButton b) {
    engine.input().padDown(b);
    engine.frame(kFrame);
    engine.input().padUp(b);
    engine.frame(kFrame);
}

bool sameBits(const glm::vec3& a, const glm::vec3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

constexpr int kAfterTheBump = 760;  // the drive meets the parked car at frame 737

// Plays the first `frames` frames of a recorded run.
void playTo(ReplayPlayer& player, Engine& engine, int frames) {
    for (int i = 0; i < frames; ++i) {
        const auto dt = player.next(engine);
        ASSERT_TRUE(dt);
        engine.frame(*dt);
        player.frameDone(engine);
    }
}

std::vector<MeshRenderer*> drawnParts(const SceneObject& car, bool standIn) {
    std::vector<MeshRenderer*> out;
    for (MeshRenderer* m : car.GetComponentsInChildren<MeshRenderer>()) {
        bool copy = false;
        for (const SceneObject* o = &m->object(); o; o = o->parent())
            copy = copy || o->name() == "Replay Car";
        if (copy == standIn) out.push_back(m);
    }
    return out;
}

TEST_F(InstantReplayLevel, AfterABumpTheViewerStopsAtTheContactShowingBothShapesAndThePoint) {
    const Replay run = drive();
    freshPrefs();
    Engine engine;
    ReplayPlayer player(run);
    std::string why;
    ASSERT_TRUE(player.start(engine, source, dir / "scratch", &why)) << why;
    playTo(player, engine, kAfterTheBump);
    InstantReplay& r = viewer(engine);
    ASSERT_EQ(r.track().contacts().size(), 1u);
    const TrackContact bump = r.track().contacts().back();
    EXPECT_EQ(bump.other, "Parked Car");
    EXPECT_TRUE(bump.bump);
    ASSERT_FALSE(bump.car.empty());
    ASSERT_FALSE(bump.hit.empty());
    SceneObject& car = *GameManager::Instance()->vehicle;
    EXPECT_LT(glm::distance(bump.point, r.track().poseAt(static_cast<double>(bump.step)).position), 3.0f);

    // The prompt offers it; a tap opens it and everything stands still behind it.
    ASSERT_TRUE(test::objectNamed(engine, "Watch Again Prompt").activeInHierarchy());
    ASSERT_TRUE(test::tapObject(engine, "Watch Again Prompt"));
    ASSERT_TRUE(r.isOpen());
    EXPECT_TRUE(engine.paused());
    const glm::vec3 live = car.position();
    const double clock = engine.time().time;
    EXPECT_EQ(Camera::current(*engine.scene())->object().name(), "Replay Camera");
    const auto live_parts = drawnParts(car, false), copies = drawnParts(car, true);
    ASSERT_FALSE(copies.empty());
    EXPECT_EQ(copies.size(), live_parts.size());
    for (MeshRenderer* m : live_parts) EXPECT_FALSE(m->enabled()) << m->object().path();
    EXPECT_FALSE(test::objectNamed(engine, "HUD").GetComponent<Canvas>()->enabled());
    EXPECT_FALSE(test::objectNamed(engine, "Watch Again Prompt").activeInHierarchy());

    // It plays from before the bump, here at x0.5, and stops on the bump's step.
    tap(engine, Key::Num2);
    EXPECT_EQ(r.speed(), 0.5f);
    const double left = static_cast<double>(bump.step) - r.cursor();
    EXPECT_GT(left, 100.0) << "it starts a good while before";
    EXPECT_EQ(r.frozenContact(), nullptr);
    int frames = 0;
    ASSERT_TRUE(
        test::runFramesUntil(engine, 900, kFrame, [&] { return r.frozenContact() || (++frames, false); }));
    EXPECT_NEAR(frames, left / (kFrame * 0.5 / 0.02), 1.0);
    EXPECT_EQ(r.cursor(), static_cast<double>(bump.step));
    EXPECT_FALSE(r.playing());
    EXPECT_EQ(engine.time().time, clock);
    EXPECT_TRUE(sameBits(car.position(), live));
    EXPECT_EQ(test::componentOn<Text>(engine, "Replay Contact").text, "Bump: Parked Car");
    EXPECT_TRUE(test::objectNamed(engine, "Replay Contact Panel").activeInHierarchy());
    // The copy stands where the car stood then, not where the live one is.
    const glm::vec3 then = r.track().poseAt(static_cast<double>(bump.step)).position;
    EXPECT_EQ(r.shownPose().position, then);
    std::size_t body = 0;  // a part of the body: the wheels ride their springs
    while (body < live_parts.size() && live_parts[body]->object().parent()->name() != "Model") ++body;
    ASSERT_LT(body, live_parts.size());
    EXPECT_NEAR(glm::distance(copies[body]->object().position(), then),
                glm::distance(live_parts[body]->object().position(), live), 1e-4f);

    // Drawn: the swept path, the car's shapes, the parked car's and the point with its normal.
    gfx::RenderList list;
    addInstantReplayOverlays(*engine.scene(), list);
    int carShapes = 0, hitShapes = 0, paths = 0, points = 0;
    std::vector<glm::vec3> stripEnds;  // where the swept strip's two sides end: the moment shown
    for (const gfx::ColliderOverlay& o : list.colliders) {
        if (o.shape == gfx::ColliderShape::Path) ++paths;
        if (o.shape == gfx::ColliderShape::Path && o.colour.a == 0.6f)
            stripEnds.push_back(o.triangles.back());
        if (o.colour == glm::vec4(0.176f, 0.498f, 0.976f, 1.0f)) ++carShapes;
        if (o.colour == glm::vec4(0.898f, 0.282f, 0.302f, 1.0f) && o.shape != gfx::ColliderShape::Sphere)
            ++hitShapes;
        if (o.shape == gfx::ColliderShape::Sphere && o.centre == bump.point) ++points;
    }
    EXPECT_EQ(carShapes, static_cast<int>(bump.car.size()));
    EXPECT_EQ(hitShapes, static_cast<int>(bump.hit.size()));
    EXPECT_EQ(paths, 5) << "driven with both sides of the strip swept, to come, and the normal";
    EXPECT_EQ(points, 2) << "the mark on the path and the frozen point";
    float width = 0.0f;
    for (const auto& v : bump.car)
        if (v.shape == gfx::ColliderShape::Box) width = std::max(width, v.size.x);
    ASSERT_EQ(stripEnds.size(), 2u);
    EXPECT_NEAR(glm::distance(stripEnds[0], stripEnds[1]), width, 1e-3f);

    // A step back leaves the freeze, a step on comes back to it; the pad's D-pad steps too.
    tap(engine, Key::Left);
    EXPECT_EQ(r.cursor(), static_cast<double>(bump.step - 1));
    EXPECT_EQ(r.frozenContact(), nullptr);
    engine.input().padConnect();
    padTap(engine, PadButton::DpadRight);
    EXPECT_EQ(r.cursor(), static_cast<double>(bump.step));
    EXPECT_NE(r.frozenContact(), nullptr);

    // Speeds by key and pad, and the top view looks straight down.
    tap(engine, Key::Num1);
    EXPECT_EQ(r.speed(), 0.25f);
    padTap(engine, PadButton::RightShoulder);
    EXPECT_EQ(r.speed(), 0.5f);
    EXPECT_EQ(test::componentOn<Text>(engine, "Replay Speed").text, "\u00d70.5");
    tap(engine, Key::T);
    ASSERT_TRUE(r.topView());
    EXPECT_LT(Camera::current(*engine.scene())->object().forward().y, -0.99f);
    // Played on, it runs to the end of the track (the moment it was opened) and stops there.
    tap(engine, Key::Space);
    EXPECT_TRUE(r.playing());
    ASSERT_TRUE(test::runFramesUntil(engine, 900, kFrame, [&] { return !r.playing(); }));
    EXPECT_EQ(r.cursor(), static_cast<double>(r.track().lastStep()));
    EXPECT_TRUE(sameBits(r.shownPose().position, live));

    // The pad's replay button closes it and puts everything back.
    padTap(engine, PadButton::LeftShoulder);
    EXPECT_FALSE(r.isOpen());
    EXPECT_FALSE(engine.paused());
    EXPECT_FALSE(GameManager::Instance()->gamePause);
    EXPECT_TRUE(test::objectNamed(engine, "HUD").GetComponent<Canvas>()->enabled());
    for (MeshRenderer* m : live_parts) EXPECT_TRUE(m->enabled()) << m->object().path();
    EXPECT_TRUE(drawnParts(car, true).empty());
    EXPECT_NE(Camera::current(*engine.scene())->object().name(), "Replay Camera");
    list.clear();
    addInstantReplayOverlays(*engine.scene(), list);
    EXPECT_TRUE(list.colliders.empty());
}

// The run with the viewer opened after the bump, used by key and closed again, against the same run
// without it: the car ends bit for bit where it ended, and the recording of it plays back the same.
TEST_F(InstantReplayLevel, UsingTheViewerMidRunChangesNothingLiveOrPlayedBack) {
    const Replay plain = drive();
    ASSERT_GT(plain.frames.size(), static_cast<std::size_t>(kAfterTheBump) + 60);
    // V comes with the input of a frame of the run, which still drives before the viewer opens;
    // the frames that follow stand still until Escape closes it, and the run goes on from there.
    std::vector<ReplayFrame> frames(plain.frames.begin(), plain.frames.begin() + kAfterTheBump + 1);
    frames.back().input.push_back(keyRecord(Key::V, true));
    std::vector<ReplayFrame> viewing = {{kFrame, {keyRecord(Key::V, false)}}};
    for (int i = 0; i < 40; ++i) viewing.push_back({kFrame, {}});
    for (const auto& f :
         keyFrames({Key::Space, Key::Left, Key::Left, Key::Num2, Key::Space, Key::T, Key::Right}, 5))
        viewing.push_back(f);
    viewing.push_back({kFrame, {keyRecord(Key::Escape, true)}});
    frames.insert(frames.end(), viewing.begin(), viewing.end());
    frames.insert(frames.end(), plain.frames.begin() + kAfterTheBump + 1, plain.frames.end());
    frames[frames.size() - (plain.frames.size() - kAfterTheBump - 1)].input.insert(
        frames[frames.size() - (plain.frames.size() - kAfterTheBump - 1)].input.begin(),
        keyRecord(Key::Escape, false));

    // Live, as a window feeds it, with the recorder on.
    freshPrefs();
    Replay recorded;
    int pausedFrames = 0;
    glm::vec3 end{0.0f};
    glm::quat turn{1, 0, 0, 0};
    {
        Engine engine;
        engine.setSceneSource(&source);
        ReplayRecorder recorder(engine, [&](const Replay& r) { recorded = r; });
        engine.setScene(city());
        for (const ReplayFrame& f : frames) {
            for (const InputRecord& in : f.input) engine.input().apply(in);
            engine.frame(f.dt);
            pausedFrames += viewer(engine).isOpen() ? 1 : 0;
        }
        EXPECT_FALSE(recorder.recording());
        const SceneObject& car = *GameManager::Instance()->vehicle;
        end = car.position();
        turn = car.rotation();
    }
    EXPECT_EQ(pausedFrames, static_cast<int>(viewing.size())) << "open from V to Escape";
    EXPECT_EQ(recorded.result, RunResult::Complete);
    EXPECT_EQ(recorded.timeTaken, plain.timeTaken);
    EXPECT_TRUE(sameBits(end, plain.position));
    EXPECT_EQ(std::memcmp(&turn, &plain.rotation, sizeof turn), 0);
    EXPECT_EQ(recorded.frames.size(), frames.size());
    EXPECT_TRUE(sameBits(recorded.position, plain.position));

    freshPrefs();
    Engine engine;
    ReplayPlayer player(recorded);
    std::string why;
    ASSERT_TRUE(player.start(engine, source, dir / "scratch", &why)) << why;
    player.playRest(engine);
    EXPECT_EQ(player.mismatch(engine), "");
}

// On the results it opens from its button, takes Return and Escape for itself (they would go on or
// home) and leaves what the results paid and unlocked alone.
TEST_F(InstantReplayLevel, WatchAgainOnTheResultsLeavesThePayAndTheResultsAsTheyWere) {
    const Replay run = drive();
    freshPrefs();
    Engine engine;
    engine.setSceneSource(&source);
    ReplayPlayer player(run);
    std::string why;
    ASSERT_TRUE(player.start(engine, source, dir / "scratch", &why)) << why;
    playTo(player, engine, static_cast<int>(run.frames.size()));
    for (int i = 0; i < 120; ++i) engine.frame(kFrame);  // the results count up
    ASSERT_TRUE(GameManager::Instance()->ended());
    const auto before = prefs().list();
    const int total = engine.scene()->findComponent<LevelCompleteDialogue>(true)->totalEarned();
    ASSERT_TRUE(test::tapObject(engine, "Watch Again Button"));
    InstantReplay& r = viewer(engine);
    ASSERT_TRUE(r.isOpen());
    EXPECT_FALSE(test::objectNamed(engine, "HUD").GetComponent<Canvas>()->enabled());
    tap(engine, Key::Return);  // play / pause here, not the next level
    EXPECT_FALSE(engine.sceneChangePending());
    ASSERT_TRUE(test::tapObject(engine, "Close Replay Button"));
    EXPECT_FALSE(r.isOpen());
    EXPECT_FALSE(engine.sceneChangePending());
    EXPECT_TRUE(test::objectNamed(engine, "Results Dialogue").activeInHierarchy());
    EXPECT_TRUE(test::objectNamed(engine, "HUD").GetComponent<Canvas>()->enabled());
    for (int i = 0; i < 60; ++i) engine.frame(kFrame);
    EXPECT_EQ(prefs().list(), before);
    EXPECT_EQ(engine.scene()->findComponent<LevelCompleteDialogue>(true)->totalEarned(), total);
}

}  // namespace
}  // namespace ts
