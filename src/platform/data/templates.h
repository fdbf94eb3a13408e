#pragma once
// Templates in scene data: a named object tree written once and placed many times, each time with
// its own changes. A scene (or a template file) defines them under "templates" or pulls in shared
// files from data/templates with "include"; an object {"template": "Round Button", ...} becomes a
// copy of the tree with the object's own keys laid over it:
//
//   {"template": "Round Button", "name": "Pause Button", "id": "pause",
//    "position": [-90, -90, 0], "components": [{"type": "RectTransform", "anchorMin": [1, 1]}],
//    "overrides": {"Label": {"components": [{"type": "Text", "text": "II"}]}}}
//
// Laying one object over another: plain keys (name, id, tag, active, position, rotation, scale)
// replace; each component merges its fields into the same-typed component (the n-th of a type
// into the n-th) or is added; children are appended. "overrides" lays objects over descendants
// named by a path of child names. Ids inside a template that start with "~/" are the copy's own:
// they become "<instance id>/..." so every copy has its own.
//
// Everything here is plain JSON work done before a scene is built; every fault is an error with
// file, object path and what is wrong, never an exception.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/data/reflect.h"

namespace ts {

// Deeper data is refused before anything recursive reads it: the loader, copies and even the
// JSON destructor recurse, and a hostile file must not overflow the stack.
constexpr int kMaxDataDepth = 200;
constexpr size_t kMaxSceneObjects = 200000;
// Values visited while resolving ids local to copies ("~/..."), over the whole scene.
constexpr size_t kMaxLocalIdSteps = 20 * kMaxSceneObjects;

// The nesting depth of a JSON value, measured without recursion. `deepest` gets the names of the
// objects on the way to the first point deeper than `limit`.
int jsonDepth(const Json& v, int limit, std::string* deepest = nullptr);

// Lays `patch` over `base` as described above. `where` names the place for messages.
void layOver(Json& base, const Json& patch, const std::string& where, std::vector<std::string>& errors);

class SceneTemplates {
  public:
    explicit SceneTemplates(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Reads "include", "templates" and (from included files) "materials" of a document.
    void read(const Json& doc, const std::string& file, std::vector<std::string>& errors);
    // The objects with every template instance replaced by its tree.
    Json expand(const Json& objects, const std::string& file, std::vector<std::string>& errors);
    // Materials defined by included template files, for the scene to define before its own.
    const std::vector<std::pair<std::string, Json>>& materials() const { return materials_; }
    std::set<std::string> materialNames() const;

  private:
    struct Def {
        Json tree;
        std::string file;
    };
    void include(const std::string& name, const std::string& from, std::vector<std::string>& errors);
    // Each sets `local` when what it returns holds a local id ("~/...") for an outer copy to resolve.
    Json expandObject(const Json& j, const std::string& parentPath, size_t index, int depth, bool& local);
    Json expandChildren(const Json& children, const std::string& path, int depth, bool& local);
    Json instantiate(const Json& j, const std::string& path, int depth, bool& local);

    std::filesystem::path folder_;
    std::map<std::string, Def> defs_;
    std::set<std::string> included_;
    std::vector<std::pair<std::string, Json>> materials_;
    std::vector<std::string> stack_;  // templates being expanded, to find cycles
    std::string file_;
    std::vector<std::string>* errors_ = nullptr;
    size_t objects_ = 0;
    size_t localIdSteps_ = 0;
};

}  // namespace ts
