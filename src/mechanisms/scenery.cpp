/*
 * Gives scenery objects their small behaviours and registers them under the type, field and method
 * names that scene data uses. The turntable is a relay: a car entering RotatingDiscCollider's
 * trigger calls Rotate, which switches the car's controller off and starts a clip, and the end of
 * that clip calls Stop to switch it on again. Delayed calls name their method by a string, so
 * those strings have to match the names given at registration. Wiring mistakes are reported by the
 * validators while the scene loads, and the turntable and car-following code also tests its
 * references at run time.
 */
#include "mechanisms/scenery.h"

#include <glm/gtc/quaternion.hpp>

#include "level/game_manager.h"
#include "platform/animation/animation.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"
#include "platform/core/time.h"
#include "platform/data/reflect.h"
#include "platform/physics/bodies.h"
#include "platform/render/drawables.h"

namespace ts {
namespace {

// The clip that turntable() in scenery_levels.cpp builds carries this same name; change both
// together, or the validator below rejects the disc.
constexpr const char* kDiscClip = "Disc Rotation";
constexpr const char* kEmission = "_EMISSION";

// A behaviour placed by hand without its game manager finds the scene's when it first needs it.
GameManager* managerOf(const Ref<GameManager>& wired) {
    // Can still be null when nothing is wired and the scene has no manager, so callers test the
    // result.
    return wired ? wired.get() : GameManager::Instance();
}

// Multiplying on the right turns about the object's current axes, so with several axes on, Y is
// already turned by the X step and Z by both. Scaling by deltaTime keeps the rate independent of
// frame rate: 90 degrees per second over a 0.02 s frame gives a step of 1.8 degrees.
void turnAboutOwnAxes(SceneObject& o, float speed, bool x, bool y, bool z) {
    const float step = glm::radians(speed * time().deltaTime);
    const glm::vec3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const bool on[] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        if (on[i]) o.setLocalRotation(o.localRotation() * glm::angleAxis(step, axes[i]));
}

void setAll(const std::vector<Ref<SceneObject>>& objects, bool on) {
    for (auto& o : objects) setActive(o, on);
}

// Finds what a scene event names: a path from the root, or else the first object of that name.
SceneObject* named(Scene& scene, const std::string& name) {
    // Names of objects usually shown or hidden by events need the search that includes inactive
    // ones, or a hidden object could not be named to show it.
    if (!name.empty() && name.front() == '/') return scene.find(name);
    return scene.findIncludingInactive(name);
}

// Points the context at the field only for the one error, then clears it so that a later error is
// not reported under this field.
void required(bool present, const char* field, LoadContext& ctx) {
    if (present) return;
    ctx.fieldPath = {field};
    ctx.error("is required");
    ctx.fieldPath.clear();
}

void notNegative(float value, const char* field, LoadContext& ctx) {
    // Written as "at least 0 passes" rather than "below 0 fails", so a NaN is reported too.
    if (value >= 0.0f) return;
    ctx.fieldPath = {field};
    ctx.error("cannot be below 0");
    ctx.fieldPath.clear();
}

// Carries on after an empty entry, so several can be reported in one load. The third entry of
// "objects" is reported under the path "objects", "[2]".
void everyEntrySet(const std::vector<Ref<SceneObject>>& objects, const char* field, LoadContext& ctx) {
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]) continue;
        ctx.fieldPath = {field, "[" + std::to_string(i) + "]"};
        ctx.error("names no object");
        ctx.fieldPath.clear();
    }
}

}  // namespace

void RotatingDisc::Rotate() {
    GameManager* gm = managerOf(gameManager);
    if (!gm) return;
    // The controller goes off before the car is attached, so the driver no longer steers while the
    // disc carries it. Without a manager the method has already returned and the clip does not
    // start either.
    if (VehicleController* controller = gm->playerCarController.get()) controller->setEnabled(false);
    if (SceneObject* car = gm->vehicle.get()) car->setParent(&object(), true);
    if (Animation* a = animation.get()) a->Play(kDiscClip);
}

