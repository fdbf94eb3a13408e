/*
 * Renders a fixed set of named sounds by arithmetic alone. Each maker function fills one buffer of
 * doubles per channel from sines, filtered noise and exponential envelopes, then hands it to
 * finish, which scales it to a chosen peak and interleaves it as floats. One-shots are faded at
 * both ends, while noisy loops are rendered too long and folded. The makers table ties names to
 * these functions: synthesizeClip renders afresh from it, and builtinClip keeps the result in a
 * cache guarded by a mutex. Noise seeds are constants, so a clip comes out the same each time.
 */
#include "platform/audio/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <numbers>

#include "platform/core/threads.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ts {
namespace {

constexpr double kRate = kAudioRate;

// Rounds to the nearest frame, because a product that lands a hair below a whole number would lose
// a frame if truncated, and loops built on whole cycles would then no longer meet.
int framesFor(double seconds) {
    return static_cast<int>(std::lround(seconds * kRate));
}

// Own generator: std distributions differ between standard libraries, and clips must not.
class Noise {
  public:
    explicit Noise(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // Each call advances the state by a constant and scrambles a copy of it. The arithmetic is on
    // unsigned 64-bit values, so overflow wraps in a defined way and the sequence is the same on
    // every platform.
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The largest
    // result is 1 - 2^-53, so 1.0 itself cannot come out.
    double uniform() { return (next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    double white() { return uniform() * 2.0 - 1.0; }

  private:
    uint64_t state_;
};

// RBJ cookbook biquad, coefficients recomputed cheaply when a sweep needs it.
class Biquad {
  public:
    enum class Kind { LowPass, HighPass, BandPass };
    Biquad(Kind kind, double freq, double q) : kind_(kind) { set(freq, q); }
    // Replaces the coefficients but leaves the sample history alone, so a sweep can call this in
    // the middle of a signal without restarting the filter.
    void set(double freq, double q) {
        // The clamp keeps the frequency above zero and below half the sample rate, where the
        // formulas stay stable. The quality q is not checked and must be positive, as it is a
        // divisor.
        const double w = 2 * std::numbers::pi * std::clamp(freq, 10.0, kRate * 0.45) / kRate;
        const double alpha = std::sin(w) / (2 * q), c = std::cos(w);
        double b0, b1, b2;
        switch (kind_) {
            case Kind::LowPass:
                b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2;
                break;
            case Kind::HighPass:
                b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2;
                break;
            default:
                // With these terms the gain at the centre frequency is 1 whatever q is; a higher q
                // only narrows the band.
                b0 = alpha, b1 = 0, b2 = -alpha;
                break;
        }
        const double a0 = 1 + alpha;
        // Dividing by a0 once here saves operator() a division for every sample.
        b0_ = b0 / a0, b1_ = b1 / a0, b2_ = b2 / a0, a1_ = -2 * c / a0, a2_ = (1 - alpha) / a0;
    }
    // Filters one sample from the last two inputs and outputs. It changes that history, so each
    // signal needs its own Biquad, called exactly once per sample and in order.
    double operator()(double x) {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        // The older values must move first; assigning x1_ before x2_ would put the new sample in
        // both.
        x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
        return y;
    }

  private:
    Kind kind_;
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};
using Kind = Biquad::Kind;

// An envelope that is 1 at t = 0 and about 0.37 at t = tau. It is 0 before that, so passing t -
// start gives a sound that is silent until its start.
double decay(double t, double tau) {
    return t < 0 ? 0.0 : std::exp(-t / tau);
}

// Raised-cosine fades so a one-shot starts and ends on silence.
void fadeEdges(std::vector<double>& s, double inSeconds, double outSeconds) {
    const int n = static_cast<int>(s.size());
    // At least one frame, so the division by in is never by zero, and at most the whole buffer, so
    // a long fade on a short sound stays in bounds. An empty buffer gives n = 0 and neither loop
    // runs.
    const int in = std::min(n, std::max(1, framesFor(inSeconds)));
    const int out = std::min(n, std::max(1, framesFor(outSeconds)));
    for (int i = 0; i < in; ++i) s[i] *= 0.5 - 0.5 * std::cos(std::numbers::pi * i / in);
    for (int i = 0; i < out; ++i) s[n - 1 - i] *= 0.5 - 0.5 * std::cos(std::numbers::pi * i / out);
}

// Noise cannot be made periodic, so a loop is rendered `fade` frames long and its tail is blended
// into its head with equal power: the last frame then runs on into the first as it was rendered.
std::vector<double> foldLoop(const std::vector<double>& s, int fade) {
    // The input must hold at least twice fade frames, since the blend below writes to the first
    // fade frames of what is left after the tail is cut off.
    const int n = static_cast<int>(s.size()) - fade;
    std::vector<double> out(s.begin(), s.begin() + n);
    for (int i = 0; i < fade; ++i) {
        // At i = 0 the sine is 0 and the cosine 1, so out[0] is s[n], the frame that followed s[n
        // - 1] in the rendering. Halfway both weights are about 0.707, whose squares add up to 1,
        // so uncorrelated noise keeps its loudness through the blend.
        const double u = 0.5 * std::numbers::pi * i / fade;
        out[i] = s[i] * std::sin(u) + s[n + i] * std::cos(u);
    }
    return out;
}

// Scales the loudest sample of all channels to peak, so the weights inside a maker only set the
// balance between its parts, not the final volume. One gain serves every channel, which keeps the
// stereo balance.
AudioClip finish(std::string_view name, std::vector<std::vector<double>> channels, double peak, bool loop) {
    double maxAbs = 0;
    for (const auto& ch : channels)
        for (double v : ch) maxAbs = std::max(maxAbs, std::abs(v));
    // A silent clip has no maximum to divide by and stays silent with a gain of 0.
    const double gain = maxAbs > 0 ? peak / maxAbs : 0.0;
    AudioClip clip;
    clip.name = std::string(name);
    clip.channels = static_cast<int>(channels.size());
    clip.loopable = loop;
    // There must be at least one channel, and the others must be as long as the first, whose
    // length is used for all. Samples are interleaved: in stereo, frame 5 of channel 1 lands at
    // index 5 * 2 + 1 = 11.
    const size_t frames = channels[0].size();
    clip.samples.resize(frames * channels.size());
    for (size_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < channels.size(); ++c)
            clip.samples[f * channels.size() + c] = static_cast<float>(channels[c][f] * gain);
    return clip;
}

// Harmonic tone with a per-partial roll-off; partials above ~16 kHz are dropped to stay band-limited.
class Partials {
  public:
    // Here count is the highest harmonic number, not how many are kept: a count of 5 with oddOnly
    // gives harmonics 1, 3 and 5. Frequencies rise with k, so the loop can stop at the first one
    // over the limit.
    Partials(double freq, int count, double rolloff, bool oddOnly = false) {
        for (int k = 1; k <= count && k * freq <= 16000; ++k)
            if (!oddOnly || k % 2 == 1) list_.push_back({k, 1.0 / std::pow(k, rolloff)});
    }
    // Takes the phase of the fundamental in radians; multiplying it by k gives each harmonic its
    // own frequency.
    double operator()(double phase) const {
        double v = 0;
        for (const auto& [k, weight] : list_) v += weight * std::sin(k * phase);
        return v;
    }

  private:
    std::vector<std::pair<int, double>> list_;
};

AudioClip engine() {
    // 40 Hz firing over half a second is a whole number of cycles, so the tone loops by itself;
    // only the combustion noise needs folding.
    const double f0 = 40.0, seconds = 0.5;
    const int n = framesFor(seconds), fade = framesFor(0.05);
    Noise rng(1);
    // Entry 0 is for the half-order tone, 1 to 16 for the harmonics. Scattered starting phases
    // keep the sines from all cresting at the same instant of each cycle.
    double phase[17];
    for (double& p : phase) p = rng.uniform() * 2 * std::numbers::pi;
    Biquad lp(Kind::LowPass, 700, 0.7);
    std::vector<double> noise(n + fade);
    for (int i = 0; i < n + fade; ++i) {
        const double t = i / kRate;
        // The fourth power narrows the raised cosine to a short burst per firing: 1 at the crest,
        // but only 0.5^4 = 0.0625 a quarter cycle away. The 0.15 below keeps some noise between
        // bursts.
        const double pulse = std::pow(0.5 + 0.5 * std::cos(2 * std::numbers::pi * f0 * t), 4);
        noise[i] = lp(rng.white()) * (0.15 + pulse);
    }
    noise = foldLoop(noise, fade);
    std::vector<double> s(n);
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        // Half of 40 Hz is 20 Hz, which makes ten whole cycles in the half second, so this part
        // loops too.
        double v =
            0.35 * std::sin(2 * std::numbers::pi * f0 * 0.5 * t + phase[0]);  // half order: the uneven lope
        for (int k = 1; k <= 16; ++k) {
            const double a = (k % 2 == 0 ? 1.3 : 1.0) / std::pow(k, 0.9);
            v += a * std::sin(2 * std::numbers::pi * f0 * k * t + phase[k]);
        }
        s[i] = v + 1.2 * noise[i];
    }
    return finish("engine", {s}, 0.5, true);
}

AudioClip lift() {
    const double seconds = 1.0;
    const int n = framesFor(seconds), fade = framesFor(0.1);
    Noise rng(2);
    Biquad bp(Kind::BandPass, 2200, 3.0);
    std::vector<double> gear(n + fade);
    for (int i = 0; i < n + fade; ++i) {
        const double t = i / kRate;
        // The loudness swings between 0.2 and 1.0 twelve times a second, a whole number per loop,
        // so the tail and head being folded are at the same point of the swing.
        gear[i] = bp(rng.white()) * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 12 * t));
    }
    gear = foldLoop(gear, fade);
    std::vector<double> s(n);
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        // The hum, the whine and the wobble of the whine all have whole-number frequencies over a
        // loop of one second. They meet at the seam unaided and are added after the fold.
        const double hum = std::sin(2 * std::numbers::pi * 100 * t) +
                           0.5 * std::sin(2 * std::numbers::pi * 200 * t) +
                           0.25 * std::sin(2 * std::numbers::pi * 300 * t);
        const double whine =
            std::sin(2 * std::numbers::pi * 700 * t + 1.5 * std::sin(2 * std::numbers::pi * 3 * t));
        s[i] = hum + 0.3 * whine + 0.8 * gear[i];
    }
    return finish("lift", {s}, 0.4, true);
}

