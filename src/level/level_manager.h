#pragma once
// The definition of one level, the level's on-screen display, and the level status.
#include <vector>

#include "platform/core/object.h"
#include "platform/ui/ui.h"

namespace ts {

enum class LevelStatus { Playing = 0, Complete = 1, Fail = 2, TimeUp = 3, Locked = 4 };

class LevelManager : public Component {
  public:
    LevelStatus levelStatus = LevelStatus::Playing;
    int levelNo = 0;
    Ref<SceneObject> spawnPoint;
    Ref<SceneObject> levelCameraTarget;
    float levelTotalTime = 0.0f;  // seconds
    int levelClearEarning = 0;
    int playerCurrentHealth = 0;
    int playerTotalHealth = 0;
    Ref<SceneObject> levelVehicle;  // the vehicle this level is driven in, whatever the player chose
    int parTime = 0;  // whole seconds the autopilot takes, as the results count them; 0: not measured
    bool assistedRun = false;  // the guidance overlay was shown during this run

    void Start() override { playerCurrentHealth = playerTotalHealth; }
};

class UIManager : public Component {
  public:
    Ref<Text> TimeText;
    Ref<Text> currentHealthText;
    Ref<Text> totalHealthText;
    Ref<SceneObject> parkingProgessBar;
    Ref<Button> liftUpButton;
    Ref<Button> liftDownButton;
    Ref<Button> carSwitchButton;
    Ref<SceneObject> rearView;

    // The scene's display, or null when it has none (never created).
    static UIManager* Instance();

    void ShowRearView();
    void HideRearView();
    void ShowParkingProgress();
    void HideParkingProgress();
    void Start() override;
};

class GameManager;

// The health display's number: how many of its damage images are still on, so the number and the
// dots cannot disagree. The hit that loses the level turns off no image of its own (the vehicle's
// hurdle guard goes up instead), so the last ones go out here then.
class DamageCounter : public Component {
  public:
    std::vector<Ref<SceneObject>> images;
    Ref<Text> text;
    Ref<GameManager> gameManager;  // whose player vehicle counts the hits

    int shown() const;
    void LateUpdate() override;
};

// Shows the rear view while the player's vehicle is in reverse and hides it when it drives again;
// only a change of gear shows or hides, so the display's own first seconds are left alone.
class RearViewInReverse : public Component {
  public:
    Ref<UIManager> uiManager;
    void Update() override;

  private:
    bool reversing_ = false;
};

// Writes the level being played into its text ("Level 3"), for the start panel and the results.
class LevelTitle : public Component {
  public:
    std::string prefix = "Level ";
    void Start() override;
};

void registerLevelManagerComponents();

}  // namespace ts
