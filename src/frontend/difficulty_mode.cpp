/*
 * Stores the chosen play mode and weather as preferences, moves the selection hub to the next
 * panel, and releases guarded buttons after a rewarded advert. The two dialogues work alike:
 * UpdateUI turns on the toggle that matches the stored value, and SetMode writes the value of the
 * first toggle found on, then asks the hub for the level selection. The level selection reads the
 * stored mode when it is shown, so the write has to come before the hub call. RewardedUnlock holds
 * the shared unlock steps, and its subclasses supply the preference key.
 */
#include "frontend/difficulty_mode.h"

#include <string>

#include "ads/ad_service.h"
#include "frontend/outside_addresses.h"
#include "frontend/selection_manager.h"
#include "platform/core/log.h"
#include "platform/core/services.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"

namespace ts {

namespace {

// Ten unlocked levels of a mode open the next difficulty.
constexpr int kLevelsToOpenNext = 10;

// An unassigned toggle counts as off, so a scene may leave one out.
bool isOn(const Ref<Toggle>& t) {
    return t && t->isOn;
}
void turnOn(const Ref<Toggle>& t) {
    if (Toggle* toggle = t.get()) toggle->setIsOn(true);
}
// Works in one direction: the locked look comes from the scene, and nothing here disables the
// toggle again.
void openChoice(const Ref<Toggle>& choice, const Ref<SceneObject>& lockLabel) {
    setActive(lockLabel, false);
    if (Toggle* t = choice.get()) t->interactable = true;
}

}  // namespace

// ---- difficulty ---------------------------------------------------------------------------------

void DifficultyMode::Start() {
    ts::ads().showBanner(AdPosition::Top, AdSize::IabBanner);
    ts::ads().showInterstitial();
    // The listeners hold a Ref and check it on each click instead of capturing a bare pointer,
    // because the button may still fire when this component is gone.
    const Ref<DifficultyMode> self(this);
    if (Button* b = selectButton.get())
        b->onClick.AddListener([self] {
            if (DifficultyMode* d = self.get()) d->Select();
        });
    if (Button* b = backButton.get())
        b->onClick.AddListener([self] {
            if (DifficultyMode* d = self.get()) d->Back();
        });
    UpdateUI();
    // The counter starts at 1, as the first level is open from the beginning. At 9 the medium
    // toggle stays as the scene set it; at 10 it opens.
    if (prefs().getInt(keys::UnlockedEasyLevels, 1) >= kLevelsToOpenNext) {
        logLine("2nd mode unlock");
        openChoice(mediumMode, textmode);
    }
    if (prefs().getInt(keys::UnlockedMediumLevels, 1) >= kLevelsToOpenNext) {
        logLine("3nd mode unlock");
        openChoice(hardMode, textmode2);
    }
}

// A stored mode that matches none of the three leaves the toggles as they are.
void DifficultyMode::UpdateUI() {
    const std::string mode = keys::storedMode();
    if (mode == keys::CityMode)
        turnOn(easyMode);
    else if (mode == keys::Villagemode)
        turnOn(mediumMode);
    else if (mode == keys::Twonmode)
        turnOn(hardMode);
}

// The first toggle found on wins, in the order easy, medium, hard. With none on, the stored mode
// stays unchanged, yet the hub still moves on.
void DifficultyMode::SetMode() {
    if (isOn(easyMode))
        prefs().setString(keys::Mode, keys::CityMode);
    else if (isOn(mediumMode))
        prefs().setString(keys::Mode, keys::Villagemode);
    else if (isOn(hardMode))
        prefs().setString(keys::Mode, keys::Twonmode);
    if (SelectionManager* hub = selectionManager.get()) hub->ShowLevelSelection();
}

void DifficultyMode::Select() {
    SetMode();
    if (SelectionManager* hub = selectionManager.get()) hub->ShowLevelSelection();
}

void DifficultyMode::Back() {
    if (SelectionManager* hub = selectionManager.get()) hub->ShowVehicleSelection();
}

void DifficultyMode::ShowModeSelectionDialogue() {
    setActive(modeSelectionDialogue, true);
}

void DifficultyMode::HideModeSelectionDialogue() {
    SetMode();
    setActive(modeSelectionDialogue, false);
}

void DifficultyMode::Gamelink() {
    app().OpenURL(addresses::OtherGame);
}

void DifficultyMode::Gamelink11() {
    app().OpenURL(addresses::OtherGame2);
}

// ---- weather ------------------------------------------------------------------------------------

void ModeSelection::UpdateUI() {
    // With nothing stored the weather reads as sunny, so a first run shows that toggle on.
    const std::string weather = prefs().getString(keys::Weather, keys::Sunny);
    if (weather == keys::Sunny)
        turnOn(sunnyModeToggle);
    else if (weather == keys::Night)
        turnOn(nightModeToggle);
    else if (weather == keys::Raining)
        turnOn(raingModeToggle);
    else if (weather == keys::Snow)
        turnOn(snowModeToggle);
}

void ModeSelection::SetMode() {
    if (isOn(sunnyModeToggle))
        prefs().setString(keys::Weather, keys::Sunny);
    else if (isOn(nightModeToggle))
        prefs().setString(keys::Weather, keys::Night);
    else if (isOn(raingModeToggle))
        prefs().setString(keys::Weather, keys::Raining);
    else if (isOn(snowModeToggle))
        prefs().setString(keys::Weather, keys::Snow);
    if (SelectionManager* hub = selectionManager.get()) hub->ShowLevelSelection();
}

void ModeSelection::Select() {
    SetMode();
    if (SelectionManager* hub = selectionManager.get()) hub->ShowLevelSelection();
}

void ModeSelection::Back() {
    if (SelectionManager* hub = selectionManager.get()) hub->ShowVehicleSelection();
}

void ModeSelection::ShowModeSelectionDialogue() {
    setActive(modeSelectionDialogue, true);
}

// Closing the dialogue counts as confirming it: SetMode stores the weather and moves the hub on
// before the dialogue is hidden.
void ModeSelection::HideModeSelectionDialogue() {
    SetMode();
    setActive(modeSelectionDialogue, false);
}

// ---- rewarded unlocks ---------------------------------------------------------------------------

void RewardedUnlock::Start() {
    // A stored 1 means the reward was earned earlier, so the button is released again without
    // another advert.
    if (prefs().getInt(key(), 0) == 1) unlock();
}

// Can run more than once without harm: an unfinished advert or an unlock already stored returns
// before anything changes.
void RewardedUnlock::CompleteMethod(bool completed) {
    if (!completed || prefs().getInt(key(), 0) != 0) return;
    unlock();
    prefs().setInt(key(), 1);
}

void RewardedUnlock::requestReward() {
    const Ref<RewardedUnlock> self(this);
    // The reward arrives later through this callback, possibly after the panel is gone, hence the
    // check on the Ref.
    ts::ads().showRewardedInterstitial([self] {
        if (RewardedUnlock* r = self.get()) r->CompleteMethod(true);
    });
}

// Entry 0 is the guarded control and entry 1 its overlay. An empty list does nothing, and a single
// entry releases the control with no overlay to hide.
void RewardedUnlock::unlock() {
    if (!button.empty())
        if (SceneObject* guarded = button[0].get())
            if (auto* control = guarded->GetComponent<Selectable>()) control->interactable = true;
    if (button.size() > 1) setActive(button[1], false);
}

// The key is where an earned unlock is remembered; returning another one would lock the button
// again for players who already earned it.
std::string_view Game_Unlockmode1::key() const {
    return keys::FirstTime;
}
std::string_view Game_unlockmode2::key() const {
    return keys::FirstTimeCar;
}
std::string_view Game_unlockmode3::key() const {
    return keys::FirstTimeGame;
}

}  // namespace ts
