#pragma once
// Small behaviours the scene data puts on scenery, pass-through points and menu objects: a
// turntable that takes the car out of the driver's hands while it turns, blinking mines, moving
// lights, things that turn, appear, vanish or switch. None has code of its own beyond reacting to
// its first frame, every frame, a contact, a delayed call or a button.
#include <string>
#include <vector>

#include "platform/core/not_copied.h"
#include "platform/core/object.h"
#include "platform/render/material.h"

namespace ts {

class Animation;
class GameManager;

// A turntable. The clip "Disc Rotation" turns the disc; its end (an event of the clip) calls Stop.
class RotatingDisc : public Component {
  public:
    Ref<GameManager> gameManager;
    Ref<Animation> animation;

    // The player's vehicle loses its controller, rides on the disc as its child, and the clip
    // starts again from its beginning.
    void Rotate();
    // Gives the controller back; the vehicle stays a child of the disc.
    void Stop();
};

class RotatingDiscCollider : public Component {
  public:
    Ref<RotatingDisc> rotatingDisc;
    void OnTriggerEnter(Collider& other) override;
};

// Switches the glow of its own mesh on and off every second, from a random moment on, so that
// the mines of one level blink out of step.
class MineBlink : public Component {
  public:
    void Start() override;
    void Blink();
    bool glowing() const;

  private:
    bool blink = false;
    // Its own copy of the mesh's material: mines that share a material still blink apart.
    NotCopied<MaterialPtr> own_;
};

// Sweeps its local X to 512 and back, 15 s each way, for ever.
class LightMove : public Component {
  public:
    void Start() override;
};

// Turns about its own axes, `speed` degrees per second of game time: X, then Y, then Z.
class RotateObject : public Component {
  public:
    float speed = 0.0f;
    bool x = false, y = false, z = false;
    void Update() override;
};

// The same as RotateObject, under the other name the scenery uses.
class ObjectRotation : public Component {
  public:
    float speed = 0.0f;
    bool x = false, y = false, z = false;
    void Update() override;
};

// One degree about its own Z every frame, however long the frame.
class Rotate_game : public Component {
  public:
    void Update() override;
};

// Stands where the player's vehicle stands (not turned with it), after every frame's work.
class MoveWithPlayer : public Component {
  public:
    Ref<GameManager> gameManager;
    void LateUpdate() override;
};

class SpawnDelay : public Component {
  public:
    float delay = 0.0f;
    std::vector<Ref<SceneObject>> objects;
    void Start() override;
    void SpawnObjects();
};

class SelfDestroy : public Component {
  public:
    float time = 0.0f;
    void Start() override;
    void DestroyFunction();
};

class SelfHide : public Component {
  public:
    float time = 0.0f;
    void Start() override;
    void HideFunction();
};

// Gone for good when a collider of its tag enters its volume.
class DestroyObject : public Component {
  public:
    std::string tagName;
    void OnTriggerEnter(Collider& other) override;
};

// Hidden (and free to be shown again) when a collider of its tag enters its volume.
class HideObject : public Component {
  public:
    std::string tagName;
    void OnTriggerEnter(Collider& other) override;
};

// One of `Objects` shown at a time; a button steps through them.
class ChangeObjects : public Component {
  public:
    std::vector<Ref<SceneObject>> Objects;
    int selectedObject = 0;
    void ChangeObject();
    void setArrayFalse(const std::vector<Ref<SceneObject>>& array);
};

// A group switched against a single object. Scene events name that object by a path from the
// scene root ("/Menu/Garage") or by its name.
class ToggleObjects : public Component {
  public:
    std::vector<Ref<SceneObject>> Objects;
    void setArrayFalse(const std::vector<Ref<SceneObject>>& array);
    void setArrayTrue(const std::vector<Ref<SceneObject>>& array);
    void ToggleOn(SceneObject* object);
    void ToggleOff(SceneObject* object);
    void ToggleOn(const std::string& object);
    void ToggleOff(const std::string& object);
};

// A pass-through point of a chain: the vehicle's nose shows its sparks and the next point, and
// 1.1 s later its own marker and sparks go out.
class Particals_Next : public Component {
  public:
    Ref<SceneObject> cupeparicals;
    Ref<SceneObject> particls;
    Ref<SceneObject> nextpart;
    void OnTriggerEnter(Collider& other) override;
    void offpart();
};

void registerSceneryComponents();

}  // namespace ts
