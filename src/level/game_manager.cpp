#include "level/game_manager.h"

#include <algorithm>
#include <cmath>

#include "ads/ad_service.h"
#include "controls/camera_manager.h"
#include "controls/vehicle_hits.h"
#include "level/hazards.h"
#include "level/instant_replay.h"
#include "level/level_complete.h"
#include "level/level_manager.h"
#include "level/parking.h"
#include "level/run_report.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/data/reflect.h"
#include "platform/prefs/prefs.h"
#include "platform/render/drawables.h"
#include "progress/economy.h"
#include "progress/preference_keys.h"
#include "settings/control_settings.h"
#include "settings/sounds.h"

namespace ts {
namespace {

using G = GameManager;

// A stored number outside the list plays as 1, said once; the key keeps what it holds.
int checkedNumber(int n, size_t count, const char* what) {
    if (n >= 1 && static_cast<size_t>(n) <= count) return n;
    logLine(std::string("Stored ") + what + " " + std::to_string(n) + " is not in this scene (1 to " +
            std::to_string(count) + "); playing " + what + " 1");
    return 1;
}

}  // namespace

GameManager* GameManager::Instance() {
    Scene* s = Engine::exists() ? Engine::current().scene() : nullptr;
    if (!s) return nullptr;
    if (GameManager* gm = s->manager<GameManager>()) return gm;
    s->createObject("gameManager").AddComponent<GameManager>();
    return s->manager<GameManager>();
}

void GameManager::Awake() {
    ads().showBanner(AdPosition::Top, AdSize::IabBanner);
    mutableTime().timeScale = 1.0f;
    if (testMode) {
        mutableTime().timeScale = 1.0f;
        prefs().setInt(keys::Level, 1);
        prefs().setInt(keys::Vehicle, 1);
    }
    levelNo = prefs().getInt(keys::Level, 1);
    vehicleNo = prefs().getInt(keys::Vehicle, 1);
    applyControlSettings(Engine::current().input());
    // A manager with nothing to run (made by Instance in a scene without one) stays idle.
    if (Vehicles.empty() || Levels.empty()) return;
    levelNo = checkedNumber(levelNo, Levels.size(), "level");
    vehicleNo = checkedNumber(vehicleNo, Vehicles.size(), "vehicle");
    vehicle = Vehicles[static_cast<size_t>(vehicleNo - 1)];
    SceneObject* level = Levels[static_cast<size_t>(levelNo - 1)].get();
    if (!vehicle || !level) {
        logLine("GameManager: level " + std::to_string(levelNo) + " or vehicle " + std::to_string(vehicleNo) +
                " has no scene object");
        return;
    }
    level->SetActive(true);
    levelManager = level->GetComponent<LevelManager>();
    if (!levelManager) {
        logLine("GameManager: " + level->path() + " has no LevelManager");
        return;
    }
    if (levelManager->levelVehicle) vehicle = levelManager->levelVehicle;
    playerCarController = vehicle->GetComponent<VehicleController>();
    if (playerCarController) playerCarController->canControl = true;
    SetLevelValues(*levelManager);
    ready_ = true;
}

void GameManager::SetLevelValues(LevelManager& level) {
    time = level.levelTotalTime;
    showTime();  // the start panel shows this level's time, not the template's
    if (SceneObject* spawn = level.spawnPoint.get())
        vehicle->setPositionAndRotation(spawn->position(), spawn->rotation());
}

void GameManager::Start() {
    if (!ready_) return;
    for (auto& c : Gamecontrolles) setActive(c, false);
    const std::string mode = keys::storedMode();
    if (mode == keys::Villagemode || mode == keys::Twonmode) {
        setActive(vehicle, true);
        setActive(StartPanel, true);
        return;
    }
    if (mode != keys::CityMode || levelNo < 1 || levelNo > 30) return;
    if (static_cast<size_t>(levelNo) > cityLevels.size()) return;
    const CityLevelLook& row = cityLevels[static_cast<size_t>(levelNo - 1)];
    MaterialPtr GameManager::*const skies[] = {&G::daySkyBox, &G::nightSkyBox, &G::rainSkyBox,
                                               &G::snowSkyBox};
    MaterialPtr GameManager::*const grounds[] = {
        nullptr, &G::normalGround, &G::snowGround, &G::froundnewGround, &G::landnewGround, &G::SaafnewGround};
    if (Environment* env = Environment::current(scene()))
        env->skybox = this->*skies[static_cast<int>(row.sky)];
    if (auto from = grounds[static_cast<int>(row.ground)]; from && ground && this->*from)
        ground->mainTexture = (this->*from)->mainTexture;
    if (row.weather == CityWeather::rain) setActive(rainParticles, true);
    if (row.weather == CityWeather::snow) setActive(snowParticles, true);
    if (row.intro && static_cast<size_t>(levelNo - 1) < GameCutscne.size())
        setActive(GameCutscne[static_cast<size_t>(levelNo - 1)], true);
    Invoke("GamePlayon", row.playDelay);
}

void GameManager::GamePlayon() {
    if (levelNo >= 1 && levelNo <= 9) {
        setActive(vehicle, true);
        if (static_cast<size_t>(levelNo - 1) < GameCutscne.size())
            setActive(GameCutscne[static_cast<size_t>(levelNo - 1)], false);
        setActive(StartPanel, true);
        setActive(MainCame, true);
    } else if (levelNo >= 10 && levelNo <= 30) {
        setActive(vehicle, true);
        setActive(StartPanel, true);
        setActive(MainCame, true);
    }
}

void GameManager::stratpanel() {
    setActive(StartPanel, false);
    for (auto& c : Gamecontrolles) setActive(c, true);
    clockRunning_ = ready_;
}

void GameManager::Update() {
    watchSceneLoad();
    if (!ready_) return;
    // The instant replay takes the keys while it is open, and the clock stands still behind it.
    if (const InstantReplay* r = scene().manager<InstantReplay>(); r && r->holdsKeys()) return;
    if (pauseUpdate) {
        resultsKeys();
        return;
    }
    playerKeys();
    // The clock runs while the level is being driven, stands still during a pause and while a
    // hurdle hit is being shown.
    if (clockRunning_ && !pauseTime) TimeCounter();
    CheckLevelConditions();
}

void GameManager::playerKeys() {
    const Input& in = Engine::current().input();
    // Return (the pad's A or Start) closes the start panel as its button does. Escape does nothing
    // before driving begins: nothing moves yet, and the panel itself is the way on.
    if (!clockRunning_) {
        if (StartPanel && StartPanel->activeInHierarchy() && in.GetKeyDown(Key::Return)) stratpanel();
        return;
    }
    // A pad pulled out mid-level must not leave the car driving on its last inputs. Plugging it in
    // again does not resume by itself: the player resumes (Start, Escape or the button) when ready.
    if (in.padDisconnectedNow() && !gamePause) {
        logLine("Gamepad disconnected: game paused");
        Pause();
        return;
    }
    // Return (the pad's A) is the pause dialogue's Resume, as on the start panel.
    if (gamePause && in.GetKeyDown(Key::Return)) {
        Resume();
        return;
    }
    if (in.actionDown(Action::Pause)) gamePause ? Resume() : Pause();
}

void GameManager::resultsKeys() {
    // The results' buttons without a pointer: Return (the pad's A) goes on to the next level, or
    // plays a lost one again; Escape (the pad's B, the device's back button) goes home.
    const Input& in = Engine::current().input();
    if (loadAsked_ || !levelManager) return;
    if (in.GetKeyDown(Key::Return))
        levelManager->levelStatus == LevelStatus::Complete ? Next() : Restart();
    else if (in.GetKeyDown(Key::Escape))
        Home();
}

void GameManager::TimeCounter() {
    if (gamePause) return;
    time = std::max(0.0f, time - ts::time().deltaTime);
    showTime();
}

void GameManager::showTime() {
    if (UIManager* ui = uiManager.get(); ui && ui->TimeText)
        ui->TimeText->text = minutesSeconds(static_cast<int>(time));  // "1:05", never the ambiguous "1:5"
}

void GameManager::CheckLevelConditions() {
    if (levelComplete) EndLevel(static_cast<int>(LevelStatus::Complete));
    if (time <= 0.0f) EndLevel(static_cast<int>(LevelStatus::TimeUp));
    if (gameOver) EndLevel(static_cast<int>(LevelStatus::Fail));
}

void GameManager::EndLevel(int status) {
    if (vehicle)
        if (auto* v = vehicle->GetComponent<Vehicle>()) v->SoundOff();
    clockRunning_ = false;
    if (LevelManager* lm = levelManager.get()) {
        lm->levelStatus = static_cast<LevelStatus>(status);
        if (LevelCompleteDialogue* d = levelCompleteDialogue.get()) d->ShowDialogue(lm);
    }
    pauseUpdate = true;
    static const char* kNames[] = {"Playing", "Complete", "Fail", "TimeUp", "Locked"};
    logLine("Level " + std::to_string(levelNo) + " ended: " + kNames[std::clamp(status, 0, 4)]);
}

void GameManager::Pause() {
    if (Sounds* s = sounds.get()) s->SoundOff();
    gamePause = true;
    // Time and physics stop behind the dialogue: a car that rolls on while paused could hit a
    // hurdle and lose the level the player paused.
    Engine::current().setPaused(true);
    setActive(PauseDialogue, true);
    ads().showInterstitial();
}

void GameManager::Resume() {
    if (Sounds* s = sounds.get()) s->SoundOn();
    mutableTime().timeScale = 1.0f;
    gamePause = false;
    Engine::current().setPaused(false);
    setActive(PauseDialogue, false);
    ads().hideRectangleBanner();
}

std::string GameManager::modeScene() const {
    const std::string mode = keys::storedMode();
    const keys::PlayMode* m = keys::findPlayMode(mode);
    return m ? std::string(m->scene) : std::string();
}

void GameManager::Restart() {
    mutableTime().timeScale = 1.0f;
    loadScene(modeScene());
    ads().hideRectangleBanner();
}

void GameManager::Home() {
    mutableTime().timeScale = 1.0f;
    prefs().setString(keys::State, keys::MainMenu);
    loadScene("Selection");
    ads().hideRectangleBanner();
    ads().showInterstitial();
}

void GameManager::Next() {
    mutableTime().timeScale = 1.0f;
    const int stored = prefs().getInt(keys::Level, 1);
    std::string target = modeScene();
    if (keys::storedMode() == keys::CityMode && levelNo == 20) target = "Selection";
    // After the scene's last level there is no next one to play: back to the hub, not the same level.
    if (ready_ && levelNo >= static_cast<int>(Levels.size())) target = "Selection";
    if (stored < static_cast<int>(Levels.size())) prefs().setInt(keys::Level, stored + 1);
    loadScene(target);
    if (vehicle)
        if (auto* rb = vehicle->GetComponent<Rigidbody>()) rb->setKinematic(false);
    ads().hideRectangleBanner();
    ads().showInterstitial();
}

void GameManager::loadScene(const std::string& target) {
    // A scene that does not exist (or a mode that selects none) shows no loading cover: the player
    // stays where they are, and a paused game goes on rather than sit under a dead dialogue.
    if (target.empty() || !Engine::current().LoadScene(target)) {
        if (gamePause) Resume();
        return;
    }
    setActive(Loading, true);
    loadAsked_ = true;
}

void GameManager::watchSceneLoad() {
    // The asked-for scene was refused at the end of the last frame (a broken file): same as above.
    if (!loadAsked_ || Engine::current().sceneChangePending()) return;
    loadAsked_ = false;
    setActive(Loading, false);
    if (gamePause) Resume();
}

void GameManager::hitDamage(int value) {
    if (LevelManager* lm = levelManager.get()) {
        lm->playerCurrentHealth -= value;
        if (lm->playerCurrentHealth <= 0) gameOver = true;
    }
}

void GameManager::hitDamage(int, SceneObject* hurdle) {
    if (CameraManager* cm = cameraManager.get()) cm->ShowHurdle(hurdle);
    pauseTime = true;
}

void GameManager::AddCash(int mCash) {
    totalEarning += mCash;
}

void GameManager::AddCoin(int mCoin) {
    totalPoints += mCoin;
    if (EconomyManager* e = economyManager.get()) {
        e->AddTempPoints(mCoin);
        e->UpdateUI();
    }
}

void GameManager::UpdateUI() {
    UIManager* ui = uiManager.get();
    LevelManager* lm = levelManager.get();
    if (!ui || !lm) return;
    if (ui->currentHealthText) ui->currentHealthText->text = std::to_string(lm->playerCurrentHealth);
    if (ui->totalHealthText) ui->totalHealthText->text = std::to_string(lm->playerTotalHealth);
}

void registerGameManagerComponents() {
    auto& reg = ComponentRegistry::global();
    reg.enumeration<CitySky>(
        "CitySky",
        {{"day", CitySky::day}, {"night", CitySky::night}, {"rain", CitySky::rain}, {"snow", CitySky::snow}});
    reg.enumeration<CityGround>("CityGround", {{"keep", CityGround::keep},
                                               {"normal", CityGround::normal},
                                               {"snow", CityGround::snow},
                                               {"frozen", CityGround::frozen},
                                               {"land", CityGround::land},
                                               {"paving", CityGround::paving}});
    reg.enumeration<CityWeather>(
        "CityWeather",
        {{"none", CityWeather::none}, {"rain", CityWeather::rain}, {"snow", CityWeather::snow}});
    reg.record<CityLevelLook>("CityLevelLook")
        .field("sky", &CityLevelLook::sky)
        .field("ground", &CityLevelLook::ground)
        .field("weather", &CityLevelLook::weather)
        .field("intro", &CityLevelLook::intro)
        .field("playDelay", &CityLevelLook::playDelay);
    reg.add<GameManager>("GameManager")
        .validate([](GameManager& gm, LoadContext& ctx) {
            // Every level must be playable: its object, its LevelManager and a spawn point.
            for (size_t i = 0; i < gm.Levels.size(); ++i) {
                SceneObject* level = gm.Levels[i].get();
                const std::string which = "Levels[" + std::to_string(i) + "]";
                if (!level) {
                    ctx.error(which + " is empty");
                    continue;
                }
                auto* lm = level->GetComponent<LevelManager>();
                if (!lm)
                    ctx.error(which + " (" + level->name() + ") has no LevelManager");
                else if (!lm->spawnPoint)
                    ctx.error(which + " (" + level->name() + ") has no spawn point");
                if (!level->GetComponentInChildren<Parking>(true) &&
                    !level->GetComponentInChildren<FinishLine>(true))
                    ctx.error(which + " (" + level->name() + ") has no parking bay or finish line");
            }
            for (size_t i = 0; i < gm.Vehicles.size(); ++i)
                if (!gm.Vehicles[i]) ctx.error("Vehicles[" + std::to_string(i) + "] is empty");
        })
        .field("testMode", &GameManager::testMode)
        .field("PauseDialogue", &GameManager::PauseDialogue)
        .field("levelCompleteDialogue", &GameManager::levelCompleteDialogue)
        .field("economyManager", &GameManager::economyManager)
        .field("cameraManager", &GameManager::cameraManager)
        .field("uiManager", &GameManager::uiManager)
        .field("vehicleRegistry", &GameManager::vehicleRegistry)
        .field("sounds", &GameManager::sounds)
        .field("Loading", &GameManager::Loading)
        .field("Vehicles", &GameManager::Vehicles)
        .field("Levels", &GameManager::Levels)
        .field("Gamecontrolles", &GameManager::Gamecontrolles)
        .field("GameCutscne", &GameManager::GameCutscne)
        .field("MainCame", &GameManager::MainCame)
        .field("StartPanel", &GameManager::StartPanel)
        .field("snowParticles", &GameManager::snowParticles)
        .field("rainParticles", &GameManager::rainParticles)
        .field("ground", &GameManager::ground)
        .field("snowGround", &GameManager::snowGround)
        .field("normalGround", &GameManager::normalGround)
        .field("froundnewGround", &GameManager::froundnewGround)
        .field("landnewGround", &GameManager::landnewGround)
        .field("SaafnewGround", &GameManager::SaafnewGround)
        .field("daySkyBox", &GameManager::daySkyBox)
        .field("nightSkyBox", &GameManager::nightSkyBox)
        .field("rainSkyBox", &GameManager::rainSkyBox)
        .field("snowSkyBox", &GameManager::snowSkyBox)
        .field("cityLevels", &GameManager::cityLevels)
        .method("GamePlayon", &GameManager::GamePlayon)
        .method("stratpanel", &GameManager::stratpanel)
        .method("Pause", &GameManager::Pause)
        .method("Resume", &GameManager::Resume)
        .method("Restart", &GameManager::Restart)
        .method("Home", &GameManager::Home)
        .method("Next", &GameManager::Next)
        .method("hitDamage", static_cast<void (GameManager::*)(int)>(&GameManager::hitDamage))
        .method("AddCash", &GameManager::AddCash)
        .method("AddCoin", &GameManager::AddCoin)
        .method("UpdateUI", &GameManager::UpdateUI);
}

}  // namespace ts
