#pragma once
// A component that writes its message to the log when a scene event calls Log(): lets sample
// scenes and headless scripts show that wiring works, without game code.
#include "platform/core/object.h"

namespace ts {

class DebugLog : public Component {
  public:
    std::string message;
    bool logOnStart = false;
    // Logs "<message> enter <tag>" / "<message> exit <tag>" / "<message> hit <tag>" for contacts.
    bool logContacts = false;
    void Start() override;
    void Log();
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void OnCollisionEnter(Collision& c) override;
};

void registerDebugComponents();

}  // namespace ts
