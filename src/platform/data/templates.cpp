/*
 * Turns scene objects that name a template into full object trees, as plain JSON. read() gathers
 * definitions and include() loads the files that documents name, each calling the other, and this
 * must be done before expand() looks names up. expandObject(), expandChildren() and instantiate()
 * recurse into one another and share the error list, the counters and the stack of open templates.
 * instantiate() lays a copy's keys and overrides over the template with layOver(), then resolves
 * "~/" ids. A fault goes to the caller's error list and the work goes on, so one pass can report
 * several.
 */
#include "platform/data/templates.h"

#include "platform/core/paths.h"

#include <fstream>
#include <sstream>

namespace ts {
namespace {

// include() reports any other top-level key; "comment" is accepted but nothing here reads it.
const std::set<std::string> kTemplateFileKeys = {"comment", "include", "templates", "materials"};

// A missing name, a name that is not a string and an empty name all give "", which callers treat
// as unnamed.
std::string nameOf(const Json& j) {
    return j.is_object() && j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "";
}

// Every string "~/x" in the tree becomes "<prefix>x". `steps` counts the values visited.
void prefixLocalIds(Json& v, const std::string& prefix, size_t& steps) {
    // The pointers stay good during the walk because only strings are replaced; no array or object
    // changes size.
    std::vector<Json*> todo{&v};
    while (!todo.empty()) {
        Json* j = todo.back();
        todo.pop_back();
        ++steps;
        if (j->is_string()) {
            const auto& s = j->get_ref<const std::string&>();
            // The new string is complete before *j is assigned, so `s`, which refers into *j, is
            // still valid while read. With prefix "pause/", "~/label" becomes "pause/label".
            if (s.rfind("~/", 0) == 0) *j = prefix + s.substr(2);
        } else if (j->is_structured()) {
            // Iterating an object gives its values, so keys that start with "~/" are left alone.
            for (auto& child : *j) todo.push_back(&child);
        }
    }
}

// Stops at the first local id, so `steps` grows only by the values visited up to there.
bool usesLocalIds(const Json& v, size_t* steps = nullptr) {
    std::vector<const Json*> todo{&v};
    while (!todo.empty()) {
        const Json* j = todo.back();
        todo.pop_back();
        if (steps) ++*steps;
        if (j->is_string() && j->get_ref<const std::string&>().rfind("~/", 0) == 0) return true;
        if (j->is_structured())
            for (auto& child : *j) todo.push_back(&child);
    }
    return false;
}

// Whether any value of an object, its children aside, holds a local id (anything else: whole).
bool ownLocalIds(const Json& o) {
    if (!o.is_object()) return usesLocalIds(o);
    // Children are left out because expandChildren() reports on them; scanning them here would
    // walk the same subtree again at every level.
    for (auto& [key, v] : o.items())
        if (key != "children" && usesLocalIds(v)) return true;
    return false;
}

}  // namespace

// A lone scalar has depth 1 and {"a": [1]} has depth 3. The result is the true maximum only while
// it is within `limit`; past it the walk stops at the first value found too deep.
int jsonDepth(const Json& v, int limit, std::string* deepest) {
    struct Frame {
        const Json* j;
        int depth;
        std::string path;
    };
    std::vector<Frame> todo{{&v, 1, ""}};
    int most = 0;
    while (!todo.empty()) {
        Frame f = std::move(todo.back());
        todo.pop_back();
        most = std::max(most, f.depth);
        if (f.depth > limit) {
            if (deepest) *deepest = f.path.empty() ? "/" : f.path;
            return f.depth;
        }
        if (!f.j->is_structured()) continue;
        std::string path = f.path;
        // Only named objects add to the path, so array positions and unnamed levels do not show in
        // it.
        if (const std::string n = nameOf(*f.j); !n.empty()) path += "/" + n;
        for (auto& child : *f.j) todo.push_back({&child, f.depth + 1, path});
    }
    return most;
}

// Changes `base` in place; whatever the patch does not mention stays as it was.
void layOver(Json& base, const Json& patch, const std::string& where, std::vector<std::string>& errors) {
    if (!patch.is_object()) {
        errors.push_back(where + ": expected an object to lay over it, got " + jsonTypeName(patch));
        return;
    }
    if (!base.is_object()) return;
    for (auto& [key, value] : patch.items()) {
        if (key == "components") {
            if (!value.is_array()) {
                errors.push_back(where + ": \"components\" must be an array");
                continue;
            }
            if (!base.contains("components")) base["components"] = Json::array();
            Json& have = base["components"];
            if (!have.is_array()) continue;  // the builder reports it
            // Counts the patch's components by type, to pair the n-th of a type with the n-th in
            // the base.
            std::map<std::string, int> seen;
            for (auto& c : value) {
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                    have.push_back(c);  // the builder reports what is wrong with it
                    continue;
                }
                const std::string type = c["type"].get<std::string>();
                int nth = seen[type]++;
                Json* match = nullptr;
                // `nth` drops only on entries of the same type, as && stops before it for others.
                // For the patch's second "Text" it starts at 1, the first "Text" lowers it to 0
                // and the second matches. If the base had only one, the second is appended.
                for (auto& h : have)
                    if (h.is_object() && h.contains("type") && h["type"] == type && nth-- == 0) {
                        match = &h;
                        break;
                    }
                if (!match) {
                    have.push_back(c);
                    continue;
                }
                // Merging stops at the field: an array such as "anchorMin" is replaced whole, not
                // element by element.
                for (auto& [field, fv] : c.items()) (*match)[field] = fv;
            }
        } else if (key == "children") {
            if (!value.is_array()) {
                errors.push_back(where + ": \"children\" must be an array");
                continue;
            }
            if (!base.contains("children")) base["children"] = Json::array();
            if (!base["children"].is_array()) continue;
            // Appended even when a child of that name exists; an override path then finds the
            // earlier one.
            for (auto& c : value) base["children"].push_back(c);
        } else {
            base[key] = value;  // plain keys replace; unknown keys are the builder's to report
        }
    }
}

