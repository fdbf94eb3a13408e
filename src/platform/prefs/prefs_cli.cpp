/*
 * Runs one preference command from its arguments and returns an exit code: 0 for success, 1 when
 * the store or key is not available or a write was not saved, 2 for wrong usage. Arguments are
 * checked before the store is opened, so a mistyped command does not touch the file. Commands that
 * read may work on a memory copy when the file is out of reach, while commands that write need the
 * file itself. Results go to out and complaints to err, which keeps the output fit for piping.
 */
#include "platform/prefs/prefs_cli.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>

#include "platform/core/paths.h"
#include "platform/prefs/prefs.h"

namespace ts {
namespace {

constexpr std::string_view kUsage =
    "usage: tightspot prefs <command>\n"
    "  list                     print every key as KEY<TAB>int|string<TAB>VALUE, sorted by key\n"
    "                           (tab, newline, CR and backslash in keys and values are shown as \\t \\n \\r "
    "\\\\)\n"
    "  get KEY                  print the value of KEY\n"
    "  set KEY VALUE            store VALUE as a 32-bit int\n"
    "  set KEY VALUE --string   store VALUE as a string\n"
    "  reset                    delete every key\n"
    "  --help                   show this text\n";

std::optional<int32_t> parseInt32(std::string_view text) {
    int32_t v = 0;
    const char* end = text.data() + text.size();
    // The whole text must be a number: "12x" stops before the end, "+5" and " 5" do not start one,
    // and 2147483648 is reported as out of range. "-5" is accepted.
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return v;
}

// Keeps one entry per line whatever the strings hold.
std::string escaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            // The backslash is escaped too, so the output stays unambiguous: a real tab prints as
            // \t, while a backslash followed by the letter t prints as \\t.
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Decides in openStore() whether a problem with the folder or the file may be worked around.
enum class Access { Read, Write };

// Reading works on whatever of the file can be read (a read-only data folder, a locked file); a
// damaged file is left for the game to set aside.
std::unique_ptr<PreferenceStore> openStore(std::ostream& err, Access access) {
    const auto folderProblem = ensureDataFolder();
    // A reader can go on despite a folder problem as long as the folder exists; a writer stops
    // here.
    if (folderProblem && (access == Access::Write || !std::filesystem::is_directory(dataFolder()))) {
        err << "prefs: " << *folderProblem << '\n';
        return nullptr;
    }
    std::string error;
    PrefOpenFailure failure = PrefOpenFailure::None;
    auto store = PreferenceStore::open(prefsFile(), &error, PrefCommit::PerWrite, &failure);
    // Only for readers, because openUnsaved() would take a write into memory that ends with the
    // process.
    if (!store && access == Access::Read && failure == PrefOpenFailure::Unavailable) {
        store = PreferenceStore::openUnsaved(prefsFile(), error);
    }
    if (!store) err << "prefs: cannot open preferences: " << error << '\n';
    return store;
}

// A write that did not reach the file is a failed command, even though the store kept it in memory.
int saveStatus(const PreferenceStore& store, std::ostream& err) {
    // Enough to check right after a single write: in PerWrite mode a refused write has set the
    // save problem by the time the call returns. The store does not try the file again on closing,
    // so the answer stays true.
    if (store.saveProblem().empty()) return 0;
    err << "prefs: not saved: " << store.saveProblem() << '\n';
    return 1;
}

int usageError(std::ostream& err, std::string_view message) {
    err << "prefs: " << message << " (see: tightspot prefs --help)\n";
    return 2;
}

}  // namespace

int runPrefsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) return usageError(err, "missing command");
    const std::string& cmd = args[0];
    // Counts the command word as well, so "get KEY" has n == 2.
    const size_t n = args.size();

    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        out << kUsage;
        return 0;
    }
    if (cmd == "list" || cmd == "reset") {
        if (n != 1) return usageError(err, cmd + " takes no arguments");
        auto store = openStore(err, cmd == "reset" ? Access::Write : Access::Read);
        if (!store) return 1;
        if (cmd == "reset") {
            store->deleteAll();
            return saveStatus(*store, err);
        }
        for (const auto& e : store->list()) {
            out << escaped(e.key) << '\t' << prefTypeName(e.type) << '\t'
                << (e.type == PrefType::Int ? std::to_string(e.intValue) : escaped(e.stringValue)) << '\n';
        }
        return 0;
    }
    if (cmd == "get") {
        if (n != 2) return usageError(err, "get needs exactly one KEY");
        auto store = openStore(err, Access::Read);
        if (!store) return 1;
        const std::string& key = args[1];
        // find() is used because the type is not known here, and it tells an absent key from one
        // that holds 0 or an empty string.
        const auto e = store->find(key);
        if (!e) {
            err << "prefs: no key \"" << key << "\"\n";
            return 1;
        }
        // Printed raw, unlike in list, so a string that contains newlines comes out exactly as
        // stored.
        out << (e->type == PrefType::Int ? std::to_string(e->intValue) : e->stringValue) << '\n';
        return 0;
    }
    if (cmd == "set") {
        // The flag counts only in fourth place. In "set k --string" it is taken as the value,
        // which then fails to parse as a number.
        const bool asString = n == 4 && args[3] == "--string";
        if (n != 3 && !asString) return usageError(err, "set needs KEY VALUE [--string]");
        const std::string& key = args[1];
        const std::string& value = args[2];
        std::optional<int32_t> number;
        if (!asString) {
            number = parseInt32(value);
            if (!number) {
                err << "prefs: \"" << value
                    << "\" is not a 32-bit integer (-2147483648 to 2147483647); add --string to store text\n";
                return 2;
            }
        }
        auto store = openStore(err, Access::Write);
        if (!store) return 1;
        // number is set exactly when --string was not given, so "set k 5" stores an int and "set k
        // 5 --string" stores the text "5".
        if (number) {
            store->setInt(key, *number);
        } else {
            store->setString(key, value);
        }
        return saveStatus(*store, err);
    }
    return usageError(err, "unknown command \"" + cmd + "\"");
}

}  // namespace ts
