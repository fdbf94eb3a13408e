#include "platform/physics/vehicle_sim.h"

#include <btBulletDynamicsCommon.h>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/physics/convert.h"

namespace ts {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kRadPerDeg = kPi / 180.0f;

// The stock raycaster stops at the first object, triggers included, and then finds no ground.
// It also notes what each wheel stands on (the vehicle casts one ray per wheel, in wheel order).
struct WheelRaycaster : btVehicleRaycaster {
    PhysicsWorld& world;
    BodyHandle self;
    std::vector<BodyHandle> ground;
    size_t next = 0;
    WheelRaycaster(PhysicsWorld& w, BodyHandle s) : world(w), self(s) {}
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        auto hit = world.raycast(toGlm(from), toGlm(to), world.layerMask(self), true, self);
        if (next < ground.size()) ground[next] = hit ? hit->body : BodyHandle{};
        ++next;
        if (!hit) return nullptr;
        result.m_hitPointInWorld = toBt(hit->point);
        result.m_hitNormalInWorld = toBt(glm::normalize(hit->normal));
        result.m_distFraction = hit->fraction;
        // Bullet only tests the pointer for null; the ground is always treated as fixed.
        return world.rigidBody(hit->body);
    }
};

float torqueAt(const std::vector<TorquePoint>& curve, float rpm) {
    if (curve.empty()) return 0.0f;
    if (rpm <= curve.front().rpm) return curve.front().torque;
    for (size_t i = 1; i < curve.size(); ++i) {
        if (rpm <= curve[i].rpm) {
            float t = (rpm - curve[i - 1].rpm) / std::max(curve[i].rpm - curve[i - 1].rpm, 1.0f);
            return curve[i - 1].torque + t * (curve[i].torque - curve[i - 1].torque);
        }
    }
    return curve.back().torque;
}

}  // namespace

struct VehicleSim::Impl : btActionInterface {
    VehicleSim& sim;
    WheelRaycaster raycaster;
    btRaycastVehicle::btVehicleTuning tuning;
    std::unique_ptr<btRaycastVehicle> vehicle;
    float rearAxleZ = 0.0f;

    Impl(VehicleSim& s, PhysicsWorld& w, BodyHandle chassis) : sim(s), raycaster(w, chassis) {}
    void updateAction(btCollisionWorld*, btScalar dt) override { sim.tick(dt); }
    void debugDraw(btIDebugDraw*) override {}
};

BodyHandle VehicleSim::createChassis(PhysicsWorld& world, const VehicleParams& p, const Pose& pose,
                                     uint64_t user, uint32_t layer, uint32_t mask) {
    BodyDesc d;
    d.type = BodyType::Dynamic;
    d.pose = pose;
    d.mass = p.mass;
    d.centerOfMass = p.centerOfMass;
    d.angularDrag = 0.1f;
    d.allowSleep = false;
    d.layer = layer;
    d.mask = mask;
    d.user = user;
    d.shapes.push_back(ShapeDesc::box(p.chassisHalfExtents, Pose{p.chassisCenter}));
    return world.createBody(d);
}

VehicleSim::VehicleSim(PhysicsWorld& world, BodyHandle chassis, VehicleParams params)
    : world_(world), chassis_(chassis), params_(std::move(params)), rpm_(params_.idleRpm) {
    impl_ = std::make_unique<Impl>(*this, world, chassis);
    btRigidBody* rb = world.rigidBody(chassis);
    if (!rb) return;
    rb->setActivationState(DISABLE_DEACTIVATION);
    world.setAllowSleep(chassis, false);
    btRaycastVehicle::btVehicleTuning& t = impl_->tuning;
    t.m_suspensionStiffness = params_.suspensionStiffness;
    t.m_suspensionCompression = params_.dampingCompression;
    t.m_suspensionDamping = params_.dampingRelaxation;
    t.m_maxSuspensionTravelCm = params_.suspensionTravel * 100.0f;
    t.m_frictionSlip = params_.frictionSlip;
    t.m_maxSuspensionForce = params_.mass * 40.0f;
    impl_->vehicle = std::make_unique<btRaycastVehicle>(t, rb, &impl_->raycaster);
    impl_->vehicle->setCoordinateSystem(0, 1, 2);
    glm::vec3 com = world.centerOfMass(chassis);
    float rear = 0.0f;
    for (const WheelParams& w : params_.wheels) {
        glm::vec3 connection = w.position + glm::vec3(0.0f, params_.suspensionRestLength, 0.0f) - com;
        btWheelInfo& info =
            impl_->vehicle->addWheel(toBt(connection), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                     params_.suspensionRestLength, params_.wheelRadius, t, w.steered);
        info.m_rollInfluence = params_.rollInfluence;
        if (!w.steered) rear = std::min(rear, w.position.z);
    }
    impl_->rearAxleZ = rear;
    world.addAction(chassis, impl_.get());
}

