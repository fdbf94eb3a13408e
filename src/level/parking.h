#pragma once
// The parking spot: two slots that must hold the vehicle's nose and tail sensors at once; then the
// vehicle is frozen and the parking bar fills, and a full bar completes the level.
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/render/material.h"

namespace ts {

class GameManager;
class Task;
class iBar;
class Bar;
class Collider;

enum class ColliderType { front = 0, rear = 1 };

class ParkingProgressBar;

class Parking : public Component {
  public:
    Ref<ParkingProgressBar> parkingProgressBar;
    glm::vec2 size{2.9f, 5.6f};  // the painted rectangle, across and along, metres
    bool frontTriger = false;
    bool rearTriger = false;

    void CheckParking();
    void VehicleIsParked();
};

class ParkingCollider : public Component {
  public:
    ColliderType colliderType = ColliderType::front;
    Ref<Parking> parking;

    void OnTriggerEnter(Collider& other) override { contact(other, true); }
    void OnTriggerExit(Collider& other) override { contact(other, false); }

  private:
    void contact(Collider& other, bool inside);
};

class ParkingProgressBar : public Component {
  public:
    Ref<GameManager> gameManager;
    Ref<iBar> progressBar;
    Ref<Task> task;

    void ShowProgress(Task* mTask);
    void CarParked();
    void startFill();
    float value() const { return barValue; }

    void OnEnable() override { startFill(); }
    void OnDisable() override;

  private:
    Routine fill();
    float barValue = 0.0f;
};

// The older bar: fills the same way on a plain bar and ends nothing.
class ProgressBar : public Component {
  public:
    Ref<GameManager> gameManager;
    Ref<Bar> bar;
    Ref<Task> task;

    void ShowProgress(Task* mTask);
    void CarParked();
    float value() const { return barValue; }
    void OnDisable() override;

  private:
    Routine fill();
    float barValue = 0.0f;
};

// Paints the bay's lines green while the nose and the tail are both in their slots.
class BayMarker : public Component {
  public:
    Ref<Parking> parking;
    MaterialPtr idle, parked;
    void LateUpdate() override;

  private:
    int shown_ = -1;
};

void registerParkingComponents();

}  // namespace ts
