#pragma once
// Every preference key the game uses, and the values of the string keys. Keys are case-sensitive and
// spelled letter for letter as stored, odd casing included ("Villagemode", "Twonmode"); readers still
// supply their own default at every read.
#include <array>
#include <string>
#include <string_view>

#include "platform/prefs/prefs.h"

namespace ts::keys {

// Balances (int).
inline constexpr std::string_view Cash = "Cash";
inline constexpr std::string_view Gold = "Gold";
inline constexpr std::string_view Points = "Points";
inline constexpr std::string_view Star = "Star";

// The current choice.
inline constexpr std::string_view Mode = "Mode";        // string, one of the play modes below
inline constexpr std::string_view Level = "Level";      // int, from 1 within the mode's level list
inline constexpr std::string_view Vehicle = "Vehicle";  // int, garage position plus 1
inline constexpr std::string_view Weather = "Weather";  // string, one of the weathers below

// Level unlocking (int).
inline constexpr std::string_view UnlockedEasyLevels = "UnlockedEasyLevels";
inline constexpr std::string_view UnlockedMediumLevels = "UnlockedMediumLevels";
inline constexpr std::string_view UnlockedHardLevels = "UnlockedHardLevels";
inline constexpr std::string_view UnlockedLevels = "UnlockedLevels";  // the results board's own counter
// A level tile also stores 1/0 under the name of its scene object; those keys have no constant.

// The results board.
inline constexpr std::string_view LevelEarning = "LevelEarning";  // int
inline constexpr std::string_view LevelPoints = "LevelPoints";    // int
inline constexpr std::string_view LevelTime = "LevelTime";        // int, seconds
inline constexpr std::string_view LevelStatus = "LevelStatus";    // string, see the values below

// A level's best on its report card (int), one key a level of a mode: the prefix, the "Mode" value
// and the level number, "BestGradeCityMode7" (see levelKey). Missing: never completed.
inline constexpr std::string_view BestGrade = "BestGrade";  // 1 to 3 stars
inline constexpr std::string_view BestTime = "BestTime";    // whole seconds, as the results count them

// Rewarded unlock buttons (int, 1 once unlocked).
inline constexpr std::string_view FirstTime = "FirstTime";
inline constexpr std::string_view FirstTimeCar = "FirstTimeCar";
inline constexpr std::string_view FirstTimeGame = "FirstTimeGame";

// Settings.
inline constexpr std::string_view Controls = "Controls";  // string, a control scheme; empty = never chosen
inline constexpr std::string_view Sound = "Sound";        // int, 1 on, anything else off
inline constexpr std::string_view Quality = "Quality";    // int, 1 on, 0 off
inline constexpr std::string_view ShowSettingDialogue = "ShowSettingDialogue";  // int
inline constexpr std::string_view Guidance = "Guidance";  // int, 1: the guidance overlay shows while driving
inline constexpr std::string_view Ghost = "Ghost";        // string, the ghost car shown, see below
// Driving feel and controls.
inline constexpr std::string_view SteerCurve = "SteerCurve";  // int percent, 0 linear .. 100 progressive
inline constexpr std::string_view SteerSpeed = "SteerSpeed";  // int percent, 50 .. 150, 100 as tuned
inline constexpr std::string_view Bindings = "Bindings";      // string, see platform/input/bindings.h
inline constexpr int SteerCurveDefault = 0;
inline constexpr int SteerSpeedDefault = 100;

// Front end.
inline constexpr std::string_view State = "State";            // string, the hub panel opened first
inline constexpr std::string_view RateUs = "RateUs";          // int
inline constexpr std::string_view PlayerName = "PlayerName";  // string

// Adverts (int, 1: no advert is shown; requests are still logged).
inline constexpr std::string_view AdsOff = "AdsOff";

// Values of "Mode".
inline constexpr std::string_view CityMode = "CityMode";
inline constexpr std::string_view Villagemode = "Villagemode";
inline constexpr std::string_view Twonmode = "Twonmode";

// Values of "Weather".
inline constexpr std::string_view Sunny = "Sunny";
inline constexpr std::string_view Night = "Night";
inline constexpr std::string_view Raining = "Raining";
inline constexpr std::string_view Snow = "Snow";
inline constexpr std::array<std::string_view, 4> Weathers = {Sunny, Night, Raining, Snow};

// Values of "Ghost": none (the default), the player's best run of the level, the autopilot's par run.
inline constexpr std::string_view GhostOff = "Off";
inline constexpr std::string_view GhostBest = "Best";
inline constexpr std::string_view GhostPar = "Par";

// Values of "Controls"; "Buttons" and "Arrow" are the same scheme.
inline constexpr std::string_view Steering = "Steering";
inline constexpr std::string_view Tilt = "Tilt";
inline constexpr std::string_view Buttons = "Buttons";
inline constexpr std::string_view Arrow = "Arrow";

// Values of "LevelStatus".
inline constexpr std::string_view GameOver = "GameOver";
inline constexpr std::string_view TimeUp = "TimeUp";
inline constexpr std::string_view LevelClear = "LevelClear";

// Values of "State" that the hub tells apart (anything else opens the main menu).
inline constexpr std::string_view MainMenu = "MainMenu";
inline constexpr std::string_view LevelSelection = "LevelSelection";

// What a "Mode" value selects: the difficulty offered for it, its unlock counter and its level scene.
struct PlayMode {
    std::string_view mode, difficulty, unlockKey, scene;
};

inline constexpr std::array<PlayMode, 3> PlayModes = {{
    {CityMode, "easy", UnlockedEasyLevels, "Game Play City"},
    {Villagemode, "medium", UnlockedMediumLevels, "Game Play village"},
    {Twonmode, "hard", UnlockedHardLevels, "Game Play Town"},
}};

inline std::string levelKey(std::string_view prefix, std::string_view mode, int level) {
    return std::string(prefix).append(mode).append(std::to_string(level));
}

// nullptr for any other value: such a mode selects no scene and no counter.
constexpr const PlayMode* findPlayMode(std::string_view mode) {
    for (const PlayMode& m : PlayModes) {
        if (m.mode == mode) return &m;
    }
    return nullptr;
}

// The stored "Mode", the city's when none is stored: what every reader of the mode plays.
inline std::string storedMode() {
    return prefs().getString(Mode, std::string(CityMode));
}

// Every key above, for checks that a name the scene data turns into a key (a level tile's name)
// cannot overwrite one of them. A new key goes here too; a test compares this list with the file.
inline constexpr std::array AllKeys = {
    // clang-format off
    Cash, Gold, Points, Star,
    Mode, Level, Vehicle, Weather,
    UnlockedEasyLevels, UnlockedMediumLevels, UnlockedHardLevels, UnlockedLevels,
    LevelEarning, LevelPoints, LevelTime, LevelStatus,
    BestGrade, BestTime,
    FirstTime, FirstTimeCar, FirstTimeGame,
    Controls, Sound, Quality, ShowSettingDialogue, Guidance, Ghost,
    SteerCurve, SteerSpeed, Bindings,
    State, RateUs, PlayerName,
    AdsOff,
    // clang-format on
};

}  // namespace ts::keys
