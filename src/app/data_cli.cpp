/*
 * Implements three commands on scene files: one loads every scene and lists its errors, one prints
 * a scene with its templates and sections expanded, and one rewrites JSON files in a fixed layout.
 * The entry point registers the components first, tests for the game data where it is needed, and
 * then picks the command by its words and their number. Results go to `out` and complaints to
 * `err`. The exit code is 0 for success, 1 when check or --check finds something, 2 for bad usage
 * or a failed read or write, and 3 for invalid content.
 */
#include "app/data_cli.h"

#include <fstream>
#include <ostream>
#include <sstream>

#include "app/components.h"
#include "platform/core/paths.h"
#include "platform/data/json_format.h"
#include "platform/data/scene_loader.h"

namespace ts {
namespace {

constexpr const char* kDataUsage = R"(usage: tightspot data check
       tightspot data expand SCENE
       tightspot data format [--check] FILE...
  check    load every scene and list what is wrong with each
  expand   print the objects a scene stands for, with its templates and sections laid out
  format   rewrite JSON files in the shipped layout (--check: only list those that differ)
)";

int check(std::ostream& out, std::ostream& err) {
    JsonSceneSource source(gameDataFolder() / "scenes");
    int bad = 0;
    for (auto& name : source.sceneNames()) {
        auto r = loadSceneFile(source.pathOf(name), name, gameDataFolder() / "templates");
        if (r.errors.empty()) {
            out << name << ": ok\n";
            continue;
        }
        // Counts scenes, not errors: a scene with five errors adds one here and five lines below.
        ++bad;
        for (auto& e : r.errors) err << e << "\n";
    }
    return bad == 0 ? 0 : 1;
}

int expand(const std::string& name, std::ostream& out, std::ostream& err) {
    JsonSceneSource source(gameDataFolder() / "scenes");
    if (!source.exists(name)) {
        err << "tightspot: unknown scene \"" << name << "\"\n";
        return 2;
    }
    std::string text;
    const auto path = source.pathOf(name);
    if (auto read = readWholeFile(path)) {
        text = std::move(*read);
    } else {
        err << "tightspot: cannot read " << path.string() << "\n";
        return 2;
    }
    // The last two arguments switch exceptions off, so that bad text gives a discarded value to
    // test for, and let comments in the file pass.
    Json doc = Json::parse(text, nullptr, false, true);
    if (doc.is_discarded()) {
        err << "tightspot: " << path.string() << ": not valid JSON\n";
        return 3;
    }
    std::vector<std::string> errors;
    Json objects = expandScene(doc, path.string(), gameDataFolder() / "templates", errors);
    for (auto& e : errors) err << "tightspot: " << e << "\n";
    if (!errors.empty()) return 3;
    out << formatJson(OrderedJson::parse(objects.dump()));
    return 0;
}

int format(const std::vector<std::string>& files, bool checkOnly, std::ostream& out, std::ostream& err) {
    int differ = 0;
    for (auto& f : files) {
        std::string text;
        if (auto read = readWholeFile(f)) {
            text = std::move(*read);
        } else {
            // An unreadable file ends the whole run; the files before it in the list have already
            // been dealt with.
            err << "tightspot: cannot read " << f << "\n";
            return 2;
        }
        OrderedJson doc = OrderedJson::parse(text, nullptr, false, true);
        if (doc.is_discarded()) {
            err << "tightspot: " << f << ": not valid JSON\n";
            return 3;
        }
        const std::string formatted = formatJson(doc);
        // A file that already has the layout is neither rewritten nor mentioned.
        if (formatted == text) continue;
        ++differ;
        if (checkOnly) {
            out << f << ": not in the shipped layout (tightspot data format " << f << ")\n";
            continue;
        }
        // Write beside and rename, so an interrupted run never leaves half a scene.
        const std::string tmp = f + ".tmp";
        {
            // The inner block closes the stream before the rename. The flush is what gets tested,
            // because buffered bytes may fail only when they are pushed out.
            std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
            o << formatted;
            if (!o.flush()) {
                err << "tightspot: cannot write " << tmp << "\n";
                return 2;
            }
        }
        std::error_code ec;
        std::filesystem::rename(tmp, f, ec);
        if (ec) {
            err << "tightspot: cannot replace " << f << ": " << ec.message() << "\n";
            return 2;
        }
        out << f << ": formatted\n";
    }
    // With --check, one differing file among three gives 1; without it the same file has been
    // rewritten and the result is 0.
    return checkOnly && differ ? 1 : 0;
}

}  // namespace

int runDataCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    registerAllComponents();
    // Without it, check would pass on no scenes at all.
    if (!args.empty() && args[0] != "format") {
        // `format` is let past this test because it works on the paths it is given.
        if (auto missing = missingGameData()) {
            err << "tightspot: " << *missing << "\n";
            return 2;
        }
    }
    if (args.size() == 1 && args[0] == "check") return check(out, err);
    if (args.size() == 2 && args[0] == "expand") return expand(args[1], out, err);
    if (args.size() >= 2 && args[0] == "format") {
        // `--check` counts only as the first word after `format`. When nothing follows it, the
        // list is empty and control falls through to the usage text.
        std::vector<std::string> files(args.begin() + 1, args.end());
        const bool checkOnly = files[0] == "--check";
        if (checkOnly) files.erase(files.begin());
        if (!files.empty()) return format(files, checkOnly, out, err);
    }
    err << kDataUsage;
    return 2;
}

}  // namespace ts
