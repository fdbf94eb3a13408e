// The menus' pop-ups and the main menu's slide-in: small scenes for each component's rules, then the
// shipped hub clicked through as a player would.
#include <array>

#include "ads/ad_service.h"
#include "frontend/main_menu.h"
#include "frontend/menu_dialogues.h"
#include "frontend/outside_addresses.h"
#include "frontend/selection_manager.h"
#include "garage/vehicle_selection.h"
#include "hub_scene.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "progress/preference_keys.h"
#include "widgets/dialogue.h"

namespace ts {
namespace {

// ---- the slide-in -------------------------------------------------------------------------------

constexpr float kFrame = 1.0f / 60.0f;

// The positions are the buttons' resting places and are repeated as `home` in kButtons, so the two
// must be changed together. The buttons are children of the object with the animation, so hiding
// the menu hides them with it.
const std::string kSlideMenu = R"({"name": "Menu", "components": [{"type": "MainMenuAnimation",
        "playButton": "play", "settingButton": "settings", "garageButton": "garage", "moreGamesButton": "more"}],
    "children": [
      {"name": "Play", "id": "play", "position": [100, 10, 0]},
      {"name": "Settings", "id": "settings", "position": [-200, 40, 0]},
      {"name": "Garage", "id": "garage", "position": [0, -60, 0]},
      {"name": "More", "id": "more", "position": [300, 5, 0]}]})";

// What one button has to do in a showing: `home` is its place at rest, `offset` how far it is
// thrown from there, and `delay` the seconds from the start of the showing until it begins to come
// back.
struct Button4 {
    const char* name;
    glm::vec3 home;
    glm::vec3 offset;
    float delay;
};
// The buttons start 0.2 s apart and take 0.3 s each, so neighbours overlap for 0.1 s and the last
// one is home at 0.6 + 0.3 = 0.9 s.
const std::array<Button4, 4> kButtons = {{
    {"Play", {100, 10, 0}, {500, 0, 0}, 0.0f},
    {"Settings", {-200, 40, 0}, {0, 300, 0}, 0.2f},
    {"Garage", {0, -60, 0}, {0, -300, 0}, 0.4f},
    {"More", {300, 5, 0}, {-500, 0, 0}, 0.6f},
}};

// Where a button stands `t` seconds into a showing: off by its offset until its delay is over, then
// back home in a straight line over 0.3 s.
glm::vec3 expectedAt(const Button4& b, float t) {
    // `s` is the part of the way already covered. For Settings at t = 0.35 it is 0.15 / 0.3 = 0.5,
    // so half of its offset of 300 is left and it stands at y = 40 + 150 = 190. The clamp keeps a
    // button at its full offset before its delay is over and at home afterwards.
    const float s = std::clamp((t - b.delay) / 0.3f, 0.0f, 1.0f);
    return b.home + b.offset * (1.0f - s);
}

// Both helpers look the buttons up by the names in kButtons, so they need a scene loaded from
// kSlideMenu. expectShowing() must be called at the very moment of showing, before a frame has
// run, as its frame count starts there.
class SlideIn : public HubTest {
  protected:
    void expectAllHome() {
        // Compared exactly, with no tolerance, because even a tiny remainder could add up over
        // repeated showings.
        for (const Button4& b : kButtons) EXPECT_EQ(obj(b.name).localPosition(), b.home) << b.name;
    }
    // Follows one whole showing, frame by frame, from the frame the menu was shown.
    void expectShowing() {
        // Covers one second, from frame 0 to frame 60, while the last button is home by frame 54.
        // Frame 0 is checked before a frame has run, so the buttons must already be off their
        // places when the menu appears.
        for (int f = 0; f <= 60; ++f) {
            for (const Button4& b : kButtons) {
                const glm::vec3 want = expectedAt(b, f * kFrame);
                const glm::vec3 got = obj(b.name).localPosition();
                // A small tolerance allows for rounding on the way. The assertion leaves the
                // helper at the first miss, so one slip is not reported again for the remaining
                // frames.
                ASSERT_NEAR(glm::distance(got, want), 0.0f, 0.01f) << b.name << " at frame " << f;
            }
            frame();
        }
        expectAllHome();
    }
};

