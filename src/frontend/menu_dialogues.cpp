/*
 * Slides the main menu's buttons in and runs its pop-up windows for leaving, rating, the player's
 * name and first-level help. The components act from Start, OnEnable or a key release, and their
 * other methods are registered by name at the end. Preferences carry the state between starts: the
 * stored level decides on rating and help, the stored name on whether the player is asked. In the
 * button animation `away` and the tween handles must agree, since an offset may be applied only
 * once.
 */
#include "frontend/menu_dialogues.h"

#include "ads/ad_service.h"
#include "frontend/outside_addresses.h"
#include "frontend/selection_manager.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"
#include "platform/data/reflect.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"
#include "widgets/dialogue.h"

namespace ts {

namespace {

void showDialogueOn(const Ref<SceneObject>& o) {
    if (SceneObject* window = o.get())
        if (auto* d = window->GetComponent<Dialogue>()) d->ShowDialogue();
}

// Each button's way off its place, in the order of the fields: axis (0 x, 1 y), offset, and how long
// its slide back waits.
struct Slide {
    int axis;
    float offset;
    float delay;
};
// Rows are matched to buttons by index, so a new order here needs the same order in `button()`.
// The last slide waits 0.6 s and runs 0.3 s, so the whole entrance takes 0.9 s.
constexpr std::array<Slide, 4> kSlides = {{
    {0, 500.0f, 0.0f},   // play
    {1, 300.0f, 0.2f},   // settings
    {1, -300.0f, 0.4f},  // garage
    {0, -500.0f, 0.6f},  // more games
}};
constexpr float kSlideTime = 0.3f;

}  // namespace

// ---- main menu buttons --------------------------------------------------------------------------

SceneObject* MainMenuAnimation::button(int i) const {
    const Ref<SceneObject>* refs[kButtons] = {&playButton, &settingButton, &garageButton, &moreGamesButton};
    return refs[i]->get();
}

void MainMenuAnimation::OnEnable() {
    ts::ads().showBanner(AdPosition::Top, AdSize::IabBanner);
    SetDefault();
    ShowAnimation();
}

// Both SetDefault and ShowAnimation begin here, so no old tween is left moving a button when a new
// offset is added to its position.
void MainMenuAnimation::finishSlides() {
    auto& tweens = scene().tweens();
    for (TweenHandle& h : state_->slides) {
        // Completing runs the slide's end, which marks its button home.
        if (tweens.isActive(h)) tweens.kill(h, true);
        h = {};
    }
}

// The `away` flag keeps the offset from being added twice: a play button at x = 100 goes to 600,
// and a second call leaves it there instead of moving it to 1100.
void MainMenuAnimation::park(int i) {
    SceneObject* b = button(i);
    if (!b || state_->away[i]) return;
    glm::vec3 p = b->localPosition();
    p[kSlides[i].axis] += kSlides[i].offset;
    b->setLocalPosition(p);
    state_->away[i] = true;
}

void MainMenuAnimation::SetDefault() {
    // A showing left before its buttons arrived would otherwise add its offsets to theirs.
    finishSlides();
    for (int i = 0; i < kButtons; ++i) park(i);
}

void MainMenuAnimation::ShowAnimation() {
    finishSlides();
    auto& tweens = scene().tweens();
    for (int i = 0; i < kButtons; ++i) {
        SceneObject* b = button(i);
        if (!b) continue;
        park(i);
        const Slide& s = kSlides[i];
        // The slide is relative, so it takes back just what `park` added: from x = 600 by -500 to
        // 100. The resting place is not stored, which is why a slide has to be completed, not
        // merely stopped.
        TweenBuilder slide = s.axis == 0 ? tweens.moveLocalX(*b, -s.offset, kSlideTime)
                                         : tweens.moveLocalY(*b, -s.offset, kSlideTime);
        // The callback holds a Ref and checks it, as the component may be gone when the slide
        // ends. Clearing `away` lets the next showing park the button again.
        state_->slides[i] = slide.relative()
                                .ease(Ease::Linear)
                                .delay(s.delay)
                                .onComplete([self = Ref<MainMenuAnimation>(this), i] {
                                    if (MainMenuAnimation* m = self.get()) m->state_->away[i] = false;
                                });
    }
}

// ---- exit ---------------------------------------------------------------------------------------

void ExitDialogue::Update() {
    if (Engine::current().input().GetKeyUp(Key::Escape)) ShowExitDialogue();
}

void ExitDialogue::ShowExitDialogue() {
    setActive(Dialogue, true);
}

void ExitDialogue::HideExitDialogue() {
    setActive(Dialogue, false);
}

void ExitDialogue::Exit() {
    app().Quit();
}

void ExitDialogue::No() {
    // Only this way out hides the banner; HideExitDialogue called by itself leaves it as it is.
    ts::ads().hideRectangleBanner();
    HideExitDialogue();
}

// ---- rate us ------------------------------------------------------------------------------------

void RateUsDialogue::Start() {
    // A missing preference counts as 0, so a new player is not asked. Level 3 is still too early;
    // 4 is the first that asks.
    if (prefs().getInt(keys::Level, 0) > 3 && prefs().getInt(keys::RateUs, 0) == 0) ShowRateUsDialogue();
}

void RateUsDialogue::ShowRateUsDialogue() {
    setActive(dialogue, true);
}

void RateUsDialogue::HideRateUsDialogue() {
    setActive(dialogue, false);
}

void RateUsDialogue::RateUS() {
    app().OpenURL(addresses::StorePage);
    // Any value other than 0 ends the asking at Start. NotNow stores nothing, so the window
    // returns at the next start.
    prefs().setInt(keys::RateUs, 1);
}

void RateUsDialogue::NotNow() {
    HideRateUsDialogue();
}

void RateUsDialogue::ShowPrivacyPolicy() {
    app().OpenURL(addresses::PrivacyPolicy);
}

void RateUsDialogue::ShowMoreGames() {
    app().OpenURL(addresses::DeveloperPage);
}

// ---- player name --------------------------------------------------------------------------------

std::string PlayerName::cleanName(const std::string& raw) {
    // Walks `raw` one UTF-8 sequence at a time, so the cut at the limit does not split a
    // character. " Ann\tB " becomes "AnnB": the leading space and the tab are skipped, the
    // trailing space is removed at the end.
    std::string out;
    int characters = 0;
    for (size_t i = 0; i < raw.size() && characters < kMaxLength;) {
        const auto lead = static_cast<unsigned char>(raw[i]);
        // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
        // byte such as 0xA9 matches no case and gets 0, which marks it invalid.
        size_t len = lead < 0x80           ? 1
                     : (lead >> 5) == 0x6  ? 2
                     : (lead >> 4) == 0xE  ? 3
                     : (lead >> 3) == 0x1E ? 4
                                           : 0;
        // The length check comes first, as it keeps the loop below from reading past the end when
        // the last sequence is cut off.
        bool valid = len > 0 && i + len <= raw.size();
        for (size_t k = 1; valid && k < len; ++k)
            valid = (static_cast<unsigned char>(raw[i + k]) & 0xC0) == 0x80;
        if (!valid) {  // a stray byte, dropped on its own
            // One byte, not `len`: after a broken 0xC3 followed by "A", the "A" is still kept.
            ++i;
            continue;
        }
        // Tabs, line breaks and other control characters would break the line the name is shown on.
        const bool control = len == 1 && (lead < 0x20 || lead == 0x7F);
        // Only kept characters count towards the limit, so leading spaces use up none of it;
        // spaces inside the name stay.
        if (!control && !(lead == ' ' && out.empty())) {
            out.append(raw, i, len);
            ++characters;
        }
        i += len;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

void PlayerName::Start() {
    // The choice follows what was stored before the default is written, so the first start asks.
    const std::string stored = cleanName(prefs().getString(keys::PlayerName, ""));
    if (stored.empty()) {
        // Storing the default means the question comes once: the next start finds a usable name,
        // even if the player typed nothing.
        prefs().setString(keys::PlayerName, kDefaultName);
        // The field stays empty: typing into a default would give "TovaniSam".
        if (Text* t = playerNameText.get()) t->text = kDefaultName;
        showDialogueOn(PlayerNameDialogue);
        // Typing goes to the name at once; Return enters it (the field's end of editing).
        if (InputField* f = nameInputField.get()) scene().system<UiSystem>().focus(*f);
    } else {
        show(stored);
        setActive(PlayerNameDialogue, false);
    }
}

void PlayerName::show(const std::string& name) {
    if (Text* t = playerNameText.get()) t->text = name;
    if (InputField* f = nameInputField.get()) f->setText(name);
}

void PlayerName::EnterName() {
    InputField* field = nameInputField.get();
    const std::string name = field ? cleanName(field->text) : "";
    if (name.empty()) return;
    prefs().setString(keys::PlayerName, name);
    show(name);
    if (SceneObject* window = PlayerNameDialogue.get())
        if (auto* d = window->GetComponent<Dialogue>(); d && window->activeSelf()) d->HideDialogue();
}

// ---- other games, help --------------------------------------------------------------------------

void NewGame::Start() {
    *m_Button = GetComponent<Button>();
    if (Button* b = m_Button->get())
        b->onClick.AddListener([self = Ref<NewGame>(this)] {
            if (NewGame* n = self.get()) n->ShowNewGame();
        });
}

void NewGame::ShowNewGame() {
    app().OpenURL(addresses::NewGame);
}

void HelpDialogue::Start() {
    // Exactly 1: an unset level reads as 0 and opens nothing.
    if (prefs().getInt(keys::Level, 0) == 1) showDialogueOn(dialogue);
}

// ---- registration -------------------------------------------------------------------------------

void registerMenuDialogueComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<MainMenuAnimation>("MainMenuAnimation")
        .field("playButton", &MainMenuAnimation::playButton)
        .field("settingButton", &MainMenuAnimation::settingButton)
        .field("garageButton", &MainMenuAnimation::garageButton)
        .field("moreGamesButton", &MainMenuAnimation::moreGamesButton)
        .field("selectionManager", &MainMenuAnimation::selectionManager)
        .method("SetDefault", &MainMenuAnimation::SetDefault)
        .method("ShowAnimation", &MainMenuAnimation::ShowAnimation)
        .method("HideAnimation", &MainMenuAnimation::HideAnimation);
    reg.add<ExitDialogue>("ExitDialogue")
        .field("Dialogue", &ExitDialogue::Dialogue)
        .method("ShowExitDialogue", &ExitDialogue::ShowExitDialogue)
        .method("HideExitDialogue", &ExitDialogue::HideExitDialogue)
        .method("Exit", &ExitDialogue::Exit)
        .method("No", &ExitDialogue::No);
    reg.add<RateUsDialogue>("RateUsDialogue")
        .field("dialogue", &RateUsDialogue::dialogue)
        .method("ShowRateUsDialogue", &RateUsDialogue::ShowRateUsDialogue)
        .method("HideRateUsDialogue", &RateUsDialogue::HideRateUsDialogue)
        .method("RateUS", &RateUsDialogue::RateUS)
        .method("NotNow", &RateUsDialogue::NotNow)
        .method("ShowPrivacyPolicy", &RateUsDialogue::ShowPrivacyPolicy)
        .method("ShowMoreGames", &RateUsDialogue::ShowMoreGames);
    reg.add<PlayerName>("PlayerName")
        .field("playerNameText", &PlayerName::playerNameText)
        .field("PlayerNameDialogue", &PlayerName::PlayerNameDialogue)
        .field("nameInputField", &PlayerName::nameInputField)
        .method("EnterName", &PlayerName::EnterName);
    reg.add<NewGame>("NewGame").method("ShowNewGame", &NewGame::ShowNewGame);
    reg.add<HelpDialogue>("HelpDialogue").field("dialogue", &HelpDialogue::dialogue);
}

}  // namespace ts
