/*
 * Moves two followers once per frame. CameraRotate advances its yaw, works out the point on the
 * orbit and smooths each axis toward it before turning to the target. PlayerFollow copies the
 * vehicle's x and z and keeps its own y.
 */
#include "controls/camera_rotate.h"

#include <algorithm>
#include <cmath>
#include <glm/trigonometric.hpp>

#include "level/game_manager.h"
#include "platform/core/engine.h"
#include "platform/data/reflect.h"
#include "platform/render/camera.h"

namespace ts {

// The factor e approximates exp(-x). With smoothTime 0.1 and a step of 0.05, x is 1 and e is
// 0.368; going from 10 to 0 at rest, the result is about 7.37 and the velocity about -73.7.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime) {
    // The floor keeps the division finite when smoothTime is 0.
    const float s = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / s;
    const float x = omega * deltaTime;
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float tmp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * tmp) * e;
    float result = target + (change + tmp) * e;
    // Both tests agree when the result has reached or passed the target: from 4 toward 5, a result
    // of 5.2 becomes 5.
    if ((target - current > 0.0f) == (result > target)) {
        result = target;
        velocity = 0.0f;
    }
    return result;
}

// At distance 20 and pitch 35 this gives about (0, 11.5, -16.4) at yaw 0 and (-16.4, 11.5, 0) at
// yaw 90.
glm::vec3 CameraRotate::offset() const {
    const float h = glm::radians(height);
    const float r = glm::radians(rotX);
    return {-Distance * std::cos(h) * std::sin(r), Distance * std::sin(h),
            -Distance * std::cos(h) * std::cos(r)};
}

void CameraRotate::LateUpdate() {
    SceneObject* t = TargetLookAt.get();
    if (!t) return;
    const float dt = time().deltaTime;
    rotX += dt * speed;
    desiredPosition = t->position() + offset();
    // Smoothing continues from the stored position, not the object's, so a move made elsewhere is
    // overwritten. X_Smooth serves z as well, which keeps both ground axes alike.
    position.x = SmoothDamp(position.x, desiredPosition.x, velX, X_Smooth, dt);
    position.y = SmoothDamp(position.y, desiredPosition.y, velY, Y_Smooth, dt);
    position.z = SmoothDamp(position.z, desiredPosition.z, velZ, X_Smooth, dt);
    object().setPosition(position);
    lookAt(object(), t->position());
}

void PlayerFollow::Start() {
    if (GameManager* gm = GameManagerScript.get()) player = gm->vehicle.get();
}

void PlayerFollow::Update() {
    SceneObject* p = player.get();
    if (!p) return;
    const glm::vec3 at = p->position();
    object().setPosition({at.x, object().position().y, at.z});
}

void registerCameraRotateComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<CameraRotate>("CameraRotate")
        .field("TargetLookAt", &CameraRotate::TargetLookAt)
        .field("Distance", &CameraRotate::Distance)
        .field("X_Smooth", &CameraRotate::X_Smooth)
        .field("Y_Smooth", &CameraRotate::Y_Smooth)
        .field("height", &CameraRotate::height)
        .field("speed", &CameraRotate::speed);
    reg.add<PlayerFollow>("PlayerFollow").field("GameManagerScript", &PlayerFollow::GameManagerScript);
}

}  // namespace ts
