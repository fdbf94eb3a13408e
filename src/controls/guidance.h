#pragma once
// The guidance overlay: the way the car's corners and axles will go for the steering as it is, laid
// on the ground, and a beep per corner that quickens as the gap to a solid shrinks. It is off unless
// the player turns it on ("Guidance" in the settings, G or the HUD button while driving), and a run
// it was shown in counts as assisted.
#include <array>

#include "controls/guidance_path.h"
#include "platform/audio/mixer.h"
#include "platform/core/not_copied.h"
#include "platform/core/object.h"
#include "platform/ui/ui.h"

namespace ts {

class GameManager;
class GroundMarks;
class VehicleController;

class GuidanceOverlay : public Component {
  public:
    Ref<GameManager> gameManager;
    Ref<GroundMarks> marks;  // where the lines are laid; its object's own if unset
    Ref<Text> label;         // the HUD button's text, naming the state
    float length = 3.0f;     // metres of line ahead of the leading bumper
    float beepVolume = 0.5f;

    bool shown() const { return shown_; }
    // The nearest solid to each corner, metres, as last measured (beyond reach: infinity).
    const std::array<float, guide::kCornerCount>& gaps() const { return gaps_; }
    // Whether each corner's tone is sounding now.
    bool sounding(guide::Corner c) const { return static_cast<bool>((*voices_)[static_cast<int>(c)]); }

    void Start() override;
    void Update() override;
    void OnDisable() override;

    // The HUD button and the G key: shows or hides it, and stores the choice.
    void Toggle();

  private:
    VehicleController* driven() const;
    void measure(VehicleController& car, const guide::Footprint& f);
    void lay(VehicleController& car, const guide::Footprint& f);
    void sound(bool backward, float dt);
    void silence();
    void showLabel();

    bool shown_ = false;
    std::array<float, guide::kCornerCount> gaps_{};
    std::array<float, guide::kCornerCount> since_{};  // each corner's beep clock
    NotCopied<std::array<VoiceHandle, guide::kCornerCount>> voices_;
};

// The footprint of a vehicle for the guidance: its wheels as the controller hands them to the
// simulation, its body's size as drawn.
guide::Footprint footprintOf(VehicleController& car);

void registerGuidanceComponents();

}  // namespace ts
