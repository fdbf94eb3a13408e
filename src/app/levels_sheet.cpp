/*
 * Plays levels with the autopilot, records the car's path, and turns each run into a picture from
 * above, a chase picture if a window can be had, one sheet for each scene and an HTML index. The
 * entry point checks arguments, data and output folder first, then loads a fresh scene and
 * installs fresh preferences for every level. Each run comes back as a self-contained LevelRun,
 * since its engine and scene are gone by the time the pictures and the page are made. Trouble with
 * single scenes or files is collected and reported at the end, so one failure does not stop the
 * rest.
 */
#include "app/levels_sheet.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>

#include "app/components.h"
#include "app/top_view.h"
#include "app/window_loop.h"
#include "controls/vehicle_hits.h"
#include "level/autopilot.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "level/parking.h"
#include "level/task.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSheetUsage = R"(usage: tightspot levels sheet --out DIR [--scene NAME] [--level N]
  Plays every level of the play scenes with the autopilot and draws each; for a scene NAME it writes
    DIR/NAME/NN-top.png    the level from above with the autopilot's path (green forward, pink
                           reverse, a dot where it ended)
    DIR/NAME/NN-chase.png  the chase camera two seconds into play (only with a display)
    DIR/NAME.png           the scene's levels from above on one sheet
  and DIR/index.html, one page listing them all. --scene keeps to one play scene, --level to one
  level. The stored preferences are left alone. Exits 1 when the autopilot does not win a level;
  everything else is still written.
)";

constexpr float kFrame = 1.0f / 60.0f;
// Also given to the engine as its screen size, so levels run at the same size with or without a
// window.
constexpr int kChaseWidth = 640, kChaseHeight = 360;
constexpr int kShotAfterFrames = 120;  // into play: the driving camera has settled behind the car

// Everything kept of one played level. It is a different type from the LevelRun in levels_cli.h:
// this one sits in the unnamed namespace, and including that header here would make the name
// ambiguous.
struct LevelRun {
    int number = 0;
    std::string title, task, vehicle;
    float timeLimit = 0.0f;
    int earning = 0;
    LevelStatus status = LevelStatus::Playing;
    bool ended = false;
    float seconds = 0.0f;  // on the level's clock
    int bumps = 0;
    std::string note;  // the autopilot's last word about a level it did not win
    std::vector<PathPoint> path;
    LevelMap map;
    bool chase = false;

    // A status of Complete is not enough by itself; the game must also have reported its end.
    bool won() const { return ended && status == LevelStatus::Complete; }
    std::string clock() const {
        char s[32];
        std::snprintf(s, sizeof s, "%.1f s", seconds);
        return s;
    }
    // Builds the sentence shown in the console, on the picture and in the index, such as "won by
    // the autopilot in 41.3 s, 2 bumps". The note is added only to a level that was not won.
    std::string result() const {
        std::string r;
        if (won())
            r = "won by the autopilot in " + clock();
        else if (!ended)
            r = "not won: still playing after " + clock();
        else if (status == LevelStatus::TimeUp)
            r = "not won: time up after " + clock();
        else
            r = "not won: failed after " + clock();
        if (bumps > 0) r += ", " + std::to_string(bumps) + (bumps == 1 ? " bump" : " bumps");
        if (!won() && !note.empty()) r += " (" + note + ")";
        return r;
    }
};

// The chase pictures need the game's window; the first level finds out whether there is one.
struct Chase {
    // Shared by all the levels: once a picture finds no window this turns false, and later levels
    // are not given a picture file.
    bool wanted = true;
    bool failed = false;  // a picture could not be written
};

std::string twoDigits(int n) {
    char s[16];
    std::snprintf(s, sizeof s, "%02d", n);
    return s;
}

// Why nothing can be written into `dir`, once it has been made.
std::optional<std::string> cannotWriteInto(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return ec.message();
    // Tested separately, because create_directories need not report an error for a path that
    // already exists as something else.
    if (!fs::is_directory(dir, ec)) return std::string("not a folder");
    const fs::path probe = dir / ".tightspot-write-check";
    // Cleared so that the message below cannot come from an earlier call.
    errno = 0;
    // Creating a file is the direct test of whether writing works, and it is made before the
    // levels are played, not after a long run.
    std::FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f) return std::string(std::strerror(errno));
    std::fclose(f);
    fs::remove(probe, ec);
    return std::nullopt;
}

