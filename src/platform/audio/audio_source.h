#pragma once
// Sound sources and the audio listener as components, on the engine's mixer.
#include <string>

#include "platform/audio/mixer.h"
#include "platform/core/object.h"

namespace ts {

// A clip named by a built-in sound ("engine", "click", ...) or a WAV file under data/sounds/.
// Unknown names log once and stand in as silence.
ClipPtr findClip(const std::string& name);

class AudioSource : public Component {
  public:
    std::string clip;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool playOnEnable = false;  // starts every time the component or its object is enabled

    void Play();
    void Stop();
    void PlayOneShot(const std::string& clipName, float volumeScale = 1.0f);
    bool isPlaying() const;
    // Field changes reach a playing voice through these.
    void setVolume(float v);
    void setPitch(float p);
    void setLoop(bool on);

    void OnEnable() override;
    void OnDisable() override;

  private:
    VoiceHandle voice_;
};

// Plays the source a reference names, when it names one.
inline void playIfSet(const Ref<AudioSource>& source) {
    if (AudioSource* s = source.get()) s->Play();
}

// Sound is heard only while at least one listener is enabled.
class AudioListener : public Component {
  public:
    void OnEnable() override;
    void OnDisable() override;
    static int enabledCount();
};

void registerAudioComponents();

}  // namespace ts
