/*
 * Turns contacts in a level into effects: hurdles blink, pick-ups pay out and vanish, and fail
 * sensors and finish lines raise flags on the GameManager, which decides how the level ends.
 * Trigger handlers filter by the tag of the other collider and ignore the rest. Barriers need no
 * contact and run on a repeating timer from Start. The registration at the end ties the
 * components, their fields and their callable methods to the names used in data and by the timers,
 * and rejects unusable barrier timings.
 */
#include "level/hazards.h"

#include <cmath>

#include "level/game_manager.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio_source.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/data/reflect.h"
#include "platform/physics/bodies.h"
#include "platform/render/drawables.h"
#include "platform/ui/ui.h"
#include "progress/economy.h"

namespace ts {
namespace {

// The vehicle's fail sensor comes with the fleet, which cannot name the scene's game manager; it
// (like a finish line placed by hand without one) finds it when it first needs it.
GameManager* managerOf(const Ref<GameManager>& wired) {
    return wired ? wired.get() : GameManager::Instance();
}

}  // namespace

// Any collision will do, with no tag test. The blink flag lets the first one through and stays
// set, so later hits do not stack a second timer on the first and upset the rhythm.
void Hurdle::OnCollisionEnter(Collision&) {
    if (blink) return;
    // The method is found by its string, which must match the name registered below. The first
    // blink comes without delay, then one every 0.7 s, so a full red and white round takes 1.4 s.
    InvokeRepeating("Blink", 0.0f, 0.7f);
    blink = true;
}

void Hurdle::Blink() {
    auto* renderer = GetComponent<MeshRenderer>();
    if (!renderer) return;
    // Makes sure that slot 0 exists before it is written; a renderer with several materials has
    // just its first one swapped.
    if (renderer->materials.empty()) renderer->materials.resize(1);
    if (switchMat) {
        renderer->materials[0] = whiteMaterial;
        switchMat = false;
    } else {
        renderer->materials[0] = redMaterial;
        switchMat = true;
    }
}

void Barrier::Start() {
    animation = GetComponent<Animation>();
    // The first change comes after startOffset and the next ones cycleTime apart. Each call flips
    // the state once, so opening and closing again takes two cycles.
    InvokeRepeating("OpenAndClose", startOffset, cycleTime);
    startedAt_ = ts::time().time;
}

// Seconds until the timer next flips the barrier, worked out from the start time rather than read
// from the timer, so it must follow the same schedule as the InvokeRepeating call in Start. With
// offset 2, cycle 5 and a start at 10, time 11 gives t = -1 and so 1 s; time 19 gives t = 7, a
// remainder of 2, and so 3 s.
float Barrier::secondsToChange() const {
    // A negative start time means that Start has not run yet, so the whole offset is still to
    // come.
    if (startedAt_ < 0.0) return startOffset;
    const double t = ts::time().time - startedAt_ - startOffset;
    if (t < 0.0) return static_cast<float>(-t);
    return static_cast<float>(cycleTime - std::fmod(t, static_cast<double>(cycleTime)));
}

// Goes by isOpen and not by a count of calls, so after a direct OpenBarrier or CloseBarrier the
// next timed call does the opposite of that.
void Barrier::OpenAndClose() {
    if (isOpen)
        CloseBarrier();
    else
        OpenBarrier();
}

void Barrier::OpenBarrier() {
    if (Animation* a = animation.get()) a->Play("Barrier Open");
    // Set even when there is no Animation, so the alternation goes on without one.
    isOpen = true;
}

void Barrier::CloseBarrier() {
    if (Animation* a = animation.get()) a->Play("Barrier Close");
    isOpen = false;
}

// The "GameOver" tag is looked for on the thing touched, not on this sensor's own object.
void GameOverTriger::OnTriggerEnter(Collider& other) {
    if (!other.object().CompareTag("GameOver")) return;
    // Raises the flag and leaves the ending to the manager, so touching several such colliders
    // does no more than touching one.
    if (GameManager* gm = managerOf(gameManager)) gm->gameOver = true;
}

void FinishLine::OnTriggerEnter(Collider& other) {
    if (!other.object().CompareTag("Player")) return;
    // Hides the parent of the collider that crossed, not the collider's own object. A collider
    // without a parent hides nothing, yet still completes the level.
    if (SceneObject* parent = other.object().parent()) parent->SetActive(false);
    if (GameManager* gm = managerOf(gameManager)) gm->levelComplete = true;
}

void Car_Triggeron::OnTriggerEnter(Collider& other) {
    if (!other.object().CompareTag("Car Front Collider")) return;
    if (SceneObject* car = travelcar.get())
        if (auto* animator = car->GetComponent<Animator>()) animator->setEnabled(true);
}

void PowerUps::OnTriggerEnter(Collider& other) {
    if (!other.object().CompareTag(tagName)) return;
    switch (bonus) {
        case PowerUp::coin: {
            // A manager wired in the scene data wins over the scene's own; with neither, the coin
            // still plays its sound and disappears.
            EconomyManager* e = economyManager ? economyManager.get() : scene().manager<EconomyManager>();
            if (e) e->AddTempPoints(1);
            playIfSet(CoinSound);
            break;
        }
        // These carry no effect in this game beyond their sound.
        case PowerUp::fuel:
            playIfSet(FuelSound);
            break;
        case PowerUp::boost:
            playIfSet(BoostSound);
            break;
        case PowerUp::repair:
            playIfSet(RepairSound);
            break;
    }
    // Reached for every kind of bonus, so a pick-up is spent by its first matching touch; a touch
    // with another tag returned above and leaves it in place.
    object().SetActive(false);
}

void SwitchVehicle::OnTriggerEnter(Collider& other) {
    if (!other.object().CompareTag("Car")) return;
    SceneObject* button = switchCarButton.get();
    if (!button) return;
    button->SetActive(true);
    if (auto* b = button->GetComponent<Button>())
        b->onClick.AddListener([self = Ref<SwitchVehicle>(this)] {
            if (SwitchVehicle* s = self.get()) s->ChangeVehicle();
        });
}

void SwitchVehicle::OnTriggerExit(Collider& other) {
    if (!other.object().CompareTag("Car")) return;
    if (SceneObject* button = switchCarButton.get()) button->SetActive(false);
}

void SwitchVehicle::ChangeVehicle() {
    if (SceneObject* button = switchCarButton.get()) button->SetActive(false);
}

void registerHazardComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<Hurdle>("Hurdle")
        .field("redMaterial", &Hurdle::redMaterial)
        .field("whiteMaterial", &Hurdle::whiteMaterial)
        .method("Blink", &Hurdle::Blink);
    // The two checks are independent, so a cycle of 0.05 with an offset of -1 reports both errors.
    // fieldPath names the field at fault for each message and is cleared afterwards so that it
    // does not mark a later one.
    reg.add<Barrier>("Barrier")
        .validate([](Barrier& b, LoadContext& ctx) {
            // A cycle of 0 would call itself every frame; a negative one never opens.
            if (b.cycleTime < 0.1f) {
                ctx.fieldPath = {"cycleTime"};
                ctx.error("must be at least 0.1 s");
            }
            if (b.startOffset < 0.0f) {
                ctx.fieldPath = {"startOffset"};
                ctx.error("cannot be below 0");
            }
            ctx.fieldPath.clear();
        })
        .field("cycleTime", &Barrier::cycleTime)
        .field("startOffset", &Barrier::startOffset)
        .method("OpenAndClose", &Barrier::OpenAndClose)
        .method("OpenBarrier", &Barrier::OpenBarrier)
        .method("CloseBarrier", &Barrier::CloseBarrier);
    reg.add<GameOverTriger>("GameOverTriger").field("gameManager", &GameOverTriger::gameManager);
    reg.add<FinishLine>("FinishLine").field("gameManager", &FinishLine::gameManager);
    reg.add<Car_Triggeron>("Car_Triggeron").field("travelcar", &Car_Triggeron::travelcar);
    // These strings are the spellings that data uses for PowerUps.bonus; a new enumerator needs an
    // entry here as well as a case in OnTriggerEnter.
    reg.enumeration<PowerUp>("PowerUp", {{"coin", PowerUp::coin},
                                         {"fuel", PowerUp::fuel},
                                         {"boost", PowerUp::boost},
                                         {"repair", PowerUp::repair}});
    reg.add<PowerUps>("PowerUps")
        .field("bonus", &PowerUps::bonus)
        .field("economyManager", &PowerUps::economyManager)
        .field("tagName", &PowerUps::tagName)
        .field("CoinSound", &PowerUps::CoinSound)
        .field("FuelSound", &PowerUps::FuelSound)
        .field("BoostSound", &PowerUps::BoostSound)
        .field("RepairSound", &PowerUps::RepairSound);
    reg.add<SwitchVehicle>("SwitchVehicle")
        .validate([](SwitchVehicle& s, LoadContext& ctx) {
            if (s.switchCarButton) return;
            ctx.fieldPath = {"switchCarButton"};
            ctx.error("is required");
            ctx.fieldPath.clear();
        })
        .field("switchCarButton", &SwitchVehicle::switchCarButton)
        .method("ChangeVehicle", &SwitchVehicle::ChangeVehicle);
    reg.add<CheckPointManager>("CheckPointManager");
    reg.add<CheckPoint>("CheckPoint").field("checkPointManager", &CheckPoint::checkPointManager);
}

}  // namespace ts
