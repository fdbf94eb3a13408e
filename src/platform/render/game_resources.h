#pragma once
// The renderer's meshes, textures and fonts for scenes, loaded once by name from the game's data
// folder. Texture names stay inside data/textures; anything else shows the missing-texture checker.
// The pictures the game draws itself (pictures.h) fill in for their names when no file is there.
#include <map>
#include <string>
#include <vector>

#include "platform/render/renderer.h"
#include "platform/render/scene_view.h"

namespace ts::gfx {

class GameResources : public RenderResources {
  public:
    explicit GameResources(Renderer& r) : r_(r) {}
    MeshId mesh(const MeshShape& shape) override { return r_.mesh(shape); }
    TextureId texture(const std::string& name) override;
    FontId font(bool bold) override;
    TextureId viewTarget(int index) override;

  private:
    Renderer& r_;
    std::vector<TextureId> views_;
    std::map<std::string, TextureId> textures_;
    FontId regular_ = 0, bold_ = 0;
};

}  // namespace ts::gfx
