#include "level/level_manager.h"

#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/reflect.h"
#include "progress/preference_keys.h"

namespace ts {

UIManager* UIManager::Instance() {
    static Ref<UIManager> cache;
    if (!cache && Engine::exists())
        if (Scene* s = Engine::current().scene()) cache = s->findComponent<UIManager>();
    return cache.get();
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

void UIManager::Start() {
    HideParkingProgress();
    Invoke("HideRearView", 3.0f);
}

void LevelTitle::Start() {
    if (auto* t = GetComponent<Text>()) t->text = prefix + std::to_string(prefs().getInt(keys::Level, 1));
}

void registerLevelManagerComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<LevelTitle>("LevelTitle").field("prefix", &LevelTitle::prefix);
    reg.add<LevelManager>("LevelManager")
        .field("levelStatus", &LevelManager::levelStatus)
        .field("levelNo", &LevelManager::levelNo)
        .field("spawnPoint", &LevelManager::spawnPoint)
        .field("levelCameraTarget", &LevelManager::levelCameraTarget)
        .field("levelTotalTime", &LevelManager::levelTotalTime)
        .field("levelClearEarning", &LevelManager::levelClearEarning)
        .field("playerTotalHealth", &LevelManager::playerTotalHealth);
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
