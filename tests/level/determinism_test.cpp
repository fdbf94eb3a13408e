// Level 2 of the city played headless from a fixed input script (city_level2_drive.txt: the car
// swerves, brakes, backs up, bumps a parked car and parks), its final state checked against a recorded
// digest: a change that keeps runs repeatable but moves the simulation fails here.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/components.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "level/world_dress.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/input/input_script.h"
#include "platform/prefs/prefs.h"

namespace ts {
namespace {

// Every object's path and world pose at the end, then the lines logged. Refresh it only when a change
// is meant to change what this run does (the simulation, the city scene or level 2), and say why in
// the commit: TS_PRINT_DIGEST=1 makes the test print the value it got.
constexpr uint64_t kRecordedDigest = 0x30a8afae35d650eaull;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFrames = 60 * 21;  // the level ends at about 20 s, parked
constexpr uint64_t kSeed = 20240611;

// FNV-1a, 64 bit. Floats are rounded to 1e-4 first so that last-bit differences between compilers
// and optimisation levels do not count.
class Digest {
  public:
    void bytes(const void* data, size_t n) {
        for (size_t i = 0; i < n; ++i)
            h_ = (h_ ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    }
    void text(const std::string& s) {
        bytes(s.data(), s.size());
        bytes("\n", 1);  // keeps "ab"+"c" apart from "a"+"bc"
    }
    void number(float v) {
        const long long q = std::llround(static_cast<double>(v) * 1e4);
        bytes(&q, sizeof q);
    }
    uint64_t value() const { return h_; }

  private:
    uint64_t h_ = 14695981039346656037ull;
};

void addTree(Digest& d, const SceneObject& o) {
    d.text(o.path());
    d.number(o.activeSelf() ? 1.0f : 0.0f);
    const glm::vec3 p = o.position();
    glm::quat q = o.rotation();
    if (q.w < 0.0f) q = -q;  // q and -q are the same turn
    for (float v : {p.x, p.y, p.z, q.w, q.x, q.y, q.z}) d.number(v);
    for (const SceneObject* c : o.children()) addTree(d, *c);
}

void addJson(Digest& d, const Json& j) {
    if (j.is_object()) {
        for (const auto& [key, v] : j.items()) {
            d.text(key);
            addJson(d, v);
        }
    } else if (j.is_array()) {
        d.text("[" + std::to_string(j.size()));
        for (const Json& v : j) addJson(d, v);
    } else if (j.is_number()) {
        d.number(j.get<float>());
    } else {
        d.text(j.dump());
    }
}

std::string readFixture(const char* name) {
    std::ifstream in(std::string(TS_TEST_DIR) + "/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A fresh data folder, as a first run of the game has, removed afterwards.
class FreshDataFolder {
  public:
    FreshDataFolder() : previous_(dataFolder()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ts-determinism-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
        setDataFolder(path_);
    }
    ~FreshDataFolder() {
        setDataFolder(previous_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    bool ok() const { return !path_.empty(); }

  private:
    std::filesystem::path previous_, path_;
};

struct Played {
    uint64_t digest = 0;
    float travelled = 0.0f;
    int failures = -1;
    bool finished = false;
    std::vector<std::string> log;
};

// Uninstalls the store after the engine that writes to it is gone.
struct InstalledPrefs {
    explicit InstalledPrefs(std::unique_ptr<PreferenceStore> store) { installPrefs(std::move(store)); }
    ~InstalledPrefs() { installPrefs(nullptr); }
};

Played play(const std::string& scriptText) {
    Played out;
    std::string why;
    auto script = parseInputScript(scriptText, &why);
    EXPECT_TRUE(script) << why;
    FreshDataFolder folder;
    EXPECT_TRUE(folder.ok());
    auto store = PreferenceStore::open(prefsFile(), &why);
    EXPECT_TRUE(store) << why;
    if (!script || !folder.ok() || !store) return out;
    registerAllComponents();
    InstalledPrefs installed(std::move(store));
    prefs().setInt("Level", 2);
    InputScriptPlayer player(std::move(*script));
    JsonSceneSource source(gameDataFolder() / "scenes");
    Engine engine;
    engine.random().setSeed(kSeed);
    engine.setSceneSource(&source);
    engine.addFrameEndHook([] { prefs().flush(); });
    LogCapture log;
    auto r = loadSceneFile(source.pathOf("Game Play City"), "Game Play City");
    EXPECT_TRUE(r.errors.empty()) << r.message();
    if (!r.errors.empty()) return out;
    engine.setScene(std::move(r.scene));
    const SceneObject* car = GameManager::Instance()->vehicle.get();
    const glm::vec3 spawn = GameManager::Instance()->levelManager->spawnPoint->position();
    for (int i = 0; i < kFrames; ++i) {
        player.feed(engine);
        engine.frame(kFrame);
    }
    out.travelled = glm::length(car->position() - spawn);
    out.failures = player.failures();
    out.finished = player.finished();
    out.log = log.lines();
    Digest d;
    for (const SceneObject* root : engine.scene()->roots()) addTree(d, *root);
    for (const std::string& line : out.log) d.text(line);
    out.digest = d.value();
    return out;
}

std::string hex(uint64_t v) {
    char buf[19];
    std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(v));
    return buf;
}

TEST(Determinism, AScriptedCityLevelEndsInTheRecordedState) {
    const std::string script = readFixture("city_level2_drive.txt");
    ASSERT_FALSE(script.empty());
    const Played run = play(script);
    if (std::getenv("TS_PRINT_DIGEST")) std::printf("city level 2 digest: %s\n", hex(run.digest).c_str());
    // The script must still reach the car, or the digest would record a car that never left the spawn.
    EXPECT_EQ(run.failures, 0);
    EXPECT_TRUE(run.finished);
    EXPECT_GT(run.travelled, 5.0f);
    // A readable failure ahead of the digest one: the script ends with the car parked.
    EXPECT_EQ(std::count(run.log.begin(), run.log.end(), "Level 2 ended: Complete"), 1);
    EXPECT_EQ(hex(run.digest), hex(kRecordedDigest));
}

// Each dressing kind laid out for one fixed level, so a layout that hangs on the compiler (two draws
// from the level's picks in one call) fails here for the kinds the scripted run never dresses.
TEST(Determinism, EachDressingKindLaysOutTheRecordedPieces) {
    struct Case {
        const char* kind;
        uint64_t recorded;
    };
    const Case cases[] = {
        {"street", 0x5522154467d5328bull}, {"car park", 0x3c0215229ace925bull},
        {"lane", 0xbcc08e2f62309cb4ull},   {"square", 0x90dca09d1eaf3498ull},
        {"yard", 0x5c4ce85896f93cc3ull},
    };
    const level::DressArea area{{-14.0f, -22.0f}, {18.0f, 26.0f}};
    for (const Case& c : cases) {
        const Json pieces = level::dressPieces(c.kind, "level-7", area);
        Digest d;
        addJson(d, pieces);
        if (std::getenv("TS_PRINT_DIGEST"))
            std::printf("%s dressing digest: %s\n", c.kind, hex(d.value()).c_str());
        // Buildings are what draw twice from the picks; a kind without them would record little.
        EXPECT_GT(std::count_if(pieces.begin(), pieces.end(),
                                [](const Json& p) { return p.value("type", std::string()) == "building"; }),
                  2)
            << c.kind;
        EXPECT_EQ(hex(d.value()), hex(c.recorded)) << c.kind;
    }
}

}  // namespace
}  // namespace ts
