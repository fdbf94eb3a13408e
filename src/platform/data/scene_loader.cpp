#include "platform/data/scene_loader.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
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
    // Objects built into a running scene would wake half made: the roots of such a build are held
    // inactive, with the activity they ask for, until the whole batch is read and resolved.
    bool holding = false;
    SceneObject* holdUnder = nullptr;
    std::vector<std::pair<SceneObject*, bool>> held;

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
        const bool hold = holding && parent == holdUnder;
        if (hold) {
            o.SetActive(false);
            held.emplace_back(&o, true);
        }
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
            if (!j["active"].is_boolean())
                ctx.error("\"active\" must be true or false");
            else if (hold)
                held.back().second = j["active"].get<bool>();
            else
                o.SetActive(j["active"].get<bool>());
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
                queue(j["children"], &o, path);
        }
    }

    // Each component's own checks, once every reference is resolved.
    void validate(const std::vector<SceneObject*>& roots) {
        std::function<void(SceneObject&)> check = [&](SceneObject& o) {
            for (auto& c : o.components()) {
                const Component& comp = *c;
                const ComponentType* t = ComponentRegistry::global().find(typeid(comp));
                if (!t || !t->validate) continue;
                ctx.objectPath = o.path();
                ctx.component = t->name;
                t->validate(*c, ctx);
            }
            for (SceneObject* ch : o.children()) check(*ch);
        };
        for (SceneObject* root : roots) check(*root);
        ctx.objectPath.clear();
        ctx.component.clear();
    }

    // Objects still to build, innermost last: a work list rather than recursion, so a scene can be
    // built a slice at a time across frames.
    struct Pending {
        const Json* json;
        SceneObject* parent;
        std::string parentPath;
        size_t index;
    };
    std::vector<Pending> pending;
    size_t built = 0;

    // Puts a list of objects on the stack, reversed so they are built in file order.
    void queue(const Json& list, SceneObject* parent, const std::string& parentPath) {
        for (size_t i = list.size(); i-- > 0;) pending.push_back({&list[i], parent, parentPath, i});
    }

    // Builds up to `budget` objects; false once none are left.
    bool buildSome(size_t budget) {
        while (budget-- > 0 && !pending.empty()) {
            Pending next = std::move(pending.back());
            pending.pop_back();
            readObject(*next.json, next.parent, next.parentPath, next.index);
            ++built;
        }
        return !pending.empty();
    }
};

size_t countObjects(const Json& objects) {
    size_t n = 0;
    if (!objects.is_array()) return 0;
    for (auto& o : objects) {
        ++n;
        if (o.is_object() && o.contains("children")) n += countObjects(o["children"]);
    }
    return n;
}

std::map<std::string, SceneSectionExpander>& sectionExpanders() {
    static std::map<std::string, SceneSectionExpander> expanders;
    return expanders;
}

}  // namespace

namespace {
// Bumped whenever the section expanders change, which changes what a scene expands to.
int g_sectionGeneration = 0;
}  // namespace