TEST_F(SlideIn, EachShowingThrowsTheButtonsOffAndSlidesThemBackOneAfterAnother) {
    ads().initialise(true);
    LogCapture log;
    load(kSlideMenu);  // shown as the scene starts
    expectShowing();
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        obj("Menu").SetActive(false);
        frames(5);
        obj("Menu").SetActive(true);
        expectShowing();
    }
    // One showing comes from the load and two from the visits in the loop, and hiding the menu
    // must not ask for a banner.
    EXPECT_EQ(log.count("Ads: banner top 468x60"), 3) << "each showing asks for the top banner";
}

// Leaving the menu at any point of its showing and coming back plays the showing afresh and leaves
// every button exactly home; a button never creeps by an offset.
TEST_F(SlideIn, AShowingCutShortAtAnyPointLeavesNoButtonOffItsPlace) {
    load(kSlideMenu);
    for (int leaveAfter : {0, 1, 12, 20, 30, 45, 53, 70}) {
        for (int hiddenFor : {0, 1, 40}) {
            SCOPED_TRACE(testing::Message() << "left after " << leaveAfter << ", hidden " << hiddenFor);
            frames(leaveAfter);
            obj("Menu").SetActive(false);
            // With 0 the menu is hidden and shown again without a frame between, so starting
            // afresh must not depend on a frame having passed while it was hidden.
            frames(hiddenFor);
            obj("Menu").SetActive(true);
            expectShowing();
        }
    }
}

TEST_F(SlideIn, RepeatedCallsFromDataNeverStackTheOffsets) {
    load(kSlideMenu);
    auto& anim = comp<MainMenuAnimation>("Menu");
    // Ten frames in, Play is on its way back and the others still wait, so the calls below
    // interrupt a running showing.
    frames(10);
    anim.SetDefault();
    anim.SetDefault();
    // The thrown-off place is reckoned from home, not from where a button happens to be. Play
    // belongs at x = 100 + 500 = 600 after either call; adding the offset to its current place
    // would give 1100 after the second.
    for (const Button4& b : kButtons) EXPECT_EQ(obj(b.name).localPosition(), b.home + b.offset) << b.name;
    anim.ShowAnimation();
    // A second start on top of a running one must not leave two slides pulling at the same button:
    // after 60 frames each has to be exactly home.
    anim.ShowAnimation();
    frames(60);
    expectAllHome();
    anim.ShowAnimation();  // with every button home: off first, then back
    // No frame has run since the call, so ShowAnimation() has to move the buttons off by itself,
    // at once.
    EXPECT_EQ(obj("Play").localPosition(), kButtons[0].home + kButtons[0].offset);
    frames(60);
    expectAllHome();
    anim.HideAnimation();
    frames(5);
    expectAllHome();
}

// ---- escape -------------------------------------------------------------------------------------

TEST_F(HubTest, ExitGameOpensOnThePressOfEscapeAndExitDialogueOnTheRelease) {
    struct Case {
        const char* watcher;
        bool onPress, onRelease;
    };
    // The first component opens the window on the press and must leave it open on the release. The
    // second ignores the press and acts on the release.
    for (const Case& c : {Case{R"({"type": "ExitGame", "ExitDialogue": "window"})", true, true},
                          Case{R"({"type": "ExitDialogue", "Dialogue": "window"})", false, true}}) {
        SCOPED_TRACE(c.watcher);
        // The watching component sits on an object that stays active, apart from the window, which
        // starts hidden.
        load(std::string(R"({"name": "Menu", "components": [)") + c.watcher + R"(]},
                {"name": "Window", "id": "window", "active": false, "components": [{"type": "Dialogue"}]})");
        frame();
        engine.input().keyDown(Key::Escape);
        // Press and release are given a frame each, so the state between them can be checked.
        frame();
        EXPECT_EQ(obj("Window").activeSelf(), c.onPress);
        engine.input().keyUp(Key::Escape);
        frame();
        EXPECT_EQ(obj("Window").activeSelf(), c.onRelease);
    }
}

