/*
 * Turns the player's keyboard, pad and touch controls into input for a simulated vehicle, and
 * shows the result through wheel models, engine pitch, crash sounds and text. A controller builds
 * its simulation in Start from its Rigidbody and wheel colliders; each physics step then gathers
 * one input and hands it over, and each frame's late update reads the simulated state back. The
 * scene manager's player slot decides which vehicle reads the controls and where the chase camera
 * looks. The gear and the ramped key steering live in the controller between steps, while the
 * touch steering mode is shared by the whole process. Without a simulation, the step and late
 * update do nothing and the speed reads 0.
 */
#include "platform/physics/vehicle_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/data/reflect.h"
#include "platform/render/camera.h"

namespace ts {
namespace {
// One value for the process, not held by a scene, so a change shows in every panel's next steer()
// call.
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
    // An empty button slot counts as released, so a panel may leave out controls it does not have.
    return gasButton && gasButton->isHeld() ? 1.0f : 0.0f;
}
float TouchInputPanel::brake() const {
    return brakeButton && brakeButton->isHeld() ? 1.0f : 0.0f;
}

// Only the source chosen by the mode is read. With tiltSensitivity 2, a lean of 0.3 steers 0.6,
// and anything past 0.5 is clamped to full lock. With touch buttons, left and right held together
// cancel out to 0.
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
    // Reached only when g_mode holds a number outside the enumerators, for example one cast from a
    // stored integer.
    return 0.0f;
}

// The pedals count in every mode, while steering follows the current one: in tilt mode any lean
// other than exactly 0 counts as held.
bool TouchInputPanel::anyHeld() const {
    return gas() > 0 || brake() > 0 || steer() != 0.0f;
}

// ---- scene manager ------------------------------------------------------------------------------

namespace {
// The data names the camera's object, which gives the field its first component: look on the object.
ChaseCamera* chaseCameraOf(const Ref<Component>& camera) {
    return camera ? camera->GetComponent<ChaseCamera>() : nullptr;
}

// How far the vehicle's solid colliders reach past a car's: half a length of 2.1 m, a top at 1.6 m.
glm::vec2 beyondACar(const VehicleController& vehicle) {
    const SceneObject& o = vehicle.object();
    float halfLength = 0.0f, top = 0.0f;
    // Children may not count as active yet while the vehicle itself is being switched on.
    for (BoxCollider* box : o.GetComponentsInChildren<BoxCollider>(true)) {
        // Triggers and switched-off boxes are not solid, so they must not push the camera back.
        if (box->isTrigger || !box->enabled()) continue;
        for (float z : {-0.5f, 0.5f})
            for (float y : {-0.5f, 0.5f}) {
                // Each corner goes from the box's space to the world and then into the vehicle's,
                // so the offset and rotation of a child object count. Width does not affect the
                // framing, so x stays at the box's centre.
                const glm::vec3 p = o.inverseTransformPoint(
                    box->object().transformPoint(box->center + box->size * glm::vec3(0, y, z)));
                // Measured from the vehicle's origin to its farther end: a 4 m box centred 1 m
                // ahead gives 3, not 2.
                halfLength = std::max(halfLength, std::abs(p.z));
                top = std::max(top, p.y);
            }
    }
    // A vehicle reaching 4.1 m from its origin with its top at 3.1 m gives (2.0, 1.5). One of car
    // size or smaller, or without box colliders, gives zeros and keeps the authored framing.
    return {std::max(0.0f, halfLength - 2.1f), std::max(0.0f, top - 1.6f)};
}
}  // namespace

// The vehicle replaced keeps its own canControl; it stops reading the controls because
// isPlayerVehicle no longer holds for it. A null vehicle empties the slot, restores the car
// framing and leaves the camera without a target.
void VehicleSceneManager::RegisterPlayerVehicle(VehicleController* vehicle, bool mayControl) {
    playerVehicle = vehicle;
    if (vehicle) vehicle->canControl = mayControl;
    if (ChaseCamera* chase = chaseCameraOf(playerCamera)) {
        Framing& f = *framing_;
        // The authored framing is saved once, before the first change, and every registration
        // starts from it; otherwise the additions would pile up with each change of vehicle. An
        // excess of (2.0, 1.5) adds 2.2 to the distance, 1.65 to the height and 0.75 to the look
        // height.
        if (!f.known) f = {true, chase->distance, chase->height, chase->lookHeight};
        const glm::vec2 more = vehicle ? beyondACar(*vehicle) : glm::vec2(0.0f);
        chase->distance = f.distance + 1.1f * more.x;
        chase->height = f.height + 0.9f * more.y + 0.15f * more.x;
        chase->lookHeight = f.lookHeight + 0.5f * more.y;
        chase->target = vehicle ? &vehicle->object() : nullptr;
        chase->snap();
    }
}

