#pragma once
// Game time. One instance per engine; components read it through ts::time().
#include <cstdint>

namespace ts {

struct Time {
    float timeScale = 1.0f;
    float deltaTime = 0.0f;                // scaled seconds of this frame
    float unscaledDeltaTime = 0.0f;        // real seconds of this frame
    double time = 0.0;                     // scaled seconds since start
    double unscaledTime = 0.0;             // real seconds since start
    float fixedDeltaTime = 0.02f;          // physics step in scaled seconds; components may change it
    float maximumDeltaTime = 1.0f / 3.0f;  // a slower frame is clamped so physics cannot spiral
    int64_t frameCount = 0;
    bool inFixedStep = false;  // true while FixedUpdate and the physics step run
};

const Time& time();
Time& mutableTime();

}  // namespace ts
