#pragma once
// Two small followers of the level: a camera circling its target at a fixed pitch and distance,
// and an object kept over the player's vehicle at its own height.
#include <glm/vec3.hpp>

#include "platform/core/object.h"

namespace ts {

class GameManager;

// Critically damped smoothing of `current` toward `target`, with the velocity carried between
// calls. It never overshoots: past the target it stops there, at rest.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime);

class CameraRotate : public Component {
  public:
    Ref<SceneObject> TargetLookAt;
    float Distance = 20.0f;
    float X_Smooth = 0.05f;
    float Y_Smooth = 0.1f;
    float height = 35.0f;  // pitch, degrees above the horizontal
    float rotX = 0.0f;     // yaw about the target, degrees, unbounded
    float speed = 80.0f;   // degrees per second
    glm::vec3 desiredPosition{0.0f};
    float velX = 0.0f;
    float velY = 0.0f;
    float velZ = 0.0f;
    glm::vec3 position{0.0f};

    // The offset from the target at yaw `rotX`: behind (toward -z) and above at yaw 0.
    glm::vec3 offset() const;
    void LateUpdate() override;
};

class PlayerFollow : public Component {
  public:
    Ref<GameManager> GameManagerScript;
    Ref<SceneObject> player;

    void Start() override;
    void Update() override;
};

void registerCameraRotateComponents();

}  // namespace ts
