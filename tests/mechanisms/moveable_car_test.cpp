// The vehicles a level lets the player take over (a second car, a forklift with a pallet to carry)
// and the bus's cameras, on levels written in the levels section and driven with the keys and the
// HUD's buttons as a player would.
#include <gtest/gtest.h>

#include <functional>

#include "app/components.h"
#include "controls/camera_manager.h"
#include "controls/vehicle_hits.h"
#include "level/autopilot.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "mechanisms/moveable_car.h"
#include "platform/core/engine.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/bodies.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/prefs/prefs.h"
#include "platform/render/drawables.h"
#include "platform/render/vehicle_model.h"
#include "support/scene_test.h"

namespace ts {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The player's car spawns inside the zone of the vehicle it may take over; each destination lies
// straight ahead of its vehicle.
constexpr const char* kLevels = R"([
    {"name": "Second Car", "id": "car", "spawn": [0, -12, 0], "bay": [20, 30],
     "obstacles": [{"type": "moveable", "at": [-7, -4, 0], "zone": [0, -12, 0], "to": [-7, 12, 0],
                    "color": "Parked Red"}]},
    {"name": "Pallet", "id": "fork", "spawn": [0, -12, 0], "bay": [20, 30],
     "obstacles": [{"type": "forklift", "at": [-7, -4, 0], "zone": [0, -12, 0], "to": [-7, 9, 0],
                    "zoneSize": [4, 6]}]},
    {"name": "Bus", "id": "bus", "spawn": [0, -12, 0], "bay": [20, 30], "vehicle": "bus"}])";

SceneLoadResult loadLevels(const std::string& levels, const std::string& objects = "") {
    return loadSceneText(
        R"({"include": ["play"], "materials": {"Ground": {"color": [1, 1, 1, 1]}},
            "sections": {"levels": {"gameManager": "gm", "parkingBar": "parkingBar", "taskCard": "taskCard",
            "levels": )" +
            levels + R"(}}, "objects": [{"template": "Play Rig"}, {"template": "Level HUD", "name": "HUD"})" +
            objects + "]}",
        "moveable.json", "Moveable");
}

struct TakeOver : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
    }
    void TearDown() override { installPrefs(nullptr); }

    void play(int level) {
        prefs().setInt("Level", level);
        auto r = loadLevels(kLevels);
        ASSERT_TRUE(r.errors.empty()) << r.message();
        engine.setScene(std::move(r.scene));
        gm = GameManager::Instance();
        engine.runFrames(3, kFrame);  // the car is placed and shown
        ASSERT_TRUE(gm->vehicle->activeInHierarchy());
        engine.input().keyDown(Key::Return);  // past the start panel
        engine.frame(kFrame);
        engine.input().keyUp(Key::Return);
        engine.frame(kFrame);
        ASSERT_TRUE(gm->clockRunning());
    }
    SceneObject& named(const std::string& name) { return test::objectNamed(engine, name); }
    SceneObject& level(const std::string& path) { return *gm->levelManager->object().find(path); }
    VehicleController& player() { return *gm->playerCarController; }
    MoveableCar& moveable() { return *gm->levelManager->object().GetComponentInChildren<MoveableCar>(); }
    VehicleController& other() { return *moveable().GetComponent<VehicleController>(); }
    VehicleSceneManager& manager() { return *gm->vehicleRegistry; }
    Button& switchButton() { return *gm->uiManager->carSwitchButton; }
    bool offered() { return switchButton().object().activeSelf(); }
    bool runUntil(const std::function<bool()>& done, float seconds) {
        return test::runFramesUntil(engine, static_cast<int>(seconds * 60), kFrame, done);
    }
    // Holds the gas key for a while and says which of the two vehicles moved.
    struct Moved {
        bool player, other;
    };
    Moved driveFor(float seconds) {
        const glm::vec3 a = player().object().position(), b = other().object().position();
        engine.input().keyDown(Key::Up);
        engine.runFrames(static_cast<int>(seconds * 60), kFrame);
        engine.input().keyUp(Key::Up);
        return {glm::distance(a, player().object().position()) > 0.5f,
                glm::distance(b, other().object().position()) > 0.5f};
    }
    // Exactly the driven vehicle holds the manager, may be controlled and takes the gas key.
    void expectOnlyDriving(VehicleController& driven, VehicleController& parked) {
        EXPECT_EQ(manager().playerVehicle.get(), &driven);
        EXPECT_TRUE(driven.canControl);
        EXPECT_FALSE(parked.canControl);
        engine.input().keyDown(Key::Up);
        engine.runFrames(2, kFrame);
        engine.input().keyUp(Key::Up);
        EXPECT_GT(driven.lastInput().throttle, 0.0f);
        EXPECT_EQ(parked.lastInput().throttle, 0.0f);
    }
    void stopAll() {
        engine.input().keyDown(Key::Space);
        engine.runFrames(90, kFrame);
        engine.input().keyUp(Key::Space);
    }

    Engine engine;
    GameManager* gm = nullptr;
};

