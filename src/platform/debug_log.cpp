/*
 * Writes a component's message to the log, at start if logOnStart is set, or whenever Log() is
 * called, and registers both by name.
 */
#include "platform/debug_log.h"

#include "platform/log.h"
#include "platform/reflect.h"

namespace ts {

void DebugLog::Start() {
    if (logOnStart) Log();
}

void DebugLog::Log() {
    logLine(message);
}

void registerDebugComponents() {
    ComponentRegistry::global()
        .add<DebugLog>("DebugLog")
        .field("message", &DebugLog::message)
        .field("logOnStart", &DebugLog::logOnStart)
        .method("Log", &DebugLog::Log);
}

}  // namespace ts
