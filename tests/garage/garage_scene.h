/*
 * Gives garage tests a ready scene, a clean set of global state and short ways to reach into the
 * running garage. The fixture installs an in-memory preference store and a scratch data folder
 * before each test and takes them away afterwards, engine first. A test may write preferences,
 * then calls start(), which parses the scene text, builds it, hands it to a new engine and runs
 * one frame. From then on the helpers find objects by name in the live scene, so they must not be
 * called before start() or another setup that gives the engine a scene. Time moves only when a
 * test runs frames.
 */
#pragma once
// A small garage: the hub with a main menu and a difficulty panel, four vehicles and the panel with
// its detail widgets and dialogues, run by a real engine on a fresh preference store and data folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/components.h"
#include "garage/vehicle_detail.h"
#include "garage/vehicle_purchase.h"
#include "garage/vehicle_selection.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/prefs/prefs.h"
#include "platform/render/material.h"
#include "progress/economy.h"
#include "progress/preference_keys.h"
#include "progress/vehicle_data.h"
#include "progress/vehicle_file.h"

namespace ts::test {

// Vehicles: 0 "Hatch" unlocked; 1 "Sedan" locked at 1000 cash; 2 "Van" locked at 2500; 3 "Coupe"
// unlocked and fully upgraded. Upgrades cost 20, 30, 40 and 10 gold.
inline const char* kGarageScene = R"({
 "materials": {"Garage Test Paint 0": {"color": [1, 0.7, 0, 1]},
               "Garage Test Paint 1": {"color": [0.2, 0.5, 1, 1]}},
 "objects": [
  {"name": "Hub", "id": "selection", "active": false, "components": [{"type": "SelectionManager",
    "mainMenu": "menu", "vehicleSelection": "garage", "diffulcityMode": "difficulty"}]},
  {"name": "Menu", "id": "menu", "active": false, "components": [{"type": "MainMenu"}]},
  {"name": "Difficulty", "id": "difficulty", "active": false, "components": [{"type": "DifficultyMode"}]},
  {"name": "Fleet", "id": "fleet", "children": [
    {"name": "V0", "id": "v0", "components": [{"type": "VehicleData", "bodyMaterial": "Garage Test Paint 0",
      "info": {"VehicleName": "Hatch", "AccelerationValue": 45, "TopSpeedValue": 40, "BrakingValue": 55,
               "Price": 0, "VehicleLocked": false, "UpgradeNo": 0, "UpgradePrice": 20}}]},
    {"name": "V1", "id": "v1", "components": [{"type": "VehicleData", "bodyMaterial": "Garage Test Paint 1",
      "info": {"VehicleName": "Sedan", "AccelerationValue": 60, "TopSpeedValue": 72.5, "BrakingValue": 100,
               "Price": 1000, "VehicleLocked": true, "UpgradeNo": 0, "UpgradePrice": 30}}]},
    {"name": "V2", "id": "v2", "components": [{"type": "VehicleData",
      "info": {"VehicleName": "Van", "AccelerationValue": 30, "TopSpeedValue": 35, "BrakingValue": 9.4,
               "Price": 2500, "VehicleLocked": true, "UpgradeNo": 0, "UpgradePrice": 40}}]},
    {"name": "V3", "id": "v3", "components": [{"type": "VehicleData",
      "info": {"VehicleName": "Coupe", "AccelerationValue": 80, "TopSpeedValue": 85, "BrakingValue": 70,
               "Price": 4000, "VehicleLocked": false, "UpgradeNo": 4, "UpgradePrice": 10}}]}]},
  {"name": "Garage", "id": "garage", "components": [
    {"type": "EconomyManager", "EarningText": "cash", "GoldText": "gold"},
    {"type": "SaveLoadVehiclesData", "VehiclesParent": "fleet"},
    {"type": "VehicleSelection", "selectionManager": "selection", "economyManager": "garage",
     "vehicleDetail": "detail", "leftButton": "left", "rightButton": "right",
     "Vehicles": ["v0", "v1", "v2", "v3"]},
    {"type": "VehicleUnlock", "InsufficentCashDialogue": "noCash",
     "UnlockVehicleConfirmationDialogue": "askUnlock"},
    {"type": "VehicleUpgrade", "InsufficentGoldDialogue": "noGold",
     "UpgradekVehicleConfirmationDialogue": "askUpgrade", "UnlockVehicleDialogue": "unlockFirst"},
    {"type": "ChangeVehicleColor", "vehicleSelection": "garage", "changeColorDialogue": "paint"}],
   "children": [
    {"name": "Cash", "id": "cash", "components": [{"type": "Text"}]},
    {"name": "Gold", "id": "gold", "components": [{"type": "Text"}]},
    {"name": "Left", "id": "left"},
    {"name": "Right", "id": "right"},
    {"name": "Detail", "id": "detail", "components": [{"type": "VehicleDetail", "economyManager": "garage",
      "VehicleDetailImage": "picture", "accelerationDetail": "acc", "speedDetail": "speed",
      "brakeDetail": "brake", "VehicleNameText": "name", "VehiclePriceText": "price", "priceTag": "tag",
      "BuyButton": "buy", "LockImage": "lock", "upgradeCountText": "upgrades",
      "upgradePriceText": "upgradePrice"}],
     "children": [
      {"name": "Picture", "id": "picture", "components": [{"type": "Image"}]},
      {"name": "Acc", "id": "acc", "components": [{"type": "iDetail", "detailType": "SingleBarWithText",
        "barOne": "accBar", "valueText": "accText"}],
       "children": [{"name": "AccBar", "id": "accBar", "scale": [0, 1, 1]},
                    {"name": "AccText", "id": "accText", "components": [{"type": "Text"}]}]},
      {"name": "Speed", "id": "speed", "components": [{"type": "iDetail", "detailType": "DoubbleBar",
        "barOne": "speedBar", "barTwo": "speedTrail"}],
       "children": [{"name": "SpeedBar", "id": "speedBar", "scale": [0, 1, 1]},
                    {"name": "SpeedTrail", "id": "speedTrail", "scale": [0, 1, 1]}]},
      {"name": "Brake", "id": "brake", "components": [{"type": "iDetail", "detailType": "PointBar"}],
       "children": [{"name": "P1"}, {"name": "P2"}, {"name": "P3"}, {"name": "P4"}, {"name": "P5"},
                    {"name": "P6"}, {"name": "P7"}, {"name": "P8"}, {"name": "P9"}, {"name": "P10"}]},
      {"name": "Name", "id": "name", "components": [{"type": "Text"}]},
      {"name": "Price", "id": "price", "components": [{"type": "Text"}]},
      {"name": "Tag", "id": "tag"},
      {"name": "Buy", "id": "buy"},
      {"name": "Lock", "id": "lock"},
      {"name": "Upgrades", "id": "upgrades", "components": [{"type": "Text"}]},
      {"name": "UpgradePrice", "id": "upgradePrice", "components": [{"type": "Text"}]}]},
    {"name": "NoCash", "id": "noCash", "active": false, "components": [{"type": "Dialogue"}]},
    {"name": "AskUnlock", "id": "askUnlock", "active": false, "components": [{"type": "Dialogue"}]},
    {"name": "NoGold", "id": "noGold", "active": false, "components": [{"type": "Dialogue"}]},
    {"name": "AskUpgrade", "id": "askUpgrade", "active": false, "components": [{"type": "Dialogue"}]},
    {"name": "UnlockFirst", "id": "unlockFirst", "active": false, "components": [{"type": "Dialogue"}]},
    {"name": "Paint", "id": "paint", "active": false, "children": [
      {"name": "Swatch Red", "components": [{"type": "Image", "color": [0.9, 0.1, 0.2, 0.5]}]},
      {"name": "Swatch Blue", "components": [{"type": "Image", "color": [0.1, 0.3, 0.9, 1]}]}]}]}
]})";

