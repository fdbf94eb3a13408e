#pragma once
// A recorded run of a level: where it started (scene, level, the stored preferences and vehicle
// file, the random generator, the clock, the input held) and, frame by frame, the frame's length and
// what the window or a script fed to the input before it. The simulation is deterministic, so that
// is the whole run: played back, it ends bit for bit where the run ended. A run the autopilot drove
// is marked so, and the autopilot drives its playback again.
//
// The file is binary and small (a minute of driving is a few KB): a magic line, the format number,
// the game version, the header, the frames, and a CRC-32 of all that.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/input/input.h"
#include "platform/prefs/prefs.h"

namespace ts {

inline constexpr std::string_view kReplayExtension = ".tsreplay";

// How a run ended; Abandoned when the player left the level before it ended.
enum class RunResult : std::uint8_t { Abandoned = 0, Complete = 1, Fail = 2, TimeUp = 3 };
std::string_view runResultName(RunResult r);

struct ReplayFrame {
    float dt = 0.0f;                 // real seconds passed to the frame
    std::vector<InputRecord> input;  // fed before it, in order
    bool operator==(const ReplayFrame&) const = default;
};

// The engine clock at the start, as much of it as the game reads.
struct ReplayClock {
    float timeScale = 1.0f;
    double time = 0.0, unscaledTime = 0.0;
    float fixedDeltaTime = 0.02f, maximumDeltaTime = 1.0f / 3.0f;
    float deltaTime = 0.0f, unscaledDeltaTime = 0.0f;  // of the frame the scene started in
    std::int64_t frameCount = 0;
    bool operator==(const ReplayClock&) const = default;
};

struct Replay {
    std::string version;  // the game version that recorded it
    std::string scene;    // the play scene
    std::string mode;     // stored "Mode" at the start
    std::int32_t level = 0;
    // The autopilot drove it: added before the first frame (-1) or at the end of that frame.
    std::optional<std::int32_t> autopilotFrame;
    std::array<std::uint32_t, 4> random{};
    ReplayClock clock;
    std::vector<PreferenceStore::Entry> prefs;
    std::optional<std::vector<std::uint8_t>> vehicleFile;  // none when the run had no vehicle file
    std::vector<InputRecord> resting;                      // input held when the scene started
    std::vector<ReplayFrame> frames;
    // How it ended, to check a playback against and to pick the best run.
    RunResult result = RunResult::Abandoned;
    std::int32_t timeTaken = 0;  // whole seconds, as the results count them
    glm::vec3 position{0.0f};    // the player's vehicle at the end
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool operator==(const Replay&) const = default;
};

std::vector<std::uint8_t> encodeReplay(const Replay& replay);

struct ReplayRead {
    std::optional<Replay> replay;
    std::string error;  // why not, when there is none
};
// Refuses anything that is not a whole replay of this game version, with the reason.
ReplayRead decodeReplay(std::span<const std::uint8_t> bytes, std::string_view gameVersion);

// CRC-32 (IEEE), as the file ends with; the ghost tracks beside replays end with it too.
std::uint32_t replayCrc32(std::span<const std::uint8_t> bytes);

// The version replays are recorded with and accepted from.
std::string_view replayGameVersion();

}  // namespace ts
