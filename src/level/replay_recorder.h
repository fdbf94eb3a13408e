#pragma once
// Records every run of a level as a Replay, plays one back, and keeps them in the data folder.
//
// A run starts when a play scene (one with a GameManager) starts and ends with the level's result,
// or abandoned with the next scene change. Only what comes from outside the game is recorded: what
// the window or a script feeds to the input between frames, and each frame's length. What the game
// feeds itself during a frame (the autopilot's taps) it feeds again in the playback.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "platform/core/engine.h"
#include "progress/replay.h"

namespace ts {

// Where replays are kept: "replays" in the data folder. The last `kKeptRuns` runs are kept as
// "run-NNNNNN.tsreplay", and the best completed run of each level (least time, then the earlier) as
// "best-<mode>-<level>.tsreplay", with the track its ghost drives as "best-<mode>-<level>.tsghost".
// Files are written on a thread of their own, each crash-safe, so a frame never waits for the disk.
class ReplayStore {
  public:
    static constexpr int kKeptRuns = 20;

    explicit ReplayStore(std::filesystem::path folder);
    ~ReplayStore();  // writes what is still queued
    ReplayStore(const ReplayStore&) = delete;
    ReplayStore& operator=(const ReplayStore&) = delete;

    static std::filesystem::path defaultFolder();

    // `ghost`: the run's encoded ghost track, kept beside it when it is the new best; a best without
    // one drops the ghost of the best before.
    void save(const Replay& replay, std::span<const std::uint8_t> ghost = {});
    // Waits until everything handed over is written.
    void flush();
    // The reason the last failed write failed; empty when all went well.
    std::string lastProblem() const;

    std::filesystem::path bestFile(const std::string& mode, int level) const;

  private:
    struct Job {
        std::filesystem::path path;
        std::vector<std::uint8_t> bytes;
        bool prune = false;   // a run: drop the oldest beyond kKeptRuns once written
        bool remove = false;  // the file goes instead
    };
    void work();
    void write(const Job& job);  // on the worker, or in place without one
    void prune();

    std::filesystem::path folder_;
    int nextRun_ = 1;
    std::map<std::string, std::int32_t> bestTimes_;  // "<mode>-<level>" -> time of the stored best
    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> queue_;
    bool busy_ = false, stop_ = false;
    std::string problem_;
    std::thread worker_;
};

class ReplayRecorder {
  public:
    // Hooks into the engine for as long as the recorder lives. Finished runs go to `finished`.
    ReplayRecorder(Engine& engine, std::function<void(const Replay&)> finished);
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    bool recording() const;
    // The encoded ghost track of the run just handed to `finished`, while it runs; empty for a run
    // not completed or without a track.
    const std::vector<std::uint8_t>& lastGhost() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
    Engine& engine_;
};

// Plays a replay headless or frame by frame from a window loop.
class ReplayPlayer {
  public:
    explicit ReplayPlayer(Replay replay) : replay_(std::move(replay)) {}

    // Installs the run's preferences (in memory: the player's own are left alone) and vehicle file
    // (in `scratch`, which becomes the data folder), its clock, random state and held input, and
    // starts the scene. False with the reason when the scene cannot be built.
    bool start(Engine& engine, SceneSource& source, const std::filesystem::path& scratch, std::string* error);
    // Feeds the next frame's input; its length, or nothing at the end.
    std::optional<float> next(Engine& engine);
    // After the frame that next() announced.
    void frameDone(Engine& engine);
    // Plays every frame left, as a headless playback does; the frames played.
    int playRest(Engine& engine);
    bool finished() const { return frame_ >= replay_.frames.size(); }

    // How the playback ended, against the recording: empty when they agree.
    std::string mismatch(Engine& engine) const;
    const Replay& replay() const { return replay_; }

  private:
    Replay replay_;
    std::size_t frame_ = 0;
};

// What the recorder saw at the end: the result, time and the vehicle's final place.
void readRunResult(Scene& scene, Replay& out);

}  // namespace ts
