// The first-run dialogues: they open only while no control scheme is stored, show what is stored,
// and the toggle one applies the scheme and the sound together when confirmed.
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "progress/preference_keys.h"
#include "settings/setting_dialogue.h"
#include "settings_scene.h"
#include "widgets/dialogue.h"

namespace ts {
namespace {

// The camera carries a listener of its own, as the main camera of a scene may.
const char* kFirstRunScene =
    R"({"name": "Camera", "components": [{"type": "Camera"}, {"type": "AudioListener"}]},
    {"template": "Scene Sounds", "id": "sounds"},
    {"template": "First Run Controls", "id": "firstRun"})";

// Drives the toggle dialogue through its scene. Preferences outlive a load, so tests that loop
// over cases reset the ones they depend on.
class FirstRunTest : public SettingsScene {
  protected:
    // Loads the scene afresh. Preferences must be set before this call, because the dialogue
    // decides while starting whether to open and which toggles to show.
    SettingToggleTypeDialogue& start() {
        load(kFirstRunScene);
        frames(20);  // the window pops in for a quarter of a second
        return dialog();
    }
    SettingToggleTypeDialogue& dialog() { return comp<SettingToggleTypeDialogue>("First Run Controls"); }
    bool windowOpen() { return dialog().SettingDialogueObj->activeSelf(); }
    // Lists names in the fixed order below, not in click order, so expected lists give the scheme
    // first and the sound second.
    std::vector<std::string> on() {
        SettingToggleTypeDialogue& d = dialog();
        std::vector<std::string> names;
        for (Toggle* t : {d.Tilt.get(), d.Arrow.get(), d.Steering.get(), d.SoundOn.get(), d.SoundOff.get()})
            if (t->isOn) names.push_back(t->object().name());
        return names;
    }
};

TEST_F(FirstRunTest, ShowsItselfOnlyWhileNoSchemeIsStoredAndShowsWhatIs) {
    struct Case {
        std::optional<std::string> controls;
        std::optional<int> sound;
        bool opens;
        std::vector<std::string> shown;
    };
    // The window opens for an absent or empty scheme whatever the sound is. An absent sound shows
    // as off. An unknown scheme such as Joystick still counts as stored, so the window stays shut
    // and no card is on.
    const Case cases[] = {
        {std::nullopt, std::nullopt, true, {"Sound Off"}},
        {"", 1, true, {"Sound On"}},
        {"Steering", 0, false, {"Steering", "Sound Off"}},
        {"Tilt", 1, false, {"Tilt", "Sound On"}},
        {"Arrow", 5, false, {"Arrow", "Sound On"}},    // any sound but 0 reads as on
        {"Buttons", 1, false, {"Arrow", "Sound On"}},  // the main dialogue's name for the same scheme
        {"Joystick", 0, false, {"Sound Off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controls.value_or("absent"));
        // Clears what the previous case stored, so that nullopt really means an absent key.
        prefs().deleteAll();
        if (c.controls) prefs().setString(keys::Controls, *c.controls);
        if (c.sound) prefs().setInt(keys::Sound, *c.sound);
        start();
        EXPECT_EQ(windowOpen(), c.opens);
        // Checked for closed windows too: the toggles follow the preferences even when the player
        // does not see them.
        EXPECT_EQ(on(), c.shown);
    }
}

TEST_F(FirstRunTest, ConfirmingTakesTheFirstSchemeOnInTheOrderTiltArrowSteering) {
    struct Case {
        bool tilt, arrow, steering;
        const char* stored;
    };
    const Case cases[] = {{true, true, true, "Tilt"},
                          {false, true, true, "Arrow"},
                          {false, false, true, "Steering"},
                          {true, false, true, "Tilt"},
                          {false, false, false, "Buttons"}};  // none on: what was stored stays
    // One dialogue serves all the cases, so each round sets every toggle and preference it relies
    // on.
    SettingToggleTypeDialogue& d = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Buttons is none of the names the three cards store, so a scheme taken from a toggle is
        // always visible as a change, and the last case can show that nothing was written.
        prefs().setString(keys::Controls, keys::Buttons);
        prefs().deleteKey(keys::ShowSettingDialogue);
        // Set without notifying, so no handler reacts in between and combinations such as all
        // three on can be put in place.
        d.Tilt->setIsOnWithoutNotify(c.tilt);
        d.Arrow->setIsOnWithoutNotify(c.arrow);
        d.Steering->setIsOnWithoutNotify(c.steering);
        d.SetControls();
        EXPECT_EQ(prefs().getString(keys::Controls, ""), c.stored);
        // The key was deleted above, so this call wrote the 1, even in the case where no scheme
        // was on.
        EXPECT_EQ(prefs().getInt(keys::ShowSettingDialogue, 0), 1);
    }
}

TEST_F(FirstRunTest, ThePlayersPicksApplyTogetherAndTheWindowCloses) {
    struct Case {
        const char* card;
        const char* sound;
        const char* controls;
        bool heard;
    };
    const Case cases[] = {{"Arrow", "Sound Off", "Arrow", false},
                          {"Tilt", "Sound On", "Tilt", true},
                          {"Steering", "Sound Off", "Steering", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        prefs().deleteAll();
        start();
        ASSERT_TRUE(windowOpen());
        // Remembered to show that confirming stores the scheme without switching the current
        // input.
        const MobileInputMode mode = mobileInputMode();
        ASSERT_TRUE(click(c.card));
        // With nothing stored Sound Off is already on, so clicking it in the first and third cases
        // must leave it on and not toggle it away.
        ASSERT_TRUE(click(c.sound));
        EXPECT_FALSE(prefs().hasKey(keys::Controls)) << "nothing is applied before confirming";
        ASSERT_TRUE(click("Done Button"));
        EXPECT_EQ(prefs().getString(keys::Controls, ""), c.controls);
        // A fallback of -1 tells a sound that was never stored from one stored as off.
        EXPECT_EQ(prefs().getInt(keys::Sound, -1), c.heard ? 1 : 0);
        EXPECT_EQ(prefs().getInt(keys::ShowSettingDialogue, 0), 1);
        EXPECT_EQ(mobileInputMode(), mode) << "the level sets the input mode when it starts";
        // Silenced or heard at once: the camera's listener and the scene's own switch.
        EXPECT_EQ(obj("Camera").GetComponent<AudioListener>()->enabled(), c.heard);
        Sounds& sounds = comp<Sounds>("Sounds");
        EXPECT_EQ(sounds.audioListener->enabled(), c.heard);
        EXPECT_EQ(sounds.allSounds->activeSelf(), c.heard);
        // The engine is muted as a whole besides the listeners, so the sound setting reaches it at
        // once as well.
        EXPECT_EQ(engine.audio().muted(), !c.heard);
        frames(12);  // the dialogue's hide takes a tenth of a second
        EXPECT_FALSE(windowOpen());
    }
}

TEST_F(FirstRunTest, EachCardSaysWhatWasPicked) {
    struct Case {
        const char* card;
        const char* line;
    };
    // Sound On comes before Sound Off because Sound Off is on at the start; in this order each
    // click is a real change.
    const Case cases[] = {{"Steering", "Steering Selected"},
                          {"Arrow", "Arrow Selected"},
                          {"Tilt", "Tilt Selected"},
                          {"Sound On", "Sound is ON"},
                          {"Sound Off", "Sound is OFF"}};
    start();  // nothing stored: no card and "Sound Off" are on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        // A new capture for each card, so the line has to come from this click and not from an
        // earlier one.
        LogCapture log;
        ASSERT_TRUE(click(c.card));
        EXPECT_TRUE(log.contains(c.line));
    }
}

// ---- SettingButtonTypeDialogue ------------------------------------------------------------------

const char* kButtonDialogue = R"({"name": "Choice Window", "id": "window", "active": false,
        "components": [{"type": "Dialogue"}]},
    {"name": "Choice", "components": [{"type": "SettingButtonTypeDialogue", "SettingDialogueObj": "window"}]})";

