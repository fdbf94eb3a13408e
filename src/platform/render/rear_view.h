#pragma once
// The rear view: a UI graphic that shows what a second camera sees, and the camera that sits over
// the tail of the player's vehicle looking back.
#include "platform/render/camera.h"

namespace ts {

// Shows `camera`'s view, drawn off screen at the rect's pixel size (at most kCameraImageMaxWidth
// wide) once per frame however many images show it. Without a renderer it is data only.
class CameraImage : public Graphic {
  public:
    CameraImage() { raycastTarget = false; }
    Ref<Camera> camera;         // best `offscreen`, so that it never takes the main view
    float cornerRadius = 0.0f;  // reference pixels
    bool mirrored = false;      // left and right swapped, as a mirror shows them
};
inline constexpr int kCameraImageMaxWidth = 512;

// Keeps its object above the tail of the player's vehicle (the one the scene's VehicleSceneManager
// names), looking back and down. No smoothing: a lagging rear view would show where the car was.
// Its camera is switched off while there is no player vehicle.
class RearCamera : public Component {
  public:
    float height = 0.3f;  // metres above the roof
    float behind = 0.2f;  // metres past the tail
    float pitch = 8.0f;   // degrees below the horizon
    void LateUpdate() override;
};

void registerRearViewComponents();

}  // namespace ts
