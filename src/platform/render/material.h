#pragma once
// Materials are shared assets: every field naming the same material gets the same object, for the
// whole run, so a colour painted in one scene shows in the next until the game closes.
#include <memory>
#include <string>
#include <string_view>

#include "platform/data/reflect.h"

namespace ts {

struct Material {
    std::string name;
    Color color{1.0f};
    std::string mainTexture;  // texture file name under data/textures; empty = none
    bool emission = false;    // the emission keyword
    Color emissionColor{0.0f, 0.0f, 0.0f, 1.0f};

    // Shader keywords by name; "_EMISSION" is the emission switch, other names are not known.
    void EnableKeyword(std::string_view keyword) { setKeyword(keyword, true); }
    void DisableKeyword(std::string_view keyword) { setKeyword(keyword, false); }
    bool IsKeywordEnabled(std::string_view keyword) const { return keyword == "_EMISSION" && emission; }

  private:
    void setKeyword(std::string_view keyword, bool on) {
        if (keyword == "_EMISSION") emission = on;
    }
};
using MaterialPtr = std::shared_ptr<Material>;

// The run's material of that name, made (white, untextured) on first use.
MaterialPtr material(const std::string& name);

// A colour the player chose for a material this run (a vehicle's paint). A scene that defines the
// material again keeps it, so the paint shows in the next scene until the game closes; it is never
// saved. Clearing forgets them all (a fresh run).
void paintMaterial(const MaterialPtr& m, Color c);
void clearPaint();

// In scene data a material is named by a string, or defined with an object
// {"name": "Body Red", "color": [1, 0, 0, 1], "mainTexture": "", "emission": false}; a definition
// sets the shared material's values.
template <>
struct FieldCodec<MaterialPtr> {
    static void read(MaterialPtr& out, const Json& v, LoadContext& ctx);
    static void remap(MaterialPtr&, const std::function<Handled*(Handled*)>&) {}
};

}  // namespace ts
