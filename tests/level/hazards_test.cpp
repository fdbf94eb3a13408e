// Hurdles, barriers, fail and finish volumes, traffic, pick-ups and the car-switch volume: their
// contact rules on small scenes, then levels written in the levels section and driven headless.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/components.h"
#include "controls/vehicle_hits.h"
#include "level/game_manager.h"
#include "level/hazards.h"
#include "level/level_complete.h"
#include "level/level_manager.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/bodies.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/prefs/prefs.h"
#include "platform/render/drawables.h"
#include "progress/economy.h"
#include "support/scene_test.h"

namespace ts {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct Hazards : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
    }
    void TearDown() override { installPrefs(nullptr); }
    Engine engine;
};

// ---- contact rules --------------------------------------------------------------------------------

// Every hazard, and one collider of each tag that might touch it. Static triggers never meet each
// other, so nothing happens until a test calls a contact itself.
constexpr const char* kContacts = R"({"objects": [
    {"name": "GM", "id": "gm", "components": [{"type": "GameManager"}]},
    {"name": "Economy", "id": "economy", "components": [{"type": "EconomyManager"}]},
    {"name": "Coin Sound", "id": "coinSound", "components": [{"type": "AudioSource", "clip": "coin"}]},
    {"name": "Fuel Sound", "id": "fuelSound", "components": [{"type": "AudioSource", "clip": "click"}]},
    {"name": "Boost Sound", "id": "boostSound", "components": [{"type": "AudioSource", "clip": "tick"}]},
    {"name": "Repair Sound", "id": "repairSound", "components": [{"type": "AudioSource", "clip": "horn"}]},
    {"name": "Car", "tag": "Car", "components": [{"type": "BoxCollider", "isTrigger": true}]},
    {"name": "Nose", "tag": "Car Front Collider", "components": [{"type": "BoxCollider", "isTrigger": true}]},
    {"name": "Tail", "tag": "Car Rear Collider", "components": [{"type": "BoxCollider", "isTrigger": true}]},
    {"name": "Water", "tag": "GameOver", "components": [{"type": "BoxCollider", "isTrigger": true}]},
    {"name": "Player Car", "children": [
        {"name": "Sensor", "tag": "Player", "components": [{"type": "BoxCollider", "isTrigger": true}]}]},
    {"name": "Fail", "components": [{"type": "GameOverTriger", "gameManager": "gm"}]},
    {"name": "Finish", "components": [{"type": "FinishLine", "gameManager": "gm"}]},
    {"name": "Traffic Car", "id": "traffic", "components": [{"type": "Animator", "enabled": false}]},
    {"name": "Traffic Trigger", "components": [{"type": "Car_Triggeron", "travelcar": "traffic"}]},
    {"name": "Pick-up", "components": [{"type": "PowerUps", "bonus": "coin", "tagName": "Car",
        "economyManager": "economy", "CoinSound": "coinSound", "FuelSound": "fuelSound",
        "BoostSound": "boostSound", "RepairSound": "repairSound"}]},
    {"name": "Switch", "components": [{"type": "SwitchVehicle", "switchCarButton": "switchButton"}]},
    {"name": "Switch Button", "id": "switchButton", "active": false, "components": [{"type": "Button"}]}]})";

