/*
 * Drives a level's on-screen display and registers the level types under the names that scene data
 * uses for them. The components poll the game state: one derives the health number from its
 * images, one turns gear changes into showing or hiding the rear view, and one writes the title
 * once at its start. The rear view and the parking bar are switched through the display's show and
 * hide methods, which the registration also exposes by name.
 */
#include "level/level_manager.h"

#include "controls/vehicle_hits.h"
#include "level/game_manager.h"

#include "platform/core/engine.h"
#include "platform/data/reflect.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"

namespace ts {

// Looks the display up through the running engine and its current scene on each call, so no
// pointer outlives a scene change. Callers must expect null.
UIManager* UIManager::Instance() {
    Scene* s = Engine::exists() ? Engine::current().scene() : nullptr;
    return s ? s->manager<UIManager>() : nullptr;
}

void UIManager::ShowRearView() {
    setActive(rearView, true);
}
void UIManager::HideRearView() {
    setActive(rearView, false);
}
void UIManager::ShowParkingProgress() {
    setActive(parkingProgessBar, true);
}
void UIManager::HideParkingProgress() {
    setActive(parkingProgessBar, false);
}

// Hides the bar at once but leaves the rear view for three seconds. The delayed call finds its
// method by the text, so a rename must change this string and the registered name together.
void UIManager::Start() {
    HideParkingProgress();
    Invoke("HideRearView", 3.0f);
}

// Empty references are skipped: with four entries, one empty and one switched off, the result is
// 2.
int DamageCounter::shown() const {
    int on = 0;
    for (const Ref<SceneObject>& i : images)
        if (i && i->activeSelf()) ++on;
    return on;
}

// The images go off before the count is taken, so the number drops to 0 in the same frame in which
// the vehicle stops taking hits. With no manager or vehicle the images stay as they are and are
// still counted.
void DamageCounter::LateUpdate() {
    if (GameManager* gm = gameManager.get(); gm && gm->vehicle)
        if (const auto* v = gm->vehicle->GetComponent<Vehicle>(); v && !v->reciveHit)
            for (Ref<SceneObject>& i : images) setActive(i, false);
    if (Text* t = text.get()) t->text = std::to_string(shown());
}

// Reads the stored level number, or 1 when none is stored. It is read only here, so a later change
// of the preference does not alter the text.
void LevelTitle::Start() {
    if (auto* t = GetComponent<Text>()) t->text = prefix + std::to_string(prefs().getInt(keys::Level, 1));
}

void RearViewInReverse::Update() {
    UIManager* ui = uiManager.get();
    VehicleSceneManager* vehicles = scene().manager<VehicleSceneManager>();
    const VehicleController* v = vehicles ? vehicles->playerVehicle.get() : nullptr;
    // A missing vehicle counts as not reversing, so losing it while in reverse hides the view.
    const bool reversing = v && v->gear() == Gear::Reverse;
    // Leaving before the state is stored keeps a gear change pending until a display exists. The
    // stored state begins as false, so driving forward at first calls nothing, and shifting into
    // reverse calls the show method once.
    if (!ui || reversing == reversing_) return;
    reversing_ = reversing;
    if (reversing)
        ui->ShowRearView();
    else
        ui->HideRearView();
}

void registerLevelManagerComponents() {
    auto& reg = ComponentRegistry::global();
    reg.enumeration<LevelStatus>("LevelStatus", {{"Playing", LevelStatus::Playing},
                                                 {"Complete", LevelStatus::Complete},
                                                 {"Fail", LevelStatus::Fail},
                                                 {"TimeUp", LevelStatus::TimeUp},
                                                 {"Locked", LevelStatus::Locked}});
    reg.add<DamageCounter>("DamageCounter")
        .field("images", &DamageCounter::images)
        .field("text", &DamageCounter::text)
        .field("gameManager", &DamageCounter::gameManager);
    reg.add<RearViewInReverse>("RearViewInReverse").field("uiManager", &RearViewInReverse::uiManager);
    reg.add<LevelTitle>("LevelTitle").field("prefix", &LevelTitle::prefix);
    // Registered as a record because it is a plain value held inside the level's grade field, not
    // a component of its own.
    reg.record<report::GradeThresholds>("GradeThresholds")
        .field("lateral", &report::GradeThresholds::lateral)
        .field("longitudinal", &report::GradeThresholds::longitudinal)
        .field("heading", &report::GradeThresholds::heading)
        .field("gap", &report::GradeThresholds::gap)
        .field("changes", &report::GradeThresholds::changes)
        .field("bumps", &report::GradeThresholds::bumps)
        .field("time", &report::GradeThresholds::time);
    // The current health and the assisted flag are left out because they belong to a run; the
    // current health is copied from the total when the level starts.
    reg.add<LevelManager>("LevelManager")
        .field("levelStatus", &LevelManager::levelStatus)
        .field("levelNo", &LevelManager::levelNo)
        .field("spawnPoint", &LevelManager::spawnPoint)
        .field("levelCameraTarget", &LevelManager::levelCameraTarget)
        .field("levelTotalTime", &LevelManager::levelTotalTime)
        .field("levelClearEarning", &LevelManager::levelClearEarning)
        .field("playerTotalHealth", &LevelManager::playerTotalHealth)
        .field("levelVehicle", &LevelManager::levelVehicle)
        .field("parTime", &LevelManager::parTime)
        .field("grade", &LevelManager::grade);
    reg.add<UIManager>("UIManager")
        .field("TimeText", &UIManager::TimeText)
        .field("currentHealthText", &UIManager::currentHealthText)
        .field("totalHealthText", &UIManager::totalHealthText)
        .field("parkingProgessBar", &UIManager::parkingProgessBar)
        .field("liftUpButton", &UIManager::liftUpButton)
        .field("liftDownButton", &UIManager::liftDownButton)
        .field("carSwitchButton", &UIManager::carSwitchButton)
        .field("rearView", &UIManager::rearView)
        .method("ShowRearView", &UIManager::ShowRearView)
        .method("HideRearView", &UIManager::HideRearView)
        .method("ShowParkingProgress", &UIManager::ShowParkingProgress)
        .method("HideParkingProgress", &UIManager::HideParkingProgress);
}

}  // namespace ts
