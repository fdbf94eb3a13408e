// The ghost track file: what is written reads back within its precision, and a damaged or foreign
// file is refused with its reason, never half-read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

#include "platform/core/log.h"
#include "progress/ghost_track.h"
#include "progress/replay.h"
#include "temp_dir.h"

namespace ts {
namespace {

// Builds four samples 0.1 s apart with two wheels. Wheels lie flat, sample by sample, so wheel w
// of sample i is at 2 * i + w. Places and turns change by even steps, which lets the tests work
// out in-between values by hand.
GhostTrack sample() {
    GhostTrack t;
    t.interval = 0.1f;
    t.wheelCount = 2;
    for (int i = 0; i < 4; ++i) {
        const float f = static_cast<float>(i);
        t.body.push_back(
            {{10.0f + f, 0.25f, -300.5f - 2.0f * f}, glm::angleAxis(0.3f * f, glm::vec3(0, 1, 0))});
        t.wheels.push_back({{-0.8f, 0.3f, 1.25f}, glm::angleAxis(2.0f * f, glm::vec3(1, 0, 0))});
        t.wheels.push_back({{0.8f, 0.31f - 0.01f * f, -1.3f}, glm::angleAxis(-0.4f, glm::vec3(0, 1, 0))});
    }
    return t;
}

// The same turn, whichever sign the quaternion comes with.
float turnBetween(const glm::quat& a, const glm::quat& b) {
    // The dot product of two unit quaternions is the cosine of half the angle between them. abs
    // treats q and -q as the same turn, and min keeps a rounding excess over 1 from making acos
    // return NaN.
    return 2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(a, b))));
}

TEST(GhostTrackFile, WhatIsWrittenReadsBackWithinItsPrecision) {
    const GhostTrack t = sample();
    const auto bytes = encodeGhost(t);
    // 8 bytes of magic, 13 of header, 4 samples of 20 for the body and 14 for each of 2 wheels,
    // then 4 of CRC: 217 in all.
    EXPECT_EQ(bytes.size(), 8u + 13u + 4u * (20u + 2u * 14u) + 4u) << "the layout grew";
    const GhostRead got = decodeGhost(bytes);
    ASSERT_TRUE(got.track) << got.error;
    EXPECT_FLOAT_EQ(got.track->interval, 0.1f);
    ASSERT_EQ(got.track->wheelCount, 2u);
    ASSERT_EQ(got.track->body.size(), 4u);
    ASSERT_EQ(got.track->wheels.size(), 8u);
    for (std::size_t i = 0; i < 4; ++i) {
        // Exact equality is meant here, as the body's position keeps its full floats. Wheel
        // positions are packed into 6 bytes and so are only compared within a tolerance.
        EXPECT_EQ(got.track->body[i].position, t.body[i].position) << "body places are kept whole";
        EXPECT_LT(turnBetween(got.track->body[i].rotation, t.body[i].rotation), 2e-4f);
    }
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_LT(glm::length(got.track->wheels[i].position - t.wheels[i].position), 1e-3f);
        EXPECT_LT(turnBetween(got.track->wheels[i].rotation, t.wheels[i].rotation), 2e-4f);
    }
}

TEST(GhostTrackFile, ATrackIsReadBetweenItsSamplesAndHeldAtItsEnds) {
    const GhostTrack t = sample();
    // Four samples span three intervals, so the track lasts 0.3 s, not 0.4 s.
    EXPECT_FLOAT_EQ(t.duration(), 0.3f);
    EXPECT_NEAR(t.bodyAt(0.05f).position.x, 10.5f, 1e-4f);
    // 0.25 s lies midway between samples 2 and 3, so z is midway between -304.5 and -306.5.
    EXPECT_NEAR(t.bodyAt(0.25f).position.z, -305.5f, 1e-3f);
    EXPECT_NEAR(glm::angle(t.bodyAt(0.15f).rotation), 0.45f, 1e-4f);
    EXPECT_EQ(t.bodyAt(-1.0f).position, t.body.front().position);
    EXPECT_EQ(t.bodyAt(99.0f).position, t.body.back().position);
    // Wheel 1 is at y 0.30 in sample 1 and 0.29 in sample 2, which gives 0.295 halfway.
    EXPECT_NEAR(t.wheelAt(0.15f, 1).position.y, 0.295f, 1e-5f);
    EXPECT_EQ(t.wheelAt(0.1f, 2).position, glm::vec3(0.0f)) << "no such wheel";
    EXPECT_EQ(GhostTrack{}.bodyAt(1.0f).position, glm::vec3(0.0f));
}

