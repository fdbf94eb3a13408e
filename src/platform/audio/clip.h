#pragma once
// Sound clips: float PCM at the mixer's rate, interleaved when stereo.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ts {

inline constexpr int kAudioRate = 48000;

struct AudioClip {
    std::string name;
    int channels = 1;            // 1 or 2
    std::vector<float> samples;  // frames * channels, interleaved, at kAudioRate
    bool loopable = false;       // made to repeat: its last frame runs on into its first

    int frames() const { return channels > 0 ? static_cast<int>(samples.size()) / channels : 0; }
    double seconds() const { return static_cast<double>(frames()) / kAudioRate; }
    // Channel 0 or 1 of a frame; mono clips answer the same for both.
    float at(int frame, int channel) const {
        return samples[frame * channels + (channels == 2 ? channel : 0)];
    }
};

using ClipPtr = std::shared_ptr<const AudioClip>;

// Decodes a RIFF/WAVE image: integer PCM (8, 16, 24 or 32 bit) or float (32 or 64 bit), mono or
// stereo, any rate from 1 kHz to 384 kHz, resampled to kAudioRate. On failure returns nothing and
// sets `error` to a short reason.
std::optional<AudioClip> decodeWav(std::span<const uint8_t> bytes, std::string& error);

// Loads a WAV file. A missing or bad file writes one log line naming the path and yields a short
// silent clip, so a sound source with a broken file plays nothing rather than failing.
ClipPtr loadWavClip(const std::filesystem::path& path);

// A tenth of a second of mono silence.
ClipPtr silentClip(std::string name = "silence");

// Band-limited rate conversion of interleaved frames (windowed sinc).
std::vector<float> resample(std::span<const float> in, int channels, int fromRate, int toRate);

}  // namespace ts