// A material defined by several files appears once here, while materials_ keeps each definition in
// order.
std::set<std::string> SceneTemplates::materialNames() const {
    std::set<std::string> out;
    for (auto& [name, def] : materials_) out.insert(name);
    return out;
}

// Includes are read before the document's own templates, so when both define a name, the included
// one is kept and the document's is reported.
void SceneTemplates::read(const Json& doc, const std::string& file, std::vector<std::string>& errors) {
    if (doc.contains("include")) {
        const Json& inc = doc["include"];
        if (!inc.is_array()) {
            errors.push_back(file + ": \"include\" must be an array of template file names");
        } else {
            for (auto& n : inc) {
                if (!n.is_string()) {
                    errors.push_back(file + ": \"include\" holds " + jsonTypeName(n) + ", not a file name");
                    continue;
                }
                include(n.get<std::string>(), file, errors);
            }
        }
    }
    if (!doc.contains("templates")) return;
    const Json& defs = doc["templates"];
    if (!defs.is_object()) {
        errors.push_back(file + ": \"templates\" must be an object of named object trees");
        return;
    }
    for (auto& [name, tree] : defs.items()) {
        if (!tree.is_object()) {
            errors.push_back(file + ": template '" + name + "': expected an object, got " +
                             jsonTypeName(tree));
            continue;
        }
        // emplace() leaves an existing entry alone and returns it, so the first definition wins
        // and the message can name its file.
        auto [it, fresh] = defs_.emplace(name, Def{tree, file});
        if (!fresh)
            errors.push_back(file + ": template '" + name + "' is already defined in " + it->second.file);
    }
}

void SceneTemplates::include(const std::string& name, const std::string& from,
                             std::vector<std::string>& errors) {
    // Names only: an include never reaches outside the templates folder.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name[0] == '.') {
        errors.push_back(from + ": include '" + name + "' must be a plain file name in the templates folder");
        return;
    }
    // The name is recorded before the file is opened, so a file that fails is also reported only
    // once.
    if (!included_.insert(name).second) return;  // each file once, which also ends include cycles
    const auto path = folder_ / (name + ".json");
    const std::string file = "templates/" + name + ".json";
    std::string text;
    if (auto read = readWholeFile(path)) {
        text = std::move(*read);
    } else {
        errors.push_back(from + ": include '" + name + "': cannot open " + file);
        return;
    }
    // The last two arguments turn exceptions off and allow comments; bad text comes back as a
    // discarded value instead.
    Json doc = Json::parse(text, nullptr, false, true);
    if (doc.is_discarded()) {
        errors.push_back(file + ": not valid JSON");
        return;
    }
    std::string deepest;
    if (jsonDepth(doc, kMaxDataDepth, &deepest) > kMaxDataDepth) {
        errors.push_back(file + ": " + deepest + ": nested more than " + std::to_string(kMaxDataDepth) +
                         " levels deep");
        doc.clear();
        return;
    }
    if (!doc.is_object()) {
        errors.push_back(file + ": expected a JSON object at the top");
        return;
    }
    for (auto& [key, v] : doc.items())
        if (!kTemplateFileKeys.count(key)) errors.push_back(file + ": unknown top-level key \"" + key + "\"");
    // Added before read() follows this file's own includes, so its materials come ahead of theirs.
    if (doc.contains("materials")) {
        if (!doc["materials"].is_object())
            errors.push_back(file + ": \"materials\" must be an object");
        else
            for (auto& [m, def] : doc["materials"].items()) materials_.emplace_back(m, def);
    }
    read(doc, file, errors);
}

