/*
 * Turns linear progress from 0 to 1 into eased progress. ease settles the two ends itself and
 * passes what lies between to curve, which picks a formula by enum value and leans on small
 * helpers for the power, elastic, bounce and flash families. The name table is indexed by the same
 * enum numbers, and its size also sets which numbers easeFromNumber accepts.
 */
#include "platform/core/ease.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ts {
namespace {

using std::numbers::pi;

// The position of a name must equal the number of its enum value.
constexpr std::array<std::string_view, 36> kNames = {
    "Unset",      "Linear",       "InSine",  "OutSine",  "InOutSine",  "InQuad",
    "OutQuad",    "InOutQuad",    "InCubic", "OutCubic", "InOutCubic", "InQuart",
    "OutQuart",   "InOutQuart",   "InQuint", "OutQuint", "InOutQuint", "InExpo",
    "OutExpo",    "InOutExpo",    "InCirc",  "OutCirc",  "InOutCirc",  "InElastic",
    "OutElastic", "InOutElastic", "InBack",  "OutBack",  "InOutBack",  "InBounce",
    "OutBounce",  "InOutBounce",  "Flash",   "InFlash",  "OutFlash",   "InOutFlash",
};
// Checks only the place of Flash and the last name, so two names swapped earlier in the table
// would still compile.
static_assert(kNames[static_cast<int>(Ease::Flash)] == "Flash" && kNames.back() == "InOutFlash");

// In, out and in-out of t^k.
double powIn(double t, int k) {
    return std::pow(t, k);
}
// The in curve turned around: 1 minus the in curve at 1 - t.
double powOut(double t, int k) {
    return 1.0 - std::pow(1.0 - t, k);
}
double powInOut(double t, int k) {
    // Both halves give 0.5 at the middle: for k = 2, 2 * 0.25 on the left and 1 - 1 / 2 on the
    // right.
    return t < 0.5 ? std::pow(2.0, k - 1) * std::pow(t, k) : 1.0 - std::pow(-2.0 * t + 2.0, k) / 2.0;
}

// Amplitude, period and phase shift of the sine; the last two are in units of t.
struct Elastic {
    double a, p, s;
};

Elastic elasticShape(const EaseParams& ep, double usualPeriod) {
    const double p = ep.period > 0.0f ? ep.period : usualPeriod;
    // Below 1 the amplitude is raised to 1, since asin(1 / a) has no value there. The shift makes
    // a * sin(2 * pi * s / p) equal 1, so the wave cancels the offset at the resting end.
    // Amplitude 1 gives p / 4, amplitude 2 gives p / 12.
    if (ep.amplitude < 1.0f) return {1.0, p, p / 4.0};
    const double a = ep.amplitude;
    return {a, p, p / (2.0 * pi) * std::asin(1.0 / a)};
}

// Four parabolas that meet at 1, the floor the ball hits. The first reaches it at t = 1 / 2.75,
// and the later ones dip to 0.75, 0.9375 and 0.984375, each a quarter as deep as the one before.
double outBounce(double t) {
    constexpr double n = 7.5625, d = 2.75;
    if (t < 1.0 / d) return n * t * t;
    if (t < 2.0 / d) {
        t -= 1.5 / d;
        return n * t * t + 0.75;
    }
    if (t < 2.5 / d) {
        t -= 2.25 / d;
        return n * t * t + 0.9375;
    }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}

double flash(double u, int flashes) {
    // The cosine runs through 2n - 1 half waves, an odd number, so it starts at 0 and ends at 1.
    // With 3 flashes it touches 1 at u = 0.2, 0.6 and 1. Counts below 1 are treated as 1.
    const int n = std::max(flashes, 1);
    return (1.0 - std::cos((2 * n - 1) * pi * u)) / 2.0;
}

double curve(Ease e, double t, const EaseParams& p) {
    switch (e) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1.0 - std::cos(t * pi / 2.0);
        case Ease::OutSine:
            return std::sin(t * pi / 2.0);
        case Ease::InOutSine:
            return -(std::cos(pi * t) - 1.0) / 2.0;
        case Ease::InQuad:
            return powIn(t, 2);
        case Ease::Unset:
        case Ease::OutQuad:
            return powOut(t, 2);
        case Ease::InOutQuad:
            return powInOut(t, 2);
        case Ease::InCubic:
            return powIn(t, 3);
        case Ease::OutCubic:
            return powOut(t, 3);
        case Ease::InOutCubic:
            return powInOut(t, 3);
        case Ease::InQuart:
            return powIn(t, 4);
        case Ease::OutQuart:
            return powOut(t, 4);
        case Ease::InOutQuart:
            return powInOut(t, 4);
        case Ease::InQuint:
            return powIn(t, 5);
        case Ease::OutQuint:
            return powOut(t, 5);
        case Ease::InOutQuint:
            return powInOut(t, 5);
        case Ease::InExpo:
            return std::pow(2.0, 10.0 * t - 10.0);
        case Ease::OutExpo:
            return 1.0 - std::pow(2.0, -10.0 * t);
        case Ease::InOutExpo:
            return t < 0.5 ? std::pow(2.0, 20.0 * t - 10.0) / 2.0
                           : (2.0 - std::pow(2.0, -20.0 * t + 10.0)) / 2.0;
        case Ease::InCirc:
            return 1.0 - std::sqrt(1.0 - t * t);
        case Ease::OutCirc:
            return std::sqrt(1.0 - (t - 1.0) * (t - 1.0));
        case Ease::InOutCirc:
            return t < 0.5 ? (1.0 - std::sqrt(1.0 - 4.0 * t * t)) / 2.0
                           : (std::sqrt(1.0 - std::pow(-2.0 * t + 2.0, 2)) + 1.0) / 2.0;
        case Ease::InElastic: {
            const Elastic el = elasticShape(p, 0.3);
            const double u = t - 1.0;
            return -(el.a * std::pow(2.0, 10.0 * u) * std::sin((u - el.s) * 2.0 * pi / el.p));
        }
        case Ease::OutElastic: {
            const Elastic el = elasticShape(p, 0.3);
            return el.a * std::pow(2.0, -10.0 * t) * std::sin((t - el.s) * 2.0 * pi / el.p) + 1.0;
        }
        case Ease::InOutElastic: {
            const Elastic el = elasticShape(p, 0.45);
            // Runs from -1 to 1, so the sign tells the growing half of the wave from the dying
            // one.
            const double u = 2.0 * t - 1.0;
            const double wave = std::sin((u - el.s) * 2.0 * pi / el.p);
            return u < 0.0 ? -0.5 * el.a * std::pow(2.0, 10.0 * u) * wave
                           : 0.5 * el.a * std::pow(2.0, -10.0 * u) * wave + 1.0;
        }
        case Ease::InBack: {
            const double s = p.overshoot;
            // Goes below zero first: with an overshoot of 1, t = 1/3 gives 1/9 * (2/3 - 1), about
            // -0.037.
            return t * t * ((s + 1.0) * t - s);
        }
        case Ease::OutBack: {
            const double s = p.overshoot;
            const double u = t - 1.0;
            return u * u * ((s + 1.0) * u + s) + 1.0;
        }
        case Ease::InOutBack: {
            const double s = p.overshoot * 1.525;
            double u = 2.0 * t;
            if (u < 1.0) return 0.5 * (u * u * ((s + 1.0) * u - s));
            u -= 2.0;
            return 0.5 * (u * u * ((s + 1.0) * u + s) + 2.0);
        }
        case Ease::InBounce:
            return 1.0 - outBounce(1.0 - t);
        case Ease::OutBounce:
            return outBounce(t);
        case Ease::InOutBounce:
            return t < 0.5 ? (1.0 - outBounce(1.0 - 2.0 * t)) / 2.0 : (1.0 + outBounce(2.0 * t - 1.0)) / 2.0;
        case Ease::Flash:
            return flash(t, p.flashes);
        case Ease::InFlash:
            // The flash variants bend time before the wave, not its height: squaring t makes the
            // flashes start slowly and quicken.
            return flash(t * t, p.flashes);
        case Ease::OutFlash:
            return flash(powOut(t, 2), p.flashes);
        case Ease::InOutFlash:
            return flash(powInOut(t, 2), p.flashes);
    }
    return powOut(t, 2);  // a number from outside the enum: the default curve
}

}  // namespace

// The test is written as a negation so that a NaN also gives 0. Between the ends, elastic and back
// curves may leave the range 0 to 1, so callers must not rely on it as a bound.
float ease(Ease e, float t, const EaseParams& p) {
    // The ends are returned as such: several formulas miss them by a rounding error.
    if (!(t > 0.0f)) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    return static_cast<float>(curve(e, t, p));
}

std::optional<Ease> easeFromNumber(int number) {
    // Checked before the cast, so 0 to 35 are accepted and 36 gives nothing.
    if (number < 0 || number >= static_cast<int>(kNames.size())) return std::nullopt;
    return static_cast<Ease>(number);
}

std::string_view easeName(Ease e) {
    const int n = static_cast<int>(e);
    // An enum value can be cast from any number, so the index is checked before it reaches the
    // table.
    if (n < 0 || n >= static_cast<int>(kNames.size())) return "Unknown";
    return kNames[static_cast<size_t>(n)];
}

}  // namespace ts
