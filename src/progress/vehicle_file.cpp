#include "progress/vehicle_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/core/paths.h"
#include "progress/nrbf.h"

namespace ts {
namespace {

// Far above any real garage; keeps a stray huge file from being read into memory.
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;

std::string sysError(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Close errors matter for written files (deferred write-back failures surface here).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

}  // namespace

std::filesystem::path vehicleFilePath() {
    return dataFolder() / kVehicleFileName;
}

VehicleLoad loadVehicleFile(const std::filesystem::path& path) {
    VehicleLoad out;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            out.status = VehicleLoad::Status::NotFound;
        } else {
            out.error = sysError("cannot open", path);
        }
        return out;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        out.error = sysError("cannot stat", path);
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.error = path.string() + " is not a regular file";
        return out;
    }
    if (st.st_size > kMaxFileSize) {
        out.error = path.string() + " is too large (" + std::to_string(st.st_size) + " bytes)";
        out.damaged = true;
        return out;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.error = sysError("cannot read", path);
            return out;
        }
        if (n == 0) break;  // shrank while reading: decode what is there
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    DecodeResult decoded = decodeVehicleArray(bytes);
    if (!decoded.ok) {
        out.error = path.string() + ": " + decoded.error;
        out.damaged = true;
        return out;
    }
    out.status = VehicleLoad::Status::Loaded;
    out.records = std::move(decoded.records);
    return out;
}

namespace {
// A save killed half-way leaves its temporary file behind; the next save sweeps such leftovers
// (".vehiclesInfo.dat.XXXXXX", exactly six characters after the dot) so they cannot pile up.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& name) {
    const std::string prefix = "." + name + ".";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string n = entry.path().filename().string();
        if (n.size() == prefix.size() + 6 && n.compare(0, prefix.size(), prefix) == 0 &&
            entry.is_regular_file(ec))
            std::filesystem::remove(entry.path(), ec);
    }
}
}  // namespace

std::optional<std::string> saveVehicleFile(const std::filesystem::path& path, const VehicleArray& records) {
    for (const auto& r : records) {
        if (r && !isValidUtf8(r->VehicleName)) return "vehicle name is not valid UTF-8";
    }
    const std::vector<std::uint8_t> bytes = encodeVehicleArray(records);

    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    removeStaleTemporaries(folder, path.filename().string());
    std::string tmpl = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    Fd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (fd.get() < 0) return sysError("cannot create a temporary file in", folder);
    const std::filesystem::path tmp = tmpl;
    const auto abandon = [&](std::string why) {
        ::unlink(tmp.c_str());
        return std::optional<std::string>(std::move(why));
    };

    // mkstemp makes the file private; keep the old file's mode, or the usual one for a new file.
    struct stat st {};
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (::fchmod(fd.get(), mode) != 0) return abandon(sysError("cannot set the mode of", tmp));

    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return abandon(sysError("cannot write", tmp));
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) return abandon(sysError("cannot sync", tmp));
    if (!fd.close()) return abandon(sysError("cannot close", tmp));
    if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon(sysError("cannot replace", path));

    // The rename is only durable once the folder's entry is on disk.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return sysError("saved, but cannot open the folder to sync", folder);
    if (::fsync(dir.get()) != 0) return sysError("saved, but cannot sync the folder", folder);
    return std::nullopt;
}

}  // namespace ts
