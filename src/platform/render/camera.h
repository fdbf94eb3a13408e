#pragma once
// Cameras as components. The camera that renders is the enabled one on an active object with the
// highest depth, so activating and deactivating camera objects switches views; an offscreen camera
// never renders the scene, only the images that show it. A camera looks along its object's +Z.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "platform/core/object.h"
#include "platform/physics/bodies.h"
#include "platform/physics/world.h"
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
glm::quat lookRotation(glm::vec3 from, glm::vec3 target);

// Where a camera that wants to be at `wanted`, looking at `pivot`, may stand without being inside a
// solid: pulled in along the view ray to the first solid in the way (the `passThrough` bodies, the
// ones it looks at, do not stop it), then lifted over anything it would still be in, those included.
// With `keepInSight` it also comes in front of anything that hides the pivot; without, a camera
// that is inside nothing stays where it wants to be. Without a physics world it is `wanted`. Only
// solids on the `layers` count.
glm::vec3 clearViewPosition(const Scene& scene, glm::vec3 pivot, glm::vec3 wanted,
                            const std::vector<BodyHandle>& passThrough, bool keepInSight,
                            uint32_t layers = kBodyLayers);
constexpr float kCameraRadius = 0.3f;  // keeps the near plane's corners out of walls too

// Follows a target from behind and above, smoothly; dragging on `dragArea` turns the view around the
// target, and it swings back behind the target after the drag ends. A solid between the target and
// the camera (a wall, a tree's crown) pulls the camera in at once, `margin` short of it; where that
// would bring it too close it rises over the target instead. Once clear it eases back out.
class ChaseCamera : public Component {
  public:
    Ref<SceneObject> target;
    float distance = 6.5f;
    float height = 2.6f;
    float lookHeight = 0.9f;
    float followSharpness = 6.0f;  // 1/s: how fast the camera closes on where it should be
    Ref<EventTrigger> dragArea;
    float dragDegreesPerPixel = 0.35f;
    float returnDelay = 1.0f;       // seconds after a drag before swinging back
    float margin = 0.2f;            // metres kept from a solid, past the camera's own radius
    float easeOutSharpness = 2.0f;  // 1/s: how fast it goes back out once the way is clear

    float yawOffset() const { return yaw_; }
    void Start() override { snap(); }
    void LateUpdate() override;
    void snap();  // jump to the resting place at once (after a spawn or a camera switch)

  private:
    glm::vec3 wanted() const;
    glm::vec3 pivot() const;
    // Where the camera stands for the place it follows, pulled in or raised clear of solids.
    glm::vec3 place(glm::vec3 followed, float dt, bool atOnce);
    glm::vec3 followed_{0.0f};  // the place it would take with nothing in the way, smoothed
    float reach_ = 1.0f;        // the part of the way out to `followed_` it stands at
    float rise_ = 0.0f;         // radians the view is raised over the way to `followed_`
    float yaw_ = 0.0f;
    float sinceDrag_ = 1e9f;
    glm::vec2 lastDrag_{0.0f};
    bool dragging_ = false;
};

// Circles a target at a distance and height. It moves off its circle only where the circle runs
// through a solid: an intro circling a bay keeps its distance when a parked car hides the bay's
// middle for a moment.
class OrbitCamera : public Component {
  public:
    Ref<SceneObject> target;
    float distance = 8.0f;
    float height = 3.0f;
    float degreesPerSecond = 20.0f;
    float angle = 0.0f;  // degrees around the target's up
    // Besides the target, an object the view may look through rather than be pulled in front of
    // (the player's car pressed against the hurdle it hit); the camera still never sits inside it.
    Ref<SceneObject> seeThrough;

    void setTarget(SceneObject* t, float dist) {
        target = t;
        distance = dist;
    }
    // Starts the circle on the side of `position` and eases from that pose into the orbit over
    // `seconds`, instead of cutting to it. Call after setting the target.
    void blendFrom(glm::vec3 position, glm::quat rotation, float seconds);
    bool blending() const { return blend_.elapsed < blend_.seconds; }
    void LateUpdate() override;

  private:
    struct Blend {
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        float seconds = 0.0f;
        float elapsed = 0.0f;
    };
    Blend blend_;
};

void registerCameraComponents();

}  // namespace ts
