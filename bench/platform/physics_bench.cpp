// Step cost of a parking test ground: flat ground, 300 static boxes (kerbs, walls, parked cars),
// a dozen cones and the player's car driving a loop. The same world built from raw Bullet calls
// shows what the wrapper (handles, contact events, vehicle logic) costs on top.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/physics/vehicle_sim.h"

namespace {

constexpr int kStaticBoxes = 300;
constexpr int kCones = 12;

// Lays the boxes out in rows of 20, 6 apart both ways: the remainder picks the column and the
// integer division the row. Box 0 lands at (-60, 0.5, 8) and box 299 at (54, 0.5, 92). The height
// equals the half height given to the shape, so each box stands on the ground plane at y = 0.
glm::vec3 boxPosition(int i) {
    return {-60.0f + 6.0f * static_cast<float>(i % 20), 0.5f, 8.0f + 6.0f * static_cast<float>(i / 20)};
}
// One line of cones along x, from -6 for cone 0 to 5 for cone 11, clear of the boxes, which start
// at z = 8. Height 0.3 is again the half height.
glm::vec3 conePosition(int i) {
    return {-6.0f + static_cast<float>(i), 0.3f, -6.0f};
}

struct Wrapped {
    ts::PhysicsWorld world;
    std::unique_ptr<ts::VehicleSim> car;
    size_t events = 0;

    Wrapped() {
        ts::BodyDesc g;
        g.type = ts::BodyType::Static;
        g.pose.position = {0, -0.5f, 0};
        g.shapes.push_back(ts::ShapeDesc::box({200, 0.5f, 200}));
        world.createBody(g);
        for (int i = 0; i < kStaticBoxes; ++i) {
            ts::BodyDesc b;
            b.type = ts::BodyType::Static;
            b.pose.position = boxPosition(i);
            b.shapes.push_back(ts::ShapeDesc::box({1.0f, 0.5f, 2.0f}));
            world.createBody(b);
        }
        for (int i = 0; i < kCones; ++i) {
            ts::BodyDesc c;
            c.pose.position = conePosition(i);
            c.mass = 3.0f;
            c.shapes.push_back(ts::ShapeDesc::box({0.15f, 0.3f, 0.15f}));
            world.createBody(c);
        }
        ts::BodyHandle chassis = ts::VehicleSim::createChassis(world, {}, ts::Pose{});
        car = std::make_unique<ts::VehicleSim>(world, chassis);
        // The input is set once and holds for the whole run; step() never refreshes it.
        ts::VehicleInput in;
        in.throttle = 0.4f;
        in.steer = 0.35f;
        car->setInput(in);
    }
    ~Wrapped() { car.reset(); }
    // Dispatching the contact events is timed with the step, since it is part of what the wrapper
    // costs; Raw has no counterpart to it.
    void step(float dt) {
        world.step(dt);
        world.dispatchEvents([this](const ts::ContactEvent&) { ++events; });
    }
};

// Member order matters here. The world keeps pointers to the config, dispatcher, broadphase and
// solver, so they are built before it and destroyed after it. The bodies point at the shapes and
// the vehicle at its chassis and raycaster, so each comes after what it uses.
struct Raw {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    // btBoxShape takes half extents: this is a slab 400 x 1 x 400, and centring it at y = -0.5
    // puts its top at y = 0.
    btBoxShape ground{btVector3(200, 0.5f, 200)};
    btBoxShape kerb{btVector3(1.0f, 0.5f, 2.0f)};
    btBoxShape cone{btVector3(0.15f, 0.3f, 0.15f)};
    btBoxShape chassisBox{btVector3(0.85f, 0.4f, 2.0f)};
    btCompoundShape chassisShape;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;

    // Mass 0 makes a static body in Bullet, and its inertia must then stay zero. There is no
    // motion state, so the start position goes into the construction info. `bodies` owns the
    // result; the returned pointer stays good when the vector grows, because only the unique_ptrs
    // move.
    btRigidBody* add(btCollisionShape* shape, float mass, const btVector3& pos) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setOrigin(pos);
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }

