/*
 * Opens a window and a renderer, then repeats one pass per frame: window events go into the
 * engine's input, the script adds its own, the engine steps, and the scene is turned into a render
 * list, drawn and presented. A replay takes the place of the window's input and also supplies the
 * length of each step. One render list and one set of resources serve all frames. The loop ends on
 * a quit event, at the frame limit, when the replay runs out, or when the app asks to quit or has
 * no scene.
 */
#include "app/window_loop.h"

#include <SDL.h>

#include <algorithm>
#include <optional>

#include "ads/ad_overlay.h"
#include "level/instant_replay.h"
#include "level/replay_recorder.h"
#include "platform/audio/audio_device.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/input/input_script.h"
#include "platform/render/drawables.h"
#include "platform/render/game_resources.h"
#include "platform/render/renderer.h"
#include "platform/render/scene_view.h"
#include "platform/render/window.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/browser.h"
#endif

namespace ts {
// The result is -1 when the window or the renderer cannot be created, 5 when the screenshot cannot
// be written, and 0 for an ordinary end, including a replay stopped with Escape.
int runWindowLoop(Engine& engine, const WindowRun& run, std::string* noWindow) {
    gfx::WindowConfig config;
    config.width = run.width;
    config.height = run.height;
    config.fullscreen = run.fullscreen;
    auto window = gfx::Window::create(config, noWindow);
    if (!window) return -1;
    auto renderer = gfx::Renderer::create(noWindow);
    if (!renderer) return -1;
    // With a desktop, outside addresses go to its browser; SDL hands them over without a shell.
    struct UrlHook {
        // The loop below returns from several places; a destructor clears the handler on each of
        // them.
        AppServices& app;
        ~UrlHook() { app.openUrlHandler = nullptr; }
    } urlHook{engine.app()};
    engine.app().openUrlHandler = [](const std::string& url) {
        if (SDL_OpenURL(url.c_str()) != 0) logLine("cannot open " + url + ": " + SDL_GetError());
    };
    AudioDevice audio(engine.audio());
    audio.open();  // logs once and stays silent without a device
    // Locals are destroyed in reverse order, so the resources go before the renderer they were
    // built on, and the renderer before the window.
    gfx::GameResources resources(*renderer);
    gfx::RenderList list;
    Input& input = engine.input();
    // With a replay the window's size is kept out of the input, here and in the event filter
    // below, which drops Resize.
    if (!run.replay)
        input.setScreenSize({static_cast<float>(window->width()), static_cast<float>(window->height())});
    Uint64 last = SDL_GetPerformanceCounter();
    // Differences of the counter are divided by this to give seconds: at 10,000,000 ticks per
    // second, 160,000 ticks are 0.016 s.
    const double ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
    // Empty at first, so it differs from any level and the first frame sets the renderer's
    // quality.
    std::optional<QualityLevel> applied;  // the settings dialogue may change it any frame
    // The scene and quality the renderer last warmed up for. A new scene is built before the old
    // one is freed, so its address differs from the one it replaces.
    const Scene* warmedScene = nullptr;
    std::optional<QualityLevel> warmedQuality;
    AdOverlay adverts(engine);
    bool showColliders = false;  // F3: every collider's true shape over the frame
    // A negative limit never ends the loop; a limit of 0 returns without running a frame.
    for (long long frame = 0; run.frames < 0 || frame < run.frames; ++frame) {
        for (const gfx::WindowEvent& e : window->pollEvents()) {
            // A replay brings its own input; the window only closes or goes full screen.
            if (run.replay && e.type != gfx::WindowEventType::Quit && e.type != gfx::WindowEventType::KeyDown)
                continue;
            if (run.replay && e.type == gfx::WindowEventType::KeyDown) {
                if (e.key == Key::F11 && !e.repeat) window->toggleFullscreen();
                if (e.key == Key::Escape) return 0;
                continue;
            }
            switch (e.type) {
                case gfx::WindowEventType::Quit:
                    return 0;
                case gfx::WindowEventType::Resize:
                    input.setScreenSize({static_cast<float>(e.width), static_cast<float>(e.height)});
                    break;
                case gfx::WindowEventType::KeyDown:
                    // Repeats are dropped, or holding F11 would keep switching back and forth. F11
                    // still goes on to the input as an ordinary key press.
                    if (e.key == Key::F11 && !e.repeat) window->toggleFullscreen();
                    if (!e.repeat) input.keyDown(e.key);
                    break;
                case gfx::WindowEventType::KeyUp:
                    input.keyUp(e.key);
                    break;
                case gfx::WindowEventType::Text:
                    input.typeText(e.text);
                    break;
                case gfx::WindowEventType::Tilt:
                    input.setTiltFromDevice(true);
                    input.setTilt(e.gravity);
                    break;
                case gfx::WindowEventType::PointerDown:
                    input.pointer({PointerEvent::Down, e.pointer, {e.x, e.y}});
                    break;
                case gfx::WindowEventType::PointerMove:
                    input.pointer({PointerEvent::Move, e.pointer, {e.x, e.y}});
                    break;
                case gfx::WindowEventType::PointerUp:
                    input.pointer({PointerEvent::Up, e.pointer, {e.x, e.y}});
                    break;
                case gfx::WindowEventType::PadConnected:
                    input.padConnect();
                    break;
                case gfx::WindowEventType::PadDisconnected:
                    input.padDisconnect();
                    break;
                case gfx::WindowEventType::PadAxis:
                    input.padAxis(e.axis, e.value);
                    break;
                case gfx::WindowEventType::PadButtonDown:
                    input.padDown(e.button);
                    break;
                case gfx::WindowEventType::PadButtonUp:
                    input.padUp(e.button);
                    break;
            }
        }
        // The script comes after the window's events and before the engine's step, so what it
        // feeds is in place for this same frame.
        if (run.script) run.script->feed(engine);
        // Read from the input rather than the event, so that a script's "tap F3" shows it too.
        if (input.keyboardKeyDown(Key::F3)) showColliders = !showColliders;
        const Uint64 now = SDL_GetPerformanceCounter();
        float dt = static_cast<float>(static_cast<double>(now - last) / ticksPerSecond);
        last = now;
        // The measured time is replaced after `last` has moved on, so every step is equally long
        // however slow the machine is.
        if (run.fixedClock) dt = 1.0f / 60.0f;
        // The three replay calls belong together: next() gives the recorded step or nothing at the
        // end, the engine runs it as recorded without the clamp below, and frameDone() follows
        // once the frame has run.
        if (run.replay) {
            const auto recorded = run.replay->next(engine);
            if (!recorded) break;
            engine.frame(*recorded);
            run.replay->frameDone(engine);
        } else {
            // After a stall of 2 s the game moves on by 0.25 s only, rather than in one huge step.
            // The adverts get the same clamped time as the engine.
            adverts.beforeFrame(std::clamp(dt, 0.0f, 0.25f));
            engine.frame(std::clamp(dt, 0.0f, 0.25f));
        }
        // Tested after the step, since the step itself may quit or drop the scene, and everything
        // below dereferences the scene.
        if (engine.app().quitRequested() || !engine.scene()) break;
        if (qualityLevel() != applied) {
            applied = qualityLevel();
            renderer->setQualitySettings(gfx::qualitySettings(*applied));
        }
        const int w = window->width(), h = window->height();
        // Must follow the quality change above, so that the renderer warms up with the settings it
        // will draw with. The warm-up uses the same list as the frame, so it has to finish before
        // the frame's list is built.
        if (engine.scene() != warmedScene || applied != warmedQuality) {
            warmedScene = engine.scene();
            warmedQuality = applied;
            buildWarmUpList(*engine.scene(), {static_cast<float>(w), static_cast<float>(h)}, resources, list);
            renderer->warmUp(list, w, h);
        }
        buildRenderList(*engine.scene(), {static_cast<float>(w), static_cast<float>(h)}, resources, list);
        if (showColliders) addColliderOverlays(*engine.scene(), list);
        addInstantReplayOverlays(*engine.scene(), list);
        adverts.draw(list, {static_cast<float>(w), static_cast<float>(h)}, resources);
        renderer->render(list, w, h);
        // Frames count from 0, so with a limit of 10 the picture is taken in frame 9. Without a
        // limit the test never holds and no picture is written. It is taken before the swap,
        // because the back buffer's contents are not dependable afterwards.
        if (!run.screenshot.empty() && frame + 1 == run.frames) {
            if (!renderer->screenshot(run.screenshot)) return 5;
            logLine("Screenshot written to " + run.screenshot.string());
        }
        window->swapBuffers();
#ifdef __EMSCRIPTEN__
        waitForBrowserFrame();  // the browser shows the frame and hands in its events meanwhile
#endif
    }
    return 0;
}

}  // namespace ts
