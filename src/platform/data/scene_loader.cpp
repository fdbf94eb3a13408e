#include "platform/data/scene_loader.h"

#include <fstream>
#include <map>
#include <sstream>
#include <unordered_set>

#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/data/templates.h"
#include "platform/render/material.h"

namespace ts {
namespace {

constexpr float kWorldLimit = 100000.0f;

const std::unordered_set<std::string> kObjectKeys = {
    "name", "id", "tag", "active", "position", "rotation", "scale", "components", "children", "comment"};

struct Builder {
    Scene& scene;
    LoadContext ctx;
    std::unordered_map<std::string, SceneObject*> ids;

    void readTransform(SceneObject& o, const Json& j) {
        if (j.contains("position")) {
            ctx.fieldPath = {"position"};
            glm::vec3 p{0.0f};
            FieldCodec<glm::vec3>::read(p, j["position"], ctx);
            if (glm::any(glm::greaterThan(glm::abs(p), glm::vec3(kWorldLimit))))
                ctx.error("a position must lie within " + std::to_string(static_cast<int>(kWorldLimit)) +
                          " m of the origin");
            o.setLocalPosition(p);
        }
        if (j.contains("rotation")) {
            ctx.fieldPath = {"rotation"};
            glm::quat q{1, 0, 0, 0};
            FieldCodec<glm::quat>::read(q, j["rotation"], ctx);
            o.setLocalRotation(q);
        }
        if (j.contains("scale")) {
            ctx.fieldPath = {"scale"};
            glm::vec3 s{1.0f};
            if (j["scale"].is_number())
                FieldCodec<float>::read(s.x, j["scale"], ctx), s = glm::vec3(s.x);
            else
                FieldCodec<glm::vec3>::read(s, j["scale"], ctx);
            if (glm::any(glm::lessThan(s, glm::vec3(0.0f)))) ctx.error("a scale cannot be below 0");
            o.setLocalScale(s);
        }
        ctx.fieldPath.clear();
    }

    void readComponent(SceneObject& o, const Json& j) {
        if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
            ctx.error("a component needs a \"type\" string");
            return;
        }
        const std::string typeName = j["type"].get<std::string>();
        ctx.component = typeName;
        const ComponentType* type = ComponentRegistry::global().find(typeName);
        if (!type || !type->create) {
            ctx.component.clear();
            ctx.error("unknown component '" + typeName + "'");
            return;
        }
        auto c = type->create();
        Component* raw = c.get();
        for (auto& [key, v] : j.items()) {
            if (key == "type" || key == "comment") continue;
            if (key == "enabled") {
                if (!v.is_boolean())
                    ctx.error("\"enabled\" must be true or false");
                else
                    raw->setEnabled(v.get<bool>());
                continue;
            }
            ctx.fieldPath = {key};
            const FieldDesc* f = type->findField(key);
            if (!f)
                ctx.error("unknown field");
            else
                f->read(type->self(raw), v, ctx);
        }
        ctx.fieldPath.clear();
        o.attach(std::move(c));
        ctx.component.clear();
    }

