// The difficulty panel (play mode and its unlocks), the weather dialogue, and the buttons that a
// watched rewarded advert releases.
#include "ads/ad_service.h"
#include "frontend/difficulty_mode.h"
#include "frontend/selection_manager.h"
#include "hub_scene.h"
#include "platform/core/log.h"
#include "progress/preference_keys.h"

namespace ts {
namespace {

// The JSON of a hub difficulty panel that the difficulty tests splice into the hub's scene
// objects. It starts inactive, so its component does not run until the panel is shown, and Medium
// and Hard start locked, so a test sees them open only if the code opened them. Both toggle groups
// allow every toggle to be off, which the tests with no choice made depend on. Snow is the one
// toggle switched on in the data, which makes it visible when the dialogue leaves the toggles
// untouched.
constexpr const char* kDifficulty = R"({"name": "Difficulty", "id": "difficulty", "active": false,
    "components": [{"type": "DifficultyMode", "selectionManager": "selection",
      "modeSelectionDialogue": "weather", "easyMode": "easy", "mediumMode": "medium", "hardMode": "hard",
      "selectButton": "select", "backButton": "back", "textmode": "lock2", "textmode2": "lock3"}],
    "children": [
      {"name": "Group", "id": "group", "components": [{"type": "ToggleGroup", "allowSwitchOff": true}]},
      {"name": "Easy", "id": "easy", "components": [{"type": "Toggle", "group": "group"}]},
      {"name": "Medium", "id": "medium", "components": [{"type": "Toggle", "group": "group", "interactable": false}]},
      {"name": "Hard", "id": "hard", "components": [{"type": "Toggle", "group": "group", "interactable": false}]},
      {"name": "Medium Lock", "id": "lock2"},
      {"name": "Hard Lock", "id": "lock3"},
      {"name": "Select", "id": "select", "components": [{"type": "Button"}]},
      {"name": "Back", "id": "back", "components": [{"type": "Button"}]},
      {"name": "Weather", "id": "weather", "active": false,
       "components": [{"type": "ModeSelection", "selectionManager": "selection", "modeSelectionDialogue": "weather",
         "sunnyModeToggle": "sunny", "nightModeToggle": "night", "raingModeToggle": "rain", "snowModeToggle": "snow"}],
       "children": [
         {"name": "Weather Group", "id": "weatherGroup", "components": [{"type": "ToggleGroup", "allowSwitchOff": true}]},
         {"name": "Sunny", "id": "sunny", "components": [{"type": "Toggle", "group": "weatherGroup"}]},
         {"name": "Night", "id": "night", "components": [{"type": "Toggle", "group": "weatherGroup"}]},
         {"name": "Rain", "id": "rain", "components": [{"type": "Toggle", "group": "weatherGroup"}]},
         {"name": "Snow", "id": "snow", "components": [{"type": "Toggle", "group": "weatherGroup", "isOn": true}]}]}]})";

// Shared steps for the panel and weather tests. Preferences must be written before openPanel(),
// because the panel takes its unlocks and its selected toggle from them when it first runs.
class DifficultyTest : public HubTest {
  protected:
    // Opens the hub on the difficulty panel and lets the panel run its first frame.
    void openPanel() {
        // Each call replaces the scene, so one test can open the panel many times in a loop.
        // References to objects of the previous scene must not be kept across it.
        load(hubObjects(kDifficulty));
        frame();
        // Shown through the hub's own switch rather than by SetActive; the frame after it is the
        // panel's first, in which toggles, locks and button handlers are set up.
        comp<SelectionManager>("Selection").ShowModeSelection();
        frame();
        panel = &comp<DifficultyMode>("Difficulty");
    }
    bool on(const char* toggle) { return comp<Toggle>(toggle).isOn; }
    // Reads whether the player may use the toggle, which is separate from whether it is on.
    bool open(const char* toggle) { return comp<Toggle>(toggle).interactable; }

    // Points into the current scene and is fetched again by each openPanel().
    DifficultyMode* panel = nullptr;
};

