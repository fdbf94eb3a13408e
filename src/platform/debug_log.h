#pragma once
// A component that writes its message to the log when a scene event calls Log(): lets sample
// scenes and headless scripts show that wiring works, without game code.
#include "platform/object.h"

namespace ts {

class DebugLog : public Component {
  public:
    std::string message;
    bool logOnStart = false;
    void Start() override;
    void Log();
};

void registerDebugComponents();

}  // namespace ts