TEST_F(HubTest, NoHidesTheRectangleBannerAndTheWindowAndExitEndsTheApplication) {
    load(
        R"({"name": "Window", "id": "window", "components": [{"type": "ExitDialogue", "Dialogue": "window"}]})");
    frame();
    ads().initialise(true);
    // Puts a rectangle banner up first; otherwise the check that No() hides it would hold without
    // No() doing anything.
    ads().showRectangleBanner(AdPosition::Top, AdSize::IabMediumRectangle);
    auto& exit = comp<ExitDialogue>("Window");
    exit.No();
    EXPECT_FALSE(ads().rectangleShown());
    EXPECT_FALSE(obj("Window").activeSelf());
    EXPECT_FALSE(engine.app().quitRequested());
    // The component sits on the very window that No() has just hidden, so this call must work
    // while its own object is inactive.
    exit.ShowExitDialogue();
    EXPECT_TRUE(obj("Window").activeSelf());
    exit.Exit();
    EXPECT_TRUE(engine.app().quitRequested());
}

// ---- rate us, help ------------------------------------------------------------------------------

const std::string kPopUps = R"({"name": "Rate Window", "id": "rate", "active": false},
    {"name": "Help Window", "id": "help", "active": false, "components": [{"type": "Dialogue"}]},
    {"name": "Pop-ups", "components": [{"type": "RateUsDialogue", "dialogue": "rate"},
                                       {"type": "HelpDialogue", "dialogue": "help"}]})";

TEST_F(HubTest, TheRateUsAndHelpDialoguesOpenAtTheStartOnlyForTheirLevels) {
    struct Case {
        int level;   // -1: never stored
        int rateUs;  // -1: never stored
        bool rate, help;
    };
    // In these cases the help opens for level 1 alone. The rating window opens for levels 4 and 30
    // while RateUs is absent or 0, and stays closed once it is 1 or 2. Levels 2 and 3 open
    // neither, and an absent level behaves like 0.
    for (const Case& c : {Case{-1, -1, false, false}, Case{0, -1, false, false}, Case{1, -1, false, true},
                          Case{2, 0, false, false}, Case{3, -1, false, false}, Case{4, -1, true, false},
                          Case{4, 0, true, false}, Case{4, 1, false, false}, Case{12, 2, false, false},
                          Case{30, -1, true, false}}) {
        SCOPED_TRACE(testing::Message() << "Level " << c.level << ", RateUs " << c.rateUs);
        // A new empty store for each case, so that -1 really means that the key is absent and not
        // left over from the case before.
        installPrefs(PreferenceStore::openInMemory());
        if (c.level >= 0) prefs().setInt(keys::Level, c.level);
        if (c.rateUs >= 0) prefs().setInt(keys::RateUs, c.rateUs);
        load(kPopUps);
        frame();
        EXPECT_EQ(obj("Rate Window").activeSelf(), c.rate);
        EXPECT_EQ(obj("Help Window").activeSelf(), c.help);
    }
}

TEST_F(HubTest, RatingStopsTheDialogueOpeningAgainWhileNotNowLeavesItForTheNextStart) {
    prefs().setInt(keys::Level, 5);
    load(kPopUps);
    frame();
    // A pointer and not a reference, because the scene is loaded again below and this must then be
    // set to the new scene's component.
    auto* rate = &comp<RateUsDialogue>("Pop-ups");
    ASSERT_TRUE(obj("Rate Window").activeSelf());
    rate->NotNow();
    EXPECT_FALSE(obj("Rate Window").activeSelf());
    EXPECT_FALSE(prefs().hasKey(keys::RateUs)) << "Not now stores nothing";

    // Loads the scene but keeps the preferences, which is what a later start amounts to. As Not
    // now stored nothing, the window opens again.
    load(kPopUps);  // the scene again
    frame();
    rate = &comp<RateUsDialogue>("Pop-ups");
    ASSERT_TRUE(obj("Rate Window").activeSelf());
    LogCapture log;
    rate->RateUS();
    EXPECT_TRUE(log.contains(std::string("open ") + addresses::StorePage));
    // This value is what keeps the window closed at the load further down; opening the store page
    // alone would not be remembered.
    EXPECT_EQ(prefs().getInt(keys::RateUs), 1);
    EXPECT_TRUE(obj("Rate Window").activeSelf()) << "the window stays open after rating";
    rate->ShowPrivacyPolicy();
    rate->ShowMoreGames();
    EXPECT_TRUE(log.contains(std::string("open ") + addresses::PrivacyPolicy));
    EXPECT_TRUE(log.contains(std::string("open ") + addresses::DeveloperPage));

    load(kPopUps);
    frame();
    EXPECT_FALSE(obj("Rate Window").activeSelf()) << "rated: it never opens by itself again";
}