TEST_F(TakeOver, TheSwitchButtonHandsTheControlsToTheSecondCarAndBack) {
    play(1);
    EXPECT_EQ(level("Moveable Car").GetComponent<VehicleModel>()->bodyMaterial->name, "Parked Red");
    // Spawned in the zone: offered at once, the zone's border green; the player's car still drives.
    ASSERT_TRUE(offered());
    EXPECT_EQ(level("Player Car Zone/Border/Border Line").GetComponent<MeshRenderer>()->materials[0]->name,
              "Bay Paint Parked");
    EXPECT_EQ(level("Destination Zone/Border/Border Line").GetComponent<MeshRenderer>()->materials[0]->name,
              "Bay Paint");
    expectOnlyDriving(player(), other());
    stopAll();

    ASSERT_TRUE(test::tapObject(engine, "Car Switch"));
    EXPECT_FALSE(offered());
    expectOnlyDriving(other(), player());
    const glm::vec3 left = player().object().position();
    // Into its destination, 16 m ahead: the way back is offered.
    engine.input().keyDown(Key::Up);
    ASSERT_TRUE(runUntil([&] { return offered(); }, 12.0f)) << other().object().position().z;
    engine.input().keyUp(Key::Up);
    stopAll();
    EXPECT_TRUE(offered());
    EXPECT_LT(glm::distance(player().object().position(), left), 0.3f);  // left where it was

    ASSERT_TRUE(test::tapObject(engine, "Car Switch"));
    EXPECT_FALSE(offered());
    expectOnlyDriving(player(), other());
    const Moved moved = driveFor(1.5f);
    EXPECT_TRUE(moved.player);
    EXPECT_FALSE(moved.other);
}

TEST_F(TakeOver, SwitchingWhileTheManagerHoldsTheSecondCarStillParksThePlayersCar) {
    play(1);
    // As the moveable car's own first frame leaves it, before anything hands the manager back.
    manager().RegisterPlayerVehicle(&other(), false);
    ASSERT_TRUE(player().canControl);
    switchButton().onClick.Invoke();
    expectOnlyDriving(other(), player());
}

// The button's states seen from one moveable car, each step a zone hearing a collider.
TEST_F(TakeOver, TheButtonFollowsTheZonesAndItsListeners) {
    struct Step {
        const char* what;  // "enter zone", "leave zone", "enter destination", "leave destination", "click"
        const char* who;   // the collider's object: the player's chassis, the moveable car's, a sensor
        bool shown;
        size_t listeners;
        bool movable;  // the moveable car drives after the step
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"leaving before the press takes the offer back",
         {{"leave zone", "car", false, 0, false},
          {"enter zone", "car", true, 1, false},
          {"leave zone", "car", false, 0, false}}},
        {"a sensor is no car",
         {{"leave zone", "car", false, 0, false}, {"enter zone", "sensor", false, 0, false}}},
        {"the switch hides the button and leaves its listener bound", {{"click", "", false, 1, true}}},
        {"out of the destination and back in",
         {{"click", "", false, 1, true},
          {"enter destination", "moveable", true, 1, true},
          {"leave destination", "moveable", false, 0, true},
          {"enter destination", "moveable", true, 1, true},
          {"click", "", false, 1, false}}},
        {"the player's car in the destination is ignored",
         {{"click", "", false, 1, true}, {"enter destination", "car", false, 1, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play(1);
        ASSERT_TRUE(offered());
        Collider& car = *gm->vehicle->find("Chassis")->GetComponent<Collider>();
        Collider& mine = *moveable().object().find("Chassis")->GetComponent<Collider>();
        Collider& sensor = *gm->vehicle->find("Front Sensor")->GetComponent<Collider>();
        auto& zone = *level("Player Car Zone").GetComponent<PlayerCarTriger>();
        auto& destination = *level("Destination Zone").GetComponent<MoveableCarTriger>();
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.what);
            const std::string who = s.who, what = s.what;
            Collider& col = who == "car" ? car : who == "moveable" ? mine : sensor;
            if (what == "enter zone") zone.OnTriggerEnter(col);
            if (what == "leave zone") zone.OnTriggerExit(col);
            if (what == "enter destination") destination.OnTriggerEnter(col);
            if (what == "leave destination") destination.OnTriggerExit(col);
            if (what == "click") switchButton().onClick.Invoke();
            EXPECT_EQ(offered(), s.shown);
            EXPECT_EQ(switchButton().onClick.listenerCount(), s.listeners);
            EXPECT_EQ(other().canControl, s.movable);
            EXPECT_EQ(player().canControl, !s.movable);
        }
    }
}

