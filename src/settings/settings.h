#pragma once
// The settings subsystem as a whole: its registration and what the game applies at start-up.

namespace ts {

// Every component of src/settings/ (the sound switch included).
void registerSettingsComponents();

// The stored "Quality" switch on the platform's quality level: on is High, off is Low, absent keeps
// the level the game starts with (High). Call once the preference store is open.
void applyStoredQuality();

}  // namespace ts
