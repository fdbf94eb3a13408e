/*
 * Saves arrays of vehicle records to disk and loads them back, checking contents, file mode, error
 * reasons and leftover files. Tests work in a temporary folder of their own and mostly go through
 * saveVehicleFile, whose result is empty on success and otherwise holds the reason. What is on
 * disk is then read raw or through loadVehicleFile. The later tests make a save fail at different
 * stages, or kill the process doing it, and expect the old or the new array whole, with no stray
 * file once a save has finished or cleaned up.
 */
#include "progress/vehicle_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "nrbf_bytes.h"
#include "progress/nrbf.h"
#include "temp_dir.h"

namespace ts {
namespace {

using test::TempDir;

// Builds n records that differ from each other by index: makeArray(2, "old") gives old0 and old1,
// with 0 and 100 from i * 100. The prefix tells arrays apart when a test asks which one survived.
VehicleArray makeArray(int n, const std::string& prefix) {
    VehicleArray out;
    for (int i = 0; i < n; ++i) {
        // The product with 1.f is already a float; a bare int variable would be a narrowing
        // conversion to a floating-point field, which brace initialization rejects.
        out.push_back(std::make_shared<VehicleInfo>(
            VehicleInfo{prefix + std::to_string(i), 1.f * i, 2, 3, 4, 5, 6, i * 100, i % 2 == 0, i % 5, 7}));
    }
    return out;
}

// Compares the records behind the pointers, since comparing the vectors directly would compare
// addresses and loaded records live at new ones.
bool sameValues(const VehicleArray& a, const VehicleArray& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Null matches only null. After this check both entries are null or both are set, so
        // testing a[i] alone is enough before dereferencing the two.
        if ((a[i] == nullptr) != (b[i] == nullptr)) return false;
        if (a[i] && !(*a[i] == *b[i])) return false;
    }
    return true;
}

TEST(VehicleFile, SaveWritesTheEncodedBytesAndLoadReadsThemBack) {
    TempDir dir;
    const auto path = dir / "vehiclesInfo.dat";
    const VehicleArray first = {std::make_shared<VehicleInfo>(test::sampleA()), nullptr};
    const VehicleArray second = makeArray(5, "car");
    // Both saves go to the same path, so the second round also covers replacing a two-entry file
    // that holds a null with a longer one.
    for (const VehicleArray* records : {&first, &second}) {
        const auto failed = saveVehicleFile(path, *records);
        // The streamed text is evaluated only when the assertion fails, which is when there is a
        // reason to dereference.
        ASSERT_FALSE(failed) << *failed;
        EXPECT_EQ(test::readBytes(path), encodeVehicleArray(*records));
        const VehicleLoad load = loadVehicleFile(path);
        ASSERT_EQ(load.status, VehicleLoad::Status::Loaded) << load.error;
        EXPECT_TRUE(sameValues(load.records, *records));
    }
    EXPECT_EQ(test::folderEntries(dir.path()), std::vector<std::string>{"vehiclesInfo.dat"});  // no temp left
}

TEST(VehicleFile, SaveKeepsTheModeOfTheFileItReplaces) {
    TempDir dir;
    const auto path = dir / "vehiclesInfo.dat";
    // With no earlier file to take a mode from, a save must end up with 0644. The second save has
    // to carry over 0600; one that gave every new file the default would bring 0644 back.
    ASSERT_FALSE(saveVehicleFile(path, {}));
    // The mask leaves the nine read, write and execute bits and drops set-id and sticky bits from
    // the comparison.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
    std::filesystem::permissions(path, std::filesystem::perms(0600));
    ASSERT_FALSE(saveVehicleFile(path, makeArray(1, "x")));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0600));
}

TEST(VehicleFile, MissingFileIsNotFound) {
    TempDir dir;
    const VehicleLoad load = loadVehicleFile(dir / "vehiclesInfo.dat");
    EXPECT_EQ(load.status, VehicleLoad::Status::NotFound);
    EXPECT_TRUE(load.records.empty());
}

TEST(VehicleFile, UnreadableFilesAreErrorsWithTheReason) {
    TempDir dir;
    test::writeBytes(dir / "garbage.dat",
                     {0, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0, 0, 0, 0, 0, 42});
    // A folder does exist at its path, so this must come back as Error and not NotFound, yet with
    // damaged false because no content was read.
    std::filesystem::create_directory(dir / "folder.dat");
    struct Case {
        std::string name, reason;
        bool damaged;  // read but not a vehicle file, as opposed to out of reach
    };
    const Case cases[] = {
        {"garbage.dat", "unknown record type 42", true},
        {"folder.dat", "is not a regular file", false},
    };
    for (const auto& [name, reason, damaged] : cases) {
        const VehicleLoad load = loadVehicleFile(dir / name);
        EXPECT_EQ(load.status, VehicleLoad::Status::Error) << name;
        EXPECT_EQ(load.damaged, damaged) << name;
        EXPECT_NE(load.error.find(reason), std::string::npos) << load.error;
        EXPECT_NE(load.error.find(name), std::string::npos) << load.error;
    }
}

