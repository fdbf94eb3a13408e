// The replay file: everything written reads back the same, and anything else is refused with its
// reason instead of being half-read.
#include <gtest/gtest.h>

#include "progress/replay.h"

namespace ts {
namespace {

// Holds one record of each of the 14 kinds below InputRecord::Count and fills both optional
// fields, so the round trip covers them together. A new kind needs a record here and changes the
// number expected in the unknown record case below.
Replay sample() {
    Replay r;
    r.version = "9.9.9";
    r.scene = "Game Play City";
    r.mode = "CityMode";
    r.level = 7;
    r.autopilotFrame = 3;
    // The last word has all 32 bits set, which a signed or narrower encoding would not bring back.
    r.random = {1, 2, 3, 0xFFFFFFFFu};
    // Thirds and sixty-firsts have no exact binary form, and the round trip compares with ==, so
    // the file has to keep the exact bits of each number.
    r.clock = {1.0f, 12.5, 13.25, 0.02f, 1.0f / 3.0f, 1.0f / 60.0f, 1.0f / 61.0f, 901};
    r.prefs = {{"Cash", PrefType::Int, -40, ""}, {"Mode", PrefType::String, 0, "CityMode"}};
    r.vehicleFile = std::vector<std::uint8_t>{0, 1, 2, 255};
    r.resting = {{InputRecord::ScreenSize, 0, 0, {720, 1280, 0}},
                 {InputRecord::KeyDown, static_cast<std::uint8_t>(Key::Up)}};
    ReplayFrame every{1.0f / 60.0f, {}};
    InputRecord text{InputRecord::Text};
    text.text = "Tovani";
    every.input = {{InputRecord::KeyDown, static_cast<std::uint8_t>(Key::Left)},
                   {InputRecord::KeyUp, static_cast<std::uint8_t>(Key::Left)},
                   {InputRecord::Pointer, PointerEvent::Move, 3, {640.5f, 360.25f, 0}},
                   {InputRecord::Tilt, 0, 0, {0.3f, -0.9f, 0.1f}},
                   text,
                   {InputRecord::ScreenSize, 0, 0, {1280, 720, 0}},
                   {InputRecord::PadConnect},
                   {InputRecord::PadAxis, static_cast<std::uint8_t>(PadAxis::LeftX), 0, {-0.4f, 0, 0}},
                   {InputRecord::PadDown, static_cast<std::uint8_t>(PadButton::A)},
                   {InputRecord::PadUp, static_cast<std::uint8_t>(PadButton::A)},
                   {InputRecord::PadDisconnect},
                   {InputRecord::TiltFromDevice, 1},
                   {InputRecord::Hold, 1},
                   {InputRecord::Drop}};
    // One frame with input, then an idle one of the same length, then two idle ones of another
    // length: equal steps both with and without input between them, and a change of step.
    r.frames = {every, {1.0f / 60.0f, {}}, {0.05f, {}}, {0.05f, {}}};
    r.result = RunResult::Complete;
    r.timeTaken = 42;
    r.position = {1.5f, 0.25f, -3.0f};
    r.rotation = {0.7071f, 0.0f, 0.7071f, 0.0f};
    return r;
}

ReplayRead read(const std::vector<std::uint8_t>& bytes, std::string_view version = "9.9.9") {
    return decodeReplay(bytes, version);
}

TEST(ReplayFile, WhatIsWrittenReadsBackTheSame) {
    const Replay r = sample();
    const auto got = read(encodeReplay(r));
    ASSERT_TRUE(got.replay) << got.error;
    EXPECT_EQ(*got.replay, r);
    // Without the vehicle file and the autopilot frame, both must come back absent, not as an
    // empty vector or a zero.
    Replay plain = r;
    plain.vehicleFile.reset();
    plain.autopilotFrame.reset();
    EXPECT_EQ(*read(encodeReplay(plain)).replay, plain);
}

// 3600 frames of 1/60 s make one minute. A four-byte float for each would take 14400 bytes, so the
// limit holds only while repeated idle frames are packed. The assign also drops the sample's frame
// input, but its resting records and vehicle bytes still count.
TEST(ReplayFile, AMinuteWithoutInputIsAFewHundredBytes) {
    Replay r = sample();
    r.frames.assign(3600, {1.0f / 60.0f, {}});
    EXPECT_LT(encodeReplay(r).size(), 4000u);
}

// The exact messages also pin the order of the checks: five bytes of text are refused for what
// they are before their length matters, and a changed format is reported ahead of the checksum it
// no longer matches.
TEST(ReplayFile, AnythingButAWholeReplayOfThisVersionIsRefusedWithItsReason) {
    const auto good = encodeReplay(sample());
    Replay badRecord = sample();
    badRecord.frames[1].input.push_back({InputRecord::Count});  // written whole, checksum and all
    Replay badKey = sample();
    // Placed among the resting records, so those have to be checked as strictly as the ones inside
    // frames.
    badKey.resting.push_back({InputRecord::KeyDown, 250});
    Replay badHold = sample();
    badHold.frames[2].input.push_back({InputRecord::Hold, 2});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string_view version;
        const char* error;
    };
    std::vector<std::uint8_t> flipped = good, longer = good, otherFormat = good;
    // XOR with 0x10 changes exactly one bit of the middle byte and leaves the length alone, so
    // only the checksum can tell.
    flipped[flipped.size() / 2] ^= 0x10;
    longer.push_back(0);
    // Byte 9 belongs to the format number, so writing 2 there must come back as "format 2". The
    // checksum is left as it was.
    otherFormat[9] = 2;
    const std::vector<Case> cases = {
        {"empty", {}, "9.9.9", "not a replay file"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "9.9.9", "not a replay file"},
        {"header cut", {good.begin(), good.begin() + 12}, "9.9.9", "the file ends inside the header"},
        {"cut in half",
         {good.begin(), good.begin() + static_cast<long>(good.size() / 2)},
         "9.9.9",
         "the file is damaged (its checksum does not match)"},
        {"a flipped bit", flipped, "9.9.9", "the file is damaged (its checksum does not match)"},
        {"a byte more", longer, "9.9.9", "the file is damaged (its checksum does not match)"},
        {"another version", good, "1.0.0",
         "recorded by version 9.9.9 of the game; this is version 1.0.0, which plays only its own replays"},
        {"another format", otherFormat, "9.9.9", "a replay of format 2, which this game does not read"},
        {"an unknown record", encodeReplay(badRecord), "9.9.9", "an unknown input record (14)"},
        {"an unknown key", encodeReplay(badKey), "9.9.9", "an unknown key"},
        {"a hold neither on nor off", encodeReplay(badHold), "9.9.9", "a hold that is neither on nor off"},
    };
    // EXPECT instead of ASSERT lets the remaining cases run after one fails, and c.what names the
    // one that did.
    for (const Case& c : cases) {
        const auto got = read(c.bytes, c.version);
        EXPECT_FALSE(got.replay) << c.what;
        EXPECT_EQ(got.error, c.error) << c.what;
    }
}

}  // namespace
}  // namespace ts
