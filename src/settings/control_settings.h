#pragma once
// The player's driving settings, kept in the preference store as "SteerCurve", "SteerSpeed" (ints,
// percent) and "Bindings" (text), and handed to the engine's input, which the vehicle controller
// reads. A level scene applies them when it starts; the settings screens at once when changed.
#include "platform/input/input.h"

namespace ts {

inline constexpr int kSteerCurveMinPercent = 0, kSteerCurveMaxPercent = 100;
inline constexpr int kSteerSpeedMinPercent = 50, kSteerSpeedMaxPercent = 150;

// 0 % is linear (curve 1), 100 % strongly progressive (curve 3); speed 100 % is the tuning as is.
// Values outside the ranges are clamped into them.
SteeringFeel steeringFeelFromPercent(int curvePercent, int speedPercent);

// The stored curve, speed and bindings onto `input` (defaults for what is not stored).
void applyControlSettings(Input& input);

}  // namespace ts
