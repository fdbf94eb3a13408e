#pragma once
// The drivable vehicle as components: the controller on the vehicle (with its Rigidbody as the
// chassis), wheel colliders on child objects, the per-scene touch input panel and the scene's
// vehicle manager that says which vehicle the player drives.
#include <memory>
#include <optional>

#include "platform/audio/audio_source.h"
#include "platform/core/not_copied.h"
#include "platform/physics/bodies.h"
#include "platform/physics/vehicle_sim.h"
#include "platform/ui/ui.h"

namespace ts {

// The touch steering choice, one for the whole game.
enum class MobileInputMode { TouchButtons = 0, Tilt = 1, SteeringWheel = 2 };
MobileInputMode mobileInputMode();
void setMobileInputMode(MobileInputMode mode);

// Keyboard steering, tuned so that small corrections are easy: a tap turns the wheels a little,
// a held key ramps to full lock in kKeySteerRampSeconds, and letting go (or pressing the other way)
// brings them back to the centre a bit faster, in kKeySteerReturnSeconds. The player's steering
// speed divides both. Returns the new key steer (-1..1) after `dt` seconds towards `target`.
inline constexpr float kKeySteerRampSeconds = 0.5f;
inline constexpr float kKeySteerReturnSeconds = 0.4f;
float rampKeySteer(float current, float target, float speed, float dt);
// The player's sensitivity curve: sign(x) * |x|^curve, the curve kept within 1 (linear) .. 3.
float shapeSteer(float x, float curve);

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

// Which vehicle the player drives; the level's cameras and touch panel follow it. A scene that holds
// several vehicles and shows one leaves `playerVehicle` empty: the first vehicle to come into play
// registers itself.
class VehicleSceneManager : public Component {
  public:
    Ref<VehicleController> playerVehicle;
    Ref<Component> playerCamera;  // a ChaseCamera pointed at the player vehicle

    // Points the chase camera at the vehicle, backed off and raised for one longer or taller than a
    // car so that all of it stays in view.
    void RegisterPlayerVehicle(VehicleController* vehicle, bool mayControl);
    void DeRegisterPlayerVehicle();
    // For an on-screen gear button: the player vehicle's gear.
    void ToggleGear();
    // For a gear lever's value: 0 drive, 1 reverse.
    void SetGearLever(float value);

  private:
    struct Framing {
        bool known = false;
        float distance = 0.0f, height = 0.0f, lookHeight = 0.0f;  // as authored, for a car
    };
    NotCopied<Framing> framing_;
};

class VehicleController : public Component {
  public:
    // Everything a designer tunes (docs/physics.md says what each does). Start hands a copy to the
    // simulation with the mass from the Rigidbody and the wheel layout from the wheel colliders; the
    // chassis box and centre of mass are the Rigidbody's and its colliders', so those are not read.
    VehicleParams tuning;
    Ref<AudioSource> engineSound;  // its pitch follows the revolutions
    bool canControl = true;        // the may-control flag: without it the vehicle brakes to a stop
    bool readKeyboard = true;

    Gear gear() const { return run_->gear; }
    void setGear(Gear g) { run_->gear = g; }
    void changeGear(bool reverse) { run_->gear = reverse ? Gear::Reverse : Gear::Drive; }
    // For an on-screen gear button.
    void ToggleGear() { run_->gear = run_->gear == Gear::Drive ? Gear::Reverse : Gear::Drive; }
    float speedKmh() const;
    float engineRpm() const;
    const VehicleInput& lastInput() const { return run_->input; }
    // The player holds the boost action (key or pad) and may drive this vehicle: what a boost
    // component on the vehicle reads every frame.
    bool boostHeld() const;
    // Replaces the player's controls (an autopilot or a test); nothing = back to the controls.
    void setInputOverride(std::optional<VehicleInput> in) { run_->inputOverride = in; }
    VehicleSim* sim() { return run_->sim.get(); }
    std::vector<WheelCollider*> wheels() const;

    // Becomes the player vehicle when the scene's vehicle manager has none in play (or holds one
    // without control while this one has it).
    void OnEnable() override;
    void Start() override;
    // A disabled controller stops driving: the vehicle brakes to a stop and its wheels straighten.
    void OnDisable() override;
    void FixedUpdate() override;
    // The gear key, read once per frame: a frame need not hold a physics tick.
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;
    // A knock sounds as loud as the car was fast.
    void OnCollisionEnter(Collision& c) override;

  private:
    VehicleInput gatherInput();
    bool isPlayerVehicle() const;
    struct Running {
        std::unique_ptr<VehicleSim> sim;
        VehicleInput input;
        std::optional<VehicleInput> inputOverride;
        Gear gear = Gear::Drive;
        float keySteer = 0.0f;  // the keys' ramped steering, before the curve
        std::vector<Ref<WheelCollider>> wheels;
        Ref<TouchInputPanel> panel;  // found once: scene-wide searches are too slow for every step
        Ref<VehicleSceneManager> manager;
    };
    NotCopied<Running> run_;
};

// Writes the vehicle's speed and gear into the text of its own object ("23 km/h", "R 4 km/h"), and
// for a dashboard the speed alone into `speedText` and the gear letter into `gearText`, coloured
// so that reverse is seen at a glance.
class VehicleReadout : public Component {
  public:
    Ref<VehicleController> vehicle;
    Ref<VehicleSceneManager> vehicleManager;  // without `vehicle`: follow the player's vehicle
    Ref<Text> speedText;
    Ref<Text> gearText;
    Color driveColor{0.96f, 0.97f, 0.98f, 1.0f};
    Color reverseColor{1.0f, 0.706f, 0.0f, 1.0f};
    void Update() override;
};

void registerVehicleComponents();

}  // namespace ts
