// The selection hub: one panel at a time, the first panel from the stored "State", the scene
// entries of the play modes, the main menu's Return key, and the splash and loading overlay.
#include <array>

#include "ads/ad_service.h"
#include "frontend/main_menu.h"
#include "frontend/selection_manager.h"
#include "frontend/splash.h"
#include "hub_scene.h"
#include "platform/core/services.h"
#include "progress/preference_keys.h"

namespace ts {
namespace {

// A panel's place in this list is its number throughout: shown() fills its flags in this order,
// only() takes such a number, and the tests' tables count by it, so 3 stands for the level
// selection.
const std::array<std::string, 4> kPanels = {"Main Menu", "Garage", "Difficulty", "Levels"};

// Reads each panel's own flag, searching inactive objects too because a hidden panel has to be
// found as well. The lookup's result is used without a check, so the loaded scene must hold all
// four names.
std::array<bool, 4> shown(Engine& engine) {
    std::array<bool, 4> out{};
    for (size_t i = 0; i < kPanels.size(); ++i)
        out[i] = engine.scene()->findIncludingInactive(kPanels[i])->activeSelf();
    return out;
}

// The braces start every flag at false before one is set, so only(1) is {false, true, false,
// false}. The index must be below 4.
std::array<bool, 4> only(size_t i) {
    std::array<bool, 4> out{};
    out[i] = true;
    return out;
}

TEST_F(HubTest, EveryShowOperationLeavesExactlyItsPanelShownWhateverWasShownBefore) {
    load(hubObjects());
    frame();
    auto& hub = comp<SelectionManager>("Selection");
    // Kept in the order of kPanels, so that entry n must leave exactly only(n).
    const std::array<void (SelectionManager::*)(), 4> show = {
        &SelectionManager::ShowMainMenu, &SelectionManager::ShowVehicleSelection,
        &SelectionManager::ShowModeSelection, &SelectionManager::ShowLevelSelection};
    // Goes through all 16 ordered pairs, including a panel shown twice in a row.
    for (size_t before = 0; before < show.size(); ++before) {
        for (size_t after = 0; after < show.size(); ++after) {
            SCOPED_TRACE(kPanels[before] + " then " + kPanels[after]);
            // Also with stray panels left on, as a dialogue's button might leave them.
            for (const auto& p : kPanels) obj(p).SetActive(true);
            (hub.*show[before])();
            // All four panels were on just before this call, so it must hide the other three
            // itself and not merely the one shown last.
            EXPECT_EQ(shown(engine), only(before));
            (hub.*show[after])();
            EXPECT_EQ(shown(engine), only(after));
        }
    }
    hub.SetAllFalse();
    EXPECT_EQ(shown(engine), (std::array<bool, 4>{}));
}

TEST_F(HubTest, TheStoredStateChoosesTheFirstPanel) {
    struct Case {
        const char* state;  // nullptr: never stored
        size_t panel;
    };
    // The stored text has to match exactly: a lower-case spelling, another panel's name and an
    // empty text lead to the main menu just as an absent key does.
    for (const Case& c : {Case{nullptr, 0}, Case{"MainMenu", 0}, Case{"LevelSelection", 3},
                          Case{"levelselection", 0}, Case{"Garage", 0}, Case{"", 0}}) {
        SCOPED_TRACE(c.state ? c.state : "(absent)");
        // Without this the value of an earlier case would still be there in a case that stores
        // none.
        prefs().deleteAll();
        if (c.state) prefs().setString(keys::State, c.state);
        load(hubObjects());
        frame();
        EXPECT_EQ(shown(engine), only(c.panel));
    }
}

TEST_F(HubTest, ThePanelsHiddenAtTheStartDoNotRunTheirFirstFrame) {
    // The difficulty panel asks for adverts on its first showing, not when the hub opens.
    ads().initialise(true);
    // The later checks compare with this count, so adverts asked for before the load do not
    // matter.
    const int before = ads().interstitialsAsked();
    load(hubObjects());
    frames(3);
    EXPECT_EQ(ads().interstitialsAsked(), before);
    comp<SelectionManager>("Selection").ShowModeSelection();
    frame();
    EXPECT_EQ(ads().interstitialsAsked(), before + 1);
}

TEST_F(HubTest, EachSceneEntryLoadsItsModesPlayScene) {
    struct Case {
        void (SelectionManager::*entry)();
        const char* scene;
    };
    for (const Case& c : {Case{&SelectionManager::ShowCityPlay, "Game Play City"},
                          Case{&SelectionManager::Showvillageplay, "Game Play village"},
                          Case{&SelectionManager::ShowTownplay, "Game Play Town"}}) {
        SCOPED_TRACE(c.scene);
        load(hubObjects());
        frame();
        (comp<SelectionManager>("Selection").*c.entry)();
        // The scene's name is read only after a frame has run, which gives the requested load its
        // turn.
        frame();
        EXPECT_EQ(engine.scene()->name(), c.scene);
    }
}

TEST_F(HubTest, ReleasingReturnOnTheMainMenuOpensTheGarage) {
    load(hubObjects());
    frame();
    engine.input().keyDown(Key::Return);
    frame();
    EXPECT_EQ(shown(engine), only(0)) << "moves on the release, not the press";
    engine.input().keyUp(Key::Return);
    frame();
    EXPECT_EQ(shown(engine), only(1));
    tap(Key::Return);  // the main menu is hidden now and takes no more keys
    EXPECT_EQ(shown(engine), only(1));
}

TEST_F(HubTest, MainMenuNextShowsItsLoadingOverlayWhenItHasOne) {
    load(hubObjects() + R"(, {"name": "Overlay", "id": "overlay", "active": false})");
    frame();
    auto& menu = comp<MainMenu>("Main Menu");
    menu.Next();
    EXPECT_FALSE(obj("Overlay").activeSelf()) << "no overlay wired";
    // The first Next() ran without an overlay; the second has to start from the main menu again,
    // now with one wired.
    comp<SelectionManager>("Selection").ShowMainMenu();
    menu.loading = &obj("Overlay");
    menu.Next();
    EXPECT_TRUE(obj("Overlay").activeSelf());
    // The overlay comes on in addition to the move: the garage is still the one panel shown.
    EXPECT_EQ(shown(engine), only(1));
}

// The panel starts hidden, so finding it active means a load turned it on. The text has no
// enclosing bracket, which lets a test append further objects after a comma.
constexpr const char* kLoader = R"({"name": "Loader", "id": "loader",
    "components": [{"type": "SceneLoader", "loadingPanel": "panel"}],
    "children": [{"name": "Panel", "id": "panel", "active": false}]})";