    void readObject(const Json& j, SceneObject* parent, const std::string& parentPath, size_t index) {
        if (!j.is_object()) {
            ctx.objectPath = parentPath + "/[" + std::to_string(index) + "]";
            ctx.error("expected an object, got " + jsonTypeName(j));
            return;
        }
        std::string name = "Object";
        if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty()) {
            ctx.objectPath = parentPath + "/[" + std::to_string(index) + "]";
            ctx.error(j.contains("name") ? "\"name\" must be a non-empty string"
                                         : "an object needs a \"name\"");
        } else {
            name = j["name"].get<std::string>();
        }
        const std::string path = parentPath + "/" + name;
        ctx.objectPath = path;
        for (auto& [key, v] : j.items())
            if (!kObjectKeys.count(key)) ctx.error("unknown object key \"" + key + "\"");
        SceneObject& o = scene.createObject(name, parent);
        if (j.contains("id")) {
            if (!j["id"].is_string())
                ctx.error("\"id\" must be a string");
            else if (!ids.emplace(j["id"].get<std::string>(), &o).second)
                ctx.error("id \"" + j["id"].get<std::string>() + "\" is used twice");
        }
        if (j.contains("tag")) {
            if (j["tag"].is_string())
                o.setTag(j["tag"].get<std::string>());
            else
                ctx.error("\"tag\" must be a string");
        }
        if (j.contains("active")) {
            if (j["active"].is_boolean())
                o.SetActive(j["active"].get<bool>());
            else
                ctx.error("\"active\" must be true or false");
        }
        readTransform(o, j);
        if (j.contains("components")) {
            if (!j["components"].is_array())
                ctx.error("\"components\" must be an array");
            else
                for (auto& c : j["components"]) {
                    ctx.objectPath = path;
                    readComponent(o, c);
                }
        }
        // A flat object has no inside: its colliders, meshes and shadows go wrong without a word. UI
        // elements and plain groups may start at nothing (a bar's fill, a panel that pops in).
        if (j.contains("scale") && !o.components().empty() &&
            glm::any(glm::equal(o.localScale(), glm::vec3(0.0f)))) {
            bool ui = false;
            for (auto& c : o.components()) {
                const Component& comp = *c;  // typeid of a plain reference: no call inside it
                if (const ComponentType* t = ComponentRegistry::global().find(typeid(comp));
                    t && t->name == "RectTransform")
                    ui = true;
            }
            if (!ui) {
                ctx.objectPath = path;
                ctx.fieldPath = {"scale"};
                ctx.error("a scale must be above 0 on every axis (only UI elements may start at 0)");
                ctx.fieldPath.clear();
            }
        }
        if (j.contains("children")) {
            ctx.objectPath = path;
            if (!j["children"].is_array())
                ctx.error("\"children\" must be an array");
            else
                for (size_t i = 0; i < j["children"].size(); ++i) readObject(j["children"][i], &o, path, i);
        }
    }
};

std::map<std::string, SceneSectionExpander>& sectionExpanders() {
    static std::map<std::string, SceneSectionExpander> expanders;
    return expanders;
}

}  // namespace

void registerSceneSection(const std::string& name, SceneSectionExpander expander) {
    sectionExpanders()[name] = std::move(expander);
}

std::string SceneLoadResult::message() const {
    std::string m;
    for (auto& e : errors) {
        if (!m.empty()) m += "\n";
        m += e;
    }
    return m;
}

namespace {

const std::unordered_set<std::string> kTopKeys = {"objects",   "comment", "sections",
                                                  "materials", "include", "templates"};

// Finds the object of that id in a tree of plain objects.
Json* findById(Json& objects, const std::string& id) {
    std::vector<Json*> todo;
    for (auto& o : objects) todo.push_back(&o);
    while (!todo.empty()) {
        Json* o = todo.back();
        todo.pop_back();
        if (!o->is_object()) continue;
        if (o->contains("id") && (*o)["id"] == id) return o;
        if (o->contains("children") && (*o)["children"].is_array())
            for (auto& c : (*o)["children"]) todo.push_back(&c);
    }
    return nullptr;
}

// A component's type name; empty when it has none (the builder reports that with its place).
std::string componentType(const Json& c) {
    return c.is_object() && c.contains("type") && c["type"].is_string() ? c["type"].get<std::string>() : "";
}

// A section fills fields of objects elsewhere in the file; a field the file sets itself would be
// a second place for the same thing, so that is refused rather than silently replaced.
void applySectionPatch(Json& objects, const std::string& id, const Json& patch, const std::string& where,
                       std::vector<std::string>& errors) {
    Json* target = findById(objects, id);
    if (!target) {
        errors.push_back(where + ": no object with id \"" + id + "\" to fill");
        return;
    }
    if (patch.contains("components") && target->contains("components") && (*target)["components"].is_array())
        for (auto& pc : patch["components"]) {
            const std::string type = componentType(pc);
            for (auto& tc : (*target)["components"])
                if (!type.empty() && componentType(tc) == type)
                    for (auto& [field, v] : pc.items())
                        if (field != "type" && tc.contains(field))
                            errors.push_back(where + ": field '" + field + "' of " + type + " on \"" + id +
                                             "\" is filled from this section; remove it from the object");
        }
    layOver(*target, patch, where, errors);
}

}  // namespace