// Advances the game by one frame, through the window if there is one and without it otherwise, so
// the caller must not step that frame itself. A status of 0 means the picture was written, a
// negative one that no window was available, and a positive one that the picture failed.
void takeChasePicture(Engine& engine, const fs::path& file, Chase& chase, LevelRun& run, std::ostream& out) {
    std::string why = "this build has no window";
    // Stays negative when windowLoop() gives no loop, so that case takes the same path as a window
    // that would not open.
    int status = -1;
    if (WindowLoop loop = windowLoop()) {
        // One frame of play through the window, the same frame a headless run would have made.
        WindowRun window;
        window.frames = 1;
        window.screenshot = file;
        window.fixedClock = true;
        window.width = kChaseWidth;
        window.height = kChaseHeight;
        status = loop(engine, window, &why);
    }
    if (status < 0) {
        // The window did not play this frame, so it is played here and the run stays in step with
        // the other levels.
        engine.frame(kFrame);
        chase.wanted = false;
        out << "No display (" << why << "): the chase pictures are skipped, the top views still written\n";
        return;
    }
    run.chase = status == 0;
    if (!run.chase) chase.failed = true;
}

// Plays level `number` of the loaded scene to its end with the autopilot, recording the vehicle.
LevelRun playLevel(std::unique_ptr<Scene> scene, JsonSceneSource& source, int number,
                   const fs::path& chaseFile, Chase& chase, std::ostream& out) {
    LevelRun run;
    run.number = number;
    // Created before the engine, so it is there for everything the level logs and is destroyed
    // after the engine. Its lines are searched at the end for the autopilot's last word.
    LogCapture log;
    Engine engine;
    engine.random().setSeed(1);
    engine.input().setScreenSize({static_cast<float>(kChaseWidth), static_cast<float>(kChaseHeight)});
    engine.setSceneSource(&source);
    scene->createObject("Autopilot").AddComponent<Autopilot>();
    engine.setScene(std::move(scene));
    GameManager* gm = GameManager::Instance();
    // The level manager and the vehicle are looked up only after this frame, which gives the game
    // manager the chance to set them.
    engine.frame(kFrame);
    LevelManager* level = gm ? gm->levelManager.get() : nullptr;
    SceneObject* car = gm ? gm->vehicle.get() : nullptr;
    // The run goes back with `ended` false and no path, so its result reads "not won: still
    // playing after 0.0 s (the level did not start)".
    if (!level || !car) {
        run.note = "the level did not start";
        return run;
    }
    SceneObject& levelObject = level->object();
    run.title = levelObject.name();
    run.timeLimit = level->levelTotalTime;
    run.earning = level->levelClearEarning;
    run.vehicle = car->name();
    // A task on the parking bay itself is preferred; only without one is the first task found
    // anywhere in the level used.
    const Parking* bay = levelObject.GetComponentInChildren<Parking>();
    const Task* task = bay ? bay->GetComponent<Task>() : nullptr;
    if (!task) task = levelObject.GetComponentInChildren<Task>();
    if (task) run.task = task->taskDescription;
    // Read while the scene is alive: the engine goes when this function returns, and the pictures
    // are drawn later from the map and path alone.
    run.map = LevelMap::read(*engine.scene(), &levelObject, level->spawnPoint.get(), car);

    // Adds the car's place on the ground plane to the path after a frame. The second value of a
    // point marks driving in reverse and the third a jump that should not count as driving.
    const auto record = [&] {
        if (!car->activeInHierarchy()) return;
        const glm::vec2 at{car->position().x, car->position().z};
        if (run.path.empty()) {
            run.path.push_back({at, false, false});
            return;
        }
        // Measured from the last stored point, not from the last frame, so slow driving adds up:
        // at 0.02 units a frame in a straight line, every third frame passes 0.05 and stores a
        // point.
        const glm::vec2 step = at - run.path.back().at;
        const float moved = glm::length(step);
        if (moved > 3.0f) {  // placed, not driven
            run.path.push_back({at, false, true});
        } else if (moved > 0.05f) {
            // Only the sign of the dot product counts, so neither vector is normalised. A step of
            // (0, -0.1) with the nose at (0, 1) gives -0.1, which is reverse.
            const glm::vec2 nose{car->forward().x, car->forward().z};
            run.path.push_back({at, glm::dot(step, nose) < 0.0f, false});
        }
    };
    // However it goes, the clock ends a level; this only stops one whose clock never starts.
    const int frames = static_cast<int>((run.timeLimit + 60.0f) * 60.0f);
    // The frame at which the level's clock was first seen running; -1 until then, so time before
    // play does not count towards the picture's delay.
    int playFrom = -1;
    // No file name means no picture is wanted, which is treated as one already taken.
    bool shot = chaseFile.empty();
    // A limit of 90 s allows (90 + 60) * 60 = 9000 frames.
    for (int f = 0; f < frames && !gm->ended(); ++f) {
        if (playFrom < 0 && gm->clockRunning()) playFrom = f;
        // With play starting at frame 30, the picture is taken at frame 150, two seconds later. It
        // stands in for the ordinary step of that frame, hence the else.
        if (!shot && chase.wanted && playFrom >= 0 && f >= playFrom + kShotAfterFrames) {
            takeChasePicture(engine, chaseFile, chase, run, out);
            shot = true;
        } else {
            engine.frame(kFrame);
        }
        record();
    }
    // A level that ended before the delay was over still gets its picture, of the moment after the
    // end.
    if (!shot && chase.wanted) takeChasePicture(engine, chaseFile, chase, run, out);
    run.ended = gm->ended();
    run.status = level->levelStatus;
    // gm->time runs down from the limit: with 90 s allowed and 62.5 left, the level took 27.5. The
    // lower bound keeps the result from going negative.
    run.seconds = std::max(0.0f, run.timeLimit - gm->time);
    if (const Vehicle* hits = car->GetComponent<Vehicle>()) run.bumps = hits->count;
    // The loop runs through all the lines without stopping, so the last matching one stays in the
    // note.
    if (!run.won())
        for (const std::string& line : log.lines())
            if (line.rfind("Autopilot: ", 0) == 0) run.note = line;
    return run;
}

