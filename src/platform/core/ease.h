#pragma once
// Easing curves for tweens. The numbers are stored in scene data, so members must keep their values.
//
// All curves map t in [0, 1] (clamped; NaN counts as 0) to a progress that is exactly 0 at t = 0 and
// exactly 1 at t = 1. Sine to bounce are the widely published Penner equations; elastic takes
// amplitude and period, back takes overshoot. Unset is the tweening default, OutQuad, and so is any
// number outside the enum.
//
// Flash curves blink between start and end: f(u) = (1 - cos((2n - 1) * pi * u)) / 2 with
// n = max(flashes, 1). The value reaches the end n times, the last time at t = 1, returns to the start
// n - 1 times in between, and crosses the midpoint 2n - 1 times. They differ only in pacing:
//   Flash       u = t                evenly spaced flashes
//   InFlash     u = t^2              slow at first, flashes speed up
//   OutFlash    u = 1 - (1 - t)^2    fast at first, flashes slow down and settle
//   InOutFlash  u = InOutQuad(t)     slow at both ends, quickest in the middle
#include <optional>
#include <string_view>

namespace ts {

enum class Ease : int {
    Unset = 0,
    Linear = 1,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InElastic,
    OutElastic,
    InOutElastic,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
    Flash = 32,
    InFlash,
    OutFlash,
    InOutFlash,
};

struct EaseParams {
    float overshoot = 1.70158f;  // back
    float amplitude = 1.0f;      // elastic; below 1 acts as 1
    float period = 0.0f;         // elastic; 0 = the curve's usual period (0.3, or 0.45 for in-out)
    int flashes = 2;             // flash; below 1 acts as 1
};

float ease(Ease e, float t, const EaseParams& p = {});

std::optional<Ease> easeFromNumber(int number);
// The member's name ("OutQuad"); "Unknown" for a number outside the enum.
std::string_view easeName(Ease e);

}  // namespace ts