// Control is withdrawn while the slot still names the vehicle. Once the slot is empty
// isPlayerVehicle holds for every vehicle, so the cleared canControl is what tells this one's
// simulation that it may not drive.
void VehicleSceneManager::DeRegisterPlayerVehicle() {
    if (VehicleController* v = playerVehicle.get()) v->canControl = false;
    playerVehicle.reset();
    if (ChaseCamera* chase = chaseCameraOf(playerCamera)) chase->target.reset();
}

void VehicleSceneManager::ToggleGear() {
    if (VehicleController* v = playerVehicle.get()) v->ToggleGear();
}

// Sets the gear rather than toggling it, so a lever that reports many values while it slides does
// no harm: 0.49 is drive, 0.5 is reverse.
void VehicleSceneManager::SetGearLever(float value) {
    if (VehicleController* v = playerVehicle.get()) v->changeGear(value >= 0.5f);
}

// ---- controller ---------------------------------------------------------------------------------

std::vector<WheelCollider*> VehicleController::wheels() const {
    // Wheels that are gone are skipped, so a position in this list need not match the simulation's
    // wheel index. Before Start the list is empty.
    std::vector<WheelCollider*> out;
    for (auto& w : run_->wheels)
        if (w) out.push_back(w.get());
    return out;
}

// Takes the slot if it is empty, if its vehicle's object is inactive, or if that vehicle lacks
// control and this one has it. Of two active vehicles that both may drive, the first keeps the
// slot. Passing canControl through leaves this vehicle's flag as it was.
void VehicleController::OnEnable() {
    VehicleSceneManager* m = scene().manager<VehicleSceneManager>();
    if (!m) return;
    const VehicleController* current = m->playerVehicle.get();
    // A vehicle held without control (a second vehicle of the level waiting to be taken over) is
    // no player in play: one that may be driven takes its place.
    if (!current ||
        (current != this && (!current->object().activeInHierarchy() || (!current->canControl && canControl))))
        m->RegisterPlayerVehicle(this, canControl);
}

void VehicleController::Start() {
    Running& r = *run_;
    auto* rb = GetComponent<Rigidbody>();
    if (!rb) {
        logLine("VehicleController on " + object().path() + " needs a Rigidbody on the same object");
        return;
    }
    r.panel = scene().manager<TouchInputPanel>();
    r.manager = scene().manager<VehicleSceneManager>();
    auto& sys = scene().system<PhysicsSystem>();
    // The Rigidbody may have woken since the last physics step and have no body yet; flushing
    // builds it now, so the check below can rely on the handle.
    sys.flush();
    if (!rb->body()) {
        logLine("VehicleController on " + object().path() +
                " has no chassis body (is its Rigidbody disabled?)");
        return;
    }
    // The simulation gets its own copy, so later edits to tuning do not reach a vehicle that has
    // already started.
    VehicleParams p = tuning;
    p.mass = rb->mass;
    // The wheel colliders among the vehicle's descendants give the wheel layout, in body space.
    const glm::quat inv = glm::inverse(object().rotation());
    std::vector<WheelParams> layout;
    r.wheels.clear();
    for (WheelCollider* w : object().GetComponentsInChildren<WheelCollider>(true)) {
        // A wheel below a nested rigid body, such as a trailer's, finds that body first and is not
        // part of this vehicle.
        if (w->attachedRigidbody() != rb) continue;
        layout.push_back(
            {inv * (w->object().position() - object().position()), w->steered, w->driven, w->handbrake});
        // There is one radius for the whole simulation: of several wheels that give one, the last
        // found decides.
        if (w->radius > 0.0f) p.wheelRadius = w->radius;
        // Pushed in step with layout, so index i means the same wheel here and in the simulation;
        // LateUpdate depends on it.
        r.wheels.push_back(w);
    }
    if (layout.empty())
        logLine("VehicleController on " + object().path() +
                " has no wheel colliders; using the default layout");
    else
        p.wheels = std::move(layout);
    r.sim = std::make_unique<VehicleSim>(sys.world(), rb->body(), std::move(p));
    Ref<VehicleController> self = this;
    // The simulation works on this body and must go before it does. The hook is kept by the
    // physics system and may outlive the controller, hence the Ref checked on each call instead of
    // a captured this.
    sys.beforeBodyRemoved(rb->body(), [self] {
        if (VehicleController* v = self.get()) v->run_->sim.reset();
    });
}

