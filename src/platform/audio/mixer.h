#pragma once
// The game's mixer: voices playing clips, rendered to interleaved stereo float at kAudioRate.
//
// Clock. Voices move on in one of two ways, never both:
//   - device mode (an AudioDevice opened and called setDeviceClock(true)): the device's audio
//     thread pulls mix(), and that is the clock; advance() then only releases finished voices;
//   - headless (no device, or it failed to open): nothing pulls mix(), so advance(seconds) is the
//     clock and ends voices on time with the same arithmetic mix() uses.
// The game calls advance(unscaled frame seconds) every frame either way and need not know which.
//
// Threads. Control calls come from the main thread, mix() from the audio thread. One mutex guards
// all voice state; mix() takes it per 256-frame block, so a control call waits at most one block's
// work (tens of microseconds). The audio thread never frees a clip: a finished voice keeps its clip
// until the main thread next plays or advances.
//
// How a sound source component maps onto this:
//   - enable / play-on-awake / Play(): handle = mixer.play(clip, volume, pitch, loop); keep handle;
//   - disable, deactivation (a sound group switched off) or Stop(): mixer.stop(handle);
//   - volume, pitch, loop fields: setVolume / setPitch / setLoop on the handle every time they change
//     (a stale handle ignores them, so no guard is needed);
//   - isPlaying: mixer.isPlaying(handle) — false after a one-shot ran out or was stopped;
//   - audio listener enabled / disabled: mixer.setMuted(!enabled). Muted voices keep running
//     silently, as they do behind a disabled listener.
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio/clip.h"

namespace ts {

// Index + generation: once its voice ends or is reused, a handle quietly does nothing.
struct VoiceHandle {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0 is never issued
    explicit operator bool() const { return generation != 0; }
    friend bool operator==(VoiceHandle, VoiceHandle) = default;
};

class AudioMixer {
  public:
    static constexpr int kDefaultVoices = 64;
    // Volume changes, stops and mute slide over this long instead of stepping (no zipper clicks).
    static constexpr int kRampFrames = kAudioRate / 200;
    // Sums below the knee pass untouched; above it they bend smoothly towards the ceiling, which
    // sits under 1 because float tanh reaches 1 exactly for loud enough input.
    static constexpr float kLimiterKnee = 0.8f;
    static constexpr float kLimiterCeiling = 0.98f;
    static constexpr float kMaxPitch = 8.0f;

    explicit AudioMixer(int maxVoices = kDefaultVoices);
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Volume is clamped to [0, 1] and pitch (playback rate) to [0, kMaxPitch]; pitch 0 holds still.
    // Returns a null handle for a null or empty clip, or when every voice is busy.
    VoiceHandle play(ClipPtr clip, float volume = 1.0f, float pitch = 1.0f, bool loop = false);
    void stop(VoiceHandle voice);  // fades out over kRampFrames; isPlaying is false at once
    bool isPlaying(VoiceHandle voice) const;
    void setVolume(VoiceHandle voice, float volume);
    void setPitch(VoiceHandle voice, float pitch);
    // Turning loop off lets the voice run to the clip's end and stop there.
    void setLoop(VoiceHandle voice, bool loop);
    // -1 hard left .. 1 hard right; the far side fades, the near one keeps its level, so 0 (where
    // every voice starts) leaves both sides as they were.
    void setPan(VoiceHandle voice, float pan);
    void stopAll();
    int playingCount() const;

    void setMuted(bool muted);
    bool muted() const;
    void setMasterVolume(float volume);
    float masterVolume() const;

    // Renders and moves time on by `frames`. Overwrites stereoOut[0 .. 2 * frames).
    void mix(float* stereoOut, int frames);
    // Headless clock; see above.
    void advance(double seconds);

    void setDeviceClock(bool deviceDriven);
    bool deviceClock() const;

  private:
    enum class State : uint8_t { Free, Playing, Releasing };
    struct Voice {
        ClipPtr clip;
        uint32_t generation = 0;
        State state = State::Free;
        bool loop = false;
        double position = 0;  // in clip frames
        float pitch = 1;
        float pan = 0;
        float gain = 0;  // current, slides towards target
        float target = 0;
    };

    Voice* find(VoiceHandle voice);
    const Voice* find(VoiceHandle voice) const;
    void releaseFinishedClips();
    void snapMasterWhenIdle();
    template <int Channels>
    void renderVoice(Voice& v, float* out, int frames);

    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    bool muted_ = false;
    bool deviceClock_ = false;
    float masterVolume_ = 1;
    float masterGain_ = 1;  // current, slides towards the muted/volume target
};

// The limiter's curve, for tests and tools: identity up to the knee, then a tanh bend to the ceiling.
float softLimit(float x);

}  // namespace ts