TEST_F(HubTest, TheSplashStartsTheAdvertsKeepsTheScreenOnAndLoadsTheHub) {
    load(std::string(kLoader) +
         R"(, {"name": "Splash", "components": [{"type": "Splash", "sceneLoader": "loader"}]})");
    frame();
    EXPECT_TRUE(ads().initialised());
    EXPECT_TRUE(app().keepScreenAwake());
    EXPECT_EQ(source.asked, std::vector<std::string>{"Selection"});
    // Allows up to ten frames for the load; one that does not finish leaves the loop and fails at
    // the check below.
    for (int i = 0; i < 10 && engine.scene()->name() != "Selection"; ++i) frame();
    EXPECT_EQ(engine.scene()->name(), "Selection");
}

TEST_F(HubTest, TheLoadingOverlayStoresTheMainMenuAndLoadsTheHubThroughTheLoader) {
    // Starts from a different value, so the check for "MainMenu" can pass only if the overlay
    // wrote it.
    prefs().setString(keys::State, keys::LevelSelection);
    load(std::string(kLoader) +
         R"(, {"name": "Back Home", "components": [{"type": "Loading", "sceneLoader": "loader"}]})");
    frame();
    EXPECT_EQ(prefs().getString(keys::State), "MainMenu");
    EXPECT_EQ(source.asked, std::vector<std::string>{"Selection"});
    EXPECT_TRUE(active("Panel")) << "the loader shows its panel while loading";
    for (int i = 0; i < 10 && engine.scene()->name() != "Selection"; ++i) frame();
    EXPECT_EQ(engine.scene()->name(), "Selection");
}

}  // namespace
}  // namespace ts