VehicleSim::~VehicleSim() {
    world_.removeAction(impl_.get());
}

void VehicleSim::tick(float dt) {
    btRigidBody* rb = world_.rigidBody(chassis_);
    btRaycastVehicle* v = impl_->vehicle.get();
    // A frozen (kinematic) chassis has no mass for the suspension to work against.
    if (!rb || !v || world_.type(chassis_) != BodyType::Dynamic) return;
    const VehicleParams& p = params_;
    groundVelocity_ = floorVelocity();  // what the wheels touched last step, moving as it is now

    VehicleInput in = input_;
    if (!mayControl_) in = VehicleInput{0.0f, 1.0f, 0.0f, false, input_.gear};
    in.throttle = std::clamp(in.throttle, 0.0f, 1.0f);
    in.brake = std::clamp(in.brake, 0.0f, 1.0f);
    in.steer = std::clamp(in.steer, -1.0f, 1.0f);

    float kmh = speedKmh();
    float speed = std::abs(kmh);

    // Steering: the lock narrows with speed; the wheels turn at a limited rate.
    float fade = std::clamp(speed / std::max(p.steerFadeKmh, 1.0f), 0.0f, 1.0f);
    float lock = (p.maxSteerLowDeg + (p.maxSteerHighDeg - p.maxSteerLowDeg) * fade) * kRadPerDeg;
    float target = -in.steer * lock;
    float maxDelta = p.steerRateDegPerSec * std::clamp(in.steerRateScale, 0.1f, 10.0f) * kRadPerDeg * dt;
    steer_ += std::clamp(target - steer_, -maxDelta, maxDelta);

    // Ackermann: each steered wheel aims at the same turning centre on the rear axle line.
    for (int i = 0; i < v->getNumWheels(); ++i) {
        const WheelParams& w = p.wheels[i];
        float angle = 0.0f;
        if (w.steered && std::abs(steer_) > 1e-4f) {
            float wheelbase = std::max(w.position.z - impl_->rearAxleZ, 0.1f);
            float s = steer_ > 0.0f ? 1.0f : -1.0f;
            float radius = wheelbase / std::tan(std::abs(steer_));
            angle = s * std::atan(wheelbase / std::max(radius - s * w.position.x, 0.1f));
        }
        v->setSteeringValue(angle, i);
    }

    // Engine and gearbox.
    bool reverse = in.gear == Gear::Reverse;
    float wheelRpm = speed / 3.6f / p.wheelRadius * 60.0f / (2.0f * kPi);
    if (reverse) {
        gearIndex_ = 0;
    } else if (!p.driveRatios.empty()) {
        int top = static_cast<int>(p.driveRatios.size()) - 1;
        gearIndex_ = std::clamp(gearIndex_, 0, top);
        float r = wheelRpm * p.driveRatios[gearIndex_] * p.finalDrive;
        if (r > p.upshiftRpm && gearIndex_ < top)
            ++gearIndex_;
        else if (r < p.downshiftRpm && gearIndex_ > 0)
            --gearIndex_;
    }
    float ratio = reverse ? p.reverseRatio : (p.driveRatios.empty() ? 1.0f : p.driveRatios[gearIndex_]);
    // Below the idle speed the clutch slips, so the engine revs with the pedal, not the wheels.
    float rpmTarget = std::max(wheelRpm * ratio * p.finalDrive, p.idleRpm + in.throttle * 1500.0f);
    rpmTarget = std::min(rpmTarget, p.maxRpm);
    rpm_ += (rpmTarget - rpm_) * std::min(1.0f, dt * 10.0f);

    float direction = reverse ? -1.0f : 1.0f;
    float limit =
        reverse ? p.reverseTopSpeedKmh : p.creepSpeedKmh + (p.topSpeedKmh - p.creepSpeedKmh) * in.throttle;
    float along = kmh * direction;  // speed in the gear's direction
    float capScale = std::clamp((limit - along) / 2.0f, 0.0f, 1.0f);
    float wheelForce =
        torqueAt(p.torqueCurve, rpm_) * ratio * p.finalDrive * p.drivetrainEfficiency / p.wheelRadius;
    int driven = 0;
    for (const WheelParams& w : p.wheels) driven += w.driven ? 1 : 0;
    float engine =
        driven > 0 ? direction * wheelForce * in.throttle * capScale / static_cast<float>(driven) : 0.0f;

    bool braking = in.brake > 0.02f;
    bool idle = in.throttle < 0.01f;
    for (int i = 0; i < v->getNumWheels(); ++i) {
        const WheelParams& w = p.wheels[i];
        float brake = p.brakeForce * in.brake;
        if (idle) brake = std::max(brake, p.coastBrakeForce);
        if (idle && speed < 1.5f) brake = std::max(brake, p.holdBrakeForce);
        if (in.handbrake && w.handbrake) brake = std::max(brake, p.handbrakeForce);
        // Bullet ignores the brake of a wheel that has an engine force.
        bool wheelBraking = braking || (in.handbrake && w.handbrake);
        v->applyEngineForce(w.driven && !wheelBraking ? engine : 0.0f, i);
        v->setBrake(brake * dt, i);
    }

    btVector3 vel = rb->getLinearVelocity();
    btScalar vlen = vel.length();
    if (vlen > 0.01f) rb->applyCentralImpulse(-vel * (p.dragCoefficient * vlen * dt));

    // Bullet's wheels take the ground as fixed. On a moving floor (a lift, a platform) the wheel
    // forces are worked out in the floor's frame instead, or the suspension would read the ride as
    // its own stroke and the tyres would fight the floor's motion.
    const btVector3 floor = toBt(groundVelocity_);
    const bool moving = !floor.isZero();
    if (moving) rb->setLinearVelocity(rb->getLinearVelocity() - floor);
    impl_->raycaster.ground.assign(static_cast<size_t>(v->getNumWheels()), BodyHandle{});
    impl_->raycaster.next = 0;
    v->updateVehicle(dt);
    if (moving) rb->setLinearVelocity(rb->getLinearVelocity() + floor);
    for (int i = 0; i < v->getNumWheels(); ++i) {
        btWheelInfo& info = v->getWheelInfo(i);
        info.m_rotation = std::fmod(info.m_rotation, 2.0f * kPi);  // keeps spin precise over long drives
    }
}

