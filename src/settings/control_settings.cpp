/*
 * Turns the stored percentages into steering factors and hands them, with the parsed bindings, to
 * the given input.
 */
#include "settings/control_settings.h"

#include <algorithm>

#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"

namespace ts {

SteeringFeel steeringFeelFromPercent(int curvePercent, int speedPercent) {
    const int c = std::clamp(curvePercent, kSteerCurveMinPercent, kSteerCurveMaxPercent);
    const int s = std::clamp(speedPercent, kSteerSpeedMinPercent, kSteerSpeedMaxPercent);
    // Curve 50 gives 1 + 2 * 50 / 100 = 2; speed 200 is first clamped to 150 and gives 1.5.
    return {1.0f + 2.0f * static_cast<float>(c) / 100.0f, static_cast<float>(s) / 100.0f};
}

void applyControlSettings(Input& input) {
    input.setSteeringFeel(steeringFeelFromPercent(prefs().getInt(keys::SteerCurve, keys::SteerCurveDefault),
                                                  prefs().getInt(keys::SteerSpeed, keys::SteerSpeedDefault)));
    input.setBindings(Bindings::parse(prefs().getString(keys::Bindings, "")));
}

}  // namespace ts
