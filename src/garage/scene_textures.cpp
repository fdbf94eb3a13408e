#include "garage/scene_textures.h"

#include "platform/core/scene.h"
#include "platform/prefs/prefs.h"
#include "platform/render/drawables.h"
#include "progress/preference_keys.h"

namespace ts {

// A stored vehicle number without a texture (never stored as 0, or a garage grown since) leaves
// the materials as they are.
void SetBikeTextures::Start() {
    index = prefs().getInt(keys::Vehicle, 1) - 1;
    if (index < 0 || index >= static_cast<int>(textures.size())) return;
    const std::string& texture = textures[static_cast<size_t>(index)];
    for (const MaterialPtr& m : {mat1, mat2, mat3})
        if (m) m->mainTexture = texture;
}

void SetTextures::Start() {
    const std::string mode = prefs().getString(keys::Mode, "");
    size_t entry = 0;
    if (mode == "Snow") {
        entry = 0;
    } else if (mode == "Night") {
        entry = 1;
    } else if (mode == "Nature") {
        entry = 2;
    } else {
        return;
    }
    if (roadMaterial && entry < textures.size()) roadMaterial->mainTexture = textures[entry];
    if (entry < skyBoxes.size() && skyBoxes[entry])
        if (Environment* env = Environment::current(scene())) env->skybox = skyBoxes[entry];
}

}  // namespace ts