struct SceneSheet {
    std::string name;
    std::vector<LevelRun> levels;
};

// The scene's levels from above, small, in a grid with their numbers.
Picture contactSheet(const SceneSheet& sheet, const FontAtlas& font, const FontAtlas& bold) {
    using namespace top_view_colour;
    constexpr int kThumb = 200, kCellW = 212, kCellH = kThumb + 30, kTitle = 40;
    const int n = static_cast<int>(sheet.levels.size());
    // Seven levels give 5 columns and (7 + 4) / 5 = 2 rows, on a canvas of 1072 by 506. With no
    // levels there is still one column, which avoids a division by zero, and no rows.
    const int columns = std::max(1, std::min(n, 5)), rows = (n + columns - 1) / columns;
    Picture canvas(columns * kCellW + 12, kTitle + rows * kCellH + 6, kPaper);
    canvas.text(bold, sheet.name, {12, 10, static_cast<float>(canvas.width() - 24), 24}, {20, 20, 20},
                {HAlign::Left, VAlign::Top, false});
    for (int i = 0; i < n; ++i) {
        const LevelRun& run = sheet.levels[static_cast<size_t>(i)];
        int w = 0, h = 0;
        // frameLevel reports through `w` and `h` how large the picture should be, so the canvas
        // for it can only be made afterwards.
        MapFrame frame = frameLevel(run.map, run.path, kThumb, &w, &h);
        Picture thumb(w, h, kOutside);
        drawLevelMap(thumb, frame, run.map, run.path, font, false);
        // The seventh level, i = 6, lands in column 1 of row 1, at x = 12 + 212 = 224 and y = 40 +
        // 230 = 270.
        const int x = 12 + (i % columns) * kCellW, y = kTitle + (i / columns) * kCellH;
        // Centres a thumbnail smaller than its cell: one 120 high is moved down by (200 - 120) / 2
        // = 40.
        canvas.blit(thumb, x + (kThumb - w) / 2, y + (kThumb - h) / 2);
        // A nearly opaque patch keeps the number readable whatever the map shows beneath it.
        canvas.fillRect(x + 2, y + 2, x + 34, y + 24, kPaper, 0.9f);
        canvas.text(bold, twoDigits(run.number),
                    {static_cast<float>(x + 5), static_cast<float>(y + 3), 30, 20}, {20, 20, 20},
                    {HAlign::Left, VAlign::Top, false});
        canvas.text(font, run.won() ? "won, " + run.clock() : "NOT WON",
                    {static_cast<float>(x), static_cast<float>(y + kThumb + 4), kThumb, 20},
                    run.won() ? Rgb{20, 120, 40} : Rgb{190, 30, 30}, {HAlign::Left, VAlign::Top, false});
    }
    return canvas;
}

