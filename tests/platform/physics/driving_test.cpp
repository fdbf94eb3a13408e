// The test ground driven headless through the vehicle components: speed, braking, steering, freezing,
// trigger and collision events, tuning from the scene data, copies, determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "app/components.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/input/input_script.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/render/drawables.h"

namespace ts {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The shipped test ground, with `tuning` (when given) written on the car's VehicleController.
SceneLoadResult loadGround(const Json& tuning = nullptr) {
    registerAllComponents();
    const auto path = gameDataFolder() / "scenes" / "Test Ground.json";
    // Without tuning the file itself is loaded. With it, the parsed document is changed in memory
    // and built from there, so the shipped file is not written to.
    if (tuning.is_null()) return loadSceneFile(path, "Test Ground");
    std::ifstream in(path);
    Json doc = Json::parse(in);
    // Looks through the top-level objects and replaces the whole "tuning" value instead of merging
    // into it. If no object or component matches, the scene loads with the tuning it has.
    for (Json& o : doc.at("objects"))
        if (o.value("name", "") == "Player Car")
            for (Json& c : o.at("components"))
                if (c.value("type", "") == "VehicleController") c["tuning"] = tuning;
    return buildScene(doc, path.string(), "Test Ground");
}

// The test ground in an engine of its own, with the car looked up. `car` and `vc` point into the
// scene that the engine holds, so they are good for as long as that scene is.
struct Ground {
    Engine engine;
    SceneObject* car = nullptr;
    VehicleController* vc = nullptr;

    // `clear` removes everything in the car's way first.
    explicit Ground(bool clear, const Json& tuning = nullptr) {
        auto r = loadGround(tuning);
        // EXPECT and not ASSERT, because ASSERT contains a plain return, which a constructor does
        // not allow.
        EXPECT_TRUE(r.errors.empty()) << r.message();
        Scene& s = engine.setScene(std::move(r.scene));
        // These go before the first frame, so the car cannot touch them. Each name has to exist in
        // the scene, as the result of find is used without a check.
        if (clear)
            for (const char* n : {"/Crates", "/Cones", "/Wall", "/Gate"}) s.destroy(*s.find(n));
        car = s.find("Player Car");
        vc = car->GetComponent<VehicleController>();
        // Tests begin after this frame; the tuning test reads vc->sim() without running another.
        engine.frame(kFrame);
    }
    void hold(Key k) { engine.input().keyDown(k); }
    void release(Key k) { engine.input().keyUp(k); }
    void run(float seconds) {
        // The added 0.5 rounds to the nearest frame: 0.5 s gives 30 frames, and a product that
        // comes out just under a whole number does not lose one.
        for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i) engine.frame(kFrame);
    }
    glm::vec3 pos() const { return car->position(); }
};

TEST(Driving, FullGasReachesAPlausibleSpeedAndTheBrakeStopsItShort) {
    Ground g(true);
    g.hold(Key::Up);
    g.run(6.0f);
    // The limits are wide on purpose of the check: the car has to go at a believable speed, not at
    // one exact value.
    const float top = g.vc->speedKmh();
    EXPECT_GT(top, 35.0f);
    EXPECT_LT(top, 80.0f);
    g.release(Key::Up);
    g.hold(Key::Space);
    // The braking distance counts from here. Under 30 m shows that the brake works, over 3 m that
    // the car does not simply halt on the spot.
    const glm::vec3 at = g.pos();
    g.run(5.0f);
    EXPECT_NEAR(g.vc->speedKmh(), 0.0f, 0.5f);
    EXPECT_LT(glm::length(g.pos() - at), 30.0f);
    EXPECT_GT(glm::length(g.pos() - at), 3.0f);
}

TEST(Driving, FullLeftTurnsLeftAndBackingUpGoesBackwards) {
    Ground g(true);
    g.hold(Key::Up);
    g.hold(Key::Left);
    g.run(1.0f);
    // The car's left is +X at the start; a left turn yaws it towards +X.
    EXPECT_GT(g.pos().x, 0.5f);
    EXPECT_GT(g.car->forward().x, 0.3f);
    EXPECT_GT(g.pos().z, 1.0f);
    g.release(Key::Up);
    g.release(Key::Left);
    g.hold(Key::Down);
    g.run(2.0f);  // brakes to a stop, then the same key reverses
    g.run(2.0f);
    // No gear key was pressed: holding Down past the stop is what changes the gear. The speed has
    // a sign, so going backwards reads below zero.
    EXPECT_EQ(g.vc->gear(), Gear::Reverse);
    EXPECT_LT(g.vc->speedKmh(), -2.0f);
}

