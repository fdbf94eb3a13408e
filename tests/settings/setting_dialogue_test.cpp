// The settings window: what a first run shows, the sound switch silencing the scene at once, every
// stored control scheme shown and kept, the scheme chosen on closing, and the quality switch.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ads/ad_service.h"
#include "progress/preference_keys.h"
#include "settings/setting_dialogue.h"
#include "settings_scene.h"

namespace ts {
namespace {

// Both strings are entries for the objects array that load() builds, which is why start() can join
// them with a comma in either order.
const char* kSounds = R"({"template": "Scene Sounds", "id": "sounds"})";
const char* kDialogue = R"({"template": "Setting Dialogue", "id": "settings"})";

// Frames for the window to pop in (a quarter of a second) before a finger can reach its buttons.
constexpr int kPopIn = 20;

class SettingDialogueTest : public SettingsScene {
  protected:
    // The scene's sound switch first, as a scene usually has it, or after the dialogue.
    SettingDialogue& start(bool soundsFirst = true, const std::string& dialogue = kDialogue) {
        load(soundsFirst ? std::string(kSounds) + "," + dialogue : dialogue + "," + kSounds);
        // 20 frames of 1/60 s make about 0.33 s, five frames more than the quarter of a second
        // needs.
        frames(kPopIn);
        return dialog();
    }
    // Opens the window through its own method and waits out the pop-in, so a click may follow at
    // once.
    void open() {
        dialog().ShowSettingDialogue();
        frames(kPopIn);
    }
    // Looked up afresh on each call, because start() puts a new scene into the engine. A test that
    // starts several scenes must not carry a reference over from the round before.
    SettingDialogue& dialog() { return comp<SettingDialogue>("Setting Dialogue"); }
    Sounds& sounds() { return comp<Sounds>("Sounds"); }
    bool windowOpen() { return dialog().settingDialouge->activeSelf(); }
    // What the player hears: the listener, the scene's sound group and the mixer agree.
    void expectHeard(bool heard) {
        // The stored number and the switch's picture are checked apart from this. These three are
        // separate objects, so a change that silences just one or two of them is caught here. The
        // mixer's flag has the opposite sense.
        EXPECT_EQ(sounds().audioListener->enabled(), heard);
        EXPECT_EQ(sounds().allSounds->activeSelf(), heard);
        EXPECT_EQ(engine.audio().muted(), !heard);
    }
    // Gives the object names of the cards that are on, in the fixed order Steering, Tilt, Buttons,
    // whatever order they were switched in. An empty list means no card is on, and more than one
    // name means the row does not exclude.
    std::vector<std::string> schemesOn() {
        std::vector<std::string> on;
        for (Toggle* t : {dialog().Steering.get(), dialog().Tilt.get(), dialog().Buttons.get()})
            if (t->isOn) on.push_back(t->object().name());
        return on;
    }
    std::string sprite(const Ref<iButton>& b) { return b->GetComponent<Image>()->sprite; }
};

TEST_F(SettingDialogueTest, FirstRunOpensTheWindowWithSoundOnAndSteeringWhicheverStartsFirst) {
    for (bool soundsFirst : {true, false}) {
        SCOPED_TRACE(soundsFirst ? "sounds first" : "dialogue first");
        // The second round has to be a first run too, and the start in the round before stored the
        // sound setting.
        prefs().deleteAll();
        SettingDialogue& d = start(soundsFirst);
        EXPECT_TRUE(windowOpen());
        // With zarn false in the scene data the window stays shut, as
        // NoSelfOpeningWhenTheSceneSaysSo shows. Reading false here beside an open window
        // therefore means the dialogue cleared the flag as it opened itself.
        EXPECT_FALSE(d.zarn);
        EXPECT_EQ(prefs().getInt(keys::Sound, 0), 1);
        EXPECT_EQ(d.soundButton->state, "On");
        EXPECT_EQ(sprite(d.soundButton), "switch_on.png");
        expectHeard(true);
        EXPECT_EQ(schemesOn(), std::vector<std::string>{"Steering"});
        EXPECT_FALSE(prefs().hasKey(keys::Controls)) << "showing a scheme chooses none";
        // The key is written on closing, so a window that was shown but never closed leaves no
        // mark.
        EXPECT_FALSE(prefs().hasKey(keys::ShowSettingDialogue));
    }
}

TEST_F(SettingDialogueTest, ALaterStartKeepsTheStoredSoundAndStaysClosed) {
    // Sound turned off by the player stays off in the next scene (it was switched back on before).
    for (int stored : {1, 0}) {
        SCOPED_TRACE(stored);
        // Nothing but the sound setting is stored, and that is enough to make this a later start:
        // either value, 1 or 0, keeps the window from opening itself.
        prefs().setInt(keys::Sound, stored);
        SettingDialogue& d = start();
        EXPECT_FALSE(windowOpen());
        EXPECT_EQ(prefs().getInt(keys::Sound, -1), stored);
        EXPECT_EQ(d.soundButton->state, stored ? "On" : "Off");
        expectHeard(stored == 1);
    }
}

// The scene's flag stops the window but not the rest of the start: the sound default is still
// written as 1 and the switch still shows it.
TEST_F(SettingDialogueTest, NoSelfOpeningWhenTheSceneSaysSo) {
    SettingDialogue& d = start(true, R"({"template": "Setting Dialogue", "id": "settings",
        "components": [{"type": "SettingDialogue", "zarn": false}]})");
    EXPECT_FALSE(windowOpen());
    EXPECT_EQ(prefs().getInt(keys::Sound, 0), 1);
    EXPECT_EQ(d.soundButton->state, "On");
}

TEST_F(SettingDialogueTest, TheSoundSwitchAlternatesAndTheSceneFollowsAtOnce) {
    SettingDialogue& d = start();
    ASSERT_TRUE(windowOpen());
    // A first run starts at On, so the first tap must store 0. Going round twice shows that each
    // tap turns the current state over instead of setting a fixed one.
    for (int on : {0, 1, 0, 1}) {
        SCOPED_TRACE(on);
        ASSERT_TRUE(click("Sound Switch"));
        EXPECT_EQ(prefs().getInt(keys::Sound, -1), on);
        EXPECT_EQ(d.soundButton->state, on ? "On" : "Off");
        EXPECT_EQ(sprite(d.soundButton), on ? "switch_on.png" : "switch_off.png");
        expectHeard(on == 1);
    }
}

TEST_F(SettingDialogueTest, EachStoredSchemeIsShownAndKeptWhenTheWindowCloses) {
    // The scene data starts with Steering on: it must not outvote a stored scheme.
    const std::string steeringOnInData = R"({"template": "Setting Dialogue", "id": "settings",
        "overrides": {"Window/Panel/Schemes/Steering": {"components": [{"type": "Toggle", "isOn": true}]}}})";
    // Each round begins in this mode. The two unknown schemes expect it back, which shows that
    // closing left the input alone, while the Steering and Buttons rows have to move away from it.
    const MobileInputMode untouched = MobileInputMode::Tilt;
    struct Case {
        std::optional<std::string> stored;
        std::vector<std::string> shown;
        std::string kept;
        MobileInputMode mode;
    };
    // An absent key and an unknown value end differently. With no key, Steering is shown and
    // closing stores it. With "Joystick" no card is on, so closing has nothing to store and the
    // text survives. "Arrow" is rewritten as "Buttons" on closing, since that is the card it
    // lights.
    const Case cases[] = {
        {std::nullopt, {"Steering"}, "Steering", MobileInputMode::SteeringWheel},
        {"Steering", {"Steering"}, "Steering", MobileInputMode::SteeringWheel},
        {"Tilt", {"Tilt"}, "Tilt", MobileInputMode::Tilt},
        {"Buttons", {"Buttons"}, "Buttons", MobileInputMode::TouchButtons},
        // The first-run dialogues' name for the turn buttons: the same scheme.
        {"Arrow", {"Buttons"}, "Buttons", MobileInputMode::TouchButtons},
        // No scheme the window knows: none shown, and left as it is.
        {"", {}, "", untouched},
        {"Joystick", {}, "Joystick", untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("absent"));
        prefs().deleteAll();
        // A stored sound setting keeps the window from opening itself, so open() below is what
        // shows it.
        prefs().setInt(keys::Sound, 1);
        if (c.stored) prefs().setString(keys::Controls, *c.stored);
        setMobileInputMode(untouched);
        start(true, steeringOnInData);
        open();
        EXPECT_EQ(schemesOn(), c.shown);
        ASSERT_TRUE(click("Done Button"));
        EXPECT_FALSE(windowOpen());
        // The fallback "absent" tells a missing key from the stored empty string, which one of the
        // cases expects to keep.
        EXPECT_EQ(prefs().getString(keys::Controls, "absent"), c.kept);
        EXPECT_EQ(mobileInputMode(), c.mode);
        EXPECT_EQ(prefs().getInt(keys::ShowSettingDialogue, 0), 1);
    }
}

