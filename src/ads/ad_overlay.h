#pragma once
// The screen side of the advertising service: draws the placeholder adverts over the game's UI and
// makes a full-screen advert modal. While one is up it takes every tap and key of the frame and
// holds the game (scaled time and physics stand still), so nobody drives behind it; it acts on
// releases, so no half of a press reaches the game.
#include <glm/glm.hpp>

#include "platform/render/render_list.h"
#include "platform/ui/ui.h"

namespace ts {

class Engine;
class Scene;
class RenderResources;

class AdOverlay {
  public:
    // The service presents placeholders from now on, and stops when the overlay goes.
    explicit AdOverlay(Engine& engine);
    ~AdOverlay();
    AdOverlay(const AdOverlay&) = delete;
    AdOverlay& operator=(const AdOverlay&) = delete;

    // Before the engine's frame, with the frame's input fed and its real seconds.
    void beforeFrame(float realSeconds);
    // After the scene's render list is built: the adverts go over everything.
    void draw(gfx::RenderList& list, glm::vec2 screen, RenderResources& resources);

    // True while a level is being driven: adverts wait.
    static bool playInProgress(Scene* scene);
    // Where the pieces sit in a window of `screen` pixels (top-left origin).
    static Rect bannerRect(glm::vec2 screen);
    static Rect rectangleRect(glm::vec2 screen);
    static Rect closeButtonRect(glm::vec2 screen);

  private:
    void hold();
    void release();

    Engine& engine_;
    bool holding_ = false;
    bool wasPaused_ = false;
    const Scene* heldScene_ = nullptr;
};

}  // namespace ts