// ---- the player's name --------------------------------------------------------------------------

TEST(PlayerNameText, OnlyAShortPlainLineIsKeptOfWhatIsTyped) {
    // The cases fix the rules and their order: control characters and broken byte sequences are
    // dropped, even inside a word, the text is cut at 16 characters, and blanks are trimmed after
    // the cut too. Fifteen letters, two spaces and a Z are cut to fifteen letters and one space,
    // and that space then goes.
    const struct {
        const char* raw;
        const char* kept;
    } cases[] = {
        {"Mira", "Mira"},
        {"  Mira  ", "Mira"},
        {"", ""},
        {"    ", ""},
        {"\t\n\r", ""},
        {"Mi\tra\n", "Mira"},
        {"Ann Lee", "Ann Lee"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOP"},        // 16 characters
        {"ABCDEFGHIJKLMNO  Z", "ABCDEFGHIJKLMNO"},                 // cut at 16, then trimmed
        {"Zoë Ødegård-Łukasz", "Zoë Ødegård-Łuka"},                // characters, not bytes
        {"\xe6\x9d\xb1\xe4\xba\xac", "\xe6\x9d\xb1\xe4\xba\xac"},  // two three-byte characters
        {"Bad\xff\xfeName", "BadName"},                            // stray bytes dropped
        {"Cut\xe6\x9d", "Cut"},                                    // a sequence cut short
        {"<b>Max</b>", "<b>Max</b>"},                              // shown as it is: text has no markup
    };
    for (const auto& c : cases) EXPECT_EQ(PlayerName::cleanName(c.raw), c.kept) << c.raw;
}

// The name window starts hidden, so seeing it open at the start means PlayerName opened it. The
// field's limit of 16 equals the length cleanName() keeps.
const std::string kNameScene = R"({"name": "Shown Name", "id": "shown", "components": [{"type": "Text"}]},
    {"name": "Name Window", "id": "window", "active": false, "components": [{"type": "Dialogue"}]},
    {"name": "Field", "id": "field", "components": [{"type": "InputField", "characterLimit": 16}]},
    {"name": "Names", "components": [{"type": "PlayerName", "playerNameText": "shown",
        "PlayerNameDialogue": "window", "nameInputField": "field"}]})";

TEST_F(HubTest, TheFirstStartStoresTheDefaultNameAndAsksLaterStartsShowTheStoredName) {
    struct Case {
        const char* stored;  // nullptr: nothing stored
        const char* shown;
        bool asks;
    };
    // A stored text that is empty or just spaces counts as no name: the default is stored and the
    // player is asked. A name longer than 16 characters is a name all the same, shown cut and not
    // asked for again.
    for (const Case& c :
         {Case{nullptr, "Tovani", true}, Case{"", "Tovani", true}, Case{"   ", "Tovani", true},
          Case{"Mira", "Mira", false}, Case{"Tovani", "Tovani", false},
          Case{"A name far too long to show", "A name far too l", false}}) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        // Gives each case its own empty store, so the default name written by one case is not
        // found as a stored name by the next.
        installPrefs(PreferenceStore::openInMemory());
        if (c.stored) prefs().setString(keys::PlayerName, c.stored);
        load(kNameScene);
        frame();
        EXPECT_EQ(obj("Name Window").activeSelf(), c.asks);
        EXPECT_EQ(comp<Text>("Shown Name").text, c.shown);
        EXPECT_EQ(comp<InputField>("Field").text, c.asks ? "" : c.shown)
            << "typing starts from an empty field";
        // A stored name is kept as it was, even one too long to show whole.
        EXPECT_EQ(prefs().getString(keys::PlayerName), c.asks ? "Tovani" : c.stored);
    }
}

