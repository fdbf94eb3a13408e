/*
 * Shows the level tiles of the stored play mode, locks and unlocks them from that mode's counter,
 * and starts the chosen level. The pager's Awake gathers the tiles from its pages into
 * LevelSelection::Levels, which must be filled before Show, as Show gives up on an empty list.
 * Show then fits, numbers and locks the tiles and selects the highest open one. A click on a tile
 * returns to the panel through LevelButtonClicked, and Next stores the level and hands over to the
 * hub. PageScript is a separate pager that knows nothing of levels.
 */
#include "frontend/level_selection.h"

#include <algorithm>
#include <functional>
#include <string>

#include <filesystem>
#include <fstream>

#include "ads/ad_service.h"
#include "frontend/selection_manager.h"
#include "level/level_description.h"
#include "level/run_report.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"
#include "widgets/counters.h"
#include "widgets/dialogue.h"

namespace ts {

namespace {

// Types `message` into the text with the typewriter on its object (added when missing); a text on
// an inactive object cannot run the typewriter and takes the message at once.
void typeInto(Text* text, const std::string& message) {
    if (!text) return;
    SceneObject& o = text->object();
    if (!o.activeInHierarchy()) {
        text->text = message;
        return;
    }
    // One typewriter serves the object: a later call finds the one added earlier, and a target
    // already set in textObj is kept.
    auto* effect = o.GetComponent<TextTypeEffect>();
    if (!effect) effect = &o.AddComponent<TextTypeEffect>();
    if (!effect->textObj) effect->textObj = text;
    effect->ShowText(message);
}

// An unassigned object, or one without a Button, is skipped silently.
void addClick(const Ref<SceneObject>& object, std::function<void()> fn) {
    if (SceneObject* o = object.get())
        if (auto* b = o->GetComponent<Button>()) b->onClick.AddListener(std::move(fn));
}

}  // namespace

// With min 0 and max 2, number 1 shows both arrows, 0 hides the previous one and 2 hides the next
// one. Either arrow may be null.
void setPageArrows(SceneObject* previous, SceneObject* next, int number, int min, int max) {
    const auto set = [](SceneObject* o, bool on) {
        if (o) o->SetActive(on);
    };
    if (number != min && number != max) {
        set(previous, true);
        set(next, true);
    }
    if (number == min) {
        set(previous, false);
        set(next, true);
    }
    if (number == max) {
        set(next, false);
        set(previous, true);
    }
}

// ---- the panel ----------------------------------------------------------------------------------

void LevelSelection::Start() {
    ts::ads().showBanner(AdPosition::Top, AdSize::IabBanner);
    ts::ads().showInterstitial();
    SelectedLevel = UnlockedLevels;
}

void LevelSelection::Update() {
    const Input& input = Engine::current().input();
    // Next checks the lock itself, so Return on a locked level does nothing.
    if (input.GetKeyDown(Key::Return)) Next();
    if (input.GetKeyUp(Key::Escape))
        if (SelectionManager* hub = selectionManager.get()) hub->ShowModeSelection();
}

// The index counts from 0 while levelNo counts from 1. An index out of range, an empty entry and
// an object without a Level all give null, so callers have to check.
Level* LevelSelection::tile(int index) const {
    if (index < 0 || index >= static_cast<int>(Levels.size())) return nullptr;
    SceneObject* o = Levels[static_cast<size_t>(index)].get();
    return o ? o->GetComponent<Level>() : nullptr;
}

void LevelSelection::Show() {
    const keys::PlayMode* mode = keys::findPlayMode(keys::storedMode());
    // For an unknown mode UnlockedLevels keeps the value it had.
    if (mode) UnlockedLevels = prefs().getInt(mode->unlockKey, 1);
    // An empty list has to stop here, because the clamp below needs an upper bound of at least 1.
    if (Levels.empty()) return;
    const int tiles = showModesLevels(mode);
    // A counter the tiles cannot show (edited, or from a longer level list) is shown clamped; the
    // stored value is the player's and stays as it is.
    const int shown = std::clamp(UnlockedLevels, 1, tiles);
    if (shown != UnlockedLevels)
        logLine((mode ? std::string(mode->unlockKey) : std::string("Unlocked levels")) + " " +
                std::to_string(UnlockedLevels) + " is outside 1 to " + std::to_string(tiles) + "; showing " +
                std::to_string(shown));
    UnlockedLevels = shown;
    // Has to follow the clamp, because it unlocks by UnlockedLevels, and come before Select, which
    // reads the levelNo assigned here.
    SetLevels();
    // Where to go next: the mark on it blinks.
    for (int i = 0; i < tiles; ++i)
        if (Level* l = tile(i)) setActive(l->nextMark, i == UnlockedLevels - 1);
    // Select sets this too; the assignment covers a highest tile that has no Level component.
    SelectedLevel = UnlockedLevels;
    if (Level* highest = tile(UnlockedLevels - 1)) Select(*highest);
}

int LevelSelection::showModesLevels(const keys::PlayMode* mode) {
    const int all = static_cast<int>(Levels.size());
    int count = all;
    if (mode) {
        const std::filesystem::path file = gameDataFolder() / "scenes" / (std::string(mode->scene) + ".json");
        std::ifstream in(file);
        // Parsing with exceptions switched off turns a missing or broken file into a discarded
        // value, which becomes an empty task list below.
        const Json doc = Json::parse(in, nullptr, false);
        const std::vector<std::string> tasks =
            doc.is_discarded() ? std::vector<std::string>() : levelTasks(doc);
        if (tasks.empty())
            logLine("Level tiles: no levels read from " + file.string() + "; showing every tile as it is");
        else if (static_cast<int>(tasks.size()) > all)
            logLine("Level tiles: " + std::string(mode->scene) + " has " + std::to_string(tasks.size()) +
                    " levels and there are " + std::to_string(all) + " tiles");
        // With 20 tiles, 12 tasks show 12 tiles and 25 tasks show all 20. With no tasks read,
        // every tile stays in use and keeps its own text.
        if (!tasks.empty()) count = std::min(all, static_cast<int>(tasks.size()));
        for (int i = 0; i < count && !tasks.empty(); ++i)
            if (Level* l = tile(i)) l->levelDetail = tasks[static_cast<size_t>(i)];
    }
    // One set of tiles serves every mode: a mode's levels are the first ones, the rest wait hidden.
    for (int i = 0; i < all; ++i)
        if (SceneObject* o = Levels[static_cast<size_t>(i)].get()) o->SetActive(i < count);
    // The pager has to learn the count as well, or its arrows would lead to pages whose tiles are
    // all hidden.
    if (LevelsPageController* pager = levelPageController.get()) pager->ShowLevelCount(count);
    return count;
}

// Locks every tile and then opens the first ones, so the stored lock states are rewritten from the
// counter on each showing. The counter decides, not what a tile had stored before.
void LevelSelection::SetLevels() {
    for (int i = 0; i < static_cast<int>(Levels.size()); ++i) {
        Level* l = tile(i);
        if (!l) continue;
        l->levelNo = i + 1;
        l->UpdateUI();
        l->LockLevel();
    }
    UnlockLevels(Levels, UnlockedLevels);
}

// Does not look at the lock, so the details of a locked level can be read too; the callers decide
// whether it may be played. The pager is moved so that the level's page is in view.
void LevelSelection::Select(Level& level) {
    SetArrayDefault(Levels);
    SelectedLevel = level.levelNo;
    UpdateUI(level);
    if (LevelsPageController* pager = levelPageController.get()) pager->SelectLevel(level.levelNo);
}

// Select comes first because the comparison and Next both work on SelectedLevel. One click on an
// open level is enough to play it.
void LevelSelection::LevelButtonClicked(Level& level) {
    Select(level);
    if (SelectedLevel <= UnlockedLevels)
        Next();
    else if (Dialogue* locked = LevelLockDiaogue.get())
        locked->ShowDialogue();
}

void LevelSelection::UpdateUI(Level& level) {
    typeInto(levelDetailText.get(), level.levelDetail);
    typeInto(levelNoText.get(), "Level " + std::to_string(level.levelNo));
}

void LevelSelection::Next() {
    if (SelectedLevel < 1 || SelectedLevel > UnlockedLevels) return;
    // Written before the hub is called, so that whatever it opens finds the new level already
    // stored.
    prefs().setInt(keys::Level, SelectedLevel);
    SelectionManager* hub = selectionManager.get();
    if (!hub) return;
    const std::string mode = keys::storedMode();
    if (mode == keys::CityMode)
        hub->ShowCityPlay();
    else if (mode == keys::Villagemode)
        hub->Showvillageplay();
    else if (mode == keys::Twonmode)
        hub->ShowTownplay();
}

void LevelSelection::Back() {
    if (SelectionManager* hub = selectionManager.get()) hub->ShowModeSelection();
}

// A count above the number of tiles is cut to the list, and one of zero or less opens nothing.
void LevelSelection::UnlockLevels(const std::vector<Ref<SceneObject>>& levels, int count) {
    const int n = std::min(count, static_cast<int>(levels.size()));
    for (int i = 0; i < n; ++i)
        if (SceneObject* o = levels[static_cast<size_t>(i)].get())
            if (auto* l = o->GetComponent<Level>()) l->UnlockLevel();
}

void LevelSelection::SetArrayDefault(const std::vector<Ref<SceneObject>>& levels) {
    for (const auto& l : levels)
        if (SceneObject* o = l.get()) o->setLocalScale({1.0f, 1.0f, 0.0f});
}

// ---- a tile -------------------------------------------------------------------------------------

void Level::Awake() {
    levelButton = GetComponent<Button>();
    if (Button* b = levelButton.get()) {
        const Ref<Level> self(this);
        b->onClick.AddListener([self] {
            if (Level* l = self.get()) l->ButtonClicked();
        });
    }
    LevelName = object().name();
    // Shown as locked until SetLevels has decided otherwise.
    setActive(LockImage, true);
}

void Level::UpdateUI() {
    if (Text* t = levelNoText.get()) t->text = std::to_string(levelNo);
    setActive(LockImage, Locked);
    // The best of the mode the tiles are showing; a level never completed has dim stars and no time.
    const std::string mode = keys::storedMode();
    // Without a known mode and a level number from 1 up no record is looked up, and the tile shows
    // no stars and an empty time.
    const bool known = keys::findPlayMode(mode) && levelNo >= 1;
    // The stored grade is held within 0 to 3, so an edited value of 7 shows three stars.
    if (GradeStars* g = grade.get())
        g->Show(known ? std::clamp(prefs().getInt(keys::levelKey(keys::BestGrade, mode, levelNo), 0), 0, 3)
                      : 0);
    if (Text* t = bestText.get()) {
        const int best = known ? prefs().getInt(keys::levelKey(keys::BestTime, mode, levelNo), 0) : 0;
        t->text = best > 0 ? minutesSeconds(best) : "";
    }
}

// Refreshes at once because the best grade and time are looked up by the level number.
void Level::SetLevelNo(int n) {
    levelNo = n;
    UpdateUI();
}

void Level::ButtonClicked() {
    if (LevelSelection* ls = levelSelection.get()) ls->LevelButtonClicked(*this);
}

// The preference, the image and the Locked field change together here and in LockLevel. UpdateUI
// draws the image from Locked, so a stale field would bring the old picture back.
void Level::UnlockLevel() {
    prefs().setInt(key(), 1);
    setActive(LockImage, false);
    Locked = false;
}

void Level::LockLevel() {
    prefs().setInt(key(), 0);
    setActive(LockImage, true);
    Locked = true;
}

// ---- pages --------------------------------------------------------------------------------------

void LevelsPageController::Awake() {
    // The pages must be known first, since PopulateLevels walks through them to find the tiles.
    PopulatePages();
    PopulateLevels();
    const Ref<LevelsPageController> self(this);
    addClick(nextPageButton, [self] {
        if (LevelsPageController* p = self.get()) p->NextPage();
    });
    addClick(priviousPageButton, [self] {
        if (LevelsPageController* p = self.get()) p->PreviousPage();
    });
}

// Without children numberOfPages stays 0, which SelectPage takes as the sign to do nothing.
void LevelsPageController::PopulatePages() {
    numberOfPages = object().childCount();
    if (numberOfPages == 0) return;
    pages.clear();
    for (SceneObject* page : object().children()) pages.emplace_back(page);
    for (const auto& page : pages) setActive(page, false);
    setActive(pages[0], true);
    selectedPageIndex = 0;
    SelectPage(0);
}

void LevelsPageController::PopulateLevels() {
    LevelSelection* ls = levelSelection.get();
    if (!ls) return;
    ls->Levels.clear();
    // The order of pages, and of tiles within a page, becomes the order of levels. With 10 tiles
    // on each page, the third tile of the second page lands at index 12 and becomes level 13.
    for (const auto& page : pages)
        if (SceneObject* p = page.get())
            for (SceneObject* t : p->children()) ls->Levels.emplace_back(t);
}

void LevelsPageController::SelectLevel(int levelNo) {
    if (levelsOnEachPage < 1) return;
    // Levels count from 1 and pages from 0, so a full page's last level needs the step back. With
    // 10 on each page, level 10 gives quotient 1 and remainder 0, hence page 0, while level 11
    // gives 1 and 1, hence page 1.
    const int q = levelNo / levelsOnEachPage;
    const int r = levelNo % levelsOnEachPage;
    logLine("Page Selection Index = " + std::to_string(q));
    logLine(" Remainder Index = " + std::to_string(r));
    selectedPageIndex = r == 0 ? q - 1 : q;
    SelectPage(selectedPageIndex);
}

void LevelsPageController::SelectPage(int index) {
    if (numberOfPages == 0) return;
    // Only pages that exist can be shown: a level past the last page shows the last one.
    selectedPageIndex = std::clamp(index, 0, numberOfPages - 1);
    // Hides the pages past numberOfPages as well, since a mode with fewer levels leaves them in
    // the list.
    for (const auto& page : pages) setActive(page, false);
    setActive(pages[static_cast<size_t>(selectedPageIndex)], true);
    UpdateUI();
}

void LevelsPageController::ShowLevelCount(int count) {
    const int all = static_cast<int>(pages.size());
    // Rounds up, so a partly filled page counts: 12 levels with 10 on each page give (12 + 9) / 10
    // = 2 pages. A page size below 1 skips the division and keeps all pages.
    numberOfPages =
        levelsOnEachPage < 1 ? all : std::clamp((count + levelsOnEachPage - 1) / levelsOnEachPage, 1, all);
    // Selects again because the page in view may now lie past the last one, and the arrows depend
    // on the new count.
    SelectPage(selectedPageIndex);
}

void LevelsPageController::NextPage() {
    // The limit is numberOfPages and not the length of pages, so pages without a shown tile stay
    // out of reach.
    if (selectedPageIndex >= numberOfPages - 1) return;
    SelectPage(selectedPageIndex + 1);
}

void LevelsPageController::PreviousPage() {
    if (selectedPageIndex <= 0) return;
    SelectPage(selectedPageIndex - 1);
}

void LevelsPageController::UpdateUI() {
    SetUIButtons(selectedPageIndex, 0, numberOfPages - 1);
}

void LevelsPageController::SetUIButtons(int number, int min, int max) {
    setPageArrows(priviousPageButton.get(), nextPageButton.get(), number, min, max);
}

// ---- the plain pager ----------------------------------------------------------------------------

void PageScript::Start() {
    Pages.clear();
    if (SceneObject* parent = PageParent.get())
        for (SceneObject* page : parent->children()) Pages.emplace_back(page);
    SetFirst();
}

// An index outside the list leaves every page hidden, which is also what happens when there are no
// pages.
void PageScript::showOnly(int index) {
    for (const auto& page : Pages) setActive(page, false);
    if (index >= 0 && index < static_cast<int>(Pages.size()))
        setActive(Pages[static_cast<size_t>(index)], true);
}

void PageScript::SetFirst() {
    selectedPage = 0;
    showOnly(0);
    setLeftRightButtons(0, 0, static_cast<int>(Pages.size()) - 1);
}

void PageScript::RightArrowButton() {
    // The size is cast to int before 1 is taken off, so an empty list gives -1 and returns here
    // instead of wrapping to a huge number. With three pages the selection stops at 2.
    if (selectedPage >= static_cast<int>(Pages.size()) - 1) return;
    showOnly(++selectedPage);
    setLeftRightButtons(selectedPage, 0, static_cast<int>(Pages.size()) - 1);
}

void PageScript::LeftArrowButton() {
    // Checked before the decrement, so selectedPage cannot fall below 0.
    if (selectedPage <= 0) return;
    showOnly(--selectedPage);
    setLeftRightButtons(selectedPage, 0, static_cast<int>(Pages.size()) - 1);
}

void PageScript::setLeftRightButtons(int number, int min, int max) {
    setPageArrows(leftButton.get(), rightButton.get(), number, min, max);
}

}  // namespace ts