TEST_F(DifficultyTest, TenUnlockedLevelsOfTheModeBeforeOpenTheNextDifficulty) {
    struct Case {
        int easy, medium;  // stored counters; 0: never stored
        bool mediumOpen, hardOpen;
    };
    // The threshold is 10 inclusive: 9 easy levels leave Medium shut, 10 open it. Each lock looks
    // at its own counter, so easy 1 with medium 10 opens Hard while Medium stays shut.
    for (const Case& c : {Case{0, 0, false, false}, Case{9, 1, false, false}, Case{10, 1, true, false},
                          Case{1, 10, false, true}, Case{9, 11, false, true}, Case{30, 10, true, true}}) {
        SCOPED_TRACE(testing::Message() << "easy " << c.easy << ", medium " << c.medium);
        prefs().deleteAll();
        // A zero is left unwritten, so those cases test an absent key rather than a stored 0.
        if (c.easy) prefs().setInt(keys::UnlockedEasyLevels, c.easy);
        if (c.medium) prefs().setInt(keys::UnlockedMediumLevels, c.medium);
        LogCapture log;
        openPanel();
        EXPECT_EQ(open("Medium"), c.mediumOpen);
        EXPECT_EQ(obj("Medium Lock").activeSelf(), !c.mediumOpen);
        // The capture begins before the panel opens and lasts for one case, so a count of 1 also
        // shows that the unlock is reported once and not on each frame.
        EXPECT_EQ(log.count("2nd mode unlock"), c.mediumOpen ? 1 : 0);
        EXPECT_EQ(open("Hard"), c.hardOpen);
        EXPECT_EQ(obj("Hard Lock").activeSelf(), !c.hardOpen);
        EXPECT_EQ(log.count("3nd mode unlock"), c.hardOpen ? 1 : 0);
        EXPECT_TRUE(open("Easy"));
    }
}

TEST_F(DifficultyTest, TheStoredModeTurnsOnItsToggle) {
    struct Case {
        const char* mode;  // nullptr: never stored
        bool easy, medium, hard;
    };
    // An absent key falls back to Easy, but a stored value that is not recognised turns nothing
    // on. The match is exact: "villagemode" differs from "Villagemode" in its first letter alone
    // and still selects no toggle.
    for (const Case& c : {Case{nullptr, true, false, false}, Case{"CityMode", true, false, false},
                          Case{"Villagemode", false, true, false}, Case{"Twonmode", false, false, true},
                          Case{"villagemode", false, false, false}, Case{"TownMode", false, false, false}}) {
        SCOPED_TRACE(c.mode ? c.mode : "(absent)");
        prefs().deleteAll();
        if (c.mode) prefs().setString(keys::Mode, c.mode);
        openPanel();
        EXPECT_EQ(on("Easy"), c.easy);
        EXPECT_EQ(on("Medium"), c.medium);
        EXPECT_EQ(on("Hard"), c.hard);
    }
}

TEST_F(DifficultyTest, SelectStoresTheChosenModeAndOpensTheLevelSelection) {
    struct Case {
        const char* toggle;  // turned on before Select; nullptr: none on
        const char* stored;
    };
    for (const Case& c : {Case{"Easy", "CityMode"}, Case{"Medium", "Villagemode"}, Case{"Hard", "Twonmode"},
                          Case{nullptr, "Twonmode"}}) {
        SCOPED_TRACE(c.toggle ? c.toggle : "none on");
        // Starting from a stored Hard mode lets the case with no toggle on show that Select keeps
        // the old value instead of writing a default.
        prefs().setString(keys::Mode, keys::Twonmode);
        openPanel();
        // Hard comes up on from the stored mode, so the toggles not chosen are switched off
        // explicitly. No level counters are stored, so Medium and Hard are still locked here;
        // setIsOn() works on them regardless. The null check comes first because a std::string
        // cannot be built from a null pointer.
        for (const char* t : {"Easy", "Medium", "Hard"})
            comp<Toggle>(t).setIsOn(c.toggle && t == std::string(c.toggle));
        comp<Button>("Select").onClick.Invoke();  // wired by the panel's first frame
        EXPECT_EQ(prefs().getString(keys::Mode), c.stored);
        EXPECT_TRUE(active("Levels"));
        EXPECT_FALSE(active("Difficulty"));
    }
}

