// The shipped "Selection" scene: it loads, its hub is wired, its tiles cover every play scene's
// levels, it opens on the right panel, and every panel's controls sit on screen without overlapping
// at a landscape and a phone-shaped size.
#include "ads/ad_overlay.h"
#include "frontend/difficulty_mode.h"
#include "frontend/level_selection.h"
#include "frontend/main_menu.h"
#include "frontend/selection_manager.h"
#include "garage/vehicle_selection.h"
#include "hub_scene.h"
#include "level/game_manager.h"
#include "platform/core/paths.h"
#include "progress/preference_keys.h"
#include "settings/key_bindings.h"
#include "settings/setting_dialogue.h"
#include "widgets/dialogue.h"

namespace ts {
namespace {

// Drives the hub by direct calls, key releases and clicks, then checks which panels are active,
// what the preferences hold and where the laid-out rectangles fall. Tests that need stored
// progress write it before start(), so the scene comes up with it in place. The helpers read
// through hub and the engine's current scene, so they work only after start(). Frames are run
// between opening a panel or window and measuring it, because a rectangle taken in mid-slide would
// say nothing about its resting place.
class SelectionScene : public ShippedHub {
  protected:
    // Which of the four panels are shown, in the hub's order.
    std::vector<bool> panels() {
        // The order is main menu, garage, difficulty, levels. Comparing the whole vector also
        // catches two panels left open together.
        return {hub->mainMenu->object().activeSelf(), hub->vehicleSelection->object().activeSelf(),
                hub->diffulcityMode->object().activeSelf(), hub->levelSelection->object().activeSelf()};
    }
    // Every active control and text under `root` lies on screen and clear of the advert banner at
    // the top, and no two controls overlap unless one holds the other.
    void expectLaidOut(const SceneObject& root, glm::vec2 screen) {
        SCOPED_TRACE(root.path());
        auto& ui = engine.scene()->system<UiSystem>();
        std::vector<UiElementPlacement> controls;
        const Rect banner = AdOverlay::bannerRect(screen);
        for (const auto& p : ui.layout(screen)) {
            // The layout covers the whole scene, so elements outside the panel under test are
            // dropped here; the root itself counts as part of it.
            if (p.object != &root && !p.object->isChildOf(root)) continue;
            const bool control = p.object->GetComponent<Selectable>() != nullptr;
            // An empty text shows nothing, so its rectangle may lie anywhere.
            const bool text = p.object->GetComponent<Text>() && !p.object->GetComponent<Text>()->text.empty();
            if (!control && !text) continue;
            const Rect& r = p.screenRect;
            // Half a unit of slack absorbs rounding: on a 1280 wide screen a right edge at 1280.4
            // passes and one at 1280.6 fails.
            EXPECT_TRUE(r.min.x >= -0.5f && r.min.y >= -0.5f && r.max.x <= screen.x + 0.5f &&
                        r.max.y <= screen.y + 0.5f)
                << p.object->path() << " is cut at " << screen.x << "x" << screen.y;
            // Two rectangles are clear of each other once one lies wholly to one side of the
            // other, so any one of the four tests is enough.
            EXPECT_TRUE(r.max.x <= banner.min.x + 0.5f || banner.max.x <= r.min.x + 0.5f ||
                        r.max.y <= banner.min.y + 0.5f || banner.max.y <= r.min.y + 0.5f)
                << p.object->path() << " lies under the advert banner at " << screen.x << "x" << screen.y;
            // Texts stay out of the overlap check, since a label may rightly lie on a button.
            if (control) controls.push_back(p);
        }
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j) {
                const SceneObject* a = controls[i].object;
                const SceneObject* b = controls[j].object;
                if (a->isChildOf(*b) || b->isChildOf(*a)) continue;
                const Rect& p = controls[i].screenRect;
                const Rect& q = controls[j].screenRect;
                // No slack here, but shared edges are allowed: a control ending at x = 100 and its
                // neighbour starting at 100 are apart, while a start at 99 is an overlap if their
                // heights meet too.
                const bool apart =
                    p.max.x <= q.min.x || q.max.x <= p.min.x || p.max.y <= q.min.y || q.max.y <= p.min.y;
                EXPECT_TRUE(apart) << a->path() << " overlaps " << b->path() << " at " << screen.x << "x"
                                   << screen.y;
            }
        // With no control found, the overlap loop would pass without having compared anything.
        EXPECT_FALSE(controls.empty());
    }
    // Looks among inactive objects too, because the dialogues stay inactive until they are opened.
    SceneObject& find(const std::string& name) {
        SceneObject* o = engine.scene()->findIncludingInactive(name);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
};

TEST_F(SelectionScene, LoadsWithItsHubWiredAndOpensOnTheMainMenu) {
    start();
    EXPECT_EQ(hub->object().name(), "Selection");
    ASSERT_TRUE(hub->mainMenu && hub->vehicleSelection && hub->diffulcityMode && hub->levelSelection);
    EXPECT_EQ(panels(), (std::vector<bool>{true, false, false, false}));
    // The links run both ways: the hub points at its panels, and each panel must point back at
    // this same hub.
    EXPECT_EQ(hub->mainMenu->selectionManager.get(), hub);
    EXPECT_EQ(hub->diffulcityMode->selectionManager.get(), hub);
    EXPECT_EQ(hub->levelSelection->selectionManager.get(), hub);
    EXPECT_EQ(hub->vehicleSelection->selectionManager.get(), hub);
}

TEST_F(SelectionScene, TheTilesCoverTheLevelsOfEveryPlayScene) {
    prefs().setString(keys::State, keys::LevelSelection);
    start();
    LevelSelection& levels = *hub->levelSelection;
    ASSERT_TRUE(levels.levelPageController);
    EXPECT_EQ(levels.levelPageController->levelsOnEachPage, 10);
    EXPECT_GE(levels.Levels.size(), 30u);
    for (const auto& mode : keys::PlayModes) {
        const std::string scene(mode.scene);
        if (!scenes.exists(scene)) continue;  // a play scene still being made
        SCOPED_TRACE(scene);
        auto r = loadSceneFile(scenes.pathOf(scene), scene);
        ASSERT_TRUE(r.errors.empty()) << r.message();
        GameManager* gm = r.scene->findComponent<GameManager>(true);
        ASSERT_NE(gm, nullptr);
        // A play scene with more levels than there are tiles would have levels that no tile stands
        // for.
        EXPECT_LE(gm->Levels.size(), levels.Levels.size());
    }
    for (size_t i = 0; i < levels.Levels.size(); ++i) {
        Level* tile = levels.Levels[i]->GetComponent<Level>();
        ASSERT_NE(tile, nullptr);
        // Level numbers start at 1 and the list at 0, so the tile at index 0 must carry level 1.
        EXPECT_EQ(tile->levelNo, static_cast<int>(i) + 1);
        EXPECT_FALSE(tile->levelDetail.empty()) << tile->object().name();
    }
}

TEST_F(SelectionScene, AStoredLevelSelectionStateOpensTheLevelsAndATapStartsTheLevel) {
    prefs().setString(keys::State, keys::LevelSelection);
    prefs().setInt(keys::UnlockedEasyLevels, 2);
    start();
    EXPECT_EQ(panels(), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(hub->levelSelection->selectedLevel(), 2);
    click("Level 2");
    EXPECT_EQ(prefs().getInt(keys::Level), 2);
    // Comparing with a one-element list also fails if the tap asks for the scene twice.
    EXPECT_EQ(source.asked, std::vector<std::string>{"Game Play City"});
}

TEST_F(SelectionScene, TheWeatherDialoguesPlayStoresTheDifficultyOnScreenAndTheWeather) {
    prefs().setInt(keys::UnlockedEasyLevels, 10);  // opens Medium
    // Differs from the 10 easy levels, so the count of 4 checked at the end can only come from the
    // medium progress.
    prefs().setInt(keys::UnlockedMediumLevels, 4);
    start();
    hub->ShowModeSelection();
    frames(30);  // the cards slide in
    click("Medium");
    click("Weather Button");
    frames(20);
    click("Night");
    click("Play Button");
    EXPECT_EQ(prefs().getString(keys::Mode), "Villagemode");
    EXPECT_EQ(prefs().getString(keys::Weather), "Night");
    EXPECT_EQ(panels(), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(hub->levelSelection->unlockedLevels(), 4) << "the village's levels";
    EXPECT_FALSE(find("Weather Window").activeSelf());
}

// One key release must move one panel on: the panel shown by a key must not take the same release.
TEST_F(SelectionScene, EachKeyMovesOnePanelAlong) {
    start();
    const std::vector<bool> menu{true, false, false, false}, garage{false, true, false, false},
        difficulty{false, false, true, false};
    for (int visit = 0; visit < 2; ++visit) {  // the second time every panel has started already
        SCOPED_TRACE(visit);
        // If the garage took this same release as well, it would already have moved on to the
        // difficulty panel, as the second Return does further down.
        tap(Key::Return);
        EXPECT_EQ(panels(), garage);
        tap(Key::Escape);
        EXPECT_EQ(panels(), menu);
        EXPECT_FALSE(find("Exit Dialogue").activeSelf()) << "the garage's escape opened the exit dialogue";
    }
    // The first Return goes from the menu to the garage, the second from the garage to the
    // difficulty panel.
    tap(Key::Return);
    tap(Key::Return);
    EXPECT_EQ(panels(), difficulty);
    tap(Key::Escape);
    EXPECT_EQ(panels(), difficulty) << "the difficulty panel takes no keys";
    // The difficulty panel ignores keys, so the way back to the menu is a direct call.
    hub->ShowMainMenu();
    tap(Key::Escape);
    EXPECT_TRUE(find("Exit Dialogue").activeSelf());
    tap(Key::Return);
    EXPECT_EQ(panels(), menu) << "Return went through the exit dialogue";
}

TEST_F(SelectionScene, EveryPanelAndDialogueFitsLandscapeAndPhoneScreens) {
    prefs().setInt(keys::UnlockedEasyLevels, 13);
    for (glm::vec2 screen : {glm::vec2(1280, 720), glm::vec2(720, 1280), glm::vec2(1920, 1080)}) {
        SCOPED_TRACE(testing::Message() << screen.x << "x" << screen.y);
        // Set before start(), so the scene runs its first frames at the size it is measured at.
        // Each size gets a scene of its own, and no open window carries over from the previous
        // one.
        engine.input().setScreenSize(screen);
        start();
        frames(60);  // the main menu's last button is home 0.9 s after it appears
        expectLaidOut(hub->mainMenu->object(), screen);
        for (const char* window :
             {"Exit Dialogue", "Rate Us Dialogue", "Help Dialogue", "Player Name Dialogue"}) {
            find(window).GetComponent<Dialogue>()->ShowDialogue();
            frames(30);
            expectLaidOut(find(window), screen);
            // Closed again so that the next dialogue opens without this one still up.
            find(window).SetActive(false);
        }
        auto* settings = engine.scene()->findComponent<SettingDialogue>(true);
        ASSERT_NE(settings, nullptr);
        settings->ShowSettingDialogue();
        frames(30);
        expectLaidOut(find("Window"), screen);
        find("Window").SetActive(false);
        auto* keys = engine.scene()->findComponent<KeyBindingsPanel>(true);
        ASSERT_NE(keys, nullptr);
        keys->Show();
        frames(30);
        expectLaidOut(find("Keys Window"), screen);
        find("Keys Window").SetActive(false);
        hub->ShowModeSelection();
        frames(30);  // the other panels slide in; half a second brings every one to rest
        expectLaidOut(hub->diffulcityMode->object(), screen);
        find("Weather Window").SetActive(true);
        frames(30);
        expectLaidOut(find("Weather Window"), screen);
        hub->ShowLevelSelection();
        frames(30);
        expectLaidOut(hub->levelSelection->object(), screen);
        hub->levelSelection->LevelLockDiaogue->ShowDialogue();
        frames(30);
        expectLaidOut(hub->levelSelection->LevelLockDiaogue->object(), screen);
    }
}

}  // namespace
}  // namespace ts
