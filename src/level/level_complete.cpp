/*
 * Handles what follows a finished level: a dialogue that pays the reward, a separate results
 * board, star animations and a segment bar. ShowDialogue works out time, earning and bonus from
 * the LevelManager's status, gives the total to the economy manager, counts the figures up and
 * passes the time to the report card; its paid_ flag keeps a second showing from paying or
 * unlocking again. The board reads its outcome from stored preferences instead and hands the
 * points to GameOverStars. The registration at the end gives the classes and their members the
 * names they are known by outside the code.
 */
#include "level/level_complete.h"

#include <algorithm>
#include <climits>

#include "ads/ad_service.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "level/run_report.h"
#include "platform/core/engine.h"
#include "platform/data/reflect.h"
#include "platform/prefs/prefs.h"
#include "progress/economy.h"
#include "progress/preference_keys.h"
#include "widgets/counters.h"

namespace ts {

// ---- results dialogue ---------------------------------------------------------------------------

void LevelCompleteDialogue::countUp(const Ref<Text>& text, int to, int minDigits) {
    Text* t = text.get();
    if (!t) return;
    // A second showing replaces the count running on this text instead of racing it.
    for (TextCountEffect* old : t->object().GetComponents<TextCountEffect>()) scene().destroy(*old);
    auto& count = t->object().AddComponent<TextCountEffect>();
    count.minDigits = minDigits;
    count.ShowNumberCount(static_cast<float>(to));
}

// Raises the current play mode's stored count by one when the level just won is the newest
// unlocked or beyond it. With ten levels, winning level 3 with 3 unlocked stores 4, winning it
// with 5 unlocked changes nothing, and level 10 is the last, so it opens no other.
void LevelCompleteDialogue::unlockNext() {
    const keys::PlayMode* mode = keys::findPlayMode(keys::storedMode());
    GameManager* gm = gameManager.get();
    // An unknown stored mode has no key to write to, and without the game manager the number of
    // levels is not known.
    if (!mode || !gm) return;
    const std::string key(mode->unlockKey);
    const int level = prefs().getInt(keys::Level, 1);
    const int unlocked = prefs().getInt(key, 1);
    if (level < static_cast<int>(gm->Levels.size()) && level >= unlocked) prefs().setInt(key, unlocked + 1);
}

void LevelCompleteDialogue::ShowDialogue(LevelManager* levelManager) {
    setActive(dialogue, true);
    GameManager* gm = gameManager.get();
    // The time taken is the limit less what remains, both cut to whole seconds first: a limit of
    // 120 with 34.7 left gives 120 - 34 = 86. Without a level manager to ask, the previous value
    // stays.
    if (gm && gm->levelManager)
        time = static_cast<int>(gm->levelManager->levelTotalTime) - static_cast<int>(gm->time);
    // The flag is read before it is set, and it is set whatever the status, so one showing uses it
    // up. A missing level manager is treated as Playing and touches neither panel nor sound.
    const bool first = !paid_;
    paid_ = true;
    switch (levelManager ? levelManager->levelStatus : LevelStatus::Playing) {
        case LevelStatus::TimeUp:
            setActive(levelCompleteObj, false);  // a second showing shows one panel only
            setActive(levelFailObj, true);
            playIfSet(levelFailSound);
            ads().showInterstitial();
            break;
        case LevelStatus::Fail:
            setActive(levelCompleteObj, false);
            setActive(levelFailObj, true);
            earning = 0;
            bonus = 0;
            playIfSet(levelFailSound);
            ads().showInterstitial();
            break;
        case LevelStatus::Complete:
            setActive(levelFailObj, false);
            setActive(levelCompleteObj, true);
            // The reward is read from the level anew at each showing, while payment and unlocking
            // depend on `first`.
            earning = levelManager->levelClearEarning;
            bonus = time * random().range(1, 3);  // one or two times the time taken
            playIfSet(levelCompleteSound);
            if (first) unlockNext();
            break;
        case LevelStatus::Playing:
        case LevelStatus::Locked:
            break;
    }
    total = balance::saturatingAdd(earning, bonus);
    if (first && gm && gm->economyManager) gm->economyManager->AddEarning(total);
    // Both texts must be present, since one without the other would misstate the time. 125 seconds
    // become 2 and 5, the seconds shown with at least two digits.
    if (timeMinText && timeSecText) {
        countUp(timeMinText, time / 60);
        countUp(timeSecText, time % 60, 2);
    }
    if (Text* t = levelNoText.get(); t && levelManager) t->text = std::to_string(levelManager->levelNo);
    countUp(earningText, earning);
    countUp(bonusText, bonus);
    countUp(totalText, total);
    if (ReportCard* card = reportCard.get()) card->Show(levelManager, time);
}

// ---- results board ------------------------------------------------------------------------------

void GameOverStars::PlaySound() {
    playIfSet(StarSound);
}

// Sounds run one step ahead of the stars. With s = 0.3 and three stars, the sounds are due at 0,
// 0.3 and 0.6 s and the stars start to grow at 0.3, 0.6 and 0.9 s. Invoke takes the method's name
// as a string, so it has to match the name registered for PlaySound below.
void GameOverStars::ShowStars(int v) {
    const float s = animationSpeed;
    auto star = [&](const Ref<SceneObject>& o, float at) {
        // A star that is not set is skipped without shifting the times of the others.
        if (SceneObject* p = o.get()) scene().tweens().scale(*p, glm::vec3(1.0f), s).delay(at);
    };
    if (v == 2) {
        star(Star1, s);
        Invoke("PlaySound", 0.0f);
    } else if (v >= 4 && v <= 6) {
        Invoke("PlaySound", 0.0f);
        star(Star1, s);
        Invoke("PlaySound", s);
        star(Star2, 2 * s);
    } else if (v >= 8) {
        Invoke("PlaySound", 0.0f);
        star(Star1, s);
        Invoke("PlaySound", s);
        star(Star2, 2 * s);
        Invoke("PlaySound", 2 * s);
        star(Star3, 3 * s);
    }
}

void GameOver::popUp(SceneObject* panel) {
    if (!panel) return;
    panel->SetActive(true);
    scene().tweens().scale(*panel, glm::vec3(1.0f), animationSpeed).delay(animationSpeed);
}

void GameOver::Start() {
    const int earningStored = prefs().getInt("LevelEarning", 0);
    const int points = prefs().getInt("LevelPoints", 0);
    const int seconds = prefs().getInt("LevelTime", 0);
    if (EarningText) EarningText->text = std::to_string(earningStored);
    if (PointsText) PointsText->text = std::to_string(points);
    if (TimeText) TimeText->text = minutesSeconds(seconds);
    // Another status, the empty default included, leaves the panels, the sounds and the next
    // button as the scene has them.
    const std::string status = prefs().getString("LevelStatus", "");
    if (status == "GameOver" || status == "TimeUp") {
        playIfSet(LevelFailedSound);
        popUp(status == "GameOver" ? levelFailed.get() : TimeUp.get());
        setActive(NextButton, false);
    } else if (status == "LevelClear") {
        playIfSet(LevelCompleteSound);
        if (Stars)
            if (auto* st = Stars->GetComponent<GameOverStars>()) st->ShowStars(points);
        const int level = prefs().getInt(keys::Level, 0);
        const int unlocked = prefs().getInt("UnlockedLevels", 0);
        // Only the newest open level raises the count, and only up to number 9: level 4 with 4
        // stored makes 5, level 2 with 4 stored changes nothing.
        if (level <= 9 && level >= unlocked) prefs().setInt("UnlockedLevels", unlocked + 1);
        popUp(LevelClear.get());
    }
}

void GameOver::RestartLevel() {
    Engine::current().LoadScene("Game Play");
}
void GameOver::MainMenu() {
    Engine::current().LoadScene("Main Menu");
}
void GameOver::NextLevel() {
    prefs().setInt(keys::Level, balance::saturatingAdd(prefs().getInt(keys::Level, 0), 1));
    Engine::current().LoadScene("Game Play");
}

// ---- star effects and segment bar ---------------------------------------------------------------

Ref<StarsFX> StarsFX::instance;

// Switches on one effect each time the delay runs out. The test for the end comes after the wait,
// so the sequence ends one delay after its last effect: with Stars at 2, the third expiry sets
// isEnd. A delay of 0 gives one effect a frame.
void StarsFX::Update() {
    if (isEnd) return;
    currentDelay -= ts::time().deltaTime;
    if (currentDelay > 0.0f) return;
    if (currentStar >= Stars || currentStar >= static_cast<int>(starFX.size()) || currentStar < 0) {
        // Asked for more effects than there are, the sequence ends at the last one there is.
        isEnd = true;
        // The counters are made ready for another run, but isEnd holds the sequence still until
        // Reset clears it.
        currentStar = 0;
        currentDelay = delay;
        return;
    }
    currentDelay = delay;
    setActive(starFX[static_cast<size_t>(currentStar)], true);
    currentStar += 1;
}

void StarsFX::Reset() {
    for (size_t i = 0; i < 3 && i < starFX.size(); ++i) setActive(starFX[i], false);
    currentStar = 0;
    isEnd = false;
    // A full delay passes before the first effect of the new run appears.
    currentDelay = delay;
}

// The segments are the object's direct children in their order there. The list has to be filled
// before setBarValue can light anything.
void PointBar::Start() {
    populateArray(BarPoints, object());
    setArrayFalse(BarPoints);
}

void PointBar::setBarValue(int m) {
    Value = m;
    const int n = static_cast<int>(BarPoints.size());
    if (m < 1 || m >= n) return;
    // Clearing first lets a lower value put out the segments above it. With 10 segments, a value
    // of 4 lights the first four and leaves EmptyValue at 6.
    setArrayFalse(BarPoints);
    setArrayTrueByValue(BarPoints, m);
    EmptyValue = n - m;
}

void PointBar::subtractBars(int m) {
    if (m < EmptyValue) setBarValue(Value - m);
}

void PointBar::setArrayTrueByValue(std::vector<Ref<SceneObject>>& objects, int m) {
    // A count beyond the list is cut off at its end.
    for (int i = 0; i < m && i < static_cast<int>(objects.size()); ++i)
        setActive(objects[static_cast<size_t>(i)], true);
}

void PointBar::setArrayFalse(std::vector<Ref<SceneObject>>& objects) {
    for (auto& o : objects) setActive(o, false);
}

void PointBar::populateArray(std::vector<Ref<SceneObject>>& objects, SceneObject& parent) {
    objects.clear();
    for (SceneObject* c : parent.children()) objects.push_back(c);
}

// The strings are separate from the C++ names: a member can be renamed in code while its string
// stays, but a changed string cuts off data that uses the old one.
void registerLevelCompleteComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<LevelCompleteDialogue>("LevelCompleteDialogue")
        .field("gameManager", &LevelCompleteDialogue::gameManager)
        .field("dialogue", &LevelCompleteDialogue::dialogue)
        .field("levelCompleteSound", &LevelCompleteDialogue::levelCompleteSound)
        .field("levelFailSound", &LevelCompleteDialogue::levelFailSound)
        .field("levelCompleteObj", &LevelCompleteDialogue::levelCompleteObj)
        .field("levelFailObj", &LevelCompleteDialogue::levelFailObj)
        .field("levelNoText", &LevelCompleteDialogue::levelNoText)
        .field("timeMinText", &LevelCompleteDialogue::timeMinText)
        .field("timeSecText", &LevelCompleteDialogue::timeSecText)
        .field("earningText", &LevelCompleteDialogue::earningText)
        .field("bonusText", &LevelCompleteDialogue::bonusText)
        .field("totalText", &LevelCompleteDialogue::totalText)
        .field("reportCard", &LevelCompleteDialogue::reportCard);
    reg.add<GameOverStars>("GameOverStars")
        .field("Star1", &GameOverStars::Star1)
        .field("Star2", &GameOverStars::Star2)
        .field("Star3", &GameOverStars::Star3)
        .field("StarSound", &GameOverStars::StarSound)
        .method("PlaySound", &GameOverStars::PlaySound)
        .method("ShowStars", &GameOverStars::ShowStars);
    reg.add<GameOver>("GameOver")
        .field("LevelClear", &GameOver::LevelClear)
        .field("levelFailed", &GameOver::levelFailed)
        .field("TimeUp", &GameOver::TimeUp)
        .field("NextButton", &GameOver::NextButton)
        .field("LevelCompleteSound", &GameOver::LevelCompleteSound)
        .field("LevelFailedSound", &GameOver::LevelFailedSound)
        .field("Stars", &GameOver::Stars)
        .field("EarningText", &GameOver::EarningText)
        .field("PointsText", &GameOver::PointsText)
        .field("TimeText", &GameOver::TimeText)
        .method("RestartLevel", &GameOver::RestartLevel)
        .method("MainMenu", &GameOver::MainMenu)
        .method("NextLevel", &GameOver::NextLevel);
    reg.add<StarsFX>("StarsFX")
        .field("starFX", &StarsFX::starFX)
        .field("Stars", &StarsFX::Stars)
        .field("currentStar", &StarsFX::currentStar)
        .field("currentDelay", &StarsFX::currentDelay)
        .field("isEnd", &StarsFX::isEnd)
        .method("Reset", &StarsFX::Reset);
    reg.add<PointBar>("PointBar")
        .field("Value", &PointBar::Value)
        .field("EmptyValue", &PointBar::EmptyValue)
        .method("addBars", &PointBar::addBars)
        .method("subtractBars", &PointBar::subtractBars)
        .method("setBarValue", &PointBar::setBarValue);
}

}  // namespace ts
