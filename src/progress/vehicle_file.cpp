/*
 * Moves vehicle records between memory and disk. Loading opens the file, checks its kind and size,
 * reads it whole and decodes it, sorting failures into absent, unreadable and damaged, which the
 * garage treats differently. Saving checks the names, encodes the records and replaces the file in
 * one step.
 */
#include "progress/vehicle_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/core/atomic_file.h"
#include "platform/core/paths.h"
#include "progress/nrbf.h"

namespace ts {
namespace {

// Far above any real garage; keeps a stray huge file from being read into memory.
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;

}  // namespace

std::filesystem::path vehicleFilePath() {
    return dataFolder() / kVehicleFileName;
}

VehicleLoad loadVehicleFile(const std::filesystem::path& path) {
    VehicleLoad out;
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // Status starts as Error, so the other early returns only need to fill in the reason.
        if (errno == ENOENT) {
            out.status = VehicleLoad::Status::NotFound;
        } else {
            out.error = systemError("cannot open", path);
        }
        return out;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        out.error = systemError("cannot stat", path);
        return out;
    }
    // A folder can be opened read-only too, so the kind is checked here. It is not marked damaged,
    // so the garage won't set it aside.
    if (!S_ISREG(st.st_mode)) {
        out.error = path.string() + " is not a regular file";
        return out;
    }
    // Checked before the buffer is allocated; a file of exactly 67108864 bytes still passes.
    if (st.st_size > kMaxFileSize) {
        out.error = path.string() + " is too large (" + std::to_string(st.st_size) + " bytes)";
        out.damaged = true;
        return out;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // One read may return fewer bytes than asked for, so it continues from where the last one
    // stopped.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.error = systemError("cannot read", path);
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

std::optional<std::string> saveVehicleFile(const std::filesystem::path& path, const VehicleArray& records) {
    // Runs before any writing, so a bad name leaves the old file as it was. Null entries have no
    // name to check.
    for (const auto& r : records) {
        if (r && !isValidUtf8(r->VehicleName)) return "vehicle name is not valid UTF-8";
    }
    return writeFileAtomically(path, encodeVehicleArray(records));
}

}  // namespace ts
