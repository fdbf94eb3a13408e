/*
 * Packs a ghost's sampled poses into a compact byte format, unpacks them with checks, and gives
 * the pose at a moment between samples. Encoding and decoding must agree byte for byte on field
 * order and sizes, which the constants below sum up for the length check. The decoder checks the
 * magic, the CRC, the header and the exact length in that order before it reads a sample, because
 * its reader has no bounds checks of its own. Playback then finds the two samples around a time
 * and blends them.
 */
#include "progress/ghost_track.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "progress/replay.h"

namespace ts {
namespace {

constexpr std::string_view kGhostMagic = "TSGHOST\n";
constexpr std::uint32_t kGhostFormat = 1;
constexpr float kMaxInterval = 10.0f;
constexpr float kWheelUnit = 0.001f;  // the wheels' places in the car, in millimetres
// Three floats and four 16-bit rotation parts, 20 bytes; a wheel has 16-bit places instead, 14
// bytes. With four wheels a sample takes 20 + 4 * 14 = 76 bytes. Change these together with the
// Writer and the Reader.
constexpr std::size_t kBodyBytes = 12 + 8;
constexpr std::size_t kWheelBytes = 6 + 8;
constexpr std::size_t kHeaderBytes = kGhostMagic.size() + 4 + 4 + 1 + 4;

// Emits the low byte first whatever the host's byte order: u16(0x1234) gives 34 12.
struct Writer {
    std::vector<std::uint8_t> out;
    void u8(std::uint8_t v) { out.push_back(v); }
    void u16(std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    // Rounds to the nearest whole number, after a clamp that keeps it inside int16. For a wheel's
    // place in millimetres the limit is 32.767 m.
    void s16(float v) {
        u16(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(std::clamp(v, -32767.0f, 32767.0f)))));
    }
    void rotation(glm::quat q) {
        // Unit length keeps each component within -1 to 1, so the scale of 32767 uses the 16-bit
        // range without clamping.
        q = glm::normalize(q);
        if (q.w < 0.0f) q = -q;  // the same turn, and keeps the signs of a track alike
        for (float c : {q.x, q.y, q.z, q.w}) s16(c * 32767.0f);
    }
};

// Does no bounds checks: the caller must have proved that the bytes are there.
struct Reader {
    std::span<const std::uint8_t> in;
    std::size_t at = 0;
    std::uint8_t u8() { return in[at++]; }
    std::uint16_t u16() {
        const auto v = static_cast<std::uint16_t>(in[at] | (in[at + 1] << 8));
        at += 2;
        return v;
    }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
        at += 4;
        return v;
    }
    float f32() { return std::bit_cast<float>(u32()); }
    float s16() { return static_cast<float>(static_cast<std::int16_t>(u16())); }
    // False for a rotation of no length, which no writer makes.
    bool rotation(glm::quat& q) {
        const float x = s16(), y = s16(), z = s16(), w = s16();
        const glm::quat raw(w, x, y, z);
        // A written rotation has a length near 32767, so half of that leaves room for rounding
        // while still refusing zeros, which cannot be normalised.
        if (glm::length(raw) < 16384.0f) return false;
        q = glm::normalize(raw);
        return true;
    }
};

bool finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Sample and fraction of a moment of the track.
std::pair<std::size_t, float> split(float seconds, float interval, std::size_t count) {
    // At an interval of 0.1, 0.25 s gives 2.5: sample 2, fraction 0.5. The count must be at least
    // 1. Times past the end give the last sample with fraction 0.
    const float i = std::clamp(seconds / interval, 0.0f, static_cast<float>(count - 1));
    const float whole = std::floor(i);
    return {static_cast<std::size_t>(whole), i - whole};
}

GhostPose mix(const GhostPose& a, const GhostPose& b, float f) {
    return {glm::mix(a.position, b.position, f), glm::slerp(a.rotation, b.rotation, f)};
}

}  // namespace

float GhostTrack::duration() const {
    return body.empty() ? 0.0f : interval * static_cast<float>(body.size() - 1);
}

GhostPose GhostTrack::bodyAt(float seconds) const {
    if (body.empty()) return {};
    const auto [i, f] = split(seconds, interval, body.size());
    // A fraction above 0 means that i is before the last sample, so i + 1 exists.
    return f <= 0.0f ? body[i] : mix(body[i], body[i + 1], f);
}

GhostPose GhostTrack::wheelAt(float seconds, std::size_t wheel) const {
    if (body.empty() || wheel >= wheelCount || wheels.size() != body.size() * wheelCount) return {};
    const auto [i, f] = split(seconds, interval, body.size());
    // Wheels lie sample by sample: with four wheels, wheel 1 of sample 2 is entry 9.
    const GhostPose& a = wheels[i * wheelCount + wheel];
    return f <= 0.0f ? a : mix(a, wheels[(i + 1) * wheelCount + wheel], f);
}