AudioClip rain() {
    const double seconds = 3.0;
    const int n = framesFor(seconds), fade = framesFor(0.25);
    std::vector<std::vector<double>> out;
    for (int c = 0; c < 2; ++c) {
        Noise rng(10 + c);
        Biquad hp(Kind::HighPass, 400, 0.7), lp(Kind::LowPass, 6000, 0.7), body(Kind::LowPass, 900, 0.7);
        std::vector<double> s(n + fade);
        // A negative dropT means no drop has fallen yet.
        double dropT = -1, dropF = 3000, dropA = 0;
        for (int i = 0; i < n + fade; ++i) {
            const double t = i / kRate;
            // A chance of 80 / kRate per frame gives about 80 drops a second on average. Only one
            // drop sounds at a time: a new one replaces the last, which after the average gap of
            // 12.5 ms has decayed to about 4 percent.
            if (rng.uniform() < 80.0 / kRate)
                dropT = t, dropF = 2000 + 3000 * rng.uniform(), dropA = 0.2 + 0.8 * rng.uniform();
            const double drop = dropT >= 0 ? dropA * std::sin(2 * std::numbers::pi * dropF * (t - dropT)) *
                                                 decay(t - dropT, 0.004)
                                           : 0;
            // Drawn once and fed to both filter paths, so the hiss and the low body come from the
            // same noise.
            const double w = rng.white();
            s[i] = lp(hp(w)) + 0.8 * body(w) + 0.5 * drop;
        }
        out.push_back(foldLoop(s, fade));
    }
    return finish("rain", out, 0.4, true);
}

