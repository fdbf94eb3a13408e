/*
 * Picks the folder for data kept between runs and the folder of read-only game data, and provides
 * the file helpers that go with them. Both lookups are ordered fallbacks in which the first usable
 * answer wins, and an environment variable set to an empty string counts as unset. dataFolder()
 * just computes a path, so ensureDataFolder() has to succeed before anything is written there.
 */
#include "platform/core/paths.h"

#include <fstream>
#include <sstream>

#include <cstdlib>
#include <system_error>

namespace ts {
namespace {
// Empty means no override, so passing an empty path to setDataFolder() brings the environment
// lookup back.
std::filesystem::path g_dataFolder;
}

std::filesystem::path dataFolder() {
    if (!g_dataFolder.empty()) return g_dataFolder;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return std::filesystem::path(xdg) / "tightspot";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local" / "share" / "tightspot";
    }
    // With neither variable usable, the path is relative and so depends on the working directory.
    return std::filesystem::path(".tightspot");
}

void setDataFolder(const std::filesystem::path& dir) {
    g_dataFolder = dir;
}

std::optional<std::string> ensureDataFolder() {
    std::error_code ec;
    const auto dir = dataFolder();
    std::filesystem::create_directories(dir, ec);
    // A folder that already exists leaves ec clear, so repeated calls succeed.
    if (ec || !std::filesystem::is_directory(dir)) {
        return "cannot create data folder " + dir.string() + ": " + (ec ? ec.message() : "not a folder");
    }
    return std::nullopt;
}

namespace {
// An installed game keeps its data in <prefix>/share/tightspot/data beside <prefix>/bin.
std::filesystem::path installedGameData() {
    // Looked up on the first call and kept for the run, including the empty path that means no
    // installed data.
    static const std::filesystem::path found = [] {
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return std::filesystem::path();
        // For example, /usr/bin/game gives /usr and then /usr/share/tightspot/data.
        const auto data = exe.parent_path().parent_path() / "share" / "tightspot" / "data";
        return std::filesystem::is_directory(data / "scenes", ec) ? data : std::filesystem::path();
    }();
    return found;
}
}  // namespace

std::filesystem::path gameDataFolder() {
    if (const char* env = std::getenv("TIGHTSPOT_DATA"); env && *env) return env;
    if (auto installed = installedGameData(); !installed.empty()) return installed;
    return TS_DATA_DIR;
}

std::optional<std::string> missingGameData() {
    const auto dir = gameDataFolder();
    std::error_code ec;
    if (std::filesystem::is_directory(dir / "scenes", ec)) return std::nullopt;
    return "no game data in " + dir.string() +
           " (it has no scenes folder); set TIGHTSPOT_DATA to the game's data folder";
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    // An empty file sets the fail bit on ss, not on in, so it yields an empty string rather than
    // nothing.
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

std::optional<std::filesystem::path> setAsideDamaged(const std::filesystem::path& file, std::string* error,
                                                     std::initializer_list<const char*> companions) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (int n = 0; n < 1000; ++n) {
        const fs::path aside = file.string() + ".bad" + (n ? "." + std::to_string(n) : "");
        // symlink_status does not follow links, so a dangling link also counts as taken and is not
        // replaced by the rename.
        bool taken = fs::exists(fs::symlink_status(aside, ec));
        for (const char* side : companions) taken = taken || fs::exists(aside.string() + side, ec);
        if (taken) continue;
        fs::rename(file, aside, ec);
        if (ec) {
            *error = ec.message();
            return std::nullopt;
        }
        // Companions move after the main file, so a failed main rename leaves the whole set under
        // its old names.
        for (const char* side : companions) {
            if (fs::exists(file.string() + side, ec))
                fs::rename(file.string() + side, aside.string() + side, ec);
        }
        return aside;
    }
    *error = "too many earlier copies";
    return std::nullopt;
}

}  // namespace ts
