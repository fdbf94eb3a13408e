/*
 * Opens the default SDL output and lets its audio thread pull stereo float frames out of the
 * mixer. open() hands the mixer's clock to the device and close() hands it back, so voices are
 * moved by one clock at a time. device_ doubles as the open flag, with 0 meaning closed.
 */
#include "platform/audio/audio_device.h"

#include <SDL.h>

#include "platform/audio/mixer.h"
#include "platform/device/sdl.h"
#include "platform/core/log.h"

namespace ts {



AudioDevice::AudioDevice(AudioMixer& mixer) : mixer_(mixer) {}

AudioDevice::~AudioDevice() {
    close();
}

bool AudioDevice::open() {
    if (device_) return true;
    if (!initSdlSubsystem(SDL_INIT_AUDIO)) {
        logLine(std::string("Audio off: ") + SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kAudioRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;  // ~21 ms: low enough for UI clicks, roomy enough for a busy main thread
    want.callback = &AudioDevice::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        logLine(std::string("Audio off: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL opens devices paused, so switching here stops advance() from moving voices before the
    // first callback can run.
    mixer_.setDeviceClock(true);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioDevice::close() {
    if (!device_) return;
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
    mixer_.setDeviceClock(false);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string AudioDevice::driver() const {
    const char* name = device_ ? SDL_GetCurrentAudioDriver() : nullptr;
    return name ? name : "";
}

void AudioDevice::callback(void* self, uint8_t* stream, int bytes) {
    auto* device = static_cast<AudioDevice*>(self);
    // One frame is two floats, 8 bytes, so a buffer of 8192 bytes asks for 1024 frames.
    device->mixer_.mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

}  // namespace ts