Json SceneTemplates::expand(const Json& objects, const std::string& file, std::vector<std::string>& errors) {
    // The state of one run is reset here, while the definitions stay. errors_ points at the
    // caller's list, so it is set only for the length of this call.
    file_ = file;
    errors_ = &errors;
    objects_ = 0;
    localIdSteps_ = 0;
    Json out = Json::array();
    // Needed only as an argument: no outer copy exists at this level to resolve what is still
    // local.
    bool local = false;
    for (size_t i = 0; i < objects.size(); ++i) {
        const bool within = localIdSteps_ <= kMaxLocalIdSteps;
        out.push_back(expandObject(objects[i], "", i, 0, local));
        // Named at the tree it happens in: the copy where the bound is passed is an accident of order.
        if (within && localIdSteps_ > kMaxLocalIdSteps) {
            const std::string n = nameOf(objects[i]);
            errors.push_back(file + ": /" +
                             (n.empty() ? std::string("[").append(std::to_string(i)).append("]") : n) +
                             ": ids of their own (\"~/...\") nested too deep to resolve; give the copies "
                             "plain ids");
        }
    }
    errors_ = nullptr;
    return out;
}

// `local` is only ever raised, never cleared, so one flag can gather the answer over many
// siblings.
Json SceneTemplates::expandObject(const Json& j, const std::string& parentPath, size_t index, int depth,
                                  bool& local) {
    if (!j.is_object()) {
        local = local || usesLocalIds(j);
        return j;  // the builder reports it with its place
    }
    const std::string n = nameOf(j);
    const std::string path =
        parentPath + "/" + (n.empty() ? std::string("[").append(std::to_string(index)).append("]") : n);
    // Objects inside a template are counted again for each copy. The count keeps rising past the
    // limit, so only the first object over it is reported and the rest come back empty.
    if (++objects_ > kMaxSceneObjects) {
        if (objects_ == kMaxSceneObjects + 1)
            errors_->push_back(file_ + ": " + path + ": more than " + std::to_string(kMaxSceneObjects) +
                               " objects in the scene");
        return Json::object();
    }
    if (depth > kMaxDataDepth) {
        errors_->push_back(file_ + ": " + path + ": objects nested more than " +
                           std::to_string(kMaxDataDepth) + " levels deep");
        return Json::object();
    }
    if (j.contains("template")) return instantiate(j, path, depth, local);
    // Copied without its children, which come back expanded: copying whole subtrees at every level
    // would cost the tree's size times its depth.
    Json o = Json::object();
    for (auto& [key, v] : j.items())
        if (key != "children") o[key] = v;
    local = local || ownLocalIds(j);
    if (j.contains("children")) o["children"] = expandChildren(j["children"], path, depth + 1, local);
    return o;
}

Json SceneTemplates::expandChildren(const Json& children, const std::string& path, int depth, bool& local) {
    if (!children.is_array()) {
        local = local || usesLocalIds(children);
        return children;  // the builder reports it
    }
    Json kids = Json::array();
    for (size_t i = 0; i < children.size(); ++i)
        kids.push_back(expandObject(children[i], path, i, depth, local));
    return kids;
}

