// The level selection: tiles unlocked from the play mode's counter, the selected tile's page and
// texts, starting an open level, the page arrows of both pagers, and the checks on the tiles.
#include <fstream>
#include <set>
#include <sstream>

#include "frontend/level_selection.h"
#include "frontend/selection_manager.h"
#include "hub_scene.h"
#include "platform/core/log.h"
#include "progress/preference_keys.h"
#include "widgets/dialogue.h"

namespace ts {
namespace {

// Tile n, named "Level n" unless `name` is given.
std::string tileJson(int n, const char* name = nullptr) {
    // The ids of a tile's children are built from its number: tile 4 refers to t4no and t4lock.
    // They do not depend on `name`, so a renamed tile still finds its own text and lock.
    const std::string id = "t" + std::to_string(n);
    return R"({"name": ")" + (name ? std::string(name) : "Level " + std::to_string(n)) + R"(",
        "components": [{"type": "Button"}, {"type": "Level", "levelSelection": "levels", "levelNoText": ")" +
           id + R"(no", "LockImage": ")" + id + R"(lock", "levelDetail": "Detail )" + std::to_string(n) +
           R"("}],
        "children": [{"name": "No", "id": ")" +
           id + R"(no", "components": [{"type": "Text"}]}, {"name": "Lock", "id": ")" + id + R"(lock"}]})";
}

// A level panel whose pager holds `pages` (JSON objects) at `perPage` tiles a page.
std::string levelsPanelWithPages(const std::string& pages, int perPage) {
    // Panel and pager refer to each other by id, and the lock dialogue starts hidden so that a
    // test can see it open. `pages` is put between the brackets as it is, so several pages must
    // already be joined by commas.
    return R"({"name": "Levels", "id": "levels",
        "components": [{"type": "LevelSelection", "selectionManager": "selection", "levelPageController": "pager",
          "levelNoText": "levelNo", "levelDetailText": "detail", "LevelLockDiaogue": "lockDialogue"}],
        "children": [
          {"name": "Level No", "id": "levelNo", "components": [{"type": "Text"}]},
          {"name": "Detail", "id": "detail", "components": [{"type": "Text"}]},
          {"name": "Previous", "id": "prev", "components": [{"type": "Button"}]},
          {"name": "Next Page", "id": "next", "components": [{"type": "Button"}]},
          {"name": "Pages", "id": "pager", "components": [{"type": "LevelsPageController", "levelSelection": "levels",
            "nextPageButton": "next", "priviousPageButton": "prev", "levelsOnEachPage": )" +
           std::to_string(perPage) + R"(}], "children": [)" + pages + R"(]},
          {"name": "Lock Dialogue", "id": "lockDialogue", "active": false, "components": [{"type": "Dialogue"}]}]})";
}

// A level panel with `tiles` tiles, `perPage` to a page (the last page takes the rest).
std::string levelsPanel(int tiles, int perPage) {
    std::string pages;
    // Each page starts perPage tiles after the one before: 25 tiles at 10 a page give pages
    // starting at 1, 11 and 21, the last with five tiles. No tiles give no page. perPage must be
    // above 0, or `first` would not advance and the loop would not end.
    for (int first = 1, page = 1; first <= tiles; first += perPage, ++page) {
        if (!pages.empty()) pages += ", ";
        pages += R"({"name": "Page )" + std::to_string(page) + R"(", "children": [)";
        for (int n = first; n < first + perPage && n <= tiles; ++n)
            pages += (n > first ? ", " : "") + tileJson(n);
        pages += "]}";
    }
    return levelsPanelWithPages(pages, perPage);
}

