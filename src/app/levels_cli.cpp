/*
 * Plays the levels of the play scenes with the autopilot and reports how each run went, and on
 * request stores the times and tracks as par values and par ghosts. The command parses its
 * arguments and hands over to `par`, which lists the levels from the scene files, plays them one
 * after another on a single engine and gathers the changes to a scene in one JSON document. That
 * document is written back when the next scene begins or the list ends, so the levels must come
 * grouped by scene. The listing and the playing of one level are public, so other callers can make
 * the same run.
 */
#include "app/levels_cli.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>

#include "app/components.h"
#include "controls/vehicle_hits.h"
#include "level/autopilot.h"
#include "level/game_manager.h"
#include "level/ghost.h"
#include "level/level_complete.h"
#include "platform/core/atomic_file.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/data/json_format.h"
#include "platform/data/scene_loader.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"

namespace ts {
namespace {

constexpr float kFrame = 1.0f / 60.0f;       // the deterministic clock's frame, as headless runs use
constexpr unsigned long long kGameSeed = 1;  // the seed `tightspot` starts with unless told otherwise
constexpr float kAfterLimit = 30.0f;         // seconds past the level's limit before a run is given up
constexpr float kParGhostInterval = 0.2f;    // seconds between the samples of a shipped par ghost

constexpr const char* kLevelsUsage = R"(usage: tightspot levels par [--scene NAME] [--write]
       tightspot levels sheet --out DIR [--scene NAME] [--level N]
  par      play every level of the play scenes headless with the autopilot and print its time
           --scene NAME  only the levels of that play scene
           --write       store each completed level's time as its "par" in the scene file, and
                         the track the autopilot drove as its par ghost in data/ghosts
  sheet    draw every level from above with the autopilot's path, and a chase picture (see
           tightspot levels sheet --help)
)";

std::optional<OrderedJson> readScene(const std::filesystem::path& path, std::string& why) {
    const auto text = readWholeFile(path);
    if (!text) {
        why = "cannot read " + path.string();
        return std::nullopt;
    }
    // Parsed without exceptions, so a syntax error shows as a discarded value, and with comments
    // allowed. OrderedJson is used so that a rewritten file can keep the order of its keys.
    OrderedJson doc = OrderedJson::parse(*text, nullptr, false, true);
    if (doc.is_discarded()) {
        why = path.string() + ": not valid JSON";
        return std::nullopt;
    }
    return doc;
}

// Returns the array at sections.levels.levels, or null when a step on the way is absent or of the
// wrong type. The pointer leads into `doc`, so it holds only while `doc` lives and its structure
// is left alone.
OrderedJson* levelEntries(OrderedJson& doc) {
    if (!doc.is_object() || !doc.contains("sections") || !doc["sections"].is_object()) return nullptr;
    OrderedJson& s = doc["sections"];
    if (!s.contains("levels") || !s["levels"].is_object() || !s["levels"].contains("levels")) return nullptr;
    OrderedJson& l = s["levels"]["levels"];
    return l.is_array() ? &l : nullptr;
}

// Sets the entry's "par", beside its "time" when it has one, so the two read together.
void setPar(OrderedJson& entry, int par) {
    if (entry.contains("par")) {
        entry["par"] = par;
        return;
    }
    if (!entry.contains("time")) {
        entry["par"] = par;
        return;
    }
    // Plain assignment would add the new key at the end, so the object is rebuilt in order: name,
    // time, earning becomes name, time, par, earning.
    OrderedJson out = OrderedJson::object();
    for (auto& [key, value] : entry.items()) {
        out[key] = value;
        if (key == "time") out["par"] = par;
    }
    entry = std::move(out);
}

