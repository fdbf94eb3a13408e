#pragma once
// Where the game keeps what it remembers between runs, and where its shipped data lives.
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

namespace ts {

// The persistent data folder: --data-dir when given, else $XDG_DATA_HOME/tightspot, else
// ~/.local/share/tightspot. Not created until ensureDataFolder().
std::filesystem::path dataFolder();
void setDataFolder(const std::filesystem::path& dir);
// Creates the folder (and parents). Returns an error text, or nothing on success.
std::optional<std::string> ensureDataFolder();

// Read-only game data (scenes, fonts): TIGHTSPOT_DATA when set, else the data an install put beside
// the executable (<prefix>/share/tightspot/data), else the build's data folder.
std::filesystem::path gameDataFolder();
// Why gameDataFolder() holds no game (naming TIGHTSPOT_DATA, the way to point at one), or nothing.
std::optional<std::string> missingGameData();

// Renames a damaged file to the first free "<file>.bad", "<file>.bad.1", ..., so no earlier rescue
// copy is lost; each "<file><suffix>" of `companions` goes along under the same new name. Returns the
// new name, or nothing with the reason in *error.
std::optional<std::filesystem::path> setAsideDamaged(const std::filesystem::path& file, std::string* error,
                                                     std::initializer_list<const char*> companions = {});

// A whole file's bytes, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace ts