// A hub whose level panel has one page holding the given tiles.
std::string onePage(const std::string& tiles) {
    // The pager is told 10 tiles a page. A single page is also the last one, which may be short,
    // so a test can pass one or two tiles without breaking the page size rule.
    return hubObjects(
        R"({"name": "Difficulty", "id": "difficulty", "components": [{"type": "DifficultyMode"}]})",
        levelsPanelWithPages(R"({"name": "Page", "children": [)" + tiles + "]}", 10));
}
// Takes a panel the test has built or edited itself. Inside, the parameter hides the function of
// the same name, so the given text is used unchanged.
std::string hubWith(const std::string& levelsPanel) {
    return hubObjects(
        R"({"name": "Difficulty", "id": "difficulty", "components": [{"type": "DifficultyMode"}]})",
        levelsPanel);
}

// Each open() loads a new hub and sets `panel` and `pager` to that scene's components. The
// counting helpers also check while they count, so calling openTiles() or shownPage() is a test in
// itself.
class LevelSelectionTest : public HubTest {
  protected:
    // Opens the hub straight on the level selection, as a stored "State" does.
    void open(int tiles = 30, int perPage = 10) {
        // Has to be stored before the load, because the hub picks its first panel from it. As
        // open() writes it on each call, a test may clear all preferences right before.
        prefs().setString(keys::State, keys::LevelSelection);
        load(hubObjects(
            R"({"name": "Difficulty", "id": "difficulty", "components": [{"type": "DifficultyMode"}]})",
            levelsPanel(tiles, perPage)));
        frame();
        panel = &comp<LevelSelection>("Levels");
        pager = &comp<LevelsPageController>("Pages");
    }
    // Looks the tile up by its default name, so it does not find one that was built with a name of
    // its own.
    Level& tile(int n) { return comp<Level>("Level " + std::to_string(n)); }
    // Returns how many tiles are open and checks on the way that three records of the lock agree:
    // the tile's Locked flag, its lock image, and the preference stored under the tile's own name,
    // 1 for open and 0 for locked.
    int openTiles() {
        int open = 0;
        for (const auto& t : panel->Levels) {
            Level* l = t->GetComponent<Level>();
            EXPECT_EQ(l->Locked, l->LockImage->activeSelf()) << t->name();
            // The fallback of -1 is neither 0 nor 1, so a tile whose state was not stored fails
            // here instead of passing as locked.
            EXPECT_EQ(prefs().getInt(t->name(), -1), l->Locked ? 0 : 1) << t->name();
            if (l->Locked) {
                EXPECT_GT(l->levelNo, open) << "a locked tile before an open one";
            } else {
                ++open;
            }
        }
        return open;
    }
    // Gives the index of the shown page, counted from 0, or -1 if none is shown. A second shown
    // page fails the check inside. Only the pages below pageCount() are looked at.
    int shownPage() {
        int shown = -1;
        for (int i = 0; i < pager->pageCount(); ++i)
            if (pager->pages[static_cast<size_t>(i)]->activeSelf()) {
                EXPECT_EQ(shown, -1) << "two pages shown";
                shown = i;
            }
        return shown;
    }
    // The text is written out over several frames, so reading it right after a selection could
    // catch it half done.
    std::string typed(const char* text) {
        frames(60);  // the typewriter finishes
        return comp<Text>(text).text;
    }

    // Both stay null until open() has run, and they must be read again after a later open(), since
    // they then point into another scene.
    LevelSelection* panel = nullptr;
    LevelsPageController* pager = nullptr;
};

