#pragma once
// The game window: SDL2 with an OpenGL 3.3 core context, and its events in a device-neutral form.
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace ts::gfx {

struct WindowConfig {
    std::string title = "Tight Spot";
    int width = 1280, height = 720;
    bool resizable = true;
    bool fullscreen = false;
    bool vsync = true;
    bool hidden = false;  // benchmarks and screenshots need no visible window
};

enum class WindowEventType { Quit, Resize, KeyDown, KeyUp, PointerDown, PointerMove, PointerUp, Text };

struct WindowEvent {
    WindowEventType type = WindowEventType::Quit;
    Key key = Key::Unknown;
    bool repeat = false;        // key held down
    int width = 0, height = 0;  // Resize: new drawable size in pixels
    float x = 0, y = 0;         // pointer position in window pixels
    int pointer = 0;            // 0: the mouse; touches count up from 1 while they are down
    std::string text;           // Text: what was typed, UTF-8
};

// SDL key code to game key; everything unmapped is Key::Unknown.
Key keyFromSdl(int sdlKeycode);

// Glibc's default malloc thresholds make Mesa's software renderer map and unmap big buffers every
// frame; raising them halves the frame time of a busy scene. Safe to call more than once.
void tuneAllocatorForSoftwareGl();

class Window {
  public:
    // Fails (nullptr, reason in *error) without a display or GL 3.3; the game then runs headless.
    static std::unique_ptr<Window> create(const WindowConfig& config, std::string* error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Everything that arrived since the last call.
    std::vector<WindowEvent> pollEvents();
    void swapBuffers();

    void setFullscreen(bool on);
    void toggleFullscreen() { setFullscreen(!fullscreen_); }
    bool fullscreen() const { return fullscreen_; }
    // Returns false when the driver refuses the change.
    bool setVsync(bool on);
    int width() const;  // drawable pixels
    int height() const;
    std::string glRendererName() const;

  private:
    Window() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool fullscreen_ = false;
};

}  // namespace ts::gfx
