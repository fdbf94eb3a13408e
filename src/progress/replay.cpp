/*
 * Turns a recorded run into a compact byte stream and back, refusing bytes that are damaged, out
 * of range or from another game version. encodeReplay pushes the fields through a ReplayWriter in
 * a fixed order and ends with a CRC-32 of all that precedes it. decodeReplay walks the same order
 * with a ReplayReader, whose position and first error are the state the read helpers share. The
 * stream carries no field tags, so writer and reader have to change together. Input records pass
 * through writeInput and readInput, both for the resting input and for the frames.
 */
#include "progress/replay.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace ts {
namespace {

// Nine bytes at the very start of the stream; being a string_view, it is written without a
// terminating zero.
constexpr std::string_view kReplayMagic = "TSREPLAY\n";
// Stored right after the magic. decodeReplay refuses any other number before it interprets the
// rest.
constexpr std::uint32_t kReplayFormat = 1;
// Bounds that keep a damaged or hostile file from asking for absurd memory.
constexpr std::size_t kReplayMaxText = 64 * 1024;
constexpr std::size_t kReplayMaxPrefs = 10000;
constexpr std::size_t kReplayMaxVehicleFile = 4 * 1024 * 1024;
constexpr std::size_t kReplayMaxFrames = 4 * 1000 * 1000;  // over 18 hours at 60 frames a second
// Applies per list: to the resting input and to the input of a single frame, not to their sum.
constexpr std::size_t kReplayMaxInput = 100000;

}  // namespace

