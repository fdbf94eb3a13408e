/*
 * Opens the SDL window with its OpenGL context and turns SDL's event queue into the game's own
 * event records. Creation brings up video first, then the window, the context, and last the
 * optional accelerometer and gamepads, whose absence does not make it fail. After that the caller
 * polls: key codes, pad buttons, stick values and sensor readings go through small translation
 * functions that hold no state. What lasts between polls, such as finger numbers, open pads and
 * the choice of the pad that drives, lives in one private struct, which also closes everything in
 * its destructor.
 */
#include "platform/render/window.h"

#include "platform/core/log.h"
#include "platform/device/sdl.h"
#include "platform/render/gl.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/browser.h"
#endif

#include <SDL.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace ts::gfx {

void tuneAllocatorForSoftwareGl() {
#ifndef __EMSCRIPTEN__  // the browser's heap only grows
    // Blocks below 32 MiB now come from the heap instead of a mapping of their own, so freeing one
    // does not unmap it. On 64-bit glibc this is the highest value the call accepts.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // Free memory at the top of the heap goes back to the system once it exceeds 256 MiB, so a
    // buffer freed and allocated again every frame stays mapped.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

// Works on key codes, not scancodes, so the match follows the symbol of the player's layout and
// not the key's place on the board. An Unknown result makes pollEvents drop the event.
Key keyFromSdl(int code) {
    switch (code) {
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_w:
            return Key::W;
        case SDLK_a:
            return Key::A;
        case SDLK_s:
            return Key::S;
        case SDLK_d:
            return Key::D;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Return;
        case SDLK_ESCAPE:
        // Android's back button arrives as this code, so it does whatever Escape does.
        case SDLK_AC_BACK:
            return Key::Escape;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_q:
            return Key::Q;
        case SDLK_e:
            return Key::E;
        case SDLK_r:
            return Key::R;
        case SDLK_h:
            return Key::H;
        case SDLK_c:
            return Key::C;
        case SDLK_p:
            return Key::P;
        case SDLK_F11:
            return Key::F11;
        case SDLK_F3:
            return Key::F3;
        case SDLK_COMMA:
            return Key::TiltLeft;
        case SDLK_PERIOD:
            return Key::TiltRight;
        case SDLK_b:
            return Key::B;
        case SDLK_f:
            return Key::F;
        case SDLK_g:
            return Key::G;
        case SDLK_i:
            return Key::I;
        case SDLK_j:
            return Key::J;
        case SDLK_k:
            return Key::K;
        case SDLK_l:
            return Key::L;
        case SDLK_m:
            return Key::M;
        case SDLK_n:
            return Key::N;
        case SDLK_o:
            return Key::O;
        case SDLK_t:
            return Key::T;
        case SDLK_u:
            return Key::U;
        case SDLK_v:
            return Key::V;
        case SDLK_x:
            return Key::X;
        case SDLK_y:
            return Key::Y;
        case SDLK_z:
            return Key::Z;
        case SDLK_0:
            return Key::Num0;
        case SDLK_1:
            return Key::Num1;
        case SDLK_2:
            return Key::Num2;
        case SDLK_3:
            return Key::Num3;
        case SDLK_4:
            return Key::Num4;
        case SDLK_5:
            return Key::Num5;
        case SDLK_6:
            return Key::Num6;
        case SDLK_7:
            return Key::Num7;
        case SDLK_8:
            return Key::Num8;
        case SDLK_9:
            return Key::Num9;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_LSHIFT:
            return Key::LeftShift;
        case SDLK_RSHIFT:
            return Key::RightShift;
        case SDLK_LCTRL:
            return Key::LeftCtrl;
        case SDLK_RCTRL:
            return Key::RightCtrl;
        case SDLK_LALT:
            return Key::LeftAlt;
        case SDLK_RALT:
            return Key::RightAlt;
        default:
            return Key::Unknown;
    }
}

// Turning the display is a rotation about the axis out of the screen, so z passes through
// unchanged and x and y are swapped or negated.
glm::vec3 gravityFromAccelerometer(glm::vec3 reading, DisplayTurn turn) {
    // Dividing by standard gravity gives units of g: a device at rest upright reads (0, 9.80665,
    // 0) and yields (0, -1, 0).
    const glm::vec3 g = -reading / 9.80665f;  // the reading is the reaction to gravity
    switch (turn) {
        case DisplayTurn::Portrait:
            return g;
        case DisplayTurn::Landscape:  // the device's right edge is the screen's top
            // Held with its right edge up, the device reads (9.80665, 0, 0), so g is (-1, 0, 0)
            // and the result is (0, -1, 0): down on the screen again. The flipped case has the
            // opposite signs.
            return {-g.y, g.x, g.z};
        case DisplayTurn::LandscapeFlipped:
            return {g.y, -g.x, g.z};
        case DisplayTurn::PortraitFlipped:
            return {-g.x, -g.y, g.z};
    }
    // Reached when the value is none of the named turns; the reading then stays in device axes.
    return g;
}

// An empty result makes pollEvents skip the event before the chooser sees it, so a button without
// a mapping cannot make its pad the driving one.
std::optional<PadButton> padButtonFromSdl(int b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            return PadButton::A;
        case SDL_CONTROLLER_BUTTON_B:
            return PadButton::B;
        case SDL_CONTROLLER_BUTTON_X:
            return PadButton::X;
        case SDL_CONTROLLER_BUTTON_Y:
            return PadButton::Y;
        case SDL_CONTROLLER_BUTTON_BACK:
            return PadButton::Back;
        case SDL_CONTROLLER_BUTTON_START:
            return PadButton::Start;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return PadButton::LeftStick;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return PadButton::RightStick;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return PadButton::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return PadButton::RightShoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return PadButton::DpadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return PadButton::DpadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return PadButton::DpadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return PadButton::DpadRight;
        default:
            return std::nullopt;
    }
}