TEST(Driving, AFrozenCarStaysExactlyInPlaceAndResumesWhenReleased) {
    Ground g(true);
    g.hold(Key::Up);
    g.run(2.0f);
    auto* rb = g.car->GetComponent<Rigidbody>();
    rb->setKinematic(true);
    // The place is noted after one frozen frame, so that frame's own movement is not judged.
    g.engine.frame(kFrame);
    const glm::vec3 p = g.pos();
    const glm::quat q = g.car->rotation();
    g.run(2.0f);  // gas still held
    const glm::vec3 p2 = g.pos();
    // Compares the bytes, so even a change in the last bit of a coordinate fails, where a
    // tolerance would let a slow creep pass.
    EXPECT_EQ(std::memcmp(&p, &p2, sizeof p), 0) << "moved while frozen";
    const glm::quat q2 = g.car->rotation();
    EXPECT_EQ(std::memcmp(&q, &q2, sizeof q), 0);
    rb->setKinematic(false);
    g.run(1.0f);
    EXPECT_GT(g.pos().z, p.z + 0.5f);
}

TEST(Driving, TheGateReportsEachSensorEnteringAndLeavingOnceInOrder) {
    // The gate must be there, so the ground is not cleared.
    Ground g(false);
    LogCapture log;
    g.hold(Key::Up);
    g.run(4.0f);
    const auto& lines = log.lines();
    // Gives the place of the first matching line, or -1. A missing exit makes the order check fail
    // by itself; a missing enter would pass it, which is why the counts are checked first.
    const auto index = [&](const std::string& l) {
        auto it = std::find(lines.begin(), lines.end(), l);
        return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
    };
    for (const char* tag : {"Car Front Collider", "Car", "Car Rear Collider"}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(log.count(std::string("Gate enter ") + tag), 1);
        EXPECT_EQ(log.count(std::string("Gate exit ") + tag), 1);
        EXPECT_LT(index(std::string("Gate enter ") + tag), index(std::string("Gate exit ") + tag));
    }
    // The nose reaches the gate before the tail does.
    EXPECT_LT(index("Gate enter Car Front Collider"), index("Gate enter Car Rear Collider"));
}

TEST(Driving, HittingAWallReportsItsTag) {
    Ground g(true);
    Scene& s = *g.engine.scene();
    SceneObject& wall = s.createObject("Test Wall");
    wall.setTag("Hurdle");
    wall.setPosition({0, 1, 12});
    // The centre is at y = 1 and the height is 2, so the wall reaches from 0 to 2. It is 8 m wide,
    // so the car cannot miss it.
    wall.AddComponent<BoxCollider>().size = {8, 2, 0.5f};
    LogCapture log;
    g.hold(Key::Up);
    g.run(4.0f);
    EXPECT_TRUE(log.contains("Car hit Hurdle"));
    // The wall has to hold the car back as well as report it.
    EXPECT_LT(g.pos().z, 12.0f);
}

// The colliders a component heard collision enters from, in order.
class HitLog : public Component {
  public:
    std::vector<Collider*> hits;
    // Copies, so a test can look at them after the drive is over.
    std::vector<Collision> contacts;
    void OnCollisionEnter(Collision& c) override {
        hits.push_back(c.collider);
        contacts.push_back(c);
    }
    // More than one enter for the same collider means that the touch ended and began again.
    int count(const Collider* c) const { return static_cast<int>(std::count(hits.begin(), hits.end(), c)); }
};

