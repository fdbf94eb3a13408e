/*
 * Detects a car standing in a bay and completes the level once a progress bar has filled. The slot
 * colliders set two flags on the bay; when both are up, the bay shows the bar, starts its fill and
 * freezes the vehicle. The end of the fill sets the manager's completion flag and hides the bar,
 * which resets it. The bay marker reads the same two flags to pick its material.
 */
#include "level/parking.h"

#include "level/game_manager.h"
#include "level/task.h"
#include "platform/data/reflect.h"
#include "platform/physics/bodies.h"
#include "platform/render/drawables.h"
#include "widgets/bars.h"

namespace ts {

// The slot and the tag must agree, so a car standing the wrong way round raises neither flag. The
// flag is stored before the check because the check reads both.
void ParkingCollider::contact(Collider& other, bool inside) {
    Parking* p = parking.get();
    if (!p) return;
    const std::string& tag = other.object().tag();
    if (colliderType == ColliderType::front && tag == "Car Front Collider") {
        p->frontTriger = inside;
        p->CheckParking();
    } else if (colliderType == ColliderType::rear && tag == "Car Rear Collider") {
        p->rearTriger = inside;
        p->CheckParking();
    }
}

void Parking::CheckParking() {
    if (!frontTriger || !rearTriger) return;
    VehicleIsParked();
    if (GameManager* gm = GameManager::Instance(); gm && gm->vehicle)
        if (auto* rb = gm->vehicle->GetComponent<Rigidbody>()) rb->setKinematic(true);
}

void Parking::VehicleIsParked() {
    ParkingProgressBar* bar = parkingProgressBar.get();
    if (!bar) return;
    bar->object().SetActive(true);  // a bar that was hidden starts a fill of its own here
    Task* t = GetComponent<Task>();
    // Must follow the activation above, because a fill is not started on an inactive bar.
    bar->startFill();
    bar->task = t;
}

void ParkingProgressBar::startFill() {
    if (isActiveAndEnabled()) StartRoutine(fill());
}

Routine ParkingProgressBar::fill() {
    // Every fill running on the bar advances the same value, so two fills take half the time.
    for (;;) {
        // Counting from 0, the value passes 100 at 101, after 101 waits of 0.03 seconds, so a
        // single fill takes about three seconds.
        if (barValue > 100.0f) {
            CarParked();
            co_return;
        }
        barValue += 1.0f;
        // The last step to 101 only ends the loop; the widget is never given more than 100.
        if (barValue <= 100.0f)
            if (iBar* b = progressBar.get()) b->setCurrentValue(barValue);
        co_await WaitSeconds{0.03f};
    }
}

void ParkingProgressBar::ShowProgress(Task* mTask) {
    startFill();
    task = mTask;
}

// Completion is flagged before the bar is hidden. Without a manager the bar still hides, but
// nothing is completed.
void ParkingProgressBar::CarParked() {
    if (GameManager* gm = gameManager.get()) gm->levelComplete = true;
    object().SetActive(false);
}

// Without this reset the value would stay above 100 and the next fill would finish on its first
// pass.
void ParkingProgressBar::OnDisable() {
    barValue = 0.0f;
    if (iBar* b = progressBar.get()) b->setCurrentValue(0.0f);
}

Routine ProgressBar::fill() {
    for (;;) {
        if (barValue > 100.0f) {
            CarParked();
            co_return;
        }
        barValue += 1.0f;
        if (Bar* b = bar.get()) b->setValue(barValue);
        co_await WaitSeconds{0.03f};
    }
}

void ProgressBar::ShowProgress(Task* mTask) {
    if (isActiveAndEnabled()) StartRoutine(fill());
    task = mTask;
}

// Unlike the parking bar, this one only hides itself and leaves the manager's completion flag
// alone.
void ProgressBar::CarParked() {
    object().SetActive(false);
}

void ProgressBar::OnDisable() {
    barValue = 0.0f;
    if (Bar* b = bar.get()) b->setValue(0.0f);
}

void BayMarker::LateUpdate() {
    Parking* p = parking.get();
    if (!p) return;
    const int both = p->frontTriger && p->rearTriger ? 1 : 0;
    // Materials are touched only when the combined state changes, not in each frame.
    if (both == shown_) return;
    shown_ = both;
    for (MeshRenderer* m : object().GetComponentsInChildren<MeshRenderer>())
        if (!m->materials.empty()) m->materials[0] = both ? parked : idle;
}

void registerParkingComponents() {
    auto& reg = ComponentRegistry::global();
    reg.enumeration<ColliderType>("ColliderType",
                                  {{"front", ColliderType::front}, {"rear", ColliderType::rear}});
    reg.add<BayMarker>("BayMarker")
        .field("parking", &BayMarker::parking)
        .field("idle", &BayMarker::idle)
        .field("parked", &BayMarker::parked);
    // The two slot flags are not registered, since contacts set them during play.
    reg.add<Parking>("Parking")
        .field("parkingProgressBar", &Parking::parkingProgressBar)
        .field("size", &Parking::size)
        .method("CheckParking", &Parking::CheckParking)
        .method("VehicleIsParked", &Parking::VehicleIsParked);
    reg.add<ParkingCollider>("ParkingCollider")
        .field("colliderType", &ParkingCollider::colliderType)
        .field("parking", &ParkingCollider::parking);
    reg.add<ParkingProgressBar>("ParkingProgressBar")
        .field("gameManager", &ParkingProgressBar::gameManager)
        .field("progressBar", &ParkingProgressBar::progressBar)
        .method("CarParked", &ParkingProgressBar::CarParked);
    reg.add<ProgressBar>("ProgressBar")
        .field("gameManager", &ProgressBar::gameManager)
        .field("bar", &ProgressBar::bar)
        .method("CarParked", &ProgressBar::CarParked);
}

}  // namespace ts
