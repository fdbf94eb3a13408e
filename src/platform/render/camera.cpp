#include "platform/render/camera.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/engine.h"
#include "platform/data/reflect.h"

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

void lookAt(SceneObject& o, glm::vec3 target) {
    glm::vec3 dir = target - o.position();
    if (glm::dot(dir, dir) < 1e-10f) return;
    dir = glm::normalize(dir);
    const glm::vec3 up = std::abs(dir.y) > 0.999f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    o.setRotation(glm::quatLookAtLH(dir, up));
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

void ChaseCamera::snap() {
    if (!target) return;
    object().setPosition(wanted());
    lookAt(object(), target->position() + glm::vec3(0, lookHeight, 0));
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
    object().setPosition(glm::mix(object().position(), wanted(), k));
    lookAt(object(), target->position() + glm::vec3(0, lookHeight, 0));
}

void OrbitCamera::LateUpdate() {
    if (!target) return;
    angle = std::fmod(angle + degreesPerSecond * time().deltaTime, 360.0f);
    const float r = glm::radians(angle);
    object().setPosition(target->position() +
                         glm::vec3(std::sin(r) * distance, height, std::cos(r) * distance));
    lookAt(object(), target->position());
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
        .field("returnDelay", &ChaseCamera::returnDelay);
    reg.add<OrbitCamera>("OrbitCamera")
        .field("target", &OrbitCamera::target)
        .field("distance", &OrbitCamera::distance)
        .field("height", &OrbitCamera::height)
        .field("degreesPerSecond", &OrbitCamera::degreesPerSecond)
        .field("angle", &OrbitCamera::angle);
}

}  // namespace ts