float VehicleSim::speedKmh() const {
    btRigidBody* rb = world_.rigidBody(chassis_);
    if (!rb) return 0.0f;
    btVector3 forward = rb->getWorldTransform().getBasis().getColumn(2);
    return static_cast<float>((rb->getLinearVelocity() - toBt(groundVelocity_)).dot(forward)) * 3.6f;
}

glm::vec3 VehicleSim::floorVelocity() const {
    // The mean over the wheels on the ground, a wheel on fixed ground counting as still: a car
    // half on a lift is carried half as fast, which is as near as one body can come.
    const btRaycastVehicle* v = impl_->vehicle.get();
    btVector3 sum(0, 0, 0);
    int touching = 0;
    for (int i = 0; i < v->getNumWheels(); ++i) {
        const btWheelInfo& info = v->getWheelInfo(i);
        if (!info.m_raycastInfo.m_isInContact) continue;
        ++touching;
        const auto& ground = impl_->raycaster.ground;
        const BodyHandle g =
            static_cast<size_t>(i) < ground.size() ? ground[static_cast<size_t>(i)] : BodyHandle{};
        const btRigidBody* body = g ? world_.rigidBody(g) : nullptr;
        if (!body || world_.type(g) == BodyType::Static) continue;
        const btVector3 at = info.m_raycastInfo.m_contactPointWS - body->getCenterOfMassPosition();
        sum += body->getVelocityInLocalPoint(at);
    }
    return touching > 0 ? toGlm(sum / static_cast<btScalar>(touching)) : glm::vec3(0.0f);
}

int VehicleSim::currentGear() const {
    return input_.gear == Gear::Reverse ? -1 : gearIndex_ + 1;
}

int VehicleSim::wheelCount() const {
    return impl_->vehicle ? impl_->vehicle->getNumWheels() : 0;
}

Pose VehicleSim::wheelPose(int i) const {
    if (!world_.isValid(chassis_) || i < 0 || i >= wheelCount()) return {};
    btWheelInfo& info = impl_->vehicle->getWheelInfo(i);
    bool contact = info.m_raycastInfo.m_isInContact;  // Bullet clears it while placing the wheel
    impl_->vehicle->updateWheelTransform(i, false);
    info.m_raycastInfo.m_isInContact = contact;
    return toPose(info.m_worldTransform);
}

bool VehicleSim::wheelInContact(int i) const {
    if (!world_.isValid(chassis_) || i < 0 || i >= wheelCount()) return false;
    return impl_->vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact;
}

float VehicleSim::wheelSteerDeg(int i) const {
    if (i < 0 || i >= wheelCount()) return 0.0f;
    return impl_->vehicle->getWheelInfo(i).m_steering / kRadPerDeg;
}

void VehicleSim::reset(const Pose& pose) {
    if (!world_.isValid(chassis_)) return;
    world_.setPose(chassis_, pose);
    world_.setLinearVelocity(chassis_, glm::vec3(0.0f));
    world_.setAngularVelocity(chassis_, glm::vec3(0.0f));
    groundVelocity_ = glm::vec3(0.0f);
    steer_ = 0.0f;
    gearIndex_ = 0;
    rpm_ = params_.idleRpm;
    if (impl_->vehicle) {
        impl_->vehicle->resetSuspension();
        for (int i = 0; i < wheelCount(); ++i) {
            impl_->vehicle->setSteeringValue(0.0f, i);
            impl_->vehicle->getWheelInfo(i).m_deltaRotation = 0.0f;
        }
    }
}

}  // namespace ts