struct Contacts : Hazards {
    void SetUp() override {
        Hazards::SetUp();
        auto r = buildScene(Json::parse(kContacts), "contacts.json", "Contacts");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        scene = &engine.setScene(std::move(r.scene));
        engine.frame(kFrame);
    }
    SceneObject& named(const std::string& name) {
        SceneObject* o = scene->findIncludingInactive(name);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
    Collider& collider(const std::string& name) { return *named(name).GetComponentInChildren<Collider>(); }
    template <class T>
    T& on(const std::string& name) {
        return *named(name).GetComponent<T>();
    }
    GameManager& gm() { return on<GameManager>("GM"); }
    Scene* scene = nullptr;
};

TEST_F(Contacts, EachVolumeAnswersOnlyItsOwnTag) {
    struct Case {
        const char* volume;  // object whose component is touched
        const char* other;   // the touching collider's object
        bool reacts;
    };
    // What reacting means for each volume.
    const std::map<std::string, std::function<bool(Contacts&)>> reacted = {
        {"Fail", [](Contacts& t) { return t.gm().gameOver; }},
        {"Finish",
         [](Contacts& t) {
             const bool hidden = !t.named("Player Car").activeSelf();
             EXPECT_EQ(hidden, t.gm().levelComplete) << "the finish hides the car as it completes";
             return t.gm().levelComplete;
         }},
        {"Traffic Trigger", [](Contacts& t) { return t.on<Animator>("Traffic Car").enabled(); }},
        {"Pick-up", [](Contacts& t) { return !t.named("Pick-up").activeSelf(); }},
        {"Switch", [](Contacts& t) { return t.named("Switch Button").activeSelf(); }},
    };
    const Case cases[] = {
        {"Fail", "Water", true},           {"Fail", "Car", false},
        {"Fail", "Sensor", false},         {"Finish", "Sensor", true},
        {"Finish", "Car", false},          {"Finish", "Water", false},
        {"Traffic Trigger", "Nose", true}, {"Traffic Trigger", "Tail", false},
        {"Traffic Trigger", "Car", false}, {"Pick-up", "Car", true},
        {"Pick-up", "Nose", false},        {"Switch", "Car", true},
        {"Switch", "Nose", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.volume) + " touched by " + c.other);
        SetUp();  // a fresh scene for every case
        for (auto& comp : named(c.volume).components()) comp->OnTriggerEnter(collider(c.other));
        EXPECT_EQ(reacted.at(c.volume)(*this), c.reacts);
    }
}

TEST_F(Contacts, PickUpsVanishAndOnlyCoinsPay) {
    struct Case {
        PowerUp bonus;
        const char* sound;
        int points;
    };
    for (const Case c : {Case{PowerUp::coin, "Coin Sound", 1}, Case{PowerUp::fuel, "Fuel Sound", 0},
                         Case{PowerUp::boost, "Boost Sound", 0}, Case{PowerUp::repair, "Repair Sound", 0}}) {
        SCOPED_TRACE(c.sound);
        SetUp();
        auto& pickUp = on<PowerUps>("Pick-up");
        pickUp.bonus = c.bonus;
        pickUp.OnTriggerEnter(collider("Car"));
        EXPECT_FALSE(pickUp.object().activeSelf());
        EXPECT_EQ(on<EconomyManager>("Economy").TempPoints, c.points);
        for (const char* s : {"Coin Sound", "Fuel Sound", "Boost Sound", "Repair Sound"})
            EXPECT_EQ(on<AudioSource>(s).isPlaying(), std::string(s) == c.sound) << s;
        EXPECT_EQ(prefs().getInt("Points", 0), 0) << "a level's points are not stored before its results";
    }
}

TEST_F(Contacts, ACoinWithoutAnEconomyWiredPaysTheScenesOwn) {
    auto& coin = on<PowerUps>("Pick-up");
    coin.economyManager = nullptr;
    coin.OnTriggerEnter(collider("Car"));
    EXPECT_EQ(on<EconomyManager>("Economy").TempPoints, 1);
}

TEST_F(Contacts, EveryEntryAddsAHandlerAndOneClickHidesTheButton) {
    auto& zone = on<SwitchVehicle>("Switch");
    auto& button = on<Button>("Switch Button");
    for (int i = 0; i < 3; ++i) zone.OnTriggerEnter(collider("Car"));
    EXPECT_EQ(button.onClick.listenerCount(), 3u);
    EXPECT_TRUE(button.object().activeSelf());
    button.onClick.Invoke();
    EXPECT_FALSE(button.object().activeSelf());
    EXPECT_EQ(button.onClick.listenerCount(), 3u);  // a click removes none of them
    // Leaving hides it too; another tag leaving does not.
    zone.OnTriggerEnter(collider("Car"));
    zone.OnTriggerExit(collider("Nose"));
    EXPECT_TRUE(button.object().activeSelf());
    zone.OnTriggerExit(collider("Car"));
    EXPECT_FALSE(button.object().activeSelf());
}

// ---- hurdle and barrier on their own --------------------------------------------------------------

constexpr const char* kHazardMaterials =
    R"({"Hurdle Red": {}, "Hurdle White": {}, "Barrier Stripe": {}, "Barrier Post": {}, "Finish Paint": {}})";

