#pragma once
// Turns the current state of a scene into the renderer's per-frame render list. Device-free: the
// meshes, textures and fonts it names come from a RenderResources, which the GL renderer provides
// (and tests fake).
#include <glm/glm.hpp>
#include <optional>
#include <string>

#include "platform/core/scene.h"
#include "platform/render/render_list.h"

namespace ts {

class Collider;

namespace gfx {
struct MeshShape;
}

class RenderResources {
  public:
    virtual ~RenderResources() = default;
    virtual gfx::MeshId mesh(const gfx::MeshShape& shape) = 0;
    // A texture or sprite by file name under data/textures; 0 for none.
    virtual gfx::TextureId texture(const std::string& name) = 0;
    virtual gfx::FontId font(bool bold) = 0;
    // The texture the index-th camera view of a frame draws into, the same one every frame; 0 when
    // nothing can draw views (the camera images then show nothing).
    virtual gfx::TextureId viewTarget(int index) {
        (void)index;
        return 0;
    }
};

// `screen` is the window size in pixels. Particle spans in `out` point into the scene's emitters and
// stay valid until the next frame runs.
void buildRenderList(Scene& scene, glm::vec2 screen, RenderResources& resources, gfx::RenderList& out);

// Everything the scene can draw at this screen size, hidden objects and UI included, each text at
// its size and each camera image at its own, for Renderer::warmUp: drawn once before the scene's
// first frame, it leaves nothing to load, bake or compile when something first appears.
void buildWarmUpList(Scene& scene, glm::vec2 screen, RenderResources& resources, gfx::RenderList& out);

// The collider view: one overlay for each active collider and wheel of the scene, at its true
// world shape, added to a list buildRenderList made.
void addColliderOverlays(Scene& scene, gfx::RenderList& out);
// One collider's true world shape as the collider view draws it; none for a kind it cannot draw.
std::optional<gfx::ColliderOverlay> colliderOverlay(const Collider& collider);

}  // namespace ts
