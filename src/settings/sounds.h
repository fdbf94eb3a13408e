#pragma once
// The scene's sound switch: the stored "Sound" setting turns the listener and the scene's sound
// group on or off.
#include "platform/audio/audio_source.h"

namespace ts {

class Sounds : public Component {
  public:
    Ref<AudioListener> audioListener;
    Ref<SceneObject> allSounds;
    Ref<SceneObject> backgroundSounds;
    Ref<SceneObject> fxSounds;

    void Start() override { SetAudioListener(); }
    void SetAudioListener();
    // Pausing silences the game and resuming restores the stored setting: a paused game that
    // still hums is not what a player expects.
    void SoundOn();
    void SoundOff();
    void SetBackgroundSound() {}
    void SetSoundEffects() {}
};

// The level's game manager holds one; it has nothing to do.
class SoundManager : public Component {};

void registerSoundsComponents();

}  // namespace ts
