#pragma once
// The menus' small pop-ups and the main menu's slide-in buttons: the exit dialogue, rate us, the
// first-level help, the player's name and the link to another game. (`ExitGame`, the main menu's
// escape press, is in main_menu.h.)
#include <array>
#include <string>

#include "platform/core/not_copied.h"
#include "platform/core/object.h"
#include "platform/core/tween.h"
#include "platform/ui/ui.h"

namespace ts {

class SelectionManager;

// On the main-menu panel: each showing asks for the top banner, throws the four buttons off their
// places and slides them back one after another, 0.2 s apart. A showing cut short is finished first,
// so a button always comes to rest where the data put it.
class MainMenuAnimation : public Component {
  public:
    Ref<SceneObject> playButton;
    Ref<SceneObject> settingButton;
    Ref<SceneObject> garageButton;
    Ref<SceneObject> moreGamesButton;
    Ref<SelectionManager> selectionManager;  // not used by any operation

    void OnEnable() override;

    // Moves each button off its place at once; a button already off stays where it is.
    void SetDefault();
    // Slides each button back by its offset; one still at home is moved off first.
    void ShowAnimation();
    void HideAnimation() {}

  private:
    static constexpr int kButtons = 4;
    SceneObject* button(int i) const;
    // Moves button i off its place unless it is off already.
    void park(int i);
    // Jumps every slide still running to its end.
    void finishSlides();
    struct State {
        std::array<TweenHandle, kButtons> slides{};
        std::array<bool, kButtons> away{};
    };
    NotCopied<State> state_;
};

// The exit window itself, opened on the release of escape.
class ExitDialogue : public Component {
  public:
    Ref<SceneObject> Dialogue;  // the window, activated and deactivated as it is

    void Update() override;

    void ShowExitDialogue();
    void HideExitDialogue();
    void Exit();
    // Hides the rectangle banner shown with the window, then the window.
    void No();
};

// Asks a player past the third level to rate the game, at every start of its scene until they do.
class RateUsDialogue : public Component {
  public:
    Ref<SceneObject> dialogue;

    void Start() override;

    void ShowRateUsDialogue();
    void HideRateUsDialogue();
    // Opens the store page and remembers the player rated; the window stays open.
    void RateUS();
    void NotNow();
    void ShowPrivacyPolicy();
    void ShowMoreGames();
};

// The player's name. The first start (no usable name stored) stores the default name and asks for
// one; later starts show the stored name. A name is trimmed, loses control characters and is cut
// to `kMaxLength` characters.
class PlayerName : public Component {
  public:
    static constexpr const char* kDefaultName = "Tovani";
    static constexpr int kMaxLength = 16;  // characters, not bytes

    Ref<Text> playerNameText;
    Ref<SceneObject> PlayerNameDialogue;  // carries a Dialogue
    Ref<InputField> nameInputField;

    void Start() override;

    // Stores the typed name and shows it; a blank name is ignored and the dialogue stays open.
    void EnterName();

    // What is kept of `raw` as a name: whole UTF-8 sequences without control characters, outer
    // spaces trimmed, at most kMaxLength characters. Empty when nothing usable is left.
    static std::string cleanName(const std::string& raw);

  private:
    void show(const std::string& name);
};

// Opens another game's store page from the button on its own object.
class NewGame : public Component {
  public:
    void Start() override;
    void ShowNewGame();

  private:
    NotCopied<Ref<Button>> m_Button;
};

// Opens the how-to-play dialogue when the last chosen level is the first.
class HelpDialogue : public Component {
  public:
    Ref<SceneObject> dialogue;  // carries a Dialogue

    void Start() override;
};

void registerMenuDialogueComponents();

}  // namespace ts