TEST_F(SettingDialogueTest, ThePickedSchemeIsStoredAndDrivesTheInputAtOnceWhenClosing) {
    struct Case {
        const char* card;
        const char* stored;
        MobileInputMode mode;
    };
    const Case cases[] = {{"Tilt", "Tilt", MobileInputMode::Tilt},
                          {"Buttons", "Buttons", MobileInputMode::TouchButtons},
                          {"Steering", "Steering", MobileInputMode::SteeringWheel}};
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        open();
        ASSERT_TRUE(click(c.card));
        EXPECT_EQ(schemesOn(), std::vector<std::string>{c.card}) << "one card of the row at a time";
        // Tapping a card changes only the row. The store and the input mode follow when the Done
        // Button closes the window.
        EXPECT_EQ(prefs().getString(keys::Controls, ""), "") << "nothing is stored before closing";
        ASSERT_TRUE(click("Done Button"));
        EXPECT_EQ(prefs().getString(keys::Controls, ""), c.stored);
        EXPECT_EQ(mobileInputMode(), c.mode);
        // Without this the next round would find this round's scheme in the store and its check
        // before closing would fail.
        prefs().deleteKey(keys::Controls);
    }
}

TEST_F(SettingDialogueTest, ClosingTakesTheFirstSchemeOnInTheOrderSteeringTiltButtons) {
    struct Case {
        bool steering, tilt, buttons;
        const char* stored;
    };
    // Taps cannot put two cards on together, so these states are set directly. With Tilt and
    // Buttons both on, Tilt is stored because it is asked first; with all three on, Steering is.
    const Case cases[] = {{false, true, true, "Tilt"},
                          {true, false, true, "Steering"},
                          {true, true, true, "Steering"},
                          {false, false, true, "Buttons"},
                          {false, false, false, "Arrow"}};  // none on: what was stored stays
    SettingDialogue& d = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // None of the three cards stores "Arrow", so finding it after closing proves that nothing
        // was written. Starting from "Buttons" could not tell the two outcomes apart in the fourth
        // case.
        prefs().setString(keys::Controls, keys::Arrow);
        prefs().deleteKey(keys::ShowSettingDialogue);
        // Set without notice so that the row does not switch the other cards off. If it did,
        // Buttons, set last, would win the first case in place of Tilt.
        d.Steering->setIsOnWithoutNotify(c.steering);
        d.Tilt->setIsOnWithoutNotify(c.tilt);
        d.Buttons->setIsOnWithoutNotify(c.buttons);
        // From the second round on the window is already closed, and the call must still store the
        // scheme and the mark that the window was seen.
        d.HideSettingDialogue();
        EXPECT_EQ(prefs().getString(keys::Controls, ""), c.stored);
        EXPECT_EQ(prefs().getInt(keys::ShowSettingDialogue, 0), 1);
    }
}