// One level of the levels section (won at a finish line far away), woken by hand: its objects
// exactly as a play scene gets them.
Scene& levelObjects(Engine& engine, const std::string& obstacle) {
    auto r = buildScene(Json::parse(R"({"materials": )" + std::string(kHazardMaterials) +
                                    R"(, "sections": {"levels": {"levels": [{"name": "L", "id": "l",
                                    "spawn": [0, -30], "obstacles": [{"type": "finish", "at": [0, 40]}, )" +
                                    obstacle + "]}]}}, \"objects\": []}"),
                        "hazards.json", "Hazards");
    EXPECT_TRUE(r.errors.empty()) << r.message();
    Scene& s = engine.setScene(std::move(r.scene));
    s.findIncludingInactive("L")->SetActive(true);
    return s;
}

TEST_F(Hazards, AHurdleTurnsRedAtOnceAndASecondHitKeepsItsRhythm) {
    Scene& s = levelObjects(engine, R"({"type": "hurdle", "at": [0, 0], "shape": "bollard"})");
    SceneObject& post = *s.find("/L/Hurdle");
    EXPECT_EQ(post.tag(), "Hurdle");
    auto* renderer = post.GetComponent<MeshRenderer>();
    auto* hurdle = post.GetComponent<Hurdle>();
    engine.frame(0.01f);
    EXPECT_EQ(renderer->materials[0]->name, "Hurdle White");
    Collider& self = *post.GetComponent<Collider>();  // any collider will do: no tag is tested
    Collision hit{&self, nullptr};
    hurdle->OnCollisionEnter(hit);
    // The times at which the colour changes, with a second hit half a second in.
    std::vector<double> flips;
    std::string shown = renderer->materials[0]->name;
    const double start = engine.time().time;
    for (int i = 0; i < 200; ++i) {
        if (i == 50) hurdle->OnCollisionEnter(hit);
        engine.frame(0.01f);
        if (renderer->materials[0]->name != shown) {
            shown = renderer->materials[0]->name;
            flips.push_back(engine.time().time - start);
        }
    }
    ASSERT_EQ(flips.size(), 3u);
    EXPECT_NEAR(flips[0], 0.01, 0.011);  // red in the frame of the hit
    EXPECT_NEAR(flips[1], 0.71, 0.011);
    EXPECT_NEAR(flips[2], 1.41, 0.011);
    EXPECT_EQ(shown, "Hurdle Red");
}

TEST_F(Hazards, ABarrierOpensAndClosesOnItsCycle) {
    struct Sample {
        float at;  // seconds after the first frame
        bool open;
        bool settled;  // the arm has finished its swing
    };
    struct Case {
        const char* obstacle;
        std::vector<Sample> samples;
    };
    const Case cases[] = {
        // The usual cycle: open at 0, closed at 8, open at 16.
        {R"({"type": "barrier", "at": [0, 0], "cycle": 8})",
         {{0.0f, true, false},
          {7.9f, true, true},
          {8.1f, false, false},
          {15.9f, false, true},
          {16.1f, true, false}}},
        {R"({"type": "barrier", "at": [0, 0], "cycle": 3, "offset": 1})",
         {{0.0f, false, true},
          {0.9f, false, true},
          {1.1f, true, false},
          {3.9f, true, true},
          {4.1f, false, false},
          {7.1f, true, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.obstacle);
        Scene& s = levelObjects(engine, c.obstacle);
        auto* barrier = s.find("/L/Barrier")->GetComponent<Barrier>();
        SceneObject& arm = *s.find("/L/Barrier/Arm");
        EXPECT_TRUE(arm.GetComponent<Rigidbody>()->isKinematic());
        engine.frame(0.01f);
        const double start = engine.time().time;
        for (const Sample& at : c.samples) {
            while (engine.time().time - start < at.at - 1e-4) engine.frame(0.01f);
            EXPECT_EQ(barrier->isOpen, at.open) << "at " << at.at << " s";
            // Once its swing is over the clips have lifted the arm near upright, or lowered it flat.
            if (at.settled) {
                EXPECT_NEAR(arm.localEulerAngles().z, at.open ? 88.0f : 0.0f, 0.5f) << "at " << at.at << " s";
            }
        }
    }
}

// ---- levels driven headless -----------------------------------------------------------------------

// A play scene of its own: the rig, the HUD and these levels.
constexpr const char* kLevels = R"([
    {"name": "Water", "id": "water", "spawn": [0, -12], "bay": [30, 30],
     "obstacles": [{"type": "water", "at": [0, 0], "size": [8, 6]}]},
    {"name": "Drop", "id": "drop", "spawn": [0, -12], "bay": [30, 30],
     "obstacles": [{"type": "drop", "at": [0, 0, 90], "size": [8, 6]}]},
    {"name": "Finish", "id": "finish", "spawn": [0, -12],
     "obstacles": [{"type": "finish", "at": [0, 6], "width": 8}, {"type": "coin", "at": [0, -2]}]},
    {"name": "Barrier", "id": "barrier", "spawn": [0, -12], "bay": [0, 25],
     "obstacles": [{"type": "barrier", "at": [0, 0], "width": 5, "cycle": 30, "offset": 12}]},
    {"name": "Traffic", "id": "traffic", "spawn": [0, -12], "bay": [30, 30],
     "obstacles": [{"type": "traffic", "at": [0, -4], "size": [6, 1], "path": [[-20, 10], [20, 10], [20, 40]],
                    "speed": 8}]},
    {"name": "Crossing", "id": "crossing", "spawn": [0, -12], "bay": [30, 30],
     "obstacles": [{"type": "traffic", "at": [0, -10], "size": [4, 4], "path": [[-20, -12], [20, -12]],
                    "speed": 6}]},
    {"name": "Hurdle", "id": "hurdle", "spawn": [0, -12], "bay": [30, 30],
     "obstacles": [{"type": "hurdle", "at": [0, -4], "shape": "box"}]}])";