// Both sides hear where the touch began, on the wall's face in front of the car, and the normal
// there pointing at themselves: the instant replay draws them.
TEST(Driving, ACollisionTellsBothSidesThePointAndTheNormalTowardsThem) {
    Ground g(true);
    Scene& s = *g.engine.scene();
    SceneObject& wall = s.createObject("Test Wall");
    wall.setPosition({0, 1, 12});
    wall.AddComponent<BoxCollider>().size = {8, 2, 0.5f};
    auto& wallLog = wall.AddComponent<HitLog>();
    auto& carLog = g.car->AddComponent<HitLog>();
    g.hold(Key::Up);
    g.run(4.0f);
    // The gas stays down after the impact, and pushing on against the wall still has to count as a
    // single touch.
    ASSERT_EQ(carLog.contacts.size(), 1u);
    ASSERT_EQ(wallLog.contacts.size(), 1u);
    const Collision& onCar = carLog.contacts[0];
    const Collision& onWall = wallLog.contacts[0];
    // The wall is 0.5 m thick around z = 12, so its near face is at 12 - 0.25 = 11.75.
    EXPECT_NEAR(onCar.point.z, 11.75f, 0.05f) << "on the face towards the car";
    EXPECT_LT(std::abs(onCar.point.x - g.pos().x), 1.0f) << "within the car's width";
    EXPECT_GT(onCar.point.y, 0.0f);
    EXPECT_NEAR(onCar.normal.z, -1.0f, 0.05f);
    EXPECT_NEAR(glm::length(onCar.normal), 1.0f, 1e-3f);
    // Both sides get the same point exactly, and only the normal is turned round: -Z for the car,
    // which came along +Z, and +Z for the wall.
    EXPECT_EQ(onWall.point, onCar.point);
    EXPECT_EQ(onWall.normal, -onCar.normal);
}

// A wall of `segments` equal blocks side by side along +Z from z = 2, its face `gap` metres clear of
// the car's left side, and the car turned a few degrees towards it so that it drives into the wall
// and along it. Left is pulsed now and then, as a player keeps a car pressed to a wall.
struct Scrape {
    Ground g{true};
    std::vector<BoxCollider*> blocks;
    HitLog* log = nullptr;

    Scrape(int segments, float length) {
        Scene& s = *g.engine.scene();
        const float seg = length / static_cast<float>(segments);
        for (int i = 0; i < segments; ++i) {
            SceneObject& w = s.createObject("Block " + std::to_string(i));
            w.setTag("Hurdle");
            // The box is 0.4 thick with its centre at x = 1.4, so its face is at 1.2. Along Z, 8
            // blocks over 40 m are 5 m each: the first has its centre at 2 + 5 * 0.5 = 4.5, the
            // last at 39.5, and the row ends at 42.
            w.setPosition({1.2f + 0.2f, 0.6f, 2.0f + seg * (static_cast<float>(i) + 0.5f)});
            auto& box = w.AddComponent<BoxCollider>();
            box.size = {0.4f, 1.2f, seg};
            blocks.push_back(&box);
        }
        // Turns the nose from +Z towards +X, where the wall is. At 4 degrees that is about 7 cm
        // sideways for each metre driven.
        g.car->setRotation(glm::angleAxis(glm::radians(4.0f), glm::vec3(0, 1, 0)));
        log = &g.car->AddComponent<HitLog>();
        g.engine.frame(kFrame);
    }
    void drive(float seconds) {
        g.hold(Key::Up);
        // In each second Left goes down at frame 30 and up at frame 36, a tenth of a second of
        // steering into the wall.
        for (int i = 0; i < static_cast<int>(seconds * 60.0f); ++i) {
            if (i % 60 == 30) g.hold(Key::Left);
            if (i % 60 == 36) g.release(Key::Left);
            g.engine.frame(kFrame);
        }
    }
};

TEST(Driving, ScrapingAlongAWallIsOneBump) {
    Scrape sc(1, 40.0f);
    sc.drive(6.0f);
    // Checked before the count, because a car stuck against the wall would also report one enter
    // and prove nothing about scraping.
    ASSERT_GT(sc.g.pos().z, 12.0f) << "the car stuck instead of scraping along";
    EXPECT_EQ(sc.log->count(sc.blocks[0]), 1) << sc.log->hits.size() << " enters in all";
}

TEST(Driving, ScrapingAlongARowOfBlocksIsOneBumpPerBlockItTouches) {
    Scrape sc(8, 40.0f);
    sc.drive(6.0f);
    // The row starts at z = 2 and is 40 m long, so past 42 the car has left the last block behind
    // and each of them should have been touched.
    ASSERT_GT(sc.g.pos().z, 42.0f) << "the car did not rub past every block";
    for (BoxCollider* b : sc.blocks) EXPECT_EQ(sc.log->count(b), 1) << b->object().name();
    EXPECT_EQ(sc.log->hits.size(), sc.blocks.size());  // and nothing else was a bump
}

