#pragma once
// A ghost's pose track: where a car was, sampled at a modest rate over a run, so that a later run can
// show a see-through copy driving it again. Kept beside a level's best replay and shipped for the
// autopilot's par runs; the replay itself stays inputs only.
//
// The file is binary and small (a minute of a four-wheeled car is some 45 KB): a magic line, the
// format number, the sample interval, the wheel count and the samples, then a CRC-32 of all that.
// Positions of the body are floats; rotations and the wheels' places in the car's frame are 16-bit.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace ts {

inline constexpr std::string_view kGhostExtension = ".tsghost";

struct GhostPose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

struct GhostTrack {
    static constexpr std::size_t kMaxWheels = 8;
    static constexpr std::size_t kMaxSamples = 36000;  // an hour at ten a second

    float interval = 0.1f;  // game seconds between samples
    std::size_t wheelCount = 0;
    std::vector<GhostPose> body;
    std::vector<GhostPose> wheels;  // wheelCount a sample, each in the car's own frame

    float duration() const;
    // Clamped into the track, interpolated between samples.
    GhostPose bodyAt(float seconds) const;
    GhostPose wheelAt(float seconds, std::size_t wheel) const;
};

std::vector<std::uint8_t> encodeGhost(const GhostTrack& track);

struct GhostRead {
    std::optional<GhostTrack> track;
    std::string error;  // why not, when there is none
};
// Refuses anything that is not a whole, sane ghost track, with the reason.
GhostRead decodeGhost(std::span<const std::uint8_t> bytes);

// The track in `path`; nothing when there is no such file, and nothing with one log line when the
// file is damaged or not a ghost.
std::optional<GhostTrack> loadGhostFile(const std::filesystem::path& path);

}  // namespace ts
