// The garage records' component: load, create, save after changes, and the failure handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/components.h"
#include "nrbf_bytes.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/core/save_problems.h"
#include "platform/data/scene_loader.h"
#include "progress/vehicle_data.h"
#include "progress/vehicle_file.h"
#include "temp_dir.h"

namespace ts {
namespace {

// Runs a small garage against a data folder of its own. The process id in the folder's name keeps
// test processes running side by side apart; tests within one process share the name, so SetUp
// removes what an earlier one left.
struct VehicleDataTest : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        dir = std::filesystem::temp_directory_path() / ("ts_vehicle_data_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        setDataFolder(dir);
        // The shared array and the save problems are global and outlive a test, so both are
        // cleared before the scene is built.
        SaveLoadVehiclesData::vehiclesInfo.clear();
        saveProblems().reset();
    }
    void TearDown() override {
        saveProblems().reset();
        setDataFolder({});
        std::filesystem::remove_all(dir);
    }
    // A garage with the authored records, started and run to its first frame.
    Scene& startGarage(int vehicles = 3) {
        // Each vehicle is authored locked, under the same name, with a price of 100 * (i + 1): V0
        // costs 100, V1 200 and V2 300. The price therefore tells which authored record a vehicle
        // holds, and the shared name shows that matching goes by position.
        std::string kids;
        for (int i = 0; i < vehicles; ++i) {
            if (i) kids += ",";
            kids += R"({"name": "V)" + std::to_string(i) +
                    R"(", "components": [{"type": "VehicleData", "info": {"VehicleName": "Same", "Price": )" +
                    std::to_string(100 * (i + 1)) + R"(, "VehicleLocked": true}}]})";
        }
        auto r = buildScene(
            Json::parse(
                R"({"objects": [{"name": "SL", "components": [{"type": "SaveLoadVehiclesData", "VehiclesParent": "p"}]},
            {"name": "P", "id": "p", "children": [)" +
                kids + "]}]}"),
            "garage.json", "Garage");
        EXPECT_TRUE(r.errors.empty()) << r.message();
        // Calling startGarage again replaces the engine and its scene, so references from
        // vehicle() or an earlier call must not be used afterwards.
        engine = std::make_unique<Engine>();
        engine->setScene(std::move(r.scene));
        // The records are loaded, or first written, by the end of this frame; tests check the log
        // and the vehicles right after it.
        engine->frame(1.0f / 60);
        return *engine->scene();
    }
    // Looks the vehicle up by its path in the scene, so vehicle(1) is /P/V1. It needs startGarage
    // to have run with more than i vehicles.
    VehicleData& vehicle(int i) {
        return *engine->scene()->find("/P/V" + std::to_string(i))->GetComponent<VehicleData>();
    }
    // Reads the file anew instead of looking at the shared array, so a change that stayed in
    // memory does not pass for a saved one.
    VehicleArray onDisk() {
        auto l = loadVehicleFile(vehicleFilePath());
        EXPECT_EQ(l.status, VehicleLoad::Status::Loaded) << l.error;
        return l.records;
    }
    std::filesystem::path dir;
    std::unique_ptr<Engine> engine;
};

TEST_F(VehicleDataTest, FirstRunWritesTheAuthoredRecordsAndLaterRunsLoadThem) {
    {
        // The block ends this capture before the second run, which gets a log of its own.
        LogCapture log;
        startGarage();
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"File Not Found", "Data Saved"}));
    }
    ASSERT_EQ(onDisk().size(), 3u);
    vehicle(1).UnlockVehicle();
    vehicle(1).SetUpgradeValues();
    // The first garage is gone before the second starts, as between two runs of the game.
    engine.reset();
    LogCapture log;
    startGarage();
    // The whole log is compared, so a run that only loads must not save as well.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Data Load"});
    // Told apart by position though they share a name.
    EXPECT_TRUE(vehicle(0).info->VehicleLocked);
    EXPECT_FALSE(vehicle(1).info->VehicleLocked);
    EXPECT_EQ(vehicle(1).info->UpgradeNo, 1);
    EXPECT_EQ(vehicle(1).info->Price, 200);
    // The component's record and the shared array are one object.
    EXPECT_EQ(vehicle(2).info.get(), SaveLoadVehiclesData::vehiclesInfo[2].get());
}

