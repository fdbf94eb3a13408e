#pragma once
// The ghost: a see-through copy of the player's car driving a stored track of this level beside
// the live one, the player's best run or the autopilot's par run as the "Ghost" setting chooses. It
// is only drawn: it has no colliders, no physics and nothing of the game reads it, so a run with a
// ghost plays exactly as one without. Off, it builds nothing at all.
//
// The H key while driving restarts the level against the best run whatever the setting says, or
// says on screen that there is no best run yet.
#include <filesystem>
#include <optional>
#include <string>

#include "level/instant_replay.h"
#include "platform/render/material.h"
#include "progress/ghost_track.h"

namespace ts {

class Text;

enum class GhostChoice { Off, Best, Par };
// The stored "Ghost" setting; anything unknown is off.
GhostChoice ghostChoice();
std::string_view ghostChoiceName(GhostChoice c);  // the stored value

// Where the tracks are: the player's best beside the best replay in `replays`, the par runs in
// the shipped data's "ghosts".
std::filesystem::path bestGhostFile(const std::filesystem::path& replays, const std::string& mode, int level);
std::filesystem::path parGhostFile(const std::string& mode, int level);

// A run's track thinned to about `interval` seconds between samples; nothing when the run is longer
// than the run track keeps, so a ghost never starts in the middle of a run.
std::optional<GhostTrack> ghostOfRun(const RunTrack& run, float fixedDeltaTime, float interval = 0.1f);

class Ghost : public Component {
  public:
    static constexpr float kAlpha = 0.4f;

    Ref<Text> note;  // tells the player why no ghost came; optional
    float noteSeconds = 3.0f;

    void Start() override;
    void FixedUpdate() override;
    void Update() override;
    void OnDestroy() override;

    // Restarts the level with the best run's ghost, when there is one.
    void RetryAgainstBest();

    bool shown() const { return state_->standIn.root() != nullptr; }
    const StandIn& standIn() const { return state_->standIn; }
    const std::optional<GhostTrack>& track() const { return state_->track; }
    // Game seconds into the track that the ghost shows.
    float at() const;

  private:
    struct State {
        std::optional<GhostTrack> track;
        StandIn standIn;
        std::vector<MaterialPtr> tints;  // the see-through copies' own materials
        std::vector<Pose> restWheels;    // in the car's frame, for a track without wheels
        Ref<VehicleController> car;
        std::int64_t steps = -1;  // since the car took its first step; -1 before
        double noteUntil = -1.0;
    };
    void show();
    void pose();
    void say(const std::string& text);
    NotCopied<State> state_;
};

void registerGhostComponents();

}  // namespace ts
