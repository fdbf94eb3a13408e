#pragma once
// The sound card end of the mixer (SDL2; only in the device library). With no usable output the
// game stays silent, says so in one log line, and the mixer keeps time on advance().
#include <cstdint>
#include <string>

namespace ts {

class AudioMixer;

class AudioDevice {
  public:
    // The mixer must outlive the device (or the device be closed first).
    explicit AudioDevice(AudioMixer& mixer);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Opens the default output at 48 kHz stereo float (SDL converts if the hardware differs) and
    // starts pulling. Returns false, after one log line, when audio is unavailable.
    bool open();
    void close();
    bool isOpen() const { return device_ != 0; }
    // Name of the SDL driver in use ("pulseaudio", "dummy", ...), empty when closed.
    std::string driver() const;

  private:
    static void callback(void* self, uint8_t* stream, int bytes);

    AudioMixer& mixer_;
    uint32_t device_ = 0;
};

}  // namespace ts
