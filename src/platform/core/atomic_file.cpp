/*
 * Saves a file by way of a temporary one. writeFileAtomically sweeps old leftovers, fills and
 * syncs a new temporary file, renames it over the target and then syncs the folder. FileDescriptor
 * closes the handle on every early return, and systemError turns errno into the message handed
 * back to the caller. A complete save ends in persistSavedFiles, which does something only in the
 * browser build.
 */
#include "platform/core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace ts {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileDescriptor::close() {
    const int fd = fd_;
    // Cleared before closing, so the destructor does not close the same number again, even if this
    // close reports an error.
    fd_ = -1;
    return ::close(fd) == 0;
}

// Call it right after the failing call, since other library calls may overwrite errno.
std::string systemError(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

namespace {
// A save killed half-way leaves its temporary file behind; the next save sweeps such leftovers
// (".name.XXXXXX", exactly six characters after the dot) so they cannot pile up.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& name) {
    const std::string prefix = "." + name + ".";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string n = entry.path().filename().string();
        // For "save.dat" the prefix is ".save.dat.", so ".save.dat.a1B2c3" matches, while a longer
        // or shorter ending is left alone.
        if (n.size() == prefix.size() + 6 && n.compare(0, prefix.size(), prefix) == 0 &&
            entry.is_regular_file(ec))
            std::filesystem::remove(entry.path(), ec);
    }
}
}  // namespace

std::optional<std::string> writeFileAtomically(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes) {
    std::filesystem::path folder = path.parent_path();
    // A bare file name has an empty parent path, which means the current folder.
    if (folder.empty()) folder = ".";
    removeStaleTemporaries(folder, path.filename().string());
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    // mkostemp overwrites the X characters in place, so the real name is known only after the
    // call.
    std::string tmpl = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (fd.get() < 0) return systemError("cannot create a temporary file in", folder);
    const std::filesystem::path tmp = tmpl;
    // The message is built before this runs, so unlink cannot disturb the errno it reports.
    const auto abandon = [&](std::string why) {
        ::unlink(tmp.c_str());
        return std::optional<std::string>(std::move(why));
    };

    // mkstemp makes the file private; keep the old file's mode, or the usual one for a new file.
    struct stat st {};
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (::fchmod(fd.get(), mode) != 0) return abandon(systemError("cannot set the mode of", tmp));

    std::size_t done = 0;
    // A write may take only part of the data, so the loop continues from done. An interrupted call
    // is retried, and a result of 0 counts as failure so the loop cannot spin forever. Empty input
    // skips the loop and yields an empty file.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return abandon(systemError("cannot write", tmp));
        done += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename, or a crash could leave the new name pointing at
    // incomplete contents.
    if (::fsync(fd.get()) != 0) return abandon(systemError("cannot sync", tmp));
    // Closed by hand, as the destructor would swallow an error, and while the old file is still in
    // place.
    if (!fd.close()) return abandon(systemError("cannot close", tmp));
    if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon(systemError("cannot replace", path));

    // The rename is only durable once the folder's entry is on disk.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // From here on the target already has the new contents and the temporary name is gone, so
    // errors say "saved, but" and abandon is not used.
    if (dir.get() < 0) return systemError("saved, but cannot open the folder to sync", folder);
    if (::fsync(dir.get()) != 0) return systemError("saved, but cannot sync the folder", folder);
    persistSavedFiles();
    return std::nullopt;
}

void persistSavedFiles() {
#ifdef __EMSCRIPTEN__
    EM_ASM({
        if (Module.tsPersist) Module.tsPersist();
    });
#endif
}

}  // namespace ts