// Undoes only the controller change. It does not touch the animation, which has already let go of
// its clip when the clip's end event calls this.
void RotatingDisc::Stop() {
    GameManager* gm = managerOf(gameManager);
    if (!gm) return;
    if (VehicleController* controller = gm->playerCarController.get()) controller->setEnabled(true);
}

void RotatingDiscCollider::OnTriggerEnter(Collider& other) {
    if (!other.object().CompareTag("Car")) return;
    if (RotatingDisc* disc = rotatingDisc.get()) disc->Rotate();
}

void MineBlink::Start() {
    // The first call comes 0.1 to 1.5 s after the start, later ones 1 s apart, so the random
    // offset between two mines persists.
    InvokeRepeating("Blink", random().range(0.1f, 1.5f), 1.0f);
}

void MineBlink::Blink() {
    auto* renderer = GetComponent<MeshRenderer>();
    if (!renderer || renderer->materials.empty() || !renderer->materials[0]) return;
    MaterialPtr& own = *own_;
    // True on the first call, when there is no copy yet, and again if something else has since put
    // another material on the mesh. The copy is then made from that material, so the keyword is
    // never switched on a shared one.
    if (renderer->materials[0] != own) {
        own = std::make_shared<Material>(*renderer->materials[0]);
        renderer->materials[0] = own;
    }
    // The flag says what the next call does, not what is lit now. It starts false, so the first
    // call switches the glow off and the second switches it on.
    if (blink) {
        own->EnableKeyword(kEmission);
        blink = false;
    } else {
        own->DisableKeyword(kEmission);
        blink = true;
    }
}

// Asks the material itself, which also gives the right answer before the first Blink, while the
// mesh still has its shared material.
bool MineBlink::glowing() const {
    auto* renderer = GetComponent<MeshRenderer>();
    return renderer && !renderer->materials.empty() && renderer->materials[0] &&
           renderer->materials[0]->IsKeywordEnabled(kEmission);
}

void LightMove::Start() {
    // movingLight() in scenery_levels.cpp scales its track by this same 512, so the two numbers
    // have to change together. Linear easing gives a steady speed of about 34 local units per
    // second.
    scene().tweens().moveLocalX(object(), 512.0f, 15.0f).ease(Ease::Linear).loops(-1, LoopType::PingPong);
}

void RotateObject::Update() {
    turnAboutOwnAxes(object(), speed, x, y, z);
}

void ObjectRotation::Update() {
    turnAboutOwnAxes(object(), speed, x, y, z);
}

void Rotate_game::Update() {
    // No deltaTime here: 60 frames per second turn it 60 degrees in a second, 30 frames only 30.
    object().setLocalRotation(object().localRotation() *
                              glm::angleAxis(glm::radians(1.0f), glm::vec3(0, 0, 1)));
}

void MoveWithPlayer::LateUpdate() {
    GameManager* gm = managerOf(gameManager);
    // Running in LateUpdate picks up movement the car made during this frame's Update. With no
    // manager or no vehicle the object stays where it is.
    if (SceneObject* car = gm ? gm->vehicle.get() : nullptr) object().setPosition(car->position());
}

void SpawnDelay::Start() {
    Invoke("SpawnObjects", delay);
}

void SpawnDelay::SpawnObjects() {
    setAll(objects, true);
}

void SelfDestroy::Start() {
    Invoke("DestroyFunction", time);
}

void SelfDestroy::DestroyFunction() {
    scene().destroy(object());
}

void SelfHide::Start() {
    Invoke("HideFunction", time);
}

void SelfHide::HideFunction() {
    object().SetActive(false);
}

void DestroyObject::OnTriggerEnter(Collider& other) {
    if (other.object().CompareTag(tagName)) scene().destroy(object());
}

