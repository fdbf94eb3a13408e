/*
 * Turns a command line into a run of the game, a replay or a data command, and into an exit
 * status. runTightSpot strips the global options, hands over to a command when the first remaining
 * word names one, and otherwise fills an Options for runGame, which passes a replay on to
 * runReplay. Both game paths check their files before building an Engine, then try the registered
 * window loop and fall back to headless frames when it returns a negative status. Status 2 means
 * bad arguments or setup, 3 a scene or replay that would not start, 4 undelivered script input, 5
 * a diverged replay.
 */
#include "app/run.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include <unistd.h>

#include "app/components.h"
#include "app/data_cli.h"
#include "app/levels_cli.h"
#include "app/levels_sheet.h"
#include "app/window_loop.h"
#include "level/autopilot.h"
#include "level/game_manager.h"
#include "level/replay_recorder.h"
#include "platform/audio/synth.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/input/input_script.h"
#include "platform/prefs/prefs.h"
#include "platform/prefs/prefs_cli.h"
#include "platform/ui/ui.h"
#include "progress/vehicles_cli.h"
#include "settings/settings.h"

namespace ts {

namespace {
// Stays null unless setWindowLoop is called, so both game paths test it before calling.
WindowLoop g_windowLoop = nullptr;
}
void setWindowLoop(WindowLoop loop) {
    g_windowLoop = loop;
}
WindowLoop windowLoop() {
    return g_windowLoop;
}

namespace {

constexpr const char* kDefaultScene = "Splash";
constexpr float kFrameSeconds = 1.0f / 60.0f;  // the deterministic clock's frame

const char* kUsage = R"(Usage: tightspot [options]
       tightspot prefs list | get KEY | set KEY VALUE [--string] | reset
       tightspot vehicles dump [FILE] | write JSON FILE
       tightspot data check | expand SCENE | format [--check] FILE...
       tightspot levels par [--scene NAME] [--write]
       tightspot levels sheet --out DIR [--scene NAME] [--level N]
       tightspot <command> --help

Plays Tight Spot. Without a display it runs headless. --data-dir and --seed may stand before or
after a command.

Options:
  --headless          run without a window, on the deterministic clock (1/60 s frames)
  --scene NAME        start in the scene data/scenes/NAME.json (default: Splash)
  --frames N          headless: run N frames, then exit
  --seconds S         headless: run S seconds of game clock, then exit
  --input FILE        headless: play a scripted input file (see docs/headless.md)
  --data-dir DIR      keep preferences and saves in DIR (default: $XDG_DATA_HOME/tightspot)
  --seed N            seed of the game's random numbers (default: 1)
  --screenshot PATH   render --frames N frames (default 60) in the window, then write a PNG
  --window WxH        the window's size in pixels (default 1280x720; 720x1280 is a phone held
                      upright); headless runs lay out the UI for this size too (also: --size)
  --fullscreen        fill the screen (F11 toggles it while playing)
  --autopilot         let the autopilot close the start panel and park the car in every level scene
  --replay FILE       play a recorded run again (the data folder's "replays" keeps the last 20 and
                      each level's best), in the window or headless; the player's progress is
                      left alone
  --list-scenes       print the names of the scenes that can be loaded
  --version           print the version
  --help              show this help

Game data (scenes, templates) is read from $TIGHTSPOT_DATA when set.
)";

// The usage text and the scenes this install ships, so --scene needs no guessing.
std::string usage() {
    // Missing game data is reported inside the text instead of failing, so --help works on a
    // broken install too.
    std::string text = kUsage;
    if (auto missing = missingGameData()) return text + "\nScenes: none, " + *missing + "\n";
    const auto names = JsonSceneSource(gameDataFolder() / "scenes").sceneNames();
    text += "\nScenes (--scene NAME):\n";
    // Each item brings its own leading space, so a line starting as one space gives a two-space
    // indent.
    std::string line = " ";
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string item = " " + names[i] + (i + 1 < names.size() ? "," : "");
        // Wraps before the item that would push the line past 100 characters. The comma belongs to
        // the item, so it never starts a line.
        if (line.size() + item.size() > 100) {
            text += line + "\n";
            line = " ";
        }
        line += item;
    }
    return text + line + "\n";
}