std::optional<PadAxis> padAxisFromSdl(int a) {
    switch (a) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            return PadAxis::LeftX;
        case SDL_CONTROLLER_AXIS_LEFTY:
            return PadAxis::LeftY;
        case SDL_CONTROLLER_AXIS_RIGHTX:
            return PadAxis::RightX;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            return PadAxis::RightY;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            return PadAxis::LeftTrigger;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            return PadAxis::RightTrigger;
        default:
            return std::nullopt;
    }
}

float padAxisValueFromSdl(int raw) {
    // The negative end reaches one step further than the positive: -32768 / 32767 is about
    // -1.00003, which the clamp brings back to -1.
    return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
}

// Example of the whole exchange: pad 0 is added and reports PadConnected; pad 1 is added and
// reports nothing; a press on pad 1 reports PadConnected and then the press; removing pad 0
// reports nothing; removing pad 1 reports PadDisconnected.
std::vector<WindowEvent> PadChooser::added(int id) {
    // An id announced twice is stored once. It is stored even when another pad drives, because
    // used() lets in only ids found in this list.
    if (std::find(plugged_.begin(), plugged_.end(), id) == plugged_.end()) plugged_.push_back(id);
    if (driving_ >= 0) return {};
    driving_ = id;
    WindowEvent e;
    e.type = WindowEventType::PadConnected;
    return {e};
}

std::vector<WindowEvent> PadChooser::removed(int id) {
    // Forgetting the id comes before the check, so an idle pad that is pulled out is dropped too
    // and a late event from it cannot take over.
    std::erase(plugged_, id);
    if (id != driving_) return {};
    // The player's pad is gone; another one plugged in drives once it is used.
    driving_ = -1;
    WindowEvent e;
    e.type = WindowEventType::PadDisconnected;
    return {e};
}

// Events of the driving pad pass whole, small stick movements included. Those of another pad are
// dropped until a deliberate one makes it the driver.
std::vector<WindowEvent> PadChooser::used(int id, const WindowEvent& event, bool deliberate) {
    if (id == driving_) return {event};
    // Stick drift and button releases are not deliberate, so a pad lying on the table does not
    // take control away from the player.
    if (!deliberate || std::find(plugged_.begin(), plugged_.end(), id) == plugged_.end()) return {};
    driving_ = id;
    WindowEvent take;
    take.type = WindowEventType::PadConnected;
    // The connect event goes first, so the game learns of the change of pad before it gets the
    // input that caused it. No PadDisconnected is sent for the pad that loses control.
    return {take, event};
}

