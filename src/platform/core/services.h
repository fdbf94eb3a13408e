#pragma once
// Small platform services: random numbers and the application's outside effects. Headless runs log
// the outside effects instead of performing them.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace ts {

// Seedable random numbers (xoshiro128**), the same sequence on every platform.
// Rules: range(int min, int max) is min inclusive, max EXCLUSIVE (max <= min gives min);
// range(float min, float max) is inclusive at both ends (min > max is allowed and mirrors).
class Random {
  public:
    explicit Random(uint64_t seed = 0x7115u) { setSeed(seed); }
    void setSeed(uint64_t seed);
    int range(int minInclusive, int maxExclusive);
    float range(float minInclusive, float maxInclusive);
    float value();  // 0..1 inclusive
    uint32_t next();
    // The whole generator, to start a replay where the run started.
    std::array<uint32_t, 4> state() const { return {s_[0], s_[1], s_[2], s_[3]}; }
    void setState(const std::array<uint32_t, 4>& s) {
        for (int i = 0; i < 4; ++i) s_[i] = s[static_cast<size_t>(i)];
    }

  private:
    uint32_t s_[4];
};

class AppServices {
  public:
    // Where outside addresses go when there is a desktop; unset = log only.
    std::function<void(const std::string&)> openUrlHandler;

    // Only http and https addresses are opened (or logged); anything else is refused with a log line.
    void OpenURL(const std::string& url);
    void Quit();
    bool quitRequested() const { return quit_; }
    void setKeepScreenAwake(bool on);
    bool keepScreenAwake() const { return keepAwake_; }
    void Vibrate();
    int vibrations() const { return vibrations_; }

  private:
    bool quit_ = false;
    bool keepAwake_ = false;
    int vibrations_ = 0;
};

// An http:// or https:// address (scheme in any case) with something after it and no spaces or
// control characters.
bool isWebAddress(const std::string& url);

Random& random();
AppServices& app();

}  // namespace ts
