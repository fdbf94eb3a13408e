#pragma once
// The windowed game loop. Lives in the executable (it needs the device library); the command line
// reaches it through a hook so the rest of the app stays device-free.
#include <filesystem>
#include <string>

namespace ts {

class Engine;
class InputScriptPlayer;
class ReplayPlayer;

struct WindowRun {
    long long frames = -1;             // -1: until the window closes or the game quits
    std::filesystem::path screenshot;  // written after the last frame when set
    bool fixedClock = false;           // 1/60 s frames instead of the real clock (screenshots, scripts)
    InputScriptPlayer* script = nullptr;
    ReplayPlayer* replay = nullptr;  // plays its frames, at their lengths, instead of the window's input
    int width = 1280, height = 720;  // the window's size in pixels
    bool fullscreen = false;         // fills the screen; F11 still toggles it
};

// Returns the exit status, or -1 with the reason when no window can be opened.
using WindowLoop = int (*)(Engine& engine, const WindowRun& run, std::string* noWindow);
void setWindowLoop(WindowLoop loop);
WindowLoop windowLoop();

// The implementation in the executable.
int runWindowLoop(Engine& engine, const WindowRun& run, std::string* noWindow);

}  // namespace ts