// Table-driven CRC-32 with the reflected polynomial, the variant zlib uses: the text "123456789"
// gives 0xCBF43926 and empty input gives 0. The table is built once, on the first call.
std::uint32_t replayCrc32(std::span<const std::uint8_t> bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // One step per bit, lowest bit first; the entry is the remainder that byte value i
            // leaves after eight steps.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) c = table[(c ^ b) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

namespace {

// Appends values to a growing buffer. Integers go out lowest byte first by shifting, so the bytes
// do not depend on the host's byte order.
struct ReplayWriter {
    std::vector<std::uint8_t> out;
    void u8(std::uint8_t v) { out.push_back(v); }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // Floats travel as their bit pattern, so they come back exactly, negative zero included.
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    // Seven bits a byte, lowest group first, with the top bit set while more follow. 300 becomes
    // 0xAC 0x02: the low seven bits are 0x2C, plus 0x80, then 300 >> 7 is 2. Values below 128 take
    // one byte.
    void varint(std::uint64_t v) {
        while (v >= 0x80) {
            out.push_back(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        out.push_back(static_cast<std::uint8_t>(v));
    }
    void text(std::string_view s) {
        varint(s.size());
        out.insert(out.end(), s.begin(), s.end());
    }
    void bytes(std::span<const std::uint8_t> b) {
        varint(b.size());
        out.insert(out.end(), b.begin(), b.end());
    }
};

// Bounds-checked counterpart of ReplayWriter. Its methods return false on failure, which lets
// callers chain them with &&. Invariant: at never exceeds in.size().
struct ReplayReader {
    std::span<const std::uint8_t> in;
    std::size_t at = 0;
    std::string error;

    // Keeps the first reason, as later failures tend to follow from it, and returns false so that
    // a caller can write return fail(...).
    bool fail(std::string why) {
        if (error.empty()) error = std::move(why);
        return false;
    }
    bool need(std::size_t n, const char* what) {
        // Compares with what is left instead of computing at + n, which could overflow for a huge
        // n. The subtraction cannot wrap as long as at stays within in.
        if (in.size() - at >= n) return true;
        return fail(std::string("the file ends inside ") + what);
    }
    bool u8(std::uint8_t& v, const char* what) {
        if (!need(1, what)) return false;
        v = in[at++];
        return true;
    }
    bool u32(std::uint32_t& v, const char* what) {
        if (!need(4, what)) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(in[at++]) << (8 * i);
        return true;
    }
    bool u64(std::uint64_t& v, const char* what) {
        if (!need(8, what)) return false;
        v = 0;
        for (int i = 0; i < 8; ++i) v |= std::uint64_t(in[at++]) << (8 * i);
        return true;
    }
    bool f32(float& v, const char* what) {
        std::uint32_t u = 0;
        if (!u32(u, what)) return false;
        v = std::bit_cast<float>(u);
        return true;
    }
    bool f64(double& v, const char* what) {
        std::uint64_t u = 0;
        if (!u64(u, what)) return false;
        v = std::bit_cast<double>(u);
        return true;
    }
    bool varint(std::uint64_t& v, const char* what) {
        v = 0;
        // Ten bytes at most, with shifts 0, 7 up to 63. If the tenth still has its top bit set,
        // the loop runs out and the number is rejected.
        for (int shift = 0; shift < 64; shift += 7) {
            std::uint8_t b = 0;
            if (!u8(b, what)) return false;
            v |= std::uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80)) return true;
        }
        return fail(std::string("a malformed number in ") + what);
    }
    // Reads a length and checks it against max while it is still 64 bits wide, so narrowing to
    // size_t cannot turn a huge value into a small one that passes.
    bool count(std::size_t& n, std::size_t max, const char* what) {
        std::uint64_t v = 0;
        if (!varint(v, what)) return false;
        if (v > max) return fail(std::string("too many entries in ") + what);
        n = static_cast<std::size_t>(v);
        return true;
    }
    bool text(std::string& s, const char* what) {
        std::size_t n = 0;
        // Both checks come before the copy: the first caps the size, the second makes sure the n
        // bytes are really there.
        if (!count(n, kReplayMaxText, what) || !need(n, what)) return false;
        s.assign(reinterpret_cast<const char*>(in.data() + at), n);
        at += n;
        return true;
    }
};

// Writes the kind and then just the fields that kind uses. Other fields of the record are not
// stored and come back with their default values. A new kind needs a matching case in readInput.
void writeInput(ReplayWriter& w, const InputRecord& r) {
    w.u8(r.kind);
    switch (r.kind) {
        case InputRecord::KeyDown:
        case InputRecord::KeyUp:
        case InputRecord::PadDown:
        case InputRecord::PadUp:
        case InputRecord::TiltFromDevice:
        case InputRecord::Hold:
            w.u8(r.code);
            break;
        case InputRecord::Pointer:
            w.u8(r.code);
            // The signed id goes through its unsigned bit pattern; readInput casts it back, so -1
            // is stored as 0xFFFFFFFF and returns as -1.
            w.u32(static_cast<std::uint32_t>(r.id));
            w.f32(r.value.x);
            w.f32(r.value.y);
            break;
        case InputRecord::Tilt:
            w.f32(r.value.x);
            w.f32(r.value.y);
            w.f32(r.value.z);
            break;
        case InputRecord::Text:
            w.text(r.text);
            break;
        case InputRecord::ScreenSize:
            w.f32(r.value.x);
            w.f32(r.value.y);
            break;
        case InputRecord::PadAxis:
            w.u8(r.code);
            w.f32(r.value.x);
            break;
        case InputRecord::PadConnect:
        case InputRecord::PadDisconnect:
        case InputRecord::Drop:
        case InputRecord::Count:
            break;
    }
}

// Reads one record in the layout of writeInput and checks each code against its enum or its two
// switch values, so a record that is accepted holds no unknown key, button, axis or pointer event.
bool readInput(ReplayReader& r, InputRecord& out) {
    std::uint8_t kind = 0;
    if (!r.u8(kind, "an input record")) return false;
    // Has to come before the cast to Kind below. It also turns away Count itself, which is a limit
    // and not a kind of input.
    if (kind >= InputRecord::Count) return r.fail("an unknown input record (" + std::to_string(kind) + ")");
    // Clears the fields this kind does not carry, whatever the caller's record held before.
    out = {};
    out.kind = static_cast<InputRecord::Kind>(kind);
    switch (out.kind) {
        case InputRecord::KeyDown:
        case InputRecord::KeyUp:
            if (!r.u8(out.code, "a key record")) return false;
            if (out.code >= static_cast<std::uint8_t>(Key::Count)) return r.fail("an unknown key");
            return true;
        case InputRecord::PadDown:
        case InputRecord::PadUp:
            if (!r.u8(out.code, "a pad record")) return false;
            if (out.code >= static_cast<std::uint8_t>(PadButton::Count))
                return r.fail("an unknown pad button");
            return true;
        case InputRecord::TiltFromDevice:
            if (!r.u8(out.code, "a tilt record")) return false;
            if (out.code > 1) return r.fail("a tilt switch that is neither on nor off");
            return true;
        case InputRecord::Hold:
            if (!r.u8(out.code, "a hold record")) return false;
            if (out.code > 1) return r.fail("a hold that is neither on nor off");
            return true;
        case InputRecord::Pointer: {
            std::uint32_t id = 0;
            if (!r.u8(out.code, "a pointer record") || !r.u32(id, "a pointer record") ||
                !r.f32(out.value.x, "a pointer record") || !r.f32(out.value.y, "a pointer record"))
                return false;
            out.id = static_cast<std::int32_t>(id);
            if (out.code > PointerEvent::Up) return r.fail("an unknown pointer event");
            return true;
        }
        case InputRecord::Tilt:
            return r.f32(out.value.x, "a tilt record") && r.f32(out.value.y, "a tilt record") &&
                   r.f32(out.value.z, "a tilt record");
        case InputRecord::Text:
            return r.text(out.text, "a text record");
        case InputRecord::ScreenSize:
            return r.f32(out.value.x, "a screen record") && r.f32(out.value.y, "a screen record");
        case InputRecord::PadAxis:
            if (!r.u8(out.code, "a pad axis record") || !r.f32(out.value.x, "a pad axis record"))
                return false;
            if (out.code >= static_cast<std::uint8_t>(PadAxis::Count)) return r.fail("an unknown pad axis");
            return true;
        case InputRecord::PadConnect:
        case InputRecord::PadDisconnect:
        case InputRecord::Drop:
        case InputRecord::Count:
            return true;
    }
    return true;
}

void writeInputs(ReplayWriter& w, const std::vector<InputRecord>& list) {
    w.varint(list.size());
    for (const auto& r : list) writeInput(w, r);
}

bool readInputs(ReplayReader& r, std::vector<InputRecord>& list) {
    std::size_t n = 0;
    if (!r.count(n, kReplayMaxInput, "the input of a frame")) return false;
    // The count is already capped at kReplayMaxInput, which bounds this allocation before any
    // record has been read.
    list.resize(n);
    for (auto& rec : list)
        if (!readInput(r, rec)) return false;
    return true;
}

}  // namespace

std::string_view runResultName(RunResult r) {
    switch (r) {
        case RunResult::Complete:
            return "complete";
        case RunResult::Fail:
            return "failed";
        case RunResult::TimeUp:
            return "time up";
        case RunResult::Abandoned:
            // Leaves the switch for the final return, which also serves a value outside the enum.
            break;
    }
    return "abandoned";
}

std::string_view replayGameVersion() {
    return TS_VERSION;
}

// Field order is the format: decodeReplay reads these values in the same sequence, and nothing in
// the stream would let it skip or find a misplaced one.
std::vector<std::uint8_t> encodeReplay(const Replay& rp) {
    ReplayWriter w;
    w.out.insert(w.out.end(), kReplayMagic.begin(), kReplayMagic.end());
    w.u32(kReplayFormat);
    w.text(rp.version);
    w.text(rp.scene);
    w.text(rp.mode);
    w.u32(static_cast<std::uint32_t>(rp.level));
    // The flag tells "no autopilot" from "autopilot at frame 0". The number is written either way,
    // as 0 when absent, so the header keeps its layout.
    w.u8(rp.autopilotFrame ? 1 : 0);
    w.u32(static_cast<std::uint32_t>(rp.autopilotFrame.value_or(0)));
    // No count is stored, so the number of random state words is itself part of the format.
    for (std::uint32_t s : rp.random) w.u32(s);
    w.f32(rp.clock.timeScale);
    w.f64(rp.clock.time);
    w.f64(rp.clock.unscaledTime);
    w.f32(rp.clock.fixedDeltaTime);
    w.f32(rp.clock.maximumDeltaTime);
    w.f32(rp.clock.deltaTime);
    w.f32(rp.clock.unscaledDeltaTime);
    w.u64(static_cast<std::uint64_t>(rp.clock.frameCount));
    w.varint(rp.prefs.size());
    for (const auto& e : rp.prefs) {
        w.text(e.key);
        w.u8(e.type == PrefType::Int ? 0 : 1);
        if (e.type == PrefType::Int)
            w.u32(static_cast<std::uint32_t>(e.intValue));
        else
            w.text(e.stringValue);
    }
    // A flag again, so that a missing vehicle file and an empty one stay different.
    w.u8(rp.vehicleFile ? 1 : 0);
    if (rp.vehicleFile) w.bytes(*rp.vehicleFile);
    writeInputs(w, rp.resting);
    w.varint(rp.frames.size());
    // No length the decoder accepts is negative, so the first frame differs from this and gets its
    // length written, as decodeReplay demands.
    float lastDt = -1.0f;
    for (const auto& f : rp.frames) {
        // Most frames have the length of the one before and no input: one byte.
        const bool sameDt = std::bit_cast<std::uint32_t>(f.dt) == std::bit_cast<std::uint32_t>(lastDt);
        // Input count and flag share one number. No input and an unchanged length give 1, a single
        // byte; two records with a new length give 4, followed by the float.
        w.varint((std::uint64_t(f.input.size()) << 1) | (sameDt ? 1u : 0u));
        if (!sameDt) w.f32(f.dt);
        lastDt = f.dt;
        for (const auto& r : f.input) writeInput(w, r);
    }
    w.u8(static_cast<std::uint8_t>(rp.result));
    w.u32(static_cast<std::uint32_t>(rp.timeTaken));
    for (int i = 0; i < 3; ++i) w.f32(rp.position[i]);
    w.f32(rp.rotation.w);
    w.f32(rp.rotation.x);
    w.f32(rp.rotation.y);
    w.f32(rp.rotation.z);
    // The argument is computed before u32 appends, so the checksum covers everything from the
    // magic to the rotation but not itself.
    w.u32(replayCrc32(w.out));
    // out is a member, not a local variable, so without std::move the whole buffer would be
    // copied.
    return std::move(w.out);
}

// Checks magic, format and version in that order, then the checksum, then reads the fields.
// result.replay is set only at the very end, so a rejected file yields an error and no half-filled
// replay.
ReplayRead decodeReplay(std::span<const std::uint8_t> bytes, std::string_view gameVersion) {
    ReplayRead result;
    // The length test must come first, or memcmp would read past the end of a short or empty
    // input.
    if (bytes.size() < kReplayMagic.size() ||
        std::memcmp(bytes.data(), kReplayMagic.data(), kReplayMagic.size()) != 0) {
        result.error = "not a replay file";
        return result;
    }
    ReplayReader r{bytes, kReplayMagic.size(), {}};
    Replay rp;
    std::uint32_t format = 0;
    if (!r.u32(format, "the header")) {
        result.error = r.error;
        return result;
    }
    if (format != kReplayFormat) {
        result.error = "a replay of format " + std::to_string(format) + ", which this game does not read";
        return result;
    }
    if (!r.text(rp.version, "the header")) {
        result.error = r.error;
        return result;
    }
    // The version comes before the checksum: a replay of another version is named as such even
    // when this version would read its bytes differently.
    if (rp.version != gameVersion) {
        result.error = "recorded by version " + rp.version + " of the game; this is version " +
                       std::string(gameVersion) + ", which plays only its own replays";
        return result;
    }
    // The version text may have run into the last four bytes. Without this check the body could
    // end before r.at, and the subtraction in need would wrap around.
    if (bytes.size() < r.at + 4) {
        result.error = "the file ends inside the header";
        return result;
    }
    const auto body = bytes.first(bytes.size() - 4);
    std::uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) stored |= std::uint32_t(bytes[bytes.size() - 4 + i]) << (8 * i);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // The fuzzer cannot forge checksums; let it reach the reader behind them.
    const bool intact = true;
    (void)stored;
#else
    const bool intact = replayCrc32(body) == stored;
#endif
    // From here the reader ends before the checksum, so those four bytes cannot be taken for
    // replay data.
    r.in = body;

    std::uint32_t level = 0;
    std::uint8_t autopilot = 0;
    std::uint32_t autopilotFrame = 0;
    std::uint64_t frameCount = 0;
    // From here on ok guards each read: after the first failure nothing more is consumed, and the
    // locals keep harmless initial values for the casts below.
    bool ok = r.text(rp.scene, "the header") && r.text(rp.mode, "the header") && r.u32(level, "the header") &&
              r.u8(autopilot, "the header") && r.u32(autopilotFrame, "the header");
    if (ok && autopilot > 1) ok = r.fail("a malformed autopilot entry");
    for (auto& s : rp.random) ok = ok && r.u32(s, "the header");
    ok = ok && r.f32(rp.clock.timeScale, "the clock") && r.f64(rp.clock.time, "the clock") &&
         r.f64(rp.clock.unscaledTime, "the clock") && r.f32(rp.clock.fixedDeltaTime, "the clock") &&
         r.f32(rp.clock.maximumDeltaTime, "the clock") && r.f32(rp.clock.deltaTime, "the clock") &&
         r.f32(rp.clock.unscaledDeltaTime, "the clock") && r.u64(frameCount, "the clock");
    rp.level = static_cast<std::int32_t>(level);
    if (autopilot) rp.autopilotFrame = static_cast<std::int32_t>(autopilotFrame);
    rp.clock.frameCount = static_cast<std::int64_t>(frameCount);
    std::size_t n = 0;
    ok = ok && r.count(n, kReplayMaxPrefs, "the preferences");
    // Entries are appended as they are read, not reserved from n, so a large claimed count costs
    // no memory unless bytes back it up.
    for (std::size_t i = 0; ok && i < n; ++i) {
        PreferenceStore::Entry e;
        std::uint8_t type = 0;
        ok = r.text(e.key, "the preferences") && r.u8(type, "the preferences");
        if (ok && type > 1) ok = r.fail("a preference of an unknown type");
        e.type = type == 0 ? PrefType::Int : PrefType::String;
        std::uint32_t v = 0;
        if (ok && type == 0) ok = r.u32(v, "the preferences");
        if (ok && type == 1) ok = r.text(e.stringValue, "the preferences");
        e.intValue = static_cast<std::int32_t>(v);
        rp.prefs.push_back(std::move(e));
    }
    std::uint8_t hasVehicles = 0;
    ok = ok && r.u8(hasVehicles, "the vehicle file");
    if (ok && hasVehicles > 1) ok = r.fail("a malformed vehicle file entry");
    if (ok && hasVehicles) {
        std::size_t size = 0;
        ok = r.count(size, kReplayMaxVehicleFile, "the vehicle file") && r.need(size, "the vehicle file");
        if (ok) {
            // need has confirmed that size bytes remain, so both iterators stay inside the body.
            rp.vehicleFile.emplace(r.in.begin() + static_cast<std::ptrdiff_t>(r.at),
                                   r.in.begin() + static_cast<std::ptrdiff_t>(r.at + size));
            r.at += size;
        }
    }
    ok = ok && readInputs(r, rp.resting);
    std::size_t frames = 0;
    ok = ok && r.count(frames, kReplayMaxFrames, "the frames");
    // Lives outside the loop because a frame whose flag is set repeats the length of the frame
    // before it.
    float dt = 0.0f;
    for (std::size_t i = 0; ok && i < frames; ++i) {
        std::uint64_t head = 0;
        ok = r.varint(head, "the frames");
        if (!ok) break;
        // Checked before the resize below, as the count comes straight from the file.
        if ((head >> 1) > kReplayMaxInput) {
            ok = r.fail("too many entries in the input of a frame");
            break;
        }
        if (!(head & 1)) {
            ok = r.f32(dt, "the frames");
            // Written as a negated conjunction so that NaN, which fails each comparison, is
            // refused too. Lengths from 0 to 3600 pass.
            if (ok && !(std::isfinite(dt) && dt >= 0.0f && dt <= 3600.0f))
                ok = r.fail("a frame of impossible length");
        } else if (i == 0) {
            // There is no earlier frame whose length this one could repeat.
            ok = r.fail("a first frame without a length");
        }
        ReplayFrame f{dt, {}};
        f.input.resize(static_cast<std::size_t>(head >> 1));
        for (auto& rec : f.input) ok = ok && readInput(r, rec);
        if (ok) rp.frames.push_back(std::move(f));
    }
    std::uint8_t res = 0;
    std::uint32_t taken = 0;
    ok = ok && r.u8(res, "the result") && r.u32(taken, "the result");
    // TimeUp is the highest value let through; a result numbered above it would need this bound
    // raised.
    if (ok && res > static_cast<std::uint8_t>(RunResult::TimeUp)) ok = r.fail("an unknown result");
    for (int i = 0; ok && i < 3; ++i) ok = r.f32(rp.position[i], "the result");
    ok = ok && r.f32(rp.rotation.w, "the result") && r.f32(rp.rotation.x, "the result") &&
         r.f32(rp.rotation.y, "the result") && r.f32(rp.rotation.z, "the result");
    rp.result = static_cast<RunResult>(res);
    rp.timeTaken = static_cast<std::int32_t>(taken);
    // in is the body without the checksum, so a complete read ends exactly at its size.
    if (ok && r.at != r.in.size()) ok = r.fail("bytes after the end of the replay");
    // A damaged file is named as damaged rather than by whatever its damage made it look like.
    if (!intact) {
        result.error = "the file is damaged (its checksum does not match)";
        return result;
    }
    if (!ok) {
        result.error = r.error;
        return result;
    }
    result.replay = std::move(rp);
    return result;
}

}  // namespace ts