AudioClip wind() {
    // Gust and filter sweeps run whole cycles per loop so the fold only has to hide the noise.
    const double seconds = 4.0;
    const int n = framesFor(seconds), fade = framesFor(0.3);
    std::vector<std::vector<double>> out;
    for (int c = 0; c < 2; ++c) {
        Noise rng(20 + c);
        Biquad bp(Kind::BandPass, 500, 2.0);
        std::vector<double> s(n + fade);
        double brown = 0;
        // Shifts the slow sweeps of the second channel by 0.9 radians, so the gusts do not move in
        // step on both sides.
        const double off = c * 0.9;
        for (int i = 0; i < n + fade; ++i) {
            const double t = i / kRate;
            // A running sum of noise that favours low frequencies. The factor 0.995 leaks a little
            // each frame; without it the sum could wander off without limit, while with it the
            // size stays below 0.05 / 0.005 = 10.
            brown = brown * 0.995 + 0.05 * rng.white();
            // The swings of 0.3 and 0.2 around 0.5 keep sweep within 0 to 1, so the centre
            // frequency below stays between 250 and 950 Hz.
            const double sweep = 0.5 + 0.3 * std::sin(2 * std::numbers::pi * 0.25 * t + off) +
                                 0.2 * std::sin(2 * std::numbers::pi * 0.75 * t + 2 * off);
            // Updating every 32 frames follows the slow sweep closely enough and avoids a sine and
            // a cosine per sample.
            if (i % 32 == 0) bp.set(250 + 700 * sweep, 2.0);
            const double gust = 0.45 + 0.35 * std::sin(2 * std::numbers::pi * 0.5 * t + off) +
                                0.2 * std::sin(2 * std::numbers::pi * 1.25 * t);
            s[i] = (bp(rng.white()) + 2.0 * brown) * gust;
        }
        out.push_back(foldLoop(s, fade));
    }
    return finish("wind", out, 0.45, true);
}

