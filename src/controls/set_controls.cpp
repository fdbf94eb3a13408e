/*
 * Applies the stored control scheme once, when the component starts. The stored string picks a
 * branch, which sets the global input mode, activates one of three control groups and points the
 * touch panel at that group's controls. A choice stored later is not picked up by this code until
 * Start runs again.
 */
#include "controls/set_controls.h"

#include <string>

#include "platform/data/reflect.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"

namespace ts {

void SetControls::Start() {
    const std::string scheme = prefs().getString(keys::Controls, "");
    // Takes all three states at once, so switching one group on also switches the other two off.
    const auto groups = [this](bool steering, bool tilt, bool buttons) {
        setActive(SteeringControls, steering);
        setActive(TiltControls, tilt);
        setActive(ButtonControls, buttons);
    };
    // The panel may be unset; the input mode and the groups are still applied then.
    TouchInputPanel* panel = mobileButton.get();
    if (scheme == keys::Steering) {
        setMobileInputMode(MobileInputMode::SteeringWheel);
        groups(true, false, false);
        if (panel) {
            panel->gasButton = SteeringRace;
            panel->brakeButton = SteeringBreak;
            panel->steeringWheel = SteeringWheel;
        }
    } else if (scheme == keys::Tilt) {
        setMobileInputMode(MobileInputMode::Tilt);
        groups(false, true, false);
        // Only the pedals are handed over here; the panel's wheel and turn buttons keep whatever
        // they referred to before.
        if (panel) {
            panel->gasButton = TiltRace;
            panel->brakeButton = TiltBreak;
        }
    } else if (scheme == keys::Buttons || scheme == keys::Arrow) {
        setMobileInputMode(MobileInputMode::TouchButtons);
        groups(false, false, true);
        if (panel) {
            panel->gasButton = ButtonRace;
            panel->brakeButton = ButtonBreak;
            panel->leftButton = ButtonTurnLeft;
            panel->rightButton = ButtonTurnRight;
        }
    }
    // Any other value, the never-chosen empty one included, leaves the scene as authored.
}

void registerSetControlsComponents() {
    // The strings are the registered field names, spelled like the members; a renamed member needs
    // its string considered separately.
    ComponentRegistry::global()
        .add<SetControls>("SetControls")
        .field("mobileButton", &SetControls::mobileButton)
        .field("SteeringControls", &SetControls::SteeringControls)
        .field("SteeringRace", &SetControls::SteeringRace)
        .field("SteeringBreak", &SetControls::SteeringBreak)
        .field("SteeringWheel", &SetControls::SteeringWheel)
        .field("TiltControls", &SetControls::TiltControls)
        .field("TiltRace", &SetControls::TiltRace)
        .field("TiltBreak", &SetControls::TiltBreak)
        .field("ButtonControls", &SetControls::ButtonControls)
        .field("ButtonRace", &SetControls::ButtonRace)
        .field("ButtonBreak", &SetControls::ButtonBreak)
        .field("ButtonTurnLeft", &SetControls::ButtonTurnLeft)
        .field("ButtonTurnRight", &SetControls::ButtonTurnRight);
}

}  // namespace ts