TEST_F(FirstRunTest, TheButtonDialogueShowsItselfOnlyWhileNoSchemeIsStored) {
    // An empty string counts as no scheme here too. The window is inactive in the scene text, so
    // for the empty case the component itself has to show it.
    for (const char* stored : {"", "Tilt"}) {
        SCOPED_TRACE(stored);
        prefs().setString(keys::Controls, stored);
        load(kButtonDialogue, "[]");
        frames();
        // The expected state follows from the stored text: open for the empty string, closed for
        // Tilt.
        EXPECT_EQ(obj("Choice Window").activeSelf(), std::string(stored).empty());
    }
}

TEST_F(FirstRunTest, EachButtonStoresItsSchemeAtOnceAndLeavesTheWindowOpen) {
    using Select = void (SettingButtonTypeDialogue::*)();
    // The scene has no buttons to click, so each case carries the method a button would call and
    // the test calls it directly.
    struct Case {
        Select select;
        const char* stored;
        const char* line;
    };
    const Case cases[] = {{&SettingButtonTypeDialogue::SelectSteering, "Steering", "Steering Selected"},
                          {&SettingButtonTypeDialogue::SelectArrow, "Arrow", "Arrow Selected"},
                          {&SettingButtonTypeDialogue::SelectTilt, "Tilt", "Tilt Selected"}};
    // Loaded once for all cases: the window opens because no scheme is stored yet, and has to stay
    // open through all three choices.
    load(kButtonDialogue, "[]");
    frames();
    ASSERT_TRUE(obj("Choice Window").activeSelf());
    auto& d = comp<SettingButtonTypeDialogue>("Choice");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        LogCapture log;
        (d.*c.select)();
        // Stored without any confirming step, unlike in the toggle dialogue, and each choice
        // overwrites the one before.
        EXPECT_EQ(prefs().getString(keys::Controls, ""), c.stored);
        EXPECT_TRUE(log.contains(c.line));
        // The same wait as for the other dialogue's hide, so a window that had begun to close
        // would be gone by the next check.
        frames(12);
        EXPECT_TRUE(obj("Choice Window").activeSelf());
    }
}

}  // namespace
}  // namespace ts
