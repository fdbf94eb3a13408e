#include "platform/render/material.h"

#include <unordered_map>

namespace ts {

namespace {
std::unordered_map<std::string, Color>& paints() {
    static std::unordered_map<std::string, Color> chosen;
    return chosen;
}
}  // namespace

void paintMaterial(const MaterialPtr& m, Color c) {
    if (!m) return;
    m->color = c;
    paints()[m->name] = c;
}

void clearPaint() {
    paints().clear();
}

MaterialPtr material(const std::string& name) {
    static std::unordered_map<std::string, MaterialPtr> library;
    auto& slot = library[name];
    if (!slot) {
        slot = std::make_shared<Material>();
        slot->name = name;
    }
    return slot;
}

void FieldCodec<MaterialPtr>::read(MaterialPtr& out, const Json& v, LoadContext& ctx) {
    if (v.is_null()) {
        out.reset();
        return;
    }
    if (v.is_string()) {
        // A name must be defined in the file (or a file it includes): a typo would otherwise
        // paint the object plain white without a word.
        ctx.useName("material", v.get<std::string>());
        out = material(v.get<std::string>());
        return;
    }
    if (!v.is_object() || !v.contains("name") || !v["name"].is_string())
        return ctx.error("expected a material name or an object with a \"name\"");
    // Read into a copy: a definition with errors, or in a file that is refused, changes nothing.
    Material m = *material(v["name"].get<std::string>());
    for (auto& [key, val] : v.items()) {
        ctx.fieldPath.push_back(key);
        if (key == "name") {
        } else if (key == "color") {
            FieldCodec<Color>::read(m.color, val, ctx);
        } else if (key == "mainTexture") {
            FieldCodec<std::string>::read(m.mainTexture, val, ctx);
        } else if (key == "emission") {
            FieldCodec<bool>::read(m.emission, val, ctx);
        } else if (key == "emissionColor") {
            FieldCodec<Color>::read(m.emissionColor, val, ctx);
        } else {
            ctx.error("unknown material field");
        }
        ctx.fieldPath.pop_back();
    }
    ctx.defineName("material", m.name);
    out = material(m.name);
    ctx.onAccepted([target = out, m] {
        *target = m;
        if (auto p = paints().find(m.name); p != paints().end()) target->color = p->second;
    });
}

}  // namespace ts