// Declared ahead because parseSize, which is not a template, calls it before the definition below.
template <class T>
bool parseNumber(const std::string& s, T& out);

// What the command line asked for. Negative frames or seconds and empty strings mean the option
// was not given; runGame tests for exactly these values, so a new default must stay outside the
// range the parser accepts.
struct Options {
    bool headless = false;
    std::string scene = kDefaultScene;
    long long frames = -1;
    double seconds = -1;
    std::string inputFile;
    unsigned long long seed = 1;
    bool fullscreen = false;
    bool listScenes = false;
    std::string screenshot;
    bool autopilot = false;
    std::string replay;
    int width = 1280, height = 720;
};

// "1280x720" -> 1280, 720; sizes a window can have.
bool parseSize(const std::string& s, int& w, int& h) {
    // Splits at the first x, so "1280x720x2" fails: "720x2" is not a whole number. Both sizes may
    // already be overwritten when this returns false, so the caller must not go on with them.
    const auto x = s.find('x');
    if (x == std::string::npos) return false;
    if (!parseNumber(s.substr(0, x), w) || !parseNumber(s.substr(x + 1), h)) return false;
    return w >= 64 && h >= 64 && w <= 16384 && h <= 16384;
}

// Accepts the text only if all of it is a number that fits T: "12a" stops before the end, and an
// empty string, a leading space or a plus sign fails at once. For an unsigned T, such as the seed,
// a minus sign fails as well.
template <class T>
bool parseNumber(const std::string& s, T& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

// Opens the store in the data folder; whatever goes wrong, the stored values stay readable.
void openPreferences() {
    installPrefs(PreferenceStore::openOrRecover(prefsFile()));
}

// Why a screenshot could not be written to `path`, found before any frame is spent on it.
std::optional<std::string> cannotWrite(const std::filesystem::path& path) {
    std::error_code ec;
    // Opening for append creates a missing file, so this remembers whether the file was there;
    // only one made by the test is removed again.
    const bool existed = std::filesystem::exists(path, ec);
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "ab");  // appending leaves an earlier picture alone
    if (!f) return std::string(std::strerror(errno));
    std::fclose(f);
    if (!existed) std::filesystem::remove(path, ec);
    return std::nullopt;
}

// Plays a recorded run in a scratch data folder, so nothing the playback saves reaches the player's.
int runReplay(const Options& o, std::ostream& err) {
    if (auto missing = missingGameData()) {
        err << "tightspot: " << *missing << "\n";
        return 2;
    }
    const auto text = readWholeFile(o.replay);
    if (!text) {
        err << "tightspot: cannot read the replay " << o.replay << "\n";
        return 2;
    }
    BuiltinClipPreload clips;
    // The bytes are viewed in place, not copied, so text has to stay alive while decoding runs.
    auto read = decodeReplay(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()),
                             replayGameVersion());
    if (!read.replay) {
        err << "tightspot: " << o.replay << ": " << read.error << "\n";
        return 2;
    }
    if (auto e = ensureDataFolder()) {
        err << "tightspot: " << *e << "\n";
        return 2;
    }
    setLogConsole(LogConsole::Stdout);
    setLogFile(dataFolder() / "tightspot.log");
    applyStoredQuality();
    registerAllComponents();
    // Declared before the engine, which keeps a pointer to it, and therefore destroyed after it.
    JsonSceneSource source(gameDataFolder() / "scenes");
    Engine engine;
    engine.setSceneSource(&source);
    std::error_code ec;
    // The process id in the name keeps two playbacks running at the same time out of each other's
    // folder.
    const auto scratch =
        std::filesystem::temp_directory_path(ec) / ("tightspot-replay-" + std::to_string(::getpid()));
    ReplayPlayer player(std::move(*read.replay));
    // Refers to the replay inside player, since the decoded one has just been moved from.
    const Replay& rp = player.replay();
    std::string why;
    // Every return from here on goes through this, so the scratch folder is removed, the log file
    // closed and the console log put back on stderr whatever the outcome.
    const auto done = [&](int status) {
        std::filesystem::remove_all(scratch, ec);
        setLogFile({});
        setLogConsole(LogConsole::Stderr);
        return status;
    };
    if (!player.start(engine, source, scratch, &why)) {
        err << "tightspot: " << o.replay << ": " << why << "\n";
        return done(3);
    }
    logLine("Replaying " + rp.scene + " level " + std::to_string(rp.level) + ": " +
            std::to_string(rp.frames.size()) + " frames" +
            (rp.autopilotFrame ? ", driven by the autopilot" : ""));
    bool windowed = false;
    if (!o.headless && g_windowLoop) {
        WindowRun run;
        run.replay = &player;
        // The window takes the screen size held in the recording, not --window, so that recorded
        // screen positions fit the layout. With several such records the last one counts; with
        // none the defaults of WindowRun stay.
        for (const auto& r : rp.resting)
            if (r.kind == InputRecord::ScreenSize)
                run.width = static_cast<int>(r.value.x), run.height = static_cast<int>(r.value.y);
        run.fullscreen = o.fullscreen;
        const int status = g_windowLoop(engine, run, &why);
        // A positive status is a failure and ends the run. Zero means the window ran, and a
        // negative one that no window could be had, which leads to headless playback below.
        if (status > 0) return done(status);
        windowed = status == 0;
        if (!windowed) logLine("No display available (" + why + "): replaying headless");
    }
    if (!windowed) player.playRest(engine);
    // Stopping early is no error: the status is 0 and the result is not compared, as an unfinished
    // run has none to compare.
    if (!player.finished()) {
        logLine("Replay stopped before its end");
        return done(0);
    }
    // An empty string means the playback matched the recording; otherwise it holds the difference,
    // and status 5 lets a script tell divergence from a replay that failed to start.
    if (const std::string m = player.mismatch(engine); !m.empty()) {
        logLine("Replay diverged from the run: " + m);
        return done(5);
    }
    logLine("Replay ended as the run did: " + std::string(runResultName(rp.result)) + " in " +
            std::to_string(rp.timeTaken) + " s");
    return done(0);
}

