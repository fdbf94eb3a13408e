#pragma once
// Runs the level being played: sets it up from the stored level and vehicle, dresses the city
// levels and plays their intro, counts the time down, watches the end conditions, and carries the
// pause, resume, restart, home and next operations.
//
// Keys while the level runs: Return (a pad's A or Start) closes the start panel. While driving,
// the pause action (Escape, a pad's Start) opens the pause dialogue and closes it again; a pad
// that disconnects pauses, and the game stays paused when it comes back until the player resumes.
// Once the level has ended (the results or the failure dialogue) these keys do nothing.
#include <vector>

#include "platform/core/object.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/render/material.h"

namespace ts {

class LevelCompleteDialogue;
class EconomyManager;
class CameraManager;
class UIManager;
class LevelManager;
class Sounds;

// How a city level looks: its sky, the texture its ground takes, its weather, whether an intro
// circles its bay, and how long before play begins. Written with the level in the scene's levels
// section, which fills `GameManager.cityLevels` (one per entry of `Levels`).
enum class CitySky { day, night, rain, snow };
enum class CityGround { keep, normal, snow, frozen, land, paving };
enum class CityWeather { none, rain, snow };
struct CityLevelLook {
    CitySky sky = CitySky::day;
    CityGround ground = CityGround::keep;
    CityWeather weather = CityWeather::none;
    bool intro = false;  // entry levelNo - 1 of GameCutscne plays before the level
    float playDelay = 0.01f;
};

class GameManager : public Component {
  public:
    bool testMode = false;
    Ref<SceneObject> PauseDialogue;
    Ref<LevelCompleteDialogue> levelCompleteDialogue;
    Ref<EconomyManager> economyManager;
    Ref<CameraManager> cameraManager;
    Ref<UIManager> uiManager;
    Ref<VehicleSceneManager> vehicleRegistry;
    Ref<Sounds> sounds;
    Ref<VehicleController> playerCarController;
    Ref<SceneObject> Loading;
    std::vector<Ref<SceneObject>> Vehicles;
    std::vector<Ref<SceneObject>> Levels;
    Ref<SceneObject> vehicle;
    Ref<LevelManager> levelManager;
    float time = 0.0f;  // remaining level time, seconds
    int totalPoints = 0;
    int totalEarning = 0;
    int levelNo = 0;
    int vehicleNo = 0;
    bool levelComplete = false;
    bool gameOver = false;
    bool gamePause = false;
    std::vector<Ref<SceneObject>> Gamecontrolles;
    std::vector<Ref<SceneObject>> GameCutscne;
    Ref<SceneObject> MainCame;
    Ref<SceneObject> StartPanel;
    Ref<SceneObject> snowParticles;
    Ref<SceneObject> rainParticles;
    MaterialPtr ground;
    MaterialPtr snowGround, normalGround, froundnewGround, landnewGround, SaafnewGround;
    MaterialPtr daySkyBox, nightSkyBox, rainSkyBox, snowSkyBox;
    std::vector<CityLevelLook> cityLevels;

    // The level's game manager; made when the scene has none.
    static GameManager* Instance();

    void Awake() override;
    void Start() override;
    void Update() override;

    void GamePlayon();
    void stratpanel();
    void Pause();
    void Resume();
    void Restart();
    void Home();
    void Next();
    void hitDamage(int value);
    void hitDamage(int value, SceneObject* hurdle);
    void AddCash(int mCash);
    void AddCoin(int mCoin);
    void UpdateUI();

    // The level's state, for tests and the autopilot.
    bool ended() const { return pauseUpdate; }
    bool clockRunning() const { return clockRunning_; }

  private:
    void SetLevelValues(LevelManager& level);
    void CheckLevelConditions();
    void EndLevel(int status);
    void TimeCounter();
    void showTime();  // the remaining time on the HUD clock
    // Escape or the pad's Start pauses and resumes while driving; a pad pulled out pauses.
    void playerKeys();
    void resultsKeys();
    // The scene of the stored mode, or empty for a mode that selects none.
    std::string modeScene() const;
    void loadScene(const std::string& target);
    void watchSceneLoad();

    bool pauseUpdate = false;
    bool pauseTime = false;
    bool ready_ = false;         // a level and a vehicle were found for the stored numbers
    bool clockRunning_ = false;  // from the closing of the start panel to the end of the level
    bool loadAsked_ = false;     // a scene change was asked for and the Loading cover shown
};

void registerGameManagerComponents();

}  // namespace ts