TEST_F(LevelSelectionTest, TheModesCounterOpensTilesAndSelectsTheHighestOpenOne) {
    struct Case {
        const char* mode;  // nullptr: never stored
        int open, page, levels;
        const char* task;  // the selected level's, from the mode's play scene
    };
    // Each mode reads its own counter: easy 3, medium 12, hard 22, which is past the town's 21
    // levels. The tiles past a mode's levels wait hidden, and so do the pages they fill.
    for (const Case& c :
         {Case{"CityMode", 3, 0, 30, "Turn left and park facing the wall"},
          Case{nullptr, 3, 0, 30, "Turn left and park facing the wall"},
          Case{"Villagemode", 12, 1, 21, "Drive up the narrow lane and back in between the hay trailers"},
          Case{"Twonmode", 21, 2, 21, "Climb two floors of the car park and park between the cars"}}) {
        SCOPED_TRACE(c.mode ? c.mode : "(absent)");
        prefs().deleteAll();
        // With no mode stored the expectations are those of CityMode, so an absent mode has to
        // read the easy counter.
        if (c.mode) prefs().setString(keys::Mode, c.mode);
        // The three counters hold different values in every case, so a mode that read another's
        // counter would open the wrong number of tiles.
        prefs().setInt(keys::UnlockedEasyLevels, 3);
        prefs().setInt(keys::UnlockedMediumLevels, 12);
        prefs().setInt(keys::UnlockedHardLevels, 22);
        open();
        // The panel lists all 30 tiles whatever the mode, so openTiles() also checks that the
        // hidden ones are locked and stored as such.
        ASSERT_EQ(panel->Levels.size(), 30u);
        EXPECT_EQ(openTiles(), c.open);
        EXPECT_EQ(panel->selectedLevel(), c.open);
        EXPECT_EQ(shownPage(), c.page);
        EXPECT_EQ(typed("Level No"), "Level " + std::to_string(c.open));
        // The tiles built here carry texts such as "Detail 3", but the panel must show the task of
        // the mode's play scene instead.
        EXPECT_EQ(typed("Detail"), c.task);
        for (int n : {1, 11, 30}) EXPECT_EQ(tile(n).levelNo, n);
        EXPECT_EQ(tile(11).levelNoText->text, "11");
        // With 21 levels, tiles 1 to 21 are active and 22 to 30 are not, even where a tile is
        // locked: being locked does not hide it.
        for (int n = 1; n <= 30; ++n) EXPECT_EQ(tile(n).object().activeSelf(), n <= c.levels) << n;
        // Adding 9 before dividing rounds up: 21 levels give 30 / 10 = 3 pages, the last with one
        // tile, and 30 levels give 39 / 10 = 3 as well.
        EXPECT_EQ(pager->pageCount(), (c.levels + 9) / 10);
        // The arrow forward is shown except on the last page, which here is the case of level 21
        // on page 2.
        EXPECT_EQ(obj("Next Page").activeSelf(), c.page < pager->pageCount() - 1);
    }
}

TEST_F(LevelSelectionTest, AFirstRunOpensOnlyTheFirstTile) {
    // The test stores neither mode nor counter, and the first level must be open all the same.
    open();
    EXPECT_EQ(openTiles(), 1);
    EXPECT_EQ(panel->selectedLevel(), 1);
    EXPECT_EQ(shownPage(), 0);
}

TEST_F(LevelSelectionTest, ACounterOutsideTheTilesIsShownClampedLoggedAndLeftStored) {
    struct Case {
        int stored, open;
        const char* line;  // nullptr: nothing to say
    };
    // Each limit is tried on both sides: 30 and 1 are used silently, while 31 and 0 are brought
    // back to the limit and logged. 57 and -4 do the same from further away.
    for (const Case& c :
         {Case{57, 30, "UnlockedEasyLevels 57 is outside 1 to 30; showing 30"},
          Case{31, 30, "UnlockedEasyLevels 31 is outside 1 to 30; showing 30"}, Case{30, 30, nullptr},
          Case{1, 1, nullptr}, Case{0, 1, "UnlockedEasyLevels 0 is outside 1 to 30; showing 1"},
          Case{-4, 1, "UnlockedEasyLevels -4 is outside 1 to 30; showing 1"}}) {
        SCOPED_TRACE(c.stored);
        prefs().deleteAll();
        prefs().setInt(keys::UnlockedEasyLevels, c.stored);
        // Has to exist before open(), because the message is written while the panel is being
        // opened.
        LogCapture log;
        open();
        EXPECT_EQ(openTiles(), c.open);
        EXPECT_EQ(panel->selectedLevel(), c.open);
        // Pages count from 0 and levels from 1, hence the subtraction: level 30 gives 29 / 10 = 2,
        // where 30 / 10 would give a page that does not exist.
        EXPECT_EQ(shownPage(), (c.open - 1) / 10);
        int outside = 0;
        // Counts the matching lines, so a message logged twice for one opening fails too.
        for (const auto& l : log.lines()) outside += l.find("is outside") != std::string::npos;
        EXPECT_EQ(outside, c.line ? 1 : 0);
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line));
        }
        EXPECT_EQ(prefs().getInt(keys::UnlockedEasyLevels), c.stored) << "the stored counter is the player's";
    }
}

