// Browsing the garage (buttons and keys), buying with cash, choosing a vehicle and leaving the panel.
#include "ads/ad_service.h"
#include "frontend/selection_manager.h"
#include "garage_scene.h"

namespace ts::test {
namespace {

using VehicleSelectionTest = GarageTest;

TEST_F(VehicleSelectionTest, FirstFrameAsksForTheAdvertsAndShowsTheFirstVehicleAlone) {
    ads().initialise(true);
    // Empties the request list, so the exact comparison below sees just what start() asks for.
    // That comparison is ordered: the banner has to come before the interstitial.
    ads().clearRequests();
    start();
    EXPECT_EQ(ads().requestTexts(), (std::vector<std::string>{"banner top 468x60", "interstitial"}));
    ads().clearRequests();
    // Leaves for the menu and comes back with a frame run at each stop, so a request made on every
    // showing, not just the first, would turn up in the emptied list.
    comp<SelectionManager>("Hub").ShowMainMenu();
    frame();
    comp<SelectionManager>("Hub").ShowVehicleSelection();
    frame();
    EXPECT_TRUE(ads().requests().empty()) << "only the first showing asks";
    // One digit per vehicle in garage order, 1 for active: "1000" means the Hatch is on show and
    // the other three are hidden.
    EXPECT_EQ(activeVehicles(), "1000");
    EXPECT_EQ(selection().Vehicle.get(), &vehicle(0));
    EXPECT_EQ(text("Name"), "Hatch");
    EXPECT_FALSE(shown("Left"));
    EXPECT_TRUE(shown("Right"));
}

TEST_F(VehicleSelectionTest, BrowsingStopsAtBothEndsAndSetsTheButtons) {
    start();
    struct Step {
        void (VehicleSelection::*press)();
        int position;
        const char* vehicles;
        bool left, right;
    };
    // The rows are one continuous walk, not separate cases: each press starts from the position
    // the row before it left. Inserting or reordering a row therefore changes what the later rows
    // must expect.
    const Step steps[] = {
        {&VehicleSelection::LeftArrowButton, 0, "1000", false, true},  // first: no wrap to the last
        {&VehicleSelection::RightArrowButton, 1, "0100", true, true},
        {&VehicleSelection::RightArrowButton, 2, "0010", true, true},
        {&VehicleSelection::RightArrowButton, 3, "0001", true, false},
        {&VehicleSelection::RightArrowButton, 3, "0001", true, false},  // last: no wrap to the first
        {&VehicleSelection::LeftArrowButton, 2, "0010", true, true},
    };
    // Index, active object, Vehicle reference and both arrows are checked after each press, since
    // they have to move together.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.position);
        (selection().*s.press)();
        EXPECT_EQ(selection().selectedVehicle, s.position);
        EXPECT_EQ(activeVehicles(), s.vehicles);
        EXPECT_EQ(selection().Vehicle.get(), &vehicle(s.position));
        EXPECT_EQ(shown("Left"), s.left);
        EXPECT_EQ(shown("Right"), s.right);
    }
    EXPECT_EQ(text("Name"), "Van");  // the detail panel follows
}

TEST_F(VehicleSelectionTest, ASingleVehicleShowsTheLeftButtonOnly) {
    std::string scene = kGarageScene;
    // This text must match the scene's list character for character. If it is not found, find()
    // gives npos and replace() throws std::out_of_range before the scene starts.
    const std::string four = R"("Vehicles": ["v0", "v1", "v2", "v3"])";
    scene.replace(scene.find(four), four.size(), R"("Vehicles": ["v2"])");
    start(scene);
    EXPECT_TRUE(shown("Left"));
    EXPECT_FALSE(shown("Right"));
    // With one entry, index 0 is both the first and the last, so neither press may move it. The
    // entry is v2, so the name reads Van instead of the usual Hatch.
    selection().LeftArrowButton();
    selection().RightArrowButton();
    EXPECT_EQ(selection().selectedVehicle, 0);
    EXPECT_EQ(text("Name"), "Van");
}

TEST_F(VehicleSelectionTest, ArrowKeysBrowseAndReturnAndEscapeLeaveThePanel) {
    start();
    tap(Key::Left);  // on the first vehicle: nothing
    EXPECT_EQ(selection().selectedVehicle, 0);
    tap(Key::Right);
    tap(Key::Right);
    EXPECT_EQ(selection().selectedVehicle, 2);
    tap(Key::Left);
    EXPECT_EQ(selection().selectedVehicle, 1);

    tap(Key::Return);
    EXPECT_FALSE(shown("Garage"));
    EXPECT_TRUE(shown("Difficulty"));
    EXPECT_FALSE(prefs().hasKey(keys::Vehicle));  // Return moves on without choosing

    comp<SelectionManager>("Hub").ShowVehicleSelection();
    frame();
    EXPECT_EQ(selection().selectedVehicle, 1);  // a later showing keeps the browsed vehicle
    tap(Key::Escape);
    EXPECT_FALSE(shown("Garage"));
    EXPECT_TRUE(shown("Menu"));
}

TEST_F(VehicleSelectionTest, KeysAreIgnoredWhileThePanelIsHidden) {
    start();
    obj("Garage").SetActive(false);
    tap(Key::Right);
    tap(Key::Return);
    EXPECT_EQ(selection().selectedVehicle, 0);
    EXPECT_FALSE(shown("Difficulty"));
}

// The price must be strictly below the balance: 1000 cash does not buy the 1000 Sedan, while 1001
// does and leaves 1. UnlockVehicleConfirmed differs, as it accepts equal cash.
TEST_F(VehicleSelectionTest, BuyingNeedsMoreCashThanThePrice) {
    start();
    browseTo(1);  // Sedan, 1000
    setCash(1000);
    selection().UpdateUI();
    EXPECT_FALSE(shown("Buy"));
    selection().BuyVehicle();  // equal cash is not enough here
    EXPECT_TRUE(vehicle(1).info->VehicleLocked);
    EXPECT_EQ(prefs().getInt(keys::Cash, 0), 1000);
    EXPECT_FALSE(shown("NoCash"));  // and nothing is said

    setCash(1001);
    // The balance was changed from outside the panel, so the refresh comes before the Buy button
    // is read.
    selection().UpdateUI();
    EXPECT_TRUE(shown("Buy"));
    selection().BuyVehicle();
    EXPECT_FALSE(vehicle(1).info->VehicleLocked);
    EXPECT_EQ(prefs().getInt(keys::Cash, 0), 1);
    EXPECT_EQ(text("Cash"), "1");
    EXPECT_FALSE(shown("Buy"));
    EXPECT_FALSE(shown("Lock"));
    EXPECT_FALSE(onDisk()[1]->VehicleLocked);

    selection().BuyVehicle();  // already bought
    EXPECT_EQ(prefs().getInt(keys::Cash, 0), 1);
}

TEST_F(VehicleSelectionTest, SelectStoresTheVehicleNumberOnlyForAnUnlockedVehicle) {
    start();
    browseTo(2);  // locked
    selection().Select();
    EXPECT_FALSE(prefs().hasKey(keys::Vehicle));
    EXPECT_TRUE(shown("Garage"));

    selection().RightArrowButton();
    selection().Select();
    // The stored number is the position plus one: browsing to 2 and pressing right gives position
    // 3, stored as 4. The fallback of 0 cannot be mistaken for it.
    EXPECT_EQ(prefs().getInt(keys::Vehicle, 0), 4);
    EXPECT_FALSE(shown("Garage"));
    EXPECT_TRUE(shown("Difficulty"));
}

TEST_F(VehicleSelectionTest, NextKeepsTheStoredVehicleAndBackOpensTheMainMenu) {
    // Stored before the scene starts. The later read falls back to 1, so getting 3 shows the key
    // is still there and Next did not overwrite it.
    prefs().setInt(keys::Vehicle, 3);
    start();
    selection().Next();
    EXPECT_EQ(prefs().getInt(keys::Vehicle, 1), 3);
    EXPECT_TRUE(shown("Difficulty"));
    comp<SelectionManager>("Hub").ShowVehicleSelection();
    selection().Back();
    EXPECT_TRUE(shown("Menu"));
    EXPECT_FALSE(shown("Garage"));
}

}  // namespace
}  // namespace ts::test
