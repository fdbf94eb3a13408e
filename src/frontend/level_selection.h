#pragma once
// The paged level selection: one tile per level, unlocked up to the play mode's counter; an open
// tile stores "Level" and enters the mode's play scene, a locked one says why.
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/ui/ui.h"
#include "progress/preference_keys.h"

namespace ts {

class SelectionManager;
class LevelsPageController;
class Dialogue;
class Level;
class GradeStars;

class LevelSelection : public Component {
  public:
    Ref<SelectionManager> selectionManager;
    Ref<LevelsPageController> levelPageController;  // may be empty
    Ref<Text> levelNoText;                          // may be empty
    Ref<Text> levelDetailText;                      // may be empty
    Ref<Dialogue> LevelLockDiaogue;                 // opened for a locked tile
    std::vector<Ref<SceneObject>> Levels;           // filled by the pager
    float animationSpeed = 0.1f;

    void Start() override;
    void Update() override;

    void Show();
    void SetLevels();
    void Select(Level& level);
    void LevelButtonClicked(Level& level);
    void UpdateUI(Level& level);
    void Next();
    void Back();
    void UnlockLevels(const std::vector<Ref<SceneObject>>& levels, int count);
    void SetArrayDefault(const std::vector<Ref<SceneObject>>& levels);

    int unlockedLevels() const { return UnlockedLevels; }
    int selectedLevel() const { return SelectedLevel; }

  private:
    Level* tile(int index) const;
    // Fills the tiles' descriptions from the mode's play scene and shows as many tiles as it has
    // levels; how many that is.
    int showModesLevels(const keys::PlayMode* mode);
    int UnlockedLevels = 0;
    int SelectedLevel = 0;
};

class Level : public Component {
  public:
    int levelNo = 0;
    Ref<LevelSelection> levelSelection;
    Ref<Text> levelNoText;  // may be empty
    Ref<Text> levelTileText;
    Ref<SceneObject> LockImage;
    Ref<SceneObject> nextMark;  // may be empty; shown on the highest open tile only
    Ref<GradeStars> grade;      // may be empty; the best grade of the stored mode's level
    Ref<Text> bestText;         // may be empty; its best time
    std::string levelDetail;
    bool Locked = true;
    std::string LevelName;  // the tile object's name, stored as a preference key

    void Awake() override;
    void OnEnable() override { UpdateUI(); }

    void UpdateUI();
    void SetLevelNo(int n);
    void ButtonClicked();
    void UnlockLevel();
    void LockLevel();

  private:
    const std::string& key() const { return LevelName.empty() ? object().name() : LevelName; }
    Ref<Button> levelButton;
};

class LevelsPageController : public Component {
  public:
    Ref<LevelSelection> levelSelection;
    Ref<SceneObject> nextPageButton;
    Ref<SceneObject> priviousPageButton;
    int levelsOnEachPage = 0;  // at least 1, from the scene data
    std::vector<Ref<SceneObject>> pages;
    int selectedPageIndex = 0;

    void Awake() override;

    void PopulatePages();
    void PopulateLevels();
    // The pages that hold the first `count` tiles are the ones to page through.
    void ShowLevelCount(int count);
    void SelectLevel(int levelNo);
    void SelectPage(int index);
    void NextPage();
    void PreviousPage();
    void UpdateUI();
    void SetUIButtons(int number, int min, int max);

    int pageCount() const { return numberOfPages; }

  private:
    int numberOfPages = 0;
};

// A plain pager over the children of `PageParent`, with the same arrow rule.
class PageScript : public Component {
  public:
    Ref<LevelSelection> LevelSelectionScript;
    Ref<SceneObject> leftButton;
    Ref<SceneObject> rightButton;
    Ref<SceneObject> PageParent;
    std::vector<Ref<SceneObject>> Pages;
    int selectedPage = 0;

    void Start() override;

    void SetFirst();
    void LeftArrowButton();
    void RightArrowButton();
    void setLeftRightButtons(int number, int min, int max);

  private:
    void showOnly(int index);
};

// The arrow rule both pagers share: both arrows between the ends, no "previous" on the first page
// and no "next" on the last; on a single page both end rules apply in turn.
void setPageArrows(SceneObject* previous, SceneObject* next, int number, int min, int max);

}  // namespace ts
