#pragma once
// Slow motion: the time scale drops at once and climbs back to normal in real time.
#include "platform/core/object.h"

namespace ts {

class TimeManager : public Component {
  public:
    float SlowDownFactor = 0.05f;
    float SlowDownLength = 2.0f;  // real seconds for the scale to climb from 0 to 1

    void Update() override;
    // Also shortens the physics step to match, and leaves it so after the scale has recovered.
    void DoSlowMotion();
};

void registerTimeManagerComponents();

}  // namespace ts