// The simulation is kept and only loses control. canControl is untouched, so the first FixedUpdate
// after enabling passes the flag on again.
void VehicleController::OnDisable() {
    if (VehicleSim* sim = run_->sim.get()) sim->setMayControl(false);
}

void VehicleController::OnDestroy() {
    run_->sim.reset();
}

// With no manager, or one whose slot is empty, every vehicle counts as the player's, so a lone
// vehicle drives without any setup. The manager is looked up in Start; before that the answer is
// also yes.
bool VehicleController::isPlayerVehicle() const {
    VehicleSceneManager* m = run_->manager.get();
    return !m || !m->playerVehicle || m->playerVehicle.get() == this;
}

// Moves at one of two rates: back towards the centre at the faster, away from it at the slower. At
// speed 1 these are 2.5 and 2 per second, so a 0.02 s step covers 0.05 or 0.04.
float rampKeySteer(float current, float target, float speed, float dt) {
    // Keeps both rates above zero, since fall is a divisor below.
    speed = std::max(speed, 0.01f);
    const float rise = speed / kKeySteerRampSeconds, fall = speed / kKeySteerReturnSeconds;
    target = std::clamp(target, -1.0f, 1.0f);
    // Easing off on the same side, from 0.8 to 0.5 say, is not a return and uses the slower rate.
    const bool returning = current != 0.0f && (target == 0.0f || (target > 0.0f) != (current > 0.0f));
    if (returning) {
        const float step = fall * dt;
        // At speed 1 and dt 0.02, going from 0.03 towards -1 uses 0.012 s to reach the centre; the
        // remaining 0.008 s at 2 per second gives -0.016.
        if (std::abs(current) > step) return current - std::copysign(step, current);
        // Through the centre within this step: the rest of it ramps the other way.
        dt -= std::abs(current) / fall;
        current = 0.0f;
        if (target == 0.0f) return 0.0f;
    }
    const float step = rise * dt;
    // The clamp stops at the target: from 0.98 towards 1 with a step of 0.04 the result is 1, not
    // 1.02.
    return current + std::clamp(target - current, -step, step);
}

// With curve 2, -0.5 becomes -0.25, while 0 and full lock stay where they are. The power is taken
// of the magnitude because a negative base with a fractional exponent gives NaN; the sign is put
// back afterwards.
float shapeSteer(float x, float curve) {
    x = std::clamp(x, -1.0f, 1.0f);
    curve = std::clamp(curve, 1.0f, 3.0f);
    return std::copysign(std::pow(std::abs(x), curve), x);
}

// False under an input override, so the player's key cannot boost a vehicle that something else is
// driving.
bool VehicleController::boostHeld() const {
    return canControl && !run_->inputOverride && isPlayerVehicle() && readKeyboard &&
           Engine::current().input().action(Action::Boost);
}

VehicleInput VehicleController::gatherInput() {
    // An override is used whole, its gear included; the controller's own gear and key ramp stand
    // still meanwhile.
    if (run_->inputOverride) return *run_->inputOverride;
    Running& r = *run_;
    Gear& gear = r.gear;
    VehicleInput in;
    in.gear = gear;
    // Other vehicles get an input with only their gear filled in, and their key ramp is not
    // advanced.
    if (!isPlayerVehicle()) return in;
    const Input& input = Engine::current().input();
    const SteeringFeel& feel = input.steeringFeel();
    in.steerRateScale = feel.speed;
    float forward = 0.0f, back = 0.0f, gas = 0.0f, brake = 0.0f, steerTarget = 0.0f;
    if (readKeyboard) {
        // Keys drive the way they point (below); the pad's triggers are throttle and brake in the
        // gear engaged, its gear button the way to back up.
        forward = input.keyAction(Action::Gas);
        back = std::max(input.keyAction(Action::Back), input.padAction(Action::Back));
        brake = std::max(input.keyAction(Action::Brake), input.padAction(Action::Brake));
        gas = input.padAction(Action::Gas);
        steerTarget = input.keyAction(Action::Right) - input.keyAction(Action::Left);
    }
    // Runs even with readKeyboard off: the target is then 0, so steering left over from the keys
    // returns to the centre instead of sticking.
    r.keySteer = rampKeySteer(r.keySteer, steerTarget, feel.speed, ts::time().deltaTime);
    float steer = shapeSteer(r.keySteer, feel.curve);
    if (readKeyboard) {
        const float stick = input.padAction(Action::Right) - input.padAction(Action::Left);
        // A deflected stick replaces the key steering and skips the ramp; a centred one leaves the
        // keys in charge.
        if (stick != 0.0f) steer = shapeSteer(stick, feel.curve);
    }
    if (TouchInputPanel* panel = r.panel.get(); panel && panel->isActiveAndEnabled()) {
        // Pedals from different devices combine by the stronger, so an idle panel never cancels a
        // held key.
        gas = std::max(gas, panel->gas());
        brake = std::max(brake, panel->brake());
        // Touch steering takes over only when it is not 0. The curve shapes tilt alone: it would
        // leave the buttons' -1 and 1 unchanged, and the on-screen wheel is passed on as it is.
        if (const float s = panel->steer(); s != 0.0f)
            steer = mobileInputMode() == MobileInputMode::Tilt ? shapeSteer(s, feel.curve) : s;
    }
    // The keyboard's up and down keys drive the way they point: at a standstill the opposite key
    // changes gear, so a player can shuffle back and forth without a gear key.
    const float v = speedKmh();
    // Speed is negative when rolling backwards. In reverse at -5 km/h the forward key brakes; once
    // the speed is above -1 it engages drive and the same key becomes throttle.
    if (forward > 0.0f) {
        if (gear == Gear::Reverse && v > -1.0f) gear = Gear::Drive;
        if (gear == Gear::Drive)
            gas = std::max(gas, forward);
        else
            brake = std::max(brake, forward);
    }
    // The mirror case, tested after the forward key, so with both held at a standstill the vehicle
    // ends up in reverse.
    if (back > 0.0f) {
        if (gear == Gear::Drive && v < 1.0f) gear = Gear::Reverse;
        if (gear == Gear::Reverse)
            gas = std::max(gas, back);
        else
            brake = std::max(brake, back);
    }
    in.throttle = gas;
    in.brake = brake;
    in.steer = std::clamp(steer, -1.0f, 1.0f);
    // The copy taken at the top predates any change by the keys. As gear refers to the
    // controller's own field, the change also lasts into the next step.
    in.gear = gear;
    return in;
}

