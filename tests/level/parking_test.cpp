// The parking spot's two slots, the freeze and the bar that fills once or twice as fast.
#include <gtest/gtest.h>

#include "app/components.h"
#include "level/game_manager.h"
#include "level/level_complete.h"
#include "level/parking.h"
#include "platform/core/engine.h"
#include "platform/physics/bodies.h"
#include "platform/prefs/prefs.h"
#include "platform/data/scene_loader.h"
#include "widgets/bars.h"

namespace ts {
namespace {

// Builds small scenes from JSON, drives their components by direct calls and timed frames, and
// checks what ends up shown, frozen or completed. The parking tests load a car with tagged
// sensors, a spot with two slots and a bar, call the slots' trigger handlers by hand and then run
// frames until the game manager reports the level complete. The remaining tests do the same for
// the older progress bar, the results board, the star effects and the segment bar. Components must
// be registered before a scene is built, and the preferences a scene needs must be installed
// before it runs.
struct Spot : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        // An in-memory store keeps the player's saved values out of the test and leaves nothing
        // behind for the next one.
        installPrefs(PreferenceStore::openInMemory());
    }
    void TearDown() override { installPrefs(nullptr); }
    void load(bool barActive) {
        // The text is cut in two around the bar's "active" value so one scene serves both cases.
        // References such as "gm" and "spot" name an object's id, and the bar object refers to
        // itself because it carries both the progress component and the drawn bar.
        auto r = buildScene(Json::parse(std::string(R"({"objects": [
            {"name": "GM", "id": "gm", "components": [{"type": "GameManager"}]},
            {"name": "Car", "id": "car", "components": [{"type": "Rigidbody", "mass": 1000}, {"type": "BoxCollider"}],
             "children": [{"name": "Nose", "tag": "Car Front Collider", "components": [{"type": "BoxCollider", "isTrigger": true}]},
                          {"name": "Tail", "tag": "Car Rear Collider", "components": [{"type": "BoxCollider", "isTrigger": true}]},
                          {"name": "Door", "tag": "Car", "components": [{"type": "BoxCollider", "isTrigger": true}]}]},
            {"name": "Bar", "id": "bar", "active": )") +
                                        (barActive ? "true" : "false") + R"(, "components": [
                {"type": "ParkingProgressBar", "gameManager": "gm", "progressBar": "bar"}, {"type": "iBar", "currentBar": "fill"}],
             "children": [{"name": "Fill", "id": "fill"}]},
            {"name": "Spot", "id": "spot", "components": [{"type": "Parking", "parkingProgressBar": "bar"}], "children": [
                {"name": "Front", "components": [{"type": "ParkingCollider", "colliderType": 0, "parking": "spot"}]},
                {"name": "Rear", "components": [{"type": "ParkingCollider", "colliderType": 1, "parking": "spot"}]}]}]})"),
                            "spot.json", "Spot");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        Scene& s = engine.setScene(std::move(r.scene));
        // Asked for after setScene, so that it is the manager of the scene just loaded. The car is
        // assigned before the first frame, because the freeze acts on gm->vehicle.
        gm = GameManager::Instance();
        gm->vehicle = s.find("Car");
        parking = s.find("Spot")->GetComponent<Parking>();
        front = s.find("/Spot/Front")->GetComponent<ParkingCollider>();
        rear = s.find("/Spot/Rear")->GetComponent<ParkingCollider>();
        // A plain find would miss the bar when it was loaded inactive.
        bar = s.findIncludingInactive("Bar")->GetComponent<ParkingProgressBar>();
        engine.frame(0.01f);
    }
    // The name picks the child, but the slots judge by its tag. The child must exist under Car and
    // have a collider, since the result is dereferenced unchecked.
    Collider& sensor(const char* name) {
        return *engine.scene()->find(std::string("/Car/") + name)->GetComponent<Collider>();
    }
    // Seconds of game time until the level is complete, at 100 frames a second.
    float secondsToComplete() {
        for (int i = 1; i <= 600; ++i) {
            engine.frame(0.01f);
            if (gm->levelComplete) return static_cast<float>(i) * 0.01f;
        }
        // After 600 frames (6 s) without completion, -1 falls below every lower bound tested here,
        // so a level that does not end fails the test instead of hanging it.
        return -1.0f;
    }
    // Owns the scene that the pointers below point into; they are null until load has run.
    Engine engine;
    GameManager* gm = nullptr;
    Parking* parking = nullptr;
    ParkingCollider *front = nullptr, *rear = nullptr;
    ParkingProgressBar* bar = nullptr;
};

