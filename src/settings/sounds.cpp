/*
 * Carries the stored sound switch over to the scene and controls the engine's mute.
 * SetAudioListener switches the listener and the sounds' object together from the store, while
 * SoundOn and SoundOff change the mute alone and store nothing.
 */
#include "settings/sounds.h"

#include "platform/core/engine.h"
#include "platform/data/reflect.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"

namespace ts {

void Sounds::SetAudioListener() {
    const bool on = prefs().getInt(keys::Sound, 0) == 1;
    if (AudioListener* l = audioListener.get()) l->setEnabled(on);
    if (SceneObject* s = allSounds.get()) s->SetActive(on);
}

void Sounds::SoundOn() {
    // Leaves the mute as it is unless the stored switch is 1; even then the audio is muted if no
    // listener is enabled.
    if (prefs().getInt(keys::Sound, 0) == 1)
        Engine::current().audio().setMuted(AudioListener::enabledCount() == 0);
}

void Sounds::SoundOff() {
    Engine::current().audio().setMuted(true);
}

void registerSoundsComponents() {
    ComponentRegistry::global()
        .add<Sounds>("Sounds")
        .field("audioListener", &Sounds::audioListener)
        .field("allSounds", &Sounds::allSounds)
        .field("backgroundSounds", &Sounds::backgroundSounds)
        .field("fxSounds", &Sounds::fxSounds)
        .method("SetAudioListener", &Sounds::SetAudioListener)
        .method("SoundOn", &Sounds::SoundOn)
        .method("SoundOff", &Sounds::SoundOff)
        .method("SetBackgroundSound", &Sounds::SetBackgroundSound)
        .method("SetSoundEffects", &Sounds::SetSoundEffects);
    ComponentRegistry::global().add<SoundManager>("SoundManager");
}

}  // namespace ts