TEST_F(TakeOver, AHurdleIsReportedOnceInThreeSecondsOfEachContact) {
    play(1);
    CameraManager& cams = *gm->cameraManager;
    SceneObject& hurdle = engine.scene()->createObject("Bollard");
    hurdle.setTag("Hurdle");
    Collider& post = hurdle.AddComponent<BoxCollider>();
    SceneObject& wall = engine.scene()->createObject("Fence");
    Collider& fence = wall.AddComponent<BoxCollider>();
    struct Contact {
        float at;  // seconds after the first
        Collider* with;
        bool reported;
    };
    // 1.0 re-arms at 4.0 on its own, though 3.1 was reported in between.
    const Contact contacts[] = {{0.0f, &post, true},   {1.0f, &post, false}, {2.9f, &post, false},
                                {3.1f, &post, true},   {3.5f, &post, false}, {4.1f, &post, true},
                                {7.5f, &fence, false}, {7.6f, &post, true}};
    const double start = ts::time().time;
    for (const Contact& c : contacts) {
        SCOPED_TRACE("contact at " + std::to_string(c.at));
        while (ts::time().time - start < c.at) engine.frame(kFrame);
        Collision hit{c.with, nullptr};
        moveable().OnCollisionEnter(hit);
        EXPECT_EQ(cams.IsInvoking("GameOver"), c.reported);
        if (c.reported) {
            EXPECT_EQ(cams.orbitCam->target.get(), &hurdle);
        }
        cams.CancelInvoke();
    }
    EXPECT_FALSE(gm->ended());
}

TEST_F(TakeOver, TheForksRiseAndSinkWithinTheirBounds) {
    struct Case {
        const char* name;
        float from;
        float slider;
        bool up, down;
        int frames;
        float to;
        float within = 1e-4f;
    };
    const float step = 0.2f / 60.0f;
    const Case cases[] = {
        {"the slider pushed up raises", 0.0f, -1.0f, false, false, 60, 0.2f},
        {"the raise button raises", 0.0f, 0.0f, true, false, 30, 0.1f},
        {"the slider pulled down lowers", 0.0f, 0.8f, false, false, 30, -0.1f},
        {"within the dead band nothing moves", 0.0f, 0.5f, false, false, 30, 0.0f},
        {"a raise and a lower cancel", 0.3f, 1.0f, true, false, 30, 0.3f},
        // Read before the move: the last step may pass a bound, by less than a step.
        {"just below the top: up to it, then stop", 0.99f, -1.0f, false, false, 60, 1.0f + step / 2,
         step / 2},
        {"at the top nothing moves", 1.0f, -1.0f, true, false, 30, 1.0f},
        {"past the bottom nothing moves", -0.66f, 0.0f, false, true, 30, -0.66f},
        {"just above the bottom: down to it, then stop", -0.64f, 0.0f, false, true, 60, -0.65f - step / 2,
         step / 2},
    };
    play(2);
    Forklifter& f = *level("Forklift").GetComponent<Forklifter>();
    SceneObject& forks = *f.lifter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forks.setLocalPosition({0.0f, c.from, forks.localPosition().z});
        f.lifterSlider->value = c.slider;
        f.up = c.up;
        f.down = c.down;
        engine.runFrames(c.frames, kFrame);
        EXPECT_NEAR(forks.localPosition().y, c.to, c.within + 1e-5f);
        EXPECT_EQ(forks.localPosition().x, 0.0f);
    }
}