    Raw() {
        // By default Bullet recomputes the bounds of every object on each step, static and
        // sleeping ones too. With over 300 static bodies that would weigh on the raw figure.
        world.setForceUpdateAllAabbs(false);
        world.setGravity(btVector3(0, -9.81f, 0));
        add(&ground, 0, btVector3(0, -0.5f, 0));
        for (int i = 0; i < kStaticBoxes; ++i) {
            glm::vec3 p = boxPosition(i);
            add(&kerb, 0, btVector3(p.x, p.y, p.z));
        }
        for (int i = 0; i < kCones; ++i) {
            glm::vec3 p = conePosition(i);
            add(&cone, 3.0f, btVector3(p.x, p.y, p.z));
        }
        const ts::VehicleParams vp;
        glm::vec3 com = vp.centerOfMass;
        // A Bullet body's origin is its centre of mass. The box is therefore shifted by -com
        // inside the compound while the body is placed at +com, and the two cancel: the box ends
        // up at height chassisCenter.y and at z = 0.
        chassisShape.addChildShape(
            btTransform(btQuaternion::getIdentity(), btVector3(0, vp.chassisCenter.y - com.y, -com.z)),
            &chassisBox);
        btRigidBody* chassis = add(&chassisShape, vp.mass, btVector3(com.x, com.y, com.z));
        // A sleeping chassis would no longer be simulated, and the steps measured after that would
        // leave out the car.
        chassis->setActivationState(DISABLE_DEACTIVATION);
        raycaster = std::make_unique<btDefaultVehicleRaycaster>(&world);
        btRaycastVehicle::btVehicleTuning t;
        t.m_suspensionStiffness = vp.suspensionStiffness;
        t.m_suspensionCompression = vp.dampingCompression;
        t.m_suspensionDamping = vp.dampingRelaxation;
        t.m_frictionSlip = vp.frictionSlip;
        // Bullet wants this one field in centimetres, so a travel of 0.2 becomes 20.
        t.m_maxSuspensionTravelCm = vp.suspensionTravel * 100.0f;
        vehicle = std::make_unique<btRaycastVehicle>(t, chassis, raycaster.get());
        // Axis indices for right, up and forward: x, y and z.
        vehicle->setCoordinateSystem(0, 1, 2);
        for (const ts::WheelParams& w : vp.wheels) {
            // The suspension hangs from a point one rest length above the wheel, relative to the
            // centre of mass. The ray points down from there, so at rest length the wheel is back
            // at w.position.
            glm::vec3 c = w.position + glm::vec3(0, vp.suspensionRestLength, 0) - com;
            vehicle->addWheel(btVector3(c.x, c.y, c.z), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                              vp.suspensionRestLength, vp.wheelRadius, t, w.steered);
        }
        world.addAction(vehicle.get());
        // The first two wheels get the drive and the steering. Bullet keeps both values between
        // steps, so setting them once is enough.
        for (int i = 0; i < 2; ++i) {
            vehicle->applyEngineForce(800.0f, i);
            vehicle->setSteeringValue(-0.3f, i);
        }
    }
    // The world does not own the vehicle or the bodies, and both are destroyed before it. They
    // must be taken out here, while they still exist, or the world's own destructor would follow
    // dangling pointers.
    ~Raw() {
        world.removeAction(vehicle.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    // Zero substeps selects Bullet's variable time step: one call simulates exactly one step of
    // dt, with no accumulator that could skip or double the work.
    void step(float dt) { world.stepSimulation(dt, 0, dt); }
};

// Works for any type with a default constructor and step(float). The argument is in milliseconds,
// so 20 gives dt = 0.02. Building the world and the warm-up steps stay outside the timed loop.
template <class World>
void stepWorld(benchmark::State& state) {
    const float dt = static_cast<float>(state.range(0)) / 1000.0f;
    World w;
    for (int i = 0; i < 200; ++i) w.step(dt);  // let the cones settle and sleep
    for (auto _ : state) w.step(dt);
    // The threshold just tells the two registered arguments apart; another step length would need
    // its own label.
    state.SetLabel(dt > 0.01f ? "dt 0.02 s" : "dt 0.001 s");
}

void BM_WrappedStep(benchmark::State& state) {
    stepWorld<Wrapped>(state);
}
void BM_RawBulletStep(benchmark::State& state) {
    stepWorld<Raw>(state);
}

// Both worlds stepped in alternation, so the ratio is not skewed by machine load drifting between runs.
void BM_WrapperOverRawRatio(benchmark::State& state) {
    const float dt = static_cast<float>(state.range(0)) / 1000.0f;
    Wrapped a;
    Raw b;
    for (int i = 0; i < 200; ++i) {
        a.step(dt);
        b.step(dt);
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration ta{}, tb{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        a.step(dt);
        // The middle time stamp ends one measurement and starts the other, so nothing between the
        // two steps goes uncounted.
        auto t1 = Clock::now();
        b.step(dt);
        auto t2 = Clock::now();
        ta += t1 - t0;
        tb += t2 - t1;
    }
    state.counters["wrapped_us"] = std::chrono::duration<double, std::micro>(ta).count() / state.iterations();
    state.counters["raw_us"] = std::chrono::duration<double, std::micro>(tb).count() / state.iterations();
    // A ratio of the totals, not a mean of per-step ratios, so a single odd step cannot dominate
    // it. Totals of 30 ms and 20 ms give 1.5.
    state.counters["ratio"] =
        std::chrono::duration<double>(ta).count() / std::chrono::duration<double>(tb).count();
}

}  // namespace

BENCHMARK(BM_WrappedStep)->Arg(20)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawBulletStep)->Arg(20)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrapperOverRawRatio)->Arg(20)->Arg(1)->Unit(benchmark::kMicrosecond);
