/*
 * Registers settings components and applies the stored graphics quality.
 */
#include "settings/settings.h"

#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"
#include "settings/setting_dialogue.h"
#include "settings/sounds.h"
#include "settings/toggle_buttons.h"
#include "settings/weather.h"

namespace ts {

void registerSettingsComponents() {
    registerSoundsComponents();
    registerSettingDialogueComponents();
    registerToggleButtonComponents();
    registerWeatherComponents();
}

void applyStoredQuality() {
    const auto stored = prefs().find(keys::Quality);
    // A missing or non-integer value leaves the current level alone; of the integers, 1 gives High
    // and every other one Low.
    if (!stored || stored->type != PrefType::Int) return;
    setQualityLevel(stored->intValue == 1 ? kQualityOnLevel : kQualityOffLevel);
}

}  // namespace ts
