#pragma once
// The player vehicle's hurdle counter: contacts with hurdles hide damage images, and the third
// reports the hurdle to the game manager.
#include <vector>

#include "platform/core/object.h"

namespace ts {

class GameManager;

enum class VehicleType { Car = 0, Bus = 1, Truck = 2, ForkLift = 3 };

class Vehicle : public Component {
  public:
    VehicleType vehicle = VehicleType::Car;
    int count = 0;
    std::vector<Ref<SceneObject>> images;
    Ref<GameManager> gameManager;
    bool reciveHit = true;

    void Start() override;
    void OnCollisionEnter(Collision& c) override;
    void stars(int i);
    void HitOn() { reciveHit = true; }
    // No effect: kept for the calls that the level makes.
    void SoundOff() {}
    void SoundOn() {}
    void AddFuel() {}
    void Repair() {}
};

// Components without fields or behaviour that vehicles and scenes may carry.
class IKHandling : public Component {};
class BaseBehaviour : public Component {};

void registerVehicleHitComponents();

}  // namespace ts
