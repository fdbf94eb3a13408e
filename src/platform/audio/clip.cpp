/*
 * Turns WAV data into float samples at kAudioRate and supplies silence when that fails.
 * loadWavClip() reads the file and passes its bytes to decodeWav(), which walks the chunks, checks
 * the format, converts each sample and resamples the result. The decoder reports problems only
 * through its error string; the loader does the logging.
 */
#include "platform/audio/clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

#include "platform/core/log.h"

namespace ts {
namespace {

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters.
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Relies on decodeWav() having checked the bit depth: any integer depth not listed is read as 32
// bit, and any float depth but 32 as 64 bit.
float decodeSample(const uint8_t* p, bool isFloat, int bits) {
    if (isFloat) {
        double v;
        if (bits == 32) {
            float f;
            std::memcpy(&f, p, 4);
            v = f;
        } else {
            std::memcpy(&v, p, 8);
        }
        // Float files may carry overs or garbage; the mixer relies on clips staying in range.
        if (!std::isfinite(v)) return 0.0f;
        return static_cast<float>(std::clamp(v, -1.0, 1.0));
    }
    switch (bits) {
        case 8:
            // 8-bit WAV samples are unsigned with 128 as silence: 0 becomes -1 and 255 becomes
            // 127/128.
            return (static_cast<int>(p[0]) - 128) / 128.0f;
        case 16:
            return static_cast<int16_t>(le16(p)) / 32768.0f;
        case 24: {
            // Shift into the top of a 32-bit word so the sign extends.
            const uint32_t raw = (static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                 (static_cast<uint32_t>(p[2]) << 24);
            // Bytes FF FF FF give 0xFFFFFF00, which is -256 as a signed word, so the result is
            // -256 / 2^31, the smallest negative 24-bit step.
            return static_cast<float>(static_cast<int32_t>(raw) / 2147483648.0);
        }
        default:
            return static_cast<float>(static_cast<int32_t>(le32(p)) / 2147483648.0);
    }
}

}  // namespace

std::vector<float> resample(std::span<const float> in, int channels, int fromRate, int toRate) {
    if (fromRate == toRate || channels <= 0 || in.empty()) return {in.begin(), in.end()};
    const size_t inFrames = in.size() / channels;
    const double ratio = static_cast<double>(toRate) / fromRate;
    // One second at 44100 Hz, 44100 frames, becomes 48000 frames.
    const size_t outFrames = static_cast<size_t>(std::llround(inFrames * ratio));
    // Cut off below the lower of the two Nyquist limits so downsampling does not alias.
    const double cutoff = std::min(1.0, ratio);
    constexpr double kZeroCrossings = 16.0;
    // Downsampling lowers the cutoff and stretches the kernel to match. From 96000 to 48000 the
    // cutoff is 0.5, so the kernel reaches 32 input frames to each side instead of 16.
    const double halfWidth = kZeroCrossings / cutoff;
    std::vector<float> out(outFrames * channels, 0.0f);
    for (size_t j = 0; j < outFrames; ++j) {
        // Position of output frame j in input frames: going from 24000 to 48000, frame 3 falls at
        // 1.5, midway between two inputs.
        const double x = j / ratio;
        // The range is cut to the frames that exist, so whatever lies beyond either end counts as
        // silence.
        const long first = std::max(0L, static_cast<long>(std::floor(x - halfWidth)) + 1);
        const long last =
            std::min(static_cast<long>(inFrames) - 1, static_cast<long>(std::floor(x + halfWidth)));
        double acc[2] = {0.0, 0.0};
        for (long i = first; i <= last; ++i) {
            const double t = i - x;
            const double u = t / halfWidth;
            // Blackman window: 1 at the centre and 0.42 - 0.5 + 0.08 = 0 at the edges, so the
            // kernel ends without a step.
            const double window =
                0.42 + 0.5 * std::cos(std::numbers::pi * u) + 0.08 * std::cos(2 * std::numbers::pi * u);
            const double arg = std::numbers::pi * cutoff * t;
            // At the centre sin(arg) / arg would be 0 / 0; its limit is 1.
            const double sinc = std::abs(arg) < 1e-9 ? 1.0 : std::sin(arg) / arg;
            // The cutoff factor keeps the weights summing to about 1 when the kernel is stretched,
            // so loudness does not change with the ratio.
            const double w = cutoff * sinc * window;
            for (int c = 0; c < channels && c < 2; ++c) acc[c] += w * in[i * channels + c];
        }
        // The filter can overshoot near sharp edges, so results are clamped back into range.
        for (int c = 0; c < channels && c < 2; ++c)
            out[j * channels + c] = static_cast<float>(std::clamp(acc[c], -1.0, 1.0));
    }
    return out;
}

std::optional<AudioClip> decodeWav(std::span<const uint8_t> bytes, std::string& error) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF/WAVE file";
        return std::nullopt;
    }
    bool haveFormat = false;
    uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    size_t pos = 12;
    // Only collects the format fields and the data position. Most checks wait until after the
    // loop, so the two chunks may come in either order, and unknown chunks are skipped.
    while (pos + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + pos;
        const size_t size = le32(chunk + 4);
        const size_t avail = bytes.size() - pos - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || size > avail) {
                error = "bad format chunk";
                return std::nullopt;
            }
            format = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate = le32(chunk + 12);
            blockAlign = le16(chunk + 20);
            bits = le16(chunk + 22);
            if (format == kFormatExtensible) {
                // The sub-format GUID starts 24 bytes into the chunk body and takes 16, hence at
                // least 40.
                if (size < 40) {
                    error = "bad format chunk";
                    return std::nullopt;
                }
                format = le16(chunk + 8 + 24);  // first two bytes of the sub-format GUID
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataSize = std::min(size, avail);  // some writers never patch the size of a stream
        }
        // The chunk claims more bytes than are left, so no further header can follow it.
        if (size > avail) break;
        // Chunks are padded to even length: one of 5 bytes moves pos on by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    if (!haveFormat) {
        error = "no format chunk";
        return std::nullopt;
    }
    const bool isFloat = format == kFormatFloat;
    const bool supportedBits =
        isFloat ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if ((format != kFormatPcm && !isFloat) || !supportedBits) {
        error =
            "unsupported encoding (format " + std::to_string(format) + ", " + std::to_string(bits) + " bit)";
        return std::nullopt;
    }
    if (channels != 1 && channels != 2) {
        error = "unsupported channel count " + std::to_string(channels);
        return std::nullopt;
    }
    if (rate < 1000 || rate > 384000) {
        error = "unsupported sample rate " + std::to_string(rate);
        return std::nullopt;
    }
    const size_t bytesPerSample = bits / 8;
    // Ensures samples are tightly packed, which the indexing by bytesPerSample below depends on.
    // 24-bit stereo must have 2 * 3 = 6 bytes per frame.
    if (blockAlign != channels * bytesPerSample) {
        error = "bad block alignment";
        return std::nullopt;
    }
    if (!data) {
        error = "no data chunk";
        return std::nullopt;
    }
    // A partial last frame is dropped: 1003 bytes at 4 per frame give 250 frames, so decoding
    // stays inside the data.
    const size_t frames = dataSize / blockAlign;
    if (frames == 0) {
        error = "no samples";
        return std::nullopt;
    }
    std::vector<float> pcm(frames * channels);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = decodeSample(data + i * bytesPerSample, isFloat, bits);

    AudioClip clip;
    clip.channels = channels;
    clip.samples = resample(pcm, channels, static_cast<int>(rate), kAudioRate);
    return clip;
}

ClipPtr silentClip(std::string name) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    // 4800 zeros. Being non-empty, the clip is accepted by AudioMixer::play() and ends like any
    // other sound.
    clip->samples.assign(kAudioRate / 10, 0.0f);
    return clip;
}

ClipPtr loadWavClip(const std::filesystem::path& path) {
    std::string error;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open file";
    } else {
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (auto clip = decodeWav(bytes, error)) {
            clip->name = path.filename().string();
            return std::make_shared<AudioClip>(std::move(*clip));
        }
    }
    logLine("Cannot load sound " + path.string() + ": " + error);
    return silentClip(path.filename().string());
}

}  // namespace ts