AudioClip crash() {
    const int n = framesFor(0.9);
    Noise rng(3);
    Biquad crunch(Kind::LowPass, 6000, 0.9);
    const double metalF[] = {420, 1130, 1870, 2650, 3400};
    // Drawn once before the loop, so each metal partial keeps one strength (0.3 to 1.0) and one
    // decay time (0.08 to 0.38 s) for the whole clip.
    double metalA[5], metalTau[5];
    for (int k = 0; k < 5; ++k)
        metalA[k] = 0.3 + 0.7 * rng.uniform(), metalTau[k] = 0.08 + 0.3 * rng.uniform();
    std::vector<double> s(n);
    double grain = 1, thumpPhase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        if (i % 240 == 0) grain = 0.3 + 0.7 * rng.uniform();  // crumpling: the crunch comes in bits
        // The cutoff falls from 6000 Hz at the start towards 500 Hz, so the crunch turns duller as
        // it dies away.
        if (i % 32 == 0) crunch.set(500 + 5500 * decay(t, 0.12), 0.9);
        const double thumpF = 45 + 75 * decay(t, 0.05);
        // The thump glides from 120 Hz down towards 45 Hz, so its phase is summed frame by frame.
        // Multiplying the current frequency by t would also shift the phase already passed and
        // bend the pitch.
        thumpPhase += 2 * std::numbers::pi * thumpF / kRate;
        double v = 1.6 * std::sin(thumpPhase) * decay(t, 0.08);
        v += 1.2 * crunch(rng.white()) * grain * decay(t, 0.15);
        for (int k = 0; k < 5; ++k)
            v += 0.25 * metalA[k] * std::sin(2 * std::numbers::pi * metalF[k] * t) * decay(t, metalTau[k]);
        // Late debris.
        for (double at : {0.23, 0.37, 0.52}) v += 0.3 * rng.white() * decay(t - at, 0.006);
        s[i] = v;
    }
    fadeEdges(s, 0.001, 0.08);
    return finish("crash", {s}, 0.7, false);
}

AudioClip click() {
    const int n = framesFor(0.04);
    Noise rng(4);
    Biquad bp(Kind::BandPass, 3000, 1.5);
    std::vector<double> s(n);
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        s[i] = bp(rng.white()) * decay(t, 0.003) * 2 +
               std::sin(2 * std::numbers::pi * 1500 * t) * decay(t, 0.006);
    }
    // The fade-in lasts only 0.3 ms, so the sharp attack that makes this a click survives.
    fadeEdges(s, 0.0003, 0.01);
    return finish("click", {s}, 0.5, false);
}