TEST_F(LevelSelectionTest, AnUnknownModeSelectsNoCounterAndStartsNothing) {
    prefs().setString(keys::Mode, "Beachmode");
    // Would open five tiles if an unknown mode were treated like an absent one; instead a single
    // tile is open.
    prefs().setInt(keys::UnlockedEasyLevels, 5);
    open();
    EXPECT_EQ(openTiles(), 1);
    panel->LevelButtonClicked(tile(1));
    // The click still stores the chosen level; what does not happen is the entry into a play
    // scene.
    EXPECT_EQ(prefs().getInt(keys::Level), 1);
    frame();
    EXPECT_TRUE(source.asked.empty());
    EXPECT_EQ(engine.scene()->name(), "Hub");
}

TEST_F(LevelSelectionTest, ReopeningAfterAModeChangeRelocksTheTilesBeyondTheNewCounter) {
    prefs().setInt(keys::UnlockedEasyLevels, 12);
    prefs().setInt(keys::UnlockedMediumLevels, 2);
    open();
    EXPECT_EQ(openTiles(), 12);
    // Changes the stored mode alone. The tiles are compared with the new counter after the panel
    // has been left and shown again.
    prefs().setString(keys::Mode, keys::Villagemode);
    auto& hub = comp<SelectionManager>("Selection");
    hub.ShowModeSelection();
    hub.ShowLevelSelection();
    // Tiles 3 to 12 were open and stored as 1, so openTiles() here also proves that their stored
    // state went back to 0.
    EXPECT_EQ(openTiles(), 2);
    // The selection moves as well: level 12 was on page 1, level 2 is on page 0.
    EXPECT_EQ(shownPage(), 0);
}

TEST_F(LevelSelectionTest, ClickingAnOpenTileStoresItAndEntersTheModesScene) {
    struct Case {
        const char* mode;
        const char* counterKey;
        const char* scene;
    };
    for (const Case& c : {Case{"CityMode", "UnlockedEasyLevels", "Game Play City"},
                          Case{"Villagemode", "UnlockedMediumLevels", "Game Play village"},
                          Case{"Twonmode", "UnlockedHardLevels", "Game Play Town"}}) {
        SCOPED_TRACE(c.mode);
        prefs().deleteAll();
        // The list of requested scenes keeps growing across loads, and the check below compares it
        // as a whole.
        source.asked.clear();
        prefs().setString(keys::Mode, c.mode);
        // Just this mode's counter is stored. Read from either of the others, tile 4 would be
        // locked and the click would start nothing.
        prefs().setInt(c.counterKey, 15);
        open();
        tile(4).GetComponent<Button>()->onClick.Invoke();  // the tile wires its own button
        EXPECT_EQ(prefs().getInt(keys::Level), 4);
        frame();
        EXPECT_EQ(source.asked, std::vector<std::string>{c.scene});
        EXPECT_EQ(engine.scene()->name(), c.scene);
    }
}

