#include "platform/render/game_resources.h"

#include <filesystem>

#include "platform/core/paths.h"

namespace ts::gfx {

TextureId GameResources::texture(const std::string& name) {
    auto it = textures_.find(name);
    if (it != textures_.end()) return it->second;
    const bool safe = !name.empty() && name.find("..") == std::string::npos && name.front() != '/';
    const TextureId id = r_.loadTexture(safe ? gameDataFolder() / "textures" / name : "");
    textures_.emplace(name, id);
    return id;
}

FontId GameResources::font(bool bold) {
    FontId& id = bold ? bold_ : regular_;
    if (!id) {
        const char* file = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
        const std::filesystem::path shipped = gameDataFolder() / "fonts" / file;
        std::error_code ec;
        id = r_.loadFont(std::filesystem::exists(shipped, ec)
                             ? shipped
                             : std::filesystem::path("/usr/share/fonts/truetype/dejavu") / file);
    }
    return id;
}

}  // namespace ts::gfx