TEST_F(Spot, OnlyTheNoseInTheFrontSlotAndTheTailInTheRearCount) {
    load(false);
    front->OnTriggerEnter(sensor("Tail"));  // the wrong way round
    rear->OnTriggerEnter(sensor("Nose"));
    front->OnTriggerEnter(sensor("Door"));  // any other tag
    // One check covers all three contacts: a flag set by any of them would still be set here.
    EXPECT_FALSE(parking->frontTriger || parking->rearTriger);
    front->OnTriggerEnter(sensor("Nose"));
    EXPECT_TRUE(parking->frontTriger);
    // One filled slot is not enough to show the bar.
    EXPECT_FALSE(bar->object().activeSelf());
    front->OnTriggerExit(sensor("Nose"));
    EXPECT_FALSE(parking->frontTriger);
    EXPECT_FALSE(gm->vehicle->GetComponent<Rigidbody>()->isKinematic());
}

TEST_F(Spot, AHiddenBarFillsTwiceAsFastAndCompletesTheLevel) {
    load(false);
    front->OnTriggerEnter(sensor("Nose"));
    rear->OnTriggerEnter(sensor("Tail"));
    // No frame has run since the second contact, so the freeze happens inside the trigger call
    // itself.
    EXPECT_TRUE(gm->vehicle->GetComponent<Rigidbody>()->isKinematic());  // frozen at once
    EXPECT_TRUE(bar->object().activeSelf());
    const float t = secondsToComplete();
    EXPECT_GT(t, 1.4f);  // two fills share the value: about 50 steps of 0.03 s
    // 50 steps of 0.03 s make 1.5 s. A single fill needs about 3 s and would break this bound.
    EXPECT_LT(t, 1.7f);
    EXPECT_FALSE(bar->object().activeSelf());  // hidden and empty for the next time
    EXPECT_EQ(bar->value(), 0.0f);
    EXPECT_EQ(bar->progressBar->CurrentValue(), 0.0f);
}

TEST_F(Spot, ABarAlreadyShownFillsOnceAtHalfTheSpeed) {
    load(true);
    // Without this, the fill begun when the bar was loaded active would share the value with the
    // one parking starts, and the time would halve.
    bar->StopAllRoutines();  // shown earlier, its own fill long over
    front->OnTriggerEnter(sensor("Nose"));
    rear->OnTriggerEnter(sensor("Tail"));
    const float t = secondsToComplete();
    // 101 steps of 0.03 s make 3.03 s; two fills at once would end near 1.5 s and fail here.
    EXPECT_GT(t, 2.9f);  // one fill: about 101 steps
    EXPECT_LT(t, 3.4f);
}

TEST(OldProgressBar, FillsHidesItselfAndEndsNothing) {
    registerAllComponents();
    installPrefs(PreferenceStore::openInMemory());
    auto r = buildScene(
        Json::parse(R"({"objects": [{"name": "GM", "id": "gm", "components": [{"type": "GameManager"}]},
        {"name": "Old", "components": [{"type": "ProgressBar", "gameManager": "gm", "bar": "b"}]},
        {"name": "B", "id": "b", "components": [{"type": "Bar", "Bar1": "b1"}], "children": [{"name": "B1", "id": "b1"}]}]})"),
        "old.json", "Old");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    Engine engine;
    Scene& s = engine.setScene(std::move(r.scene));
    engine.frame(0.01f);
    auto* old = s.find("Old")->GetComponent<ProgressBar>();
    old->ShowProgress(nullptr);
    engine.runFrames(200, 0.01f);
    // 200 frames are 2 s, which holds 66 steps of 0.03 s at 0.01 each. The tolerance allows for
    // two steps either way.
    EXPECT_NEAR(s.find("B1")->localScale().x, 0.66f, 0.02f);  // set at once at every step
    engine.runFrames(200, 0.01f);
    // By now 4 s have passed, beyond the roughly 3 s a fill takes.
    EXPECT_FALSE(old->object().activeSelf());
    EXPECT_FALSE(GameManager::Instance()->levelComplete);
    // B1 hangs under B and not under Old, so it can still be found after Old hides itself.
    EXPECT_EQ(s.find("B1")->localScale().x, 0.0f);
    installPrefs(nullptr);
}