void registerSceneSection(const std::string& name, SceneSectionExpander expander) {
    sectionExpanders()[name] = std::move(expander);
    ++g_sectionGeneration;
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

namespace {

// A scene built in stages, so an asynchronous load can spread the work over frames and report how
// far it has come: expand the file, build the objects a slice at a time, then resolve and check.
// Expanding is pure and, for a play scene with its dressed levels, most of the cost of loading it.
// A scene loaded again (a level restarted, the next level, a test's next case) takes the last
// expansion of the same file when its text, the templates and the section expanders are as they
// were; only successful expansions are kept, and only the latest one. It is kept packed: as a tree
// the city's is megabytes of small allocations held for the whole run, packed 0.26 MB; unpacking
// it costs a load a few milliseconds more than handing the tree over did.
struct Expansion {
    Json objects;
    std::vector<std::pair<std::string, Json>> materials;
};

std::vector<std::uint8_t> packExpansion(const Expansion& e) {
    Json materials = Json::array();
    for (const auto& [name, def] : e.materials) materials.push_back(Json::array({name, def}));
    return Json::to_msgpack(Json{{"objects", e.objects}, {"materials", std::move(materials)}});
}

std::shared_ptr<const Expansion> unpackExpansion(const std::vector<std::uint8_t>& packed) {
    Json all = Json::from_msgpack(packed);
    auto e = std::make_shared<Expansion>();
    e->objects = std::move(all["objects"]);
    for (Json& m : all["materials"]) e->materials.emplace_back(m[0].get<std::string>(), std::move(m[1]));
    return e;
}

std::string expansionKey(const Json& doc, const std::string& file, const std::filesystem::path& templates) {
    std::string key = file + '\n' + templates.string() + '\n' + std::to_string(g_sectionGeneration) + '\n';
    std::error_code ec;
    std::vector<std::string> stamps;
    for (const auto& e : std::filesystem::directory_iterator(templates, ec)) {
        const auto size = e.file_size(ec);
        const auto when = e.last_write_time(ec).time_since_epoch().count();
        stamps.push_back(e.path().filename().string() + ' ' + std::to_string(size) + ' ' +
                         std::to_string(when));
    }
    std::sort(stamps.begin(), stamps.end());
    for (const auto& st : stamps) key += st + '\n';
    return key + doc.dump();
}

std::mutex g_expansionMutex;
std::string g_expansionKey;
std::vector<std::uint8_t> g_expansion;  // packed; empty when none is kept

class StagedSceneBuild {
  public:
    StagedSceneBuild(std::string file, std::string name, std::filesystem::path templates)
        : file_(std::move(file)), name_(std::move(name)), templates_(std::move(templates)) {}

    // False when the file is refused already.
    bool expand(const Json& doc) {
        // Too deep a document is refused by the expansion below; it is never cached, nor dumped
        // for a key (which would recurse as deep).
        std::string deepest;
        const bool cacheable = jsonDepth(doc, kMaxDataDepth, &deepest) <= kMaxDataDepth;
        const std::string key = cacheable ? expansionKey(doc, file_, templates_) : std::string();
        if (cacheable) {
            std::lock_guard lock(g_expansionMutex);
            if (!g_expansion.empty() && g_expansionKey == key) expansion_ = unpackExpansion(g_expansion);
        }
        if (!expansion_) {
            auto made = std::make_shared<Expansion>();
            made->objects = expandScene(doc, file_, templates_, result_.errors, &made->materials);
            if (!result_.errors.empty()) return false;
            expansion_ = made;
            if (cacheable) {
                std::vector<std::uint8_t> packed = packExpansion(*made);
                std::lock_guard lock(g_expansionMutex);
                g_expansionKey = key;
                g_expansion = std::move(packed);
            }
        }
        scene_ = std::make_unique<Scene>(name_);
        b_ = std::make_unique<Builder>(Builder{*scene_, {}, {}, false, nullptr, {}, {}, 0});
        b_->ctx.file = file_;
        b_->ctx.objectPath = "materials";
        for (auto& [mname, def] : expansion_->materials) {
            Json withName = def;
            if (withName.is_object()) withName["name"] = mname;
            MaterialPtr m;
            b_->ctx.fieldPath = {mname};
            FieldCodec<MaterialPtr>::read(m, withName, b_->ctx);
        }
        b_->ctx.fieldPath.clear();
        b_->ctx.objectPath.clear();
        total_ = countObjects(expansion_->objects);
        b_->queue(expansion_->objects, nullptr, "");
        return true;
    }
    // Builds up to `budget` objects; false once all are built.
    bool buildSlice(size_t budget) { return b_->buildSome(budget); }
    void finish() {
        Builder& b = *b_;
        b.ctx.objectPath.clear();
        b.ctx.resolveAll(b.ids);
        b.ctx.checkNames();
        if (b.ctx.errors.empty()) b.validate(scene_->roots());
        for (auto& e : b.ctx.errors) result_.errors.push_back(e);
        if (!result_.errors.empty()) {
            b_.reset();
            expansion_.reset();
            scene_.reset();  // the half-built scene is dropped here; none of it ever ran
            return;
        }
        b.ctx.commit();
        b_.reset();
        expansion_.reset();  // the build may be kept long after; the objects are all read
        result_.scene = std::move(scene_);
    }
    // Share of the objects built so far, 0..1.
    float builtShare() const {
        if (!b_) return scene_ || result_.scene ? 1.0f : 0.0f;
        return total_ == 0 ? 1.0f
                           : std::min(1.0f, static_cast<float>(b_->built) / static_cast<float>(total_));
    }
    SceneLoadResult& result() { return result_; }

  private:
    std::string file_, name_;
    std::filesystem::path templates_;
    std::shared_ptr<const Expansion> expansion_;  // held while the objects are built from it
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<Builder> b_;
    size_t total_ = 0;
    SceneLoadResult result_;
};

// Objects built per frame of an asynchronous load: small enough that a frame stays short on a slow
// machine, large enough that a big scene loads in well under a second.
constexpr size_t kObjectsPerSlice = 150;

}  // namespace

std::vector<std::string> buildObjects(Scene& scene, const Json& objects, SceneObject* parent,
                                      const std::string& where) {
    if (!objects.is_array()) return {where + ": expected an array of objects, got " + jsonTypeName(objects)};
    Builder b{scene, {}, {}, true, parent, {}, {}, 0};
    b.ctx.file = where;
    b.queue(objects, parent, parent ? parent->path() : "");
    while (b.buildSome(static_cast<size_t>(-1) / 2)) {
    }
    b.ctx.objectPath.clear();
    b.ctx.resolveAll(b.ids);
    if (b.ctx.errors.empty()) {
        std::vector<SceneObject*> roots;
        for (auto& [o, active] : b.held) roots.push_back(o);
        b.validate(roots);
    }
    if (!b.ctx.errors.empty()) {
        for (auto& [o, active] : b.held) scene.destroy(*o);  // never woken, so nothing of them ran
        return std::move(b.ctx.errors);
    }
    b.ctx.commit();
    for (auto& [o, active] : b.held) o->SetActive(active);
    return {};
}

SceneLoadResult buildScene(const Json& doc, const std::string& file, const std::string& name,
                           const std::filesystem::path& templateFolder) {
    StagedSceneBuild build(file, name, templateFolder);
    if (build.expand(doc)) {
        while (build.buildSlice(static_cast<size_t>(-1) / 2)) {
        }
        build.finish();
    }
    return std::move(build.result());
}

namespace {
// Parses scene text into `doc`; the result carries the parse error, if any.
SceneLoadResult parseSceneText(const std::string& text, const std::string& file, Json& doc) {
    SceneLoadResult r;
    doc = Json::parse(text, nullptr, false, true);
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
    }
    return r;
}
}  // namespace

