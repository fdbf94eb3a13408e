#pragma once
// The results of a level: the dialogue that pays the reward and bonus and unlocks the next level,
// and the stand-alone results board with its stars, star effects and segment bar.
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/ui/ui.h"

namespace ts {

class GameManager;
class LevelManager;
class ReportCard;

class LevelCompleteDialogue : public Component {
  public:
    Ref<GameManager> gameManager;
    Ref<SceneObject> dialogue;
    Ref<AudioSource> levelCompleteSound;
    Ref<AudioSource> levelFailSound;
    Ref<SceneObject> levelCompleteObj;
    Ref<SceneObject> levelFailObj;
    Ref<Text> levelNoText, timeMinText, timeSecText, earningText, bonusText, totalText;
    Ref<ReportCard> reportCard;  // may be empty

    void ShowDialogue(LevelManager* levelManager);

    int timeTaken() const { return time; }
    int earned() const { return earning; }
    int bonusEarned() const { return bonus; }
    int totalEarned() const { return total; }

  private:
    void unlockNext();
    void countUp(const Ref<Text>& text, int to, int minDigits = 1);
    int time = 0;
    int earning = 0;
    int bonus = 0;
    int total = 0;
    bool paid_ = false;  // the scene's first results pay and unlock; a second showing only displays
};

class GameOverStars : public Component {
  public:
    Ref<SceneObject> Star1, Star2, Star3;
    Ref<AudioSource> StarSound;
    float animationSpeed = 0.3f;

    void ShowStars(int mValue);
    void PlaySound();
};

// A results board reading a stored outcome. It is not placed in the game's own flow: no part of the
// game writes the keys it reads, and the scenes it loads do not exist.
class GameOver : public Component {
  public:
    Ref<SceneObject> LevelClear, levelFailed, TimeUp, NextButton;
    Ref<AudioSource> LevelCompleteSound, LevelFailedSound;
    Ref<SceneObject> Stars;
    Ref<Text> EarningText, PointsText, TimeText;
    float animationSpeed = 0.1f;

    void Start() override;
    void RestartLevel();
    void MainMenu();
    void NextLevel();

  private:
    void popUp(SceneObject* panel);
};

class StarsFX : public Component {
  public:
    std::vector<Ref<SceneObject>> starFX;
    int Stars = 0;
    int currentStar = 0;
    float delay = 0.0f;
    float currentDelay = 0.0f;
    bool isEnd = false;
    static Ref<StarsFX> instance;

    void Awake() override { instance = this; }
    void Update() override;
    void Reset();
};

class PointBar : public Component {
  public:
    int Value = 0;
    int EmptyValue = 0;

    void Start() override;
    void addBars(int mValue) { setBarValue(Value + mValue); }
    void subtractBars(int mValue);
    void setBarValue(int mValue);
    static void setArrayTrueByValue(std::vector<Ref<SceneObject>>& objects, int m);
    static void setArrayFalse(std::vector<Ref<SceneObject>>& objects);
    static void populateArray(std::vector<Ref<SceneObject>>& objects, SceneObject& parent);
    size_t segments() const { return BarPoints.size(); }

  private:
    std::vector<Ref<SceneObject>> BarPoints;
};

void registerLevelCompleteComponents();

}  // namespace ts