// Escapes text for the page, both between tags and inside attributes in double quotes. It works
// character by character, so the ampersands it adds are not escaped a second time.
std::string html(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A relative file name as a link: scene names hold spaces.
std::string href(const std::string& path) {
    std::string out;
    // Taken as unsigned because std::isalnum must not be given a negative value, which a plain
    // char above 127 could be.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '/') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            // A space becomes %20, so "Game Play City.png" turns into "Game%20Play%20City.png".
            // Slashes are let through above, as they separate the folder from the file. Four bytes
            // hold the percent sign, two digits and the end mark.
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// Builds the whole page as one string. Its links are relative, so they work only while the index
// lies in the same folder as the scene pictures and scene folders.
std::string indexPage(const std::vector<SceneSheet>& sheets) {
    std::string page = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Tight Spot: the levels</title>
<style>
body { font-family: sans-serif; margin: 1.5em; background: #f6f6f2; color: #222; }
table { border-collapse: collapse; margin-bottom: 2em; }
th, td { border: 1px solid #ccc; padding: 4px 8px; text-align: left; vertical-align: top; }
td.won { color: #17782b; } td.lost { color: #be1e1e; font-weight: bold; }
img { display: block; }
</style></head><body>
<h1>Tight Spot: the levels</h1>
<p>From above: solids dark, fail volumes blue, other triggers outlined orange, the bay in yellow with
the way a parked car faces, the spawn in green; the autopilot's path green forward, pink in reverse,
with a dot where it ended.</p>
)";
    for (const SceneSheet& s : sheets) {
        page += "<h2>" + html(s.name) + "</h2>\n<p><a href=\"" + href(s.name + ".png") + "\"><img src=\"" +
                href(s.name + ".png") + "\" alt=\"" + html(s.name) +
                ", every level from above\" width=\"640\"></a></p>\n";
        page +=
            "<table>\n<tr><th>No.</th><th>From above</th><th>Chase camera</th><th>Level</th><th>Task</th>"
            "<th>Time limit</th><th>Earning</th><th>Autopilot</th></tr>\n";
        for (const LevelRun& run : s.levels) {
            // These names must match the ones runLevelsSheet gives the files: the two-digit level
            // number and its ending, in a folder named after the scene.
            const std::string top = s.name + "/" + twoDigits(run.number) + "-top.png";
            const std::string chase = s.name + "/" + twoDigits(run.number) + "-chase.png";
            page += "<tr><td>" + std::to_string(run.number) + "</td><td><a href=\"" + href(top) +
                    "\"><img src=\"" + href(top) + "\" alt=\"level " + std::to_string(run.number) +
                    " from above\" width=\"240\"></a></td><td>";
            // The link appears only when the picture was written, so the page does not point at a
            // file the run did not make.
            page += run.chase
                        ? "<a href=\"" + href(chase) + "\"><img src=\"" + href(chase) + "\" alt=\"level " +
                              std::to_string(run.number) + " through the chase camera\" width=\"320\"></a>"
                        : std::string("no picture");
            char limit[32];
            // The %g format drops needless decimals: 90 prints as "90 s" and 92.5 as "92.5 s".
            std::snprintf(limit, sizeof limit, "%g s", run.timeLimit);
            page += "</td><td>" + html(run.title) + "</td><td>" + html(run.task) + "</td><td>" + limit +
                    "</td><td>" + std::to_string(run.earning) + "</td><td class=\"" +
                    (run.won() ? "won" : "lost") + "\">" + html(run.result()) + "</td></tr>\n";
        }
        page += "</table>\n";
    }
    return page + "</body></html>\n";
}

}  // namespace

// Everything that can be refused outright, from the arguments to the output folder, returns 2
// before any level is played. After that the run goes through to its end and returns 1 if there
// was a problem or a level not won, and 0 otherwise.
int runLevelsSheet(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string outDir, onlyScene;
    int onlyLevel = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out << kSheetUsage;
            return 0;
        }
        if (a != "--out" && a != "--scene" && a != "--level") {
            err << "tightspot: levels sheet: unknown argument \"" << a << "\"\n" << kSheetUsage;
            return 2;
        }
        if (i + 1 >= args.size()) {
            err << "tightspot: levels sheet: " << a << " needs a value\n";
            return 2;
        }
        const std::string& v = args[++i];
        if (a == "--out") outDir = v;
        if (a == "--scene") onlyScene = v;
        if (a == "--level") {
            // The number must fill the whole word: "3x" stops before its end and is refused, as
            // are 0 and -2. So an `onlyLevel` of 0 can only mean that no level was chosen.
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), onlyLevel);
            if (ec != std::errc() || p != v.data() + v.size() || onlyLevel < 1) {
                err << "tightspot: levels sheet: --level needs a level number from 1, not \"" << v << "\"\n";
                return 2;
            }
        }
    }
    if (outDir.empty()) {
        err << "tightspot: levels sheet: --out DIR is required\n" << kSheetUsage;
        return 2;
    }
    if (auto missing = missingGameData()) {
        err << "tightspot: " << *missing << "\n";
        return 2;
    }
    std::vector<const keys::PlayMode*> modes;
    for (const keys::PlayMode& m : keys::PlayModes)
        if (onlyScene.empty() || m.scene == onlyScene) modes.push_back(&m);
    if (modes.empty()) {
        err << "tightspot: levels sheet: unknown play scene \"" << onlyScene << "\" (one of";
        for (const keys::PlayMode& m : keys::PlayModes) err << " \"" << m.scene << "\"";
        err << ")\n";
        return 2;
    }
    const fs::path dir = outDir;
    if (auto why = cannotWriteInto(dir)) {
        err << "tightspot: levels sheet: cannot write to " << dir.string() << ": " << *why << "\n";
        return 2;
    }

    // A sheet makes no sound; the window of each chase picture would otherwise open the speakers.
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    registerAllComponents();
    // The designer's own progress and choices stay as they are: every level plays on a store in
    // memory.
    setLogConsole(LogConsole::None);
    JsonSceneSource source(gameDataFolder() / "scenes");
    const FontAtlas font = sheetFont(13.0f, false), bold = sheetFont(15.0f, true);
    Chase chase;
    std::vector<SceneSheet> sheets;
    // `lost` holds levels the autopilot did not win, `problems` what could not be loaded or
    // written. Both are printed after the summary, and either one makes the exit code 1.
    std::vector<std::string> lost, problems;
    for (const keys::PlayMode* mode : modes) {
        const std::string name(mode->scene);
        // Loading errors are recorded, but whatever scene came back is still returned; only a null
        // scene stops the callers.
        const auto load = [&]() -> std::unique_ptr<Scene> {
            auto r = loadSceneFile(source.pathOf(name), name, gameDataFolder() / "templates");
            if (!r.errors.empty()) problems.push_back(name + " cannot be loaded: " + r.message());
            return std::move(r.scene);
        };
        // Loaded once to count the levels; the same copy then plays the first of them.
        auto scene = load();
        if (!scene) continue;
        const GameManager* gm = scene->findComponent<GameManager>(true);
        const int count = gm ? static_cast<int>(gm->Levels.size()) : 0;
        // With no level chosen this is 0 > count, which is never true, so a scene without levels
        // passes and gives an empty sheet.
        if (onlyLevel > count) {
            problems.push_back(name + " has no level " + std::to_string(onlyLevel) + " (it has " +
                               std::to_string(count) + ")");
            continue;
        }
        const fs::path folder = dir / name;
        if (auto why = cannotWriteInto(folder)) {
            problems.push_back("cannot write to " + folder.string() + ": " + *why);
            continue;
        }
        SceneSheet sheet{name, {}};
        // `--level 4` runs from 4 to 4, and without it the loop runs from 1 to `count`.
        for (int number = onlyLevel ? onlyLevel : 1; number <= (onlyLevel ? onlyLevel : count); ++number) {
            // playLevel takes the scene over and leaves this pointer null, so each level after the
            // first starts from a newly loaded one and inherits nothing moved or destroyed.
            if (!scene) scene = load();
            if (!scene) break;
            // Each level played by a new player, so no level's cash or unlocks reach the next; the
            // game manager reads the level and the mode as it wakes.
            installPrefs(PreferenceStore::openInMemory());
            prefs().setString(keys::Mode, mode->mode);
            prefs().setInt(keys::Level, number);
            const std::string stem = twoDigits(number);
            // Once a level has found that there is no window, the following ones get an empty path
            // and do not try again.
            LevelRun run = playLevel(std::move(scene), source, number,
                                     chase.wanted ? folder / (stem + "-chase.png") : fs::path(), chase, out);
            const fs::path top = folder / (stem + "-top.png");
            TopViewText text{stem + "  " + run.title + (run.vehicle.empty() ? "" : "  (" + run.vehicle + ")"),
                             run.task.empty() ? "(no task)" : run.task,
                             run.result() + "   limit " + std::to_string(static_cast<int>(run.timeLimit)) +
                                 " s, earns " + std::to_string(run.earning),
                             run.won()};
            if (auto why = drawTopView(run.map, run.path, text, font, bold).writePng(top))
                problems.push_back("cannot write " + top.string() + ": " + *why);
            if (!run.won()) lost.push_back(name + " " + std::to_string(number));
            out << name << " " << stem << ": " << run.result() << " -> " << top.string()
                << (run.chase ? " and " + stem + "-chase.png" : "") << std::endl;
            // Moved last, because the lines above still read from `run`.
            sheet.levels.push_back(std::move(run));
        }
        const fs::path sheetFile = dir / (name + ".png");
        if (auto why = contactSheet(sheet, font, bold).writePng(sheetFile))
            problems.push_back("cannot write " + sheetFile.string() + ": " + *why);
        sheets.push_back(std::move(sheet));
    }
    // Undoes the quiet set-up once the last level is over: log lines go to the console again and
    // the store in memory is removed.
    setLogConsole(LogConsole::Stderr);
    installPrefs(nullptr);
    if (chase.failed) problems.push_back("some chase pictures could not be written");

    const fs::path index = dir / "index.html";
    {
        // The block closes the file before the summary tells the user to open it.
        std::ofstream page(index, std::ios::binary);
        page << indexPage(sheets);
        if (!page.flush()) problems.push_back("cannot write " + index.string());
    }
    // Counts levels, not image files: a level with both a top view and a chase picture counts
    // once.
    size_t pictures = 0;
    for (const SceneSheet& s : sheets) pictures += s.levels.size();
    out << "Wrote " << pictures << " level" << (pictures == 1 ? "" : "s") << " of " << sheets.size()
        << " scene" << (sheets.size() == 1 ? "" : "s") << ": open " << index.string() << "\n";
    for (const std::string& p : problems) err << "tightspot: levels sheet: " << p << "\n";
    if (!lost.empty()) {
        err << "tightspot: levels sheet: " << lost.size() << " level" << (lost.size() == 1 ? "" : "s")
            << " not won by the autopilot:";
        for (size_t i = 0; i < lost.size(); ++i) err << (i ? ", " : " ") << lost[i];
        err << "\n";
    }
    return problems.empty() && lost.empty() ? 0 : 1;
}

}  // namespace ts