TEST_F(DifficultyTest, BackReturnsToTheGarageAndTheKeysDoNothingHere) {
    openPanel();
    // Each tap runs two frames, so a key handler on this panel would have had its chance to act
    // before the check.
    tap(Key::Return);
    tap(Key::Escape);
    EXPECT_TRUE(active("Difficulty"));
    comp<Button>("Back").onClick.Invoke();
    EXPECT_TRUE(active("Garage"));
    EXPECT_FALSE(active("Difficulty"));
}

TEST_F(DifficultyTest, TheWeatherDialogueShowsAndStoresTheWeather) {
    struct Case {
        const char* stored;  // nullptr: never stored
        const char* on;      // the toggle on after the dialogue's first frame
    };
    // An unknown weather leaves the toggles as the data set them (Snow on).
    for (const Case& c : {Case{nullptr, "Sunny"}, Case{"Sunny", "Sunny"}, Case{"Night", "Night"},
                          Case{"Raining", "Rain"}, Case{"Snow", "Snow"}, Case{"Fog", "Snow"}}) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        prefs().deleteAll();
        if (c.stored) prefs().setString(keys::Weather, c.stored);
        openPanel();
        panel->ShowModeSelectionDialogue();
        // The dialogue reads the stored weather in its first frame after being shown, so the
        // toggles are checked after this frame.
        frame();
        ASSERT_TRUE(active("Weather"));
        for (const char* t : {"Sunny", "Night", "Rain", "Snow"})
            EXPECT_EQ(on(t), t == std::string(c.on)) << t;
    }
    struct Choice {
        const char* toggle;
        const char* stored;
    };
    // The Rain toggle is stored as "Raining", so toggle names and stored values are not
    // interchangeable.
    for (const Choice& c : {Choice{"Sunny", "Sunny"}, Choice{"Night", "Night"}, Choice{"Rain", "Raining"},
                            Choice{"Snow", "Snow"}}) {
        SCOPED_TRACE(c.toggle);
        openPanel();
        panel->ShowModeSelectionDialogue();
        frame();
        comp<Toggle>(c.toggle).setIsOn(true);
        comp<ModeSelection>("Weather").HideModeSelectionDialogue();
        EXPECT_EQ(prefs().getString(keys::Weather), c.stored);
        // Checks the dialogue's own flag: it is a child of the difficulty panel, so
        // activeInHierarchy() would also be false merely because that panel had closed.
        EXPECT_FALSE(obj("Weather").activeSelf());
        EXPECT_TRUE(active("Levels")) << "closing the dialogue moves on to the level selection";
    }
}

TEST_F(DifficultyTest, WeatherWithNoToggleOnKeepsTheStoredWeather) {
    prefs().setString(keys::Weather, keys::Night);
    openPanel();
    panel->ShowModeSelectionDialogue();
    frame();
    // Must follow the dialogue's first frame, which would otherwise turn Night back on from the
    // preference.
    for (const char* t : {"Sunny", "Night", "Rain", "Snow"}) comp<Toggle>(t).setIsOn(false);
    comp<ModeSelection>("Weather").Select();
    EXPECT_EQ(prefs().getString(keys::Weather), "Night");
    EXPECT_TRUE(active("Levels"));
}

// ---- rewarded unlock buttons --------------------------------------------------------------------