TEST(VehicleFile, SaveIntoAPathUnderAFileFails) {
    TempDir dir;
    test::writeBytes(dir / "plain", {1, 2, 3});
    // The parent of the target is a regular file, so the save stops at its first step, before
    // there is anything to clean up.
    const auto failed = saveVehicleFile(dir / "plain" / "vehiclesInfo.dat", makeArray(1, "x"));
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->find("cannot create a temporary file"), std::string::npos) << *failed;
    EXPECT_EQ(test::readBytes(dir / "plain"), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(VehicleFile, SaveOverAFolderFailsAndLeavesNoTemporaryFile) {
    TempDir dir;
    // The target cannot be replaced by a file, so the failure comes after the temporary file was
    // made and its removal is tested. The inner folder would show if the save had deleted the
    // target first.
    std::filesystem::create_directories(dir / "vehiclesInfo.dat" / "inside");
    const auto failed = saveVehicleFile(dir / "vehiclesInfo.dat", makeArray(1, "x"));
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->find("cannot replace"), std::string::npos) << *failed;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "vehiclesInfo.dat" / "inside"));
    EXPECT_EQ(test::folderEntries(dir.path()), std::vector<std::string>{"vehiclesInfo.dat"});
}

TEST(VehicleFile, SaveInAReadOnlyFolderFailsAndKeepsTheOldFile) {
    // Permission bits do not stop root, so the save would succeed and the test would fail for no
    // good reason.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    const auto path = dir / "vehiclesInfo.dat";
    ASSERT_FALSE(saveVehicleFile(path, makeArray(2, "old")));
    const auto before = test::readBytes(path);
    // Without write permission on the folder no new entry can be made in it. The old file itself
    // stays writable, so a save that wrote in place would succeed here and be caught.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0555));
    const auto failed = saveVehicleFile(path, makeArray(3, "new"));
    // Restored before the assertions, so that an early return still leaves a folder whose contents
    // can be deleted.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    ASSERT_TRUE(failed);
    EXPECT_EQ(test::readBytes(path), before);
}

// A full disk, simulated with a file size limit in a child so the test process keeps its limits.
TEST(VehicleFile, WriteFailureMidwayKeepsTheOldFileAndRemovesTheTemporary) {
    TempDir dir;
    const auto path = dir / "vehiclesInfo.dat";
    ASSERT_FALSE(saveVehicleFile(path, makeArray(2, "old")));
    const auto before = test::readBytes(path);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // Ignoring SIGXFSZ makes a write past the limit return an error to the saver; by default the
    // signal would end the child before it could clean up.
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit is in bytes per file. The names new0 to new1999 alone come to 12890
        // characters, so this array cannot fit in 4096.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The outcome travels to the parent as the exit code. Leaving through _exit skips
        // destructors and exit handlers, so the child does not tear down the folder the parent
        // still checks.
        const auto failed = saveVehicleFile(path, makeArray(2000, "new"));
        ::_exit(!failed ? 1 : failed->find("cannot write") == std::string::npos ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save succeeded, 2: wrong reason";
    EXPECT_EQ(test::readBytes(path), before);
    EXPECT_EQ(test::folderEntries(dir.path()), std::vector<std::string>{"vehiclesInfo.dat"});
}

// A saver killed at any moment leaves exactly one of the two arrays it alternates between.
TEST(VehicleFile, KilledSaverLeavesOneWholeArray) {
    TempDir dir;
    const auto path = dir / "vehiclesInfo.dat";
    // The arrays differ in both length and names, so a cut-off or mixed file cannot equal either.
    const VehicleArray a = makeArray(300, "alpha");
    const VehicleArray b = makeArray(700, "beta");
    ASSERT_FALSE(saveVehicleFile(path, a));
    std::mt19937 rng(424242);
    int seenA = 0;
    int seenB = 0;
    // The counter hides the system call of the same name, hence the :: in front of the call below.
    for (int kill = 0; kill < 30; ++kill) {
        // The child writes one byte here after its first complete save, so the random delay starts
        // when saving is known to work.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            // The child leaves this loop only by _exit or by being killed, so it never runs the
            // parent's code below. Even rounds save b and odd ones a.
            for (unsigned i = 0;; ++i) {
                if (saveVehicleFile(path, i % 2 ? a : b)) ::_exit(3);
                if (i == 0) {
                    const char c = 'r';
                    if (::write(ready[1], &c, 1) != 1) ::_exit(4);
                }
            }
        }
        ::close(ready[1]);
        // The parent has closed its own write end, so if the child dies early the read returns 0
        // at end of file; otherwise it would wait forever.
        char c = 0;
        const bool started = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        // Between 0 and 14999 microseconds, to spread the kills over different moments of a save.
        if (started) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 15000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child that gave up by itself exited with 3 or 4 and was not ended by a signal, so it
        // is reported here and not counted as a kill.
        ASSERT_TRUE(started && WIFSIGNALED(status)) << "the saver failed on its own, status " << status;

        const VehicleLoad load = loadVehicleFile(path);
        ASSERT_EQ(load.status, VehicleLoad::Status::Loaded) << "after kill " << kill << ": " << load.error;
        if (sameValues(load.records, a)) {
            ++seenA;
        } else if (sameValues(load.records, b)) {
            ++seenB;
        } else {
            FAIL() << "after kill " << kill << " the file holds neither array";
        }
    }
    // Both outcomes turning up shows the kills landed while saves were going on.
    EXPECT_GT(seenA, 0);
    EXPECT_GT(seenB, 0);
    // The next save sweeps the temporary files the killed saves left behind.
    ASSERT_FALSE(saveVehicleFile(path, a));
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++files;
        EXPECT_EQ(e.path().filename(), "vehiclesInfo.dat");
    }
    EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace ts
