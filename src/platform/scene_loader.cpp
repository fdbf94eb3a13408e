/*
 * Turns JSON scene files into Scene objects, or into a list of errors. loadSceneFile reads the
 * text, loadSceneText parses it, and buildScene reads materials, expands sections, creates the
 * objects through Builder, resolves references and validates components, in that order. Errors are
 * gathered along the way, and a scene is handed over only if there are none. JsonBuild takes the
 * same path in steps for JsonSceneSource. A section's expander has to be registered before a file
 * that uses it is built.
 */
#include "platform/scene_loader.h"

#include <fstream>
#include <map>
#include <sstream>
#include <unordered_set>

#include "platform/log.h"
#include "platform/material.h"

namespace ts {
namespace {

// Any other key is an error, which catches misspellings. "comment" is allowed here but never read.
// A new key must be added both here and in readObject.
const std::unordered_set<std::string> kObjectKeys = {
    "name", "id", "tag", "active", "position", "rotation", "scale", "components", "children", "comment"};

// State of one build. ctx holds where the reader currently is, and errors are reported against
// that place, so each method sets the path before reading and clears what would be stale
// afterwards.
struct Builder {
    Scene& scene;
    LoadContext ctx;
    // Filled while objects are read and used by resolveAll after the last one, so ids from
    // anywhere in the file are known by then. The pointers are not owning; the objects belong to
    // the scene.
    std::unordered_map<std::string, SceneObject*> ids;

