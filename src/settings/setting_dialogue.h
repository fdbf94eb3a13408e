#pragma once
// The settings dialogues: the main one (control scheme, sound, graphics quality, guidance, ghost) and the two
// lighter first-run variants that only choose the controls. Everything they choose lives in the preference
// store; the level scenes read it again when they start.
#include "platform/core/object.h"
#include "platform/render/drawables.h"
#include "platform/ui/ui.h"
#include "settings/sounds.h"
#include "widgets/animations.h"

namespace ts {

// The quality switch: on draws the full look (level 2), off the fast one (level 3).
inline constexpr QualityLevel kQualityOnLevel = QualityLevel::High;
inline constexpr QualityLevel kQualityOffLevel = QualityLevel::Low;

class SettingDialogue : public Component {
  public:
    bool zarn = true;  // the window may open itself once, at the first start of this scene
    Ref<SceneObject> settingDialouge;
    Ref<Toggle> Tilt;
    Ref<Toggle> Buttons;
    Ref<Toggle> Steering;
    Ref<iButton> soundButton;
    Ref<Sounds> sounds;
    // Shows whether the quality switch is on; optional.
    Ref<iButton> qualityButton;
    // Shows whether adverts are on ("AdsOff" not set); optional.
    Ref<iButton> adsButton;
    // Shows whether the parking guidance overlay is on ("Guidance"); optional.
    Ref<iButton> guidanceButton;
    // Shows the ghost car chosen ("Ghost"); optional.
    Ref<Text> ghostText;
    // The steering feel, in percent ("SteerCurve", "SteerSpeed"); optional, with their readouts.
    Ref<Slider> steerCurveSlider, steerSpeedSlider;
    Ref<Text> steerCurveText, steerSpeedText;

    void OnEnable() override { UpdateUI(); }
    void Start() override;

    void UpdateUI();
    void SetControls();
    void SelectSteering();
    void SelectTilt();
    void SelectButtons();
    void SoundOn();
    void SoundOff();
    void SoundOnOff();
    void QualityOn();
    void QualityOff();
    void QualityOnOff();
    // Turns every advert off or back on.
    void AdsOnOff();
    // Turns the parking guidance on or off for the runs to come.
    void GuidanceOnOff();
    // The next ghost car for the runs to come: none, the best run, the par run, and round again.
    void NextGhost();
    // Slider handlers: store the rounded percent and steer with it from now on.
    void SetSteerCurve(float percent);
    void SetSteerSpeed(float percent);
    void ShowSettingDialogue();
    void HideSettingDialogue();

  private:
    void showSteering();
    bool showing_ = false;  // the sliders are being set from the store, not moved by the player
};

// First-run variant: the scheme and the sound as toggles, applied together when confirmed.
class SettingToggleTypeDialogue : public Component {
  public:
    Ref<SceneObject> SettingDialogueObj;  // carries a Dialogue
    Ref<Toggle> Tilt;
    Ref<Toggle> Arrow;
    Ref<Toggle> Steering;
    Ref<Toggle> SoundOn;
    Ref<Toggle> SoundOff;

    void Start() override;

    void SetToggle();
    void SetControls();
    void SelectSteering();
    void SelectArrow();
    void SelectTilt();
    void SelectJoyStick();
    void SoundON();
    void SoundOFF();
};

// First-run variant: one button per scheme, each stored at once. Its buttons close the dialogue.
class SettingButtonTypeDialogue : public Component {
  public:
    Ref<SceneObject> SettingDialogueObj;  // carries a Dialogue

    void Start() override;

    void SelectSteering();
    void SelectArrow();
    void SelectTilt();
};

void registerSettingDialogueComponents();

}  // namespace ts
