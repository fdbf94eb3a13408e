#pragma once
// Scenes as JSON files in data/scenes/<name>.json. A scene that has any error is refused whole:
// every error is reported with file, object path and field, and nothing of it runs.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/reflect.h"

namespace ts {

struct SceneLoadResult {
    std::unique_ptr<Scene> scene;
    std::vector<std::string> errors;  // empty when the scene loaded
    std::string message() const;      // all errors, one per line
};

// A named section of a scene file that game code turns into ordinary objects before the scene is
// built (compact level descriptions, for example). It returns the objects to append, and reports
// what is wrong through `errors` ("what", without the file name); any error refuses the scene.
using SceneSectionExpander = std::function<Json(const Json& section, std::vector<std::string>& errors)>;
void registerSceneSection(const std::string& name, SceneSectionExpander expander);

// Builds a scene from already parsed JSON; `file` is used in messages.
SceneLoadResult buildScene(const Json& doc, const std::string& file, const std::string& name);
SceneLoadResult loadSceneText(const std::string& text, const std::string& file, const std::string& name);
SceneLoadResult loadSceneFile(const std::filesystem::path& path, const std::string& name);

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
