#pragma once
// The hub's main menu: Return or the play button moves on to the garage; escape asks whether to
// leave the game. Neither key is the menu's while a pop-up dialogue is shown over it.
#include "platform/core/not_copied.h"
#include "platform/core/object.h"

namespace ts {

class SelectionManager;

class MainMenu : public Component {
  public:
    Ref<SelectionManager> selectionManager;
    Ref<SceneObject> loading;  // may be empty

    // The balances may have changed in the garage since the menu was last shown.
    void OnEnable() override;
    // On the first frame of each showing, every counting number of the panel counts up again to the
    // value now in its text.
    void Update() override;

    void Next();
    // Rating and other games live in the menu dialogues; these buttons do nothing themselves.
    void Back() {}
    void MoreApps() {}
    void RateUs() {}

  private:
    NotCopied<bool> recount_;
};

// Escape (or the device's back button) pressed while its object is shown opens the exit dialogue.
class ExitGame : public Component {
  public:
    Ref<SceneObject> ExitDialogue;  // carries a Dialogue

    void Update() override;

    void ShowExitDialogue();
    void Exit();
};

}  // namespace ts