TEST_F(LevelSelectionTest, ClickingALockedTileSelectsItOpensTheLockDialogueAndStartsNothing) {
    prefs().setInt(keys::UnlockedEasyLevels, 3);
    // An earlier choice that must survive: neither the click on a locked tile nor the Return after
    // it may replace the 2.
    prefs().setInt(keys::Level, 2);
    open();
    comp<Button>("Next Page").onClick.Invoke();  // the tiles of a page wake when it is first shown
    tile(14).GetComponent<Button>()->onClick.Invoke();
    // A locked tile does become the selection, so its number and task can be read although it
    // cannot be started.
    EXPECT_EQ(panel->selectedLevel(), 14);
    EXPECT_EQ(shownPage(), 1);
    EXPECT_TRUE(obj("Lock Dialogue").activeSelf());
    EXPECT_EQ(typed("Level No"), "Level 14");
    EXPECT_EQ(typed("Detail"), "Let the crossing car pass, then back into the bay");
    // Return starts an open selection, as the next test shows. Level 14 is selected but locked, so
    // here it must start nothing.
    tap(Key::Return);
    frame();
    EXPECT_EQ(prefs().getInt(keys::Level), 2);
    EXPECT_TRUE(source.asked.empty());
}

TEST_F(LevelSelectionTest, ReturnStartsTheSelectedLevelAndEscapeGoesBackToTheDifficulty) {
    prefs().setInt(keys::UnlockedEasyLevels, 6);
    open();
    tap(Key::Escape);
    EXPECT_TRUE(active("Difficulty"));
    EXPECT_FALSE(active("Levels"));

    // Showing the panel again selects the highest open level, so Return below starts level 6
    // without a click on a tile.
    comp<SelectionManager>("Selection").ShowLevelSelection();
    engine.input().keyDown(Key::Return);  // on the press
    frame();
    EXPECT_EQ(prefs().getInt(keys::Level), 6);
    EXPECT_EQ(engine.scene()->name(), "Game Play City");
}

TEST_F(LevelSelectionTest, BackGoesToTheDifficultyPanel) {
    open();
    panel->Back();
    EXPECT_TRUE(active("Difficulty"));
    EXPECT_FALSE(active("Levels"));
}

// ---- pages --------------------------------------------------------------------------------------

TEST_F(LevelSelectionTest, ALevelsPageComesFromItsNumberAndIsLogged) {
    // The page follows from level / 10 and its remainder. A remainder of 0 means the last tile of
    // the page before: 20 gives 2 and 0, so page 1, while 21 gives 2 and 1, so page 2. Level 47
    // gives 4 and is held at page 2; level 0 is held at page 0.
    struct Case {
        int level, quotient, remainder, page;
    };
    // 30 tiles, 10 a page: pages 0 to 2; a number past them shows the last, one below shows the first.
    for (const Case& c :
         {Case{1, 0, 1, 0}, Case{9, 0, 9, 0}, Case{10, 1, 0, 0}, Case{11, 1, 1, 1}, Case{20, 2, 0, 1},
          Case{21, 2, 1, 2}, Case{30, 3, 0, 2}, Case{47, 4, 7, 2}, Case{0, 0, 0, 0}}) {
        SCOPED_TRACE(c.level);
        open();
        // Started after open(), so the exact comparison sees the two lines of this one call and
        // nothing logged by the opening.
        LogCapture log;
        pager->SelectLevel(c.level);
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{"Page Selection Index = " + std::to_string(c.quotient),
                                            " Remainder Index = " + std::to_string(c.remainder)}));
        EXPECT_EQ(pager->selectedPageIndex, c.page);
        EXPECT_EQ(shownPage(), c.page);
    }
}

