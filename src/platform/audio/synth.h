#pragma once
// Built-in clips, synthesized in code so the game ships no sound files. Same output on every run.
//
// Loops ("engine", "lift", "rain", "wind", "indicator", "beep") join seamlessly end to start. "engine" is
// idle at pitch 1 (a 40 Hz firing note); pitch = rpm / idleRpm, up to about 3, sounds natural.
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/audio/clip.h"

namespace ts {

const std::vector<std::string>& builtinClipNames();

// Synthesized on first use and shared afterwards (safe from any thread). Null for an unknown name.
ClipPtr builtinClip(std::string_view name);

// Synthesizes every clip now (about 0.1 s in all), so a first play mid-level does not hitch.
void preloadBuiltinClips();

// The same on a thread of its own, for as long as this lives (its end waits for the thread); a
// clip asked for meanwhile waits for at most the one being made. In place where threads are not
// available.
class BuiltinClipPreload {
  public:
    BuiltinClipPreload();
    ~BuiltinClipPreload();
    BuiltinClipPreload(const BuiltinClipPreload&) = delete;
    BuiltinClipPreload& operator=(const BuiltinClipPreload&) = delete;

  private:
    std::thread worker_;
};

// A fresh synthesis, uncached; nothing for an unknown name.
std::optional<AudioClip> synthesizeClip(std::string_view name);

}  // namespace ts
