/*
 * Provides a seedable random generator and the application's outside effects. The integer and
 * float draws all go through next(), so each advances the one shared state. Web addresses are
 * checked before they reach the handler or the log, while the other effects are kept as flags and
 * a count for callers to read.
 */
#include "platform/core/services.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/core/log.h"

namespace ts {
namespace {
uint32_t rotl(uint32_t x, int k) {
    // k must be 1 to 31, as a shift by 32 would be undefined.
    return (x << k) | (x >> (32 - k));
}
uint64_t splitmix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
}  // namespace

void Random::setSeed(uint64_t seed) {
    // The two draws come from different splitmix states and so differ, which rules out the
    // all-zero state that next() could never leave.
    const uint64_t a = splitmix(seed), b = splitmix(seed);
    s_[0] = static_cast<uint32_t>(a);
    s_[1] = static_cast<uint32_t>(a >> 32);
    s_[2] = static_cast<uint32_t>(b);
    s_[3] = static_cast<uint32_t>(b >> 32);
}

uint32_t Random::next() {
    const uint32_t result = rotl(s_[1] * 5, 7) * 9;
    const uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 11);
    return result;
}

int Random::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Widened to 64 bits because the span can exceed an int. With 3 and 7 the span is 4, and a
    // draw of 0xC0000000 gives 3, so the result is 6.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    // Multiply-shift keeps the bias below 2^-32 per value: no rejection loop, fixed cost.
    const uint64_t r = (static_cast<uint64_t>(next()) * span) >> 32;
    return static_cast<int>(static_cast<int64_t>(minInclusive) + static_cast<int64_t>(r));
}

float Random::value() {
    // The top 24 bits fit a float exactly, and dividing by 16777215 makes the largest draw exactly
    // 1.
    return static_cast<float>(next() >> 8) / static_cast<float>((1u << 24) - 1);
}

float Random::range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * value();
}

bool isWebAddress(const std::string& url) {
    const auto lower = [&](size_t n) {
        std::string s = url.substr(0, n);
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    size_t rest = 0;
    if (lower(7) == "http://")
        rest = 7;
    else if (lower(8) == "https://")
        rest = 8;
    else
        return false;
    if (url.size() == rest) return false;
    // A space or a control character would let one address pass for another in a handler.
    return std::none_of(url.begin(), url.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and be refused as control
        // characters.
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    });
}

void AppServices::OpenURL(const std::string& url) {
    if (!isWebAddress(url)) {
        logLine("not opened, not an http(s) address: " + url);
        return;
    }
    if (openUrlHandler)
        openUrlHandler(url);
    else
        logLine("open " + url);
}

void AppServices::Quit() {
    logLine("Quit");
    quit_ = true;
}

void AppServices::setKeepScreenAwake(bool on) {
    keepAwake_ = on;
}

void AppServices::Vibrate() {
    ++vibrations_;
}

}  // namespace ts
