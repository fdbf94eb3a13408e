#pragma once
// What a level throws at the player besides its bay: hurdles that blink once touched, barriers on a
// cycle, volumes that fail or complete the level, a volume that sets a traffic car going, pick-ups,
// the car-switch volume and the (idle) checkpoints. Each reacts to a contact and sets a flag of the
// game manager or shows something.
#include <string>

#include "platform/core/object.h"
#include "platform/render/material.h"

namespace ts {

class GameManager;
class EconomyManager;
class AudioSource;
class Animation;

class Hurdle : public Component {
  public:
    MaterialPtr redMaterial;
    MaterialPtr whiteMaterial;

    void OnCollisionEnter(Collision& c) override;
    void Blink();
    bool blinking() const { return blink; }

  private:
    bool switchMat = false;
    bool blink = false;
};

class Barrier : public Component {
  public:
    bool isOpen = false;
    float cycleTime = 8.0f;    // seconds between opening and closing
    float startOffset = 0.0f;  // seconds after the first frame of the first opening

    void Start() override;
    void OpenAndClose();
    void OpenBarrier();
    void CloseBarrier();
    // Seconds of game time until the arm next starts to rise or fall; what a driver waiting at it
    // reads off its rhythm.
    float secondsToChange() const;

  private:
    Ref<Animation> animation;
    double startedAt_ = -1.0;
};

class GameOverTriger : public Component {
  public:
    Ref<GameManager> gameManager;
    void OnTriggerEnter(Collider& other) override;
};

class FinishLine : public Component {
  public:
    Ref<GameManager> gameManager;
    void OnTriggerEnter(Collider& other) override;
};

class Car_Triggeron : public Component {
  public:
    Ref<SceneObject> travelcar;
    void OnTriggerEnter(Collider& other) override;
};

enum class PowerUp { coin = 0, fuel = 1, boost = 2, repair = 3 };

class PowerUps : public Component {
  public:
    PowerUp bonus = PowerUp::coin;
    Ref<EconomyManager> economyManager;
    std::string tagName;
    Ref<AudioSource> CoinSound;
    Ref<AudioSource> FuelSound;
    Ref<AudioSource> BoostSound;
    Ref<AudioSource> RepairSound;

    void OnTriggerEnter(Collider& other) override;
};

class SwitchVehicle : public Component {
  public:
    Ref<SceneObject> switchCarButton;

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void ChangeVehicle();
};

// Checkpoints are placed but keep nothing: passing one has no effect in this game.
class CheckPointManager : public Component {};

class CheckPoint : public Component {
  public:
    Ref<CheckPointManager> checkPointManager;
};

void registerHazardComponents();

}  // namespace ts