TEST_F(LevelSelectionTest, TheArrowsShowWhereThereIsAPageToGoTo) {
    struct Case {
        int tiles, perPage;
        std::vector<int> steps;  // +1 next page, -1 previous page
        int page;
        bool previous, next;
    };
    for (const Case& c : {
             Case{30, 10, {}, 0, false, true},
             Case{30, 10, {+1}, 1, true, true},
             Case{30, 10, {+1, +1}, 2, true, false},
             Case{30, 10, {+1, +1, +1}, 2, true, false},  // nothing past the last page
             Case{30, 10, {+1, -1, -1}, 0, false, true},  // nothing before the first
             Case{25, 10, {+1, +1}, 2, true, false},      // a short last page
             // A single page: both end rules apply and the previous arrow is the one left shown.
             Case{7, 10, {}, 0, true, false},
             Case{7, 10, {-1, +1}, 0, true, false},
         }) {
        SCOPED_TRACE(testing::Message() << c.tiles << " tiles, " << c.steps.size() << " steps");
        open(c.tiles, c.perPage);
        // Invokes the button's event directly, which works on a hidden arrow too. That is how a
        // third step forward reaches the pager on its last page and tests the pager's own limit.
        for (int s : c.steps) comp<Button>(s > 0 ? "Next Page" : "Previous").onClick.Invoke();
        // The index and the page on screen are checked separately, since a step could change one
        // and not the other.
        EXPECT_EQ(pager->selectedPageIndex, c.page);
        EXPECT_EQ(shownPage(), c.page);
        EXPECT_EQ(obj("Previous").activeSelf(), c.previous);
        EXPECT_EQ(obj("Next Page").activeSelf(), c.next);
    }
}

TEST_F(HubTest, ThePlainPagerFollowsTheSameArrowRule) {
    struct Case {
        int pages;
        std::vector<int> steps;  // +1 right, -1 left
        int page;
        bool left, right;
    };
    for (const Case& c : {Case{3, {}, 0, false, true}, Case{3, {+1}, 1, true, true},
                          Case{3, {+1, +1, +1}, 2, true, false}, Case{3, {+1, -1, -1}, 0, false, true},
                          Case{1, {}, 0, true, false}, Case{1, {-1, +1}, 0, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.pages << " pages, " << c.steps.size() << " steps");
        std::string pages;
        // Names the pages P0, P1 and so on, matching their index, so the loop at the end can
        // compare each name with the selected page.
        for (int i = 0; i < c.pages; ++i)
            pages += (i ? ", " : "") + std::string(R"({"name": "P)") + std::to_string(i) + R"("})";
        load(
            R"({"name": "Pager", "components": [{"type": "PageScript", "leftButton": "left", "rightButton": "right",
                  "PageParent": "parent"}]},
                {"name": "Left", "id": "left"}, {"name": "Right", "id": "right"},
                {"name": "Parent", "id": "parent", "children": [)" +
            pages + "]}");
        frame();
        auto& pager = comp<PageScript>("Pager");
        // The scene data sets no Pages; the component has to collect them from the children of its
        // PageParent. The test stops here if the number is wrong, because the checks that follow
        // rely on it.
        ASSERT_EQ(pager.Pages.size(), static_cast<size_t>(c.pages));
        for (int s : c.steps) s > 0 ? pager.RightArrowButton() : pager.LeftArrowButton();
        EXPECT_EQ(pager.selectedPage, c.page);
        // Goes over every page, so it proves both that the selected one is shown and that the
        // others are hidden.
        for (int i = 0; i < c.pages; ++i)
            EXPECT_EQ(obj(std::string("P").append(std::to_string(i))).activeSelf(), i == c.page) << i;
        EXPECT_EQ(obj("Left").activeSelf(), c.left);
        EXPECT_EQ(obj("Right").activeSelf(), c.right);
    }
}

// ---- checks at load -----------------------------------------------------------------------------

