#pragma once
// The game window: SDL2 with an OpenGL 3.3 core context, and its events in a device-neutral form.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/input/keys.h"

namespace ts::gfx {

struct WindowConfig {
    std::string title = "Tight Spot";
    int width = 1280, height = 720;
    bool resizable = true;
    bool fullscreen = false;
    bool vsync = true;
    bool hidden = false;  // benchmarks and screenshots need no visible window
};

enum class WindowEventType {
    Quit,
    Resize,
    KeyDown,
    KeyUp,
    PointerDown,
    PointerMove,
    PointerUp,
    Text,
    Tilt,
    PadConnected,     // a pad drives from now on (also when another one takes over)
    PadDisconnected,  // the pad that drove went away
    PadAxis,
    PadButtonDown,
    PadButtonUp
};

struct WindowEvent {
    WindowEventType type = WindowEventType::Quit;
    Key key = Key::Unknown;
    bool repeat = false;        // key held down
    int width = 0, height = 0;  // Resize: new drawable size in pixels
    float x = 0, y = 0;         // pointer position in window pixels
    int pointer = 0;            // 0: the mouse; touches count up from 1 while they are down
    std::string text;           // Text: what was typed, UTF-8
    glm::vec3 gravity{0};       // Tilt: as Input::setTilt takes it (x: right tilt, y -1 when upright)
    PadAxis axis = PadAxis::LeftX;
    float value = 0.0f;  // PadAxis: sticks -1..1, triggers 0..1
    PadButton button = PadButton::A;
};

// Of several plugged-in pads the last one used drives; the others are heard only once they are
// used (a button, or a stick or trigger pushed past half way). Kept apart from SDL to be tested.
class PadChooser {
  public:
    // What the game hears of each device event: the events to pass on, in order.
    std::vector<WindowEvent> added(int id);
    std::vector<WindowEvent> removed(int id);
    // `event` came from pad `id`; `deliberate` when it is a press or a push past half way.
    std::vector<WindowEvent> used(int id, const WindowEvent& event, bool deliberate);
    int driving() const { return driving_; }

  private:
    std::vector<int> plugged_;
    int driving_ = -1;
};

// SDL game-controller button and axis numbers to ours; nothing for the guide button and the rest.
std::optional<PadButton> padButtonFromSdl(int sdlButton);
std::optional<PadAxis> padAxisFromSdl(int sdlAxis);
// SDL's -32768..32767 as -1..1 (triggers come as 0..32767 and give 0..1).
float padAxisValueFromSdl(int raw);

// How the display is turned from the device's natural (portrait) orientation.
enum class DisplayTurn { Portrait, Landscape, LandscapeFlipped, PortraitFlipped };

// An accelerometer reading in m/s² (device axes, gravity's reaction included, so a device at rest
// upright reads +9.8 on y) as the game's gravity in screen axes, in units of g. Landscape has the
// device's right side up, flipped landscape its left side.
glm::vec3 gravityFromAccelerometer(glm::vec3 reading, DisplayTurn turn);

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

    // Everything that arrived since the last call. Tilt events come when the device has an
    // accelerometer (phones, tablets); desktops send none.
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