void HideObject::OnTriggerEnter(Collider& other) {
    if (other.object().CompareTag(tagName)) object().SetActive(false);
}

void ChangeObjects::ChangeObject() {
    const int count = static_cast<int>(Objects.size());
    if (count == 0) return;
    // Steps forward and wraps: with three objects 0 goes to 1, 1 to 2 and 2 to 0. An index outside
    // the list, such as -1 or 7, also restarts at 0, which keeps the lookup below in range.
    selectedObject = selectedObject >= count - 1 || selectedObject < 0 ? 0 : selectedObject + 1;
    // All go off before the chosen one goes on; the other order would hide the choice as well.
    setArrayFalse(Objects);
    setActive(Objects[static_cast<size_t>(selectedObject)], true);
}

void ChangeObjects::setArrayFalse(const std::vector<Ref<SceneObject>>& array) {
    setAll(array, false);
}

void ToggleObjects::setArrayFalse(const std::vector<Ref<SceneObject>>& array) {
    setAll(array, false);
}

void ToggleObjects::setArrayTrue(const std::vector<Ref<SceneObject>>& array) {
    setAll(array, true);
}

// Hides the group first, so an object that is itself in the group still ends up shown. With null
// the group is hidden and nothing is shown.
void ToggleObjects::ToggleOn(SceneObject* o) {
    setArrayFalse(Objects);
    if (o) o->SetActive(true);
}

// The mirror of ToggleOn: the whole group is shown first, then the one object is hidden, even if
// it belongs to the group.
void ToggleObjects::ToggleOff(SceneObject* o) {
    setArrayTrue(Objects);
    if (o) o->SetActive(false);
}

void ToggleObjects::ToggleOn(const std::string& o) {
    ToggleOn(named(scene(), o));
}

void ToggleObjects::ToggleOff(const std::string& o) {
    ToggleOff(named(scene(), o));
}

void Particals_Next::OnTriggerEnter(Collider& other) {
    if (!other.object().CompareTag("Car Front Collider")) return;
    setActive(particls, true);
    // The last point of a chain has no next one, which is why the validator does not ask for this
    // field.
    setActive(nextpart, true);
    Invoke("offpart", 1.1f);
}

// Hides the marker and sparks but leaves this point's own object and the next point as they are.
void Particals_Next::offpart() {
    setActive(cupeparicals, false);
    setActive(particls, false);
}