bool writeScene(const std::filesystem::path& path, const OrderedJson& doc, std::string& why) {
    // Written beside and renamed, so an interrupted run never leaves half a scene.
    const std::string tmp = path.string() + ".tmp";
    {
        // The block closes the stream before the rename, and the tested flush catches writes that
        // fail late, so a short file does not replace the scene.
        std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
        o << formatJson(doc);
        if (!o.flush()) {
            why = "cannot write " + tmp;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) why = "cannot replace " + path.string() + ": " + ec.message();
    return !ec;
}

int par(const std::string& only, bool write, std::ostream& out, std::ostream& err) {
    const std::filesystem::path folder = gameDataFolder() / "scenes";
    if (!only.empty()) {
        bool known = false;
        // The name is checked before any level is read, so a typing error gives the list of known
        // scenes instead of an empty result.
        for (const keys::PlayMode& m : keys::PlayModes) known = known || m.scene == only;
        if (!known) {
            err << "tightspot: \"" << only << "\" is not a play scene (";
            for (size_t i = 0; i < keys::PlayModes.size(); ++i)
                err << (i ? ", " : "") << keys::PlayModes[i].scene;
            err << ")\n";
            return 2;
        }
    }
    // A scene file that cannot be read adds no levels and no message here; only a list that is
    // empty altogether is reported.
    const std::vector<ShippedLevel> levels = shippedLevels(folder.string(), only);
    if (levels.empty()) {
        err << "tightspot: no levels found in " << folder.string() << "\n";
        return 2;
    }
    registerAllComponents();
    // Played on preferences of its own, so the player's progress is never touched, and without the
    // game's own lines, which would bury the table. Declared before the engine, so it outlives it.
    struct QuietRun {
        QuietRun() {
            installPrefs(PreferenceStore::openInMemory());
            setLogConsole(LogConsole::None);
        }
        // Being a destructor, this also runs on the early returns below, so the console log comes
        // back whichever way the function ends.
        ~QuietRun() {
            setLogConsole(LogConsole::Stderr);
            installPrefs(nullptr);
        }
    } quiet;
    JsonSceneSource source(folder);
    Engine engine;
    int failed = 0;
    std::string scene;
    std::optional<OrderedJson> doc;
    bool changed = false;
    // Writes the current scene if there is something to write, and returns false only when that
    // fails. Without --write, before the first scene or with no par changed it does nothing and
    // counts as success.
    const auto flush = [&]() {
        if (!write || !doc || !changed) return true;
        std::string why;
        if (writeScene(source.pathOf(scene), *doc, why)) {
            out << source.pathOf(scene).string() << ": par times written\n" << std::flush;
            return true;
        }
        err << "tightspot: " << why << "\n";
        return false;
    };
    for (size_t i = 0; i < levels.size(); ++i) {
        const ShippedLevel& l = levels[i];
        // `scene` starts empty, so the first level always enters here, and its flush has nothing
        // to do. From then on a new scene name first saves the previous document and then replaces
        // it.
        if (l.scene != scene) {
            if (!flush()) return 2;
            scene = l.scene;
            changed = false;
            doc.reset();
            if (write) {
                std::string why;
                doc = readScene(source.pathOf(scene), why);
                // Checked once for each scene, so the code that stores a par can use
                // levelEntries(*doc) without testing it again.
                if (!doc || !levelEntries(*doc)) {
                    err << "tightspot: "
                        << (doc ? source.pathOf(scene).string() + ": no levels section" : why) << "\n";
                    return 2;
                }
            }
        }
        const LevelRun run = playLevelWithAutopilot(engine, source, l);
        out << "[" << i + 1 << "/" << levels.size() << "] " << l << ": ";
        if (!run.loaded) {
            out << "not loaded: " << run.error << "\n" << std::flush;
            ++failed;
            continue;
        }
        // Both tests are needed: the status alone does not say that the run came to its end.
        const bool complete = run.ended && run.status == LevelStatus::Complete;
        out << describe(run);
        if (run.ended) out << ", " << run.time << " s";
        out << ", par " << (run.par > 0 ? std::to_string(run.par) + " s" : std::string("none"));
        // A par that already equals the time leaves the document unchanged, so a second run with
        // the same times does not rewrite the scene file.
        if (complete && write && run.time != run.par) {
            // Levels count from 1 and the array from 0, so level 3 is entry 2. The number came
            // from the position in this same file, which keeps the index in range.
            OrderedJson& entry = (*levelEntries(*doc))[static_cast<size_t>(l.level - 1)];
            // The lower bound matters because a par of 0 stands for none: a run counted as 0 s is
            // stored as 1.
            setPar(entry, std::clamp(run.time, 1, 3600));
            changed = true;
            out << " (now " << std::clamp(run.time, 1, 3600) << " s)";
        }
        // The par ghost, rewritten with every par run: the autopilot may drive a changed level anew.
        if (complete && write && !run.ghost.empty()) {
            const std::filesystem::path file = parGhostFile(l.mode, l.level);
            std::error_code ec;
            std::filesystem::create_directories(file.parent_path(), ec);
            // Ghosts are written at once, level by level, while the par times wait in `doc` for
            // the flush.
            if (auto why = writeFileAtomically(file, run.ghost)) {
                err << "tightspot: " << *why << "\n";
                return 2;
            }
        }
        out << "\n" << std::flush;
        if (!complete) ++failed;
    }
    // The loop flushes only when the scene changes, so the last scene needs this call.
    const bool written = flush();
    if (failed) err << "tightspot: " << failed << " level(s) not completed by the autopilot\n";
    // A failed write outranks levels that were not completed: 2 before 1, and 0 only when neither
    // happened.
    return !written ? 2 : failed ? 1 : 0;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ShippedLevel& level) {
    return out << level.scene << " level " << level.level << " (" << level.name << ")";
}

std::vector<ShippedLevel> shippedLevels(const std::string& sceneFolder, const std::string& only) {
    std::vector<ShippedLevel> out;
    for (const keys::PlayMode& m : keys::PlayModes) {
        const std::string scene(m.scene);
        if (!only.empty() && only != scene) continue;
        std::string why;
        auto doc = readScene(std::filesystem::path(sceneFolder) / (scene + ".json"), why);
        OrderedJson* entries = doc ? levelEntries(*doc) : nullptr;
        if (!entries) continue;
        // The level number is the position in the array plus one, whatever the entry holds. An
        // entry without a string name is still listed, the third as "levels[2]", so the numbers
        // stay in step with the file.
        for (size_t i = 0; i < entries->size(); ++i) {
            const OrderedJson& e = (*entries)[i];
            const std::string name = e.is_object() && e.contains("name") && e["name"].is_string()
                                         ? e["name"].get<std::string>()
                                         : "levels[" + std::to_string(i) + "]";
            out.push_back({scene, std::string(m.mode), static_cast<int>(i) + 1, name});
        }
    }
    return out;
}

// Loads the scene, adds an Autopilot object, and steps the engine by fixed frames until the game
// manager reports the end or the frame budget runs out. Every failure before play leaves `loaded`
// false with the reason in `error`. The results are read from the live scene, which stays in the
// engine after the return.
LevelRun playLevelWithAutopilot(Engine& engine, JsonSceneSource& source, const ShippedLevel& level) {
    LevelRun run;
    // Mode and level are stored before the scene is handed to the engine, because the game manager
    // reads them to choose what it starts.
    prefs().setString(keys::Mode, level.mode);
    prefs().setInt(keys::Level, level.level);
    auto r = loadSceneFile(source.pathOf(level.scene), level.scene);
    if (!r.errors.empty()) {
        run.error = r.message();
        return run;
    }
    r.scene->createObject("Autopilot").AddComponent<Autopilot>();
    // The engine is reused, so the seed is set anew before each scene. Otherwise a level's random
    // numbers would depend on which levels ran before it.
    engine.random().setSeed(kGameSeed);
    engine.setSceneSource(&source);
    engine.setScene(std::move(r.scene));
    GameManager* gm = GameManager::Instance();
    if (!gm) {
        run.error = "the scene has no game manager";
        return run;
    }
    run.loaded = true;
    // One frame has to pass before levelManager is read; a level manager still missing after it
    // means that the level did not start.
    engine.frame(kFrame);
    const LevelManager* lm = gm->levelManager.get();
    if (!lm) {
        run.error = "level " + std::to_string(level.level) + " was not started";
        run.loaded = false;
        return run;
    }
    run.limit = static_cast<int>(lm->levelTotalTime);
    run.par = lm->parTime;
    // For a limit of 120 s this allows (120 + 30) * 60 = 9000 frames, which bounds the loop even
    // when the game never reports an end.
    const int frames = static_cast<int>(std::ceil((lm->levelTotalTime + kAfterLimit) / kFrame));
    for (int i = 0; i < frames && !gm->ended(); ++i) engine.frame(kFrame);
    run.ended = gm->ended();
    run.status = lm->levelStatus;
    if (gm->levelCompleteDialogue) run.time = gm->levelCompleteDialogue->timeTaken();
    run.drivenWithDrivingCamera = gm->MainCame && gm->MainCame->activeInHierarchy();
    if (gm->vehicle)
        if (const Vehicle* v = gm->vehicle->GetComponent<Vehicle>()) run.bumps = v->count;
    // Only a completed run yields a ghost. Otherwise, or when there is no replay or no usable
    // track, `ghost` stays empty and `par` leaves the stored file as it is.
    if (run.ended && run.status == LevelStatus::Complete)
        if (const InstantReplay* r = engine.scene()->manager<InstantReplay>())
            if (auto track = ghostOfRun(r->track(), engine.time().fixedDeltaTime, kParGhostInterval)) {
                // Shipped with the game, so the body alone at a slower rate: a par ghost's tyres
                // ride at rest, and the seventy of them stay near 200 KB.
                track->wheelCount = 0;
                track->wheels.clear();
                run.ghost = encodeGhost(*track);
            }
    return run;
}

// The tests go from the outside in: an unloaded run also has `ended` false, so it must be caught
// first to get the right words.
std::string describe(const LevelRun& run) {
    if (!run.loaded) return "not loaded";
    if (!run.ended) return "not ended";
    switch (run.status) {
        case LevelStatus::Complete:
            return "complete";
        case LevelStatus::TimeUp:
            return "time up";
        case LevelStatus::Fail:
            return "failed";
        // An ended run whose status is none of the three above reads the same as one that never
        // ended.
        default:
            return "not ended";
    }
}

int runLevelsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kLevelsUsage;
        return 0;
    }
    if (args.empty() || args[0] != "par") {
        err << kLevelsUsage;
        return 2;
    }
    if (auto missing = missingGameData()) {
        err << "tightspot: " << *missing << "\n";
        return 2;
    }
    std::string scene;
    bool write = false;
    // `--scene` consumes the next word. As the last word it has no value, fails the second test
    // and ends in the usage text, as an unknown word does.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--write") {
            write = true;
        } else if (args[i] == "--scene" && i + 1 < args.size()) {
            scene = args[++i];
        } else {
            err << kLevelsUsage;
            return 2;
        }
    }
    return par(scene, write, out, err);
}

}  // namespace ts