// A gear chosen here reaches the simulation with the next FixedUpdate.
void VehicleController::Update() {
    Running& r = *run_;
    if (r.inputOverride || !readKeyboard || !isPlayerVehicle()) return;
    // A paused game (its dialogue, the instant replay) leaves the car in the gear it stopped in.
    if (Engine::current().paused()) return;
    if (Engine::current().input().actionDown(Action::Gear)) ToggleGear();
}

// The input is handed over even without control; setMayControl is what tells the simulation
// whether it may drive. The stored copy is what lastInput returns.
void VehicleController::FixedUpdate() {
    Running& r = *run_;
    if (!r.sim) return;
    r.input = gatherInput();
    r.sim->setMayControl(canControl);
    r.sim->setInput(r.input);
}

void VehicleController::LateUpdate() {
    Running& r = *run_;
    VehicleSim* sim = r.sim.get();
    if (!sim) return;
    // Bounded by both counts: with the default layout the simulation has wheels but this list is
    // empty, so no model is moved.
    for (size_t i = 0; i < r.wheels.size() && static_cast<int>(i) < sim->wheelCount(); ++i) {
        WheelCollider* w = r.wheels[i].get();
        if (!w) continue;
        w->grounded_ = sim->wheelInContact(static_cast<int>(i));
        if (SceneObject* m = w->model.get()) {
            const Pose p = sim->wheelPose(static_cast<int>(i));
            m->setPositionAndRotation(p.position, p.rotation);
        }
    }
    if (AudioSource* s = engineSound.get()) {
        // The floor of 1 avoids dividing by a zero maxRpm. Half the maximum revolutions give a
        // pitch of 1.35, within a range of 0.6 to 2.1.
        const float t = std::clamp(sim->engineRpm() / std::max(sim->params().maxRpm, 1.0f), 0.0f, 1.0f);
        s->setPitch(0.6f + 1.5f * t);
    }
}

void VehicleController::OnCollisionEnter(Collision& c) {
    const float v = std::abs(speedKmh());
    if (!c.collider || v < 1.5f) return;  // resting against something is no crash
    // Full volume from 25 km/h; 12.5 km/h plays at 0.5, and anything below 6.25 km/h stays at 0.25
    // so that a slow knock is still heard.
    Engine::current().audio().play(findClip("crash"), std::clamp(v / 25.0f, 0.25f, 1.0f));
}

float VehicleController::speedKmh() const {
    return run_->sim ? run_->sim->speedKmh() : 0.0f;
}
float VehicleController::engineRpm() const {
    return run_->sim ? run_->sim->engineRpm() : 0.0f;
}