// A fresh folder, removed with everything in it at the end.
class ScratchFolder {
  public:
    // mkdtemp writes the real name over the X's in place, so it needs a writable buffer, and path_
    // is taken from that buffer afterwards. A failure throws, so no test goes on without its
    // folder.
    ScratchFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ts-garage-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~ScratchFolder() {
        // With an error code remove_all reports a file system failure instead of throwing, which
        // matters in a destructor. The result is ignored: at worst a folder stays behind in the
        // temporary directory.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would name the same folder, and the first of the two to be destroyed would delete it
    // under the other.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The preference store, the data folder and vehiclesInfo are global and outlive a scene, so both
// SetUp and TearDown reset them. A derived fixture that overrides SetUp must call this one first.
class GarageTest : public ::testing::Test {
  public:
    void SetUp() override {
        // Scenes name their components by type, so the types are registered before a test can
        // build one.
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
        setDataFolder(folder.path());
        // The list is static and would otherwise carry the records of an earlier test into this
        // one.
        SaveLoadVehiclesData::vehiclesInfo.clear();
    }
    void TearDown() override {
        // The engine goes first, while the preference store and data folder its components may use
        // are still installed.
        engine.reset();
        clearPaint();
        setDataFolder({});
        installPrefs(nullptr);
        SaveLoadVehiclesData::vehiclesInfo.clear();
    }

    // Builds the scene and runs its first frame, which starts the garage.
    void start(const std::string& scene = kGarageScene, const std::filesystem::path& templates = {}) {
        // Text that is not valid JSON throws here. A scene that parses but has errors stops at the
        // check below, before an engine is made for it.
        auto r = buildScene(Json::parse(scene), "garage_test.json", "Garage Test", templates);
        ASSERT_TRUE(r.errors.empty()) << r.message();
        // Each call makes a new engine but leaves the preferences alone, so a test can call
        // start() again to see how a stored value is picked up.
        engine = std::make_unique<Engine>();
        engine->setScene(std::move(r.scene));
        frame();
    }
    // Fixed steps make time independent of the machine: frame(30) is half a second of garage time.
    void frame(int count = 1) { engine->runFrames(count, 1.0f / 60); }
    // Pressed and released within one frame.
    void tap(Key k) {
        engine->input().keyDown(k);
        engine->input().keyUp(k);
        frame();
    }
    // Writes the store and then brings the economy's own copy in line. Writing the preference
    // alone leaves that copy behind, which some tests do on purpose.
    void setCash(int32_t cash) {
        prefs().setInt(keys::Cash, cash);
        economy().syncEarning();
    }
    void setGold(int32_t gold) {
        prefs().setInt(keys::Gold, gold);
        economy().syncGold();
    }

    // A name ("Buy"), or a path from the root ("/Garage/Cash").
    SceneObject& obj(const std::string& name) {
        // The search by bare name includes inactive objects, which the dialogues need as they
        // start hidden. The empty check comes first because front() needs at least one character.
        SceneObject* o = !name.empty() && name.front() == '/' ? engine->scene()->find(name)
                                                              : engine->scene()->findIncludingInactive(name);
        // The name must exist in the scene. The check puts a wrong one in the test's output, but
        // the reference is only valid for an object that was found.
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
    // Tells the object's own switch, not whether it can be seen: a child that is switched on
    // counts as shown even under a hidden parent.
    bool shown(const std::string& name) { return obj(name).activeSelf(); }
    std::string text(const std::string& name) { return obj(name).GetComponent<Text>()->text; }
    template <class T>
    T& comp(const std::string& name) {
        T* c = obj(name).GetComponent<T>();
        EXPECT_NE(c, nullptr) << name;
        return *c;
    }
    // These four look for an object called "Garage", as in kGarageScene. In a scene without that
    // name, such as the one with the "Garage Panel", use comp() with the right name instead.
    VehicleSelection& selection() { return comp<VehicleSelection>("Garage"); }
    VehicleUnlock& unlock() { return comp<VehicleUnlock>("Garage"); }
    VehicleUpgrade& upgrade() { return comp<VehicleUpgrade>("Garage"); }
    EconomyManager& economy() { return comp<EconomyManager>("Garage"); }
    // kGarageScene has V0 to V3, so i must be 0 to 3.
    VehicleData& vehicle(int i) { return comp<VehicleData>(std::string("V").append(std::to_string(i))); }
    // Which of the four vehicles are active, as "1000" in garage order.
    std::string activeVehicles() {
        std::string s;
        for (int i = 0; i < 4; ++i) s += shown(std::string("V").append(std::to_string(i))) ? '1' : '0';
        return s;
    }
    VehicleArray onDisk() {
        // Reads back what was saved rather than the records in memory, so it fails if nothing has
        // been written yet.
        auto l = loadVehicleFile(vehicleFilePath());
        EXPECT_EQ(l.status, VehicleLoad::Status::Loaded) << l.error;
        return l.records;
    }
    // Browses from the first vehicle to vehicle i.
    void browseTo(int i) {
        // Counts on starting at index 0: from index 1, browseTo(2) would press twice, end at 3 and
        // fail the check below.
        for (int k = 0; k < i; ++k) selection().RightArrowButton();
        ASSERT_EQ(selection().selectedVehicle, i);
    }

    // Declared before the engine so that it is destroyed after it: members go in reverse order.
    ScratchFolder folder;
    // Null until start() or a derived SetUp makes it.
    std::unique_ptr<Engine> engine;
};

}  // namespace ts::test
