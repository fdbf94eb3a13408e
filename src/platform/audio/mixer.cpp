/*
 * Plays clips on a fixed pool of voices and sums them into stereo blocks. Control calls look a
 * voice up by its handle and change its state or targets under the mutex; mix() slides the gains
 * towards those targets, adds up the voices, then applies master gain and limiter. A voice goes
 * from Free to Playing and back, passing through Releasing when stopped. Its clip pointer outlives
 * the sound until releaseFinishedClips() drops it.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace ts {
namespace {

constexpr int kBlockFrames = 256;
constexpr float kSlewPerFrame = 1.0f / AudioMixer::kRampFrames;

// Lands exactly on the target instead of stepping past it; renderVoice() needs that for its test
// against zero gain.
float slide(float current, float target) {
    if (current < target) return std::min(target, current + kSlewPerFrame);
    return std::max(target, current - kSlewPerFrame);
}

float clampVolume(float v) {
    // std::clamp would let a NaN through, and one NaN gain would spoil the whole sum.
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}
float clampPitch(float p) {
    return std::isfinite(p) ? std::clamp(p, 0.0f, AudioMixer::kMaxPitch) : 1.0f;
}

}  // namespace

float softLimit(float x) {
    const float a = std::abs(x);
    if (a <= AudioMixer::kLimiterKnee) return x;
    constexpr float room = AudioMixer::kLimiterCeiling - AudioMixer::kLimiterKnee;
    // tanh has slope 1 at zero, so the curve leaves the knee without a kink. With room 0.18, an
    // input of 1.0 gives 0.8 + 0.18 * tanh(0.2 / 0.18), about 0.945.
    return std::copysign(AudioMixer::kLimiterKnee + room * std::tanh((a - AudioMixer::kLimiterKnee) / room),
                         x);
}

AudioMixer::AudioMixer(int maxVoices) : voices_(std::max(1, maxVoices)) {}

// Call with the mutex held. A releasing voice is not found either, so no setter can raise the
// target of a sound that is fading out.
AudioMixer::Voice* AudioMixer::find(VoiceHandle h) {
    if (!h || h.index >= voices_.size()) return nullptr;
    Voice& v = voices_[h.index];
    return v.generation == h.generation && v.state == State::Playing ? &v : nullptr;
}

const AudioMixer::Voice* AudioMixer::find(VoiceHandle h) const {
    return const_cast<AudioMixer*>(this)->find(h);
}

// Call with the mutex held, and not from mix(): dropping the last reference frees the samples,
// which the audio thread must not do.
void AudioMixer::releaseFinishedClips() {
    for (Voice& v : voices_)
        if (v.state == State::Free) v.clip.reset();
}

VoiceHandle AudioMixer::play(ClipPtr clip, float volume, float pitch, bool loop) {
    if (!clip || clip->frames() == 0) return {};
    std::lock_guard lock(mutex_);
    releaseFinishedClips();
    for (uint32_t i = 0; i < voices_.size(); ++i) {
        Voice& v = voices_[i];
        if (v.state != State::Free) continue;
        // The new generation makes older handles to this slot stale. On wrap-around 0 is skipped,
        // because it marks the null handle.
        if (++v.generation == 0) v.generation = 1;
        v.clip = std::move(clip);
        v.state = State::Playing;
        v.loop = loop;
        v.position = 0;
        v.pitch = clampPitch(pitch);
        v.pan = 0;
        v.target = v.gain = clampVolume(volume);  // no ramp in: clips start on silence themselves
        return {i, v.generation};
    }
    return {};
}

void AudioMixer::stop(VoiceHandle h) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(h)) {
        v->state = State::Releasing;
        v->target = 0;
    }
}

bool AudioMixer::isPlaying(VoiceHandle h) const {
    std::lock_guard lock(mutex_);
    return find(h) != nullptr;
}

void AudioMixer::setVolume(VoiceHandle h, float volume) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(h)) v->target = clampVolume(volume);
}

void AudioMixer::setPitch(VoiceHandle h, float pitch) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(h)) v->pitch = clampPitch(pitch);
}

void AudioMixer::setLoop(VoiceHandle h, bool loop) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(h)) v->loop = loop;
}

void AudioMixer::setPan(VoiceHandle h, float pan) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(h)) v->pan = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
}

void AudioMixer::stopAll() {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        if (v.state == State::Playing) v.state = State::Releasing;
        v.target = 0;
    }
    releaseFinishedClips();
}

int AudioMixer::playingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(voices_.begin(), voices_.end(),
                                          [](const Voice& v) { return v.state == State::Playing; }));
}

// Call with the mutex held.
void AudioMixer::snapMasterWhenIdle() {
    // Only a sounding mix needs the slide; a mute set before anything plays must hold from frame 0.
    if (std::all_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.state == State::Free; }))
        masterGain_ = muted_ ? 0.0f : masterVolume_;
}

void AudioMixer::setMuted(bool muted) {
    std::lock_guard lock(mutex_);
    muted_ = muted;
    snapMasterWhenIdle();
}
bool AudioMixer::muted() const {
    std::lock_guard lock(mutex_);
    return muted_;
}
void AudioMixer::setMasterVolume(float volume) {
    std::lock_guard lock(mutex_);
    masterVolume_ = clampVolume(volume);
    snapMasterWhenIdle();
}
float AudioMixer::masterVolume() const {
    std::lock_guard lock(mutex_);
    return masterVolume_;
}
void AudioMixer::setDeviceClock(bool deviceDriven) {
    std::lock_guard lock(mutex_);
    deviceClock_ = deviceDriven;
}
bool AudioMixer::deviceClock() const {
    std::lock_guard lock(mutex_);
    return deviceClock_;
}

template <int Channels>
void AudioMixer::renderVoice(Voice& v, float* out, int frames) {
    const float* data = v.clip->samples.data();
    const int length = v.clip->frames();
    const double end = length;
    // At pan 0.5 the left side is scaled by 0.5 and the right stays at 1.
    const float side[2] = {std::min(1.0f, 1.0f - v.pan), std::min(1.0f, 1.0f + v.pan)};
    for (int f = 0; f < frames; ++f) {
        // position is below the clip's length at the top of each pass, so i is a valid frame.
        // Position 10.25 blends three quarters of frame 10 with a quarter of frame 11.
        const int i = static_cast<int>(v.position);
        const float frac = static_cast<float>(v.position - i);
        // The frame after the last is the first for a loop, silence for a one-shot.
        const int next = i + 1 < length ? i + 1 : (v.loop ? 0 : -1);
        v.gain = slide(v.gain, v.target);
        for (int c = 0; c < 2; ++c) {
            const int ch = Channels == 2 ? c : 0;
            const float s0 = data[i * Channels + ch];
            const float s1 = next >= 0 ? data[next * Channels + ch] : 0.0f;
            out[2 * f + c] += (s0 + (s1 - s0) * frac) * v.gain * side[c];
        }
        // Frees the slot only once the fade has reached silence; the clip pointer stays for the
        // main thread to drop.
        if (v.state == State::Releasing && v.gain == 0.0f) {
            v.state = State::Free;
            return;
        }
        v.position += v.pitch;
        if (v.position >= end) {
            if (!v.loop) {
                v.state = State::Free;
                return;
            }
            // Keeps the overshoot so the loop stays in time: in a 100-frame clip, 101.5 becomes
            // 1.5. It also covers steps longer than the clip.
            v.position = std::fmod(v.position, end);
        }
    }
}

void AudioMixer::mix(float* stereoOut, int frames) {
    for (int done = 0; done < frames;) {
        const int n = std::min(kBlockFrames, frames - done);
        float* out = stereoOut + 2 * done;
        std::fill(out, out + 2 * n, 0.0f);
        {
            std::lock_guard lock(mutex_);
            for (Voice& v : voices_) {
                if (v.state == State::Free) continue;
                if (v.clip->channels == 2)
                    renderVoice<2>(v, out, n);
                else
                    renderVoice<1>(v, out, n);
            }
            // Read once per block, so a mute or volume change starts its slide at a block
            // boundary.
            const float masterTarget = muted_ ? 0.0f : masterVolume_;
            for (int f = 0; f < n; ++f) {
                masterGain_ = slide(masterGain_, masterTarget);
                out[2 * f] = softLimit(out[2 * f] * masterGain_);
                out[2 * f + 1] = softLimit(out[2 * f + 1] * masterGain_);
            }
        }
        done += n;
    }
}

void AudioMixer::advance(double seconds) {
    std::lock_guard lock(mutex_);
    if (!deviceClock_ && seconds > 0) {
        // Nothing is being rendered, so gains jump to their targets and releasing voices end at
        // once instead of fading.
        masterGain_ = muted_ ? 0.0f : masterVolume_;
        for (Voice& v : voices_) {
            if (v.state == State::Free) continue;
            v.gain = v.target;
            if (v.state == State::Releasing) {
                v.state = State::Free;
                continue;
            }
            // Same steps as mix(): a voice ends once its position reaches the clip's end.
            v.position += seconds * kAudioRate * v.pitch;
            // A 60th of a second at pitch 2 has moved the position by 800 * 2 = 1600 frames.
            const double end = v.clip->frames();
            if (v.position >= end) {
                if (v.loop)
                    v.position = std::fmod(v.position, end);
                else
                    v.state = State::Free;
            }
        }
    }
    // Runs in device mode as well, where it lets go of clips whose voices mix() has ended.
    releaseFinishedClips();
}

}  // namespace ts