void VehicleReadout::Update() {
    VehicleController* v = vehicle.get();
    // A vehicle set directly wins over the manager's. The fallback is looked up every frame, so
    // the readout follows a change of player vehicle; with neither, the texts keep their last
    // content.
    if (VehicleSceneManager* m = vehicleManager.get(); !v && m) v = m->playerVehicle.get();
    if (!v) return;
    // The sign is dropped because the R comes from the gear engaged, not from the direction of
    // travel: rolling backwards in drive shows no R.
    const int kmh = static_cast<int>(std::lround(std::abs(v->speedKmh())));
    const bool reverse = v->gear() == Gear::Reverse;
    if (auto* text = GetComponent<Text>()) text->text = (reverse ? "R " : "") + std::to_string(kmh) + " km/h";
    if (Text* t = speedText.get()) t->text = std::to_string(kmh);
    if (Text* t = gearText.get()) {
        t->text = reverse ? "R" : "D";
        t->color = reverse ? reverseColor : driveColor;
    }
}

void registerVehicleComponents() {
    // The strings are the names the data uses, so renaming a C++ member must leave its string
    // alone or existing data no longer matches.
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
        .field("playerCamera", &VehicleSceneManager::playerCamera)
        .method("ToggleGear", &VehicleSceneManager::ToggleGear)
        .method("SetGearLever", &VehicleSceneManager::SetGearLever);
    reg.add<VehicleReadout>("VehicleReadout")
        .field("vehicle", &VehicleReadout::vehicle)
        .field("vehicleManager", &VehicleReadout::vehicleManager)
        .field("speedText", &VehicleReadout::speedText)
        .field("gearText", &VehicleReadout::gearText)
        .field("driveColor", &VehicleReadout::driveColor)
        .field("reverseColor", &VehicleReadout::reverseColor);
    reg.record<TorquePoint>("TorquePoint")
        .field("rpm", &TorquePoint::rpm)
        .field("torque", &TorquePoint::torque);
    // Every value of the simulation except what the vehicle's own objects give: the mass and the
    // chassis (its Rigidbody and colliders) and the wheel layout (its wheel colliders).
    reg.record<VehicleParams>("VehicleTuning")
        .field("wheelRadius", &VehicleParams::wheelRadius)
        .field("suspensionRestLength", &VehicleParams::suspensionRestLength)
        .field("suspensionTravel", &VehicleParams::suspensionTravel)
        .field("suspensionStiffness", &VehicleParams::suspensionStiffness)
        .field("dampingCompression", &VehicleParams::dampingCompression)
        .field("dampingRelaxation", &VehicleParams::dampingRelaxation)
        .field("frictionSlip", &VehicleParams::frictionSlip)
        .field("rollInfluence", &VehicleParams::rollInfluence)
        .field("torqueCurve", &VehicleParams::torqueCurve)
        .field("idleRpm", &VehicleParams::idleRpm)
        .field("maxRpm", &VehicleParams::maxRpm)
        .field("driveRatios", &VehicleParams::driveRatios)
        .field("reverseRatio", &VehicleParams::reverseRatio)
        .field("finalDrive", &VehicleParams::finalDrive)
        .field("drivetrainEfficiency", &VehicleParams::drivetrainEfficiency)
        .field("upshiftRpm", &VehicleParams::upshiftRpm)
        .field("downshiftRpm", &VehicleParams::downshiftRpm)
        .field("topSpeedKmh", &VehicleParams::topSpeedKmh)
        .field("reverseTopSpeedKmh", &VehicleParams::reverseTopSpeedKmh)
        .field("creepSpeedKmh", &VehicleParams::creepSpeedKmh)
        .field("dragCoefficient", &VehicleParams::dragCoefficient)
        .field("brakeForce", &VehicleParams::brakeForce)
        .field("handbrakeForce", &VehicleParams::handbrakeForce)
        .field("holdBrakeForce", &VehicleParams::holdBrakeForce)
        .field("coastBrakeForce", &VehicleParams::coastBrakeForce)
        .field("maxSteerLowDeg", &VehicleParams::maxSteerLowDeg)
        .field("maxSteerHighDeg", &VehicleParams::maxSteerHighDeg)
        .field("steerFadeKmh", &VehicleParams::steerFadeKmh)
        .field("steerRateDegPerSec", &VehicleParams::steerRateDegPerSec);
    // Running state such as the gear, the simulation and the override is not registered; a vehicle
    // starts in drive.
    reg.add<VehicleController>("VehicleController")
        .field("tuning", &VehicleController::tuning)
        .field("engineSound", &VehicleController::engineSound)
        .field("canControl", &VehicleController::canControl)
        .field("readKeyboard", &VehicleController::readKeyboard)
        .method("ToggleGear", &VehicleController::ToggleGear);
}

}  // namespace ts