class RewardedUnlockTest : public HubTest {
  protected:
    // One row per unlock component: its type name in scene data, the preference that records the
    // unlock, and a call to its differently named request method.
    struct Kind {
        const char* type;
        const char* key;
        void (*request)(RewardedUnlock&);
    };
    // The casts are unchecked, so a row's request may be given only the component that place()
    // built from the same row.
    static inline const Kind kinds[] = {
        {"Game_Unlockmode1", "FirstTime",
         [](RewardedUnlock& r) { static_cast<Game_Unlockmode1&>(r).RewardedMode1(); }},
        {"Game_unlockmode2", "FirstTimeCar",
         [](RewardedUnlock& r) { static_cast<Game_unlockmode2&>(r).RewardedMode2(); }},
        {"Game_unlockmode3", "FirstTimeGame",
         [](RewardedUnlock& r) { static_cast<Game_unlockmode3&>(r).RewardedMode3(); }},
    };
    // Builds a scene with one unlock component guarding a disabled button and a visible lock, then
    // runs its first frame, where a stored unlock is applied. Preferences must therefore be set
    // beforehand. The returned reference lasts until the next call replaces the scene.
    RewardedUnlock& place(const Kind& k) {
        load(std::string(R"({"name": "Unlocker", "components": [{"type": ")") + k.type +
             R"(", "button": ["guarded", "lock"]}]},
                {"name": "Guarded", "id": "guarded", "components": [{"type": "Button", "interactable": false}]},
                {"name": "Lock", "id": "lock"})");
        frame();
        return *obj("Unlocker").GetComponent<RewardedUnlock>();
    }
    // Not the plain opposite of unlocked(): if just one of the button and the lock has changed,
    // both functions return false, so a half-done release fails either check.
    bool locked() { return !comp<Button>("Guarded").interactable && obj("Lock").activeSelf(); }
    bool unlocked() { return comp<Button>("Guarded").interactable && !obj("Lock").activeSelf(); }
};

TEST_F(RewardedUnlockTest, AStoredUnlockReleasesTheButtonOnTheFirstFrame) {
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.type);
        // Exactly 1 counts as unlocked; 2 does not, so the value is not treated as a mere non-zero
        // flag.
        for (int stored : {0, 1, 2}) {
            prefs().deleteAll();
            prefs().setInt(k.key, stored);
            place(k);
            EXPECT_EQ(unlocked(), stored == 1) << stored;
        }
        // Another kind's key does not count.
        prefs().deleteAll();
        for (const Kind& other : kinds)
            if (&other != &k) prefs().setInt(other.key, 1);
        place(k);
        EXPECT_TRUE(locked());
    }
}

TEST_F(RewardedUnlockTest, OnlyAWatchedAdvertUnlocksAndOnlyOnce) {
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.type);
        prefs().deleteAll();
        RewardedUnlock& r = place(k);
        // Calls the advert's completion directly, with false for an advert not watched through; it
        // must leave no key behind, or a later start could read it.
        r.CompleteMethod(false);
        EXPECT_TRUE(locked());
        EXPECT_FALSE(prefs().hasKey(k.key));
        r.CompleteMethod(true);
        EXPECT_TRUE(unlocked());
        EXPECT_EQ(prefs().getInt(k.key), 1);
        // A second reward once the key is 1 changes nothing.
        comp<Button>("Guarded").interactable = false;
        // The button and lock are put back by hand while the key stays 1, so a second release
        // would show.
        obj("Lock").SetActive(true);
        r.CompleteMethod(true);
        EXPECT_TRUE(locked());
    }
}

TEST_F(RewardedUnlockTest, TheButtonAsksForARewardedAdvertAndStaysLockedWithNoneReady) {
    ads().initialise(true);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.type);
        prefs().deleteAll();
        RewardedUnlock& r = place(k);
        LogCapture log;
        k.request(r);
        // Leaves a few frames for a late completion to arrive before checking that nothing was
        // unlocked or stored.
        frames(5);
        EXPECT_EQ(log.count("Ads: rewarded interstitial (none ready)"), 1);
        EXPECT_TRUE(locked());
        EXPECT_FALSE(prefs().hasKey(k.key));
    }
}

}  // namespace
}  // namespace ts
