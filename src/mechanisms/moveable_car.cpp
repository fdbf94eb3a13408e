/*
 * Hands the controls between the player's own vehicle and a second one, and runs the forklift's
 * forks and a bus's cameras. Each of two trigger zones reacts to one vehicle tag, shows the shared
 * HUD button and binds the switch that fits; the press then moves control through the vehicle
 * manager. As both zones use one button, the car remembers its take-over listener, so that the
 * destination zone can replace it. The same switches show and hide the fork panel. The
 * registration at the end checks at load what the methods rely on.
 */
#include "mechanisms/moveable_car.h"

#include "level/game_manager.h"
#include "level/level_manager.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/data/reflect.h"
#include "platform/physics/bodies.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/render/drawables.h"

namespace ts {

// ---- the moveable car ---------------------------------------------------------------------------

namespace {
// Prefers the registry set on the game manager and falls back to the scene's own. Either may be
// absent, so callers test the result for null.
VehicleSceneManager* vehicleManager(Scene& scene) {
    GameManager* gm = GameManager::Instance();
    if (gm && gm->vehicleRegistry) return gm->vehicleRegistry.get();
    return scene.manager<VehicleSceneManager>();
}
}  // namespace

Button* MoveableCar::switchButton() const {
    UIManager* ui = UIManager::Instance();
    return ui ? ui->carSwitchButton.get() : nullptr;
}

// The declared type decides: a Forklifter on a vehicle of type Car is ignored, and its panel is
// never touched by the switches.
Forklifter* MoveableCar::forklifter() const {
    return vehicleType == VehicleType::Forklift ? GetComponent<Forklifter>() : nullptr;
}

void MoveableCar::Start() {
    auto* self = GetComponent<VehicleController>();
    VehicleSceneManager* m = vehicleManager(scene());
    if (!self || !m) return;
    // Read before this car registers, because registering may change which vehicle the manager
    // holds as the player's.
    VehicleController* driving = m->playerVehicle.get();
    m->RegisterPlayerVehicle(self, false);
    // The manager gates the controls: handing it back keeps the player's vehicle driving until
    // the player switches.
    if (driving && driving != self && driving->canControl && driving->object().activeInHierarchy())
        m->RegisterPlayerVehicle(driving, true);
}

void MoveableCar::PlayerCarInRange() {
    Button* b = switchButton();
    if (!b) return;
    b->object().SetActive(true);
    // The id is kept so that MoveableCarInRange can later take off just this listener.
    listening_->forward = b->onClick.AddListener([self = Ref<MoveableCar>(this)] {
        if (MoveableCar* car = self.get()) car->SwitchToMoveableCar();
    });
}

// Clears every listener on the button, so it serves as the exit for both zones. The stored id goes
// with them; kept, it would name a listener that no longer exists.
void MoveableCar::PlayerCarNotInRange() {
    Button* b = switchButton();
    if (!b) return;
    b->object().SetActive(false);
    b->onClick.RemoveAllListeners();
    listening_->forward = 0;
}

// Hides the button but leaves its listener bound. The player's own vehicle usually stays parked in
// its zone, so no exit clears that listener; MoveableCarInRange has to.
void MoveableCar::SwitchToMoveableCar() {
    if (Button* b = switchButton()) b->object().SetActive(false);
    VehicleSceneManager* m = vehicleManager(scene());
    if (!m) return;
    // The old vehicle is released before the new one is registered, and the flag is cleared in
    // between, so two vehicles do not hold the controls at once.
    m->DeRegisterPlayerVehicle();
    // The manager may still have held this car from its first frame: the player's vehicle must
    // lose its flag too, or both would answer the controls.
    if (GameManager* gm = GameManager::Instance(); gm && gm->playerCarController)
        gm->playerCarController->canControl = false;
    // The component is passed on untested, relying on the load check that the object has a
    // VehicleController.
    m->RegisterPlayerVehicle(GetComponent<VehicleController>(), true);
    if (Forklifter* f = forklifter()) f->ShowControls();
}

// The same steps in reverse: release, clear this car's flag, then give control to the game
// manager's player car. Without such a car nothing is registered after the release.
void MoveableCar::SwitchToPlayerCar() {
    if (Button* b = switchButton()) b->object().SetActive(false);
    VehicleSceneManager* m = vehicleManager(scene());
    if (!m) return;
    m->DeRegisterPlayerVehicle();
    if (auto* self = GetComponent<VehicleController>()) self->canControl = false;
    GameManager* gm = GameManager::Instance();
    if (gm && gm->playerCarController) m->RegisterPlayerVehicle(gm->playerCarController.get(), true);
    if (Forklifter* f = forklifter()) f->HideControls();
}

void MoveableCar::MoveableCarInRange() {
    Button* b = switchButton();
    if (!b) return;
    b->object().SetActive(true);
    // The take-over listener may still be bound from the first zone. Left there, one press would
    // run both switches, taking this car over again and giving it back.
    if (listening_->forward) b->onClick.RemoveListener(listening_->forward);
    listening_->forward = 0;
    b->onClick.AddListener([self = Ref<MoveableCar>(this)] {
        if (MoveableCar* car = self.get()) car->SwitchToPlayerCar();
    });
}

// Leaving either zone needs the same work: hide the button and clear its listeners.
void MoveableCar::MoveableCarNotInRange() {
    PlayerCarNotInRange();
}

void MoveableCar::OnCollisionEnter(Collision& c) {
    if (!c.collider || !c.gameObject().CompareTag("Hurdle")) return;
    // Only an armed contact counts, and it disarms the next ones. A hit at 0 s counts and re-arms
    // at 3 s; one at 2 s does not count but re-arms at 5 s. So a hit at 3.5 s counts, and another
    // at 5.1 s does too.
    if (reciveHit) {
        if (GameManager* gm = GameManager::Instance()) gm->hitDamage(1, &c.gameObject());
        reciveHit = false;
    }
    // Every contact re-arms on its own, so one made while disarmed also counts from itself.
    Invoke("HitOn", 3.0f);
}

// ---- zones --------------------------------------------------------------------------------------

void tintBorder(SceneObject* border, const MaterialPtr& paint) {
    // Border and paints are optional: with either unset, the zone works and the lines keep their
    // look. Otherwise the one paint replaces a mesh's whole material list.
    if (!border || !paint) return;
    for (MeshRenderer* m : border->GetComponentsInChildren<MeshRenderer>(true)) m->materials = {paint};
}

void PlayerCarTriger::OnTriggerEnter(Collider& other) {
    // The tag keeps the zones apart: here the player's vehicle counts, in the destination zone the
    // moveable one, and any other collider is ignored.
    if (!other.object().CompareTag("Car")) return;
    if (MoveableCar* car = moveableCar.get()) car->PlayerCarInRange();
    tintBorder(parkingBorder.get(), green);
}

void PlayerCarTriger::OnTriggerExit(Collider& other) {
    if (!other.object().CompareTag("Car")) return;
    if (MoveableCar* car = moveableCar.get()) car->PlayerCarNotInRange();
    tintBorder(parkingBorder.get(), white);
}

void MoveableCarTriger::OnTriggerEnter(Collider& other) {
    if (!other.object().CompareTag("Moveable Car")) return;
    if (MoveableCar* car = moveableCar.get()) car->MoveableCarInRange();
    tintBorder(parkingBorder.get(), green);
}

void MoveableCarTriger::OnTriggerExit(Collider& other) {
    if (!other.object().CompareTag("Moveable Car")) return;
    if (MoveableCar* car = moveableCar.get()) car->MoveableCarNotInRange();
    tintBorder(parkingBorder.get(), white);
}

// ---- forklift -----------------------------------------------------------------------------------

void Forklifter::Start() {
    // SetColliders runs 3 seconds in. Until then a fork part without a box of its own has no shape
    // for Update to move.
    Invoke("SetColliders", 3.0f);
}

void Forklifter::Update() {
    SceneObject* forks = lifter.get();
    if (!forks) return;
    // Without a slider the value is 0, inside the dead band of -0.5 to 0.5, so only the up and
    // down flags move the forks. A negative value raises them, a positive one lowers them.
    const float slider = lifterSlider ? lifterSlider->value : 0.0f;
    // At the default speed of 0.2 the full way from -0.65 to 1.0 takes 8.25 seconds. A move may
    // pass its bound by up to one step: from 0.999 a step of 0.004 ends at 1.003, and the next
    // frame no longer rises.
    const float step = speed * ts::time().deltaTime;
    const glm::vec3 start = forks->localPosition();
    // Both may run in one frame, and then they cancel; the bounds are read before each move.
    if ((slider < -0.5f || up) && forks->localPosition().y < kTop)
        forks->setLocalPosition(forks->localPosition() + forks->localRotation() * glm::vec3(0, step, 0));
    if ((slider > 0.5f || down) && forks->localPosition().y > kBottom)
        forks->setLocalPosition(forks->localPosition() - forks->localRotation() * glm::vec3(0, step, 0));
    // With no input, at a bound, or when both moves cancelled, there is nothing to pass on to
    // physics.
    if (forks->localPosition() == start) return;
    // The fork parts are shapes of the forklift's body: they follow the forks.
    auto& physics = scene().system<PhysicsSystem>();
    // Looks at direct children only, the same set that SetColliders gives boxes.
    for (SceneObject* part : forks->children())
        for (BoxCollider* box : part->GetComponents<BoxCollider>()) physics.moveShape(*box);
}

void Forklifter::ShowControls() {
    setActive(forklifterControls, true);
}

void Forklifter::HideControls() {
    setActive(forklifterControls, false);
}

void Forklifter::SetColliders() {
    SceneObject* forks = lifter.get();
    if (!forks) return;
    // Adds a box to each direct child without looking for an existing one, so every call adds
    // another.
    for (SceneObject* part : forks->children()) part->AddComponent<BoxCollider>();
}

// ---- bus ----------------------------------------------------------------------------------------

void Bus::OnEnable() {
    setActive(cameraButton, true);
}

void Bus::OnDisable() {
    setActive(cameraButton, false);
}

void Bus::ChangeCamera() {
    // Signed on purpose: with no cameras count - 1 is -1, the selection falls to 0, and the check
    // below keeps it from being used as an index.
    const int count = static_cast<int>(Cameras.size());
    // Wraps at the end: with three cameras the selection goes 0, 1, 2, 0.
    selectedCamera = selectedCamera >= count - 1 ? 0 : selectedCamera + 1;
    // All go off before the chosen one comes on, so whichever was active before, only one is left.
    for (Ref<SceneObject>& c : Cameras) setActive(c, false);
    if (count > 0) setActive(Cameras[static_cast<size_t>(selectedCamera)], true);
}

void registerMoveableCarComponents() {
    auto& reg = ComponentRegistry::global();
    reg.enumeration<MoveableCar::VehicleType>(
        "MoveableVehicleType",
        {{"Car", MoveableCar::VehicleType::Car}, {"Forklift", MoveableCar::VehicleType::Forklift}});
    // HitOn is listed because OnCollisionEnter invokes it by this name, as Forklifter's Start does
    // with SetColliders.
    reg.add<MoveableCar>("MoveableCar")
        .validate([](MoveableCar& car, LoadContext& ctx) {
            if (!car.GetComponent<VehicleController>()) ctx.error("needs a VehicleController on its object");
            if (car.vehicleType == MoveableCar::VehicleType::Forklift && !car.GetComponent<Forklifter>())
                ctx.error("vehicleType Forklift needs a Forklifter on its object");
        })
        .field("vehicleType", &MoveableCar::vehicleType)
        .method("PlayerCarInRange", &MoveableCar::PlayerCarInRange)
        .method("PlayerCarNotInRange", &MoveableCar::PlayerCarNotInRange)
        .method("SwitchToMoveableCar", &MoveableCar::SwitchToMoveableCar)
        .method("SwitchToPlayerCar", &MoveableCar::SwitchToPlayerCar)
        .method("MoveableCarInRange", &MoveableCar::MoveableCarInRange)
        .method("MoveableCarNotInRange", &MoveableCar::MoveableCarNotInRange)
        .method("HitOn", &MoveableCar::HitOn);
    reg.add<PlayerCarTriger>("PlayerCarTriger")
        .validate([](PlayerCarTriger& z, LoadContext& ctx) {
            // Only the car is required; the border and its paints may stay unset, since tintBorder
            // skips them.
            if (!z.moveableCar) ctx.error("moveableCar is not set");
        })
        .field("moveableCar", &PlayerCarTriger::moveableCar)
        .field("parkingBorder", &PlayerCarTriger::parkingBorder)
        .field("white", &PlayerCarTriger::white)
        .field("green", &PlayerCarTriger::green);
    reg.add<MoveableCarTriger>("MoveableCarTriger")
        .validate([](MoveableCarTriger& z, LoadContext& ctx) {
            if (!z.moveableCar) ctx.error("moveableCar is not set");
        })
        .field("moveableCar", &MoveableCarTriger::moveableCar)
        .field("parkingBorder", &MoveableCarTriger::parkingBorder)
        .field("white", &MoveableCarTriger::white)
        .field("green", &MoveableCarTriger::green);
    reg.add<Forklifter>("Forklifter")
        .validate([](Forklifter& f, LoadContext& ctx) {
            if (!f.lifter) ctx.error("lifter is not set");
            // Written as a negated range so that a NaN speed, which fails every comparison, is
            // rejected too.
            if (!(f.speed > 0.0f && f.speed <= 10.0f)) ctx.error("speed must be above 0 and at most 10");
        })
        .field("forklifterControls", &Forklifter::forklifterControls)
        .field("lifterSlider", &Forklifter::lifterSlider)
        .field("lifter", &Forklifter::lifter)
        .field("speed", &Forklifter::speed)
        .method("ShowControls", &Forklifter::ShowControls)
        .method("HideControls", &Forklifter::HideControls)
        .method("lifterMoveUp", &Forklifter::lifterMoveUp)
        .method("lifterMoveDown", &Forklifter::lifterMoveDown)
        .method("SetColliders", &Forklifter::SetColliders);
    reg.add<Bus>("Bus")
        .validate([](Bus& b, LoadContext& ctx) {
            if (b.Cameras.empty()) ctx.error("Cameras needs at least one camera");
            for (size_t i = 0; i < b.Cameras.size(); ++i)
                if (!b.Cameras[i]) ctx.error("Cameras[" + std::to_string(i) + "] is empty");
            // An empty list fails here as well, as no index is below a count of 0. ChangeCamera
            // counts on starting from a valid index.
            if (b.selectedCamera < 0 || b.selectedCamera >= static_cast<int>(b.Cameras.size()))
                ctx.error("selectedCamera must name one of Cameras");
        })
        .field("Cameras", &Bus::Cameras)
        .field("selectedCamera", &Bus::selectedCamera)
        .field("cameraButton", &Bus::cameraButton)
        .method("ChangeCamera", &Bus::ChangeCamera);
}

}  // namespace ts