TEST(Driving, TouchControlsDriveInEachMobileInputMode) {
    struct Case {
        MobileInputMode mode;
        std::vector<const char*> held;  // buttons under fingers
        float tilt;
        float expectedSteer;
    };
    const std::vector<Case> cases = {
        {MobileInputMode::TouchButtons, {"Gas", "Left"}, 0.0f, -1.0f},
        {MobileInputMode::TouchButtons, {"Gas", "Right"}, 0.0f, 1.0f},
        {MobileInputMode::Tilt, {"Gas", "Left"}, 0.25f, 0.5f},  // the left button means nothing here
    };
    for (const auto& c : cases) {
        Ground g(true);
        // The mode is set for the whole program and not on this engine, so each case has to set
        // its own.
        setMobileInputMode(c.mode);
        auto& ui = g.engine.scene()->system<UiSystem>();
        int finger = 0;
        for (const char* name : c.held) {
            std::string why;
            // Finds the button's place on the screen by its name, so the touch goes through the UI
            // as a finger would and does not set the car's input directly.
            auto at = ui.clickPoint(name, g.engine.input().screenSize(), &why);
            ASSERT_TRUE(at) << why;
            // Each button gets a finger number of its own, since gas and steering are held at the
            // same time.
            g.engine.input().pointer({PointerEvent::Down, finger++, *at});
        }
        g.engine.input().setTiltFromDevice(true);
        g.engine.input().setTilt({c.tilt, -1, 0});
        g.run(1.0f);
        EXPECT_FLOAT_EQ(g.vc->lastInput().throttle, 1.0f);
        EXPECT_FLOAT_EQ(g.vc->lastInput().steer, c.expectedSteer);
        EXPECT_GT(g.vc->speedKmh(), 5.0f);
    }
    // The mode would outlast this test, so it goes back for the tests that follow.
    setMobileInputMode(MobileInputMode::TouchButtons);
}

TEST(Driving, TheSceneDataTunesTheCarAndLeavesWhatItDoesNotNameAsItWas) {
    Ground g(true, Json::parse(R"({"topSpeedKmh": 30, "torqueCurve": [{"rpm": 800, "torque": 200}]})"));
    const VehicleParams& p = g.vc->sim()->params();
    // A curve from the scene data replaces the default one whole: one point written, one point in
    // use.
    ASSERT_EQ(p.torqueCurve.size(), 1u);
    EXPECT_FLOAT_EQ(p.torqueCurve[0].torque, 200.0f);
    // Compared with a newly made VehicleParams and not with a number, so the test still holds when
    // the defaults change.
    EXPECT_FLOAT_EQ(p.reverseTopSpeedKmh, VehicleParams{}.reverseTopSpeedKmh);
    EXPECT_FLOAT_EQ(p.mass, g.car->GetComponent<Rigidbody>()->mass);
    g.hold(Key::Up);
    g.run(6.0f);  // the defaults pass 35 km/h by now
    // The lower limit shows that the car still pulls with a curve of one point, the upper one
    // leaves 1 km/h over the top speed of 30.
    EXPECT_GT(g.vc->speedKmh(), 25.0f);
    EXPECT_LT(g.vc->speedKmh(), 31.0f);
}

TEST(Driving, TheChassisMassIsTheRigidbodysAndNotATuningValue) {
    const auto r = loadGround(Json::parse(R"({"mass": 900})"));
    // A tuning value that is not allowed fails the whole load and is named with its path; it is
    // not dropped in silence.
    EXPECT_FALSE(r.scene);
    EXPECT_NE(r.message().find("field 'tuning.mass'"), std::string::npos) << r.message();
}