SceneLoadResult loadSceneText(const std::string& text, const std::string& file, const std::string& name,
                              const std::filesystem::path& templateFolder) {
    Json doc;
    SceneLoadResult r = parseSceneText(text, file, doc);
    if (!r.errors.empty()) return r;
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
// One stage per frame when loading asynchronously: read, parse, expand, then the objects a slice
// at a time, then the checks. Progress follows the work done, weighted by what each stage costs.
class JsonBuild : public SceneSource::Build {
  public:
    JsonBuild(std::filesystem::path path, std::string name, std::filesystem::path templates)
        : path_(std::move(path)), build_(path_.string(), std::move(name), std::move(templates)) {}
    bool step() override {
        switch (stage_) {
            case Stage::Read: {
                auto text = readWholeFile(path_);
                if (!text) {
                    build_.result().errors.push_back(path_.string() + ": cannot open the scene file");
                    stage_ = Stage::Done;
                    return false;
                }
                text_ = std::move(*text);
                stage_ = Stage::Parse;
                return true;
            }
            case Stage::Parse: {
                SceneLoadResult parsed = parseSceneText(text_, path_.string(), doc_);
                text_.clear();
                if (!parsed.errors.empty()) {
                    build_.result() = std::move(parsed);
                    stage_ = Stage::Done;
                    return false;
                }
                stage_ = Stage::Expand;
                return true;
            }
            case Stage::Expand:
                stage_ = build_.expand(doc_) ? Stage::Objects : Stage::Done;
                doc_ = Json();
                return stage_ != Stage::Done;
            case Stage::Objects:
                if (!build_.buildSlice(kObjectsPerSlice)) stage_ = Stage::Check;
                return true;
            case Stage::Check:
                build_.finish();
                stage_ = Stage::Done;
                return false;
            case Stage::Done:
                return false;
        }
        return false;
    }
    float progress() const override {
        switch (stage_) {
            case Stage::Read:
                return 0.0f;
            case Stage::Parse:
                return 0.05f;
            case Stage::Expand:
                return 0.2f;
            case Stage::Objects:
                return 0.3f + 0.6f * build_.builtShare();
            case Stage::Check:
                return 0.9f;
            case Stage::Done:
                return 1.0f;
        }
        return 1.0f;
    }
    std::unique_ptr<Scene> take(std::string* error) override {
        SceneLoadResult& r = build_.result();
        if (!r.scene && error) *error = r.message();
        return std::move(r.scene);
    }

  private:
    enum class Stage { Read, Parse, Expand, Objects, Check, Done };
    std::filesystem::path path_;
    StagedSceneBuild build_;
    std::string text_;
    Json doc_;
    Stage stage_ = Stage::Read;
};
}  // namespace

std::unique_ptr<SceneSource::Build> JsonSceneSource::begin(const std::string& name) {
    // Shared templates live beside the scenes folder.
    return std::make_unique<JsonBuild>(pathOf(name), name, folder_.parent_path() / "templates");
}

}  // namespace ts
