/*
 * Thins recorded runs into ghost tracks, finds the track file for the stored mode and level, and
 * replays it on a tinted copy of the player's car. Start loads the track, FixedUpdate counts
 * physics steps while the live car is active, and Update builds the copy and poses it from that
 * count. The ghost's clock is therefore the step count, not frame time. A retry raises a file-wide
 * flag and restarts through GameManager; the next Start takes the flag and clears it.
 */
#include "level/ghost.h"

#include <algorithm>
#include <cmath>

#include "level/game_manager.h"
#include "level/replay_recorder.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/reflect.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/physics/vehicle_sim.h"
#include "platform/prefs/prefs.h"
#include "platform/render/drawables.h"
#include "platform/ui/ui.h"
#include "progress/preference_keys.h"

namespace ts {
namespace {

// Asked for by the retry key, for the next start of a level only.
bool g_againstBest = false;

// Pale blue over the car's own colours: a ghost must not pass for a second real car.
constexpr Color kTint{0.62f, 0.8f, 1.0f, 1.0f};
// Weight of kTint in the mix, where 0 would keep the car's colour and 1 would replace it. A red
// channel of 1.0 becomes 1.0 * 0.3 + 0.62 * 0.7 = 0.734.
constexpr float kTintShare = 0.7f;

int currentLevel() {
    return prefs().getInt(keys::Level, 1);
}

// Shared by both kinds of track, so mode "city" and level 3 give "city-3" plus the extension; the
// best run differs by its "best-" prefix and its folder.
std::string ghostName(const std::string& mode, int level) {
    return mode + "-" + std::to_string(level) + std::string(kGhostExtension);
}

}  // namespace

GhostChoice ghostChoice() {
    const std::string v = prefs().getString(keys::Ghost, std::string(keys::GhostOff));
    if (v == keys::GhostBest) return GhostChoice::Best;
    if (v == keys::GhostPar) return GhostChoice::Par;
    return GhostChoice::Off;
}

std::string_view ghostChoiceName(GhostChoice c) {
    switch (c) {
        case GhostChoice::Best:
            return keys::GhostBest;
        case GhostChoice::Par:
            return keys::GhostPar;
        default:
            return keys::GhostOff;
    }
}

std::filesystem::path bestGhostFile(const std::filesystem::path& replays, const std::string& mode,
                                    int level) {
    return replays / ("best-" + ghostName(mode, level));
}

std::filesystem::path parGhostFile(const std::string& mode, int level) {
    return gameDataFolder() / "ghosts" / ghostName(mode, level);
}

std::optional<GhostTrack> ghostOfRun(const RunTrack& run, float fixedDeltaTime, float interval) {
    if (run.empty() || fixedDeltaTime <= 0.0f) return std::nullopt;
    const std::int64_t first = run.firstStep(), last = run.lastStep();
    // A track that is exactly full is refused too, since it may already have dropped its first
    // poses.
    if (last - first + 1 >= static_cast<std::int64_t>(RunTrack::kMaxPoses)) return std::nullopt;
    // Whole steps between samples: 0.1 s at a 0.02 s step gives 5, and at 0.03 s gives 3. The
    // floor of 1 matters when the interval is under half a step, because a stride of 0 would keep
    // the loop below from ending.
    const auto stride = std::max<std::int64_t>(1, std::llround(interval / fixedDeltaTime));
    GhostTrack t;
    // Stores the spacing really used, 3 * 0.03 = 0.09 s in the second case, because playback by
    // the requested 0.1 s would drift from the run.
    t.interval = static_cast<float>(stride) * fixedDeltaTime;
    t.wheelCount = std::min(run.wheelCount(), GhostTrack::kMaxWheels);
    for (std::int64_t i = first; i <= last; i += stride) {
        const auto at = static_cast<double>(i);
        const TrackPose p = run.poseAt(at);
        t.body.push_back({p.position, p.rotation});
        // Wheels go into one flat list, wheelCount entries for each body sample in the same order,
        // so wheel w of sample k sits at k * wheelCount + w.
        for (std::size_t w = 0; w < t.wheelCount; ++w) {
            const Pose wp = run.wheelAt(at, w);
            t.wheels.push_back({wp.position, wp.rotation});
        }
    }
    return t;
}

void Ghost::Start() {
    // The exchange clears the flag even as it reads it, so a retry overrides the setting for one
    // start and the following one obeys the setting again.
    const GhostChoice choice = std::exchange(g_againstBest, false) ? GhostChoice::Best : ghostChoice();
    if (choice == GhostChoice::Off) return;
    const std::filesystem::path file =
        choice == GhostChoice::Best
            ? bestGhostFile(ReplayStore::defaultFolder(), keys::storedMode(), currentLevel())
            : parGhostFile(keys::storedMode(), currentLevel());
    state_->track = loadGhostFile(file);
}

// The clamp turns the -1 held before any step into time 0; 50 steps of 0.02 s give 1 s.
float Ghost::at() const {
    return static_cast<float>(std::max<std::int64_t>(state_->steps, 0)) * time().fixedDeltaTime;
}

// Counted as the run track counts them, so the ghost of an identical run covers the live car.
void Ghost::FixedUpdate() {
    State& s = *state_;
    if (!s.track) return;
    VehicleSceneManager* m = scene().manager<VehicleSceneManager>();
    VehicleController* car = m ? m->playerVehicle.get() : nullptr;
    if (!car || !car->object().activeInHierarchy()) return;
    // A different car restarts the count and drops the copy, which was built from the old car's
    // parts; Update then builds a new one.
    if (s.car.get() != car) {
        s.car = car;
        s.steps = 0;
        s.standIn.destroy(scene());
    }
    ++s.steps;
}

void Ghost::Update() {
    State& s = *state_;
    // Copied once the car has taken a step: before it, its wheels have no pose to copy from.
    if (s.track && s.car && s.steps > 0 && !s.standIn.root()) show();
    pose();
    // Timed on unscaled time, so the note still goes away when game time is slowed or stopped. A
    // noteUntil of -1 means that no note is waiting to be hidden.
    if (Text* t = note.get(); t && s.noteUntil >= 0.0 && time().unscaledTime >= s.noteUntil) {
        t->object().SetActive(false);
        s.noteUntil = -1.0;
    }
    GameManager* gm = scene().manager<GameManager>();
    const InstantReplay* replay = scene().manager<InstantReplay>();
    const bool driving = gm && gm->clockRunning() && !gm->gamePause && !(replay && replay->holdsKeys());
    if (driving && Engine::current().input().GetKeyDown(Key::H)) RetryAgainstBest();
}

void Ghost::OnDestroy() {
    // The copy stands at the top of the scene rather than under this object, so it has to be
    // removed explicitly.
    state_->standIn.destroy(scene());
}

void Ghost::RetryAgainstBest() {
    // Looked up before anything changes, so a missing best run costs the player a note and not the
    // run in progress.
    if (!std::filesystem::exists(
            bestGhostFile(ReplayStore::defaultFolder(), keys::storedMode(), currentLevel()))) {
        say("No best run of this level yet");
        return;
    }
    GameManager* gm = scene().manager<GameManager>();
    if (!gm) return;
    // Set before Restart, for the next Start to find, and after the manager check, so a failed
    // request leaves no flag behind for a later level.
    g_againstBest = true;
    gm->Restart();
}

// A copy of the live car's drawn parts at the top of the scene, tinted, see-through and casting no
// shadow; the live car keeps its own.
void Ghost::show() {
    State& s = *state_;
    VehicleController* car = s.car.get();
    if (!car) return;
    s.standIn.build(scene(), *car, "Ghost Car", nullptr);
    s.restWheels.clear();
    if (VehicleSim* sim = car->sim()) {
        const SceneObject& o = car->object();
        const glm::quat toCar = glm::inverse(o.rotation());
        for (int i = 0; i < sim->wheelCount(); ++i) {
            const Pose w = sim->wheelPose(i);
            // Undoes the car's position and then its rotation: for an unturned car at x = 10, a
            // wheel at x = 11 rests at x = 1.
            s.restWheels.push_back({toCar * (w.position - o.position()), toCar * w.rotation});
        }
    }
    for (MeshRenderer* r : s.standIn.renderers()) {
        r->alpha = kAlpha;
        r->castShadows = false;
        for (MaterialPtr& m : r->materials) {
            if (!m) continue;
            // The tint goes on a fresh Material that replaces the pointer in this slot, so other
            // holders of the original see no change.
            auto tinted = std::make_shared<Material>(*m);
            tinted->name += " (ghost)";
            tinted->color = Color(glm::mix(glm::vec4(m->color), glm::vec4(kTint), kTintShare));
            tinted->emission = false;
            s.tints.push_back(tinted);
            m = tinted;
        }
    }
    pose();
}

void Ghost::pose() {
    const State& s = *state_;
    if (!s.track || !s.standIn.root()) return;
    const float t = at();
    const GhostPose b = s.track->bodyAt(t);
    s.standIn.pose(poseMatrix(b.position, b.rotation), [&](std::size_t w) {
        // Wheels that the track lacks keep their rest pose: with 4 recorded wheels on a 6-wheeled
        // car, wheels 4 and 5 use restWheels. A car that had no simulation when copied has none,
        // and falls back to a default Pose.
        if (w >= s.track->wheelCount) return w < s.restWheels.size() ? s.restWheels[w] : Pose{};
        const GhostPose p = s.track->wheelAt(t, w);
        return Pose{p.position, p.rotation};
    });
}

// A new message replaces the one showing and starts its time afresh; without a note Text nothing
// happens.
void Ghost::say(const std::string& text) {
    Text* t = note.get();
    if (!t) return;
    t->text = text;
    t->object().SetActive(true);
    state_->noteUntil = time().unscaledTime + noteSeconds;
}

void registerGhostComponents() {
    ComponentRegistry::global()
        .add<Ghost>("Ghost")
        .field("note", &Ghost::note)
        .field("noteSeconds", &Ghost::noteSeconds)
        .method("RetryAgainstBest", &Ghost::RetryAgainstBest);
}

}  // namespace ts
