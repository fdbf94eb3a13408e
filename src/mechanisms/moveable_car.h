#pragma once
// A second vehicle of a level that the player can take over: drive the own vehicle into the
// moveable car's zone, press the HUD's car-switch button, drive the moveable car (an ordinary car or
// a forklift) into its destination zone and press the button again to get back. `Bus` cycles the
// cameras of a bus.
//
// The vehicle manager decides which vehicle answers the controls; every switch goes through it, and
// the player's own vehicle also loses its may-control flag, so exactly one vehicle drives.
#include <vector>

#include "platform/core/not_copied.h"
#include "platform/core/object.h"
#include "platform/render/material.h"
#include "platform/ui/ui.h"

namespace ts {

class VehicleController;
class Forklifter;

class MoveableCar : public Component {
  public:
    enum class VehicleType { Car = 0, Forklift = 1 };
    VehicleType vehicleType = VehicleType::Car;
    bool reciveHit = true;  // the next hurdle contact goes to the game manager

    // Registers itself with the vehicle manager without control; the player's vehicle, if it was
    // driving, keeps the controls.
    void Start() override;
    void OnCollisionEnter(Collision& c) override;

    void PlayerCarInRange();
    void PlayerCarNotInRange();
    void SwitchToMoveableCar();
    void SwitchToPlayerCar();
    void MoveableCarInRange();
    void MoveableCarNotInRange();
    void HitOn() { reciveHit = true; }

  private:
    Button* switchButton() const;
    Forklifter* forklifter() const;
    struct Listening {
        int forward = 0;  // the button's listener id for SwitchToMoveableCar, 0 when none
    };
    NotCopied<Listening> listening_;
};

// Paints a zone's border lines: every mesh under `parkingBorder` takes `white` or `green`.
void tintBorder(SceneObject* border, const MaterialPtr& paint);

// The player-car zone: the player's vehicle ("Car") inside it is offered the moveable car.
class PlayerCarTriger : public Component {
  public:
    Ref<MoveableCar> moveableCar;
    Ref<SceneObject> parkingBorder;
    MaterialPtr white, green;

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
};

// The destination zone: the moveable car ("Moveable Car") inside it may be left there.
class MoveableCarTriger : public Component {
  public:
    Ref<MoveableCar> moveableCar;
    Ref<SceneObject> parkingBorder;
    MaterialPtr white, green;

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
};

// The forklift's forks, raised and lowered from the HUD's fork panel while the player drives it.
class Forklifter : public Component {
  public:
    static constexpr float kTop = 1.0f;       // local height the forks rise to
    static constexpr float kBottom = -0.65f;  // and sink to

    Ref<SceneObject> forklifterControls;
    Ref<Slider> lifterSlider;
    Ref<SceneObject> lifter;
    float speed = 0.2f;
    bool up = false;
    bool down = false;

    void Start() override;
    void Update() override;
    void ShowControls();
    void HideControls();
    void lifterMoveUp(bool on) { up = on; }
    void lifterMoveDown(bool on) { down = on; }
    void SetColliders();
};

class Bus : public Component {
  public:
    std::vector<Ref<SceneObject>> Cameras;
    int selectedCamera = 0;
    Ref<SceneObject> cameraButton;  // the HUD's camera button, shown while the bus is in play

    void OnEnable() override;
    void OnDisable() override;
    void ChangeCamera();
};

void registerMoveableCarComponents();

}  // namespace ts
