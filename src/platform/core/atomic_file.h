#pragma once
// Crash-safe file writes, and the file handle they and the readers of our own files share.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace ts {

// An open file descriptor, closed when it goes.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Close errors matter for written files (deferred write-back failures surface here).
    bool close();

  private:
    int fd_;
};

// "<what> <path>: <the system's reason>", from errno.
std::string systemError(const std::string& what, const std::filesystem::path& path);

// Writes a temporary file beside the target, syncs it, renames it over the target and syncs the
// folder, so a crash at any moment leaves either the old file or the new one. A new file gets mode
// 0644, a replaced one keeps its mode. Returns the reason on failure (the old file is then
// untouched), nothing on success.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes);

// Makes what was just saved outlive the program. On a desktop the syncs above already have; in the
// browser files live in memory until the page copies them, all in one storage transaction, to its
// persistent store (a reload mid-copy keeps the old set of files or the new one).
void persistSavedFiles();

}  // namespace ts
