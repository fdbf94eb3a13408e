/*
 * Drops the time scale on request and raises it back to 1 frame by frame.
 */
#include "level/time_manager.h"

#include <algorithm>

#include "platform/core/time.h"
#include "platform/data/reflect.h"

namespace ts {

void TimeManager::Update() {
    Time& t = mutableTime();
    // A length of zero (or less) would mean an instant climb.
    if (SlowDownLength <= 0.0f) {
        t.timeScale = 1.0f;
        return;
    }
    // Unscaled time keeps the climb from slowing itself: with a length of 2, a 0.1 s frame adds
    // 0.05.
    t.timeScale = std::clamp(t.timeScale + t.unscaledDeltaTime / SlowDownLength, 0.0f, 1.0f);
}

void TimeManager::DoSlowMotion() {
    Time& t = mutableTime();
    t.timeScale = SlowDownFactor;
    // Uses the scale just set: 0.05 gives a step of 0.001 s.
    t.fixedDeltaTime = t.timeScale * 0.02f;
}

void registerTimeManagerComponents() {
    ComponentRegistry::global()
        .add<TimeManager>("TimeManager")
        .field("SlowDownFactor", &TimeManager::SlowDownFactor)
        .field("SlowDownLength", &TimeManager::SlowDownLength)
        .method("DoSlowMotion", &TimeManager::DoSlowMotion);
}

}  // namespace ts