    // A key that is missing leaves that part of the transform as createObject made it, since its
    // setter is not called.
    void readTransform(SceneObject& o, const Json& j) {
        if (j.contains("position")) {
            ctx.fieldPath = {"position"};
            glm::vec3 p{0.0f};
            FieldCodec<glm::vec3>::read(p, j["position"], ctx);
            o.setLocalPosition(p);
        }
        if (j.contains("rotation")) {
            ctx.fieldPath = {"rotation"};
            // The glm constructor takes w first, so this is the identity rotation.
            glm::quat q{1, 0, 0, 0};
            FieldCodec<glm::quat>::read(q, j["rotation"], ctx);
            o.setLocalRotation(q);
        }
        if (j.contains("scale")) {
            ctx.fieldPath = {"scale"};
            glm::vec3 s{1.0f};
            // A single number scales evenly: 2 becomes (2, 2, 2).
            if (j["scale"].is_number())
                s = glm::vec3(j["scale"].get<float>());
            else
                FieldCodec<glm::vec3>::read(s, j["scale"], ctx);
            o.setLocalScale(s);
        }
        // Otherwise later errors on this object would still point at the last transform field.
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
        // A registered type that has no create function is refused in the same way as an unknown
        // name.
        if (!type || !type->create) {
            // The name is already in the message, so it is removed from the context before
            // reporting.
            ctx.component.clear();
            ctx.error("unknown component '" + typeName + "'");
            return;
        }
        // The component is filled in while still detached and attached only after its last field,
        // so the object never receives a half-read one. A bad field is reported and the loop goes
        // on, so one load shows all of them.
        auto c = type->create();
        Component* raw = c.get();
        for (auto& [key, v] : j.items()) {
            if (key == "type" || key == "comment") continue;
            // Handled here for every component type, so a field that a type itself calls "enabled"
            // would never be looked up.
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

    // Creates the object, reads its own data, then recurses into its children, so a parent always
    // exists before them. Most faults are recorded and reading goes on, in order to report as many
    // as possible in one load.
    void readObject(const Json& j, SceneObject* parent, const std::string& parentPath, size_t index) {
        if (!j.is_object()) {
            // There is no name to show yet, so the path uses the zero-based position: a bad third
            // root object is "/[2]".
            ctx.objectPath = parentPath + "/[" + std::to_string(index) + "]";
            ctx.error("expected an object, got " + jsonTypeName(j));
            return;
        }
        std::string name = "Object";
        if (j.contains("name")) {
            if (j["name"].is_string())
                name = j["name"].get<std::string>();
            else {
                // Reports by position, then carries on under the default name so the rest of the
                // object is checked too.
                ctx.objectPath = parentPath + "/[" + std::to_string(index) + "]";
                ctx.error("\"name\" must be a string");
            }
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
        if (j.contains("children")) {
            // The recursion below leaves objectPath at the last descendant read. Code added after
            // the children must set it again before it reports anything.
            ctx.objectPath = path;
            if (!j["children"].is_array())
                ctx.error("\"children\" must be an array");
            else
                for (size_t i = 0; i < j["children"].size(); ++i) readObject(j["children"][i], &o, path, i);
        }
    }
};

// A static inside a function is created on first use, so sections can be registered during static
// initialisation of other files, whatever the order.
std::map<std::string, SceneSectionExpander>& sectionExpanders() {
    static std::map<std::string, SceneSectionExpander> expanders;
    return expanders;
}

}  // namespace

void registerSceneSection(const std::string& name, SceneSectionExpander expander) {
    // Registering a name again replaces its earlier expander.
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

// Faults that leave nothing sensible to read return at once; the others are collected and refuse
// the scene at the end.
SceneLoadResult buildScene(const Json& doc, const std::string& file, const std::string& name) {
    SceneLoadResult r;
    auto scene = std::make_unique<Scene>(name);
    Builder b{*scene, {}, {}};
    b.ctx.file = file;
    if (!doc.is_object()) {
        r.errors.push_back(file + ": expected a JSON object at the top");
        return r;
    }
    for (auto& [key, v] : doc.items())
        if (key != "objects" && key != "settings" && key != "comment" && key != "sections" &&
            key != "materials")
            r.errors.push_back(file + ": unknown top-level key \"" + key + "\"");
    // Required even when sections supply all the objects; an empty array will do.
    if (!doc.contains("objects") || !doc["objects"].is_array()) {
        r.errors.push_back(file + ": \"objects\" must be an array");
        return r;
    }
    // A copy, because the document is const and the sections append to this list.
    Json objects = doc["objects"];
    // Shared materials defined once for the file: {"Bay Paint": {"color": [1, 1, 1, 1]}, ...}.
    if (doc.contains("materials")) {
        if (!doc["materials"].is_object()) {
            r.errors.push_back(file + ": \"materials\" must be an object");
            return r;
        }
        b.ctx.objectPath = "materials";
        for (auto& [name, def] : doc["materials"].items()) {
            // The key becomes the material's name, replacing any "name" inside the definition.
            // This works on a copy, and all materials are read before the first object.
            Json withName = def;
            if (withName.is_object()) withName["name"] = name;
            MaterialPtr m;
            b.ctx.fieldPath = {name};
            FieldCodec<MaterialPtr>::read(m, withName, b.ctx);
        }
        b.ctx.fieldPath.clear();
        b.ctx.objectPath.clear();
    }
    if (doc.contains("sections")) {
        if (!doc["sections"].is_object()) {
            r.errors.push_back(file + ": \"sections\" must be an object");
            return r;
        }
        for (auto& [name, section] : doc["sections"].items()) {
            auto it = sectionExpanders().find(name);
            if (it == sectionExpanders().end()) {
                r.errors.push_back(file + ": unknown section \"" + name + "\"");
                // Goes on, so that all unknown sections are reported together.
                continue;
            }
            std::vector<std::string> errors;
            Json made = it->second(section, errors);
            for (auto& e : errors) r.errors.push_back(file + ": " + name + ": " + e);
            if (made.is_array())
                for (auto& o : made) objects.push_back(std::move(o));
        }
        // Objects from a failed section would be missing, so the build stops before creating any.
        if (!r.errors.empty()) return r;
    }
    for (size_t i = 0; i < objects.size(); ++i) b.readObject(objects[i], nullptr, "", i);
    b.ctx.objectPath.clear();
    // Has to wait for the last object, when ids is complete.
    b.ctx.resolveAll(b.ids);
    // Validators run only on objects that were read and resolved without error, so they need not
    // cope with half-read components.
    if (b.ctx.errors.empty()) {
        // A std::function, because the lambda has to call itself by name to walk down the
        // children.
        std::function<void(SceneObject&)> check = [&](SceneObject& o) {
            for (auto& c : o.components()) {
                const ComponentType* t = ComponentRegistry::global().find(typeid(*c));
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
    r.scene = std::move(scene);
    return r;
}

SceneLoadResult loadSceneText(const std::string& text, const std::string& file, const std::string& name) {
    SceneLoadResult r;
    Json doc = Json::parse(text, nullptr, false, true);
    if (doc.is_discarded()) {
        // Parse again with exceptions only to get the position of the fault.
        try {
            // Must ignore comments like the first parse, or it could stop at a comment instead of
            // the real fault.
            Json again = Json::parse(text, nullptr, true, true);
            (void)again;
        } catch (const Json::parse_error& e) {
            r.errors.push_back(file + ": not valid JSON: " + e.what());
            return r;
        }
        r.errors.push_back(file + ": not valid JSON");
        return r;
    }
    return buildScene(doc, file, name);
}

namespace {
// Returns nothing only if the file cannot be opened. An empty file gives an empty string, which
// then fails as invalid JSON.
std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

SceneLoadResult loadSceneFile(const std::filesystem::path& path, const std::string& name) {
    auto text = readFile(path);
    if (!text) {
        SceneLoadResult r;
        r.errors.push_back(path.string() + ": cannot open the scene file");
        return r;
    }
    return loadSceneText(*text, path.string(), name);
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
    // With an error code the check does not throw; a path that cannot be examined counts as not
    // existing.
    std::error_code ec;
    return std::filesystem::is_regular_file(pathOf(name), ec);
}

std::vector<std::string> JsonSceneSource::sceneNames() const {
    std::vector<std::string> out;
    std::error_code ec;
    // If the folder cannot be opened, the iterator starts at its end and the list is empty.
    // Subfolders are not searched.
    for (auto& e : std::filesystem::directory_iterator(folder_, ec))
        if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
    // Directory order is unspecified, so sorting keeps the list the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

namespace {
// Three steps, one per frame when loading asynchronously: read, parse and build, then hand over.
class JsonBuild : public SceneSource::Build {
  public:
    JsonBuild(std::filesystem::path path, std::string name)
        : path_(std::move(path)), name_(std::move(name)) {}
    // Returns true while more work remains.
    bool step() override {
        // stage_ has already moved on when a case runs, so the failed read below overwrites it
        // with 3 to skip the parse. Further calls land in the default case.
        switch (stage_++) {
            case 0: {
                auto text = readFile(path_);
                if (!text) {
                    result_.errors.push_back(path_.string() + ": cannot open the scene file");
                    stage_ = 3;
                    return false;
                }
                text_ = std::move(*text);
                return true;
            }
            case 1:
                result_ = loadSceneText(text_, path_.string(), name_);
                text_.clear();
                return false;
            default:
                return false;
        }
    }
    // 0 before the read, 0.4 after it and 0.9 from then on, whether the load worked or failed.
    float progress() const override { return stage_ == 0 ? 0.0f : stage_ == 1 ? 0.4f : 0.9f; }
    // Gives up ownership, so it yields the scene once. The error text is written only when there
    // is no scene.
    std::unique_ptr<Scene> take(std::string* error) override {
        if (!result_.scene && error) *error = result_.message();
        return std::move(result_.scene);
    }

  private:
    std::filesystem::path path_;
    std::string name_;
    std::string text_;
    int stage_ = 0;
    SceneLoadResult result_;
};
}  // namespace

// Touches no file yet; reading starts with the first step.
std::unique_ptr<SceneSource::Build> JsonSceneSource::begin(const std::string& name) {
    return std::make_unique<JsonBuild>(pathOf(name), name);
}

}  // namespace ts