TEST_F(HubTest, ABlankNameIsIgnoredAndAnyOtherIsStoredShownAndClosesTheDialogue) {
    load(kNameScene);
    frame();
    auto& names = comp<PlayerName>("Names");
    auto& field = comp<InputField>("Field");
    // The same scene is used for the three blank entries, so the dialogue has to stay open and the
    // default name has to remain after each of them.
    for (const char* blank : {"", "   ", "\t"}) {
        field.setText(blank);
        names.EnterName();
        // Gives a dialogue that was told to close the time to do so; without the wait, one about
        // to close could still pass as open.
        frames(10);
        EXPECT_TRUE(obj("Name Window").activeSelf()) << "blank entry \"" << blank << "\" closed the dialogue";
        EXPECT_EQ(prefs().getString(keys::PlayerName), "Tovani");
        EXPECT_EQ(comp<Text>("Shown Name").text, "Tovani");
    }
    field.setText("  Sam Okafor the Third  ");
    // The blanks in front have to go before the cut at 16: "Sam Okafor the T" is exactly 16
    // characters, while cutting first would spend two of them on spaces and keep just "Sam Okafor
    // the".
    names.EnterName();
    frames(10);
    EXPECT_FALSE(obj("Name Window").activeSelf());
    EXPECT_EQ(prefs().getString(keys::PlayerName), "Sam Okafor the T");
    EXPECT_EQ(comp<Text>("Shown Name").text, "Sam Okafor the T");
    // The field takes over the kept text too, so what it shows agrees with what was stored.
    EXPECT_EQ(field.text, "Sam Okafor the T");
}

// ---- another game -------------------------------------------------------------------------------

TEST_F(HubTest, NewGameOpensTheOtherGamesPageFromItsOwnButtonOnly) {
    // Both objects have an image and a NewGame, but just Link has a Button to wire. Bare stands
    // 300 units away, so a click on it does not land on Link.
    load(R"({"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}], "children": [
              {"name": "Link", "components": [{"type": "RectTransform", "sizeDelta": [200, 100]},
                                              {"type": "Image"}, {"type": "Button"}, {"type": "NewGame"}]},
              {"name": "Bare", "position": [0, 300, 0],
               "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "NewGame"}]}]})");
    frame();
    LogCapture log;
    click("Link");
    // Counts the lines instead of looking for one, so a handler wired twice would fail.
    EXPECT_EQ(log.count(std::string("open ") + addresses::NewGame), 1);
    frames(2);
    click("Bare");  // no button: nothing to wire, nothing opened
    EXPECT_EQ(log.count(std::string("open ") + addresses::NewGame), 1);
}

// ---- the shipped hub ----------------------------------------------------------------------------

class HubDialogues : public ShippedHub {
  protected:
    // Asks for the state in the hierarchy, so a dialogue under a hidden parent does not count as
    // shown. Inactive objects are searched too, as a closed dialogue has to be found; the name
    // must exist in the scene.
    bool shown(const std::string& name) {
        return engine.scene()->findIncludingInactive(name)->activeInHierarchy();
    }
    // Leaves the key down, which lets a test look between the press and the release. A release()
    // has to follow before the same key can be pressed anew.
    void press(Key k) {
        engine.input().keyDown(k);
        frame();
    }
    void release(Key k) {
        engine.input().keyUp(k);
        frame();
    }
};