TEST_F(SettingDialogueTest, TheQualitySwitchChangesThePictureAtOnceAndIsStored) {
    SettingDialogue& d = start();
    EXPECT_EQ(d.qualityButton->state, "On") << "the game starts with the full look";
    // The full look is on at the start, so the first tap goes to 0. The store keeps the switch's 1
    // or 0, not the level's number: on is level 2 and off is level 3.
    for (int on : {0, 1, 0}) {
        SCOPED_TRACE(on);
        ASSERT_TRUE(click("Quality Switch"));
        EXPECT_EQ(prefs().getInt(keys::Quality, -1), on);
        EXPECT_EQ(qualityLevel(), on ? QualityLevel::High : QualityLevel::Low);
        EXPECT_EQ(static_cast<int>(qualityLevel()), on ? 2 : 3);
        EXPECT_EQ(sprite(d.qualityButton), on ? "switch_on.png" : "switch_off.png");
    }
}

TEST_F(SettingDialogueTest, TheAdvertsSwitchTurnsEveryAdvertOffAndOnAndIsStored) {
    prefs().setInt(keys::AdsOff, 1);  // a player who turned them off earlier
    SettingDialogue& d = start();
    EXPECT_EQ(d.adsButton->state, "Off");
    for (bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        ASSERT_TRUE(click("Adverts Switch"));
        // The key says "off" where the switch says "on", so the two run opposite ways: switching
        // adverts on stores 0.
        EXPECT_EQ(prefs().getInt(keys::AdsOff, -1), on ? 0 : 1);
        // The service itself is asked, not just the store. The fixture puts back the input mode
        // and the quality level but not this, and the last round of the list leaves adverts on.
        EXPECT_EQ(ads().off(), !on);
        EXPECT_EQ(sprite(d.adsButton), on ? "switch_on.png" : "switch_off.png");
    }
}