// The keys of preference_keys.h, read from the file itself so a key added there without a place
// in keys::AllKeys shows up here.
std::set<std::string> keysInHeader() {
    // The path starts from the test directory given by the build, so it does not depend on where
    // the test is run. If the file does not open, this fails and the set comes back empty.
    std::ifstream in(std::string(TS_TEST_DIR) + "/../../src/progress/preference_keys.h");
    EXPECT_TRUE(in) << "preference_keys.h";
    const std::string prefix = "inline constexpr std::string_view ";
    std::set<std::string> out;
    // Turned on by a line that starts with "// Values of" and off again by the next empty line, so
    // the constants of such a block are left out of the set.
    bool values = false;  // the string values of a key, not keys
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) values = false;
        if (line.rfind("// Values of", 0) == 0) values = true;
        // inline constexpr std::string_view Name = "value";  // a comment may follow
        const auto at = line.find(prefix), eq = line.find(" = \"");
        // Skips lines in a block of values and lines that do not declare a string constant in the
        // expected form. A declaration wrapped over two lines would be skipped as well.
        if (values || at == std::string::npos || eq == std::string::npos) continue;
        // The text found at `eq` is a space, an equals sign, a space and a quote, four characters,
        // so the value starts at eq + 4 and runs up to the closing quote and semicolon.
        const auto end = line.find("\";", eq + 4);
        if (end != std::string::npos) out.insert(line.substr(eq + 4, end - (eq + 4)));
    }
    return out;
}

TEST_F(HubTest, ATileNamedLikeAPreferenceKeyIsRefusedByName) {
    const std::set<std::string> inHeader = keysInHeader();
    // Guards the rest of the test: with a set that is nearly empty, the loop below would pass
    // having tried next to nothing.
    EXPECT_GT(inHeader.size(), 20u);
    const std::set<std::string> listed(keys::AllKeys.begin(), keys::AllKeys.end());
    // Comparing whole sets works in both directions: it fails for a key absent from the list and
    // for a listed name the header does not declare.
    EXPECT_EQ(listed, inHeader) << "keys::AllKeys must name every key of preference_keys.h";
    for (const std::string& key : inHeader) {
        SCOPED_TRACE(key);
        // A tile stores its lock state under its own name, so one named like a key would overwrite
        // that preference with 0 or 1. An ordinary tile stands beside it to show that the error
        // picks out the right one.
        const std::string errors = refusal(onePage(tileJson(1) + ", " + tileJson(2, key.c_str())));
        EXPECT_NE(errors.find("level tile \"" + key + "\" is named like the preference key"),
                  std::string::npos)
            << errors;
        EXPECT_NE(errors.find("/Levels/Pages/Page/" + key), std::string::npos) << "names where: " << errors;
    }
}

TEST_F(HubTest, TileNamesThatAreNoKeyLoad) {
    // A mode's value such as CityMode is not itself a key, so a tile may bear it.
    for (const char* fine : {"Level 1", "cash", "Levels", "Level Tile", "CityMode"})
        EXPECT_EQ(refusal(onePage(tileJson(1, fine))), "") << fine;
}

TEST_F(HubTest, PagesThatDoNotMatchTheirSizeAreRefused) {
    EXPECT_EQ(refusal(hubWith(levelsPanel(25, 10))), "") << "a short last page is fine";
    std::string zero = levelsPanel(10, 10);
    // The size is changed in the finished text because building the pages with a size of 0 would
    // not end. 22 is the length of the text searched for, so the new setting replaces it exactly
    // and the JSON around it stays intact.
    zero.replace(zero.find(R"("levelsOnEachPage": 10)"), 22, R"("levelsOnEachPage": 0)");
    EXPECT_NE(refusal(hubWith(zero)).find("field 'levelsOnEachPage': must be at least 1"), std::string::npos)
        << refusal(hubWith(zero));
    std::string uneven = levelsPanel(25, 10);
    // The pages still hold 10, 10 and 5 tiles, but the pager is now told 9, so both full pages are
    // wrong and the last is merely short.
    uneven.replace(uneven.find(R"("levelsOnEachPage": 10)"), 22, R"("levelsOnEachPage": 9)");
    const std::string errors = refusal(hubWith(uneven));
    EXPECT_NE(
        errors.find("page \"Page 1\" holds 10 tiles; every page but the last must hold levelsOnEachPage (9)"),
        std::string::npos)
        << errors;
    // Both wrong pages are reported in one go, not just the first one met.
    EXPECT_NE(errors.find("page \"Page 2\" holds 10 tiles"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Page 3"), std::string::npos) << "the last page may be short";
}

}  // namespace
}  // namespace ts
