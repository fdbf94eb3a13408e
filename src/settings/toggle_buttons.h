#pragma once
// Two small buttons of the settings screens: one that steps its picture through a list, and a row of
// buttons where the pressed one hides and the others show.
#include <string>
#include <vector>

#include "platform/core/object.h"

namespace ts {

void setArrayActive(const std::vector<Ref<SceneObject>>& objects, bool active);

class ToggleButton : public Component {
  public:
    std::vector<std::string> toggleImages;  // sprites, shown in turn on the image of this object

    int toggleCount() const { return ToggleCount; }
    void ToggleImage();
    void setArrayTrue(const std::vector<Ref<SceneObject>>& objects) { setArrayActive(objects, true); }
    void setArrayFalse(const std::vector<Ref<SceneObject>>& objects) { setArrayActive(objects, false); }

  private:
    int ToggleCount = 0;
};

class ToggleButtons : public Component {
  public:
    std::vector<Ref<SceneObject>> Buttons;

    void Toggle(SceneObject* button);
    // The form scene events use: the pressed button by name, one of `Buttons` first, else any object
    // of the scene.
    void ToggleNamed(const std::string& button);
    void setArrayTrue(const std::vector<Ref<SceneObject>>& objects) { setArrayActive(objects, true); }
    void setArrayFalse(const std::vector<Ref<SceneObject>>& objects) { setArrayActive(objects, false); }
};

void registerToggleButtonComponents();

}  // namespace ts
