#include "platform/render/camera.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/engine.h"
#include "platform/data/reflect.h"
#include "platform/physics/bodies.h"

namespace ts {
namespace {
uint64_t g_enableCounter = 0;
}

void Camera::OnEnable() {
    enableOrder_ = ++g_enableCounter;
}

Camera* Camera::current(const Scene& scene) {
    Camera* best = nullptr;
    for (Camera* c : scene.findComponents<Camera>()) {
        if (!c->isActiveAndEnabled() || c->offscreen) continue;
        // The deepest wins; among equals the one enabled last, as a camera switched on takes over.
        if (!best || c->depth > best->depth ||
            (c->depth == best->depth && c->enableOrder_ > best->enableOrder_))
            best = c;
    }
    return best;
}

glm::quat lookRotation(glm::vec3 from, glm::vec3 target) {
    glm::vec3 dir = target - from;
    if (glm::dot(dir, dir) < 1e-10f) return glm::quat(1, 0, 0, 0);
    dir = glm::normalize(dir);
    const glm::vec3 up = std::abs(dir.y) > 0.999f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    return glm::quatLookAtLH(dir, up);
}

void lookAt(SceneObject& o, glm::vec3 target) {
    const glm::vec3 dir = target - o.position();
    if (glm::dot(dir, dir) < 1e-10f) return;
    o.setRotation(lookRotation(o.position(), target));
}

namespace {
// Room left between the camera's sphere and what stopped it.
constexpr float kSkin = 0.02f;
// How far above a camera the lift starts its way down: over the tallest vehicle.
constexpr float kLiftFrom = 6.0f;
}  // namespace

glm::vec3 clearViewPosition(const Scene& scene, glm::vec3 pivot, glm::vec3 wanted,
                            const std::vector<BodyHandle>& passThrough, bool keepInSight, uint32_t layers) {
    PhysicsSystem* physics = scene.findSystem<PhysicsSystem>();
    if (!physics) return wanted;
    const PhysicsWorld& world = physics->world();
    if (!keepInSight && world.overlapSphere(wanted, kCameraRadius, layers).empty()) return wanted;
    glm::vec3 p = wanted;
    const glm::vec3 ray = wanted - pivot;
    const float length = glm::length(ray);
    if (length > 1e-4f) {
        if (auto hit = world.sphereCast(pivot, wanted, kCameraRadius, layers, passThrough)) {
            const float d = std::max(hit->fraction * length - kSkin, 0.0f);
            p = pivot + ray * (d / length);
        }
    }
    // Pulled in close, the camera may stand in what it looks at (a car backed against a wall): it
    // rises until it sits on top. A few rounds cover a stack; a camera under a roof stays put.
    for (int round = 0; round < 3 && !world.overlapSphere(p, kCameraRadius, layers).empty(); ++round) {
        const glm::vec3 top = p + glm::vec3(0, kLiftFrom, 0);
        if (!world.overlapSphere(top, kCameraRadius, layers).empty()) break;
        auto hit = world.sphereCast(top, p, kCameraRadius, layers);
        if (!hit) break;
        p = top + (p - top) * hit->fraction + glm::vec3(0, kSkin, 0);
    }
    return p;
}

glm::vec3 ChaseCamera::wanted() const {
    SceneObject* t = target.get();
    glm::vec3 back = -t->forward();
    back.y = 0.0f;
    if (glm::dot(back, back) < 1e-6f) back = {0, 0, -1};
    back = glm::normalize(back);
    const float r = glm::radians(yaw_);
    const glm::vec3 turned(back.x * std::cos(r) + back.z * std::sin(r), 0.0f,
                           -back.x * std::sin(r) + back.z * std::cos(r));
    return t->position() + turned * distance + glm::vec3(0, height, 0);
}

glm::vec3 ChaseCamera::pivot() const {
    return target->position() + glm::vec3(0, lookHeight, 0);
}

namespace {
// A view pulled in under this part of its way out rises over its target instead.
constexpr float kCloseEnough = 0.45f;
constexpr float kHighest = glm::radians(80.0f);
constexpr int kRiseSteps = 4;
constexpr float kRiseSharpness = 8.0f;  // 1/s: rising clear is quick, settling back is not
}  // namespace

glm::vec3 ChaseCamera::place(glm::vec3 followed, float dt, bool atOnce) {
    PhysicsSystem* physics = scene().findSystem<PhysicsSystem>();
    const glm::vec3 from = pivot();
    const glm::vec3 way = followed - from;
    const float length = glm::length(way);
    const float across = glm::length(glm::vec2(way.x, way.z));
    if (!physics || length < 1e-4f || across < 1e-4f) return followed;
    const PhysicsWorld& world = physics->world();
    // Views meet tree crowns too, which no body does.
    constexpr uint32_t kEverything = 0xffffffffu;
    const std::vector<BodyHandle> through = PhysicsSystem::bodiesOf(*target);
    const glm::vec3 heading(way.x / across, 0.0f, way.z / across);
    const float low = std::atan2(way.y, across);
    auto along = [&](float e) { return heading * std::cos(e) + glm::vec3(0, std::sin(e), 0); };
    // The part of the way out, raised by `e`, that is free of solids with the margin kept.
    auto freePart = [&](float e) {
        auto hit = world.sphereCast(from, from + along(e) * length, kCameraRadius, kEverything, through);
        return hit ? std::max(hit->fraction - margin / length, 0.0f) : 1.0f;
    };
    // Raised, it reaches no farther out than the first solid in the way: it looks over the car from
    // this side of a wall, never over the wall from the far side.
    const float lowFree = freePart(low);
    const float across0 = lowFree * std::cos(low);
    auto usable = [&](float e) { return e == low ? lowFree : std::min(freePart(e), across0 / std::cos(e)); };
    // The lowest view that keeps its distance; failing that the one that keeps the most of it.
    float bestRise = 0.0f, bestFree = lowFree;
    for (int i = 1; i <= kRiseSteps && bestFree < kCloseEnough; ++i) {
        const float rise = (kHighest - low) * static_cast<float>(i) / kRiseSteps;
        if (rise <= 0.0f) break;
        const float f = usable(low + rise);
        if (f > bestFree + 1e-3f) bestRise = rise, bestFree = f;
    }
    if (atOnce) {
        rise_ = bestRise;
        reach_ = bestFree;
    } else {
        const float out = 1.0f - std::exp(-easeOutSharpness * dt);
        rise_ += (bestRise - rise_) * (bestRise > rise_ ? 1.0f - std::exp(-kRiseSharpness * dt) : out);
        reach_ = bestFree < reach_ ? bestFree : reach_ + (bestFree - reach_) * out;
    }
    // However it eases, never past the first solid on the way it is shown.
    const float shownFree = std::abs(rise_ - bestRise) < 1e-6f ? bestFree : usable(low + rise_);
    const glm::vec3 p = from + along(low + rise_) * (length * std::min(reach_, shownFree));
    // Pulled in close it may still stand in the car it looks at: it goes over it.
    return clearViewPosition(scene(), from, p, through, true, kEverything);
}

void ChaseCamera::snap() {
    if (!target) return;
    followed_ = wanted();
    object().setPosition(place(followed_, 0.0f, true));
    lookAt(object(), pivot());
}

void ChaseCamera::LateUpdate() {
    if (!target) return;
    const float dt = time().unscaledDeltaTime;
    if (EventTrigger* area = dragArea.get(); area && area->dragging) {
        if (dragging_) yaw_ += (area->screenPosition.x - lastDrag_.x) * dragDegreesPerPixel;
        lastDrag_ = area->screenPosition;
        dragging_ = true;
        sinceDrag_ = 0.0f;
    } else {
        dragging_ = false;
        sinceDrag_ += dt;
        if (sinceDrag_ > returnDelay) yaw_ *= std::exp(-3.0f * dt);
    }
    // Frame-rate independent smoothing: the same path at 30 and at 144 frames per second.
    const float k = 1.0f - std::exp(-followSharpness * dt);
    followed_ = glm::mix(followed_, wanted(), k);
    object().setPosition(place(followed_, dt, false));
    lookAt(object(), pivot());
}

void OrbitCamera::blendFrom(glm::vec3 position, glm::quat rotation, float seconds) {
    blend_ = Blend{position, rotation, std::max(seconds, 0.0f), 0.0f};
    if (SceneObject* t = target.get()) {
        const glm::vec3 d = position - t->position();
        if (d.x * d.x + d.z * d.z > 1e-6f) angle = glm::degrees(std::atan2(d.x, d.z));
    }
}

void OrbitCamera::LateUpdate() {
    if (!target) return;
    const float dt = time().deltaTime;
    angle = std::fmod(angle + degreesPerSecond * dt, 360.0f);
    const float r = glm::radians(angle);
    const glm::vec3 focus = target->position();
    glm::vec3 p = focus + glm::vec3(std::sin(r) * distance, height, std::cos(r) * distance);
    float ease = 1.0f;
    if (blending()) {
        blend_.elapsed += dt;
        const float t = std::clamp(blend_.elapsed / std::max(blend_.seconds, 1e-6f), 0.0f, 1.0f);
        ease = t * t * (3.0f - 2.0f * t);
        p = glm::mix(blend_.position, p, ease);
    }
    std::vector<BodyHandle> through = PhysicsSystem::bodiesOf(*target);
    if (SceneObject* o = seeThrough.get())
        for (BodyHandle h : PhysicsSystem::bodiesOf(*o)) through.push_back(h);
    p = clearViewPosition(scene(), focus, p, through, false);
    object().setPosition(p);
    const glm::quat look = lookRotation(p, focus);
    object().setRotation(ease < 1.0f ? glm::slerp(blend_.rotation, look, ease) : look);
}

void registerCameraComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<Camera>("Camera")
        .field("fieldOfView", &Camera::fieldOfView)
        .field("nearClip", &Camera::nearClip)
        .field("farClip", &Camera::farClip)
        .field("depth", &Camera::depth)
        .field("offscreen", &Camera::offscreen);
    reg.add<ChaseCamera>("ChaseCamera")
        .field("target", &ChaseCamera::target)
        .field("distance", &ChaseCamera::distance)
        .field("height", &ChaseCamera::height)
        .field("lookHeight", &ChaseCamera::lookHeight)
        .field("followSharpness", &ChaseCamera::followSharpness)
        .field("dragArea", &ChaseCamera::dragArea)
        .field("dragDegreesPerPixel", &ChaseCamera::dragDegreesPerPixel)
        .field("returnDelay", &ChaseCamera::returnDelay)
        .field("margin", &ChaseCamera::margin)
        .field("easeOutSharpness", &ChaseCamera::easeOutSharpness);
    reg.add<OrbitCamera>("OrbitCamera")
        .field("target", &OrbitCamera::target)
        .field("distance", &OrbitCamera::distance)
        .field("height", &OrbitCamera::height)
        .field("degreesPerSecond", &OrbitCamera::degreesPerSecond)
        .field("angle", &OrbitCamera::angle);
}

}  // namespace ts
