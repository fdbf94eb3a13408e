// What the garage changes outlives the run: a second engine on the same data folder, with the
// preferences reopened from their file and no records left in memory, sees it all.
#include "garage_scene.h"

namespace ts::test {
namespace {

using VehicleRestartTest = GarageTest;

TEST_F(VehicleRestartTest, UnlocksUpgradesBalancesAndTheChoiceSurviveARestart) {
    const auto prefsFile = folder.path() / "preferences.sqlite";
    const auto reopen = [&] {
        std::string error;
        auto store = PreferenceStore::open(prefsFile, &error);
        ASSERT_TRUE(store) << error;
        installPrefs(std::move(store));
    };
    reopen();
    start();
    setCash(3000);
    setGold(100);
    selection().RightArrowButton();  // Sedan, 1000 cash, 30 gold an upgrade
    unlock().UnlockVehicle();
    unlock().UnlockVehicleConfirmed();
    for (int i = 0; i < 2; ++i) {
        upgrade().UpgradeVehicle();
        upgrade().UpgradeVehicleConfirmed();
    }
    selection().Select();

    engine.reset();
    installPrefs(nullptr);
    SaveLoadVehiclesData::vehiclesInfo.clear();
    reopen();
    start();

    EXPECT_EQ(text("Cash"), "2000");
    EXPECT_EQ(text("Gold"), "40");
    EXPECT_EQ(prefs().getInt(keys::Vehicle, 0), 2);
    EXPECT_FALSE(vehicle(1).info->VehicleLocked);
    EXPECT_EQ(vehicle(1).info->UpgradeNo, 2);
    EXPECT_TRUE(vehicle(2).info->VehicleLocked);
    selection().RightArrowButton();
    EXPECT_EQ(text("Upgrades"), "2/4");
    EXPECT_FALSE(shown("Lock"));
}

}  // namespace
}  // namespace ts::test