void registerSceneryComponents() {
    auto& reg = ComponentRegistry::global();
    // The clip is checked at load because Rotate switches the controller off before playing: if
    // the clip were absent, no end event would come to switch it on again. gameManager is not
    // required, since managerOf can fall back on the scene's.
    reg.add<RotatingDisc>("RotatingDisc")
        .validate([](RotatingDisc& d, LoadContext& ctx) {
            required(static_cast<bool>(d.animation), "animation", ctx);
            if (Animation* a = d.animation.get(); a && !a->findClip(kDiscClip)) {
                ctx.fieldPath = {"animation"};
                ctx.error(std::string("has no clip \"") + kDiscClip + "\"");
                ctx.fieldPath.clear();
            }
        })
        .field("gameManager", &RotatingDisc::gameManager)
        .field("animation", &RotatingDisc::animation)
        .method("Rotate", &RotatingDisc::Rotate)
        .method("Stop", &RotatingDisc::Stop);
    reg.add<RotatingDiscCollider>("RotatingDiscCollider")
        .validate([](RotatingDiscCollider& c, LoadContext& ctx) {
            required(static_cast<bool>(c.rotatingDisc), "rotatingDisc", ctx);
        })
        .field("rotatingDisc", &RotatingDiscCollider::rotatingDisc);
    reg.add<MineBlink>("MineBlink").method("Blink", &MineBlink::Blink);
    reg.add<LightMove>("LightMove");
    reg.add<RotateObject>("RotateObject")
        .field("speed", &RotateObject::speed)
        .field("x", &RotateObject::x)
        .field("y", &RotateObject::y)
        .field("z", &RotateObject::z);
    reg.add<ObjectRotation>("ObjectRotation")
        .field("speed", &ObjectRotation::speed)
        .field("x", &ObjectRotation::x)
        .field("y", &ObjectRotation::y)
        .field("z", &ObjectRotation::z);
    reg.add<Rotate_game>("Rotate_game");
    reg.add<MoveWithPlayer>("MoveWithPlayer").field("gameManager", &MoveWithPlayer::gameManager);
    reg.add<SpawnDelay>("SpawnDelay")
        .validate([](SpawnDelay& s, LoadContext& ctx) {
            notNegative(s.delay, "delay", ctx);
            everyEntrySet(s.objects, "objects", ctx);
        })
        .field("delay", &SpawnDelay::delay)
        .field("objects", &SpawnDelay::objects)
        .method("SpawnObjects", &SpawnDelay::SpawnObjects);
    reg.add<SelfDestroy>("SelfDestroy")
        .validate([](SelfDestroy& s, LoadContext& ctx) { notNegative(s.time, "time", ctx); })
        .field("time", &SelfDestroy::time)
        .method("DestroyFunction", &SelfDestroy::DestroyFunction);
    reg.add<SelfHide>("SelfHide")
        .validate([](SelfHide& s, LoadContext& ctx) { notNegative(s.time, "time", ctx); })
        .field("time", &SelfHide::time)
        .method("HideFunction", &SelfHide::HideFunction);
    reg.add<DestroyObject>("DestroyObject").field("tagName", &DestroyObject::tagName);
    reg.add<HideObject>("HideObject").field("tagName", &HideObject::tagName);
    reg.add<ChangeObjects>("ChangeObjects")
        .validate([](ChangeObjects& c, LoadContext& ctx) {
            // The range check runs only on a list with entries, so size() - 1 cannot wrap below
            // zero; three objects give "0 to 2".
            if (c.Objects.empty()) {
                ctx.fieldPath = {"Objects"};
                ctx.error("needs at least one object");
            } else if (c.selectedObject < 0 || c.selectedObject >= static_cast<int>(c.Objects.size())) {
                ctx.fieldPath = {"selectedObject"};
                ctx.error("must be an index of Objects (0 to " + std::to_string(c.Objects.size() - 1) + ")");
            }
            ctx.fieldPath.clear();
            everyEntrySet(c.Objects, "Objects", ctx);
        })
        .field("Objects", &ChangeObjects::Objects)
        .field("selectedObject", &ChangeObjects::selectedObject)
        .method("ChangeObject", &ChangeObjects::ChangeObject);
    // ToggleOn and ToggleOff are overloaded, and the casts pick the versions taking a name, which
    // is what scene events supply.
    reg.add<ToggleObjects>("ToggleObjects")
        .validate([](ToggleObjects& t, LoadContext& ctx) { everyEntrySet(t.Objects, "Objects", ctx); })
        .field("Objects", &ToggleObjects::Objects)
        .method("ToggleOn",
                static_cast<void (ToggleObjects::*)(const std::string&)>(&ToggleObjects::ToggleOn))
        .method("ToggleOff",
                static_cast<void (ToggleObjects::*)(const std::string&)>(&ToggleObjects::ToggleOff));
    reg.add<Particals_Next>("Particals_Next")
        .validate([](Particals_Next& p, LoadContext& ctx) {
            required(static_cast<bool>(p.cupeparicals), "cupeparicals", ctx);
            required(static_cast<bool>(p.particls), "particls", ctx);
        })
        .field("cupeparicals", &Particals_Next::cupeparicals)
        .field("particls", &Particals_Next::particls)
        .field("nextpart", &Particals_Next::nextpart)
        .method("offpart", &Particals_Next::offpart);
}

}  // namespace ts
