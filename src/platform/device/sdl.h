#pragma once
// Shared by the device backends (window, audio): SDL is started once per process, each backend
// asks for its own subsystem.
namespace ts {
bool initSdlSubsystem(unsigned flags);
}  // namespace ts
