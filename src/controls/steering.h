#pragma once
// The on-screen steering wheel: a finger circling the wheel's centre turns it, and its angle scaled
// to -1..1 in hundredths is the steer input the touch panel reads. Released, it springs back to the
// centre by a fixed angle per frame.
#include <glm/glm.hpp>

#include "platform/physics/vehicle_controller.h"
#include "platform/ui/ui.h"

namespace ts {

class Steering : public SteerInputSource {
  public:
    Ref<SceneObject> steeringWheelObject;
    Ref<Image> steeringWheelTexture;
    float input = 0.0f;
    float steeringWheelAngle = 0.0f;  // degrees, clockwise positive
    float steeringWheelMaximumsteerAngle = 270.0f;
    float steeringWheelResetPosSpeed = 20.0f;  // degrees per frame, not per second
    float steeringWheelCenterDeadZoneRadius = 5.0f;
    Ref<RectTransform> steeringWheelRect;
    float steeringWheelTempAngle = 0.0f;
    float steeringWheelNewAngle = 0.0f;
    bool steeringWheelPressed = false;
    // Window pixels with the origin bottom-left and y up, so that up is (0, 1) and the dead zone is
    // measured in the pixels a finger moves over, whatever the canvas scale.
    glm::vec2 steeringWheelCenter{0.0f};
    glm::vec2 steeringWheelTouchPos{0.0f};
    Ref<EventTrigger> eventTrigger;

    float GetSteeringWheelInput() const;
    bool isSteeringWheelPressed() const { return steeringWheelPressed; }
    void SteeringWheelControlling();

    float steerInput() const override { return input; }

    void Awake() override;
    void Update() override;
    void OnDisable() override;

  private:
    void setUpWheel();
    // The wheel's rectangle position on screen, in the pixels of `steeringWheelCenter`.
    glm::vec2 centreOnScreen() const;
    // The unsigned angle in degrees (0..180) between screen up and the way from the centre to `p`.
    float pointerDirection(glm::vec2 p) const;
    glm::vec2 pointerPosition() const;
    void showAngle();
};

void registerSteeringComponents();

}  // namespace ts
