/*
 * Records runs of a level, stores them as files and plays them back. ReplayRecorder hooks into the
 * engine: a scene start opens a run with a snapshot of preferences, clock, random state and held
 * input, frame ends append lengths and outside input, and a result, a new scene or the recorder's
 * end hands the run to the callback. ReplayStore encodes on the caller's thread and queues the
 * bytes for a worker, sharing queue_, busy_, stop_ and problem_ under mutex_. ReplayPlayer
 * restores the snapshot in start, then needs next, Engine::frame and frameDone in that order for a
 * frame.
 */
#include "level/replay_recorder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "level/autopilot.h"
#include "level/game_manager.h"
#include "level/ghost.h"
#include "level/level_complete.h"
#include "level/level_manager.h"
#include "platform/core/atomic_file.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/core/threads.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"
#include "progress/vehicle_file.h"

namespace ts {
namespace {

constexpr std::string_view kRunPrefix = "run-";
// Does not begin with kRunPrefix, so storedRuns passes over the best files and prune cannot delete
// them.
constexpr std::string_view kBestPrefix = "best-";

std::string bestKey(const std::string& mode, int level) {
    return mode + "-" + std::to_string(level);
}

// The number of "run-NNNNNN.tsreplay", or 0 for any other name.
int runNumber(const std::string& name) {
    // The length is tested first, so the subtraction for the extension cannot go below zero and
    // exactly six characters remain for the digits: "run-000042.tsreplay" gives 42.
    if (name.size() != kRunPrefix.size() + 6 + kReplayExtension.size() || name.rfind(kRunPrefix, 0) != 0 ||
        name.compare(name.size() - kReplayExtension.size(), kReplayExtension.size(), kReplayExtension) != 0)
        return 0;
    int n = 0;
    for (size_t i = kRunPrefix.size(); i < kRunPrefix.size() + 6; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// Sorted ascending, so back() is the newest run and prune removes from the front. A folder that
// does not exist sets ec and gives no runs.
std::vector<int> storedRuns(const std::filesystem::path& folder) {
    std::vector<int> runs;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (const int n = runNumber(e.path().filename().string())) runs.push_back(n);
    std::sort(runs.begin(), runs.end());
    return runs;
}

std::filesystem::path runFile(const std::filesystem::path& folder, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "run-%06d", n % 1000000);
    return folder / (std::string(name) + std::string(kReplayExtension));
}

}  // namespace

// ---- store -------------------------------------------------------------------------------------

ReplayStore::ReplayStore(std::filesystem::path folder) : folder_(std::move(folder)) {
    // Numbering goes on from the highest stored run and does not fill gaps: with 7 and 9 on disk
    // the next is 10.
    const auto runs = storedRuns(folder_);
    nextRun_ = runs.empty() ? 1 : runs.back() + 1;
    if (kThreadsAvailable) worker_ = std::thread([this] { work(); });
}

ReplayStore::~ReplayStore() {
    {
        // Set under the mutex, or the worker could test its condition, miss the wake-up and sleep
        // on. The join then waits until work has emptied the queue.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

std::filesystem::path ReplayStore::defaultFolder() {
    return dataFolder() / "replays";
}

std::filesystem::path ReplayStore::bestFile(const std::string& mode, int level) const {
    return folder_ / (std::string(kBestPrefix) + bestKey(mode, level) + std::string(kReplayExtension));
}

// Encodes and copies here, so the replay and ghost need not outlive the call. nextRun_ and
// bestTimes_ are used without the mutex, so two threads must not call save at once.
void ReplayStore::save(const Replay& replay, std::span<const std::uint8_t> ghost) {
    const auto bytes = encodeReplay(replay);
    std::vector<Job> jobs;
    jobs.push_back({runFile(folder_, nextRun_++), bytes, true});
    if (replay.result == RunResult::Complete) {
        const std::string key = bestKey(replay.mode, replay.level);
        auto known = bestTimes_.find(key);
        if (known == bestTimes_.end()) {
            // The stored best, read once; one that cannot be read is beaten by any completed run.
            std::int32_t t = INT32_MAX;
            if (const auto text = readWholeFile(bestFile(replay.mode, replay.level))) {
                const auto read =
                    decodeReplay(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()),
                                 replay.version);
                if (read.replay && read.replay->result == RunResult::Complete) t = read.replay->timeTaken;
            }
            known = bestTimes_.emplace(key, t).first;
        }
        // Strictly less, so a tie keeps the earlier run: with 42 stored, another 42 changes
        // nothing and 41 replaces it. The map is updated at once, so the next save compares with
        // this time even while the file is still queued.
        if (replay.timeTaken < known->second) {
            known->second = replay.timeTaken;
            jobs.push_back({bestFile(replay.mode, replay.level), bytes, false});
            jobs.push_back({bestGhostFile(folder_, replay.mode, replay.level),
                            {ghost.begin(), ghost.end()},
                            false,
                            ghost.empty()});
        }
    }
    if (!worker_.joinable()) {
        for (const Job& j : jobs) write(j);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        for (auto& j : jobs) queue_.push_back(std::move(j));
    }
    wake_.notify_all();
}

void ReplayStore::flush() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, because the worker pops a job before writing it; busy_ covers
    // that time. Without a worker this returns at once.
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

std::string ReplayStore::lastProblem() const {
    std::lock_guard lock(mutex_);
    return problem_;
}

void ReplayStore::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        // The queue is looked at before stop_, so jobs handed over before the destructor ran are
        // still written before the thread ends.
        if (queue_.empty()) {
            if (stop_) return;
            continue;
        }
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // Set before the mutex is released, or flush could see an empty queue during the write.
        // The release is needed because write locks the same non-recursive mutex to store
        // problem_.
        busy_ = true;
        lock.unlock();
        write(job);
        lock.lock();
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
}

void ReplayStore::write(const Job& job) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (job.remove) {
        std::filesystem::remove(job.path, ec);
        return;
    }
    auto problem = writeFileAtomically(job.path, job.bytes);
    if (!problem && job.prune) prune();
    if (problem) logLine("Replay not saved: " + *problem);
    std::lock_guard lock(mutex_);
    problem_ = problem.value_or("");
}

void ReplayStore::prune() {
    const auto runs = storedRuns(folder_);
    std::error_code ec;
    // Adding to i instead of subtracting from size() avoids unsigned wrap-around with fewer than
    // 20 runs. With 23 stored, i takes 0, 1 and 2, and the three lowest numbers go.
    for (size_t i = 0; i + kKeptRuns < runs.size(); ++i)
        std::filesystem::remove(runFile(folder_, runs[i]), ec);
}

// ---- recorder ----------------------------------------------------------------------------------

void readRunResult(Scene& scene, Replay& out) {
    GameManager* gm = scene.findComponent<GameManager>(true);
    if (!gm) return;
    // The pose is read before the test for the end, so a run abandoned midway still carries the
    // vehicle's place after its last recorded frame. Result and time are left as they were until
    // the level has ended.
    if (gm->vehicle) {
        out.position = gm->vehicle->position();
        out.rotation = gm->vehicle->rotation();
    }
    if (!gm->ended() || !gm->levelManager) return;
    switch (gm->levelManager->levelStatus) {
        case LevelStatus::Complete:
            out.result = RunResult::Complete;
            break;
        case LevelStatus::Fail:
            out.result = RunResult::Fail;
            break;
        case LevelStatus::TimeUp:
            out.result = RunResult::TimeUp;
            break;
        default:
            out.result = RunResult::Abandoned;
            break;
    }
    if (gm->levelCompleteDialogue) out.timeTaken = gm->levelCompleteDialogue->timeTaken();
}

// The recorder owns this and the hooks hold weak pointers, so a hook called after the recorder is
// gone finds nothing and returns. The engine pointer is bare: the engine must outlive the
// recorder.
struct ReplayRecorder::State {
    Engine* engine = nullptr;
    bool alive = true;
    bool active = false;
    Replay run;
    std::vector<std::uint8_t> ghost;
    std::vector<InputRecord> pending;
    bool held = false;  // the engine's pause as the last recorded frame began
    std::function<void(const Replay&)> finished;

