/*
 * Shows the state of the advertising service on screen and turns taps and keys into its calls.
 * Each frame, beforeFrame() brings the service up to date, takes the input while a full-screen
 * advert is up, passes the real time on and then holds or releases the engine's pause. draw()
 * later reads the same service and appends the adverts to the render list. Both get the close
 * button from one function, so the drawn button and the area that reacts stay the same.
 */
#include "ads/ad_overlay.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ads/ad_service.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "platform/core/engine.h"
#include "platform/render/scene_view.h"

namespace ts {

namespace {

// Advert sizes are density-independent: a 720-pixel short side is one unit per pixel.
float unit(glm::vec2 screen) {
    // The shorter side decides, so turning the screen changes nothing: 1920 x 1080 gives 1.5. A
    // side of 240 would give 0.33 and is held at 0.5.
    return std::clamp(std::min(screen.x, screen.y) / 720.0f, 0.5f, 4.0f);
}

// Starts centred against the top edge; Bottom changes only the height, while BottomRight replaces
// both coordinates and keeps a margin. At 1280 x 720 a top banner of 468 x 60 spans x 406 to 874,
// and a bottom-right 300 x 250 starts at (972, 462).
Rect place(glm::vec2 screen, AdPosition position, AdSize size) {
    const float k = unit(screen);
    const AdPixels px = adPixels(size);
    const glm::vec2 s{px.width * k, px.height * k};
    const float margin = 8.0f * k;
    glm::vec2 at{(screen.x - s.x) * 0.5f, 0.0f};
    if (position == AdPosition::Bottom) at.y = screen.y - s.y;
    if (position == AdPosition::BottomRight) at = {screen.x - s.x - margin, screen.y - s.y - margin};
    return {at, at + s};
}

const glm::vec4 kSign{1.0f, 0.83f, 0.05f, 1.0f};  // the advert yellow: nothing of the game uses it
const glm::vec4 kInk{0.09f, 0.09f, 0.11f, 1.0f};

void rect(gfx::RenderList& list, const Rect& r, glm::vec4 colour, float radius = 0.0f) {
    gfx::UiRect q;
    q.position = r.min;
    q.size = r.size();
    q.colour = colour;
    q.cornerRadius = radius;
    list.ui.emplace_back(q);
}

void text(gfx::RenderList& list, RenderResources& res, const Rect& box, const std::string& s, float px,
          glm::vec4 colour, bool bold = true) {
    gfx::UiText t;
    t.text = s;
    t.position = box.min;
    t.size = box.size();
    t.font = res.font(bold);
    t.pixelSize = px;
    t.colour = colour;
    t.hAlign = HAlign::Center;
    t.vAlign = VAlign::Middle;
    t.wrap = false;
    list.ui.emplace_back(t);
}

Rect inset(const Rect& r, float by) {
    return {r.min + glm::vec2(by), r.max - glm::vec2(by)};
}

// A yellow-framed card with the word ADVERT, so nobody takes it for the game's own UI.
void card(gfx::RenderList& list, RenderResources& res, const Rect& r, float k, const std::string& what) {
    // The frame is a full yellow box with a smaller dark one over it, so the order of these two
    // calls matters.
    rect(list, r, kSign);
    const Rect in = inset(r, 3.0f * k);
    rect(list, in, kInk);
    const float h = in.size().y;
    // The inset takes 3 units off each side. A 60-unit banner leaves 54 and gets one line; a
    // 250-unit rectangle leaves 244 and is split, 60% for the word and the rest for the
    // description.
    if (h < 100.0f * k) {  // a banner: one line
        text(list, res, in, "ADVERT  -  " + what, std::min(22.0f * k, h * 0.45f), kSign);
        return;
    }
    text(list, res, {in.min, {in.max.x, in.min.y + h * 0.6f}}, "ADVERT", 56.0f * k, kSign);
    text(list, res, {{in.min.x, in.min.y + h * 0.6f}, in.max}, what, 20.0f * k, {0.9f, 0.9f, 0.9f, 1.0f},
         false);
}

// Rounds up and never goes below 1, so the countdown does not show 0 while the viewer still waits:
// 1.2 gives "2".
std::string secondsLeft(float left) {
    return std::to_string(std::max(1, static_cast<int>(std::ceil(left))));
}

}  // namespace

AdOverlay::AdOverlay(Engine& engine) : engine_(engine) {
    ads().setPresenting(true);
    // The check keeps a reference to the engine, so it must not outlive it; the destructor takes
    // it out again.
    ads().setPlayCheck([&engine] { return playInProgress(engine.scene()); });
}

// The pause is given back first, as that needs only the engine. At shutdown the service may
// already be destroyed, and ads() would then hand out a dead object, hence the test before the
// calls.
AdOverlay::~AdOverlay() {
    release();
    if (!AdService::exists()) return;
    ads().setPresenting(false);
    ads().setPlayCheck(nullptr);
}

bool AdOverlay::playInProgress(Scene* scene) {
    if (!scene) return false;
    GameManager* gm = scene->manager<GameManager>();
    return gm && gm->levelManager && !gm->ended() && !gm->gamePause;
}

Rect AdOverlay::bannerRect(glm::vec2 screen) {
    const AdService& s = ads();
    return place(screen, s.bannerPosition(), s.bannerSize());
}

Rect AdOverlay::rectangleRect(glm::vec2 screen) {
    const AdService& s = ads();
    return place(screen, s.rectanglePosition(), s.rectangleSize());
}

// At 1280 x 720 the button covers x 1184 to 1256 and y 24 to 96.
Rect AdOverlay::closeButtonRect(glm::vec2 screen) {
    const float k = unit(screen), side = 72.0f * k, margin = 24.0f * k;
    return {{screen.x - margin - side, margin}, {screen.x - margin, margin + side}};
}

void AdOverlay::beforeFrame(float realSeconds) {
    AdService& s = ads();
    s.refresh();
    // With no advert up, the input is left untouched for the game.
    if (s.fullScreen() == FullScreenAd::None) {
        release();
        return;
    }
    Input& in = engine_.input();
    in.takeQueuedPointerEvents();
    const Rect close = closeButtonRect(in.screenSize());
    bool closeTapped = false;
    for (const PointerEvent& e : in.pointerEvents())
        if (e.type == PointerEvent::Up && close.contains(e.position)) closeTapped = true;
    const bool rewarded = s.fullScreen() == FullScreenAd::Rewarded;
    // Finishing comes before closing, so Return wins over a tap on the X in the same frame.
    // close() refuses until the button is due, so an early tap or Escape does nothing, yet is
    // still kept from the game below.
    if (rewarded && (in.GetKeyUp(Key::Return) || in.GetKeyUp(Key::Space)))
        s.finishView();
    else if (closeTapped || in.GetKeyUp(Key::Escape))
        s.close();
    // The game sees nothing of this frame's input, also on the frame the advert closes; a replay
    // of the run drops it again.
    in.dropFrame();
    s.advance(realSeconds);
    // Asked again, because closing, finishing or advance() may have ended the advert, and a reward
    // callback may have started another.
    if (s.fullScreen() != FullScreenAd::None)
        hold();
    else
        release();
}

// Runs on every frame of an advert. The earlier pause state is read only on the first one; later
// it would read back the pause set here.
void AdOverlay::hold() {
    if (!holding_) {
        holding_ = true;
        wasPaused_ = engine_.paused();
        heldScene_ = engine_.scene();
    }
    // A scene change ends the engine's pause: the new scene was not paused before the advert.
    if (engine_.scene() != heldScene_) {
        heldScene_ = engine_.scene();
        wasPaused_ = false;
    }
    engine_.setPaused(true);
}

void AdOverlay::release() {
    if (!holding_) return;
    holding_ = false;
    // Restores the pause only in the scene it was read from. A game paused before the advert stays
    // paused, while a scene loaded during it starts running.
    engine_.setPaused(engine_.scene() == heldScene_ && wasPaused_);
}

void AdOverlay::draw(gfx::RenderList& list, glm::vec2 screen, RenderResources& res) {
    AdService& s = ads();
    // Play may have stopped since beforeFrame(), so a waiting advert can still come up in this
    // frame.
    s.refresh();
    const float k = unit(screen);
    if (s.drawable() && s.bannerShown()) card(list, res, bannerRect(screen), k, "placeholder banner");
    if (s.drawable() && s.rectangleShown())
        card(list, res, rectangleRect(screen), k, "placeholder 300 x 250");
    const FullScreenAd full = s.fullScreen();
    if (full == FullScreenAd::None) return;
    // Added after the banners, so it covers them.
    const Rect all{{0.0f, 0.0f}, screen};
    rect(list, all, kSign);
    const Rect in = inset(all, 10.0f * k);
    rect(list, in, kInk);
    const bool rewarded = full == FullScreenAd::Rewarded;
    const float mid = screen.y * 0.5f;
    text(list, res, {{0.0f, mid - 150.0f * k}, {screen.x, mid - 30.0f * k}},
         rewarded ? "REWARDED ADVERT" : "ADVERT", (rewarded ? 72.0f : 110.0f) * k, kSign);
    text(list, res, {{0.0f, mid - 10.0f * k}, {screen.x, mid + 40.0f * k}},
         "Placeholder - not part of the game", 28.0f * k, {0.9f, 0.9f, 0.9f, 1.0f}, false);
    // For a rewarded advert at 1.2 s, 3.8 s remain and the hint says 4; from 2 s on it also
    // mentions the X.
    const float t = s.fullScreenSeconds();
    std::string hint;
    if (rewarded)
        hint = "Reward in " + secondsLeft(AdService::kRewardedViewSeconds - t) +
               " s  -  Return finishes now" + (s.closeable() ? ", X closes without it" : "");
    else if (!s.closeable())
        hint = "You can close this in " + secondsLeft(AdService::kCloseAfterSeconds - t) + " s";
    else
        hint = "Tap X or press Escape to close";
    text(list, res, {{0.0f, mid + 70.0f * k}, {screen.x, mid + 120.0f * k}}, hint, 26.0f * k, kSign, false);
    // The same condition that close() tests, so the button appears just when it starts to work.
    if (!s.closeable()) return;
    const Rect x = closeButtonRect(screen);
    rect(list, x, kSign, 10.0f * k);
    text(list, res, x, "X", 44.0f * k, kInk);
}

}  // namespace ts