TEST_F(TakeOver, TheForkliftCarriesItsPalletIntoTheDestination) {
    play(2);
    SceneObject& forklift = level("Forklift");
    SceneObject& pallet = level("Pallet");
    SceneObject& panel = named("Fork Controls");
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_FALSE(forklift.find("Lifter/Tine")->GetComponent<BoxCollider>());
    engine.runFrames(200, kFrame);  // 3 s after its first frame the forks are solid
    for (SceneObject* part : forklift.find("Lifter")->children())
        EXPECT_NE(part->GetComponent<BoxCollider>(), nullptr) << part->name();
    const float resting = pallet.position().y;

    ASSERT_TRUE(test::tapObject(engine, "Car Switch"));
    EXPECT_TRUE(panel.activeSelf());
    expectOnlyDriving(other(), player());
    // Held as a finger holds it: the forks rise until it lets go.
    auto at = engine.scene()->system<UiSystem>().clickPoint("Fork Up", engine.input().screenSize());
    ASSERT_TRUE(at);
    engine.input().pointer({PointerEvent::Down, 0, *at});
    engine.runFrames(120, kFrame);
    engine.input().pointer({PointerEvent::Up, 0, *at});
    engine.frame(kFrame);
    const float lifted = forklift.find("Lifter")->localPosition().y;
    EXPECT_NEAR(lifted, -0.6f + 0.4f, 0.02f);
    engine.runFrames(30, kFrame);
    EXPECT_EQ(forklift.find("Lifter")->localPosition().y, lifted);  // let go: it stays
    EXPECT_GT(pallet.position().y, resting + 0.12f);                // on the tines, off the ground

    engine.input().keyDown(Key::Up);
    ASSERT_TRUE(runUntil([&] { return offered(); }, 15.0f)) << forklift.position().z;
    engine.input().keyUp(Key::Up);
    stopAll();
    // Carried all the way, still on the tines.
    EXPECT_GT(pallet.position().y, resting + 0.12f);
    EXPECT_NEAR(glm::distance(glm::vec2(pallet.position().x, pallet.position().z),
                              glm::vec2(forklift.position().x, forklift.position().z)),
                1.85f, 0.25f);
    EXPECT_GT(pallet.position().z, level("Destination Zone").position().z - 2.0f);

    ASSERT_TRUE(test::tapObject(engine, "Car Switch"));
    EXPECT_FALSE(panel.activeSelf());
    expectOnlyDriving(player(), other());
    EXPECT_FALSE(gm->ended());
}

// What is drawn of the mast and the forks is solid: a body thrown at them is stopped at the part
// in its way, which for the carriage depends on how high the forks are.
TEST_F(TakeOver, TheMastAndTheCarriageStopWhatRunsIntoThem) {
    play(2);
    SceneObject& forklift = level("Forklift");
    level("Pallet").SetActive(false);  // clear of the forks' front
    engine.runFrames(200, kFrame);     // the forks are solid
    Forklifter& f = *forklift.GetComponent<Forklifter>();
    struct Case {
        const char* name;
        bool raised;
        float across, height;  // where the body is thrown, across the forklift and over the ground
        float stopsAt;         // the face it stops against, along the forklift from its origin
    };
    // At rest the carriage stands 0.1 to 0.7 m up, raised 1.7 to 2.3 m, 0.8 m wide; its face is
    // 1.25 m ahead of the forklift's origin. The mast's uprights, 0.32 m either side of the middle,
    // and its bar 2.45 m up face 1.175 m ahead, the chassis 1.0 m.
    const Case cases[] = {
        {"at rest, the carriage", false, 0.0f, 0.4f, 1.25f},
        {"at rest, above the carriage: an upright", false, 0.32f, 1.6f, 1.175f},
        {"at rest, above the carriage: the bar", false, 0.0f, 2.45f, 1.175f},
        {"raised, under the carriage: the chassis", true, 0.0f, 0.6f, 1.0f},
        {"raised, the carriage", true, 0.0f, 2.0f, 1.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.raised && !f.up) {
            f.up = true;
            engine.runFrames(60 * 9, kFrame);  // all the way, at 0.2 m/s
        }
        SceneObject& ball = engine.scene()->createObject("Ball");
        ball.setPosition(forklift.transformPoint({c.across, c.height, 1.8f}));
        ball.setLocalScale(glm::vec3(0.2f));
        ball.AddComponent<BoxCollider>();
        Rigidbody& body = ball.AddComponent<Rigidbody>();
        body.mass = 5.0f;
        engine.frame(kFrame);
        // Thrown up a little, so that it is back at its height when it meets the face.
        const float speed = 3.0f, flight = (1.8f - c.stopsAt - 0.1f) / speed;
        body.setVelocity(forklift.transformDirection({0.0f, 9.81f * flight * 0.5f, -speed}));
        // The furthest it gets, whether it bounces back or drops.
        float nearest = 1e9f;
        for (int i = 0; i < 30; ++i) {
            engine.frame(kFrame);
            nearest = std::min(nearest, forklift.inverseTransformPoint(ball.position()).z);
        }
        EXPECT_NEAR(nearest, c.stopsAt + 0.1f, 0.045f);  // less what it sinks in at the touch
        ball.SetActive(false);
    }
}

