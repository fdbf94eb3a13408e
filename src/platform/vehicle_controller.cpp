/*
 * Turns player input into vehicle motion. Start builds a simulation from the tuning fields, the
 * Rigidbody's body and the wheel colliders. Each FixedUpdate then merges keyboard and touch panel
 * into one VehicleInput and hands it to that simulation, and LateUpdate copies the resulting wheel
 * poses and engine speed back to the visible wheels and the engine sound. The scene manager
 * decides which vehicle listens to the controls and where the chase camera points. The simulation
 * pointer stays null until Start succeeds and becomes null again once the body goes, so code that
 * uses it checks it first.
 */
#include "platform/vehicle_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/reflect.h"

namespace ts {
namespace {
// One value shared by every panel in the process, so a change of mode takes effect at the next
// steer() call.
MobileInputMode g_mode = MobileInputMode::TouchButtons;
}

MobileInputMode mobileInputMode() {
    return g_mode;
}
void setMobileInputMode(MobileInputMode mode) {
    g_mode = mode;
}

// ---- touch panel --------------------------------------------------------------------------------

float TouchInputPanel::gas() const {
    return gasButton && gasButton->isHeld() ? 1.0f : 0.0f;
}
float TouchInputPanel::brake() const {
    return brakeButton && brakeButton->isHeld() ? 1.0f : 0.0f;
}

// Gives -1 (left) to 1 (right). Tilt is multiplied by the sensitivity before clamping: at 2.0 a
// lean of 0.3 gives 0.6, and 0.5 or more gives full lock. With the buttons, left and right held
// together cancel to 0.
float TouchInputPanel::steer() const {
    switch (g_mode) {
        case MobileInputMode::SteeringWheel:
            return steeringWheel && steeringWheel->isActiveAndEnabled()
                       ? std::clamp(steeringWheel->steerInput(), -1.0f, 1.0f)
                       : 0.0f;
        case MobileInputMode::Tilt:
            return std::clamp(Engine::current().input().tilt().x * tiltSensitivity, -1.0f, 1.0f);
        case MobileInputMode::TouchButtons: {
            float s = 0.0f;
            if (leftButton && leftButton->isHeld()) s -= 1.0f;
            if (rightButton && rightButton->isHeld()) s += 1.0f;
            return s;
        }
    }
    // Reached only if the mode holds a value outside the enum.
    return 0.0f;
}

// Judged by the resulting values rather than by fingers, so in tilt mode a lean that is not zero
// counts as well.
bool TouchInputPanel::anyHeld() const {
    return gas() > 0 || brake() > 0 || steer() != 0.0f;
}

// ---- scene manager ------------------------------------------------------------------------------

VehicleSceneManager* VehicleSceneManager::find(const Scene& scene) {
    return scene.findComponent<VehicleSceneManager>(true);
}

// Accepts null, which empties the slot and the camera target. When another vehicle takes the slot,
// the former one keeps its canControl flag; it stops getting player input because
// isPlayerVehicle() turns false for it.
void VehicleSceneManager::RegisterPlayerVehicle(VehicleController* vehicle, bool mayControl) {
    playerVehicle = vehicle;
    if (vehicle) vehicle->canControl = mayControl;
    if (auto* chase = dynamic_cast<ChaseCamera*>(playerCamera.get())) {
        chase->target = vehicle ? &vehicle->object() : nullptr;
        // Comes after the target is set, so that the snap works with the new vehicle and not the
        // former one.
        chase->snap();
    }
}

void VehicleSceneManager::DeRegisterPlayerVehicle() {
    // Must happen before the reset below, which drops the only reference this method has to the
    // vehicle.
    if (VehicleController* v = playerVehicle.get()) v->canControl = false;
    playerVehicle.reset();
    if (auto* chase = dynamic_cast<ChaseCamera*>(playerCamera.get())) chase->target.reset();
}

// ---- controller ---------------------------------------------------------------------------------

VehicleController::VehicleController(const VehicleController& o)
    : Component(o),
      topSpeedKmh(o.topSpeedKmh),
      reverseTopSpeedKmh(o.reverseTopSpeedKmh),
      creepSpeedKmh(o.creepSpeedKmh),
      maxSteerLowDeg(o.maxSteerLowDeg),
      maxSteerHighDeg(o.maxSteerHighDeg),
      brakeForce(o.brakeForce),
      wheelRadius(o.wheelRadius),
      suspensionRestLength(o.suspensionRestLength),
      suspensionStiffness(o.suspensionStiffness),
      torqueScale(o.torqueScale),
      engineSound(o.engineSound),
      canControl(o.canControl),
      readKeyboard(o.readKeyboard) {}

// Skips wheels that no longer exist, so an index in this list can differ from the simulation's
// wheel number.
std::vector<WheelCollider*> VehicleController::wheels() const {
    std::vector<WheelCollider*> out;
    for (auto& w : wheels_)
        if (w) out.push_back(w.get());
    return out;
}

// Each early return leaves sim_ null; the vehicle then reports speed and revolutions of 0 and its
// update methods do nothing.
void VehicleController::Start() {
    auto* rb = GetComponent<Rigidbody>();
    if (!rb) {
        logLine("VehicleController on " + object().path() + " needs a Rigidbody on the same object");
        return;
    }
    panel_ = scene().findComponent<TouchInputPanel>(true);
    manager_ = VehicleSceneManager::find(scene());
    auto& sys = scene().system<PhysicsSystem>();
    sys.flush();
    if (!rb->body()) {
        logLine("VehicleController on " + object().path() +
                " has no chassis body (is its Rigidbody disabled?)");
        return;
    }
    VehicleParams p;
    p.mass = rb->mass;
    p.topSpeedKmh = topSpeedKmh;
    p.reverseTopSpeedKmh = reverseTopSpeedKmh;
    p.creepSpeedKmh = creepSpeedKmh;
    p.maxSteerLowDeg = maxSteerLowDeg;
    p.maxSteerHighDeg = maxSteerHighDeg;
    p.brakeForce = brakeForce;
    p.wheelRadius = wheelRadius;
    p.suspensionRestLength = suspensionRestLength;
    p.suspensionStiffness = suspensionStiffness;
    // Scales the default curve of this local copy, so the factor is applied once per Start and
    // does not build up.
    for (auto& t : p.torqueCurve) t.torque *= torqueScale;
    // The wheel colliders among the vehicle's descendants give the wheel layout, in body space.
    const glm::quat inv = glm::inverse(object().rotation());
    // VehicleParams starts with a default layout, which has to go before the vehicle's own wheels
    // are added.
    p.wheels.clear();
    wheels_.clear();
    for (WheelCollider* w : object().GetComponentsInChildren<WheelCollider>(true)) {
        // A collider below another Rigidbody nested in this vehicle belongs to that body and is
        // left out.
        if (w->attachedRigidbody() != rb) continue;
        // Undoes the vehicle's rotation on the world offset: with the vehicle turned 90 degrees
        // about y, an offset of (0, 0, -1) becomes (1, 0, 0). This list and wheels_ must grow
        // together, since LateUpdate uses one index for both.
        p.wheels.push_back(
            {inv * (w->object().position() - object().position()), w->steered, w->driven, w->handbrake});
        // The parameters hold a single radius for all wheels, so the last collider with a positive
        // radius decides it.
        if (w->radius > 0.0f) p.wheelRadius = w->radius;
        wheels_.push_back(w);
    }
    if (p.wheels.empty()) {
        logLine("VehicleController on " + object().path() +
                " has no wheel colliders; using the default layout");
        p.wheels = VehicleParams{}.wheels;
    }
    sim_ = std::make_unique<VehicleSim>(sys.world(), rb->body(), p);
    // The callback holds a Ref instead of `this`, so it can find the controller gone. It drops the
    // simulation before the body it was built on is removed.
    Ref<VehicleController> self = this;
    sys.beforeBodyRemoved(rb->body(), [self] {
        if (VehicleController* v = self.get()) v->sim_.reset();
    });
}

void VehicleController::OnDestroy() {
    sim_.reset();
}

// Without a manager, or with its slot empty, any vehicle counts as the player's, so a scene with a
// lone vehicle needs no manager.
bool VehicleController::isPlayerVehicle() const {
    VehicleSceneManager* m = manager_.get();
    return !m || !m->playerVehicle || m->playerVehicle.get() == this;
}

// An override is returned whole, including its gear, and leaves gear_ alone. A vehicle that is not
// the player's gets a default input that carries only its current gear.
VehicleInput VehicleController::gatherInput() {
    if (override_) return *override_;
    VehicleInput in;
    in.gear = gear_;
    if (!isPlayerVehicle()) return in;
    const Input& keys = Engine::current().input();
    float forward = 0.0f, back = 0.0f, steer = 0.0f;
    if (readKeyboard) {
        if (keys.GetKey(Key::Up) || keys.GetKey(Key::W)) forward = 1.0f;
        if (keys.GetKey(Key::Down) || keys.GetKey(Key::S)) back = 1.0f;
        if (keys.GetKey(Key::Left) || keys.GetKey(Key::A)) steer -= 1.0f;
        if (keys.GetKey(Key::Right) || keys.GetKey(Key::D)) steer += 1.0f;
        if (keys.GetKey(Key::Space)) in.brake = 1.0f;
        if (keys.GetKeyDown(Key::R)) gear_ = gear_ == Gear::Drive ? Gear::Reverse : Gear::Drive;
    }
    // Starts from the space bar's brake, because in.brake is overwritten at the end.
    float gas = 0.0f, brake = in.brake;
    if (TouchInputPanel* panel = panel_.get(); panel && panel->isActiveAndEnabled()) {
        gas = std::max(gas, panel->gas());
        brake = std::max(brake, panel->brake());
        // The panel replaces keyboard steering only while it steers; at 0 the keys keep their say.
        if (panel->steer() != 0.0f) steer = panel->steer();
    }
    // The keyboard's up and down keys drive the way they point: at a standstill the opposite key
    // changes gear, so a player can shuffle back and forth without a gear key.
    const float v = speedKmh();
    // Speed is negative when reversing. With Up held in Reverse at -5 km/h the gear stays and the
    // key brakes; at -0.5 km/h the gear changes to Drive and the same key becomes throttle. The
    // back key mirrors this around 1 km/h.
    if (forward > 0.0f) {
        if (gear_ == Gear::Reverse && v > -1.0f) gear_ = Gear::Drive;
        if (gear_ == Gear::Drive)
            gas = std::max(gas, forward);
        else
            brake = std::max(brake, forward);
    }
    if (back > 0.0f) {
        if (gear_ == Gear::Drive && v < 1.0f) gear_ = Gear::Reverse;
        if (gear_ == Gear::Reverse)
            gas = std::max(gas, back);
        else
            brake = std::max(brake, back);
    }
    in.throttle = gas;
    in.brake = brake;
    in.steer = std::clamp(steer, -1.0f, 1.0f);
    // Read again, as the keys above may have changed the gear since it was first copied.
    in.gear = gear_;
    return in;
}

void VehicleController::FixedUpdate() {
    if (!sim_) return;
    input_ = gatherInput();
    sim_->setMayControl(canControl);
    sim_->setInput(input_);
}

// Runs over the indices that both lists have. With the default layout wheels_ is empty, so no
// model is moved.
void VehicleController::LateUpdate() {
    if (!sim_) return;
    for (size_t i = 0; i < wheels_.size() && static_cast<int>(i) < sim_->wheelCount(); ++i) {
        WheelCollider* w = wheels_[i].get();
        if (!w) continue;
        w->grounded_ = sim_->wheelInContact(static_cast<int>(i));
        if (SceneObject* m = w->model.get()) {
            const Pose p = sim_->wheelPose(static_cast<int>(i));
            m->setPositionAndRotation(p.position, p.rotation);
        }
    }
    if (AudioSource* s = engineSound.get()) {
        // Pitch runs from 0.6 at 0 rpm to 2.1 at 6200 rpm and above; 3100 rpm gives 1.35.
        const float t = std::clamp(sim_->engineRpm() / 6200.0f, 0.0f, 1.0f);
        s->setPitch(0.6f + 1.5f * t);
    }
}

void VehicleController::OnCollisionEnter(Collision& c) {
    const float v = std::abs(speedKmh());
    if (!c.collider || v < 1.5f) return;  // resting against something is no crash
    // Volume grows with this vehicle's own speed: 10 km/h plays at 0.4, anything up to 6.25 km/h
    // at the floor of 0.25, and 25 km/h or more at full volume.
    Engine::current().audio().play(findClip("crash"), std::clamp(v / 25.0f, 0.25f, 1.0f));
}

float VehicleController::speedKmh() const {
    return sim_ ? sim_->speedKmh() : 0.0f;
}
float VehicleController::engineRpm() const {
    return sim_ ? sim_->engineRpm() : 0.0f;
}

void VehicleReadout::Update() {
    auto* text = GetComponent<Text>();
    VehicleController* v = vehicle.get();
    if (!text || !v) return;
    // The sign is dropped because the prefix follows the selected gear: -4.4 km/h in Reverse reads
    // "R 4 km/h".
    const int kmh = static_cast<int>(std::lround(std::abs(v->speedKmh())));
    text->text = (v->gear() == Gear::Reverse ? "R " : "") + std::to_string(kmh) + " km/h";
}

// Ties string names to members one by one, so a new tuning field needs its own entry here. It also
// needs a line in the controller's copy constructor, or copies would fall back to the field's
// default.
void registerVehicleComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<WheelCollider>("WheelCollider")
        .field("radius", &WheelCollider::radius)
        .field("steered", &WheelCollider::steered)
        .field("driven", &WheelCollider::driven)
        .field("handbrake", &WheelCollider::handbrake)
        .field("model", &WheelCollider::model);
    reg.add<TouchControlButton>("TouchControlButton")
        .field("interactable", &TouchControlButton::interactable);
    reg.add<TouchInputPanel>("TouchInputPanel")
        .field("gasButton", &TouchInputPanel::gasButton)
        .field("brakeButton", &TouchInputPanel::brakeButton)
        .field("leftButton", &TouchInputPanel::leftButton)
        .field("rightButton", &TouchInputPanel::rightButton)
        .field("steeringWheel", &TouchInputPanel::steeringWheel)
        .field("tiltSensitivity", &TouchInputPanel::tiltSensitivity);
    reg.add<VehicleSceneManager>("VehicleSceneManager")
        .field("playerVehicle", &VehicleSceneManager::playerVehicle)
        .field("playerCamera", &VehicleSceneManager::playerCamera);
    reg.add<VehicleReadout>("VehicleReadout").field("vehicle", &VehicleReadout::vehicle);
    reg.add<VehicleController>("VehicleController")
        .field("topSpeedKmh", &VehicleController::topSpeedKmh)
        .field("reverseTopSpeedKmh", &VehicleController::reverseTopSpeedKmh)
        .field("creepSpeedKmh", &VehicleController::creepSpeedKmh)
        .field("maxSteerLowDeg", &VehicleController::maxSteerLowDeg)
        .field("maxSteerHighDeg", &VehicleController::maxSteerHighDeg)
        .field("brakeForce", &VehicleController::brakeForce)
        .field("wheelRadius", &VehicleController::wheelRadius)
        .field("suspensionRestLength", &VehicleController::suspensionRestLength)
        .field("suspensionStiffness", &VehicleController::suspensionStiffness)
        .field("torqueScale", &VehicleController::torqueScale)
        .field("engineSound", &VehicleController::engineSound)
        .field("canControl", &VehicleController::canControl)
        .field("readKeyboard", &VehicleController::readKeyboard)
        .method("ToggleGear", &VehicleController::ToggleGear);
}

}  // namespace ts
