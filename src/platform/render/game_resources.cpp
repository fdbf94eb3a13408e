/*
 * Hands out textures, view targets and fonts by id, asking the renderer for each on first use and
 * keeping the id for later calls.
 */
#include "platform/render/game_resources.h"

#include <filesystem>

#include "platform/core/paths.h"
#include "platform/render/pictures.h"
#include "platform/ui/font.h"

namespace ts::gfx {

TextureId GameResources::texture(const std::string& name) {
    auto it = textures_.find(name);
    if (it != textures_.end()) return it->second;
    const bool safe = !name.empty() && name.find("..") == std::string::npos && name.front() != '/';
    const std::filesystem::path file = safe ? gameDataFolder() / "textures" / name : "";
    TextureId id = 0;
    std::error_code ec;
    // A file on disk wins over the built-in picture of the same name.
    if (safe && !std::filesystem::exists(file, ec))
        if (const auto picture = builtInPicture(name))
            id =
                r_.createTexture(picture->width, picture->height, picture->rgba.data(), true, picture->tiles);
    if (!id) id = r_.loadTexture(file);
    // Stored whatever the load returned, so a name is tried only once.
    textures_.emplace(name, id);
    return id;
}

// Targets are made in order: asking for index 2 first creates 0, 1 and 2.
TextureId GameResources::viewTarget(int index) {
    while (int(views_.size()) <= index) views_.push_back(r_.viewTarget());
    return views_[std::size_t(index)];
}

FontId GameResources::font(bool bold) {
    FontId& id = bold ? bold_ : regular_;
    if (!id) id = r_.loadFont(uiFontPath(bold));
    return id;
}

}  // namespace ts::gfx
