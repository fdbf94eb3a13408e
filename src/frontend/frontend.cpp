/*
 * Registers the front end's components with the global registry, giving each class, field and
 * method a text name, and adds checks for mistakes in the level tiles and pages. The checks are
 * attached with validate and report through the LoadContext they receive, so a bad layout is named
 * as an error instead of showing up later as a wrong page or an overwritten preference. Several
 * registered fields are starting values only, because the components rebuild them from the scene's
 * objects or from the preferences when they run.
 */
#include "frontend/frontend.h"

#include <algorithm>
#include <string>

#include "frontend/difficulty_mode.h"
#include "frontend/level_selection.h"
#include "frontend/main_menu.h"
#include "frontend/selection_manager.h"
#include "frontend/splash.h"
#include "garage/vehicle_selection.h"
#include "level/run_report.h"
#include "platform/data/reflect.h"
#include "progress/preference_keys.h"
#include "widgets/dialogue.h"

namespace ts {

namespace {

// Reports an error against one field. The path is set just for this call and cleared afterwards,
// so that later errors in the same context are not blamed on this field. It replaces whatever path
// was there before, so call it where no outer path has to survive.
void fieldError(LoadContext& ctx, const char* field, const std::string& what) {
    ctx.fieldPath = {field};
    ctx.error(what);
    ctx.fieldPath.clear();
}

// A tile stores its lock state under its own name, so a tile named like a key of the game would
// overwrite that key (a tile called "Cash" would zero the balance each time the list is shown).
void checkTileName(Level& tile, LoadContext& ctx) {
    // The comparison is exact, including upper and lower case, and covers only the names in
    // AllKeys. A new preference key has to be listed there to be protected from a tile of the same
    // name.
    const std::string& name = tile.object().name();
    if (std::find(keys::AllKeys.begin(), keys::AllKeys.end(), name) != keys::AllKeys.end())
        ctx.error("level tile \"" + name + "\" is named like the preference key \"" + name +
                  "\" and would overwrite it; rename the tile");
}

// The page of a level is worked out from its number, which only holds while every page but the
// last carries exactly `levelsOnEachPage` tiles.
void checkPages(LevelsPageController& pager, LoadContext& ctx) {
    // Stops here because no page could match a size below 1, and the loop would only add an error
    // per filled page for the same cause.
    if (pager.levelsOnEachPage < 1) {
        fieldError(ctx, "levelsOnEachPage", "must be at least 1");
        return;
    }
    const auto& pages = pager.object().children();
    // Writing i + 1 < size keeps the loop from running when there are no pages, where size - 1
    // would wrap to a huge unsigned number. With levelsOnEachPage 10 and pages of 10, 9 and 4
    // tiles, the second page is reported: level 20 would sit on the third page, while SelectLevel
    // works out the second. The last page may be shorter and is not compared.
    for (size_t i = 0; i + 1 < pages.size(); ++i) {
        const int tiles = pages[i]->childCount();
        if (tiles != pager.levelsOnEachPage)
            ctx.error("page \"" + pages[i]->name() + "\" holds " + std::to_string(tiles) +
                      " tiles; every page but the last must hold levelsOnEachPage (" +
                      std::to_string(pager.levelsOnEachPage) + ")");
    }
}

}  // namespace

// The strings are the names that components, fields and methods are looked up by, so they must
// stay as they are even when a C++ member is renamed. Odd spellings such as diffulcityMode and
// priviousPageButton are part of those names.
void registerFrontendComponents() {
    auto& reg = ComponentRegistry::global();

    reg.add<Splash>("Splash").field("sceneLoader", &Splash::sceneLoader).field("ads", &Splash::ads);
    reg.add<Loading>("Loading").field("sceneLoader", &Loading::sceneLoader).field("slider", &Loading::slider);

    // The panels are plain references that the scene fills in. The Show methods are called from
    // C++ by the other panels and can also be called by name.
    reg.add<SelectionManager>("SelectionManager")
        .field("mainMenu", &SelectionManager::mainMenu)
        .field("vehicleSelection", &SelectionManager::vehicleSelection)
        .field("levelSelection", &SelectionManager::levelSelection)
        .field("diffulcityMode", &SelectionManager::diffulcityMode)
        .method("SetAllFalse", &SelectionManager::SetAllFalse)
        .method("ShowMainMenu", &SelectionManager::ShowMainMenu)
        .method("ShowVehicleSelection", &SelectionManager::ShowVehicleSelection)
        .method("ShowModeSelection", &SelectionManager::ShowModeSelection)
        .method("ShowLevelSelection", &SelectionManager::ShowLevelSelection)
        .method("ShowCityPlay", &SelectionManager::ShowCityPlay)
        .method("Showvillageplay", &SelectionManager::Showvillageplay)
        .method("ShowTownplay", &SelectionManager::ShowTownplay);

    reg.add<MainMenu>("MainMenu")
        .field("selectionManager", &MainMenu::selectionManager)
        .field("loading", &MainMenu::loading)
        .method("Next", &MainMenu::Next)
        .method("Back", &MainMenu::Back)
        .method("MoreApps", &MainMenu::MoreApps)
        .method("RateUs", &MainMenu::RateUs);
    reg.add<ExitGame>("ExitGame")
        .field("ExitDialogue", &ExitGame::ExitDialogue)
        .method("ShowExitDialogue", &ExitGame::ShowExitDialogue)
        .method("Exit", &ExitGame::Exit);

    using M = DifficultyMode::ModeType;
    // Maps the text names to the enum values. The name water is accepted here, although
    // DifficultyMode::SetMode stores a mode only for easy, medium and hard.
    reg.enumeration<M>("DifficultyMode.ModeType",
                       {{"easy", M::easy}, {"medium", M::medium}, {"hard", M::hard}, {"water", M::water}});
    // Start already attaches Select and Back to selectButton and backButton. Attaching them again
    // by name to the same buttons would run them twice for one click.
    reg.add<DifficultyMode>("DifficultyMode")
        .field("selectionManager", &DifficultyMode::selectionManager)
        .field("modeSelectionDialogue", &DifficultyMode::modeSelectionDialogue)
        .field("easyMode", &DifficultyMode::easyMode)
        .field("mediumMode", &DifficultyMode::mediumMode)
        .field("hardMode", &DifficultyMode::hardMode)
        .field("waterMode", &DifficultyMode::waterMode)
        .field("selectButton", &DifficultyMode::selectButton)
        .field("backButton", &DifficultyMode::backButton)
        .field("textmode", &DifficultyMode::textmode)
        .field("textmode2", &DifficultyMode::textmode2)
        .method("UpdateUI", &DifficultyMode::UpdateUI)
        .method("SetMode", &DifficultyMode::SetMode)
        .method("Select", &DifficultyMode::Select)
        .method("Back", &DifficultyMode::Back)
        .method("ShowModeSelectionDialogue", &DifficultyMode::ShowModeSelectionDialogue)
        .method("HideModeSelectionDialogue", &DifficultyMode::HideModeSelectionDialogue)
        .method("Gamelink", &DifficultyMode::Gamelink)
        .method("Gamelink11", &DifficultyMode::Gamelink11);

    // Unlike DifficultyMode, this component attaches no listeners in Start, so its buttons depend
    // on the method names registered here.
    reg.add<ModeSelection>("ModeSelection")
        .field("selectionManager", &ModeSelection::selectionManager)
        .field("modeSelectionDialogue", &ModeSelection::modeSelectionDialogue)
        .field("sunnyModeToggle", &ModeSelection::sunnyModeToggle)
        .field("nightModeToggle", &ModeSelection::nightModeToggle)
        .field("raingModeToggle", &ModeSelection::raingModeToggle)
        .field("snowModeToggle", &ModeSelection::snowModeToggle)
        .method("UpdateUI", &ModeSelection::UpdateUI)
        .method("SetMode", &ModeSelection::SetMode)
        .method("Select", &ModeSelection::Select)
        .method("Back", &ModeSelection::Back)
        .method("ShowModeSelectionDialogue", &ModeSelection::ShowModeSelectionDialogue)
        .method("HideModeSelectionDialogue", &ModeSelection::HideModeSelectionDialogue);

    // RewardedUnlock is abstract, since key() is pure virtual, so each concrete kind is registered
    // instead and repeats the inherited button field and CompleteMethod. requestReward is
    // protected, which makes the public RewardedMode method the way to ask for the advert. A
    // further kind needs its own subclass, key and block like this one.
    reg.add<Game_Unlockmode1>("Game_Unlockmode1")
        .field("button", &Game_Unlockmode1::button)
        .method("CompleteMethod", &Game_Unlockmode1::CompleteMethod)
        .method("RewardedMode1", &Game_Unlockmode1::RewardedMode1);
    // The registered name has a small u in unlockmode, unlike the first kind, and has to be
    // written exactly so.
    reg.add<Game_unlockmode2>("Game_unlockmode2")
        .field("button", &Game_unlockmode2::button)
        .method("CompleteMethod", &Game_unlockmode2::CompleteMethod)
        .method("RewardedMode2", &Game_unlockmode2::RewardedMode2);
    reg.add<Game_unlockmode3>("Game_unlockmode3")
        .field("button", &Game_unlockmode3::button)
        .method("CompleteMethod", &Game_unlockmode3::CompleteMethod)
        .method("RewardedMode3", &Game_unlockmode3::RewardedMode3);

    // Levels is replaced when a pager refers to this panel: PopulateLevels clears the list and
    // refills it from the tiles on the pages. The unlocked count is not a field here, because Show
    // reads it from the preferences of the stored mode.
    reg.add<LevelSelection>("LevelSelection")
        .field("selectionManager", &LevelSelection::selectionManager)
        .field("levelPageController", &LevelSelection::levelPageController)
        .field("levelNoText", &LevelSelection::levelNoText)
        .field("levelDetailText", &LevelSelection::levelDetailText)
        .field("LevelLockDiaogue", &LevelSelection::LevelLockDiaogue)
        .field("Levels", &LevelSelection::Levels)
        .field("animationSpeed", &LevelSelection::animationSpeed)
        .method("Show", &LevelSelection::Show)
        .method("SetLevels", &LevelSelection::SetLevels)
        .method("Next", &LevelSelection::Next)
        .method("Back", &LevelSelection::Back);

    // Some of these values are overwritten at run time: SetLevels numbers the tiles and sets
    // Locked, Awake takes LevelName from the object's name, and levelDetail is replaced when the
    // mode's tasks can be read. A number typed into the scene therefore does not decide which
    // level a tile plays; its place in the list does.
    reg.add<Level>("Level")
        .field("levelNo", &Level::levelNo)
        .field("levelSelection", &Level::levelSelection)
        .field("levelNoText", &Level::levelNoText)
        .field("levelTileText", &Level::levelTileText)
        .field("LockImage", &Level::LockImage)
        .field("nextMark", &Level::nextMark)
        .field("grade", &Level::grade)
        .field("bestText", &Level::bestText)
        .field("levelDetail", &Level::levelDetail)
        .field("Locked", &Level::Locked)
        .field("LevelName", &Level::LevelName)
        .method("UpdateUI", &Level::UpdateUI)
        .method("SetLevelNo", &Level::SetLevelNo)
        .method("ButtonClicked", &Level::ButtonClicked)
        .method("UnlockLevel", &Level::UnlockLevel)
        .method("LockLevel", &Level::LockLevel)
        .validate(checkTileName);

    // PopulatePages rebuilds pages from the object's children and starts at index 0, so the values
    // given for pages and selectedPageIndex do not last once there are children. levelsOnEachPage
    // is not rebuilt and has to match the layout, which is what checkPages verifies.
    reg.add<LevelsPageController>("LevelsPageController")
        .field("levelSelection", &LevelsPageController::levelSelection)
        .field("nextPageButton", &LevelsPageController::nextPageButton)
        .field("priviousPageButton", &LevelsPageController::priviousPageButton)
        .field("levelsOnEachPage", &LevelsPageController::levelsOnEachPage)
        .field("pages", &LevelsPageController::pages)
        .field("selectedPageIndex", &LevelsPageController::selectedPageIndex)
        .method("PopulatePages", &LevelsPageController::PopulatePages)
        .method("PopulateLevels", &LevelsPageController::PopulateLevels)
        .method("SelectLevel", &LevelsPageController::SelectLevel)
        .method("SelectPage", &LevelsPageController::SelectPage)
        .method("NextPage", &LevelsPageController::NextPage)
        .method("PreviousPage", &LevelsPageController::PreviousPage)
        .method("UpdateUI", &LevelsPageController::UpdateUI)
        .validate(checkPages);

    // No page size is checked here, because this pager steps from page to page and does not work
    // out a page from a level number. Start refills Pages from the children of PageParent and
    // resets selectedPage.
    reg.add<PageScript>("PageScript")
        .field("LevelSelectionScript", &PageScript::LevelSelectionScript)
        .field("leftButton", &PageScript::leftButton)
        .field("rightButton", &PageScript::rightButton)
        .field("PageParent", &PageScript::PageParent)
        .field("Pages", &PageScript::Pages)
        .field("selectedPage", &PageScript::selectedPage)
        .method("SetFirst", &PageScript::SetFirst)
        .method("LeftArrowButton", &PageScript::LeftArrowButton)
        .method("RightArrowButton", &PageScript::RightArrowButton);
}

}  // namespace ts