TEST_F(HubDialogues, EscapeOpensTheExitDialogueOnceAndNoClosesIt) {
    ads().initialise(true);
    start();
    frames(60);
    press(Key::Escape);
    EXPECT_TRUE(shown("Exit Dialogue")) << "opens on the press";
    release(Key::Escape);
    EXPECT_TRUE(shown("Exit Dialogue"));
    // The release after opening must be ignored by the menu behind, so the hub is still on the
    // same panel.
    EXPECT_TRUE(hub->mainMenu->object().activeSelf()) << "the release did nothing else";
    frames(20);
    ads().showRectangleBanner(AdPosition::Top, AdSize::IabMediumRectangle);
    click("Stay Button");
    EXPECT_FALSE(shown("Exit Dialogue"));
    EXPECT_FALSE(ads().rectangleShown());
    EXPECT_FALSE(engine.app().quitRequested());

    // From the garage escape goes back to the menu, and that same key opens nothing.
    tap(Key::Return);
    ASSERT_TRUE(hub->vehicleSelection->object().activeSelf());
    tap(Key::Escape);
    EXPECT_TRUE(hub->mainMenu->object().activeSelf());
    // One tap holds both a press and a release. The menu that comes back during it must take
    // neither of them as a call for its own exit dialogue.
    EXPECT_FALSE(shown("Exit Dialogue"));

    // A new tap that begins on the menu does open the dialogue, which also shows that closing it
    // with the stay button earlier did not stop it from opening again.
    tap(Key::Escape);
    frames(20);
    click("Leave Button");
    EXPECT_TRUE(engine.app().quitRequested());
}

TEST_F(HubDialogues, AfterTheFourthLevelTheRateUsDialogueGreetsTheHubAndItsButtonsAct) {
    // Stored before start(), because the pop-ups decide whether to open when the scene starts.
    prefs().setInt(keys::Level, 4);
    start();
    ASSERT_TRUE(shown("Rate Us Dialogue"));
    EXPECT_FALSE(shown("Help Dialogue"));
    frames(20);
    LogCapture log;
    click("Privacy Button");
    click("Our Games Button");
    click("Rate Button");
    // Compares the whole log, so each button must open its own page once, in the order of the
    // clicks, and nothing else may be logged.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{std::string("open ") + addresses::PrivacyPolicy,
                                                     std::string("open ") + addresses::DeveloperPage,
                                                     std::string("open ") + addresses::StorePage}));
    EXPECT_EQ(prefs().getInt(keys::RateUs), 1);
    tap(Key::Return);
    EXPECT_TRUE(hub->mainMenu->object().activeSelf()) << "Return went through the dialogue to the menu";
    click("Not Now Button");
    EXPECT_FALSE(shown("Rate Us Dialogue"));
    // With the dialogue gone the menu's own button has to take clicks again.
    click("Play Button");
    EXPECT_TRUE(hub->vehicleSelection->object().activeSelf());
}

TEST_F(HubDialogues, AfterTheFirstLevelTheHelpOpensAndGotItClosesIt) {
    prefs().setInt(keys::Level, 1);
    start();
    ASSERT_TRUE(shown("Help Dialogue"));
    EXPECT_FALSE(shown("Rate Us Dialogue"));
    frames(20);
    // Its tabs show the touch or the key controls, and its tips go round.
    const auto visible = [&](const char* name) { return obj(name).activeInHierarchy(); };
    EXPECT_TRUE(visible("Touch Controls"));
    EXPECT_FALSE(visible("Key Controls"));
    click("Keys Tab");
    EXPECT_FALSE(visible("Touch Controls"));
    EXPECT_TRUE(visible("Key Controls"));
    click("Touch Tab");
    EXPECT_TRUE(visible("Touch Controls"));
    EXPECT_FALSE(visible("Key Controls"));
    // The tips begin at the first, so three clicks lead through the second and third and round to
    // the first again.
    for (const char* tip : {"Tip 2", "Tip 3", "Tip 1"}) {
        click("Next Tip Button");
        // Looks at all three tips after each click, so a tip that stayed visible beside the new
        // one fails.
        for (const char* t : {"Tip 1", "Tip 2", "Tip 3"}) EXPECT_EQ(visible(t), std::string(t) == tip) << t;
    }
    click("Got It Button");
    frames(10);
    EXPECT_FALSE(shown("Help Dialogue"));
}

