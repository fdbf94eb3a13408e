/*
 * Tests sound from its samples up to the output device: the built-in clips, the mixer, WAV
 * decoding and resampling, and, where TS_HAVE_DEVICE is set, the SDL output. Mixer tests pull
 * interleaved stereo through render(), so frame f has its left sample at 2 * f and its right one
 * at 2 * f + 1. A voice moves on through mix() or through advance(), but advance() stands back
 * while a device drives the clock. Gain changes slide over kRampFrames, so tests render one ramp
 * before they expect a settled level. WAV tests build their files byte by byte and capture the log
 * to count its lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <thread>

#include "platform/audio/clip.h"
#include "platform/audio/mixer.h"
#include "platform/audio/synth.h"
#include "platform/core/log.h"
#ifdef TS_HAVE_DEVICE
#include "platform/audio/audio_device.h"
#endif

namespace ts {
namespace {

constexpr double kPi = std::numbers::pi;

// Samples are interleaved, one per channel for each frame. An empty vector makes a clip with no
// frames, which the mixer refuses to play.
ClipPtr makeClip(std::vector<float> samples, int channels = 1) {
    auto clip = std::make_shared<AudioClip>();
    clip->channels = channels;
    clip->samples = std::move(samples);
    return clip;
}

// A mono clip with a distinct value in every frame, so an off-by-one shows.
ClipPtr rampClip(int frames) {
    std::vector<float> s(frames);
    // The small sawtooth keeps neighbours apart near the sine's flat peaks, where they would
    // otherwise be almost equal.
    for (int i = 0; i < frames; ++i) s[i] = 0.5f * std::sin(0.05f * i) + 0.001f * (i % 7);
    return makeClip(std::move(s));
}

// With a flat signal each output sample is the value times the gain, so ramps and levels can be
// read straight off the output.
ClipPtr constantClip(int frames, float value) {
    return makeClip(std::vector<float>(frames, value));
}

// The buffer is filled with -99 first, so a frame that mix() leaves unwritten cannot pass for
// silence. It is stereo whatever the clip's channel count.
std::vector<float> render(AudioMixer& mixer, int frames) {
    std::vector<float> out(2 * frames, -99.0f);
    mixer.mix(out.data(), frames);
    return out;
}

// ---- Built-in clips ----------------------------------------------------------------------------

const std::set<std::string> kLoops = {"engine", "lift", "rain", "wind", "indicator", "beep"};

TEST(BuiltinClips, AllNamedClipsExist) {
    const std::set<std::string> expected = {"engine", "crash", "click",     "tick", "success", "fail", "coin",
                                            "horn",   "lift",  "indicator", "rain", "wind",    "beep"};
    const auto& names = builtinClipNames();
    // Compared as sets, so order does not matter, but adding or removing a built-in clip means
    // changing the list above and, for a loop, kLoops.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    EXPECT_EQ(builtinClip("no such clip"), nullptr);
}

// The parameter is a clip's name, so the tests below run once for each built-in clip.
class BuiltinClip : public testing::TestWithParam<std::string> {};

// Made on the preload's thread while the game asks for one: the one it gets is the one kept, and
// every clip is there once the preload ends.
TEST(BuiltinClips, APreloadOffTheFrameLeavesEachClipMadeOnce) {
    // Declared outside the inner scope so that the clip can still be compared after the preload
    // object is gone.
    ClipPtr asked;
    {
        BuiltinClipPreload preload;
        asked = builtinClip("rain");
    }
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(builtinClip("rain"), asked);
    for (const std::string& name : builtinClipNames()) {
        ClipPtr c = builtinClip(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(builtinClip(name), c) << name;
        EXPECT_GT(c->frames(), 0) << name;
    }
}

TEST_P(BuiltinClip, IsAudibleInRangeAndClickFree) {
    const ClipPtr clip = builtinClip(GetParam());
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->channels == 1 || clip->channels == 2);
    // The seam and end checks below need several frames to work with.
    ASSERT_GT(clip->frames(), 100);
    EXPECT_EQ(clip->samples.size(), static_cast<size_t>(clip->frames() * clip->channels));
    EXPECT_EQ(clip->loopable, kLoops.count(GetParam()) == 1);

    double peak = 0, energy = 0;
    for (float v : clip->samples) {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, static_cast<double>(std::abs(v)));
        energy += v * v;
    }
    const double rms = std::sqrt(energy / clip->samples.size());
    // 0.8 is also the limiter's knee, so a single clip at full volume passes through the mixer
    // unbent.
    EXPECT_LE(peak, 0.8) << "leave headroom for the mix";
    EXPECT_GT(rms, 0.01) << "silent";
    EXPECT_LT(clip->seconds(), 5.0);

    const int last = clip->frames() - 1;
    for (int c = 0; c < clip->channels; ++c) {
        if (clip->loopable) {
            // Across the seam the clip must run on as it does everywhere else: the error of
            // extrapolating each frame from the two before it stays within the clip's own spread.
            // (A plain step test is blind to jumps hidden in bright noise.)
            auto x = [&](int i) {
                // Adding the frame count before the modulo keeps the index from going negative:
                // x(-1) reads the last frame and x(-2) the one before it.
                return static_cast<double>(clip->at((i + clip->frames()) % clip->frames(), c));
            };
            // The distance from a straight line through the two earlier frames. After 0.1 and 0.2
            // the line predicts 0.3, so a value of 0.35 gives 0.05.
            auto surprise = [&](int i) { return x(i) - (2 * x(i - 1) - x(i - 2)); };
            double energy = 0;
            // Starting at frame 2 keeps the seam out of the spread it is to be measured against.
            for (int i = 2; i < clip->frames(); ++i) energy += surprise(i) * surprise(i);
            const double spread = std::sqrt(energy / (clip->frames() - 2));
            // Frames 0 and 1 are the only ones whose prediction reaches back across the seam.
            for (int i = 0; i < 2; ++i)
                EXPECT_LE(std::abs(surprise(i)), 3 * spread + 1e-4) << "channel " << c << " frame " << i;
        } else {
            // A one-shot begins from silence and falls back to it, so its first and last frames
            // must be close to zero.
            EXPECT_LT(std::abs(clip->at(0, c)), 1e-3) << "starts with a click";
            EXPECT_LT(std::abs(clip->at(last, c)), 1e-3) << "ends with a click";
        }
    }
}

TEST_P(BuiltinClip, SynthesisIsDeterministic) {
    const auto a = synthesizeClip(GetParam());
    const auto b = synthesizeClip(GetParam());
    ASSERT_TRUE(a && b);
    // Bit for bit, also against the cached clip, so a noise generator in the synthesis must start
    // from the same state on every call.
    EXPECT_EQ(a->samples, b->samples);
    EXPECT_EQ(a->samples, builtinClip(GetParam())->samples);
}

// The clip names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(All, BuiltinClip, testing::ValuesIn(builtinClipNames()),
                         [](const auto& info) { return info.param; });

// ---- Mixer -------------------------------------------------------------------------------------

TEST(AudioMixer, VolumeOnePitchOneReproducesTheClip) {
    auto mono = rampClip(500);
    std::vector<float> st(2 * 500);
    // Left and right follow different curves, so swapped or blended channels fail the comparison.
    for (int i = 0; i < 500; ++i) st[2 * i] = 0.3f * std::sin(0.1f * i), st[2 * i + 1] = -0.2f + 0.0004f * i;
    auto stereo = makeClip(st, 2);

    for (const ClipPtr& clip : {mono, stereo}) {
        AudioMixer mixer;
        const VoiceHandle voice = mixer.play(clip);
        ASSERT_TRUE(voice);
        // Split across calls to catch position bookkeeping between buffers.
        auto a = render(mixer, 300), b = render(mixer, 300);
        a.insert(a.end(), b.begin(), b.end());
        for (int f = 0; f < 500; ++f) {
            // Exact equality holds because unit gain and pitch must add no rounding, and both
            // clips stay below the limiter's knee.
            ASSERT_EQ(a[2 * f], clip->at(f, 0)) << "frame " << f;
            ASSERT_EQ(a[2 * f + 1], clip->at(f, 1)) << "frame " << f;
        }
        // The two calls render 600 frames of a 500-frame clip: the rest must be silence, and the
        // voice must have ended by itself.
        for (int f = 500; f < 600; ++f) ASSERT_EQ(a[2 * f], 0.0f);
        EXPECT_FALSE(mixer.isPlaying(voice));
    }
}

TEST(AudioMixer, PanFadesTheFarSideAndKeepsTheNearOne) {
    struct Case {
        float pan, left, right;
    } cases[] = {{0.0f, 1.0f, 1.0f},    {-1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f},         {0.5f, 0.5f, 1.0f},
                 {-0.25f, 1.0f, 0.75f}, {-3.0f, 1.0f, 0.0f}, {std::nanf(""), 1.0f, 1.0f}};
    // The near side stays at full gain and the far one drops to 1 - |pan|: a pan of 0.5 keeps
    // right at 1 and takes left to 0.5. Values beyond the range act as the nearest end, and NaN
    // counts as the middle.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        AudioMixer mixer;
        const VoiceHandle voice = mixer.play(constantClip(400, 0.4f));
        mixer.setPan(voice, c.pan);
        const auto out = render(mixer, 200);
        EXPECT_FLOAT_EQ(out[2 * 100], 0.4f * c.left);
        EXPECT_FLOAT_EQ(out[2 * 100 + 1], 0.4f * c.right);
    }
    // A voice that takes a freed one's place starts in the middle again.
    AudioMixer mixer(1);
    const VoiceHandle first = mixer.play(constantClip(100, 0.4f));
    mixer.setPan(first, -1.0f);
    // 150 frames outlast the 100-frame clip and so free the mixer's only voice for the next play.
    render(mixer, 150);
    mixer.play(constantClip(100, 0.4f));
    // This is the right sample of frame 10. Had the old pan of -1 stayed with the voice, it would
    // be 0.
    EXPECT_FLOAT_EQ(render(mixer, 50)[2 * 10 + 1], 0.4f);
}

TEST(AudioMixer, PitchChangesRateWithLinearInterpolation) {
    const int length = 480;
    auto clip = rampClip(length);
    for (float pitch : {2.0f, 0.5f, 1.5f}) {
        AudioMixer mixer;
        const VoiceHandle voice = mixer.play(clip, 1.0f, pitch);
        // The voice lasts until its position reaches the clip's length: 240 output frames at pitch
        // 2, 320 at 1.5, 960 at 0.5. One frame fewer must leave it playing, and one more must end
        // it.
        const int expectedFrames = static_cast<int>(std::ceil(length / pitch));
        auto out = render(mixer, expectedFrames - 1);
        EXPECT_TRUE(mixer.isPlaying(voice)) << "pitch " << pitch;
        for (int f = 0; f < expectedFrames - 1; ++f) {
            const double pos = f * static_cast<double>(pitch);
            const int i = static_cast<int>(pos);
            const double next = i + 1 < length ? clip->at(i + 1, 0) : 0.0;
            // At pitch 1.5, output frame 1 falls on position 1.5 and so takes the mean of clip
            // frames 1 and 2. The last clip frame has no follower, so 0 stands in for it.
            const double want = clip->at(i, 0) + (next - clip->at(i, 0)) * (pos - i);
            ASSERT_NEAR(out[2 * f], want, 1e-5) << "pitch " << pitch << " frame " << f;
        }
        render(mixer, 1);
        EXPECT_FALSE(mixer.isPlaying(voice)) << "pitch " << pitch << " should end after " << expectedFrames;
    }
}

TEST(AudioMixer, LoopKeepsPlayingAndWrapsUntilLoopIsTurnedOff) {
    auto clip = rampClip(100);
    AudioMixer mixer;
    const VoiceHandle voice = mixer.play(clip, 1.0f, 1.0f, true);
    // Ten and a half rounds of the 100-frame clip, which leaves the position in the middle.
    auto out = render(mixer, 1050);
    for (int f = 0; f < 1050; ++f) ASSERT_EQ(out[2 * f], clip->at(f % 100, 0)) << "frame " << f;
    EXPECT_TRUE(mixer.isPlaying(voice));

    mixer.setLoop(voice, false);  // position is 50: half the clip is left
    render(mixer, 49);
    EXPECT_TRUE(mixer.isPlaying(voice));
    render(mixer, 1);
    EXPECT_FALSE(mixer.isPlaying(voice));
}

TEST(AudioMixer, LoopInterpolatesAcrossTheSeam) {
    AudioMixer mixer;
    // Half pitch gives two output frames for each clip frame. The last one, at position 3.5, lies
    // between the final 0.4 and the first 0.2, hence 0.3.
    mixer.play(makeClip({0.2f, 0.1f, 0.3f, 0.4f}), 1.0f, 0.5f, true);
    auto out = render(mixer, 8);
    const float want[] = {0.2f, 0.15f, 0.1f, 0.2f, 0.3f, 0.35f, 0.4f, 0.3f};
    for (int f = 0; f < 8; ++f) EXPECT_NEAR(out[2 * f], want[f], 1e-6) << f;
}

TEST(AudioMixer, StopFadesOutAndStaleHandlesDoNothing) {
    AudioMixer mixer(1);
    auto clip = constantClip(10000, 0.5f);
    const VoiceHandle first = mixer.play(clip, 1.0f, 1.0f, true);
    render(mixer, 10);
    mixer.stop(first);
    // The handle counts as stopped at once, though the voice is still heard while it fades.
    EXPECT_FALSE(mixer.isPlaying(first));
    auto fade = render(mixer, AudioMixer::kRampFrames + 10);
    for (int f = 1; f < AudioMixer::kRampFrames + 10; ++f) {
        ASSERT_LE(fade[2 * f], fade[2 * (f - 1)]);
        // A full fade spread evenly over the ramp drops by 0.5 / kRampFrames a frame; a larger
        // drop would be a step.
        ASSERT_LE(fade[2 * (f - 1)] - fade[2 * f], 0.5f / AudioMixer::kRampFrames + 1e-6f)
            << "stepped, clicks";
    }
    EXPECT_EQ(fade[2 * (AudioMixer::kRampFrames + 9)], 0.0f);

    // The only voice is reused; the old handle must not reach the new sound.
    const VoiceHandle second = mixer.play(clip, 1.0f, 1.0f, true);
    ASSERT_TRUE(second);
    // The voice index is the same but the handles differ, so a handle identifies one play and not
    // just a slot.
    EXPECT_EQ(second.index, first.index);
    EXPECT_NE(second, first);
    // Each of these would show if it reached the new sound: the stop and the loop change would end
    // it within the 20000 frames below, and the volume would take its level to 0.
    mixer.stop(first);
    mixer.setVolume(first, 0.0f);
    mixer.setPitch(first, 4.0f);
    mixer.setLoop(first, false);
    EXPECT_FALSE(mixer.isPlaying(first));
    EXPECT_TRUE(mixer.isPlaying(second));
    auto out = render(mixer, 20000);
    EXPECT_EQ(out[2 * 19999], 0.5f);
    EXPECT_TRUE(mixer.isPlaying(second));

    // A null handle, an empty clip, and no free voice.
    EXPECT_FALSE(mixer.isPlaying(VoiceHandle{}));
    EXPECT_FALSE(mixer.play(nullptr));
    EXPECT_FALSE(mixer.play(makeClip({})));
    // The looping sound still holds the mixer's single voice, so this play gets a null handle and
    // does not push the other out.
    EXPECT_FALSE(mixer.play(clip));
}

TEST(AudioMixer, StopAllStopsEveryVoice) {
    AudioMixer mixer;
    auto clip = constantClip(10000, 0.1f);
    const VoiceHandle a = mixer.play(clip, 1, 1, true), b = mixer.play(clip);
    EXPECT_EQ(mixer.playingCount(), 2);
    mixer.stopAll();
    EXPECT_FALSE(mixer.isPlaying(a));
    EXPECT_FALSE(mixer.isPlaying(b));
    // The count drops straight away, but the voices still have a fade to play out, so a ramp is
    // rendered before silence is expected.
    EXPECT_EQ(mixer.playingCount(), 0);
    render(mixer, AudioMixer::kRampFrames + 1);
    auto out = render(mixer, 64);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

TEST(AudioMixer, VolumeChangesSlideInsteadOfStepping) {
    AudioMixer mixer;
    const VoiceHandle voice = mixer.play(constantClip(10000, 0.5f), 1.0f, 1.0f, true);
    render(mixer, 10);
    mixer.setVolume(voice, 0.2f);
    auto out = render(mixer, AudioMixer::kRampFrames);
    // The first frame after the change must still be near the old level of 0.5.
    EXPECT_GT(out[0], 0.45f);
    for (int f = 1; f < AudioMixer::kRampFrames; ++f)
        ASSERT_LE(std::abs(out[2 * f] - out[2 * (f - 1)]), 0.5f / AudioMixer::kRampFrames + 1e-6f);
    // One ramp later the slide is complete: 0.5 * 0.2 = 0.1.
    EXPECT_NEAR(render(mixer, 1)[0], 0.1f, 1e-6f);
    EXPECT_TRUE(mixer.isPlaying(voice));
}

TEST(AudioMixer, MuteSilencesButVoicesKeepTime) {
    auto clip = constantClip(2000, 0.5f);
    {
        // Muted on a fresh mixer (sound off in the settings): not even the first frame leaks.
        AudioMixer fresh;
        fresh.setMuted(true);
        fresh.play(clip);
        EXPECT_EQ(render(fresh, 1)[0], 0.0f);
    }
    AudioMixer mixer;
    const VoiceHandle voice = mixer.play(clip);
    render(mixer, 100);
    mixer.setMuted(true);
    EXPECT_TRUE(mixer.muted());
    // Muting fades as well, so its ramp is rendered before the output is checked for exact zeros.
    render(mixer, AudioMixer::kRampFrames);
    auto silent = render(mixer, 500);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(mixer.isPlaying(voice));
    // Together with the 100, the ramp and the 500 frames already rendered this makes 2000, the
    // clip's whole length.
    render(mixer, 2000 - 100 - AudioMixer::kRampFrames - 500);
    EXPECT_FALSE(mixer.isPlaying(voice)) << "a muted one-shot still ends on time";

    // Muted before anything plays: not even the first frame leaks.
    const VoiceHandle next = mixer.play(clip);
    EXPECT_EQ(render(mixer, 1)[0], 0.0f);
    mixer.setMuted(false);
    render(mixer, AudioMixer::kRampFrames);
    // One ramp after unmuting the level is fully back, and the 2000-frame clip is still running.
    EXPECT_EQ(render(mixer, 1)[0], 0.5f);
    EXPECT_TRUE(mixer.isPlaying(next));
}

TEST(AudioMixer, MasterVolumeScalesTheMix) {
    AudioMixer mixer;
    mixer.setMasterVolume(0.5f);
    EXPECT_EQ(mixer.masterVolume(), 0.5f);
    mixer.play(constantClip(2000, 0.4f));
    // The output may still be sliding to the new master volume, so let one ramp pass first. Then
    // 0.4 * 0.5 = 0.2.
    render(mixer, AudioMixer::kRampFrames);
    EXPECT_NEAR(render(mixer, 1)[1], 0.2f, 1e-6f);
}

TEST(AudioMixer, SoftLimiterKeepsLoudSumsBelowOne) {
    // Up to and including the knee the limiter must change nothing, in either direction.
    for (float x : {0.0f, 0.3f, -0.5f, AudioMixer::kLimiterKnee, -AudioMixer::kLimiterKnee})
        EXPECT_EQ(softLimit(x), x);
    float previous = AudioMixer::kLimiterKnee;
    for (float x : {0.81f, 0.9f, 1.0f, 1.5f, 3.0f}) {
        const float y = softLimit(x);
        // Louder input must stay louder after limiting, and negative input must mirror positive.
        EXPECT_GT(y, previous) << x;
        EXPECT_LE(y, AudioMixer::kLimiterCeiling) << x;
        EXPECT_EQ(softLimit(-x), -y);
        previous = y;
    }
    // Not strictly greater here: far above the knee the curve may lie flat against the ceiling.
    EXPECT_GE(softLimit(100.0f), previous);
    EXPECT_LE(softLimit(100.0f), AudioMixer::kLimiterCeiling);
    // No corner at the knee: the slope just above it is still about 1.
    EXPECT_NEAR((softLimit(0.801f) - softLimit(0.8f)) / 0.001f, 1.0f, 0.01f);

    AudioMixer mixer;
    auto clip = constantClip(1000, 0.6f);
    // Each voice alone stays under the knee but the eight add up to 4.8, so this shows that the
    // limit is applied to the sum.
    for (int i = 0; i < 8; ++i) mixer.play(clip);
    auto out = render(mixer, 100);
    for (float v : out) {
        ASSERT_LE(v, AudioMixer::kLimiterCeiling);
        ASSERT_GT(v, 0.95f);
    }
}

TEST(AudioMixer, AdvanceEndsVoicesOnTimeWhenHeadless) {
    struct Case {
        float pitch;
        bool loop;
    };
    auto clip = rampClip(kAudioRate / 2);  // half a second
    for (Case c : {Case{1.0f, false}, Case{2.0f, false}, Case{0.5f, false}, Case{1.0f, true}}) {
        AudioMixer mixer;
        const VoiceHandle voice = mixer.play(clip, 1.0f, c.pitch, c.loop);
        // A higher pitch shortens the half-second clip: 0.25 s at pitch 2, a full second at 0.5.
        // The checks sit 0.01 s before and after that end.
        const double ends = 0.5 / c.pitch;
        mixer.advance(ends - 0.01);
        EXPECT_TRUE(mixer.isPlaying(voice)) << c.pitch;
        mixer.advance(0.02);
        // c.loop doubles as the expected answer, because a looping voice must outlast any amount
        // of time.
        EXPECT_EQ(mixer.isPlaying(voice), c.loop) << c.pitch;
        mixer.advance(10.0);
        EXPECT_EQ(mixer.isPlaying(voice), c.loop) << c.pitch;
    }
}

TEST(AudioMixer, AdvanceMovesThePositionMixPlaysFrom) {
    auto clip = rampClip(2000);
    AudioMixer mixer;
    mixer.play(clip, 1.0f, 2.0f);
    mixer.advance(250.0 / kAudioRate);  // 500 clip frames at pitch 2
    auto out = render(mixer, 4);
    // Mixing goes on from clip frame 500 and reads 502, 504 and 506. At pitch 2 these are whole
    // frames, so nothing is interpolated and the match is exact.
    for (int f = 0; f < 4; ++f) EXPECT_EQ(out[2 * f], clip->at(500 + 2 * f, 0));
}

TEST(AudioMixer, DeviceClockLeavesTimeToMix) {
    AudioMixer mixer;
    mixer.setDeviceClock(true);
    const VoiceHandle voice = mixer.play(rampClip(1000));
    // A full second would end the 1000-frame clip many times over, so a voice still playing shows
    // that advance() did nothing.
    mixer.advance(1.0);
    EXPECT_TRUE(mixer.isPlaying(voice)) << "advance must not double the clock";
    render(mixer, 1000);
    EXPECT_FALSE(mixer.isPlaying(voice));
    mixer.setDeviceClock(false);
    const VoiceHandle again = mixer.play(rampClip(1000));
    mixer.advance(1.0);
    EXPECT_FALSE(mixer.isPlaying(again));
}

TEST(AudioMixer, ControlFromAnotherThreadWhileMixing) {
    AudioMixer mixer(8);
    auto clip = rampClip(300);
    std::atomic<bool> run{true};
    // The thread uses the mixer and the flag by reference, so it must be joined before they go out
    // of scope.
    std::thread audio([&] {
        std::vector<float> buf(2 * 512);
        while (run) {
            mixer.mix(buf.data(), 512);
            for (float v : buf) ASSERT_LT(std::abs(v), 1.0f);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // Loops at i = 0, 6, 12 and so on are never stopped, so in time they hold all eight
        // voices. From then on play() returns null handles, and the calls below run with those
        // too.
        const VoiceHandle v = mixer.play(clip, 0.5f, 1.0f + (i % 5) * 0.3f, i % 3 == 0);
        if (i % 2) mixer.stop(v);
        mixer.setPitch(v, 0.7f);
        // No device clock is set, so both threads move the voices' positions here.
        mixer.advance(0.001);
    }
    mixer.stopAll();
    run = false;
    audio.join();
    // The count is read after the join, when no other thread can be mixing.
    EXPECT_EQ(mixer.playingCount(), 0);
}

// ---- WAV ---------------------------------------------------------------------------------------

struct WavSpec {
    const char* label;
    uint16_t format;  // 1 integer, 3 float
    uint16_t bits;
    uint16_t channels;
    uint32_t rate;
    // Writes the longer format header, in which the real format code sits in the sub-format field.
    bool extensible = false;
};

// Low byte first, as WAV files require: 0x1234 becomes 34 12. Anything above 16 bits is dropped.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF), put16(b, v >> 16);
}
// Copies exactly four characters and no terminator, so a tag must have at least that many.
void putTag(std::vector<uint8_t>& b, const char* tag) {
    b.insert(b.end(), tag, tag + 4);
}

// Channel 0 is a 1 kHz sine, channel 1 its negative, so swapped or mixed channels show.
double testSignal(int channel, double t) {
    return (channel == 0 ? 0.5 : -0.5) * std::sin(2 * kPi * 1000 * t);
}

// The samples are encoded first because the data chunk's header needs their size. Only 32-bit
// float and 8, 16 or 24-bit integers are written; any other combination leaves the data chunk
// empty.
std::vector<uint8_t> makeWav(const WavSpec& s, int frames) {
    std::vector<uint8_t> data;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < s.channels; ++c) {
            const double v = testSignal(c, static_cast<double>(i) / s.rate);
            if (s.format == 3 && s.bits == 32) {
                const float f = static_cast<float>(v);
                uint32_t u;
                // Copies the float's bit pattern unchanged; a cast would convert its value.
                std::memcpy(&u, &f, 4);
                put32(data, u);
            } else if (s.bits == 8) {
                // 8-bit WAV samples are unsigned with silence at 128: 0.5 becomes 192 and -0.5
                // becomes 64.
                data.push_back(static_cast<uint8_t>(std::lround(v * 127) + 128));
            } else if (s.bits == 16) {
                put16(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
            } else if (s.bits == 24) {
                // The low three bytes of the two's complement value, so negative samples keep
                // their sign in bit 23.
                const uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 8388607)));
                data.push_back(u & 0xFF), data.push_back((u >> 8) & 0xFF), data.push_back((u >> 16) & 0xFF);
            }
        }
    std::vector<uint8_t> b;
    putTag(b, "RIFF");
    put32(b, 0);  // patched below
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, s.extensible ? 40 : 16);
    put16(b, s.extensible ? 0xFFFE : s.format);
    put16(b, s.channels);
    put32(b, s.rate);
    put32(b, s.rate * s.channels * s.bits / 8);
    put16(b, s.channels * s.bits / 8);
    put16(b, s.bits);
    if (s.extensible) {
        // 22 is the size of what follows: 2 for the bits, 4 for the channel mask, 2 for the format
        // and 14 for the rest of the GUID.
        put16(b, 22);
        put16(b, s.bits);
        put32(b, 0);
        put16(b, s.format);
        b.insert(b.end(), 14, 0);  // rest of the sub-format GUID
    }
    // An odd-sized chunk before the data: readers must skip it and its pad byte.
    putTag(b, "LIST");
    // The size says 3 although four bytes follow, because a pad byte is not counted in a chunk's
    // size.
    put32(b, 3);
    b.insert(b.end(), {'a', 'b', 'c', 0});
    putTag(b, "data");
    put32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    // The RIFF size leaves out the 8 bytes of its own tag and size field, and is known only now
    // that everything has been written.
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    return b;
}

std::filesystem::path writeTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto path = std::filesystem::temp_directory_path() / ("tightspot_audio_test_" + name);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // when the path is returned. Callers remove it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

TEST(WavLoading, DecodesAndResamplesCommonFormats) {
    const WavSpec specs[] = {
        {"pcm16_mono_48k", 1, 16, 1, 48000},
        {"pcm16_stereo_44k", 1, 16, 2, 44100},
        {"float_stereo_48k", 3, 32, 2, 48000},
        {"float_mono_22k", 3, 32, 1, 22050},
        {"pcm24_mono_96k", 1, 24, 1, 96000},
        {"pcm8_mono_16k", 1, 8, 1, 16000},
        {"ext_float_stereo_32k", 3, 32, 2, 32000, true},
    };
    for (const WavSpec& s : specs) {
        // All the rates divide by 5, so each file holds a whole number of frames. The clip should
        // then have 48000 / 5 = 9600, give or take one.
        const int inFrames = static_cast<int>(s.rate / 5);  // 0.2 s
        const auto path = writeTemp(std::string(s.label) + ".wav", makeWav(s, inFrames));
        LogCapture log;
        const ClipPtr clip = loadWavClip(path);
        // Removed before the first assertion, since a failed one leaves the test at once.
        std::filesystem::remove(path);
        EXPECT_TRUE(log.lines().empty()) << s.label;
        ASSERT_EQ(clip->channels, s.channels) << s.label;
        EXPECT_NEAR(clip->frames(), kAudioRate / 5, 1) << s.label;
        // One 8-bit step is already about 0.008, so those files get the widest margin. At an
        // unchanged rate only rounding remains, while resampling adds a little error of its own.
        const double tolerance = s.bits == 8 ? 0.02 : (s.rate == kAudioRate ? 1e-4 : 0.003);
        double worst = 0;
        // The first and last 100 frames are left out because a resampler has no neighbours to draw
        // on past the ends.
        for (int f = 100; f < clip->frames() - 100; ++f)
            for (int c = 0; c < s.channels; ++c)
                worst = std::max(
                    worst, std::abs(clip->at(f, c) - testSignal(c, static_cast<double>(f) / kAudioRate)));
        EXPECT_LT(worst, tolerance) << s.label;
    }
}

TEST(WavLoading, DownsamplingRemovesTonesAboveTheNewNyquist) {
    // 30 kHz fits a 96 kHz file but not a 48 kHz clip; a naive resampler folds it to 18 kHz.
    const int frames = 9600;
    std::vector<float> in(frames);
    for (int i = 0; i < frames; ++i) in[i] = 0.5f * std::sin(2 * kPi * 30000 * i / 96000.0);
    const auto out = resample(in, 1, 96000, kAudioRate);
    ASSERT_EQ(out.size(), static_cast<size_t>(frames / 2));
    double energy = 0;
    for (size_t i = 100; i < out.size() - 100; ++i) energy += out[i] * out[i];
    // The tone goes in with an RMS of 0.5 / sqrt(2), about 0.35, so almost all of it has to be
    // filtered out.
    EXPECT_LT(std::sqrt(energy / (out.size() - 200)), 0.01);
}

TEST(WavLoading, MissingFileLogsOnceAndStandsInWithSilence) {
    const auto path = std::filesystem::temp_directory_path() / "tightspot_no_such_sound.wav";
    LogCapture log;
    const ClipPtr clip = loadWavClip(path);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(path.string()), std::string::npos) << log.lines()[0];
    ASSERT_NE(clip, nullptr);
    EXPECT_GT(clip->frames(), 0);
    EXPECT_TRUE(std::all_of(clip->samples.begin(), clip->samples.end(), [](float v) { return v == 0.0f; }));
    AudioMixer mixer;
    EXPECT_TRUE(mixer.play(clip)) << "the stand-in must be playable";
}

TEST(WavLoading, RejectsMalformedFiles) {
    const auto good = makeWav({"", 1, 16, 1, 48000}, 100);
    // Patches a copy, so each case differs from a valid file in one respect. at() throws if an
    // offset lies outside it.
    auto patched = [&](size_t at, const std::vector<uint8_t>& bytes) {
        auto b = good;
        for (size_t i = 0; i < bytes.size(); ++i) b.at(at + i) = bytes[i];
        return b;
    };
    // fmt chunk fields sit at: format 20, channels 22, rate 24, block align 32, bits 34.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"not riff", patched(0, {'R', 'I', 'F', 'X'})},
        {"not wave", patched(8, {'A', 'V', 'I', ' '})},
        {"compressed", patched(20, {2, 0})},
        {"three channels", patched(22, {3, 0})},
        {"zero rate", patched(24, {0, 0, 0, 0})},
        {"12 bit", patched(34, {12, 0})},
        {"block align", patched(32, {4, 0})},
        {"no data chunk", std::vector<uint8_t>(good.begin(), good.begin() + 36 + 12)},
        {"fmt runs past end", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
    };
    // The cut at 48 bytes falls right after the LIST chunk and leaves no data chunk. The cut at 30
    // falls inside the format fields, which start at 20 and claim 16 bytes. A block align of 4
    // contradicts the 2 bytes of a mono 16-bit frame.
    for (const auto& [label, bytes] : cases) {
        std::string error;
        EXPECT_FALSE(decodeWav(bytes, error)) << label;
        EXPECT_FALSE(error.empty()) << label;
    }
    std::string error;
    // The unpatched file must decode, or the rejections above would prove nothing about the
    // patches.
    EXPECT_TRUE(decodeWav(good, error)) << error;

    // The same kind of failure through the file loader: it logs one line with the path and the
    // reason, and still returns a clip with frames.
    const auto path = writeTemp("bad.wav", patched(22, {3, 0}));
    LogCapture log;
    const ClipPtr clip = loadWavClip(path);
    std::filesystem::remove(path);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(path.string()), std::string::npos);
    EXPECT_NE(log.lines()[0].find("channel"), std::string::npos) << "says why";
    EXPECT_GT(clip->frames(), 0);
}

TEST(WavLoading, TruncatedDataKeepsTheWholeFrames) {
    auto bytes = makeWav({"", 1, 16, 2, 48000}, 100);
    // A stereo 16-bit frame takes 4 bytes. Of the 400 bytes 397 remain, which is 99 whole frames
    // and one stray byte.
    bytes.erase(bytes.end() - 3, bytes.end());  // a stream cut mid-frame, header still claiming 100 frames
    std::string error;
    const auto clip = decodeWav(bytes, error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->frames(), 99);
}

// ---- SDL output --------------------------------------------------------------------------------

#ifdef TS_HAVE_DEVICE
TEST(AudioDevice, DummyDriverPullsTheMixer) {
    // Set before the device opens, since SDL reads the variable when it starts its audio. The
    // dummy driver makes no sound but still asks for samples.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Declared before the device so that it outlives it: the device pulls from the mixer until it
    // is closed.
    AudioMixer mixer;
    LogCapture log;
    {
        AudioDevice device(mixer);
        ASSERT_TRUE(device.open());
        EXPECT_EQ(device.driver(), "dummy");
        EXPECT_TRUE(mixer.deviceClock());
        const VoiceHandle click = mixer.play(builtinClip("click"));
        const VoiceHandle engine = mixer.play(builtinClip("engine"), 0.5f, 1.3f, true);
        // Nobody calls advance(): only the device's pulls can end the click.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // The deadline makes a device that never pulls fail the test instead of hanging it.
        while (mixer.isPlaying(click) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(mixer.isPlaying(click));
        EXPECT_TRUE(mixer.isPlaying(engine));
        device.close();
        EXPECT_FALSE(device.isOpen());
        // Closing gives the clock back to the mixer, so advance() counts again.
        EXPECT_FALSE(mixer.deviceClock());
        // Left open on purpose, so that the end of this scope tests the destructor.
        EXPECT_TRUE(device.open()) << "reopens after close";
    }
    EXPECT_FALSE(mixer.deviceClock()) << "destructor closes";
    EXPECT_TRUE(log.lines().empty());
}

TEST(AudioDevice, NoAudioMeansOneLogLineAndHeadlessTime) {
    // No such driver exists, so opening has to fail on any machine.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    AudioMixer mixer;
    LogCapture log;
    AudioDevice device(mixer);
    EXPECT_FALSE(device.open());
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.driver(), "");
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind with position 0 looks only at the start, so this checks that the line begins with
    // "Audio off".
    EXPECT_EQ(log.lines()[0].rfind("Audio off", 0), 0u) << log.lines()[0];
    EXPECT_FALSE(mixer.deviceClock());
    const VoiceHandle click = mixer.play(builtinClip("click"));
    // With no device the mixer keeps its own time, so a tenth of a second of advance() is enough
    // to end the click.
    mixer.advance(0.1);
    EXPECT_FALSE(mixer.isPlaying(click));
    device.close();  // harmless when never opened
    EXPECT_EQ(log.lines().size(), 1u);
}
#endif

}  // namespace
}  // namespace ts
