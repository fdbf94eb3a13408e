#pragma once
// Cameras as components. The camera that renders is the enabled one on an active object with the
// highest depth, so activating and deactivating camera objects switches views; an offscreen camera
// never renders the scene, only the images that show it. A camera looks along its object's +Z.
#include <glm/glm.hpp>

#include "platform/core/object.h"
#include "platform/ui/ui.h"

namespace ts {

class Camera : public Component {
  public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.1f;
    float farClip = 500.0f;
    int depth = 0;
    bool offscreen = false;  // drawn only into a CameraImage (a rear view), never the main view

    // The camera that renders the scene, or null.
    static Camera* current(const Scene& scene);
    void OnEnable() override;

    uint64_t enableOrder() const { return enableOrder_; }

  private:
    uint64_t enableOrder_ = 0;
};

// Points `o` from its position at `target` with the world up.
void lookAt(SceneObject& o, glm::vec3 target);

// Follows a target from behind and above, smoothly; dragging on `dragArea` turns the view around the
// target, and it swings back behind the target after the drag ends.
class ChaseCamera : public Component {
  public:
    Ref<SceneObject> target;
    float distance = 6.5f;
    float height = 2.6f;
    float lookHeight = 0.9f;
    float followSharpness = 6.0f;  // 1/s: how fast the camera closes on where it should be
    Ref<EventTrigger> dragArea;
    float dragDegreesPerPixel = 0.35f;
    float returnDelay = 1.0f;  // seconds after a drag before swinging back

    float yawOffset() const { return yaw_; }
    void Start() override { snap(); }
    void LateUpdate() override;
    void snap();  // jump to the resting place at once (after a spawn or a camera switch)

  private:
    glm::vec3 wanted() const;
    float yaw_ = 0.0f;
    float sinceDrag_ = 1e9f;
    glm::vec2 lastDrag_{0.0f};
    bool dragging_ = false;
};

// Circles a target at a distance and height.
class OrbitCamera : public Component {
  public:
    Ref<SceneObject> target;
    float distance = 8.0f;
    float height = 3.0f;
    float degreesPerSecond = 20.0f;
    float angle = 0.0f;  // degrees around the target's up

    void setTarget(SceneObject* t, float dist) {
        target = t;
        distance = dist;
    }
    void LateUpdate() override;
};

void registerCameraComponents();

}  // namespace ts
