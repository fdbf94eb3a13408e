#pragma once
// Between the garage and the level selection: the difficulty, which is the play mode ("Mode"),
// the weather dialogue ("Weather"), and the buttons a watched rewarded advert releases for good.
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/ui/ui.h"

namespace ts {

class SelectionManager;

class DifficultyMode : public Component {
  public:
    enum class ModeType { easy = 0, medium = 1, hard = 2, water = 3 };

    Ref<SelectionManager> selectionManager;
    Ref<SceneObject> modeSelectionDialogue;
    Ref<Toggle> easyMode;
    Ref<Toggle> mediumMode;
    Ref<Toggle> hardMode;
    Ref<Toggle> waterMode;  // no choice reads it
    Ref<Button> selectButton;
    Ref<Button> backButton;
    Ref<SceneObject> textmode;   // lock label over medium
    Ref<SceneObject> textmode2;  // lock label over hard

    // Runs on the first showing of the panel: adverts, button wiring, the stored choice, unlocks.
    void Start() override;

    void UpdateUI();
    void SetMode();
    void Select();
    void Back();
    void ShowModeSelectionDialogue();
    void HideModeSelectionDialogue();
    void Gamelink();
    void Gamelink11();
};

// The weather dialogue.
class ModeSelection : public Component {
  public:
    Ref<SelectionManager> selectionManager;
    Ref<SceneObject> modeSelectionDialogue;
    Ref<Toggle> sunnyModeToggle;
    Ref<Toggle> nightModeToggle;
    Ref<Toggle> raingModeToggle;
    Ref<Toggle> snowModeToggle;

    void Start() override { UpdateUI(); }

    void UpdateUI();
    void SetMode();
    void Select();
    void Back();
    void ShowModeSelectionDialogue();
    void HideModeSelectionDialogue();
};

// A button kept locked until a rewarded advert has been watched to the end; `button` holds the
// guarded control and its lock overlay. Each kind remembers its unlock under its own key.
class RewardedUnlock : public Component {
  public:
    std::vector<Ref<SceneObject>> button;

    void Start() override;
    // The reward handler: true when the advert was watched to the end.
    void CompleteMethod(bool completed);

  protected:
    virtual std::string_view key() const = 0;
    // Asks for a rewarded advert; with none ready the reward never comes and the button stays locked.
    void requestReward();

  private:
    void unlock();
};

class Game_Unlockmode1 : public RewardedUnlock {
  public:
    void RewardedMode1() { requestReward(); }

  protected:
    std::string_view key() const override;
};

class Game_unlockmode2 : public RewardedUnlock {
  public:
    void RewardedMode2() { requestReward(); }

  protected:
    std::string_view key() const override;
};

class Game_unlockmode3 : public RewardedUnlock {
  public:
    void RewardedMode3() { requestReward(); }

  protected:
    std::string_view key() const override;
};

}  // namespace ts