std::vector<std::uint8_t> encodeGhost(const GhostTrack& t) {
    Writer w;
    w.out.insert(w.out.end(), kGhostMagic.begin(), kGhostMagic.end());
    const std::size_t wheels = std::min(t.wheelCount, GhostTrack::kMaxWheels);
    const std::size_t count = std::min(t.body.size(), GhostTrack::kMaxSamples);
    // Compared with the uncapped counts, since those describe the vector's layout. On a mismatch
    // the track is written with 0 wheels and the body alone.
    const bool withWheels = t.wheels.size() == t.body.size() * t.wheelCount;
    w.u32(kGhostFormat);
    w.f32(t.interval);
    w.u8(static_cast<std::uint8_t>(withWheels ? wheels : 0));
    w.u32(static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        for (float c : {t.body[i].position.x, t.body[i].position.y, t.body[i].position.z}) w.f32(c);
        w.rotation(t.body[i].rotation);
        if (!withWheels) continue;
        for (std::size_t k = 0; k < wheels; ++k) {
            // The stride is the track's own wheelCount, even when fewer wheels are written.
            const GhostPose& p = t.wheels[i * t.wheelCount + k];
            for (float c : {p.position.x, p.position.y, p.position.z}) w.s16(c / kWheelUnit);
            w.rotation(p.rotation);
        }
    }
    // The CRC is taken over the bytes so far and then appended, so it does not cover itself.
    w.u32(replayCrc32(w.out));
    return std::move(w.out);
}

GhostRead decodeGhost(std::span<const std::uint8_t> bytes) {
    const auto refuse = [](std::string why) { return GhostRead{std::nullopt, std::move(why)}; };
    if (bytes.size() < kGhostMagic.size() ||
        !std::equal(kGhostMagic.begin(), kGhostMagic.end(), bytes.begin()))
        return refuse("not a ghost track");
    if (bytes.size() < kHeaderBytes + 4) return refuse("the file ends inside the header");
    // Starts after the magic and leaves out the last four bytes, which hold the CRC.
    Reader r{bytes.first(bytes.size() - 4), kGhostMagic.size()};
    Reader tail{bytes.last(4)};
    if (replayCrc32(r.in) != tail.u32()) return refuse("the file is damaged (its CRC does not match)");
    if (const std::uint32_t format = r.u32(); format != kGhostFormat)
        return refuse("format " + std::to_string(format) + " is not known");
    GhostTrack t;
    t.interval = r.f32();
    if (!std::isfinite(t.interval) || t.interval <= 0.0f || t.interval > kMaxInterval)
        return refuse("its sample interval is out of range");
    t.wheelCount = r.u8();
    if (t.wheelCount > GhostTrack::kMaxWheels) return refuse("it has too many wheels");
    const std::size_t count = r.u32();
    if (count == 0 || count > GhostTrack::kMaxSamples) return refuse("its sample count is out of range");
    // The length must match exactly, which covers the unchecked reads below. The limits above keep
    // the product small: at most 36000 * (20 + 8 * 14) = 4752000 bytes.
    if (r.in.size() - r.at != count * (kBodyBytes + t.wheelCount * kWheelBytes))
        return refuse("its length does not match its sample count");
    t.body.resize(count);
    t.wheels.resize(count * t.wheelCount);
    for (std::size_t i = 0; i < count; ++i) {
        GhostPose& b = t.body[i];
        // A braced list is evaluated left to right, so x, y and z come in file order.
        b.position = {r.f32(), r.f32(), r.f32()};
        // Only the body's floats can be infinite or NaN; the wheels' 16-bit places cannot.
        if (!finite(b.position) || !r.rotation(b.rotation)) return refuse("a sample is not a pose");
        for (std::size_t k = 0; k < t.wheelCount; ++k) {
            GhostPose& p = t.wheels[i * t.wheelCount + k];
            p.position.x = r.s16() * kWheelUnit;
            p.position.y = r.s16() * kWheelUnit;
            p.position.z = r.s16() * kWheelUnit;
            if (!r.rotation(p.rotation)) return refuse("a wheel's sample is not a pose");
        }
    }
    return {std::move(t), {}};
}

std::optional<GhostTrack> loadGhostFile(const std::filesystem::path& path) {
    const auto text = readWholeFile(path);
    if (!text) return std::nullopt;
    GhostRead read =
        decodeGhost(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
    if (!read.track) logLine("Ghost ignored: " + path.filename().string() + ": " + read.error);
    return std::move(read.track);
}

}  // namespace ts