    void begin(Scene& scene) {
        active = true;
        held = false;  // a scene change ends a pause
        pending.clear();
        run = {};
        run.version = std::string(replayGameVersion());
        run.scene = scene.name();
        run.mode = keys::storedMode();  // as the game manager reads it
        run.level = prefs().getInt(keys::Level, 1);
        run.random = engine->random().state();
        const Time& t = engine->time();
        run.clock = {t.timeScale,        t.time,      t.unscaledTime,      t.fixedDeltaTime,
                     t.maximumDeltaTime, t.deltaTime, t.unscaledDeltaTime, t.frameCount};
        run.prefs = prefs().list();
        if (const auto bytes = readWholeFile(vehicleFilePath()))
            run.vehicleFile.emplace(bytes->begin(), bytes->end());
        run.resting = engine->input().restingState();
        if (scene.findComponent<Autopilot>(true)) run.autopilotFrame = -1;
    }
    void finish() {
        active = false;
        ghost.clear();
        // The track comes from the scene still loaded, so frameEnd calls this as soon as it reads
        // a result. ghost stays filled just for the callback, which is when lastGhost can be used.
        if (Scene* scene = engine->scene(); scene && run.result == RunResult::Complete)
            if (const InstantReplay* r = scene->manager<InstantReplay>())
                if (const auto track = ghostOfRun(r->track(), engine->time().fixedDeltaTime))
                    ghost = encodeGhost(*track);
        if (finished) finished(run);
        ghost.clear();
    }
    void frameEnd() {
        Scene* scene = engine->scene();
        if (!active || !scene) return;
        // A pause from outside the game (an advert holding it) is kept as the frame's; one the game
        // made itself comes again in the playback, and setting it again changes nothing.
        if (engine->pausedThisFrame() != held) {
            held = !held;
            // Goes ahead of the frame's other input, so next sets the pause first. Changes alone
            // are stored: a pause over frames 5 to 8 gives a 1 in frame 5 and a 0 in frame 9.
            pending.insert(pending.begin(), InputRecord(InputRecord::Hold, held ? 1 : 0));
        }
        run.frames.push_back({engine->time().unscaledDeltaTime, std::move(pending)});
        pending.clear();
        // Added during this frame's end (as the command line does) it has not started yet; added
        // between frames it started in this one, and the playback adds it after the frame before.
        if (const Autopilot* a = run.autopilotFrame ? nullptr : scene->findComponent<Autopilot>(true))
            run.autopilotFrame = static_cast<std::int32_t>(run.frames.size()) - (a->hasStarted() ? 2 : 1);
        readRunResult(*scene, run);
        if (run.result != RunResult::Abandoned) finish();
    }
};

ReplayRecorder::ReplayRecorder(Engine& engine, std::function<void(const Replay&)> finished)
    : state_(std::make_shared<State>()), engine_(engine) {
    state_->engine = &engine;
    state_->finished = std::move(finished);
    std::weak_ptr<State> weak = state_;
    engine.addSceneStartHook([weak](Scene& scene) {
        auto s = weak.lock();
        if (!s) return;
        if (s->active) s->finish();  // left before the level ended
        if (scene.findComponent<GameManager>(true)) s->begin(scene);
    });
    engine.addFrameEndHook([weak] {
        if (auto s = weak.lock()) s->frameEnd();
    });
    engine.input().setTap([weak](const InputRecord& r) {
        auto s = weak.lock();
        if (s && s->active && !s->engine->inFrame()) s->pending.push_back(r);
    });
}

ReplayRecorder::~ReplayRecorder() {
    engine_.input().setTap({});
    if (state_->active) state_->finish();  // the game quit in the middle of a level
}

bool ReplayRecorder::recording() const {
    return state_->active;
}

const std::vector<std::uint8_t>& ReplayRecorder::lastGhost() const {
    return state_->ghost;
}

// ---- player ------------------------------------------------------------------------------------

bool ReplayPlayer::start(Engine& engine, SceneSource& source, const std::filesystem::path& scratch,
                         std::string* error) {
    const Replay& rp = replay_;
    // Tested before anything is switched; from setDataFolder on, the data folder stays replaced
    // even when start returns false. `error` is written without a check, so it must not be null.
    if (!source.exists(rp.scene)) {
        *error = "the replay's scene \"" + rp.scene + "\" is not in this game";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(scratch, ec);
    // Must come before the vehicle file is written, so that its path lies in scratch and not among
    // the player's files.
    setDataFolder(scratch);
    if (rp.vehicleFile) {
        if (auto why = writeFileAtomically(vehicleFilePath(), *rp.vehicleFile)) {
            *error = "cannot lay out the replay's vehicle file: " + *why;
            return false;
        }
    }
    installPrefs(PreferenceStore::openInMemory());
    for (const auto& e : rp.prefs) {
        if (e.type == PrefType::Int)
            prefs().setInt(e.key, e.intValue);
        else
            prefs().setString(e.key, e.stringValue);
    }
    auto build = source.begin(rp.scene);
    while (build->step()) {
    }
    auto scene = build->take(error);
    if (!scene) return false;
    if (rp.autopilotFrame == -1) scene->createObject("Autopilot").AddComponent<Autopilot>();

    // Set after the build, so what building drew or changed does not carry into the run, and
    // before setScene, which starts the scene.
    engine.random().setState(rp.random);
    Time& t = engine.time();
    t.timeScale = rp.clock.timeScale;
    t.time = rp.clock.time;
    t.unscaledTime = rp.clock.unscaledTime;
    t.fixedDeltaTime = rp.clock.fixedDeltaTime;
    t.maximumDeltaTime = rp.clock.maximumDeltaTime;
    t.deltaTime = rp.clock.deltaTime;
    t.unscaledDeltaTime = rp.clock.unscaledDeltaTime;
    t.frameCount = rp.clock.frameCount;
    Input& in = engine.input();
    for (const auto& r : rp.resting) in.apply(r);
    in.endFrame();
    engine.setScene(std::move(scene));
    frame_ = 0;
    return true;
}

// Does not advance: frame_ moves in frameDone, so a second call without it would apply the same
// input again.
std::optional<float> ReplayPlayer::next(Engine& engine) {
    if (finished()) return std::nullopt;
    const ReplayFrame& f = replay_.frames[frame_];
    for (const auto& r : f.input) {
        if (r.kind == InputRecord::Hold)
            engine.setPaused(r.code != 0);
        else
            engine.input().apply(r);
    }
    return f.dt;
}

// The autopilot is added after the frame with the recorded index. If the recorder found it already
// started at the end of its 10th frame, index 9, it stored 10 - 2 = 8, so it is created here after
// frame 8 and starts in frame 9. Not yet started would have given 9.
void ReplayPlayer::frameDone(Engine& engine) {
    if (replay_.autopilotFrame && *replay_.autopilotFrame == static_cast<std::int32_t>(frame_) &&
        engine.scene())
        engine.scene()->createObject("Autopilot").AddComponent<Autopilot>();
    ++frame_;
}

int ReplayPlayer::playRest(Engine& engine) {
    int frames = 0;
    for (; const auto dt = next(engine); ++frames) {
        engine.frame(*dt);
        frameDone(engine);
    }
    return frames;
}

std::string ReplayPlayer::mismatch(Engine& engine) const {
    Replay now;
    if (engine.scene()) readRunResult(*engine.scene(), now);
    std::string out;
    if (now.result != replay_.result)
        out += "it ended " + std::string(runResultName(now.result)) + ", the run " +
               std::string(runResultName(replay_.result)) + "; ";
    if (now.timeTaken != replay_.timeTaken)
        out += "it took " + std::to_string(now.timeTaken) + " s, the run " +
               std::to_string(replay_.timeTaken) + " s; ";
    const auto same = [](const float* a, const float* b, int n) {
        // Compares bit for bit with no tolerance, so the smallest drift counts, and even 0.0
        // differs from -0.0.
        return std::memcmp(a, b, sizeof(float) * n) == 0;
    };
    if (!same(&now.position.x, &replay_.position.x, 3) || !same(&now.rotation.x, &replay_.rotation.x, 4))
        out += "the vehicle ended elsewhere; ";
    // The parts end in "; ", so the last two characters come off; an empty text means agreement
    // and cannot be shortened.
    if (!out.empty()) out.resize(out.size() - 2);
    return out;
}

}  // namespace ts