AudioClip tick() {
    const int n = framesFor(0.04);
    std::vector<double> s(n);
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        s[i] = (std::sin(2 * std::numbers::pi * 2200 * t) + 0.3 * std::sin(2 * std::numbers::pi * 3300 * t)) *
               decay(t, 0.005);
    }
    fadeEdges(s, 0.0003, 0.01);
    return finish("tick", {s}, 0.45, false);
}

AudioClip indicator() {
    // One blink: relay closing, then a softer release; repeated it gives the usual 75 per minute.
    const int n = framesFor(0.8);
    Noise rng(5);
    Biquad bp(Kind::BandPass, 1800, 2.0);
    std::vector<double> s(n);
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        // Negative for the first 0.4 s, where decay returns 0 and mutes the release.
        const double tOff = t - 0.4;
        // Drawn and filtered once per frame and used by both parts; a second call to bp would
        // advance its history twice.
        const double noise = bp(rng.white());
        double v = (noise * 2 + std::sin(2 * std::numbers::pi * 900 * t)) * decay(t, 0.004);
        v += 0.6 * (noise * 2 + std::sin(2 * std::numbers::pi * 700 * tOff)) * decay(tOff, 0.005);
        s[i] = v;
    }
    // The long fade-out begins at 0.5 s, when the release has already died away, and brings the
    // end to zero to meet the zero at the start of the next blink.
    fadeEdges(s, 0.0003, 0.3);
    return finish("indicator", {s}, 0.45, true);
}

AudioClip beep() {
    // A plain tone of whole cycles, so it loops without a seam: the guidance gates it into beeps and
    // holds it for the steady tone.
    const int n = framesFor(0.25);
    std::vector<double> s(n);
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        s[i] = std::sin(2 * std::numbers::pi * 1000 * t) + 0.25 * std::sin(4 * std::numbers::pi * 1000 * t);
    }
    // There is no fadeEdges here: a dip to silence at both ends would be heard on every repeat of
    // the held tone.
    return finish("beep", {s}, 0.45, true);
}

// Start and length are in seconds from the beginning of the clip, freq is in hertz.
struct Note {
    double start, freq, length;
};

AudioClip jingle(std::string_view name, const std::vector<Note>& notes, double seconds, bool mellow,
                 double peak) {
    const int n = framesFor(seconds);
    std::vector<double> s(n, 0.0);
    for (const Note& note : notes) {
        const int first = framesFor(note.start);
        // A note that runs past the end is cut short. It must not start after the end, because len
        // would be negative and it sizes the vector below.
        const int len = std::min(n - first, framesFor(note.length));
        std::vector<double> v(len);
        const Partials tone(note.freq, 6, 1.3);
        for (int i = 0; i < len; ++i) {
            const double t = i / kRate;
            if (mellow) {
                // Sustained, slightly vibrato'd, so a falling line sounds like a groan, not a chime.
                const double vib =
                    1 + 0.006 * std::sin(2 * std::numbers::pi * 5.5 * t) * std::min(1.0, t / 0.2);
                v[i] = tone(2 * std::numbers::pi * note.freq * vib * t);
            } else {
                // The chime decays with a time constant of 0.4 of its length, so about 8 percent
                // is left at its end, which the note's own fade removes.
                v[i] = (std::sin(2 * std::numbers::pi * note.freq * t) +
                        0.3 * std::sin(4 * std::numbers::pi * note.freq * t) +
                        0.12 * std::sin(6 * std::numbers::pi * note.freq * t)) *
                       decay(t, note.length * 0.4);
            }
        }
        fadeEdges(v, mellow ? 0.015 : 0.003, mellow ? 0.05 : 0.02);
        // Notes are added, not overwritten, so overlapping ones ring together as a chord; finish
        // brings the sum back to the wanted peak.
        for (int i = 0; i < len; ++i) s[first + i] += v[i];
    }
    fadeEdges(s, 0.001, 0.02);
    return finish(name, {s}, peak, false);
}

AudioClip coin() {
    const int n = framesFor(0.45);
    std::vector<double> s(n);
    const Partials low(987.8, 5, 1.0, true), high(1318.5, 5, 1.0, true);
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        const bool second = t >= 0.07;
        const double f = second ? 1318.5 : 987.8;
        // The first note holds at full level for 70 ms, and the second starts at full level and
        // rings out.
        const double env = second ? decay(t - 0.07, 0.12) : 1.0;
        s[i] = (second ? high : low)(2 * std::numbers::pi * f * t) * env;
    }
    fadeEdges(s, 0.002, 0.03);
    return finish("coin", {s}, 0.45, false);
}

