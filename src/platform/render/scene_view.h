#pragma once
// Turns the current state of a scene into the renderer's per-frame render list. Device-free: the
// meshes, textures and fonts it names come from a RenderResources, which the GL renderer provides
// (and tests fake).
#include <glm/glm.hpp>
#include <string>

#include "platform/render/render_list.h"
#include "platform/core/scene.h"

namespace ts {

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
};

// `screen` is the window size in pixels. Particle spans in `out` point into the scene's emitters and
// stay valid until the next frame runs.
void buildRenderList(Scene& scene, glm::vec2 screen, RenderResources& resources, gfx::RenderList& out);

}  // namespace ts
