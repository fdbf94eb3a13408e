/*
 * Drives a simulated car on a flat static ground and checks its speed, steering, wheels, contacts
 * and repeatability. The Drive fixture owns the world, the chassis body and the vehicle sim; a
 * test sets the input through run, which then steps the world and collects the contact events. The
 * sim is never stepped by hand: it does its work within the world's step, so it must be attached
 * before stepping and go before the world does. Most checks are bounds on behaviour, while the
 * frozen car and the scripted run are compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/physics/vehicle_sim.h"

namespace ts {
namespace {

constexpr float kDt = 0.02f;
constexpr uint64_t kCarUser = 0xCA7;

struct Drive {
    PhysicsWorld world;
    // The world refers to bodies by handle, so these two stay plain values and need no clean-up of
    // their own.
    BodyHandle ground;
    BodyHandle car;
    std::unique_ptr<VehicleSim> sim;
    // Collects from the first step on, settling included, and is never cleared. A test that
    // expects an exact count therefore also checks that settling and rolling on the ground raise
    // no events.
    std::vector<ContactEvent> events;

    // Pass settle = false to put something under the car before its first step; otherwise 1.2 s
    // pass first, so that the springs have come to rest before a test measures anything.
    explicit Drive(Pose spawn = {}, bool settle = true) {
        BodyDesc g;
        g.type = BodyType::Static;
        g.pose.position = {0, -0.5f, 0};
        g.friction = 0.9f;
        g.shapes.push_back(ShapeDesc::box({500, 0.5f, 500}));
        ground = world.createBody(g);
        car = VehicleSim::createChassis(world, VehicleParams{}, spawn, kCarUser);
        sim = std::make_unique<VehicleSim>(world, car);
        if (settle) run(60);
    }
    // The sim works on the world, so it has to go while the world still exists.
    ~Drive() { sim.reset(); }

    // The input is set once and holds for all n steps. Calling without one replaces the earlier
    // input with the defaults, so the throttle does not stay on from the call before.
    void run(int n, VehicleInput in = {}) {
        sim->setInput(in);
        for (int i = 0; i < n; ++i) {
            world.step(kDt);
            world.dispatchEvents([&](const ContactEvent& e) { events.push_back(e); });
        }
    }
    glm::vec3 position() const { return world.pose(car).position; }
    // The car's nose points along its local +Z axis.
    glm::vec3 forward() const { return world.pose(car).rotation * glm::vec3(0, 0, 1); }
};

VehicleInput throttle(float t, float steer = 0.0f, Gear gear = Gear::Drive) {
    VehicleInput in;
    in.throttle = t;
    in.steer = steer;
    in.gear = gear;
    return in;
}

TEST(VehicleSim, FullThrottleReachesCitySpeedAndFullBrakeStopsWithinBoundedDistance) {
    Drive d;
    d.run(500, throttle(1.0f));  // 10 s
    float top = d.sim->speedKmh();
    EXPECT_GT(top, 60.0f);
    EXPECT_LT(top, 75.0f);
    EXPECT_GT(d.sim->engineRpm(), 2000.0f);
    EXPECT_GT(d.sim->currentGear(), 1);
    EXPECT_NEAR(d.forward().z, 1.0f, 0.01f);  // drove straight

    glm::vec3 from = d.position();
    VehicleInput brake;
    brake.brake = 1.0f;
    // Five seconds are allowed for the stop, and the distance is measured over the whole run.
    d.run(250, brake);
    EXPECT_NEAR(d.sim->speedKmh(), 0.0f, 0.3f);
    float distance = glm::distance(from, d.position());
    EXPECT_GT(distance, 10.0f);  // not an instant stop either
    // From 60 km/h, or 16.7 m/s, stopping within 30 m takes an average of at least 4.6 m/s², since
    // 16.7² / (2 * 30) = 4.6.
    EXPECT_LT(distance, 30.0f);
}

TEST(VehicleSim, SmallThrottleCreepsAndReverseGoesBackwardsSlowly) {
    Drive d;
    d.run(500, throttle(0.1f));
    EXPECT_GT(d.sim->speedKmh(), 2.0f);
    EXPECT_LT(d.sim->speedKmh(), 14.0f);

    Drive r;
    r.run(500, throttle(1.0f, 0.0f, Gear::Reverse));
    // Speed is signed: backwards is negative, so the upper limit on reversing speed is the lower
    // bound here.
    EXPECT_LT(r.sim->speedKmh(), -15.0f);
    EXPECT_GT(r.sim->speedKmh(), -22.0f);
    EXPECT_LT(r.position().z, -20.0f);
    EXPECT_EQ(r.sim->currentGear(), -1);
}

TEST(VehicleSim, SteeringTurnsTowardsItsSideAndTightlyAtParkingSpeed) {
    // Left is +X: forward (+Z) turned by a positive yaw about +Y, the car's up axis.
    struct Case {
        float steer;
        float side;
    };
    // Steer -1 is left and expects movement towards +X, so its side is 1; steer 1 is the mirror
    // image.
    for (Case c : {Case{-1.0f, 1.0f}, Case{1.0f, -1.0f}}) {
        Drive d;
        d.run(50, throttle(0.3f));
        d.run(150, throttle(0.3f, c.steer));
        EXPECT_GT(d.position().x * c.side, 1.0f) << c.steer;
        EXPECT_GT(d.forward().x * c.side, 0.3f) << c.steer;
        // The wheel angle has the opposite sign to the input: steer -1 with side 1 needs a
        // positive angle for this product to be negative, and steer 1 needs a negative one.
        EXPECT_LT(d.sim->wheelSteerDeg(0) * c.side * -1.0f, 0.0f) << c.steer;
    }

    // Full lock at creeping speed: a full circle stays within a tight diameter.
    Drive d;
    d.run(25, throttle(0.15f));
    glm::vec3 minP = d.position(), maxP = d.position();
    for (int i = 0; i < 500; ++i) {
        // One step at a time, so that the bounds take in every point of the path and not just its
        // ends.
        d.run(1, throttle(0.15f, -1.0f));
        minP = glm::min(minP, d.position());
        maxP = glm::max(maxP, d.position());
    }
    glm::vec3 span = maxP - minP;
    EXPECT_LT(std::max(span.x, span.z), 10.0f);  // turning circle of the body origin
    // The lower bound shows that the car really went round: a car that stood still would also pass
    // the upper one.
    EXPECT_GT(span.x, 4.0f);
}

TEST(VehicleSim, StandingCarDoesNotSlideOrJitter) {
    Drive d;
    d.run(100);
    Pose a = d.world.pose(d.car);
    d.run(500);
    Pose b = d.world.pose(d.car);
    EXPECT_LT(glm::distance(a.position, b.position), 0.002f);
    // q and -q are the same rotation, hence the absolute value. A dot product of 0.99999 is a turn
    // of about half a degree.
    EXPECT_GT(std::abs(glm::dot(a.rotation, b.rotation)), 0.99999f);
    for (int i = 0; i < d.sim->wheelCount(); ++i) EXPECT_TRUE(d.sim->wheelInContact(i)) << i;
}

// A car braked on a kinematic floor moved a little every step, as a lift or a carrier moves it: it
// rides on its springs as on still ground and keeps its place on the floor. Speeding up along the
// floor it slips a little (its grip catches up a step late), then holds.
TEST(VehicleSim, ABrakedCarRidesAMovingFloorAsIfItStoodStill) {
    struct Case {
        glm::vec3 velocity;
        float slip;  // at most, while the floor speeds up
    };
    // A lift going up, one going down, and floors moving sideways and backwards. The level ones
    // may slip more, since there the tyres have to pull the car along.
    for (const Case c : {Case{{0, 1.2f, 0}, 0.02f}, Case{{0, -0.8f, 0}, 0.02f}, Case{{1.5f, 0, 0}, 0.1f},
                         Case{{0, 0, -2.0f}, 0.1f}}) {
        SCOPED_TRACE(std::to_string(c.velocity.x) + " " + std::to_string(c.velocity.y) + " " +
                     std::to_string(c.velocity.z));
        // The car starts above where the floor will be: its top is at 5 + 0.15 = 5.15, so the car
        // drops 0.15 m onto it. Settling is skipped because the floor does not exist yet.
        Drive d({{0, 5.3f, 0}}, false);
        BodyDesc f;
        f.type = BodyType::Kinematic;
        f.pose.position = {0, 5.0f, 0};
        f.shapes.push_back(ShapeDesc::box({2.5f, 0.15f, 4.0f}));
        const BodyHandle floor = d.world.createBody(f);
        VehicleInput brake;
        brake.brake = 1.0f;
        d.run(100, brake);
        // Measured from the floor, so the floor's own travel cancels out and what remains is slip
        // or bounce.
        const auto onFloor = [&] { return d.position() - d.world.pose(floor).position; };
        const glm::vec3 rest = onFloor();
        EXPECT_EQ(d.sim->groundVelocity(), glm::vec3(0.0f));
        // Up to speed over a second, then steady for two.
        float worst = 0.0f;
        glm::vec3 steady{0.0f};
        for (int i = 1; i <= 150; ++i) {
            // Rises evenly over the first 50 steps, so the floor is at half speed at i = 25 and at
            // full speed from i = 50.
            const float share = std::min(i / 50.0f, 1.0f);
            // The floor is moved by its pose alone, 1.2 * 0.02 = 0.024 m a step for the first case
            // at full speed. The ground velocity checked below has to come from that movement.
            d.world.setPose(floor, {d.world.pose(floor).position + c.velocity * share * kDt});
            d.run(1, brake);
            worst = std::max(worst, glm::distance(onFloor(), rest));
            // Taken ten steps after full speed is reached, so the slip from speeding up is over
            // and the car must hold its place from here on.
            if (i == 60) steady = onFloor();
        }
        EXPECT_LT(worst, c.slip);
        EXPECT_LT(glm::distance(onFloor(), steady), 0.005f);
        EXPECT_LT(glm::distance(d.sim->groundVelocity(), c.velocity), 1e-3f);
        EXPECT_NEAR(d.sim->speedKmh(), 0.0f, 0.05f);  // over the floor, not over the world
        for (int i = 0; i < d.sim->wheelCount(); ++i) EXPECT_TRUE(d.sim->wheelInContact(i)) << i;
    }
}

TEST(VehicleSim, FrozenCarStaysExactlyAndResumesCleanlyWhenReleased) {
    Drive d;
    // Turning under throttle gives the car forward speed, yaw and loaded springs, so the freeze
    // has something to stop.
    d.run(100, throttle(0.6f, -0.3f));
    ASSERT_GT(d.sim->speedKmh(), 10.0f);
    ASSERT_TRUE(d.world.setType(d.car, BodyType::Kinematic));
    Pose frozen = d.world.pose(d.car);
    Pose wheel = d.sim->wheelPose(0);
    for (int i = 0; i < 300; ++i) {
        // Full throttle and full lock while frozen: the input must move neither the body nor the
        // wheels.
        d.run(1, throttle(1.0f, 1.0f));
        ASSERT_EQ(d.world.pose(d.car).position, frozen.position) << i;
        ASSERT_EQ(d.world.pose(d.car).rotation, frozen.rotation) << i;
    }
    EXPECT_EQ(d.sim->wheelPose(0).position, wheel.position);
    EXPECT_EQ(d.sim->speedKmh(), 0.0f);

    ASSERT_TRUE(d.world.setType(d.car, BodyType::Dynamic));
    d.run(25);
    // Forces stored up during the 6 s of freezing, or springs that start afresh on release, would
    // show here as a jump.
    EXPECT_LT(glm::distance(d.position(), frozen.position), 0.03f);  // no pop or drop on release
    EXPECT_LT(std::abs(d.sim->speedKmh()), 0.5f);
    d.run(150, throttle(0.5f));
    EXPECT_GT(d.sim->speedKmh(), 8.0f);
}

TEST(VehicleSim, DrivingThroughATriggerVolumeEntersAndLeavesOnce) {
    Drive d;
    BodyDesc z;
    z.type = BodyType::Static;
    z.user = 77;
    z.pose.position = {0, 1, 15};
    z.shapes.push_back(ShapeDesc::box({3, 1, 1}, {}, true));
    BodyHandle zone = d.world.createBody(z);
    // The zone reaches from z = 14 to z = 16. Ending beyond z = 25 makes sure the whole car is
    // through and the exit has had time to be reported.
    d.run(400, throttle(0.4f));
    ASSERT_GT(d.position().z, 25.0f);
    ASSERT_EQ(d.events.size(), 2u);
    EXPECT_EQ(d.events[0].type, ContactType::TriggerEnter);
    EXPECT_EQ(d.events[1].type, ContactType::TriggerExit);
    for (const ContactEvent& e : d.events) {
        EXPECT_EQ(e.a, zone);
        EXPECT_EQ(e.b, d.car);
        EXPECT_EQ(e.userB, kCarUser);
    }
}

TEST(VehicleSim, HittingAWallReportsTheWallsUserValue) {
    Drive d;
    BodyDesc wall;
    wall.type = BodyType::Static;
    wall.user = 99;
    wall.pose.position = {0, 1, 12};
    wall.shapes.push_back(ShapeDesc::box({4, 1, 0.2f}));
    BodyHandle w = d.world.createBody(wall);
    d.run(300, throttle(0.5f));
    int enters = 0;
    for (const ContactEvent& e : d.events) {
        // Bouncing back off the wall may end the touch, so other event types are passed over.
        if (e.type != ContactType::CollisionEnter) continue;
        ++enters;
        EXPECT_EQ(e.a == d.car ? e.userB : e.userA, 99u);
        EXPECT_TRUE((e.a == d.car && e.b == w) || (e.a == w && e.b == d.car));
    }
    // The throttle stays on and presses the car against the wall, yet that must count as one
    // collision.
    EXPECT_EQ(enters, 1);
    EXPECT_LT(d.position().z, 12.0f);
}

TEST(VehicleSim, CarSpawnedOverAThinTriggerPadFindsTheGroundAndDrivesOff) {
    Drive d({}, false);  // the pad appears under the car before its first step
    BodyDesc pad;
    pad.type = BodyType::Static;
    // The pad fills the height from 0 to 0.1, so it covers the ground where the wheels look for
    // it.
    pad.pose.position = {0, 0.05f, 0};
    pad.shapes.push_back(ShapeDesc::box({3, 0.05f, 4}, {}, true));
    d.world.createBody(pad);
    d.run(60);
    for (int i = 0; i < d.sim->wheelCount(); ++i) EXPECT_TRUE(d.sim->wheelInContact(i)) << i;
    // Resting on the ground below the pad: the suspension sags by g / (4 k), as on bare ground.
    EXPECT_NEAR(d.position().y, -9.81f / (4.0f * VehicleParams{}.suspensionStiffness), 0.01f);
    d.run(150, throttle(1.0f));
    EXPECT_GT(d.sim->speedKmh(), 15.0f);
}

TEST(VehicleSim, WithoutControlTheCarBrakesToAStopWhateverTheInput) {
    Drive d;
    d.run(250, throttle(1.0f));
    ASSERT_GT(d.sim->speedKmh(), 35.0f);
    d.sim->setMayControl(false);
    // Throttle and steering are still given here and must be ignored: taking control away puts the
    // brakes on by itself.
    d.run(200, throttle(1.0f, -1.0f));
    EXPECT_NEAR(d.sim->speedKmh(), 0.0f, 0.3f);
    glm::vec3 stopped = d.position();
    // Still without control, so the car has to hold its place against full throttle, not just slow
    // down once.
    d.run(100, throttle(1.0f));
    EXPECT_LT(glm::distance(stopped, d.position()), 0.01f);
    d.sim->setMayControl(true);
    d.run(100, throttle(1.0f));
    EXPECT_GT(d.sim->speedKmh(), 10.0f);
}

TEST(VehicleSim, WheelPosesFollowSteerAndSpin) {
    Drive d;
    Pose rest = d.sim->wheelPose(0);
    // Wheel 0 is on the +X side and ahead of the origin, which makes it the front left wheel.
    EXPECT_NEAR(rest.position.x, 0.75f, 0.01f);
    EXPECT_NEAR(rest.position.z, 1.3f, 0.01f);
    d.run(30, throttle(0.0f, -1.0f));  // full left lock while standing
    glm::vec3 axle = d.sim->wheelPose(0).rotation * glm::vec3(1, 0, 0);
    // A left turn by angle a takes the axle (1, 0, 0) to (cos a, 0, -sin a), so z below -0.4 means
    // the wheel has turned by more than about 23 degrees.
    EXPECT_LT(axle.z, -0.4f);                                     // the wheel's axle turned with a left steer
    EXPECT_GT(d.sim->wheelSteerDeg(0), d.sim->wheelSteerDeg(1));  // inner (left) wheel steers more

    Drive s;
    s.run(50, throttle(0.3f));
    glm::quat q0 = s.sim->wheelPose(2).rotation;
    s.run(3, throttle(0.3f));
    // A dot product below 0.9999 means the wheel turned by more than about 1.6 degrees within the
    // three steps; the absolute value allows for q and -q being the same rotation.
    EXPECT_LT(std::abs(glm::dot(q0, s.sim->wheelPose(2).rotation)), 0.9999f);  // rear wheel spins
}

TEST(VehicleSim, DestroyedChassisLeavesTheSimHarmless) {
    Drive d;
    // The sim stays attached and the world is still stepped, so the sim has to notice that its
    // handle has gone stale and answer with zeros.
    d.world.destroyBody(d.car);
    d.run(10, throttle(1.0f));
    EXPECT_EQ(d.sim->speedKmh(), 0.0f);
    EXPECT_FALSE(d.sim->wheelInContact(0));
    EXPECT_EQ(d.sim->wheelPose(0).position, glm::vec3(0));
}

// Runs a fixed drive and folds the pose of the car and its wheels after each step into one number.
// Two runs agree only if the floating point results match at every step, so the script must not
// depend on time, random values or earlier runs.
uint64_t scriptedRunHash() {
    Drive d;
    BodyDesc cone;
    cone.pose.position = {1.0f, 0.3f, 20.0f};
    cone.mass = 3.0f;
    cone.shapes.push_back(ShapeDesc::box({0.15f, 0.3f, 0.15f}));
    d.world.createBody(cone);
    uint64_t h = 1469598103934665603ull;
    // Works on the raw bytes, so the smallest difference counts, even 0.0 against -0.0. Xor
    // followed by a multiplication that wraps at 64 bits makes the result depend on the order of
    // the bytes too.
    auto mix = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    for (int i = 0; i < 600; ++i) {
        VehicleInput in;
        // The light throttle covers steps 0 to 49, 150 to 199 and so on; the 100 steps between are
        // at 0.8.
        in.throttle = (i / 50) % 3 == 0 ? 0.2f : 0.8f;
        in.steer = std::sin(i * 0.03f);
        // Brakes for 19 steps in every 170, the first time from step 151 to 169, with the throttle
        // still on.
        in.brake = (i % 170) > 150 ? 1.0f : 0.0f;
        in.gear = i > 450 ? Gear::Reverse : Gear::Drive;
        // One step per call, as the input changes from step to step.
        d.run(1, in);
        Pose p = d.world.pose(d.car);
        mix(&p, sizeof p);
        for (int w = 0; w < d.sim->wheelCount(); ++w) {
            Pose wp = d.sim->wheelPose(w);
            mix(&wp, sizeof wp);
        }
    }
    return h;
}

// Runs the drive twice in this process and once in a child process started from the same
// executable. The child catches a dependence on addresses or leftover state that two runs side by
// side might share.
TEST(VehicleSim, ScriptedDriveIsBitIdenticalWithinAndAcrossProcesses) {
    uint64_t first = scriptedRunHash();
    // The variable is set for the child alone. Returning here also keeps the child from starting a
    // child of its own.
    if (const char* out = std::getenv("TS_PHYSICS_HASH_OUT")) {
        std::ofstream(out) << first;  // child side of the cross-process check
        return;
    }
    EXPECT_EQ(first, scriptedRunHash());

    std::string file = ::testing::TempDir() + "ts_physics_hash.txt";
    // Removes the result of an earlier run, which could otherwise be read as the child's answer if
    // the child wrote nothing.
    std::remove(file.c_str());
    // Finds the running test program through /proc, so this check needs Linux.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The filter repeats this test's own name and must change along with it: with a name that
    // matches nothing, the child would run no test and write no hash.
    std::string cmd = "TS_PHYSICS_HASH_OUT=" + file + " " + self +
                      " --gtest_filter=VehicleSim.ScriptedDriveIsBitIdenticalWithinAndAcrossProcesses"
                      " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    uint64_t other = 0;
    // If the file is missing the read fails and other stays 0, so the comparison below reports it.
    std::ifstream(file) >> other;
    EXPECT_EQ(first, other);
}

}  // namespace
}  // namespace ts