TEST_F(VehicleDataTest, AShorterStoredArrayKeepsTheRestAuthoredAndTheNextSaveIsFull) {
    auto rec = std::make_shared<VehicleInfo>();
    rec->VehicleName = "Stored";
    rec->Price = 7;
    // saveVehicleFile returns something that tests true on failure, hence ASSERT_FALSE. The file
    // gets two entries for three vehicles: a record, a null, and nothing at all for V2.
    ASSERT_FALSE(saveVehicleFile(vehicleFilePath(), {rec, nullptr}));
    startGarage();
    EXPECT_EQ(vehicle(0).info->VehicleName, "Stored");
    EXPECT_EQ(vehicle(1).info->Price, 200);  // a null entry keeps the authored record
    EXPECT_EQ(vehicle(2).info->Price, 300);
    // Changing one vehicle saves the whole array, so the file grows from two entries to three and
    // the null gives way to V1's authored record.
    vehicle(2).UnlockVehicle();
    auto disk = onDisk();
    ASSERT_EQ(disk.size(), 3u);
    EXPECT_EQ(disk[0]->VehicleName, "Stored");
    EXPECT_FALSE(disk[2]->VehicleLocked);
}

TEST_F(VehicleDataTest, AFileFromALargerGarageKeepsTheKnownVehiclesAndDropsTheRestAtTheNextSave) {
    VehicleArray stored;
    for (int i = 0; i < 5; ++i) {
        auto r = std::make_shared<VehicleInfo>();
        r->VehicleName = "Stored " + std::to_string(i);
        r->UpgradeNo = i;
        stored.push_back(r);
    }
    ASSERT_FALSE(saveVehicleFile(vehicleFilePath(), stored));
    startGarage();
    // The first three of the five records go to V0, V1 and V2 by position; "Stored 3" and "Stored
    // 4" have no vehicle.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(vehicle(i).info->VehicleName, "Stored " + std::to_string(i));
    // This save writes the garage's own three records, which is when the two extra ones leave the
    // file.
    vehicle(0).UnlockVehicle();
    const auto disk = onDisk();
    ASSERT_EQ(disk.size(), 3u);
    EXPECT_EQ(disk[2]->VehicleName, "Stored 2");
    EXPECT_EQ(disk[2]->UpgradeNo, 2);
}

// A hand-made file may name one record for two vehicles; buying one must not unlock the other.
TEST_F(VehicleDataTest, VehiclesSharingOneStoredRecordChangeApart) {
    auto shared = std::make_shared<VehicleInfo>();
    shared->VehicleName = "Twin";
    shared->VehicleLocked = true;
    // All three entries point to one object, so the loaded array can hold the same record three
    // times.
    ASSERT_FALSE(saveVehicleFile(vehicleFilePath(), {shared, shared, shared}));
    startGarage();
    vehicle(1).UnlockVehicle();
    vehicle(2).SetUpgradeValues();
    EXPECT_TRUE(vehicle(0).info->VehicleLocked);
    EXPECT_FALSE(vehicle(1).info->VehicleLocked);
    EXPECT_TRUE(vehicle(2).info->VehicleLocked);
    EXPECT_EQ(vehicle(2).info->UpgradeNo, 1);
    // Splitting the records is not enough: each component and its array slot must still hold the
    // same object, or a change made through the component would miss the array.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(vehicle(i).info.get(), SaveLoadVehiclesData::vehiclesInfo[i].get());
    const auto disk = onDisk();
    EXPECT_TRUE(disk[0]->VehicleLocked);
    EXPECT_FALSE(disk[1]->VehicleLocked);
    EXPECT_EQ(disk[2]->UpgradeNo, 1);
}

// The placeholder keeps an absent file from comparing equal to an empty one.
std::string fileText(const std::filesystem::path& p) {
    return readWholeFile(p).value_or("<missing>");
}

// A file that is no vehicle file holds nothing the game can use, but it is kept for a rescue under a
// name that never replaces an earlier copy, and a fresh file starts from the authored records.
TEST_F(VehicleDataTest, ADamagedFileIsSetAsideAndAFreshOneSaved) {
    test::Bytes plainObjects;  // an object[] of records is not a VehicleInfo[]
    plainObjects.header().library(2).u8(7).i32(1).u8(0).i32(1).i32(1).u8(test::kBinObject).ref(3);
    plainObjects.classTyped(5, 3, "VehicleInfo", test::vehicleMembers())
        .string(4, "Stored")
        .prims(test::sampleB());
    const std::vector<uint8_t> objectsBytes = plainObjects.end().b;
    struct Case {
        const char* name;
        std::string bytes;
        const char* aside;
    };
    // The order matters, as both cases run in one folder: "old" already holds the .bad name, so
    // the first file goes to .bad.1 and the second, finding that taken too, to .bad.2.
    const Case cases[] = {
        {"text", "not a vehicle file", "vehiclesInfo.dat.bad.1"},
        {"a root of plain objects", std::string(objectsBytes.begin(), objectsBytes.end()),
         "vehiclesInfo.dat.bad.2"},
    };
    test::writeBytes(dir / "vehiclesInfo.dat.bad", std::vector<uint8_t>{'o', 'l', 'd'});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the garage starts. In the second round they replace the fresh file saved by the
        // first.
        std::ofstream(vehicleFilePath(), std::ios::binary) << c.bytes;
        LogCapture log;
        startGarage();
        EXPECT_FALSE(log.contains("Data Load"));
        // Guards the indexing below. The reason for the refusal comes first, then the line with
        // the name the file was moved to.
        ASSERT_GE(log.lines().size(), 3u);
        EXPECT_EQ(log.lines()[0].rfind("Vehicle data not loaded: ", 0), 0u) << log.lines()[0];
        EXPECT_NE(log.lines()[1].find(c.aside), std::string::npos) << log.lines()[1];
        EXPECT_TRUE(log.contains("Data Saved"));
        EXPECT_EQ(fileText(dir / c.aside), c.bytes);
        EXPECT_EQ(fileText(dir / "vehiclesInfo.dat.bad"), "old");
        EXPECT_EQ(vehicle(0).info->Price, 100);
        EXPECT_TRUE(vehicle(0).info->VehicleLocked);
        vehicle(1).UnlockVehicle();
        const auto disk = onDisk();
        ASSERT_EQ(disk.size(), 3u);
        EXPECT_FALSE(disk[1]->VehicleLocked);
        // Once the damaged file is out of the way saving works again, so no problem may be left
        // standing.
        EXPECT_FALSE(saveProblems().any());
    }
}

