/*
 * Lets the player choose the control scheme, sound, quality, adverts, guidance, ghost car and
 * steering feel, with the preference store as the state the dialogues share. The main dialogue
 * draws its widgets from the store in UpdateUI, and its handlers write the store and, for some
 * settings, change the running game too. Its scheme toggles are read back when the window is
 * hidden, so they have to show the stored scheme before that. The two lighter dialogues ask to be
 * shown while no scheme is stored: one gathers toggles and stores them on confirmation, the other
 * stores a scheme at each press.
 */
#include "settings/setting_dialogue.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/data/reflect.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/prefs/prefs.h"
#include "platform/render/camera.h"
#include "progress/preference_keys.h"
#include "settings/control_settings.h"
#include "widgets/dialogue.h"

namespace ts {
namespace {

// Shows one choice of a row: the others go off first, so data that starts with another toggle on
// cannot survive beside it and win when the row is read back.
void showChoice(std::initializer_list<Toggle*> row, Toggle* chosen) {
    for (Toggle* t : row)
        if (t && t != chosen) t->setIsOnWithoutNotify(false);
    // With a null choice the whole row stays off, which is how an unknown or absent setting is
    // shown.
    if (chosen) chosen->setIsOn(true);
}

bool isOn(const Ref<Toggle>& t) {
    return t && t->isOn;
}

void setButton(const Ref<iButton>& button, bool on) {
    // A button the scene leaves unset is skipped, which is what makes the optional ones optional.
    if (iButton* b = button.get()) on ? b->SetOnState() : b->SetOffState();
}

void showDialogueOf(const Ref<SceneObject>& obj) {
    if (obj)
        if (Dialogue* d = obj->GetComponent<Dialogue>()) d->ShowDialogue();
}

// The stored "Ghost" value, anything unknown read as off.
std::string_view storedGhost() {
    const std::string v = prefs().getString(keys::Ghost, std::string(keys::GhostOff));
    // Returns the matching constant and not a view of v, which is destroyed on return and would
    // leave the view dangling.
    for (std::string_view g : {keys::GhostBest, keys::GhostPar})
        if (v == g) return g;
    return keys::GhostOff;
}

std::string ghostLabel(std::string_view ghost) {
    return ghost == keys::GhostBest ? "Best run" : ghost == keys::GhostPar ? "Par run" : "Off";
}

// An empty stored string counts the same as no stored scheme.
bool controlsNeverChosen() {
    return prefs().getString(keys::Controls, "").empty();
}

}  // namespace

// ---- SettingDialogue ----------------------------------------------------------------------------

void SettingDialogue::Start() {
    // Only a first run opens the window and turns the sound on: a player who switched the sound off
    // keeps it off in every later scene.
    if (!prefs().hasKey(keys::Sound)) {
        // zarn decides only about the window; the sound is turned on below in either case.
        if (zarn) {
            setActive(settingDialouge, true);
            zarn = false;
        }
        // Creating the key is what ends the first run: the hasKey test above fails at every later
        // start while the key stays stored.
        prefs().setInt(keys::Sound, 1);
    }
    // The scene's switch may have started before us and read the setting as it was.
    if (Sounds* s = sounds.get()) s->SetAudioListener();
    // Draws the widgets again, since the sound setting may have been stored just above.
    UpdateUI();
}

void SettingDialogue::UpdateUI() {
    // With nothing stored the steering wheel is shown as chosen; a name that matches no scheme
    // leaves the whole row off.
    const std::string controls = prefs().getString(keys::Controls, keys::Steering);
    // "Arrow", the first-run dialogues' name for the turn buttons, is the same scheme as "Buttons".
    Toggle* chosen = controls == keys::Steering                             ? Steering.get()
                     : controls == keys::Tilt                               ? Tilt.get()
                     : controls == keys::Buttons || controls == keys::Arrow ? Buttons.get()
                                                                            : nullptr;
    showChoice({Steering.get(), Tilt.get(), Buttons.get()}, chosen);
    setButton(soundButton, prefs().getInt(keys::Sound, 0) == 1);
    // Follows the level in force and not the stored "Quality" value, so the button is right even
    // when nothing was ever stored. Level 2 and below show as on, level 3 as off.
    setButton(qualityButton, qualityLevel() <= kQualityOnLevel);
    // The key is a negative: 1 means no adverts and the button off, while 0 or nothing stored
    // means the button on.
    setButton(adsButton, prefs().getInt(keys::AdsOff, 0) != 1);
    setButton(guidanceButton, prefs().getInt(keys::Guidance, 0) == 1);
    if (Text* t = ghostText.get()) t->text = ghostLabel(storedGhost());
    const int curve = prefs().getInt(keys::SteerCurve, keys::SteerCurveDefault);
    const int speed = prefs().getInt(keys::SteerSpeed, keys::SteerSpeedDefault);
    // If setting a slider calls its handler, the handler returns at once while this flag is up.
    // Without it, drawing the first slider would store and apply a value the player never moved.
    showing_ = true;
    if (Slider* s = steerCurveSlider.get()) s->setValue(static_cast<float>(curve));
    if (Slider* s = steerSpeedSlider.get()) s->setValue(static_cast<float>(speed));
    showing_ = false;
    // The handlers skip the readouts while the flag is up, so they are written here.
    showSteering();
}

void SettingDialogue::showSteering() {
    const int curve = prefs().getInt(keys::SteerCurve, keys::SteerCurveDefault);
    const int speed = prefs().getInt(keys::SteerSpeed, keys::SteerSpeedDefault);
    // A stored curve of 0 reads "Linear" and one of 35 reads "35%"; the speed below is a
    // percentage at any value.
    if (Text* t = steerCurveText.get()) t->text = curve == 0 ? "Linear" : std::to_string(curve) + "%";
    if (Text* t = steerSpeedText.get()) t->text = std::to_string(speed) + "%";
}

void SettingDialogue::SetSteerCurve(float percent) {
    if (showing_) return;
    // Rounds to the nearest whole percent, halves away from zero, before clamping: 62.5 is stored
    // as 63.
    const int p =
        std::clamp(static_cast<int>(std::lround(percent)), kSteerCurveMinPercent, kSteerCurveMaxPercent);
    prefs().setInt(keys::SteerCurve, p);
    // Reads the percentages back from the store, so the new one must be written first. It also
    // sets the stored bindings again.
    applyControlSettings(Engine::current().input());
    showSteering();
}

void SettingDialogue::SetSteerSpeed(float percent) {
    if (showing_) return;
    // A slider value of 49.6 rounds to 50 and is kept, while 160 is held at 150.
    const int p =
        std::clamp(static_cast<int>(std::lround(percent)), kSteerSpeedMinPercent, kSteerSpeedMaxPercent);
    prefs().setInt(keys::SteerSpeed, p);
    applyControlSettings(Engine::current().input());
    showSteering();
}

void SettingDialogue::SetControls() {
    // The first toggle found on wins, in this order. With none on, the stored scheme and the input
    // mode stay as they are, but the flag below is still set.
    if (isOn(Steering))
        SelectSteering();
    else if (isOn(Tilt))
        SelectTilt();
    else if (isOn(Buttons))
        SelectButtons();
    prefs().setInt(keys::ShowSettingDialogue, 1);
}

// Sets the input mode along with the stored name, as do the two methods below; the first-run
// dialogues store the name alone.
void SettingDialogue::SelectSteering() {
    prefs().setString(keys::Controls, keys::Steering);
    setMobileInputMode(MobileInputMode::SteeringWheel);
}

void SettingDialogue::SelectTilt() {
    prefs().setString(keys::Controls, keys::Tilt);
    setMobileInputMode(MobileInputMode::Tilt);
}

// A scheme stored as "Arrow" lights the Buttons toggle in UpdateUI, so hiding the window brings it
// here and rewrites it as "Buttons".
void SettingDialogue::SelectButtons() {
    prefs().setString(keys::Controls, keys::Buttons);
    setMobileInputMode(MobileInputMode::TouchButtons);
}

void SettingDialogue::SoundOn() {
    prefs().setInt(keys::Sound, 1);
    setButton(soundButton, true);
    // SetAudioListener takes the switch from the store, so the new value has to be written before
    // this call; SoundOff relies on the same order.
    if (Sounds* s = sounds.get()) s->SetAudioListener();
}

void SettingDialogue::SoundOff() {
    prefs().setInt(keys::Sound, 0);
    setButton(soundButton, false);
    if (Sounds* s = sounds.get()) s->SetAudioListener();
}

// Just a stored 1 counts as on, so with no value stored the first press turns the sound on.
void SettingDialogue::SoundOnOff() {
    if (prefs().getInt(keys::Sound, 0) == 1)
        SoundOff();
    else
        SoundOn();
}

void SettingDialogue::QualityOn() {
    // The stored 1 is what applyStoredQuality turns back into a level; the call below changes the
    // level now.
    prefs().setInt(keys::Quality, 1);
    setQualityLevel(kQualityOnLevel);
    setButton(qualityButton, true);
}

void SettingDialogue::QualityOff() {
    prefs().setInt(keys::Quality, 0);
    setQualityLevel(kQualityOffLevel);
    setButton(qualityButton, false);
}

void SettingDialogue::QualityOnOff() {
    // Uses the same test as the button in UpdateUI, so a press flips what the button shows even if
    // "Quality" was never stored.
    if (qualityLevel() <= kQualityOnLevel)
        QualityOff();
    else
        QualityOn();
}

void SettingDialogue::AdsOnOff() {
    // With 0 or nothing stored, turnOff is true: 1 is stored and the button goes off. The next
    // press finds 1, stores 0 and lights it again.
    const bool turnOff = prefs().getInt(keys::AdsOff, 0) != 1;
    prefs().setInt(keys::AdsOff, turnOff ? 1 : 0);
    setButton(adsButton, !turnOff);
}

void SettingDialogue::GuidanceOnOff() {
    // Nothing stored counts as off, so the first press stores 1 and lights the button.
    const bool on = prefs().getInt(keys::Guidance, 0) != 1;
    prefs().setInt(keys::Guidance, on ? 1 : 0);
    setButton(guidanceButton, on);
}

void SettingDialogue::NextGhost() {
    const std::string_view now = storedGhost();
    // An unknown stored value has already been read as off, so it moves on to the best run like a
    // real off.
    const std::string_view next = now == keys::GhostOff    ? keys::GhostBest
                                  : now == keys::GhostBest ? keys::GhostPar
                                                           : keys::GhostOff;
    prefs().setString(keys::Ghost, std::string(next));
    if (Text* t = ghostText.get()) t->text = ghostLabel(next);
}

void SettingDialogue::ShowSettingDialogue() {
    UpdateUI();  // another dialogue of the scene may have changed the settings since
    setActive(settingDialouge, true);
}

void SettingDialogue::HideSettingDialogue() {
    // Closing confirms whatever the toggles show, even if the player touched nothing. On a first
    // run UpdateUI has lit Steering as the default, so hiding the window stores that scheme,
    // provided the scene has the toggle.
    SetControls();
    setActive(settingDialouge, false);
}

// ---- SettingToggleTypeDialogue ------------------------------------------------------------------

void SettingToggleTypeDialogue::Start() {
    // Once SetControls has stored a scheme this test fails and the dialogue is no longer opened
    // from here. Confirming with no scheme toggle on stores none, so the next start asks again.
    if (controlsNeverChosen()) showDialogueOf(SettingDialogueObj);
    SetToggle();
}

void SettingToggleTypeDialogue::SetToggle() {
    // No default scheme here: until one is stored all three toggles are off and the player has to
    // pick.
    const std::string controls = prefs().getString(keys::Controls, "");
    Toggle* chosen = controls == keys::Steering                             ? Steering.get()
                     : controls == keys::Tilt                               ? Tilt.get()
                     : controls == keys::Arrow || controls == keys::Buttons ? Arrow.get()
                                                                            : nullptr;
    showChoice({Tilt.get(), Arrow.get(), Steering.get()}, chosen);
    const bool sound = prefs().getInt(keys::Sound, 0) != 0;
    showChoice({SoundOn.get(), SoundOff.get()}, sound ? SoundOn.get() : SoundOff.get());
}

void SettingToggleTypeDialogue::SetControls() {
    // The first toggle found on wins, in the order tilt, arrow, steering; with none on the stored
    // scheme is kept.
    if (isOn(Tilt))
        prefs().setString(keys::Controls, keys::Tilt);
    else if (isOn(Arrow))
        prefs().setString(keys::Controls, keys::Arrow);
    else if (isOn(Steering))
        prefs().setString(keys::Controls, keys::Steering);

    const bool on = isOn(SoundOn);
    // With neither sound toggle on, both the listener and the stored setting are left alone.
    if (on || isOn(SoundOff)) {
        Camera* cam = Camera::current(scene());
        // Without a current camera, or with one that carries no listener, this step is skipped and
        // the choice is still stored.
        if (AudioListener* l = cam ? cam->GetComponent<AudioListener>() : nullptr) l->setEnabled(on);
        // Has to come before SetAudioListener below, which reads this value back.
        prefs().setInt(keys::Sound, on ? 1 : 0);
        // The scene's own switch may hold the listener elsewhere; without this the choice would only
        // be heard from the next scene on.
        if (Sounds* s = scene().manager<Sounds>()) s->SetAudioListener();
    }
    if (SettingDialogueObj)
        if (Dialogue* d = SettingDialogueObj->GetComponent<Dialogue>()) d->HideDialogue();
    prefs().setInt(keys::ShowSettingDialogue, 1);
}

// This handler and the ones below it in this class only log. The choice itself is taken from the
// toggles when SetControls runs.
void SettingToggleTypeDialogue::SelectSteering() {
    logLine("Steering Selected");
}
void SettingToggleTypeDialogue::SelectArrow() {
    logLine("Arrow Selected");
}
void SettingToggleTypeDialogue::SelectTilt() {
    logLine("Tilt Selected");
}
void SettingToggleTypeDialogue::SelectJoyStick() {
    logLine("Steering Selected");
}
void SettingToggleTypeDialogue::SoundON() {
    logLine("Sound is ON");
}
void SettingToggleTypeDialogue::SoundOFF() {
    logLine("Sound is OFF");
}

// ---- SettingButtonTypeDialogue ------------------------------------------------------------------

void SettingButtonTypeDialogue::Start() {
    // Each of the buttons below stores a scheme name, so after one press later starts find a
    // choice and leave the dialogue alone.
    if (controlsNeverChosen()) showDialogueOf(SettingDialogueObj);
}

// Stores the name without touching the current input mode, as do the two methods below.
void SettingButtonTypeDialogue::SelectSteering() {
    prefs().setString(keys::Controls, keys::Steering);
    logLine("Steering Selected");
}

void SettingButtonTypeDialogue::SelectArrow() {
    prefs().setString(keys::Controls, keys::Arrow);
    logLine("Arrow Selected");
}

void SettingButtonTypeDialogue::SelectTilt() {
    prefs().setString(keys::Controls, keys::Tilt);
    logLine("Tilt Selected");
}

// Registers the three dialogues with their fields and handlers. The strings are the names the
// registry is given and do not follow a rename of the C++ member, so the two have to be changed
// with care for whatever refers to them by name.
void registerSettingDialogueComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<SettingDialogue>("SettingDialogue")
        .field("zarn", &SettingDialogue::zarn)
        .field("settingDialouge", &SettingDialogue::settingDialouge)
        .field("Tilt", &SettingDialogue::Tilt)
        .field("Buttons", &SettingDialogue::Buttons)
        .field("Steering", &SettingDialogue::Steering)
        .field("soundButton", &SettingDialogue::soundButton)
        .field("sounds", &SettingDialogue::sounds)
        .field("qualityButton", &SettingDialogue::qualityButton)
        .field("adsButton", &SettingDialogue::adsButton)
        .field("guidanceButton", &SettingDialogue::guidanceButton)
        .field("ghostText", &SettingDialogue::ghostText)
        .field("steerCurveSlider", &SettingDialogue::steerCurveSlider)
        .field("steerSpeedSlider", &SettingDialogue::steerSpeedSlider)
        .field("steerCurveText", &SettingDialogue::steerCurveText)
        .field("steerSpeedText", &SettingDialogue::steerSpeedText)
        .method("UpdateUI", &SettingDialogue::UpdateUI)
        .method("SetControls", &SettingDialogue::SetControls)
        .method("SelectSteering", &SettingDialogue::SelectSteering)
        .method("SelectTilt", &SettingDialogue::SelectTilt)
        .method("SelectButtons", &SettingDialogue::SelectButtons)
        .method("SoundOn", &SettingDialogue::SoundOn)
        .method("SoundOff", &SettingDialogue::SoundOff)
        .method("SoundOnOff", &SettingDialogue::SoundOnOff)
        .method("AdsOnOff", &SettingDialogue::AdsOnOff)
        .method("GuidanceOnOff", &SettingDialogue::GuidanceOnOff)
        .method("NextGhost", &SettingDialogue::NextGhost)
        .method("QualityOn", &SettingDialogue::QualityOn)
        .method("QualityOff", &SettingDialogue::QualityOff)
        .method("QualityOnOff", &SettingDialogue::QualityOnOff)
        .method("SetSteerCurve", &SettingDialogue::SetSteerCurve)
        .method("SetSteerSpeed", &SettingDialogue::SetSteerSpeed)
        .method("ShowSettingDialogue", &SettingDialogue::ShowSettingDialogue)
        .method("HideSettingDialogue", &SettingDialogue::HideSettingDialogue);
    reg.add<SettingToggleTypeDialogue>("SettingToggleTypeDialogue")
        .field("SettingDialogueObj", &SettingToggleTypeDialogue::SettingDialogueObj)
        .field("Tilt", &SettingToggleTypeDialogue::Tilt)
        .field("Arrow", &SettingToggleTypeDialogue::Arrow)
        .field("Steering", &SettingToggleTypeDialogue::Steering)
        .field("SoundOn", &SettingToggleTypeDialogue::SoundOn)
        .field("SoundOff", &SettingToggleTypeDialogue::SoundOff)
        .method("SetToggle", &SettingToggleTypeDialogue::SetToggle)
        .method("SetControls", &SettingToggleTypeDialogue::SetControls)
        .method("SelectSteering", &SettingToggleTypeDialogue::SelectSteering)
        .method("SelectArrow", &SettingToggleTypeDialogue::SelectArrow)
        .method("SelectTilt", &SettingToggleTypeDialogue::SelectTilt)
        .method("SelectJoyStick", &SettingToggleTypeDialogue::SelectJoyStick)
        .method("SoundON", &SettingToggleTypeDialogue::SoundON)
        .method("SoundOFF", &SettingToggleTypeDialogue::SoundOFF);
    reg.add<SettingButtonTypeDialogue>("SettingButtonTypeDialogue")
        .field("SettingDialogueObj", &SettingButtonTypeDialogue::SettingDialogueObj)
        .method("SelectSteering", &SettingButtonTypeDialogue::SelectSteering)
        .method("SelectArrow", &SettingButtonTypeDialogue::SelectArrow)
        .method("SelectTilt", &SettingButtonTypeDialogue::SelectTilt);
}

}  // namespace ts