struct HazardLevel : Hazards {
    void play(int level) {
        prefs().setInt("Level", level);
        test::runLevels(engine, kLevels, "hazards.json", "Hazards");
        ASSERT_FALSE(HasFatalFailure());
        gm = GameManager::Instance();
        engine.frame(kFrame);
        engine.frame(kFrame);  // the car is placed and shown
        ASSERT_TRUE(gm->vehicle->activeInHierarchy());
        controller().setInputOverride(VehicleInput{.throttle = 0.45f});
    }
    VehicleController& controller() { return *gm->vehicle->GetComponent<VehicleController>(); }
    void stop() { controller().setInputOverride(VehicleInput{.brake = 1.0f}); }
    glm::vec3 car() const { return gm->vehicle->position(); }
    int hits() const { return gm->vehicle->GetComponent<Vehicle>()->count; }
    SceneObject& level(const std::string& path) { return *gm->levelManager->object().find(path); }
    // Runs frames until `done` holds or `seconds` have passed; false if it never held.
    bool runUntil(const std::function<bool()>& done, float seconds) {
        return test::runFramesUntil(engine, static_cast<int>(seconds * 60), kFrame, done);
    }
    GameManager* gm = nullptr;
};

TEST_F(HazardLevel, AFailVolumeFailsTheLevelInTheFrameTheCarEntersIt) {
    for (int levelNo : {1, 2}) {
        SCOPED_TRACE(levelNo == 1 ? "water" : "drop");
        play(levelNo);
        // The flag and the end come in one frame: the contact is heard before the frame tick.
        for (int i = 0; i < 60 * 15 && !gm->gameOver; ++i) {
            engine.frame(kFrame);
            EXPECT_EQ(gm->gameOver, gm->ended());
        }
        ASSERT_TRUE(gm->ended());
        EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Fail);
        // The bumper (2 m ahead of the centre) has just reached the patch's near edge.
        const float edge = levelNo == 1 ? -3.0f : -4.0f;  // the drop is turned: 8 m along the way
        EXPECT_GE(car().z + 2.0f, edge - 0.05f);
        EXPECT_LT(car().z + 2.0f, edge + 0.4f);
        EXPECT_TRUE(gm->levelCompleteDialogue->levelFailObj->activeInHierarchy());
        EXPECT_FALSE(gm->levelCompleteDialogue->levelCompleteObj->activeInHierarchy());
        EXPECT_EQ(hits(), 0);
    }
}

TEST_F(HazardLevel, AFailInTheFrameTheLevelCompletesShowsTheResultsTwiceCompleteFirst) {
    play(1);
    gm->levelComplete = true;  // the parking bar filled in this frame...
    auto* sensor = gm->vehicle->GetComponent<GameOverTriger>();
    ASSERT_NE(sensor, nullptr);
    sensor->OnTriggerEnter(*level("Water").GetComponent<Collider>());  // ...and the car touched the water
    engine.frame(kFrame);
    ASSERT_TRUE(gm->ended());
    EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Fail);  // the later status stays
    EXPECT_TRUE(gm->levelCompleteDialogue->levelFailObj->activeInHierarchy());
    EXPECT_FALSE(gm->levelCompleteDialogue->levelCompleteObj->activeInHierarchy());
    // The first showing, as complete, paid and unlocked.
    EXPECT_GE(prefs().getInt("Cash", 0), 100);
    EXPECT_EQ(prefs().getInt("UnlockedEasyLevels", 1), 2);
}