// Plays one scene from loading to exit. The cheap checks come first, so a wrong scene name, script
// or screenshot path ends with status 2 before the log file is opened or the engine exists.
int runGame(const Options& o, std::ostream& out, std::ostream& err) {
    if (!o.replay.empty()) return runReplay(o, err);
    if (auto missing = missingGameData()) {
        err << "tightspot: " << *missing << "\n";
        return 2;
    }
    JsonSceneSource source(gameDataFolder() / "scenes");
    // Answered before ensureDataFolder, so listing the scenes needs no writable data folder.
    if (o.listScenes) {
        for (auto& n : source.sceneNames()) out << n << "\n";
        return 0;
    }
    if (!source.exists(o.scene)) {
        err << "tightspot: unknown scene \"" << o.scene << "\" (try --list-scenes)\n";
        return 2;
    }
    std::optional<InputScriptPlayer> player;
    if (!o.inputFile.empty()) {
        const auto text = readWholeFile(o.inputFile);
        if (!text) {
            err << "tightspot: cannot read input script " << o.inputFile << "\n";
            return 2;
        }
        std::string why;
        auto script = parseInputScript(*text, &why);
        if (!script) {
            err << "tightspot: " << o.inputFile << ": " << why << "\n";
            return 2;
        }
        // The script is parsed in full before anything starts, so a syntax error cannot stop a run
        // halfway. An empty player means no script was given.
        player.emplace(std::move(*script));
    }
    if (auto e = ensureDataFolder()) {
        err << "tightspot: " << *e << "\n";
        return 2;
    }
    if (!o.screenshot.empty() && o.headless) {
        err << "tightspot: --screenshot needs the window; drop --headless\n";
        return 2;
    }
    if (!o.screenshot.empty()) {
        if (auto why = cannotWrite(o.screenshot)) {
            err << "tightspot: cannot write the screenshot " << o.screenshot << ": " << *why << "\n";
            return 2;
        }
    }
    setLogConsole(LogConsole::Stdout);
    setLogFile(dataFolder() / "tightspot.log");
    // Made while the splash shows, not when a level first plays one (the rain took 30 ms of a frame).
    BuiltinClipPreload clips;
    openPreferences();
    applyStoredQuality();
    registerAllComponents();

    Engine engine;
    // Seeded before the scene is built, so anything drawn while loading already comes from the
    // chosen seed.
    engine.random().setSeed(o.seed);
    engine.input().setScreenSize({static_cast<float>(o.width), static_cast<float>(o.height)});
    engine.setSceneSource(&source);
    // Writes changed preferences at the end of each frame, so a run that dies loses little.
    engine.addFrameEndHook([] { prefs().flush(); });

    auto build = source.begin(o.scene);
    // Loading comes in steps; with nothing to show in between, they are all run here before the
    // result is taken.
    while (build->step()) {
    }
    std::string error;
    auto scene = build->take(&error);
    if (!scene) {
        // One line per fault, each naming file, object path and field.
        std::istringstream lines(error);
        for (std::string line; std::getline(lines, line);) err << "tightspot: " << line << "\n";
        setLogFile({});
        return 3;
    }
    if (o.autopilot) {
        // The first scene gets its autopilot whether or not it is a level. The hook below starts
        // with this scene as already seen, so it does not add a second one.
        scene->createObject("Autopilot").AddComponent<Autopilot>();
        // Every level scene the run reaches later gets its own, also one entered from the menus.
        engine.addFrameEndHook([&engine, seen = scene.get()]() mutable {
            Scene* now = engine.scene();
            // Acts once per scene change. The old pointer is only compared, never followed,
            // because its scene may be gone by now.
            if (!now || now == seen) return;
            seen = now;
            // A scene with a GameManager counts as a level; menus have none and are left alone.
            if (now->manager<GameManager>()) now->createObject("Autopilot").AddComponent<Autopilot>();
        });
    }
    // Every run of a level is kept; the recorder's frame-end hook comes after the autopilot's, so
    // it sees an autopilot added at a frame's end in that same frame.
    ReplayStore replays(ReplayStore::defaultFolder());
    // The recorder is asked for the run's ghost track only from inside its own callback.
    ReplayRecorder recorder(
        engine, [&replays, &recorder](const Replay& r) { replays.save(r, recorder.lastGhost()); });
    // Set only after the hooks and the recorder are in place, so they are there from the first
    // frame.
    engine.setScene(std::move(scene));

    long long frames = o.frames;
    // --frames wins over --seconds. Rounding up covers a part frame: 0.02 s is 1.2 frames and runs
    // 2. With neither option the count stays negative, and each path below picks its own default.
    if (frames < 0 && o.seconds >= 0) frames = static_cast<long long>(std::ceil(o.seconds / kFrameSeconds));
    if (!o.headless) {
        std::string why = "this build has no window";
        if (g_windowLoop) {
            WindowRun run;
            // A screenshot needs a last frame to be taken on, so 60 stands in for a missing count;
            // without a screenshot a negative count is passed on.
            run.frames = frames < 0 && !o.screenshot.empty() ? 60 : frames;
            run.screenshot = o.screenshot;
            // Screenshots and scripted input use the fixed frame time, so the same frame number
            // shows the same moment on a fast or slow machine.
            run.fixedClock = !o.screenshot.empty() || player.has_value();
            run.script = player ? &*player : nullptr;
            run.width = o.width;
            run.height = o.height;
            run.fullscreen = o.fullscreen;
            const int status = g_windowLoop(engine, run, &why);
            // Zero or more means the window loop ran and its status is final. A negative one falls
            // through to the headless loop, with the reason in why.
            if (status >= 0) {
                prefs().flush();
                setLogFile({});
                setLogConsole(LogConsole::Stderr);
                return status;
            }
        }
        // Headless frames draw no picture, so a screenshot request ends here instead of falling
        // back.
        if (!o.screenshot.empty()) {
            err << "tightspot: cannot take a screenshot: " << why << "\n";
            setLogFile({});
            return 2;
        }
        logLine("No display available (" + why + "): running headless");
    }
    // 600 frames are ten seconds of game clock, which keeps a headless run without a limit from
    // going on forever.
    if (frames < 0) frames = 600;
    for (long long i = 0; i < frames && !engine.app().quitRequested(); ++i) {
        // Fed before the frame, so events due now are seen by this frame and not the next one.
        if (player) player->feed(engine);
        engine.frame(kFrameSeconds);
    }
    // Catches preferences changed since the last frame-end flush, or when no frame ran at all, as
    // with --frames 0.
    prefs().flush();
    setLogFile({});
    setLogConsole(LogConsole::Stderr);
    // Undelivered events are reported only after the whole run, with a status of their own, so a
    // test script fails even though the game itself ran through.
    if (player && player->failures() > 0) {
        err << "tightspot: " << player->failures() << " scripted input event(s) could not be delivered\n";
        return 4;
    }
    return 0;
}