// A file that cannot be read may still hold the player's purchases: nothing is saved over it.
TEST_F(VehicleDataTest, AFileThatCannotBeReadIsNeverSavedOver) {
    std::filesystem::create_directory(vehicleFilePath());  // opens, but reads fail
    // Gives the folder content that would be lost if a save removed or replaced it.
    std::ofstream(vehicleFilePath() / "inside") << "kept";
    LogCapture log;
    startGarage();
    EXPECT_EQ(vehicle(0).info->Price, 100);
    // The problem is raised by the load itself, before any purchase tries to save.
    EXPECT_NE(saveProblems().untold().find("the vehicle file cannot be read"), std::string::npos)
        << saveProblems().untold();
    // Two purchases mean two refused saves: each logs its own "not saved" line, while the standing
    // problem is announced once.
    vehicle(0).UnlockVehicle();
    vehicle(1).UnlockVehicle();
    EXPECT_FALSE(log.contains("Data Saved"));
    const auto said = [&](std::string_view start) {
        return std::count_if(log.lines().begin(), log.lines().end(),
                             [&](const std::string& l) { return l.starts_with(start); });
    };
    EXPECT_EQ(said("Vehicle data not saved: "), 2);
    EXPECT_EQ(said("Progress cannot be saved: "), 1) << "a standing problem is said once";
    EXPECT_TRUE(std::filesystem::is_directory(vehicleFilePath()));
    EXPECT_EQ(fileText(vehicleFilePath() / "inside"), "kept");
    EXPECT_FALSE(vehicle(0).info->VehicleLocked);  // the purchase still plays this run
}

TEST_F(VehicleDataTest, AFailedSaveSaysWhyAndKeepsTheChangeInMemory) {
    startGarage();
    std::filesystem::remove_all(dir);
    // With a plain file in the folder's place, the vehicle file can be neither opened nor created.
    std::ofstream(dir) << "a file where the folder was";
    // Started after the garage, so the two lines counted below come from the failed save alone.
    LogCapture log;
    vehicle(0).UnlockVehicle();
    EXPECT_FALSE(log.contains("Data Saved"));
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].rfind("Vehicle data not saved: ", 0), 0u);
    EXPECT_EQ(log.lines()[1].rfind("Progress cannot be saved: the vehicle file cannot be written", 0), 0u)
        << log.lines()[1];
    EXPECT_TRUE(saveProblems().any());
    EXPECT_FALSE(vehicle(0).info->VehicleLocked);
    // The plain file has to go first, since create_directories cannot make a folder where it
    // stands.
    std::filesystem::remove(dir);
    std::filesystem::create_directories(dir);
    vehicle(1).SetUpgradeValues();  // the next save writes everything
    EXPECT_FALSE(saveProblems().any());
    auto disk = onDisk();
    // V0's unlock failed to save earlier and reaches the disk only through V1's save.
    EXPECT_FALSE(disk[0]->VehicleLocked);
    EXPECT_EQ(disk[1]->UpgradeNo, 1);
}

TEST_F(VehicleDataTest, PaintChangesTheSharedMaterialOnly) {
    startGarage();
    // material() hands out the same object for the same name, so the paint applied through the
    // vehicle shows up in the lookup below.
    vehicle(0).bodyMaterial = material("Test Paint");
    vehicle(0).ChangeColor({1, 0, 0, 1});
    EXPECT_EQ(material("Test Paint")->color, Color(1, 0, 0, 1));
    vehicle(1).ChangeColor({0, 1, 0, 1});  // no material: nothing to paint, no crash
}

}  // namespace
}  // namespace ts
