#pragma once
// Scenes as JSON files in data/scenes/<name>.json. A scene that has any error is refused whole:
// every error is reported with file, object path and field, and nothing of it runs.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/data/reflect.h"

namespace ts {

struct SceneLoadResult {
    std::unique_ptr<Scene> scene;
    std::vector<std::string> errors;  // empty when the scene loaded
    std::string message() const;      // all errors, one per line
};

// A named section of a scene file that game code turns into ordinary objects before the scene is
// built (compact level descriptions, for example). It returns the objects to append, or
// {"objects": [...], "patches": {"<id>": object}} to also fill fields of objects elsewhere in the
// file (laid over them as templates are; a field the object sets itself is an error). It reports
// what is wrong through `errors` ("what", without the file name); any error refuses the scene.
using SceneSectionExpander = std::function<Json(const Json& section, std::vector<std::string>& errors)>;
void registerSceneSection(const std::string& name, SceneSectionExpander expander);

// The plain objects a scene file stands for: sections expanded, templates laid out, section fills
// applied. `materials` (when given) gets the material definitions in the order they apply.
Json expandScene(const Json& doc, const std::string& file, const std::filesystem::path& templateFolder,
                 std::vector<std::string>& errors,
                 std::vector<std::pair<std::string, Json>>* materials = nullptr);

// Builds a scene from already parsed JSON; `file` is used in messages. Templates named by
// "include" come from `templateFolder` (empty: the game data's templates folder).
SceneLoadResult buildScene(const Json& doc, const std::string& file, const std::string& name,
                           const std::filesystem::path& templateFolder = {});
SceneLoadResult loadSceneText(const std::string& text, const std::string& file, const std::string& name,
                              const std::filesystem::path& templateFolder = {});
SceneLoadResult loadSceneFile(const std::filesystem::path& path, const std::string& name,
                              const std::filesystem::path& templateFolder = {});

// Builds plain objects (as a scene file's, expanded) under `parent` in a scene that may be running,
// for a part of a level made only when it is first needed. They wake once the whole batch is read,
// as objects made at run time do; references resolve among them only. On any error none of them
// ever runs, and the errors come back (file `where`, object path, field).
std::vector<std::string> buildObjects(Scene& scene, const Json& objects, SceneObject* parent,
                                      const std::string& where);

class JsonSceneSource : public SceneSource {
  public:
    explicit JsonSceneSource(std::filesystem::path folder) : folder_(std::move(folder)) {}
    bool exists(const std::string& name) const override;
    std::unique_ptr<Build> begin(const std::string& name) override;
    std::filesystem::path pathOf(const std::string& name) const;
    std::vector<std::string> sceneNames() const;

  private:
    std::filesystem::path folder_;
};

}  // namespace ts
