/*
 * Connects sound components to the engine's mixer. A source turns its clip name into cached,
 * shared samples, starts a voice and keeps the handle, through which later stops and field changes
 * reach that voice. Listeners share one count, and the mixer is muted when it falls back to zero.
 */
#include "platform/audio/audio_source.h"

#include <unordered_map>

#include "platform/audio/synth.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/data/reflect.h"

namespace ts {

ClipPtr findClip(const std::string& name) {
    static std::unordered_map<std::string, ClipPtr> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    ClipPtr clip = builtinClip(name);
    if (!clip) {
        // File names stay inside the sounds folder.
        if (name.find("..") != std::string::npos || (!name.empty() && name[0] == '/')) {
            logLine("Cannot load sound " + name + ": not a name under data/sounds");
            clip = silentClip(name);
        } else {
            clip = loadWavClip(gameDataFolder() / "sounds" / name);  // logs and stands in when missing
        }
    }
    cache.emplace(name, clip);
    return clip;
}

namespace {
AudioMixer& mixer() {
    return Engine::current().audio();
}
int g_listeners = 0;
}  // namespace

void AudioSource::Play() {
    // The old voice fades out while the new one starts, and its handle is then overwritten.
    if (voice_) mixer().stop(voice_);
    voice_ = clip.empty() ? VoiceHandle{} : mixer().play(findClip(clip), volume, pitch, loop);
}

void AudioSource::Stop() {
    mixer().stop(voice_);
    voice_ = {};
}

void AudioSource::PlayOneShot(const std::string& clipName, float volumeScale) {
    // The handle is dropped, so one-shots can overlap, and Stop() or setVolume() on this source
    // does not reach them.
    mixer().play(findClip(clipName), volume * volumeScale, pitch, false);
}

bool AudioSource::isPlaying() const {
    return Engine::exists() && mixer().isPlaying(voice_);
}

void AudioSource::setVolume(float v) {
    volume = v;
    mixer().setVolume(voice_, v);
}
void AudioSource::setPitch(float p) {
    pitch = p;
    mixer().setPitch(voice_, p);
}
void AudioSource::setLoop(bool on) {
    loop = on;
    mixer().setLoop(voice_, on);
}

void AudioSource::OnEnable() {
    if (playOnEnable) Play();
}

void AudioSource::OnDisable() {
    // During teardown the engine may already be gone, and mixer() needs a current one.
    if (Engine::exists()) Stop();
}

void AudioListener::OnEnable() {
    // Only the step from 0 to 1 unmutes. With two listeners enabled, disabling one leaves the
    // count at 1 and the sound on.
    if (++g_listeners == 1) mixer().setMuted(false);
}

void AudioListener::OnDisable() {
    if (--g_listeners == 0 && Engine::exists()) mixer().setMuted(true);
}

int AudioListener::enabledCount() {
    return g_listeners;
}

void registerAudioComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<AudioSource>("AudioSource")
        .field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("pitch", &AudioSource::pitch)
        .field("loop", &AudioSource::loop)
        .field("playOnEnable", &AudioSource::playOnEnable)
        .method("Play", &AudioSource::Play)
        .method("Stop", &AudioSource::Stop);
    reg.add<AudioListener>("AudioListener");
}

}  // namespace ts