AudioClip horn() {
    const int n = framesFor(0.7);
    Biquad lp(Kind::LowPass, 2500, 0.8);
    std::vector<double> s(n);
    const Partials low(415, 12, 1.0), high(520, 12, 1.0);
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        const double a = low(2 * std::numbers::pi * 415 * t), b = high(2 * std::numbers::pi * 520 * t);
        // The filter comes after tanh because the drive creates new overtones, and those are what
        // it has to soften.
        s[i] = lp(std::tanh(0.8 * (a + b)));  // the soft drive gives the brassy buzz
    }
    fadeEdges(s, 0.015, 0.06);
    return finish("horn", {s}, 0.5, false);
}

using Maker = AudioClip (*)();
// The one list of clips: a new sound is added here, and its order is the order of
// builtinClipNames. The lambdas capture nothing, which lets them convert to the plain function
// pointers of Maker.
const std::vector<std::pair<std::string, Maker>>& makers() {
    static const std::vector<std::pair<std::string, Maker>> list = {
        {"engine", engine},
        {"crash", crash},
        {"click", click},
        {"tick", tick},
        {"success",
         [] {
             return jingle("success",
                           {{0.0, 523.25, 0.3},
                            {0.1, 659.26, 0.3},
                            {0.2, 783.99, 0.3},
                            {0.3, 1046.5, 0.6},
                            {0.3, 1318.5, 0.5}},
                           0.95, false, 0.55);
         }},
        {"fail",
         [] {
             return jingle(
                 "fail",
                 {{0.0, 392.0, 0.24}, {0.27, 369.99, 0.24}, {0.54, 349.23, 0.24}, {0.81, 329.63, 0.6}}, 1.45,
                 true, 0.4);
         }},
        {"coin", coin},
        {"horn", horn},
        {"indicator", indicator},
        {"beep", beep},
        {"lift", lift},
        {"rain", rain},
        {"wind", wind},
    };
    return list;
}

}  // namespace

const std::vector<std::string>& builtinClipNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& [name, make] : makers()) v.push_back(name);
        return v;
    }();
    return names;
}

std::optional<AudioClip> synthesizeClip(std::string_view name) {
    for (const auto& [n, make] : makers())
        if (n == name) return make();
    return std::nullopt;
}

void preloadBuiltinClips() {
    // The returned pointers are dropped on purpose, as the cache in builtinClip keeps the clips
    // alive.
    for (const std::string& name : builtinClipNames()) builtinClip(name);
}

ClipPtr builtinClip(std::string_view name) {
    // The lock is held during synthesis as well, so two threads asking for the same clip cannot
    // both render it; the second waits and finds it in the cache.
    static std::mutex mutex;
    // The transparent comparison std::less<> lets find take the string_view without building a
    // string.
    static std::map<std::string, ClipPtr, std::less<>> cache;
    std::lock_guard lock(mutex);
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    auto clip = synthesizeClip(name);
    // Unknown names are not stored, so the cache holds nothing but real clips.
    if (!clip) return nullptr;
    ClipPtr ptr = std::make_shared<AudioClip>(std::move(*clip));
    cache.emplace(std::string(name), ptr);
    return ptr;
}

BuiltinClipPreload::BuiltinClipPreload() {
    if constexpr (kThreadsAvailable)
        worker_ = std::thread([] {
            preloadBuiltinClips();
#ifdef __GLIBC__
            // The synthesis works in doubles at several times the clips' size, and what a thread
            // frees stays in its own arena (the window raises the trim threshold): 9 MB resident
            // for the rest of the run unless handed back.
            malloc_trim(0);
#endif
        });
    else
        preloadBuiltinClips();
}

BuiltinClipPreload::~BuiltinClipPreload() {
    // Destroying a std::thread that is still joinable ends the program, so the join is required.
    // Where the constructor did the work in place, worker_ holds no thread and is skipped.
    if (worker_.joinable()) worker_.join();
}

}  // namespace ts
