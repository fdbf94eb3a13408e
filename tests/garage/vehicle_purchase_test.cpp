// Confirmed unlocks with cash, confirmed upgrades with gold, their refusals, and painting.
#include <functional>

#include "garage_scene.h"
#include "platform/core/log.h"
#include "platform/render/material.h"

namespace ts::test {
namespace {

using VehiclePurchaseTest = GarageTest;

TEST_F(VehiclePurchaseTest, UnlockAsksFirstAndTheConfirmationTakesEqualCash) {
    start();
    browseTo(1);  // Sedan, 1000
    setCash(1000);
    unlock().UnlockVehicle();
    EXPECT_TRUE(shown("AskUnlock"));
    EXPECT_EQ(unlock().vData.get(), &vehicle(1));
    EXPECT_TRUE(vehicle(1).info->VehicleLocked);

    unlock().UnlockVehicleConfirmed();
    EXPECT_FALSE(vehicle(1).info->VehicleLocked);
    EXPECT_EQ(prefs().getInt(keys::Cash, -1), 0);
    EXPECT_EQ(text("Cash"), "0");
    EXPECT_FALSE(shown("Lock"));  // the panel is refreshed
    EXPECT_FALSE(shown("Tag"));
    EXPECT_FALSE(onDisk()[1]->VehicleLocked);
    EXPECT_EQ(unlock().vData.get(), nullptr);
}

TEST_F(VehiclePurchaseTest, UnlockRefusalsSayWhatIsWrongAndRememberNothing) {
    start();
    browseTo(1);
    setCash(999);
    unlock().UnlockVehicle();
    EXPECT_TRUE(shown("NoCash"));
    EXPECT_FALSE(shown("AskUnlock"));
    EXPECT_EQ(unlock().vData.get(), nullptr);

    obj("NoCash").SetActive(false);
    unlock().UnlockVehicle(&vehicle(0));  // not locked: nothing at all
    unlock().UnlockVehicle(nullptr);
    EXPECT_FALSE(shown("NoCash"));
    EXPECT_FALSE(shown("AskUnlock"));
}

// What the confirmation does when the situation has changed since the question, or when it is
// pressed without one.
struct ConfirmCase {
    const char* name;
    std::function<void(GarageTest&)> between;  // after the question (if any), before confirming
    bool ask;
    int confirms;
    bool unlocked;
    int32_t cash;
    bool refused;  // the insufficient-cash dialogue is shown
};

void PrintTo(const ConfirmCase& c, std::ostream* os) {
    *os << c.name;
}

class UnlockConfirmTest : public GarageTest, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(UnlockConfirmTest, PaysAtMostOnceAndNeverGivesTheVehicleAway) {
    const ConfirmCase& c = GetParam();
    start();
    browseTo(1);  // Sedan, 1000
    setCash(2500);
    if (c.ask) unlock().UnlockVehicle();
    obj("AskUnlock").SetActive(false);
    c.between(*this);
    for (int i = 0; i < c.confirms; ++i) unlock().UnlockVehicleConfirmed();
    EXPECT_EQ(!vehicle(1).info->VehicleLocked, c.unlocked);
    EXPECT_EQ(prefs().getInt(keys::Cash, -1), c.cash);
    EXPECT_EQ(onDisk()[1]->VehicleLocked, !c.unlocked);
    EXPECT_EQ(shown("NoCash"), c.refused);
    EXPECT_TRUE(vehicle(2).info->VehicleLocked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnlockConfirmTest,
    ::testing::Values(ConfirmCase{"confirmed", [](GarageTest&) {}, true, 1, true, 1500, false},
                      ConfirmCase{"twice", [](GarageTest&) {}, true, 2, true, 1500, false},
                      ConfirmCase{"nothing chosen", [](GarageTest&) {}, false, 1, false, 2500, false},
                      ConfirmCase{"bought meanwhile", [](GarageTest& t) { t.selection().BuyVehicle(); }, true,
                                  1, true, 1500, false},
                      ConfirmCase{"cash spent meanwhile",
                                  [](GarageTest&) { prefs().setInt(keys::Cash, 999); }, true, 1, false, 999,
                                  true}),
    [](const auto& info) {
        std::string n = info.param.name;
        std::erase(n, ' ');
        return n;
    });

TEST_F(VehiclePurchaseTest, UpgradeAsksFirstAndTheConfirmationPaysTheSamePriceEachTime) {
    start();  // Hatch, 20 gold an upgrade
    setGold(65);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        upgrade().UpgradeVehicle();
        EXPECT_TRUE(shown("AskUpgrade"));
        EXPECT_EQ(vehicle(0).info->UpgradeNo, round - 1);
        upgrade().UpgradeVehicleConfirmed();
        obj("AskUpgrade").SetActive(false);
        EXPECT_EQ(vehicle(0).info->UpgradeNo, round);
        EXPECT_EQ(vehicle(0).info->UpgradePrice, 20);
        EXPECT_EQ(prefs().getInt(keys::Gold, -1), 65 - 20 * round);
        EXPECT_EQ(text("Gold"), std::to_string(65 - 20 * round));
        EXPECT_EQ(text("Upgrades"), std::to_string(round) + "/4");
        EXPECT_EQ(onDisk()[0]->UpgradeNo, round);
    }
    upgrade().UpgradeVehicle();  // 5 gold left
    EXPECT_TRUE(shown("NoGold"));
    EXPECT_FALSE(shown("AskUpgrade"));
}

TEST_F(VehiclePurchaseTest, UpgradeRefusals) {
    struct Case {
        int vehicle;
        int32_t gold;
        const char* dialogue;  // nullptr: nothing is shown
    };
    const Case cases[] = {
        {3, 1000, nullptr},        // four upgrades done: no message
        {1, 1000, "UnlockFirst"},  // locked, however much gold
        {0, 19, "NoGold"},         // one short of 20
        {0, 20, "AskUpgrade"},     // exactly enough
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicle);
        for (const char* d : {"UnlockFirst", "NoGold", "AskUpgrade"}) obj(d).SetActive(false);
        setGold(c.gold);
        upgrade().UpgradeVehicle(&vehicle(c.vehicle));
        for (const char* d : {"UnlockFirst", "NoGold", "AskUpgrade"})
            EXPECT_EQ(shown(d), c.dialogue && std::string(c.dialogue) == d) << d;
        EXPECT_EQ(upgrade().vData.get(),
                  c.dialogue && std::string(c.dialogue) == "AskUpgrade" ? &vehicle(c.vehicle) : nullptr);
    }
}

TEST_F(VehiclePurchaseTest, UpgradeConfirmationChecksAgainAndPaysOnce) {
    start();
    setGold(100);
    upgrade().UpgradeVehicleConfirmed();  // nothing chosen
    EXPECT_EQ(vehicle(0).info->UpgradeNo, 0);
    EXPECT_EQ(prefs().getInt(keys::Gold, -1), 100);

    upgrade().UpgradeVehicle();
    upgrade().UpgradeVehicleConfirmed();
    upgrade().UpgradeVehicleConfirmed();  // a double tap
    EXPECT_EQ(vehicle(0).info->UpgradeNo, 1);
    EXPECT_EQ(prefs().getInt(keys::Gold, -1), 80);

    upgrade().UpgradeVehicle();
    prefs().setInt(keys::Gold, 5);  // spent elsewhere before the answer
    upgrade().UpgradeVehicleConfirmed();
    EXPECT_TRUE(shown("NoGold"));
    EXPECT_EQ(vehicle(0).info->UpgradeNo, 1);
    EXPECT_EQ(prefs().getInt(keys::Gold, -1), 5);

    setGold(100);
    vehicle(0).info->UpgradeNo = 3;
    upgrade().UpgradeVehicle();
    vehicle(0).info->UpgradeNo = 4;  // full by the time of the answer
    upgrade().UpgradeVehicleConfirmed();
    EXPECT_EQ(vehicle(0).info->UpgradeNo, 4);
    EXPECT_EQ(prefs().getInt(keys::Gold, -1), 100);
}

// A hand-edited file may hold a negative price; buying must never pay the player.
TEST_F(VehiclePurchaseTest, ANegativePriceCostsNothingAndPaysNothing) {
    start();
    browseTo(2);
    vehicle(2).info->Price = -50;
    setCash(0);
    unlock().UnlockVehicle();
    unlock().UnlockVehicleConfirmed();
    EXPECT_FALSE(vehicle(2).info->VehicleLocked);
    EXPECT_EQ(prefs().getInt(keys::Cash, -1), 0);

    vehicle(1).info->Price = -50;
    selection().LeftArrowButton();
    setCash(10);
    selection().BuyVehicle();
    EXPECT_FALSE(vehicle(1).info->VehicleLocked);
    EXPECT_EQ(prefs().getInt(keys::Cash, -1), 10);
}

TEST_F(VehiclePurchaseTest, PaintTakesTheSwatchColourOnTheBrowsedVehicleAndIsNotSaved) {
    start();
    auto& paint = comp<ChangeVehicleColor>("Garage");
    browseTo(1);  // locked vehicles can be painted too
    paint.ShowChangeColorDialogue();
    EXPECT_TRUE(shown("Paint"));
    LogCapture log;
    paint.ChangeColor("Swatch Red");
    EXPECT_EQ(material("Garage Test Paint 1")->color, Color(0.9f, 0.1f, 0.2f, 0.5f));  // alpha included
    EXPECT_EQ(material("Garage Test Paint 0")->color, Color(1, 0.7f, 0, 1));
    EXPECT_FALSE(shown("Paint"));
    EXPECT_FALSE(log.contains("Data Saved"));

    paint.ShowChangeColorDialogue();
    paint.ChangeColor("No Such Swatch");
    EXPECT_EQ(material("Garage Test Paint 1")->color, Color(0.9f, 0.1f, 0.2f, 0.5f));
    paint.HideChangeColorDialogue();
    EXPECT_FALSE(shown("Paint"));

    selection().RightArrowButton();  // the Van has no body material: nothing to paint
    paint.ChangeColor("Swatch Blue");
    EXPECT_EQ(material("Garage Test Paint 1")->color, Color(0.9f, 0.1f, 0.2f, 0.5f));
}

// The paint outlives the scene: a scene that defines the same material (the play scene, the hub
// again) keeps the player's colour until the game closes, and a fresh run shows the authored one.
TEST_F(VehiclePurchaseTest, PaintStaysThroughSceneLoadsUntilTheGameCloses) {
    start();
    browseTo(1);
    comp<ChangeVehicleColor>("Garage").ChangeColor("Swatch Blue");
    start();  // the scene again: it defines "Garage Test Paint 1" with its authored colour
    EXPECT_EQ(material("Garage Test Paint 1")->color, Color(0.1f, 0.3f, 0.9f, 1));
    EXPECT_EQ(material("Garage Test Paint 0")->color, Color(1, 0.7f, 0, 1));
    clearPaint();  // what a new run starts with
    start();
    EXPECT_EQ(material("Garage Test Paint 1")->color, Color(0.2f, 0.5f, 1, 1));
}

}  // namespace
}  // namespace ts::test