TEST_F(HubDialogues, TheFirstStartAsksForANameIgnoringABlankOneAndCappingALongOne) {
    // Makes this a first start: with a name stored the dialogue would not open.
    prefs().deleteKey(keys::PlayerName);
    start();
    ASSERT_TRUE(shown("Player Name Dialogue"));
    // Takes the text from the component's own wiring. The path checked next then proves that the
    // shipped scene wires the name shown in the main menu.
    Text* shownName = engine.scene()->findComponent<PlayerName>(true)->playerNameText.get();
    ASSERT_NE(shownName, nullptr);
    EXPECT_EQ(shownName->object().path(), "/Hub Canvas/Main Menu/Name Chip/Name");
    // Refers to an object of the scene running now, so it must not be used after the second
    // start() below.
    Text& menuName = *shownName;
    EXPECT_EQ(menuName.text, "Tovani");
    frames(20);
    click("Name Field");
    engine.input().typeText("  ");
    frame();
    tap(Key::Return);  // ends the typing; the menu behind does not take it
    EXPECT_TRUE(hub->mainMenu->object().activeSelf());
    click("Name OK Button");
    frames(10);
    EXPECT_TRUE(shown("Player Name Dialogue")) << "a blank name closed the dialogue";
    EXPECT_EQ(prefs().getString(keys::PlayerName), "Tovani");

    click("Name Field");
    // Two presses for the two spaces typed earlier, which the refused entry has left in the field.
    // Left there, they would count towards the field's limit of 16.
    tap(Key::Backspace);
    tap(Key::Backspace);
    engine.input().typeText("Maximilian Alexander");
    frame();
    // Here the field itself stops the typing at its limit: "Maximilian Alexa" is 10 + 1 + 5 = 16
    // characters, before the OK button has been clicked.
    EXPECT_EQ(comp<InputField>("Name Field").text, "Maximilian Alexa");
    click("Name OK Button");
    frames(10);
    EXPECT_FALSE(shown("Player Name Dialogue"));
    EXPECT_EQ(prefs().getString(keys::PlayerName), "Maximilian Alexa");
    EXPECT_EQ(menuName.text, "Maximilian Alexa");

    // The preferences are kept while the scene starts anew, so the name entered above must be
    // found.
    start();  // the next visit shows the name and does not ask
    EXPECT_FALSE(shown("Player Name Dialogue"));
}

TEST_F(HubDialogues, TheNameIsTypedWithoutATapOnTheFieldAndReturnEntersIt) {
    prefs().deleteKey(keys::PlayerName);
    start();
    ASSERT_TRUE(shown("Player Name Dialogue"));
    frames(20);
    // There is no click on the field before this, so the opened dialogue must already direct the
    // typing there.
    engine.input().typeText("Robin");
    frame();
    EXPECT_EQ(comp<InputField>("Name Field").text, "Robin");
    // In the test above this key ended the typing of a blank text and left the dialogue open. With
    // a real name it has to enter it and close the dialogue, without the OK button.
    tap(Key::Return);
    frames(10);
    EXPECT_FALSE(shown("Player Name Dialogue"));
    EXPECT_EQ(prefs().getString(keys::PlayerName), "Robin");
}

TEST_F(HubDialogues, TheMoreGamesButtonOpensTheOtherGameOnceItHasSlidIn) {
    start();
    // Right after the start the button is still thrown off to the side, so no point on the screen
    // can be clicked to reach it.
    EXPECT_FALSE(
        engine.scene()->system<UiSystem>().clickPoint("More Games Button", engine.input().screenSize()))
        << "waits off screen";
    // More Games is the last button to come back, so the wait has to cover the whole slide-in
    // before the click.
    frames(60);
    LogCapture log;
    click("More Games Button");
    EXPECT_TRUE(log.contains(std::string("open ") + addresses::NewGame));
}

}  // namespace
}  // namespace ts
