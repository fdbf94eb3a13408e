/*
 * Checks the stored preferences from three sides: the store's own calls, the process-wide instance
 * and the command line. Most tests write through one handle, close it or leave it open, and read
 * back through another, so that what is in the file is judged apart from what a handle remembers.
 * The failure tests damage, lock, write-protect or fill up the storage, then check that values
 * stay readable in memory and land in the file with the next write that succeeds. Each fixture
 * test works in a temporary folder of its own, which is removed afterwards.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/core/save_problems.h"
#include "platform/prefs/prefs.h"
#include "platform/prefs/prefs_cli.h"
#include "progress/preference_keys.h"
#include "support/full_disk.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using ts::PrefCommit;
using ts::PreferenceStore;
using ts::PrefType;

namespace {

// PerWrite puts each write in the file at once; Batched holds writes until a flush or the closing
// of the store.
constexpr PrefCommit kModes[] = {PrefCommit::PerWrite, PrefCommit::Batched};

const char* modeName(PrefCommit c) {
    return c == PrefCommit::PerWrite ? "per-write" : "batched";
}

// The folder name joins the test's name and the process id, so tests running in parallel processes
// do not share a file. SetUp also clears a leftover folder of the same name, since a crashed run
// never reaches TearDown.
class Prefs : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("ts_prefs_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = dir_ / "preferences.sqlite";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Each call opens an independent handle on the same file, so two results can be compared as
    // two users of it. A failed open is recorded but does not stop the test; null is returned, and
    // the caller must check before going on.
    std::unique_ptr<PreferenceStore> openFile(PrefCommit commit = PrefCommit::PerWrite) {
        std::string error;
        auto store = PreferenceStore::open(file_, &error, commit);
        EXPECT_TRUE(store) << error;
        return store;
    }

    fs::path dir_;
    fs::path file_;
};

TEST_F(Prefs, TypedValuesRoundTripAndSurviveReopen) {
    const std::vector<std::pair<std::string, int32_t>> ints = {
        {"zero", 0},
        {"one", 1},
        {"minusOne", -1},
        {"min", std::numeric_limits<int32_t>::min()},
        {"max", std::numeric_limits<int32_t>::max()},
    };
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"empty", ""},
        {"ascii", "CityMode"},
        {"utf8", "Grüße, 駐車場 🚗"},
        {"binaryish", "tab\there\nnul\0inside"s},
        {"sqlish", "'); DROP TABLE prefs; --"},
    };
    for (PrefCommit mode : kModes) {
        SCOPED_TRACE(modeName(mode));
        {
            auto s = openFile(mode);
            ASSERT_TRUE(s);
            // Both modes use the same file, so the second pass must first drop the rows of the
            // first, or it could pass on old values.
            s->deleteAll();
            for (const auto& [k, v] : ints) s->setInt(k, v);
            for (const auto& [k, v] : strings) s->setString(k, v);
            // Visible at once, before any flush.
            for (const auto& [k, v] : ints) EXPECT_EQ(s->getInt(k, 12345), v) << k;
            for (const auto& [k, v] : strings) EXPECT_EQ(s->getString(k, "default"), v) << k;
        }
        // The handle above was closed by the end of its scope, which also commits the batched
        // writes. These reads therefore come from the file.
        auto s = openFile(mode);
        ASSERT_TRUE(s);
        for (const auto& [k, v] : ints) EXPECT_EQ(s->getInt(k, 12345), v) << k;
        for (const auto& [k, v] : strings) EXPECT_EQ(s->getString(k, "default"), v) << k;
        s->setInt("max", 7);  // overwrite keeps one row
        EXPECT_EQ(s->getInt("max"), 7);
        // Ten keys were written and one rewritten: still ten rows, not eleven.
        EXPECT_EQ(s->list().size(), ints.size() + strings.size());
    }
}

TEST_F(Prefs, AbsentKeysGiveTheReadersDefaultSilently) {
    auto s = PreferenceStore::openInMemory();
    // The capture is in place before the first read: a missing key is normal and must not be
    // logged, unlike a key of the wrong type.
    ts::LogCapture log;
    EXPECT_EQ(s->getInt("Level"), 0);
    EXPECT_EQ(s->getInt("Level", 1), 1);
    EXPECT_EQ(s->getInt("Level", -9), -9);
    EXPECT_EQ(s->getString("Mode"), "");
    EXPECT_EQ(s->getString("Mode", "CityMode"), "CityMode");
    EXPECT_FALSE(s->hasKey("Mode"));
    EXPECT_FALSE(s->find("Mode").has_value());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(Prefs, WrongTypeReadGivesDefaultAndOneLogLineUntilRewritten) {
    auto s = PreferenceStore::openInMemory();
    s->setString("Mode", "Villagemode");
    {
        ts::LogCapture log;
        EXPECT_EQ(s->getInt("Mode", 5), 5);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("\"Mode\""), std::string::npos) << log.lines()[0];
    }
    EXPECT_EQ(s->getString("Mode"), "Villagemode");  // the wrong read changed nothing

    s->setInt("Mode", 3);  // a write of the other type retypes the key
    {
        ts::LogCapture log;
        EXPECT_EQ(s->getInt("Mode"), 3);
        EXPECT_EQ(s->getString("Mode", "d"), "d");
        // Two reads, one line: the integer read now matches the stored type, and the string read
        // is the mismatch that gets logged.
        EXPECT_EQ(log.lines().size(), 1u);
    }
    const auto e = s->find("Mode");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, PrefType::Int);
    EXPECT_EQ(e->intValue, 3);
}

TEST_F(Prefs, WritesReachASecondHandleWithoutClosingTheFirst) {
    auto a = openFile();
    ASSERT_TRUE(a);
    a->setInt("Cash", 500);
    auto b = openFile();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->getInt("Cash"), 500);
    b->setString("Weather", "Snow");
    // The first handle was open before this write was made, so it must look at the file again and
    // not at a copy taken when it opened.
    EXPECT_EQ(a->getString("Weather"), "Snow");
    a->deleteKey("Cash");
    EXPECT_FALSE(b->hasKey("Cash"));
    a.reset();
    b.reset();
    auto c = openFile();
    EXPECT_FALSE(c->hasKey("Cash"));
    EXPECT_EQ(c->getString("Weather"), "Snow");
}

TEST_F(Prefs, BatchedWritesReachOtherHandlesAtFlush) {
    auto writer = openFile(PrefCommit::Batched);
    auto reader = openFile();
    ASSERT_TRUE(writer && reader);
    writer->setInt("Gold", 9);
    EXPECT_EQ(writer->getInt("Gold"), 9);
    // The writer sees its own pending value, but until the flush the key does not exist for anyone
    // else.
    EXPECT_FALSE(reader->hasKey("Gold"));
    writer->flush();
    EXPECT_EQ(reader->getInt("Gold"), 9);
    writer->flush();  // nothing pending: harmless
    writer->setInt("Gold", 10);
    writer.reset();  // closing commits what is pending
    EXPECT_EQ(reader->getInt("Gold"), 10);
}

// The process dies without closing the store: committed writes must be in the file.
TEST_F(Prefs, CommittedWritesSurviveAProcessThatNeverCloses) {
    // Forked, not re-executed, so the child writes into this test's own folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    // _Exit runs no destructors, so the store gets no chance to commit on closing. Code 3 sets a
    // failed open apart from the expected 0.
    const auto die = [this](PrefCommit mode, bool flush) {
        auto s = PreferenceStore::open(file_, nullptr, mode);
        if (!s) std::_Exit(3);
        s->setInt("Cash", 42);
        s->setString("Mode", "Twonmode");
        if (flush) s->flush();
        std::_Exit(0);
    };
    EXPECT_EXIT(die(PrefCommit::PerWrite, false), ::testing::ExitedWithCode(0), "");
    {
        auto s = openFile();
        EXPECT_EQ(s->getInt("Cash"), 42);
        EXPECT_EQ(s->getString("Mode"), "Twonmode");
        // The next child writes the same values, so they are removed first; otherwise its check
        // would pass on what this child left behind.
        s->deleteAll();
    }
    EXPECT_EXIT(die(PrefCommit::Batched, true), ::testing::ExitedWithCode(0), "");
    {
        auto s = openFile();
        EXPECT_EQ(s->getInt("Cash"), 42);
        s->deleteAll();
    }
    // Unflushed batch writes are lost by design; this is what the frame-end flush is for.
    EXPECT_EXIT(die(PrefCommit::Batched, false), ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(openFile()->hasKey("Cash"));
}

TEST_F(Prefs, KeysAreExactBytesWhateverTheyContain) {
    // Quotes, SQL fragments, the wildcards % and _ and the parameter ?1 must all be taken as plain
    // key bytes. The pair with and without a nul inside shows that a key is not cut at the nul, or
    // both would share one row.
    const std::vector<std::string> keys = {
        "Cash",
        "cash",  // case-sensitive
        "'",
        "\"",
        "';--",
        "x'); DELETE FROM prefs; --",
        "Robert\"; DROP TABLE prefs; --",
        "%",
        "_",
        "?1",
        "",
        "nul\0key"s,
        "nul",
        "Grüße",
    };
    auto s = openFile();
    // Each key gets its own number, from 100 up, so two keys that fell together would show as a
    // wrong value; the default of -1 cannot be mistaken for a stored one.
    for (size_t i = 0; i < keys.size(); ++i) s->setInt(keys[i], static_cast<int32_t>(i + 100));
    s.reset();
    s = openFile();
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(s->getInt(keys[i], -1), static_cast<int32_t>(i + 100)) << i;
    }
    EXPECT_EQ(s->list().size(), keys.size());
    // Deleting the single quote must take exactly one row and leave its neighbour, the double
    // quote, alone.
    s->deleteKey("'");
    EXPECT_FALSE(s->hasKey("'"));
    EXPECT_TRUE(s->hasKey("\""));
    EXPECT_EQ(s->list().size(), keys.size() - 1);
}

TEST_F(Prefs, ListIsSortedBytewiseWithTypes) {
    auto s = PreferenceStore::openInMemory();
    s->setString("Weather", "Night");
    s->setInt("Cash", -20);
    s->setInt("b", 2);
    s->setString("Mode", "CityMode");
    s->setInt("Ärger", 1);  // UTF-8 lead byte sorts after ASCII
    // Bytewise order puts capitals before small letters, so "b" follows "Weather". In each entry
    // the field of the other type is also compared: 0 beside a string, an empty text beside an
    // integer.
    const std::vector<PreferenceStore::Entry> expected = {
        {"Cash", PrefType::Int, -20, ""},          {"Mode", PrefType::String, 0, "CityMode"},
        {"Weather", PrefType::String, 0, "Night"}, {"b", PrefType::Int, 2, ""},
        {"Ärger", PrefType::Int, 1, ""},
    };
    EXPECT_EQ(s->list(), expected);
    s->deleteAll();
    EXPECT_TRUE(s->list().empty());
    EXPECT_EQ(s->getInt("Cash", 8), 8);
}

// Opening for both reading and writing keeps the existing content, so bytes can be patched in at
// an offset. That mode fails when the file does not exist, and the second open then creates it. A
// shorter write over an existing file leaves the old tail in place.
void writeBytes(const fs::path& p, const std::string& bytes, std::streamoff at = 0) {
    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
    if (!f) f.open(p, std::ios::out | std::ios::binary);
    f.seekp(at);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// 400 values of 50 bytes are at least 20000 bytes, enough to spread over several pages and leave
// something to damage. The handle closes on return, so the caller patches a file that nobody has
// open.
fs::path fullStore(const fs::path& p) {
    auto s = PreferenceStore::open(p, nullptr);
    for (int i = 0; i < 400; ++i) s->setString("key" + std::to_string(i), std::string(50, 'v'));
    return p;
}

// An SQLite file holds its page size at offset 16 as two bytes, high byte first: 0x10 0x00 gives
// 16 * 256 = 4096.
size_t pageSize(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    unsigned char be[2] = {};
    f.seekg(16);
    f.read(reinterpret_cast<char*>(be), 2);
    return static_cast<size_t>(be[0] << 8 | be[1]);
}

TEST_F(Prefs, UnusableFilesAreRefusedWithAReason) {
    using ts::PrefOpenFailure;
    // make builds the broken file in the given folder and returns its path. reasonHasOneOf lists
    // texts of which at least one must appear in the error.
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& dir)> make;
        std::vector<std::string> reasonHasOneOf;
        PrefOpenFailure failure;  // only a damaged file may be set aside
    };
    const Case cases[] = {
        {"text file",
         [](const fs::path& d) {
             writeBytes(d / "text.sqlite", std::string(5000, 'x') + "\nnot a database at all\n");
             return d / "text.sqlite";
         },
         {"not a database"},
         PrefOpenFailure::Damaged},
        {"missing folder",
         [](const fs::path& d) { return d / "no" / "such" / "preferences.sqlite"; },
         {"unable to open"},
         PrefOpenFailure::Unavailable},
        {"wrecked page",
         [](const fs::path& d) {
             const fs::path p = fullStore(d / "wrecked.sqlite");
             // One page length of junk goes in at the middle of the file. The header at the start
             // stays intact, so the file still passes for a database until its pages are read.
             writeBytes(p, std::string(pageSize(p), '\x5a'),
                        static_cast<std::streamoff>(fs::file_size(p) / 2));
             return p;
         },
         {"malformed"},
         PrefOpenFailure::Damaged},
        {"bad cell pointers",
         [](const fs::path& d) {
             // Readable pages whose cells point outside them: only the integrity check at open sees it.
             const fs::path p = fullStore(d / "cells.sqlite");
             // This is the third page. On a leaf page the cell pointers, two bytes each, follow an
             // 8-byte header, so four bytes replace the first two pointers; with 4096-byte pages
             // the offset is 8200.
             writeBytes(p, "\x5a\x5a\x5a\x5a", static_cast<std::streamoff>(2 * pageSize(p) + 8));
             return p;
         },
         {"damaged database: "},
         PrefOpenFailure::Damaged},
        {"foreign prefs table",
         [](const fs::path& d) {
             // A sound database whose prefs table has other columns. It counts as unavailable, not
             // damaged, so it must not be set aside: the data may belong to someone else.
             const fs::path p = d / "foreign.sqlite";
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE prefs (name TEXT)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
             return p;
         },
         {"unusable prefs table"},
         PrefOpenFailure::Unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = c.make(dir_);
        std::string error;
        PrefOpenFailure failure = PrefOpenFailure::None;
        EXPECT_EQ(PreferenceStore::open(p, &error, PrefCommit::PerWrite, &failure), nullptr);
        EXPECT_EQ(failure, c.failure);
        // The message must name the file and, as checked below, fit on one log line.
        EXPECT_NE(error.find(p.string()), std::string::npos) << error;
        bool hasReason = false;
        for (const auto& r : c.reasonHasOneOf) hasReason |= error.find(r) != std::string::npos;
        EXPECT_TRUE(hasReason) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(PreferenceStore::open(p, nullptr), nullptr);  // no error slot: still no crash
    }
}

// Makes the store's file (and maybe its folder) unwritable for this process: by mode bits, and as
// root, whom mode bits do not stop, by acting as another user as the issue's own reproduction did.
class ReadOnly {
  public:
    // The modes are changed before the user is switched, because the other user may not change
    // them. With folderToo false the folder is opened to everyone, so that the file alone is what
    // refuses the write.
    ReadOnly(const fs::path& file, bool folderToo) : file_(file), dir_(file.parent_path()) {
        fs::permissions(dir_, folderToo ? fs::perms(0555) : fs::perms(0777));
        fs::permissions(file_, fs::perms(0444));
        if (::geteuid() == 0) asOther_ = ::seteuid(65534) == 0;
    }
    ~ReadOnly() { lift(); }
    // Root is taken back first, since the modes can be restored only with the owner's rights. It
    // may run twice, once from the test and again from the destructor, and the error_code forms
    // keep it from throwing if the files are gone.
    void lift() {
        if (asOther_ && ::seteuid(0) == 0) asOther_ = false;
        std::error_code ec;
        fs::permissions(dir_, fs::perms(0755), ec);
        fs::permissions(file_, fs::perms(0644), ec);
    }

  private:
    fs::path file_, dir_;
    bool asOther_ = false;
};

constexpr std::string_view kNotSaved = "Progress cannot be saved: ";

// Counts just the lines that begin with the prefix, so other log output does not disturb the tests
// that expect exactly one report.
int notSavedLines(const ts::LogCapture& log) {
    return static_cast<int>(std::count_if(log.lines().begin(), log.lines().end(),
                                          [](const std::string& l) { return l.starts_with(kNotSaved); }));
}

// Looks for the mark anywhere in the name, so numbered copies such as preferences.sqlite.bad.1 are
// found too.
bool anyBadCopy(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().find(".bad") != std::string::npos) return true;
    }
    return false;
}

TEST_F(Prefs, ReadOnlyStoreKeepsStoredValuesAndNewOnesUntilItCanSave) {
    struct Case {
        const char* name;
        bool folderToo;
        PrefCommit mode;
    };
    const Case cases[] = {
        {"read-only file", false, PrefCommit::PerWrite},
        {"read-only file and folder", true, PrefCommit::PerWrite},
        {"read-only file and folder, batched", true, PrefCommit::Batched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case ended with its new values saved, so each case starts again from an
        // empty folder.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        {
            auto seed = openFile();
            seed->setInt("Cash", 500);
            seed->setString("Mode", "Villagemode");
            seed->setInt("Old", 1);
        }
        // Made after the seeding handle has closed and before the store under test opens. If an
        // assert leaves the loop early, the store is destroyed first and the guard then restores
        // the rights that TearDown needs to delete the folder.
        ReadOnly guard(file_, c.folderToo);
        ts::LogCapture log;
        auto s = PreferenceStore::openOrRecover(file_, c.mode);
        ASSERT_TRUE(s);
        // The problem is known from the open itself, before anything has been written.
        EXPECT_NE(s->saveProblem().find("read-only"), std::string::npos) << s->saveProblem();
        EXPECT_EQ(notSavedLines(log), 1);
        EXPECT_EQ(s->getInt("Cash"), 500);
        EXPECT_EQ(s->getString("Mode"), "Villagemode");

        s->setInt("Cash", 700);
        s->setString("Weather", "Snow");
        s->deleteKey("Old");
        // Makes the batched case try to save as well. The attempt fails, and the pending values
        // must outlive it.
        s->flush();
        EXPECT_EQ(s->getInt("Cash"), 700);
        EXPECT_EQ(s->getString("Weather"), "Snow");
        EXPECT_FALSE(s->hasKey("Old"));
        EXPECT_FALSE(s->saveProblem().empty());
        EXPECT_EQ(notSavedLines(log), 1);  // told once, not on every write
        // A write-protected file is not a damaged one, so it must stay where it is.
        EXPECT_FALSE(anyBadCopy(dir_));

        guard.lift();
        s->setInt("Level", 2);  // the next write finds the file writable and saves everything
        s->flush();
        EXPECT_EQ(s->saveProblem(), "");
        s.reset();
        const auto back = openFile();
        ASSERT_TRUE(back);
        // The final write carries the earlier ones with it: Cash changed, Weather added, Old
        // deleted. Mode was never touched and must still be there.
        const std::vector<PreferenceStore::Entry> expected = {
            {"Cash", PrefType::Int, 700, ""},
            {"Level", PrefType::Int, 2, ""},
            {"Mode", PrefType::String, 0, "Villagemode"},
            {"Weather", PrefType::String, 0, "Snow"},
        };
        EXPECT_EQ(back->list(), expected);
    }
}

TEST_F(Prefs, WritesToALockedDatabaseWaitInMemoryAndLandWhenItIsFree) {
    {
        auto seed = openFile();
        seed->setInt("Cash", 500);
        seed->setInt("Old", 1);
    }
    // A plain SQLite connection plays the other program: its open exclusive transaction blocks
    // every other writer until the COMMIT below.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    ts::LogCapture log;
    auto s = PreferenceStore::openOrRecover(file_);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getInt("Cash"), 500);  // a WAL file stays readable under another writer
    s->setInt("Cash", 600);             // waits out the busy timeout, then keeps the value in memory
    EXPECT_NE(s->saveProblem().find("locked"), std::string::npos) << s->saveProblem();
    // Deletions have to wait in memory like writes: the key must look gone at once although its
    // row is still in the file.
    s->deleteKey("Old");
    s->setInt("Gold", 3);
    EXPECT_EQ(s->getInt("Cash"), 600);
    EXPECT_FALSE(s->hasKey("Old"));
    EXPECT_EQ(notSavedLines(log), 1);

    ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);
    // The lock is released, but nothing is retried until this write, which takes the waiting
    // changes along.
    s->setInt("Level", 4);
    EXPECT_EQ(s->saveProblem(), "");
    s.reset();
    const auto back = openFile();
    EXPECT_EQ(back->getInt("Cash"), 600);
    EXPECT_EQ(back->getInt("Gold"), 3);
    EXPECT_EQ(back->getInt("Level"), 4);
    EXPECT_FALSE(back->hasKey("Old"));
    EXPECT_FALSE(anyBadCopy(dir_));
}

TEST_F(Prefs, WritesOnAFullDiskWaitInMemoryAndNothingStoredIsLost) {
    {
        auto seed = openFile();
        seed->setInt("Cash", 500);
        seed->setString("Mode", "Villagemode");
    }
    // The list of problems belongs to the process, so what an earlier test left there would spoil
    // the checks on it below.
    ts::saveProblems().reset();
    ts::LogCapture log;
    auto s = PreferenceStore::openOrRecover(file_);
    ASSERT_TRUE(s);
    {
        // The disk counts as full while this object lives, so the closing brace of the block gives
        // the space back.
        ts::test::FullDisk full(0);
        ASSERT_TRUE(full.ok());
        // 50 notes of 400 bytes come to 20000 bytes, and the last one is read back below to show
        // that values written long after the first failure are kept too.
        for (int i = 0; i < 50; ++i) s->setString("Note" + std::to_string(i), std::string(400, 'n'));
        s->setInt("Cash", 900);
        EXPECT_FALSE(s->saveProblem().empty());
        EXPECT_EQ(notSavedLines(log), 1);
        EXPECT_NE(ts::saveProblems().untold().find("Progress cannot be saved: "), std::string::npos);
        EXPECT_EQ(s->getInt("Cash"), 900);
        EXPECT_EQ(s->getString("Mode"), "Villagemode");
        EXPECT_EQ(s->getString("Note49"), std::string(400, 'n'));
    }
    {
        // The failed writes left what the file held intact.
        auto reader = PreferenceStore::open(file_, nullptr);
        // A second handle is needed here: the first would answer with the 900 it holds in memory,
        // while the file must still say 500.
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->getInt("Cash"), 500);
        EXPECT_EQ(reader->getString("Mode"), "Villagemode");
        EXPECT_FALSE(reader->hasKey("Note0"));
    }
    s->setInt("Level", 3);  // space again: everything lands
    EXPECT_EQ(s->saveProblem(), "");
    // The successful save has to withdraw the process-wide report as well as the store's own.
    EXPECT_FALSE(ts::saveProblems().any());
    s.reset();
    const auto back = openFile();
    EXPECT_EQ(back->getInt("Cash"), 900);
    EXPECT_EQ(back->getInt("Level"), 3);
    EXPECT_EQ(back->getString("Mode"), "Villagemode");
    EXPECT_EQ(back->getString("Note0"), std::string(400, 'n'));
    EXPECT_FALSE(anyBadCopy(dir_));
}

// A missing file gives a marker text, so a comparison fails with something readable instead of
// reading an empty optional.
std::string fileText(const fs::path& p) {
    return ts::readWholeFile(p).value_or("<missing>");
}

TEST_F(Prefs, DamagedFilesAreSetAsideWithoutOverwritingEarlierCopies) {
    // The plain .bad name is taken from the start, so the first damaged file must go to .bad.1 and
    // the second to .bad.2.
    writeBytes(dir_ / "preferences.sqlite.bad", "earlier rescue copy");
    const std::string junk = std::string(5000, 'x') + "\n";
    for (const char* aside : {"preferences.sqlite.bad.1", "preferences.sqlite.bad.2"}) {
        SCOPED_TRACE(aside);
        writeBytes(file_, junk);
        ts::LogCapture log;
        auto s = PreferenceStore::openOrRecover(file_);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->saveProblem(), "");
        EXPECT_EQ(notSavedLines(log), 0);
        // One line in all, naming the copy, and no report of a saving problem: the fresh store
        // that replaces the damaged one is fully usable.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(aside), std::string::npos) << log.lines()[0];
        s->setInt("Cash", 5);  // the fresh file saves
        s.reset();
        EXPECT_EQ(openFile()->getInt("Cash"), 5);
        EXPECT_EQ(fileText(dir_ / aside), junk);
        // Without this the next pass would patch its junk over a valid database and keep that
        // file's tail, and the comparison with the junk would fail.
        fs::remove(file_);
    }
    EXPECT_EQ(fileText(dir_ / "preferences.sqlite.bad"), "earlier rescue copy");
}

TEST_F(Prefs, ProcessWideStoreDefaultsToMemoryAndCanBeReplaced) {
    // Installing null puts an empty in-memory store in place, so prefs() can be used without a
    // file.
    ts::installPrefs(nullptr);
    ts::prefs().setInt("Level", 4);
    EXPECT_EQ(ts::prefs().getInt("Level"), 4);

    ts::installPrefs(openFile());
    // The new store replaces the old one outright; the Level held in memory is not carried over.
    EXPECT_FALSE(ts::prefs().hasKey("Level"));
    ts::prefs().setInt("Vehicle", 3);
    ts::installPrefs(nullptr);  // closes the file store
    EXPECT_FALSE(ts::prefs().hasKey("Vehicle"));
    EXPECT_EQ(openFile()->getInt("Vehicle"), 3);
    // Leaves the process on a memory store, so later tests do not depend on this test's folder.
    ts::installPrefs(nullptr);
}

// Points the data folder, a setting of the whole process, into the test's own folder. TearDown
// puts the old one back before the files are removed, so no later test is left with a deleted
// path.
class PrefsCli : public Prefs {
  protected:
    void SetUp() override {
        Prefs::SetUp();
        saved_ = ts::dataFolder();
        ts::setDataFolder(dir_ / "data");  // not there yet: the command creates it
    }
    void TearDown() override {
        ts::setDataFolder(saved_);
        Prefs::TearDown();
    }
    struct Result {
        int status;
        std::string out, err;
    };
    // Runs the command inside the test process and returns its status with both streams kept
    // apart, so a test can demand that errors stay out of the normal output.
    Result run(std::vector<std::string> args) {
        std::ostringstream out, err;
        const int status = ts::runPrefsCommand(args, out, err);
        return {status, out.str(), err.str()};
    }
    fs::path saved_;
};

TEST_F(PrefsCli, SetGetListReset) {
    EXPECT_EQ(ts::prefsFile(), dir_ / "data" / "preferences.sqlite");
    EXPECT_EQ(run({"set", "Cash", "250"}).status, 0);
    EXPECT_TRUE(fs::exists(ts::prefsFile()));
    EXPECT_EQ(run({"set", "Mode", "Villagemode", "--string"}).status, 0);
    // The smallest 32-bit value has no positive counterpart in that type, so a parser that reads
    // the digits first and negates afterwards would fail on it.
    EXPECT_EQ(run({"set", "Gold", "-2147483648"}).status, 0);
    // The flag decides the type, not the look of the text: the listing below must show 17 as a
    // string.
    EXPECT_EQ(run({"set", "Number", "17", "--string"}).status, 0);
    EXPECT_EQ(run({"set", "Odd\tKey", "two\nlines\\", "--string"}).status, 0);

    const Result got = run({"get", "Cash"});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "250\n");
    EXPECT_EQ(run({"get", "Mode"}).out, "Villagemode\n");

    const Result listed = run({"list"});
    EXPECT_EQ(listed.status, 0);
    // Tabs, newlines and backslashes inside keys and values are written as escapes, so each entry
    // stays on one line with three tab-separated columns. Keys come in the store's bytewise order.
    EXPECT_EQ(listed.out,
              "Cash\tint\t250\n"
              "Gold\tint\t-2147483648\n"
              "Mode\tstring\tVillagemode\n"
              "Number\tstring\t17\n"
              "Odd\\tKey\tstring\ttwo\\nlines\\\\\n");
    EXPECT_TRUE(listed.err.empty());

    // What the command wrote is what the game reads.
    {
        auto game = PreferenceStore::open(ts::prefsFile(), nullptr);
        ASSERT_TRUE(game);
        EXPECT_EQ(game->getInt(ts::keys::Cash), 250);
        EXPECT_EQ(game->getString(ts::keys::Mode), ts::keys::Villagemode);
    }

    EXPECT_EQ(run({"reset"}).status, 0);
    EXPECT_EQ(run({"list"}).out, "");
    // A missing key is an error for a script: non-zero status, the key named on the error stream,
    // nothing on the output.
    const Result missing = run({"get", "Cash"});
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.err.find("Cash"), std::string::npos);
    EXPECT_TRUE(missing.out.empty());
}

TEST_F(PrefsCli, BadCommandLinesFailWithOneClearLine) {
    ASSERT_EQ(run({"set", "Cash", "5"}).status, 0);
    struct Case {
        std::vector<std::string> args;
        std::string errHas;
    };
    // The number must fill the whole argument, so trailing letters, a leading space and a fraction
    // are refused. 2147483648 and -2147483649 lie one step outside the 32-bit range. A shortened
    // flag such as --str is not accepted for --string.
    const Case cases[] = {
        {{"set", "Cash", "abc"}, "not a 32-bit integer"},
        {{"set", "Cash", "12abc"}, "not a 32-bit integer"},
        {{"set", "Cash", ""}, "not a 32-bit integer"},
        {{"set", "Cash", " 7"}, "not a 32-bit integer"},
        {{"set", "Cash", "2147483648"}, "not a 32-bit integer"},
        {{"set", "Cash", "-2147483649"}, "not a 32-bit integer"},
        {{"set", "Cash", "1.5"}, "not a 32-bit integer"},
        {{"set", "Cash"}, "set needs"},
        {{"set", "Cash", "1", "--str"}, "set needs"},
        {{"get"}, "get needs"},
        {{"list", "extra"}, "no arguments"},
        {{"frobnicate"}, "unknown command \"frobnicate\""},
        {{}, "missing command"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
        // One newline means one line: no usage text may follow the reason.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_EQ(run({"get", "Cash"}).out, "5\n");  // no failed set touched the value
}

TEST_F(PrefsCli, HelpAndUnusableDataFolder) {
    const Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("set KEY VALUE --string"), std::string::npos);

    // A folder cannot be created beneath a plain file, whatever the user's rights, so this failure
    // also works when the tests run as root.
    writeBytes(dir_ / "plainfile", "x");
    ts::setDataFolder(dir_ / "plainfile" / "data");
    const Result r = run({"list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());
}

TEST_F(PrefsCli, ReadsWhatItCannotWriteAndFailsWritesThatDoNotLand) {
    ASSERT_EQ(run({"set", "Cash", "250"}).status, 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string outIs, errHas;
    };
    // Reading must go on working on a write-protected store. A write is kept in memory there, but
    // the command's process ends with it, so set and reset must report failure.
    const Case readOnly[] = {
        {{"get", "Cash"}, 0, "250\n", ""},  {{"list"}, 0, "Cash\tint\t250\n", ""},
        {{"get", "Gold"}, 1, "", "no key"}, {{"set", "Cash", "9"}, 1, "", "read-only"},
        {{"reset"}, 1, "", "read-only"},
    };
    const Case locked[] = {
        {{"get", "Cash"}, 0, "250\n", ""},
        {{"set", "Cash", "9"}, 1, "", "locked"},
    };
    // The trace is set inside the lambda, so it names the arguments of this one command and is
    // gone before the next.
    const auto check = [this](const Case& c) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.outIs);
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    };
    {
        // The block ends before the lock is taken, so the rights are back by then and the second
        // table fails because of the lock and not the file's mode.
        ReadOnly guard(ts::prefsFile(), true);
        for (const Case& c : readOnly) check(c);
    }
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(ts::prefsFile().c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const Case& c : locked) check(c);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(run({"get", "Cash"}).out, "250\n");  // no failed write touched the value
    // The same command that failed twice now succeeds, so the failures came from the conditions
    // set up above and left nothing behind that blocks writing.
    EXPECT_EQ(run({"set", "Cash", "9"}).status, 0);
}

TEST(PreferenceKeys, PlayModesSelectDifficultyCounterAndScene) {
    struct Row {
        std::string_view mode, difficulty, unlockKey, scene;
    };
    const Row rows[] = {
        {"CityMode", "easy", "UnlockedEasyLevels", "Game Play City"},
        {"Villagemode", "medium", "UnlockedMediumLevels", "Game Play village"},
        {"Twonmode", "hard", "UnlockedHardLevels", "Game Play Town"},
    };
    // Each stored mode name leads to one row of four texts that belong together; a mix-up would
    // count progress under the wrong key or load the wrong scene.
    for (const Row& r : rows) {
        const ts::keys::PlayMode* m = ts::keys::findPlayMode(r.mode);
        ASSERT_NE(m, nullptr) << r.mode;
        EXPECT_EQ(m->mode, r.mode);
        EXPECT_EQ(m->difficulty, r.difficulty);
        EXPECT_EQ(m->unlockKey, r.unlockKey);
        EXPECT_EQ(m->scene, r.scene);
    }
    // The match is exact: another case, a trailing space or the spelling TownMode finds nothing,
    // since the stored name is Twonmode.
    for (std::string_view other : {"", "citymode", "VillageMode", "TownMode", "CityMode "}) {
        EXPECT_EQ(ts::keys::findPlayMode(other), nullptr) << other;
    }
    // Evaluated while compiling, so the lookup must stay constexpr. If the name were not found,
    // dereferencing the null pointer would stop the build.
    static_assert(ts::keys::findPlayMode(ts::keys::Twonmode)->scene == "Game Play Town");
}

}  // namespace