namespace {
DisplayTurn turnOf(SDL_DisplayOrientation o) {
    switch (o) {
        case SDL_ORIENTATION_LANDSCAPE:
            return DisplayTurn::Landscape;
        case SDL_ORIENTATION_LANDSCAPE_FLIPPED:
            return DisplayTurn::LandscapeFlipped;
        case SDL_ORIENTATION_PORTRAIT_FLIPPED:
            return DisplayTurn::PortraitFlipped;
        // An orientation SDL cannot tell counts as portrait, which leaves the reading unrotated.
        default:
            return DisplayTurn::Portrait;
    }
}
}  // namespace

// Owns the SDL handles and the state kept between polls. The null pointers and false flags mark
// what has not been opened, so the destructor also works on a window whose creation stopped half
// way.
struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    SDL_Sensor* accelerometer = nullptr;
    bool sensors = false;
    // Numbers given to the fingers now on the screen, by SDL's id. Numbering starts at 1 because
    // pointer 0 is the mouse.
    std::map<SDL_FingerID, int> fingers;
    int nextFinger = 1;
    bool pads = false;
    // Open pads by instance id, the id that SDL's input and removal events carry.
    std::map<SDL_JoystickID, SDL_GameController*> controllers;
    PadChooser chooser;

    // Pads already plugged in arrive as device-added events too, so opening happens there.
    void startPads() {
        // Whether this succeeded is kept, so the destructor shuts down the subsystem only if it
        // was started. Failure is logged and the window works on without pads.
        pads = initSdlSubsystem(SDL_INIT_GAMECONTROLLER);
        if (!pads) logLine(std::string("No gamepad support: ") + SDL_GetError());
    }

    // The added event carries a device index, which can shift as pads come and go. It serves only
    // to open the pad; from then on the instance id identifies it.
    std::vector<WindowEvent> padAdded(int deviceIndex) {
        SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
        if (!c) return {};
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        if (controllers.count(id)) {  // SDL may announce a pad twice; opening again only adds a count
            SDL_GameControllerClose(c);
            return {};
        }
        controllers[id] = c;
        const char* name = SDL_GameControllerName(c);
        logLine(std::string("Gamepad connected: ") + (name ? name : "unnamed"));
        return chooser.added(id);
    }

    std::vector<WindowEvent> padRemoved(SDL_JoystickID id) {
        auto it = controllers.find(id);
        // A pad that was never opened, for instance because opening failed, has nothing to close
        // and nothing to report.
        if (it == controllers.end()) return {};
        SDL_GameControllerClose(it->second);
        controllers.erase(it);
        logLine("Gamepad disconnected");
        return chooser.removed(id);
    }

    // The first accelerometer, if the device has one.
    void openAccelerometer() {
        sensors = initSdlSubsystem(SDL_INIT_SENSOR);
        if (!sensors) return;
        // Stops at the first sensor that opens; if opening one gives null, the search goes on to
        // the next.
        for (int i = 0; i < SDL_NumSensors() && !accelerometer; ++i)
            if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) accelerometer = SDL_SensorOpen(i);
        if (accelerometer)
            logLine(std::string("Tilt from the accelerometer: ") + SDL_SensorGetName(accelerometer));
    }

    // The order matters: pads and the sensor are closed before their subsystems quit, the context
    // goes before its window, and video goes last. Video needs no flag because create() makes this
    // struct only after video has started.
    ~Impl() {
        for (auto& [id, c] : controllers) SDL_GameControllerClose(c);
        if (pads) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        if (accelerometer) SDL_SensorClose(accelerometer);
        if (sensors) SDL_QuitSubSystem(SDL_INIT_SENSOR);
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

std::unique_ptr<Window> Window::create(const WindowConfig& config, std::string* error) {
    tuneAllocatorForSoftwareGl();
    // Stores the reason if the caller wants one and gives the null result. Returning early also
    // destroys the half-built window, which releases what was opened so far.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return nullptr;
    };
    // Without these two hints SDL also turns touches into mouse events and mouse events into
    // touches, and one tap would reach the game twice, as a finger and as pointer 0.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (!initSdlSubsystem(SDL_INIT_VIDEO)) return fail(std::string("no display: ") + SDL_GetError());
    std::unique_ptr<Window> w(new Window());
    w->impl_ = std::make_unique<Impl>();
#ifdef __EMSCRIPTEN__
    // The attributes from here on must be set before the window and context are created, since SDL
    // reads them at that point.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);  // WebGL 2
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
#ifdef __EMSCRIPTEN__
    // One canvas pixel per CSS pixel: pointer positions arrive in CSS pixels, and a phone's 3x
    // density would triple the fill cost.
    Uint32 flags = SDL_WINDOW_OPENGL;
#else
    // With high DPI allowed the drawable can have more pixels than the window has units, so
    // width() and height() may differ from the range of the pointer positions.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
#endif
    if (config.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (config.hidden) flags |= SDL_WINDOW_HIDDEN;
    // The desktop kind of fullscreen keeps the screen's current mode and does not switch
    // resolution.
    if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w->impl_->window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        config.width, config.height, flags);
    if (!w->impl_->window) return fail(std::string("cannot create window: ") + SDL_GetError());
    w->impl_->context = SDL_GL_CreateContext(w->impl_->window);
#ifdef __EMSCRIPTEN__
    if (!w->impl_->context) return fail(std::string("no WebGL 2 context: ") + SDL_GetError());
#else
    if (!w->impl_->context) return fail(std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
    // The version is held as major times ten plus minor, so 3.3 is 33, and 31 is reported as
    // "3.1".
    if (glVersion() < 33)
        return fail("OpenGL 3.3 needed, driver offers " + std::to_string(glVersion() / 10) + "." +
                    std::to_string(glVersion() % 10));
#endif
    w->fullscreen_ = config.fullscreen;
#ifndef __EMSCRIPTEN__  // the browser's animation frames are the vsync
    // Needs the current context, which creating it has just provided. The result is ignored: a
    // driver that refuses vsync does not stop the window from opening.
    w->setVsync(config.vsync);
#endif
    w->impl_->openAccelerometer();
    w->impl_->startPads();
    return w;
}

// Defined here because deleting the private struct through its unique_ptr needs the full type,
// which the header only declares.
Window::~Window() = default;

std::vector<WindowEvent> Window::pollEvents() {
    std::vector<WindowEvent> out;
    SDL_Event e;
    int ww = 1, wh = 1;
    // Window size in window units, used below to scale touch positions. The starting values of 1
    // are merely a fallback.
    SDL_GetWindowSize(impl_->window, &ww, &wh);
#ifdef __EMSCRIPTEN__
    // SDL has no sensors in the browser; the page hands over the device's motion events.
    if (const auto tilt = takeBrowserTilt()) {
        WindowEvent ev;
        ev.type = WindowEventType::Tilt;
        // Brings any angle into 0..359, negative ones too: -90 becomes 270 and so
        // LandscapeFlipped. An angle that is not a quarter turn counts as portrait.
        const int angle = ((tilt->screenAngle % 360) + 360) % 360;
        const DisplayTurn turn = angle == 90    ? DisplayTurn::Landscape
                                 : angle == 270 ? DisplayTurn::LandscapeFlipped
                                 : angle == 180 ? DisplayTurn::PortraitFlipped
                                                : DisplayTurn::Portrait;
        ev.gravity = gravityFromAccelerometer(tilt->reading, turn);
        out.push_back(ev);
    }
#endif
    while (SDL_PollEvent(&e)) {
        WindowEvent ev;
        switch (e.type) {
            case SDL_QUIT:
                // A fresh event already has the type Quit, so nothing needs to be filled in.
                out.push_back(ev);
                break;
            case SDL_WINDOWEVENT:
                // This event follows size changes made by the program, such as going fullscreen,
                // as well as those made by the user.
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    ev.type = WindowEventType::Resize;
                    // Asks for the drawable size, because the numbers in SDL's event are window
                    // units and not pixels.
                    ev.width = width();
                    ev.height = height();
                    out.push_back(ev);
                }
                break;
            case SDL_TEXTINPUT:
                ev.type = WindowEventType::Text;
                ev.text = e.text.text;
                out.push_back(ev);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                ev.type = e.type == SDL_KEYDOWN ? WindowEventType::KeyDown : WindowEventType::KeyUp;
                ev.key = keyFromSdl(e.key.keysym.sym);
                ev.repeat = e.key.repeat != 0;
                // Keys without a mapping are dropped here, so the game does not receive
                // Key::Unknown from this loop.
                if (ev.key != Key::Unknown) out.push_back(ev);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // Mouse events that SDL derived from a touch are skipped, since the finger cases
                // below already report it. Buttons other than the left one are ignored.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                ev.type =
                    e.type == SDL_MOUSEBUTTONDOWN ? WindowEventType::PointerDown : WindowEventType::PointerUp;
                ev.x = float(e.button.x);
                ev.y = float(e.button.y);
                out.push_back(ev);
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                ev.type = WindowEventType::PointerMove;
                ev.x = float(e.motion.x);
                ev.y = float(e.motion.y);
                out.push_back(ev);
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // Touch ids are arbitrary 64-bit values; the game wants small stable numbers.
                auto& ids = impl_->fingers;
                auto it = ids.find(e.tfinger.fingerId);
                // A finger not seen before gets the next number, whichever event shows it first.
                if (it == ids.end()) it = ids.emplace(e.tfinger.fingerId, impl_->nextFinger++).first;
                ev.pointer = it->second;
                ev.type = e.type == SDL_FINGERDOWN ? WindowEventType::PointerDown
                          : e.type == SDL_FINGERUP ? WindowEventType::PointerUp
                                                   : WindowEventType::PointerMove;
                // SDL gives touches as fractions of the window, so 0.5 across a window 1280 wide
                // becomes 640, in the same units as the mouse.
                ev.x = e.tfinger.x * float(ww);
                ev.y = e.tfinger.y * float(wh);
                if (e.type == SDL_FINGERUP) {
                    ids.erase(it);
                    // Counting restarts once no finger is down. If fingers 1 and 2 are down and 1
                    // lifts, the next touch is 3, so it cannot be confused with one still held.
                    if (ids.empty()) impl_->nextFinger = 1;
                }
                out.push_back(ev);
                break;
            }
            case SDL_CONTROLLERDEVICEADDED:
                // Here `which` is a device index, while in the removed event and the input events
                // it is the instance id.
                for (const WindowEvent& p : impl_->padAdded(e.cdevice.which)) out.push_back(p);
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                for (const WindowEvent& p : impl_->padRemoved(e.cdevice.which)) out.push_back(p);
                break;
            case SDL_CONTROLLERAXISMOTION: {
                const auto axis = padAxisFromSdl(e.caxis.axis);
                if (!axis) break;
                ev.type = WindowEventType::PadAxis;
                ev.axis = *axis;
                ev.value = padAxisValueFromSdl(e.caxis.value);
                // Past half way in either direction counts as deliberate: a raw value of 16384
                // gives 0.50002 and takes over, 16383 gives 0.49998 and does not.
                for (const WindowEvent& p : impl_->chooser.used(e.caxis.which, ev, std::abs(ev.value) > 0.5f))
                    out.push_back(p);
                break;
            }
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                const auto button = padButtonFromSdl(e.cbutton.button);
                if (!button) break;
                const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
                ev.type = down ? WindowEventType::PadButtonDown : WindowEventType::PadButtonUp;
                ev.button = *button;
                // Only the press is deliberate, so letting go of a button on an idle pad does not
                // make it drive.
                for (const WindowEvent& p : impl_->chooser.used(e.cbutton.which, ev, down)) out.push_back(p);
                break;
            }
            case SDL_SENSORUPDATE:
                if (!impl_->accelerometer || e.sensor.which != SDL_SensorGetInstanceID(impl_->accelerometer))
                    break;
                ev.type = WindowEventType::Tilt;
                // The display's orientation is asked for with every reading, so a turned device is
                // followed without handling an orientation event.
                ev.gravity = gravityFromAccelerometer(
                    {e.sensor.data[0], e.sensor.data[1], e.sensor.data[2]},
                    turnOf(SDL_GetDisplayOrientation(SDL_GetWindowDisplayIndex(impl_->window))));
                out.push_back(ev);
                break;
            default:
                break;
        }
    }
    return out;
}

void Window::swapBuffers() {
    SDL_GL_SwapWindow(impl_->window);
}

void Window::setFullscreen(bool on) {
    // The flag changes only when SDL reports success, so toggleFullscreen keeps working from the
    // state the window is really in.
    if (SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
}

bool Window::setVsync(bool on) {
    return SDL_GL_SetSwapInterval(on ? 1 : 0) == 0;
}

int Window::width() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return w;
}

int Window::height() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return h;
}

std::string Window::glRendererName() const {
    // The driver returns null when there is no usable context; that becomes an empty name, as a
    // std::string must not be built from null.
    const auto* s = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return s ? s : "";
}

}  // namespace ts::gfx