TEST_F(SettingDialogueTest, TheGuidanceSwitchStartsOffAndIsStoredEachWay) {
    SettingDialogue& d = start();
    EXPECT_EQ(d.guidanceButton->state, "Off");
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        ASSERT_TRUE(click("Guidance Switch"));
        EXPECT_EQ(prefs().getInt(keys::Guidance, -1), on ? 1 : 0);
        EXPECT_EQ(sprite(d.guidanceButton), on ? "switch_on.png" : "switch_off.png");
    }
    // A choice stored elsewhere (the G key in a run) shows when the window opens again.
    prefs().setInt(keys::Guidance, 1);
    // The window is still open from the first run. Showing it again reads the store anew, so the
    // switch turns to On without a tap.
    d.ShowSettingDialogue();
    EXPECT_EQ(d.guidanceButton->state, "On");
}

TEST_F(SettingDialogueTest, TheGhostChooserStartsOffAndGoesRoundBestAndPar) {
    SettingDialogue& d = start();
    ASSERT_TRUE(d.ghostText);
    EXPECT_EQ(d.ghostText->text, "Off");
    // Starting from Off, three taps go through the whole round. The last one has to store the
    // value for off, not just remove the key.
    const std::pair<std::string_view, std::string> round[] = {
        {keys::GhostBest, "Best run"}, {keys::GhostPar, "Par run"}, {keys::GhostOff, "Off"}};
    for (const auto& [stored, shown] : round) {
        SCOPED_TRACE(shown);
        ASSERT_TRUE(click("Ghost Chooser"));
        EXPECT_EQ(prefs().getString(keys::Ghost, "?"), stored);
        EXPECT_EQ(d.ghostText->text, shown);
    }
    // A value this game never stores reads as off, and the next choice is the best run.
    prefs().setString(keys::Ghost, "Sideways");
    d.ShowSettingDialogue();
    EXPECT_EQ(d.ghostText->text, "Off");
    // Because "Sideways" counts as off, this tap takes the same step as the first tap from a fresh
    // start.
    ASSERT_TRUE(click("Ghost Chooser"));
    EXPECT_EQ(prefs().getString(keys::Ghost, "?"), keys::GhostBest);
}

TEST_F(SettingDialogueTest, TheQualitySwitchShowsTheLevelThePictureHas) {
    // Nothing is stored under the quality key, so Off can only come from the level in force.
    setQualityLevel(QualityLevel::Low);
    EXPECT_EQ(start().qualityButton->state, "Off");
}

TEST_F(SettingDialogueTest, OpeningShowsWhatAnotherDialogueStoredMeanwhile) {
    SettingDialogue& d = start();
    // Written behind the open window's back, as another dialogue would do it.
    prefs().setString(keys::Controls, keys::Tilt);
    prefs().setInt(keys::Sound, 0);
    d.ShowSettingDialogue();
    // No frame runs between the call and these checks, so the cards and the switch must be brought
    // up to date inside ShowSettingDialogue itself.
    EXPECT_EQ(schemesOn(), std::vector<std::string>{"Tilt"});
    EXPECT_EQ(d.soundButton->state, "Off");
}

// Both dialogues in one scene under a menu, as tests/settings/Settings Preview.json lays them out.
TEST_F(SettingDialogueTest, InAMenuTheFirstRunChoiceComesFirstAndTheMenuButtonOpensTheSettings) {
    auto r = loadSceneFile(std::filesystem::path(TS_TEST_DIR) / "Settings Preview.json", "Settings Preview");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    engine.setScene(std::move(r.scene));
    frames(kPopIn);
    auto& firstRun = comp<SettingToggleTypeDialogue>("First Run Controls");
    EXPECT_TRUE(firstRun.SettingDialogueObj->activeSelf());
    EXPECT_FALSE(windowOpen()) << "one first-run window at a time";
    ASSERT_TRUE(click("Arrow"));
    ASSERT_TRUE(click("Done Button"));
    frames(kPopIn);
    EXPECT_FALSE(firstRun.SettingDialogueObj->activeSelf());
    EXPECT_EQ(prefs().getString(keys::Controls, ""), "Arrow");

    // This time the window opens by the menu button and not by a direct call, so the scene's own
    // click wiring is tested too.
    ASSERT_TRUE(click("Settings Button"));
    frames(kPopIn);
    EXPECT_TRUE(windowOpen());
    EXPECT_EQ(schemesOn(), std::vector<std::string>{"Buttons"}) << "the same scheme under its first-run name";
    EXPECT_EQ(dialog().soundButton->state, "On");
}

}  // namespace
}  // namespace ts