// The order matters: the template is expanded, the copy's own keys are laid over it, then the
// overrides, and ids are resolved last so that those added by any of these steps get the prefix
// too.
Json SceneTemplates::instantiate(const Json& j, const std::string& path, int depth, bool& local) {
    const std::string where = file_ + ": " + path;
    if (!j["template"].is_string()) {
        errors_->push_back(where + ": \"template\" must be a template name, got " +
                           jsonTypeName(j["template"]));
        return Json::object();
    }
    const std::string name = j["template"].get<std::string>();
    // A template whose tree is itself a copy of another template recurses once per link.
    if (depth > kMaxDataDepth) {
        errors_->push_back(where + ": templates built on templates more than " +
                           std::to_string(kMaxDataDepth) + " levels deep");
        return Json::object();
    }
    auto it = defs_.find(name);
    if (it == defs_.end()) {
        errors_->push_back(where + ": unknown template '" + name + "'");
        return Json::object();
    }
    // stack_ holds the templates whose trees are being expanded. If A holds B and B holds A, the
    // message shows "A -> B -> A".
    for (auto& s : stack_)
        if (s == name) {
            std::string chain;
            for (auto& t : stack_) chain += t + " -> ";
            errors_->push_back(where + ": templates use each other in a cycle: " + chain + name);
            return Json::object();
        }
    stack_.push_back(name);
    // The template's own instances are expanded inside it, children and all. `mine` tells whether
    // any part of the copy may hold local ids, so trees without them are never walked for them.
    bool mine = false;
    // Works on a copy, so the definition is unchanged for the next instance.
    Json base = it->second.tree;
    if (base.contains("template")) {
        base = instantiate(base, path, depth + 1, mine);
    } else {
        mine = ownLocalIds(base);
        if (base.contains("children"))
            base["children"] = expandChildren(base["children"], path, depth + 1, mine);
    }
    // Popped before the copy's own children are expanded, so a copy may have another copy of the
    // same template as its child without counting as a cycle.
    stack_.pop_back();

    // What the copy adds is expanded before it is laid over, so the copy comes back whole and
    // nothing is walked twice.
    Json patch = Json::object();
    for (auto& [key, v] : j.items())
        if (key != "template" && key != "overrides" && key != "children") patch[key] = v;
    mine = mine || ownLocalIds(patch);
    if (j.contains("children")) patch["children"] = expandChildren(j["children"], path, depth + 1, mine);
    const Json overrides = j.contains("overrides") ? j["overrides"] : Json();
    layOver(base, patch, where, *errors_);
    if (!overrides.is_null()) {
        if (!overrides.is_object()) {
            errors_->push_back(where + ": \"overrides\" must be an object of child paths");
        } else {
            for (auto& [target, over] : overrides.items()) {
                // For "Panel/Label" the first pass finds child "Panel" and leaves "Label", the
                // second finds "Label" and leaves nothing, with `below` at 2. Children the copy
                // added are already in `base`, so they can be reached too.
                Json* node = &base;
                std::string rest = target;
                int below = 0;
                while (node && !rest.empty()) {
                    ++below;
                    const size_t slash = rest.find('/');
                    const std::string part = rest.substr(0, slash);
                    rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
                    Json* next = nullptr;
                    if (node->contains("children") && (*node)["children"].is_array())
                        for (auto& c : (*node)["children"])
                            if (nameOf(c) == part) {
                                next = &c;
                                break;
                            }
                    node = next;
                }
                // An empty path would leave `node` at the copy itself, so it is refused like a
                // path that finds nothing.
                if (!node || target.empty()) {
                    errors_->push_back(where + ": override '" + target + "' matches no object of template '" +
                                       name + "'");
                    continue;
                }
                // Children in an override may be template instances, and layOver() appends them as
                // they are, so they are expanded first. The depth includes the levels walked down
                // to the target.
                Json added = over;
                mine = mine || ownLocalIds(over);
                if (added.is_object() && added.contains("children"))
                    added["children"] =
                        expandChildren(over["children"], path + "/" + target, depth + below + 1, mine);
                layOver(*node, added, where + ": override '" + target + "'", *errors_);
            }
        }
    }
    if (!mine) return base;
    // Copies whose ids stay local are rewritten again by every copy around them: the work grows with
    // the tree times its depth, so it is bounded like the number of objects.
    if (localIdSteps_ > kMaxLocalIdSteps) return Json::object();  // expand() reports it
    // `mine` only says local ids are possible, since a patch may have replaced them, so the tree
    // is searched before the missing "id" is reported.
    if (!base.contains("id") || !base["id"].is_string()) {
        if (usesLocalIds(base, &localIdSteps_)) {
            errors_->push_back(where + ": template '" + name +
                               "' has ids of its own (\"~/...\"), so this copy needs an \"id\"");
            local = true;
        }
    } else {
        // Saved because the walk would rewrite it as well: "~/a" would become "~/a/a".
        const Json id = base["id"];
        prefixLocalIds(base, id.get<std::string>() + "/", localIdSteps_);
        base["id"] = id;  // the copy's own id may itself be local to an outer template
        // With id "~/a", "~/b" has become "~/a/b", which is still local; an outer copy with id
        // "pause" then makes it "pause/a/b".
        local = local || id.get<std::string>().rfind("~/", 0) == 0;
    }
    return base;
}

}  // namespace ts