// Options that mean the same to the game and to every command, so they may stand anywhere.
struct GlobalOptions {
    std::string dataDir;
    unsigned long long seed = 1;
};

// Moves the global options out of args into g; false after an error line.
bool takeGlobalOptions(std::vector<std::string>& args, GlobalOptions& g, std::ostream& err) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a != "--data-dir" && a != "--seed") {
            rest.push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) {
            err << "tightspot: " << a << " needs a value\n";
            return false;
        }
        // The next word is taken as the value whatever it looks like, even if it starts with
        // dashes.
        const std::string& v = args[++i];
        if (a == "--data-dir") {
            g.dataDir = v;
        } else if (!parseNumber(v, g.seed)) {
            err << "tightspot: --seed needs a whole number, not \"" << v << "\"\n";
            return false;
        }
    }
    args = std::move(rest);
    return true;
}

}  // namespace

// Entry point for the whole command line, without the program name. Arguments are read from left
// to right and the first bad one ends the run, so --help after an unknown option is not reached.
int runTightSpot(const std::vector<std::string>& commandLine, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args = commandLine;
    GlobalOptions global;
    if (!takeGlobalOptions(args, global, err)) return 2;
    // Always set, so a run without --data-dir never inherits an earlier run's folder.
    setDataFolder(global.dataDir);
    if (!args.empty()) {
        // A command counts only as the first word left after the global options: "--seed 3 data
        // check" reaches the data command with just "check".
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (args[0] == "data") return runDataCommand(rest, out, err);
        // Has to come before the general levels test, which would otherwise take the sheet command
        // too.
        if (args[0] == "levels" && !rest.empty() && rest[0] == "sheet")
            return runLevelsSheet({rest.begin() + 1, rest.end()}, out, err);
        if (args[0] == "levels") return runLevelsCommand(rest, out, err);
        if (args[0] == "prefs") return runPrefsCommand(rest, out, err);
        if (args[0] == "vehicles") return runVehiclesCommand(rest, out, err);
    }
    Options o;
    o.seed = global.seed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the following word and moves i past it, so the loop does not read it as an option.
        // The reference a still names the option itself, which the error messages rely on.
        const auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                err << "tightspot: " << a << " needs a value\n";
                return false;
            }
            into = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            out << usage();
            return 0;
        } else if (a == "--version") {
            out << "tightspot " << TS_VERSION << "\n";
            return 0;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--autopilot") {
            o.autopilot = true;
        } else if (a == "--list-scenes") {
            o.listScenes = true;
        } else if (a == "--scene") {
            if (!value(o.scene)) return 2;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return 2;
        } else if (a == "--window" || a == "--size") {
            if (!value(v)) return 2;
            if (!parseSize(v, o.width, o.height)) {
                err << "tightspot: " << a << " needs WIDTHxHEIGHT in pixels (64 to 16384), not \"" << v
                    << "\"\n";
                return 2;
            }
        } else if (a == "--input") {
            if (!value(o.inputFile)) return 2;
        } else if (a == "--replay") {
            if (!value(o.replay)) return 2;
        } else if (a == "--frames") {
            if (!value(v)) return 2;
            if (!parseNumber(v, o.frames) || o.frames < 0) {
                err << "tightspot: --frames needs a whole number of frames, not \"" << v << "\"\n";
                return 2;
            }
        } else if (a == "--seconds") {
            if (!value(v)) return 2;
            char* end = nullptr;
            o.seconds = std::strtod(v.c_str(), &end);
            // strtod leaves end at the first character it could not use, so "1.5x" is refused.
            // Empty text needs its own test, since end then points at the terminator. The negated
            // comparison also refuses NaN, and isfinite refuses infinity.
            if (v.empty() || *end || !(o.seconds >= 0) || !std::isfinite(o.seconds)) {
                err << "tightspot: --seconds needs a number of seconds, not \"" << v << "\"\n";
                return 2;
            }
        } else {
            err << "tightspot: unknown argument \"" << a << "\" (see --help)\n";
            return 2;
        }
    }
    return runGame(o, out, err);
}

}  // namespace ts
