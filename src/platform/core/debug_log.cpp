/*
 * Writes log lines when the component starts, when Log is called and when contacts begin or end.
 * Two flags gate the automatic lines, and registration exposes the fields and Log by name.
 */
#include "platform/core/debug_log.h"

#include "platform/core/log.h"
#include "platform/physics/bodies.h"
#include "platform/data/reflect.h"

namespace ts {

void DebugLog::Start() {
    if (logOnStart) Log();
}

// Ignores both flags, so an explicit call always writes the message.
void DebugLog::Log() {
    logLine(message);
}

void DebugLog::OnTriggerEnter(Collider& other) {
    if (logContacts) logLine(message + " enter " + other.object().tag());
}
void DebugLog::OnTriggerExit(Collider& other) {
    if (logContacts) logLine(message + " exit " + other.object().tag());
}
void DebugLog::OnCollisionEnter(Collision& c) {
    if (logContacts) logLine(message + " hit " + c.tag());
}

void registerDebugComponents() {
    ComponentRegistry::global()
        .add<DebugLog>("DebugLog")
        .field("message", &DebugLog::message)
        .field("logOnStart", &DebugLog::logOnStart)
        .field("logContacts", &DebugLog::logContacts)
        .method("Log", &DebugLog::Log);
}

}  // namespace ts
