#pragma once
// Drivable car on Bullet's raycast vehicle. Body space: +Z forward, +Y up, so +X is the car's left.
// Tuned for parking: a throttle-scaled speed cap lets small throttle creep, the steering lock is
// wide at walking pace and narrows with speed, and a holding brake keeps a stopped car still.
#include <memory>
#include <vector>

#include "platform/physics/world.h"

namespace ts {

enum class Gear { Drive, Reverse };

struct WheelParams {
    glm::vec3 position{0.0f};  // wheel centre in body space with the suspension at rest length
    bool steered = false;
    bool driven = false;
    bool handbrake = false;
};

struct TorquePoint {
    float rpm;
    float torque;  // N m
};

struct VehicleParams {
    float mass = 1100.0f;
    glm::vec3 chassisHalfExtents{0.85f, 0.4f, 2.0f};
    glm::vec3 chassisCenter{0.0f, 0.8f, 0.0f};  // body origin is on the ground under the car
    glm::vec3 centerOfMass{0.0f, 0.3f, 0.05f};  // low, so the car does not roll over in tight turns

    std::vector<WheelParams> wheels = {
        {{0.75f, 0.32f, 1.3f}, true, true, false},
        {{-0.75f, 0.32f, 1.3f}, true, true, false},
        {{0.75f, 0.32f, -1.25f}, false, false, true},
        {{-0.75f, 0.32f, -1.25f}, false, false, true},
    };
    float wheelRadius = 0.32f;
    float suspensionRestLength = 0.25f;
    float suspensionTravel = 0.2f;
    float suspensionStiffness = 35.0f;  // per kg of chassis, per wheel (Bullet's convention)
    float dampingCompression = 3.0f;
    float dampingRelaxation = 4.5f;
    float frictionSlip = 1.6f;
    float rollInfluence = 0.05f;

    std::vector<TorquePoint> torqueCurve = {
        {800.0f, 120.0f}, {2000.0f, 150.0f}, {3500.0f, 165.0f}, {5000.0f, 150.0f}, {6200.0f, 120.0f}};
    float idleRpm = 800.0f;
    float maxRpm = 6200.0f;
    std::vector<float> driveRatios = {3.4f, 2.1f, 1.45f, 1.1f};
    float reverseRatio = 3.2f;
    float finalDrive = 3.9f;
    float drivetrainEfficiency = 0.8f;
    float upshiftRpm = 5200.0f;
    float downshiftRpm = 2200.0f;

    float topSpeedKmh = 70.0f;
    float reverseTopSpeedKmh = 20.0f;
    float creepSpeedKmh = 6.0f;    // speed cap at the lightest throttle; the cap grows with throttle
    float dragCoefficient = 0.4f;  // N per (m/s)^2

    float brakeForce = 3500.0f;      // N per wheel at full brake
    float handbrakeForce = 5000.0f;  // N per handbrake wheel
    float holdBrakeForce = 2500.0f;  // N per wheel while stopped without throttle
    float coastBrakeForce = 120.0f;  // N per wheel, rolling resistance and engine braking

    float maxSteerLowDeg = 38.0f;
    float maxSteerHighDeg = 12.0f;
    float steerFadeKmh = 50.0f;  // speed at which the lock has narrowed to maxSteerHighDeg
    // How fast the wheels turn at most. The keys' ramp (vehicle_controller.h) turns them at
    // maxSteerLowDeg / kKeySteerReturnSeconds and must stay below this, or the wheels lag the keys.
    float steerRateDegPerSec = 160.0f;
};

struct VehicleInput {
    float throttle = 0.0f;  // 0..1
    float brake = 0.0f;     // 0..1
    float steer = 0.0f;     // -1 full left .. 1 full right
    bool handbrake = false;
    Gear gear = Gear::Drive;
    float steerRateScale = 1.0f;  // the player's steering speed: scales steerRateDegPerSec
};

class VehicleSim {
  public:
    // A dynamic chassis body: one box, the parameters' mass and centre of mass, never sleeping.
    static BodyHandle createChassis(PhysicsWorld& world, const VehicleParams& params, const Pose& pose,
                                    uint64_t user = 0, uint32_t layer = 0, uint32_t mask = 0xffffffffu);

    // Drives an existing dynamic body. Must be destroyed before the world.
    VehicleSim(PhysicsWorld& world, BodyHandle chassis, VehicleParams params = {});
    ~VehicleSim();
    VehicleSim(const VehicleSim&) = delete;
    VehicleSim& operator=(const VehicleSim&) = delete;

    BodyHandle chassis() const { return chassis_; }
    const VehicleParams& params() const { return params_; }

    void setInput(const VehicleInput& in) { input_ = in; }
    const VehicleInput& input() const { return input_; }
    // Without control the inputs are ignored and the car brakes to a stop.
    void setMayControl(bool may) { mayControl_ = may; }
    bool mayControl() const { return mayControl_; }

    // Signed along the car's forward axis, over the ground it stands on (a lift's floor moves).
    float speedKmh() const;
    // The velocity of what the wheels stand on; zero on fixed ground.
    glm::vec3 groundVelocity() const { return groundVelocity_; }
    float engineRpm() const { return rpm_; }
    int currentGear() const;  // 1.. in Drive, -1 in Reverse
    int wheelCount() const;
    Pose wheelPose(int i) const;  // includes steer and spin
    bool wheelInContact(int i) const;
    float wheelSteerDeg(int i) const;
    // The steering as one wheel in the middle of the front axle would take it (the bicycle model),
    // radians, positive to the left; each steered wheel turns about the same centre.
    float steerAngle() const { return steer_; }

    // Puts the car at rest at `pose` with the wheels straight.
    void reset(const Pose& pose);

    struct Impl;

  private:
    void tick(float dt);
    glm::vec3 floorVelocity() const;

    PhysicsWorld& world_;
    BodyHandle chassis_;
    VehicleParams params_;
    VehicleInput input_;
    bool mayControl_ = true;
    float steer_ = 0.0f;  // radians, positive turns left
    float rpm_ = 0.0f;
    int gearIndex_ = 0;
    glm::vec3 groundVelocity_{0.0f};
    std::unique_ptr<Impl> impl_;
};

}  // namespace ts