// A copy keeps what was authored and starts a run of its own: a shared body, simulation or emitter
// would move, brake or draw the original.
TEST(Driving, ACopiedCarKeepsItsSettingsAndDrivesOnItsOwnBodySimulationAndSparks) {
    Ground g(true, Json::parse(R"({"topSpeedKmh": 30})"));
    Scene& s = *g.engine.scene();
    SceneObject& fx = s.createObject("Sparks", g.car);
    // Inactive while the effect and the seed are set, so the component does not become active with
    // other values first.
    fx.SetActive(false);
    auto& sparks = fx.AddComponent<ParticleSystem>();
    sparks.effect = ParticleEffect::Sparks;
    sparks.seed = 7;
    fx.SetActive(true);
    sparks.Burst(30);
    // The gear and the sparks in flight belong to the run and not to the settings, so the copy
    // below has to start in Drive and without particles.
    g.vc->setGear(Gear::Reverse);
    VehicleInput hold;
    hold.brake = 1.0f;
    g.vc->setInputOverride(hold);
    g.run(0.5f);  // settled on its wheels

    SceneObject& copy = s.instantiate(*g.car);
    // Eight metres to the side, so that the two cars do not get in each other's way.
    copy.setPosition({-8, 0, 0});
    auto* vc = copy.GetComponent<VehicleController>();
    auto* rb = copy.GetComponent<Rigidbody>();
    auto* copySparks = copy.find("Sparks")->GetComponent<ParticleSystem>();
    ASSERT_TRUE(vc && rb && copySparks);
    EXPECT_EQ(vc->gear(), Gear::Drive);
    EXPECT_FLOAT_EQ(vc->tuning.topSpeedKmh, 30.0f);
    // A reference to something inside the copied tree has to lead to the copy's own child, or the
    // copy would play through the original's sound.
    EXPECT_EQ(vc->engineSound.get(), copy.find("Engine Sound")->GetComponent<AudioSource>());
    EXPECT_EQ(copySparks->effect, ParticleEffect::Sparks);
    EXPECT_EQ(copySparks->seed, 7);
    ASSERT_NE(copySparks->emitter(), nullptr);
    EXPECT_NE(copySparks->emitter(), sparks.emitter());
    EXPECT_TRUE(copySparks->emitter()->particles().empty());
    EXPECT_FALSE(sparks.emitter()->particles().empty());

    VehicleInput gas;
    gas.throttle = 1.0f;
    vc->setInputOverride(gas);
    const glm::vec3 at = g.pos();
    // Both cars run in the same engine for these six seconds, the copy on full gas and the
    // original on its brake, so any part they shared would show in one of them.
    g.run(6.0f);
    ASSERT_NE(vc->sim(), nullptr);
    EXPECT_NE(vc->sim(), g.vc->sim());
    EXPECT_EQ(vc->sim()->chassis(), rb->body());
    EXPECT_NE(rb->body(), g.car->GetComponent<Rigidbody>()->body());
    ASSERT_EQ(vc->wheels().size(), 4u);
    for (WheelCollider* w : vc->wheels()) EXPECT_EQ(w->object().parent(), &copy);
    EXPECT_GT(copy.position().z, 15.0f);
    EXPECT_GT(vc->speedKmh(), 25.0f);
    EXPECT_LT(vc->speedKmh(), 31.0f);
    EXPECT_LT(glm::length(g.pos() - at), 0.05f);  // the original held its brake
    EXPECT_EQ(g.vc->gear(), Gear::Reverse);
}

// Plays the script for 600 frames, which is 10 s, on a ground of its own and boils the car's final
// position and rotation down to one number.
uint64_t drive(const char* script) {
    Ground g(false);
    std::string why;
    InputScriptPlayer player(*parseInputScript(script, &why));
    for (int i = 0; i < 600; ++i) {
        player.feed(g.engine);
        g.engine.frame(kFrame);
    }
    const glm::vec3 p = g.pos();
    const glm::quat q = g.car->rotation();
    uint64_t h = 1469598103934665603ull;
    // Takes in the raw bytes one after another, so a difference in the last bit counts and so does
    // the order. The multiplication is meant to overflow, which wraps around for an unsigned type.
    const auto mix = [&](const void* data, size_t n) {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    };
    mix(&p, sizeof p);
    mix(&q, sizeof q);
    return h;
}

TEST(Driving, TheSameInputGivesBitIdenticalRuns) {
    const char* script =
        "0.2 press Up\n1.0 press Left\n2.5 release Left\n3.0 press Right\n4 release Up\n4 press Down\n";
    EXPECT_EQ(drive(script), drive(script));
    // Shows that the number depends on the input. Without this, a car that never moved would pass
    // the line above.
    EXPECT_NE(drive(script), drive("0.2 press Up\n"));
}

}  // namespace
}  // namespace ts
