#pragma once
// The "Keys" panel of the settings: one row per driving action showing its keys and pad control.
// A row's button listens for the next key or pad control and binds it to that action (taking it
// away from any other); Escape cancels. Each change is stored under "Bindings" and applied at once.
#include <vector>

#include "platform/core/object.h"
#include "platform/input/bindings.h"
#include "platform/ui/ui.h"

namespace ts {

class KeyBindingsPanel : public Component {
  public:
    Ref<SceneObject> window;
    std::vector<Ref<Text>> rows;  // one per action, in the order of Action
    Ref<Text> prompt;

    void OnEnable() override { Refresh(); }
    void Update() override;

    void Show();
    void Hide();
    // Waits for a key or pad control for the action numbered `action` (the order of Action).
    void Listen(int action);
    void Cancel();
    void ResetDefaults();
    void Refresh();

    bool listening() const { return listening_ >= 0; }

  private:
    void store(const Bindings& b);
    int listening_ = -1;
};

void registerKeyBindingComponents();

}  // namespace ts