TEST(ResultsBoard, StoredOutcomesShowTheirPanelAndStars) {
    registerAllComponents();
    struct Case {
        const char* status;
        int points;
        int stars;          // stars scaled up after a while
        const char* panel;  // the panel shown
        bool nextShown;
    };
    // Points select the stars by exact value, not by threshold: 7 gives none although 5 gives two.
    // The status comes first, so a GameOver with 9 points shows no stars.
    for (const Case c : {Case{"LevelClear", 8, 3, "Clear", true}, Case{"LevelClear", 7, 0, "Clear", true},
                         Case{"LevelClear", 5, 2, "Clear", true}, Case{"GameOver", 9, 0, "Failed", false},
                         Case{"TimeUp", 2, 0, "TimeUp", false}}) {
        SCOPED_TRACE(std::string(c.status) + " " + std::to_string(c.points));
        // A fresh store for each case, filled before the scene runs, keeps one outcome from
        // leaking into the next.
        installPrefs(PreferenceStore::openInMemory());
        prefs().setString("LevelStatus", c.status);
        prefs().setInt("LevelPoints", c.points);
        prefs().setInt("LevelTime", 125);
        auto r = buildScene(Json::parse(R"({"objects": [{"name": "Board", "components": [{"type": "GameOver",
            "LevelClear": "clear", "levelFailed": "failed", "TimeUp": "timeup", "NextButton": "next", "Stars": "stars", "TimeText": "time"}]},
            {"name": "Clear", "id": "clear", "active": false, "scale": 0}, {"name": "Failed", "id": "failed", "active": false, "scale": 0},
            {"name": "TimeUp", "id": "timeup", "active": false, "scale": 0}, {"name": "Next", "id": "next"},
            {"name": "Time", "id": "time", "components": [{"type": "Text"}]},
            {"name": "Stars", "id": "stars", "components": [{"type": "GameOverStars", "Star1": "s1", "Star2": "s2", "Star3": "s3"}]},
            {"name": "S1", "id": "s1", "scale": 0}, {"name": "S2", "id": "s2", "scale": 0}, {"name": "S3", "id": "s3", "scale": 0}]})"),
                            "board.json", "Board");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        Engine engine;
        Scene& s = engine.setScene(std::move(r.scene));
        // Two seconds, long enough for the panel and the stars to finish growing from scale 0.
        engine.runFrames(120, 1.0f / 60);
        EXPECT_TRUE(s.findIncludingInactive(c.panel)->activeSelf());
        EXPECT_FLOAT_EQ(s.findIncludingInactive(c.panel)->localScale().x, 1.0f);
        int shown = 0;
        // Exactly 1 counts as shown, so a star still growing would be missed.
        for (const char* star : {"S1", "S2", "S3"}) shown += s.find(star)->localScale().x == 1.0f;
        EXPECT_EQ(shown, c.stars);
        // Next is loaded active and find skips inactive objects, so null means the board has
        // hidden it.
        EXPECT_EQ(s.find("Next") != nullptr, c.nextShown);
        // 125 s is 2 minutes and 5 seconds, with the seconds padded to two digits.
        EXPECT_EQ(s.find("Time")->GetComponent<Text>()->text, "2:05");
        installPrefs(nullptr);
    }
}

TEST(StarEffects, NeverRevealMoreThanThereAre) {
    registerAllComponents();
    auto r = buildScene(
        Json::parse(
            R"({"objects": [{"name": "FX", "components": [{"type": "StarsFX", "Stars": 5, "starFX": ["a", "b", "c"]}]},
        {"name": "A", "id": "a", "active": false}, {"name": "B", "id": "b", "active": false}, {"name": "C", "id": "c", "active": false}]})"),
        "fx.json", "FX");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    Engine engine;
    Scene& s = engine.setScene(std::move(r.scene));
    engine.runFrames(10, 1.0f / 60);
    auto* fx = s.find("FX")->GetComponent<StarsFX>();
    // Five stars are asked for with three effects listed; the reveal must still reach its end
    // instead of waiting for a fourth.
    EXPECT_TRUE(fx->isEnd);
    for (const char* n : {"A", "B", "C"}) EXPECT_TRUE(s.findIncludingInactive(n)->activeSelf());
    fx->Reset();
    EXPECT_FALSE(s.findIncludingInactive("A")->activeSelf());
    EXPECT_FALSE(fx->isEnd);
}

TEST(SegmentBar, LightsSegmentsWithinItsCount) {
    registerAllComponents();
    auto r = buildScene(
        Json::parse(R"({"objects": [{"name": "Bar", "components": [{"type": "PointBar"}], "children": [
        {"name": "1"}, {"name": "2"}, {"name": "3"}, {"name": "4"}, {"name": "5"}]}]})"),
        "pb.json", "PB");
    Engine engine;
    Scene& s = engine.setScene(std::move(r.scene));
    engine.frame(0.01f);
    auto* bar = s.find("Bar")->GetComponent<PointBar>();
    // Counts the direct children by their own active flag, which is what lighting a segment
    // changes.
    const auto lit = [&] {
        int n = 0;
        for (SceneObject* c : s.find("Bar")->children()) n += c->activeSelf();
        return n;
    };
    // The segments are loaded active, so zero shows that the bar put them out during the first
    // frame.
    EXPECT_EQ(lit(), 0);
    bar->setBarValue(5);  // as many as there are: left as they are
    EXPECT_EQ(lit(), 0);
    bar->setBarValue(3);
    EXPECT_EQ(lit(), 3);
    // 5 segments less 3 lit leaves 2, the number the next subtraction is compared with.
    EXPECT_EQ(bar->EmptyValue, 2);
    bar->subtractBars(2);  // 2 is not below 2: refused
    EXPECT_EQ(lit(), 3);
    // 1 is below 2, so this one is accepted and 3 lit segments become 2.
    bar->subtractBars(1);
    EXPECT_EQ(lit(), 2);
    bar->addBars(100);  // far past the end: nothing changes on screen
    // An addition that is too large is not cut down to a full bar: the count stays at 2, not 5.
    EXPECT_EQ(lit(), 2);
}

}  // namespace
}  // namespace ts
