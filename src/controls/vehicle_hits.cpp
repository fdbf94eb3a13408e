/*
 * Counts a vehicle's collisions with objects tagged "Hurdle" and turns them into hidden images or
 * damage reported to the game manager. OnCollisionEnter decides between the two from count and
 * reciveHit, and stars does the hiding.
 */
#include "controls/vehicle_hits.h"

#include <algorithm>

#include "level/game_manager.h"
#include "level/instant_replay.h"
#include "platform/data/reflect.h"
#include "platform/physics/bodies.h"

namespace ts {

void Vehicle::Start() {
    gameManager = GameManager::Instance();
}

void Vehicle::OnCollisionEnter(Collision& c) {
    // Comes before the tag check, so the replay is told of contacts with untagged objects too.
    if (InstantReplay* replay = scene().manager<InstantReplay>()) replay->noteContact(*this, c);
    if (!c.collider || !c.gameObject().CompareTag("Hurdle")) return;
    if (reciveHit && count == 2) {
        if (GameManager* gm = gameManager.get()) gm->hitDamage(1, &c.gameObject());
        // Cleared until the delayed HitOn call, so one scrape along an obstacle does not report
        // damage at each new contact.
        reciveHit = false;
        Invoke("HitOn", 3.0f);
    } else {
        count += 1;
        stars(count);
    }
}

void Vehicle::stars(int i) {
    // i is an inclusive index: with three images, stars(1) hides 0 and 1. An empty list gives -1
    // and the loop does not run.
    const int last = std::min(i, static_cast<int>(images.size()) - 1);
    for (int k = 0; k <= last; ++k)
        if (SceneObject* o = images[static_cast<size_t>(k)].get()) o->SetActive(false);
}

void registerVehicleHitComponents() {
    auto& reg = ComponentRegistry::global();
    reg.enumeration<VehicleType>("VehicleType", {{"Car", VehicleType::Car},
                                                 {"Bus", VehicleType::Bus},
                                                 {"Truck", VehicleType::Truck},
                                                 {"ForkLift", VehicleType::ForkLift}});
    reg.add<Vehicle>("Vehicle")
        .field("vehicle", &Vehicle::vehicle)
        .field("images", &Vehicle::images)
        .method("HitOn", &Vehicle::HitOn)
        .method("SoundOff", &Vehicle::SoundOff)
        .method("SoundOn", &Vehicle::SoundOn)
        .method("AddFuel", &Vehicle::AddFuel)
        .method("Repair", &Vehicle::Repair)
        .method("stars", &Vehicle::stars);
    reg.add<IKHandling>("IKHandling");
    reg.add<BaseBehaviour>("BaseBehaviour");
}

}  // namespace ts