TEST_F(HazardLevel, AFinishLineCompletesALevelWithoutABayAndTheCoinOnTheWayPays) {
    play(3);
    EXPECT_EQ(gm->levelManager->levelCameraTarget.get(), &level("Finish Line"));
    SceneObject& coin = level("Coin");
    ASSERT_TRUE(runUntil([&] { return gm->ended(); }, 15.0f));
    EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Complete);
    EXPECT_FALSE(gm->vehicle->activeSelf());  // gone over the line
    EXPECT_NEAR(car().z, 6.0f, 0.7f);         // its centre on the line
    EXPECT_FALSE(coin.activeSelf());
    EXPECT_EQ(gm->economyManager->TempPoints, 1);
    EXPECT_TRUE(gm->levelCompleteDialogue->levelCompleteObj->activeInHierarchy());
}

TEST_F(HazardLevel, AClosedBarrierHoldsTheCarBackUntilItOpens) {
    play(4);
    auto* barrier = level("Barrier").GetComponent<Barrier>();
    float furthest = -100.0f;
    ASSERT_FALSE(runUntil(
        [&] {
            furthest = std::max(furthest, car().z);
            return barrier->isOpen;
        },
        11.5f));
    // It drove up to the arm (its bumper 2 m ahead of its centre), which held it.
    EXPECT_LT(furthest + 2.0f, 0.0f);
    EXPECT_GT(car().z + 2.0f, -0.5f);
    EXPECT_LT(std::abs(controller().speedKmh()), 1.0f);
    ASSERT_TRUE(runUntil([&] { return car().z > 5.0f; }, 10.0f)) << "still held at z " << car().z;
    EXPECT_TRUE(barrier->isOpen);
    EXPECT_EQ(hits(), 0);  // the arm is no hurdle
    EXPECT_FALSE(gm->ended());
}

TEST_F(HazardLevel, TrafficWaitsForTheNoseToEnterItsTrigger) {
    play(5);
    SceneObject& traffic = level("Traffic Car");
    auto* drive = traffic.GetComponent<Animator>();
    EXPECT_EQ(traffic.tag(), "Hurdle");
    EXPECT_TRUE(traffic.GetComponent<Rigidbody>()->isKinematic());
    EXPECT_NEAR(traffic.forward().x, 1.0f, 1e-4f);  // heading along its first stretch
    ASSERT_TRUE(runUntil([&] { return drive->enabled(); }, 10.0f));
    const float nose = car().z + 1.8f;
    EXPECT_NEAR(nose, -4.5f, 0.4f);                   // at the near side of the trigger
    EXPECT_NEAR(traffic.position().x, -20.0f, 0.2f);  // one frame of its drive at most
    stop();
    engine.runFrames(120, kFrame);  // 2 s at 8 m/s
    EXPECT_NEAR(traffic.position().x, -4.0f, 0.5f);
    EXPECT_NEAR(traffic.position().z, 10.0f, 1e-3f);
    engine.runFrames(420, kFrame);  // round the corner and up the last stretch to its end
    EXPECT_NEAR(traffic.position().x, 20.0f, 1e-3f);
    EXPECT_NEAR(traffic.position().z, 40.0f, 1e-3f);
    EXPECT_NEAR(traffic.forward().z, 1.0f, 1e-4f);
    EXPECT_TRUE(drive->enabled());
}

TEST_F(HazardLevel, TrafficThatHitsTheCarCostsAHit) {
    play(6);
    stop();  // the nose starts inside the trigger: the car comes at once
    ASSERT_TRUE(runUntil([&] { return hits() > 0; }, 6.0f));
    EXPECT_TRUE(level("Traffic Car").GetComponent<Animator>()->enabled());
}

TEST_F(HazardLevel, AHurdleTheCarRunsIntoCostsAHitAndBlinks) {
    play(7);
    SceneObject& hurdle = level("Hurdle");
    ASSERT_TRUE(runUntil([&] { return hits() > 0; }, 10.0f));
    EXPECT_TRUE(hurdle.GetComponent<Hurdle>()->blinking());
    engine.frame(kFrame);
    EXPECT_EQ(hurdle.GetComponent<MeshRenderer>()->materials[0]->name, "Hurdle Red");
}

}  // namespace
}  // namespace ts