// A car driven into the front of the forklift is stopped by the carriage and the mast, and bumps.
TEST_F(TakeOver, ACarRunningIntoTheMastIsStoppedAndHit) {
    play(2);
    SceneObject& forklift = level("Forklift");
    level("Pallet").SetActive(false);
    engine.runFrames(200, kFrame);
    SceneObject& car = player().object();
    car.setPosition(forklift.transformPoint({0.0f, 0.0f, 6.0f}));
    car.setRotation(forklift.rotation() * glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0)));
    engine.runFrames(30, kFrame);
    Vehicle& hits = *car.GetComponent<Vehicle>();
    ASSERT_EQ(hits.count, 0);
    driveFor(2.5f);
    stopAll();
    const float front = Autopilot::measure(player()).halfLength;
    const float nose = forklift.inverseTransformPoint(car.transformPoint({0.0f, 0.5f, front})).z;
    EXPECT_GT(nose, 1.2f);
    EXPECT_LT(nose, 1.6f);  // it did get there
    EXPECT_EQ(hits.count, 1);
}

TEST_F(TakeOver, ALevelDrivenInTheBusCyclesItsCameras) {
    play(3);
    SceneObject& bus = *gm->vehicle;
    ASSERT_EQ(bus.name(), "City Bus");
    EXPECT_EQ(manager().playerVehicle.get(), bus.GetComponent<VehicleController>());
    Bus& cams = *bus.GetComponent<Bus>();
    ASSERT_EQ(cams.Cameras.size(), 3u);
    ASSERT_TRUE(named("Bus Camera").activeSelf());
    for (int expected : {1, 2, 0, 1}) {
        SCOPED_TRACE(expected);
        ASSERT_TRUE(test::tapObject(engine, "Bus Camera"));
        EXPECT_EQ(cams.selectedCamera, expected);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(cams.Cameras[static_cast<size_t>(i)]->activeSelf(), i == expected);
    }
}

TEST_F(TakeOver, OtherVehiclesShowNoBusCameraNorForkPanel) {
    play(1);
    EXPECT_FALSE(named("Bus Camera").activeSelf());
    EXPECT_FALSE(named("Fork Controls").activeSelf());
    EXPECT_NE(gm->vehicle->name(), "City Bus");
}

TEST(TakeOverData, FaultsNameTheLevelTheObstacleAndTheField) {
    registerAllComponents();
    const auto one = [](const std::string& obstacle) {
        return R"([{"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10], "obstacles": [)" +
               obstacle + "]}]";
    };
    struct Case {
        const char* name;
        std::string levels;
        std::string objects;
        const char* expected;
    };
    const Case cases[] = {
        {"no destination", one(R"({"type": "moveable", "at": [0, 0], "zone": [0, -10]})"), "",
         "moveable.json: levels: One: obstacles[0]: no to"},
        {"no zone", one(R"({"type": "forklift", "at": [0, 0], "to": [0, 5]})"), "",
         "moveable.json: levels: One: obstacles[0]: no zone"},
        {"a zone too small", one(R"({"type": "moveable", "at": [0, 0], "zone": [0, -10], "to": [0, 9],
                                     "zoneSize": [1, 5]})"),
         "",
         "moveable.json: levels: One: obstacles[0]: \"zoneSize\" must be [width, length], each from 2 to 30"},
        {"a forklift takes no colour",
         one(R"({"type": "forklift", "at": [0, 0], "zone": [0, -10], "to": [0, 9], "color": "Crate"})"), "",
         "moveable.json: levels: One: obstacles[0]: a forklift has no field \"color\""},
        {"a vehicle that is not in the fleet",
         R"([{"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10], "vehicle": "tractor"}])", "",
         "moveable.json: levels: One: \"vehicle\" must be one of bike, bus"},
        {"a zone offering a car that is not there",
         R"([{"name": "One", "id": "one", "spawn": [0, -10], "bay": [0, 10]}])",
         R"(, {"name": "Stray Zone", "components": [{"type": "PlayerCarTriger", "moveableCar": "one/moveable7"}]})",
         "moveable.json: /Stray Zone: component PlayerCarTriger: field 'moveableCar': dangling reference"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = loadLevels(c.levels, c.objects);
        EXPECT_EQ(r.scene, nullptr);
        ASSERT_FALSE(r.errors.empty());
        EXPECT_EQ(r.errors[0].rfind(c.expected, 0), 0u) << r.message();
    }
}

}  // namespace
}  // namespace ts