// The bytes with `change` made and, unless `keepCrc`, the CRC made right again: the reader's
// checks behind the CRC must hold on their own.
std::vector<std::uint8_t> damaged(const std::function<void(std::vector<std::uint8_t>&)>& change,
                                  bool keepCrc = false) {
    auto b = encodeGhost(sample());
    change(b);
    if (!keepCrc && b.size() >= 4) {
        // The CRC covers all bytes before the last four and is stored there low byte first. A
        // change that alters the length therefore still gets its CRC at the new end.
        const std::uint32_t crc = replayCrc32(std::span(b).first(b.size() - 4));
        for (int i = 0; i < 4; ++i) b[b.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    return b;
}

void putF32(std::vector<std::uint8_t>& b, std::size_t at, float v) {
    // memcpy is used because the offset need not be aligned for a float. Four bytes must exist
    // from that offset on.
    std::memcpy(&b[at], &v, 4);
}

// Byte offsets of the header fields: format and interval take 4 bytes each, the wheel count 1 and
// the sample count 4, so the first sample starts at 8 + 13 = 21. A layout change must be carried
// over here.
constexpr std::size_t kFormatAt = 8, kIntervalAt = 12, kWheelsAt = 16, kCountAt = 17, kFirstSample = 21;

TEST(GhostTrackFile, DamagedOrForeignBytesAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    // Rows that pass true keep the old CRC or have none left. The others get a matching CRC, so
    // the named check itself must refuse them. Within a sample the body's rotation is at bytes 12
    // to 19 and the first wheel's at 26 to 33.
    const std::vector<Case> cases = {
        {"nothing", {}, "not a ghost track"},
        {"a replay", damaged([](auto& b) { b[2] = 'R'; }), "not a ghost track"},
        {"the magic alone", damaged([](auto& b) { b.resize(8); }, true), "ends inside the header"},
        {"one bit flipped", damaged([](auto& b) { b[kFirstSample + 3] ^= 0x10; }, true), "CRC"},
        {"cut short", damaged([](auto& b) { b.resize(b.size() - 9); }, true), "CRC"},
        {"a later format", damaged([](auto& b) { b[kFormatAt] = 2; }), "format 2"},
        {"no time between samples", damaged([](auto& b) { putF32(b, kIntervalAt, 0.0f); }), "interval"},
        {"a NaN interval",
         damaged([](auto& b) { putF32(b, kIntervalAt, std::numeric_limits<float>::quiet_NaN()); }),
         "interval"},
        {"too many wheels", damaged([](auto& b) { b[kWheelsAt] = 9; }), "too many wheels"},
        {"no samples", damaged([](auto& b) { b[kCountAt] = 0; }), "sample count"},
        {"a huge count", damaged([](auto& b) { b[kCountAt + 3] = 0x7F; }), "sample count"},
        {"more samples than bytes", damaged([](auto& b) { b[kCountAt] = 5; }), "length"},
        {"bytes left over", damaged([](auto& b) { b.insert(b.end() - 4, 0); }), "length"},
        {"an endless place",
         damaged([](auto& b) { putF32(b, kFirstSample, std::numeric_limits<float>::infinity()); }),
         "not a pose"},
        {"a rotation of nothing",
         damaged([](auto& b) { std::fill(b.begin() + kFirstSample + 12, b.begin() + kFirstSample + 20, 0); }),
         "not a pose"},
        {"a wheel's rotation of nothing",
         damaged([](auto& b) { std::fill(b.begin() + kFirstSample + 26, b.begin() + kFirstSample + 34, 0); }),
         "wheel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GhostRead got = decodeGhost(c.bytes);
        EXPECT_FALSE(got.track);
        // Only a part of the message is compared, so its wording may grow as long as the reason
        // stays in it.
        EXPECT_NE(got.error.find(c.reason), std::string::npos) << got.error;
    }
}

// Every cut of a good file is refused: a reader that trusted a length would read past the end.
TEST(GhostTrackFile, EveryCutOfAGoodFileIsRefused) {
    const auto bytes = encodeGhost(sample());
    // The loop starts at zero bytes and stops one short of the full size, since the whole file is
    // valid.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(decodeGhost(std::span(bytes).first(n)).track) << n << " bytes";
}

TEST(GhostTrackFile, AMissingFileIsQuietAndADamagedOneIsIgnoredWithOneLine) {
    test::TempDir dir;
    LogCapture log;
    EXPECT_FALSE(loadGhostFile(dir / "best-CityMode-1.tsghost"));
    EXPECT_TRUE(log.lines().empty());
    {
        // The inner block closes the stream, so the bytes are on disk before loadGhostFile opens
        // the file.
        std::ofstream out(dir / "best-CityMode-2.tsghost", std::ios::binary);
        out << "TSGHOST\nrubbish";
    }
    EXPECT_FALSE(loadGhostFile(dir / "best-CityMode-2.tsghost"));
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind with position 0 matches only at the start of the line. The message names the file
    // without its directory.
    EXPECT_EQ(log.lines()[0].rfind("Ghost ignored: best-CityMode-2.tsghost: ", 0), 0u) << log.lines()[0];
    const auto good = encodeGhost(sample());
    {
        std::ofstream out(dir / "best-CityMode-3.tsghost", std::ios::binary);
        out.write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
    }
    const auto read = loadGhostFile(dir / "best-CityMode-3.tsghost");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->body.size(), 4u);
    // The count is still one, so loading the good file logged nothing.
    EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
}  // namespace ts
