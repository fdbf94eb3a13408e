#pragma once
// Dressing from stored choices: the chosen vehicle's texture on a few materials, and the road and
// sky of a texture set.
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/render/material.h"

namespace ts {

class SetBikeTextures : public Component {
  public:
    MaterialPtr mat1, mat2, mat3;
    std::vector<std::string> textures;  // one per vehicle, in garage order
    int index = 0;                      // set by the component

    void Start() override;
    void SetTexture() {}  // open to the scene's controls; does nothing
};

// Entries 0, 1 and 2 of both lists belong to the "Mode" values "Snow", "Night" and "Nature".
class SetTextures : public Component {
  public:
    MaterialPtr roadMaterial;
    std::vector<std::string> textures;
    std::vector<MaterialPtr> skyBoxes;

    void Start() override;
};

}  // namespace ts
