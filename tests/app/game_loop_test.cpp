// The whole game loop played headless by clicking objects by name, as a player taps them: splash,
// hub, garage (buy, upgrade), difficulty, a level tile, the level won by the autopilot, Home. A
// second process on the same data folder then sees what the first one stored.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

#include "app/components.h"
#include "frontend/difficulty_mode.h"
#include "frontend/main_menu.h"
#include "frontend/selection_manager.h"
#include "garage/vehicle_selection.h"
#include "level/autopilot.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"
#include "progress/vehicle_data.h"
#include "progress/vehicle_file.h"
#include "support/scene_test.h"

namespace ts {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Output and status of a command run in its own process.
std::pair<int, std::string> shell(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return {-1, out};
    std::array<char, 4096> buf{};
    while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    const int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

struct GameLoop : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        dir = std::filesystem::temp_directory_path() / ("ts_loop_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        setDataFolder(dir);
        ASSERT_FALSE(ensureDataFolder());
        std::string error;
        auto store = PreferenceStore::open(prefsFile(), &error);
        ASSERT_TRUE(store) << error;
        installPrefs(std::move(store));
        engine.setSceneSource(&source);
        engine.addFrameEndHook([] { prefs().flush(); });
    }
    void TearDown() override {
        installPrefs(nullptr);
        std::filesystem::remove_all(dir);
    }

    std::string sceneName() { return engine.scene() ? engine.scene()->name() : std::string(); }
    // Runs frames until `done` holds; false after `seconds` of game clock without it.
    template <class F>
    bool runUntil(F done, float seconds) {
        return test::runFramesUntil(engine, static_cast<int>(seconds * 60), kFrame, done);
    }
    // Waits until the named object can be tapped and has come to rest (a panel may still slide or
    // pop in), then taps it (down and up) as a player does.
    void tap(const std::string& name) {
        std::string why;
        std::optional<glm::vec2> at, before;
        runUntil(
            [&] {
                before = at;
                at = engine.scene()->system<UiSystem>().clickPoint(name, engine.input().screenSize(), &why);
                return at && before && glm::distance(*at, *before) < 0.01f;
            },
            10.0f);
        ASSERT_TRUE(at) << "cannot tap " << name << " in " << sceneName() << ": " << why;
        engine.input().pointer({PointerEvent::Down, 0, *at});
        engine.frame(kFrame);
        engine.input().pointer({PointerEvent::Up, 0, *at});
        engine.frame(kFrame);
    }
    SceneObject* find(const std::string& name) { return engine.scene()->findIncludingInactive(name); }
    template <class T>
    T* manager() {
        return engine.scene()->manager<T>();
    }

    std::filesystem::path dir;
    JsonSceneSource source{gameDataFolder() / "scenes"};
    Engine engine;
};

TEST_F(GameLoop, FromTheSplashThroughTheGarageToAWonLevelAndHomeAgain) {
    prefs().setInt("Cash", 20000);
    prefs().setInt("Gold", 100);
    auto first = loadSceneFile(source.pathOf("Splash"), "Splash");
    ASSERT_TRUE(first.errors.empty()) << first.message();
    engine.setScene(std::move(first.scene));

    // The splash hands over to the hub; a first run asks for the player's name and opens the
    // settings by itself.
    ASSERT_TRUE(runUntil([&] { return sceneName() == "Selection"; }, 5.0f));
    tap("Name Field");
    engine.input().typeText("Mira");
    tap("Name OK Button");
    EXPECT_EQ(prefs().getString("PlayerName"), "Mira");
    ASSERT_TRUE(
        runUntil([&] { return find("Done Button") && find("Done Button")->activeInHierarchy(); }, 2.0f));
    tap("Done Button");
    EXPECT_EQ(prefs().getInt("ShowSettingDialogue", 0), 1);

    // Main menu, then the garage: browse to the second vehicle and buy it.
    auto* hub = manager<SelectionManager>();
    ASSERT_NE(hub, nullptr);
    EXPECT_TRUE(hub->mainMenu->object().activeSelf());
    tap("Play Button");
    auto* garage = manager<VehicleSelection>();
    ASSERT_TRUE(garage->object().activeInHierarchy());
    tap("Right Button");
    ASSERT_EQ(garage->selectedVehicle, 1);
    VehicleData* browsed = garage->Vehicle.get();
    ASSERT_NE(browsed, nullptr);
    ASSERT_TRUE(browsed->info->VehicleLocked);
    const int price = browsed->info->Price;
    ASSERT_LT(price, 20000);
    tap("Buy Button");
    EXPECT_FALSE(browsed->info->VehicleLocked);
    EXPECT_EQ(prefs().getInt("Cash", 0), 20000 - price);
    auto stored = loadVehicleFile(vehicleFilePath());
    ASSERT_EQ(stored.status, VehicleLoad::Status::Loaded) << stored.error;
    ASSERT_GE(stored.records.size(), 2u);
    EXPECT_FALSE(stored.records[1]->VehicleLocked);

    // Upgrade it with gold, through the confirmation.
    const int upgradePrice = browsed->info->UpgradePrice;
    tap("Upgrade Button");
    tap("Yes Button");
    EXPECT_EQ(browsed->info->UpgradeNo, 1);
    EXPECT_EQ(prefs().getInt("Gold", 0), 100 - upgradePrice);
    EXPECT_EQ(loadVehicleFile(vehicleFilePath()).records[1]->UpgradeNo, 1);

    // Choose it, the easy difficulty and the first level tile.
    tap("Select Button");
    EXPECT_EQ(prefs().getInt("Vehicle", 0), 2);
    ASSERT_TRUE(hub->diffulcityMode && hub->diffulcityMode->object().activeSelf());
    tap("Select Button");
    EXPECT_EQ(prefs().getString("Mode", ""), "CityMode");
    tap("Level 1");
    EXPECT_EQ(prefs().getInt("Level", 0), 1);
    ASSERT_TRUE(runUntil([&] { return sceneName() == "Game Play City"; }, 2.0f));

    // The level plays with the bought vehicle, and the autopilot parks it.
    GameManager* gm = GameManager::Instance();
    EXPECT_EQ(gm->levelNo, 1);
    EXPECT_EQ(gm->vehicleNo, 2);
    engine.scene()->createObject("Autopilot").AddComponent<Autopilot>();
    ASSERT_TRUE(runUntil([&] { return gm->ended(); }, 90.0f));
    ASSERT_EQ(gm->levelManager->levelStatus, LevelStatus::Complete);
    EXPECT_GE(prefs().getInt("UnlockedEasyLevels", 1), 2);

    // Home from the results: back to the hub's main menu.
    tap("Home Button");
    ASSERT_TRUE(runUntil([&] { return sceneName() == "Selection"; }, 3.0f));
    engine.frame(kFrame);
    hub = manager<SelectionManager>();
    EXPECT_TRUE(hub->mainMenu->object().activeSelf());
    EXPECT_FALSE(hub->vehicleSelection->object().activeSelf());
    const int cash = prefs().getInt("Cash", 0);
    EXPECT_GT(cash, 20000 - price);  // the level paid
    prefs().flush();

    // Another process on the same folder: the same balances, the same garage.
    const std::string exe = TS_TIGHTSPOT_EXE;
    const std::string folder = " --data-dir '" + dir.string() + "'";
    auto [status, out] = shell("'" + exe + "' prefs get Cash" + folder);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, std::to_string(cash) + "\n");
    std::tie(status, out) = shell("'" + exe + "' prefs get PlayerName" + folder);
    EXPECT_EQ(out, "Mira\n");
    std::tie(status, out) = shell("'" + exe + "' vehicles dump" + folder);
    ASSERT_EQ(status, 0) << out;
    auto records = Json::parse(out, nullptr, false);
    ASSERT_TRUE(records.is_array() && records.size() >= 2) << out;
    EXPECT_EQ(records[1]["VehicleLocked"], false);
    EXPECT_EQ(records[1]["UpgradeNo"], 1);
    EXPECT_EQ(records[2]["VehicleLocked"], true);
    // Its garage reads the file the first one wrote (no first-run settings or name this time; the
    // help opens, as level 1 was the last one chosen).
    const auto script = dir / "garage.txt";
    std::ofstream(script) << "0.5 click Got It Button\n1.0 click Play Button\n";
    std::tie(status, out) =
        shell("'" + exe + "' --headless --frames 90 --input '" + script.string() + "'" + folder);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Data Load"), std::string::npos) << out;
    EXPECT_EQ(out.find("File Not Found"), std::string::npos) << out;
}

}  // namespace
}  // namespace ts