Json expandScene(const Json& doc, const std::string& file, const std::filesystem::path& templateFolder,
                 std::vector<std::string>& errors, std::vector<std::pair<std::string, Json>>* materials) {
    std::string deepest;
    if (jsonDepth(doc, kMaxDataDepth, &deepest) > kMaxDataDepth) {
        errors.push_back(file + ": " + deepest + ": nested more than " + std::to_string(kMaxDataDepth) +
                         " levels deep");
        return Json::array();
    }
    if (!doc.is_object()) {
        errors.push_back(file + ": expected a JSON object at the top");
        return Json::array();
    }
    for (auto& [key, v] : doc.items())
        if (!kTopKeys.count(key)) errors.push_back(file + ": unknown top-level key \"" + key + "\"");
    if (!doc.contains("objects") || !doc["objects"].is_array()) {
        errors.push_back(file + ": \"objects\" must be an array");
        return Json::array();
    }
    SceneTemplates templates(templateFolder.empty() ? gameDataFolder() / "templates" : templateFolder);
    templates.read(doc, file, errors);
    Json objects = doc["objects"];
    std::vector<std::pair<std::string, Json>> patches;
    if (doc.contains("sections")) {
        if (!doc["sections"].is_object()) {
            errors.push_back(file + ": \"sections\" must be an object");
            return Json::array();
        }
        for (auto& [sname, section] : doc["sections"].items()) {
            auto it = sectionExpanders().find(sname);
            if (it == sectionExpanders().end()) {
                errors.push_back(file + ": unknown section \"" + sname + "\"");
                continue;
            }
            std::vector<std::string> found;
            Json made = it->second(section, found);
            for (auto& e : found) errors.push_back(file + ": " + sname + ": " + e);
            if (made.is_object()) {
                if (made.contains("patches"))
                    for (auto& [id, patch] : made["patches"].items()) patches.emplace_back(id, patch);
                made = made.contains("objects") ? made["objects"] : Json::array();
            }
            if (made.is_array())
                for (auto& o : made) objects.push_back(std::move(o));
        }
        if (!errors.empty()) return Json::array();
    }
    objects = templates.expand(objects, file, errors);
    for (auto& [id, patch] : patches) applySectionPatch(objects, id, patch, file + ": sections", errors);
    if (materials) {
        // Shared materials defined once for the file (or a template file it includes):
        // {"Bay Paint": {"color": [1, 1, 1, 1]}, ...}.
        *materials = templates.materials();
        if (doc.contains("materials")) {
            if (!doc["materials"].is_object())
                errors.push_back(file + ": \"materials\" must be an object");
            else
                for (auto& [mname, def] : doc["materials"].items()) materials->emplace_back(mname, def);
        }
    }
    return objects;
}

SceneLoadResult buildScene(const Json& doc, const std::string& file, const std::string& name,
                           const std::filesystem::path& templateFolder) {
    SceneLoadResult r;
    std::vector<std::pair<std::string, Json>> materials;
    Json objects = expandScene(doc, file, templateFolder, r.errors, &materials);
    if (!r.errors.empty()) return r;
    auto scene = std::make_unique<Scene>(name);
    Builder b{*scene, {}, {}};
    b.ctx.file = file;
    b.ctx.objectPath = "materials";
    for (auto& [mname, def] : materials) {
        Json withName = def;
        if (withName.is_object()) withName["name"] = mname;
        MaterialPtr m;
        b.ctx.fieldPath = {mname};
        FieldCodec<MaterialPtr>::read(m, withName, b.ctx);
    }
    b.ctx.fieldPath.clear();
    b.ctx.objectPath.clear();
    for (size_t i = 0; i < objects.size(); ++i) b.readObject(objects[i], nullptr, "", i);
    b.ctx.objectPath.clear();
    b.ctx.resolveAll(b.ids);
    b.ctx.checkNames();
    if (b.ctx.errors.empty()) {
        std::function<void(SceneObject&)> check = [&](SceneObject& o) {
            for (auto& c : o.components()) {
                const Component& comp = *c;
                const ComponentType* t = ComponentRegistry::global().find(typeid(comp));
                if (!t || !t->validate) continue;
                b.ctx.objectPath = o.path();
                b.ctx.component = t->name;
                t->validate(*c, b.ctx);
            }
            for (SceneObject* ch : o.children()) check(*ch);
        };
        for (SceneObject* root : scene->roots()) check(*root);
        b.ctx.objectPath.clear();
        b.ctx.component.clear();
    }
    for (auto& e : b.ctx.errors) r.errors.push_back(e);
    if (!r.errors.empty()) return r;  // the half-built scene is dropped here; none of it ever ran
    b.ctx.commit();
    r.scene = std::move(scene);
    return r;
}

