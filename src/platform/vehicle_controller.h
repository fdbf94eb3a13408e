#pragma once
// The drivable vehicle as components: the controller on the vehicle (with its Rigidbody as the
// chassis), wheel colliders on child objects, the per-scene touch input panel and the scene's
// vehicle manager that says which vehicle the player drives.
#include <memory>
#include <optional>

#include "platform/audio_source.h"
#include "platform/physics/vehicle.h"
#include "platform/physics_components.h"
#include "platform/ui.h"

namespace ts {

// The touch steering choice, one for the whole game.
enum class MobileInputMode { TouchButtons = 0, Tilt = 1, SteeringWheel = 2 };
MobileInputMode mobileInputMode();
void setMobileInputMode(MobileInputMode mode);

// A wheel of the vehicle above it. Its object's position is the wheel centre at rest; `model` is the
// visible wheel, moved to the simulated wheel every frame.
class WheelCollider : public Component {
  public:
    float radius = 0.0f;  // 0: the vehicle's wheel radius
    bool steered = false;
    bool driven = false;
    bool handbrake = false;
    Ref<SceneObject> model;

    Rigidbody* attachedRigidbody() const { return object().GetComponentInParent<Rigidbody>(); }
    bool isGrounded() const { return grounded_; }

  private:
    friend class VehicleController;
    bool grounded_ = false;
};

// An on-screen button held by a finger (gas, brake, left, right).
class TouchControlButton : public Selectable {
  public:
    bool isHeld() const { return pressed() && isActiveAndEnabled(); }
};

// Anything that yields a steering value in -1..1 (the on-screen wheel).
class SteerInputSource : public Component {
  public:
    virtual float steerInput() const = 0;
};

// Reads the touch controls in its slots every frame and drives the player's vehicle with them.
class TouchInputPanel : public Component {
  public:
    Ref<TouchControlButton> gasButton, brakeButton, leftButton, rightButton;
    Ref<SteerInputSource> steeringWheel;
    float tiltSensitivity = 2.0f;  // a lean of 0.5 steers fully

    // Inputs of this frame, from whichever controls the mobile input mode uses.
    float gas() const;
    float brake() const;
    float steer() const;
    bool anyHeld() const;
};

class VehicleController;

// Which vehicle the player drives; the level's cameras and touch panel follow it.
class VehicleSceneManager : public Component {
  public:
    Ref<VehicleController> playerVehicle;
    Ref<Component> playerCamera;  // a ChaseCamera pointed at the player vehicle

    void RegisterPlayerVehicle(VehicleController* vehicle, bool mayControl);
    void DeRegisterPlayerVehicle();
    static VehicleSceneManager* find(const Scene& scene);
};

class VehicleController : public Component {
  public:
    // Tuning (see docs/physics.md for what each does); wheel layout comes from the wheel colliders.
    float topSpeedKmh = 70.0f;
    float reverseTopSpeedKmh = 20.0f;
    float creepSpeedKmh = 6.0f;
    float maxSteerLowDeg = 38.0f;
    float maxSteerHighDeg = 12.0f;
    float brakeForce = 3500.0f;
    float wheelRadius = 0.32f;
    float suspensionRestLength = 0.25f;
    float suspensionStiffness = 35.0f;
    float torqueScale = 1.0f;
    Ref<AudioSource> engineSound;  // its pitch follows the revolutions
    bool canControl = true;        // the may-control flag: without it the vehicle brakes to a stop
    bool readKeyboard = true;

    Gear gear() const { return gear_; }
    void setGear(Gear g) { gear_ = g; }
    void changeGear(bool reverse) { gear_ = reverse ? Gear::Reverse : Gear::Drive; }
    // For an on-screen gear button.
    void ToggleGear() { gear_ = gear_ == Gear::Drive ? Gear::Reverse : Gear::Drive; }
    float speedKmh() const;
    float engineRpm() const;
    const VehicleInput& lastInput() const { return input_; }
    // Replaces the player's controls (an autopilot or a test); nothing = back to the controls.
    void setInputOverride(std::optional<VehicleInput> in) { override_ = in; }
    VehicleSim* sim() { return sim_.get(); }
    std::vector<WheelCollider*> wheels() const;

    VehicleController() = default;
    VehicleController(const VehicleController& o);

    void Start() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnDestroy() override;
    // A knock sounds as loud as the car was fast.
    void OnCollisionEnter(Collision& c) override;

  private:
    VehicleInput gatherInput();
    bool isPlayerVehicle() const;
    std::unique_ptr<VehicleSim> sim_;
    VehicleInput input_;
    std::optional<VehicleInput> override_;
    Gear gear_ = Gear::Drive;
    std::vector<Ref<WheelCollider>> wheels_;
    Ref<TouchInputPanel> panel_;  // found once: scene-wide searches are too slow for every step
    Ref<VehicleSceneManager> manager_;
};

// Writes the vehicle's speed and gear into the text of its own object ("23 km/h", "R 4 km/h").
class VehicleReadout : public Component {
  public:
    Ref<VehicleController> vehicle;
    void Update() override;
};

void registerVehicleComponents();

}  // namespace ts