SceneLoadResult loadSceneText(const std::string& text, const std::string& file, const std::string& name,
                              const std::filesystem::path& templateFolder) {
    SceneLoadResult r;
    Json doc = Json::parse(text, nullptr, false, true);
    if (doc.is_discarded()) {
        // Parse again with exceptions only to get the position of the fault.
        try {
            Json again = Json::parse(text, nullptr, true, true);
            (void)again;
        } catch (const Json::exception& e) {
            // Parse errors and numbers beyond a double (1e999) alike.
            r.errors.push_back(file + ": not valid JSON: " + e.what());
            return r;
        }
        r.errors.push_back(file + ": not valid JSON");
        return r;
    }
    return buildScene(doc, file, name, templateFolder);
}

SceneLoadResult loadSceneFile(const std::filesystem::path& path, const std::string& name,
                              const std::filesystem::path& templateFolder) {
    auto text = readWholeFile(path);
    if (!text) {
        SceneLoadResult r;
        r.errors.push_back(path.string() + ": cannot open the scene file");
        return r;
    }
    return loadSceneText(*text, path.string(), name, templateFolder);
}

// ---- source -------------------------------------------------------------------------------------

std::filesystem::path JsonSceneSource::pathOf(const std::string& name) const {
    return folder_ / (name + ".json");
}

bool JsonSceneSource::exists(const std::string& name) const {
    // Names come from scene data and the command line: no folder parts, no way out of the folder.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name == "." || name == "..")
        return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(pathOf(name), ec);
}

std::vector<std::string> JsonSceneSource::sceneNames() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(folder_, ec))
        if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

namespace {
// Three steps, one per frame when loading asynchronously: read, parse and build, then hand over.
class JsonBuild : public SceneSource::Build {
  public:
    JsonBuild(std::filesystem::path path, std::string name, std::filesystem::path templates)
        : path_(std::move(path)), name_(std::move(name)), templates_(std::move(templates)) {}
    bool step() override {
        switch (stage_++) {
            case 0: {
                auto text = readWholeFile(path_);
                if (!text) {
                    result_.errors.push_back(path_.string() + ": cannot open the scene file");
                    stage_ = 3;
                    return false;
                }
                text_ = std::move(*text);
                return true;
            }
            case 1:
                result_ = loadSceneText(text_, path_.string(), name_, templates_);
                text_.clear();
                return false;
            default:
                return false;
        }
    }
    float progress() const override { return stage_ == 0 ? 0.0f : stage_ == 1 ? 0.4f : 0.9f; }
    std::unique_ptr<Scene> take(std::string* error) override {
        if (!result_.scene && error) *error = result_.message();
        return std::move(result_.scene);
    }

  private:
    std::filesystem::path path_;
    std::string name_;
    std::filesystem::path templates_;
    std::string text_;
    int stage_ = 0;
    SceneLoadResult result_;
};
}  // namespace

std::unique_ptr<SceneSource::Build> JsonSceneSource::begin(const std::string& name) {
    // Shared templates live beside the scenes folder.
    return std::make_unique<JsonBuild>(pathOf(name), name, folder_.parent_path() / "templates");
}

}  // namespace ts
