// `tightspot levels sheet`: the level drawn from above where its parts are, and the command's files
// and refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/components.h"
#include "app/run.h"
#include "app/top_view.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/prefs/prefs.h"
#include "support/scene_test.h"

namespace ts {
namespace {

namespace fs = std::filesystem;
using namespace top_view_colour;

// A bay heading +Z at (0, 8), a wall across its far end, a crate on one side only, water, a tall tree
// whose crown is out of every vehicle's reach, a spawn.
// Ground is sampled off the faint 5 m grid.
constexpr const char* kLevel = R"([{"name": "Level 1", "id": "l1", "spawn": [0, -10, 0], "bay": [0, 8, 0],
  "obstacles": [{"type": "wall", "from": [-6, 14], "to": [6, 14]},
                {"type": "box", "at": [6, 2], "size": [2, 1, 2]},
                {"type": "water", "at": [-8, 8], "size": [4, 4]},
                {"type": "tree", "at": [-8, -4], "height": 12}]}])";

// Loads kLevel into a running engine and reads its LevelMap once in SetUp. A test must call draw()
// before at(), since the frame and the canvas are empty until then.
struct TopView : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
        test::runLevels(engine, kLevel, "sheet.json", "Sheet");
        engine.frame(1.0f / 60.0f);
        gm = GameManager::Instance();
        // A fatal failure here makes GoogleTest skip the test body, and it keeps the lines below
        // from dereferencing a null manager or vehicle.
        ASSERT_TRUE(gm && gm->levelManager && gm->vehicle);
        map = LevelMap::read(*engine.scene(), &gm->levelManager->object(), gm->levelManager->spawnPoint.get(),
                             gm->vehicle.get());
    }
    void TearDown() override { installPrefs(nullptr); }
    // The order matters: frameLevel works out the scale and the picture's size, the canvas is made
    // to that size, and only then is the map painted. The path goes into both calls, as the
    // framing takes it too.
    void draw(const std::vector<PathPoint>& path = {}) {
        int w = 0, h = 0;
        frame = frameLevel(map, path, 400, &w, &h);
        canvas = Picture(w, h, kOutside);
        drawLevelMap(canvas, frame, map, path, sheetFont(12.0f, false));
    }
    // Takes world x and z in metres and truncates to the pixel that holds the point, so the
    // expectations can be written in the level's own coordinates.
    Rgb at(float x, float z) const {
        const glm::vec2 p = frame.toPixel({x, z});
        return canvas.at(static_cast<int>(p.x), static_cast<int>(p.y));
    }

    Engine engine;
    GameManager* gm = nullptr;
    LevelMap map;
    MapFrame frame;
    Picture canvas;
};

TEST_F(TopView, SolidsFailVolumesBayAndSpawnArePaintedWhereTheyStand) {
    draw();
    ASSERT_TRUE(map.bay && map.spawn);
    // At 8 pixels a metre a 0.35 m wall is 2.8 pixels thick, enough for a sample on its centre
    // line to hit it.
    EXPECT_GE(frame.scale, 8.0f);  // a wall of 35 cm is a few pixels thick
    EXPECT_EQ(at(0, 14), kSolid);
    EXPECT_EQ(at(-4, 14), kSolid);
    EXPECT_EQ(at(2.5f, 14.7f), kLow) << "the wall is thicker than its footprint";
    // The crate stands at +X only: the view is not mirrored, +X lies left of -X.
    EXPECT_EQ(at(6, 2), kSolid);
    // The same point on the other side of x = 0 is bare ground; a mirrored view would swap this
    // result with the one above.
    EXPECT_EQ(at(-6, 2), kLow);
    EXPECT_LT(frame.toPixel({6, 2}).x, frame.toPixel({-6, 2}).x);
    EXPECT_EQ(at(-8, -4), kSolid) << "the trunk";
    EXPECT_EQ(at(-6, -4), kLow) << "a crown only the camera meets is no obstacle";
    const Rgb water = at(-8, 8);
    EXPECT_GT(water.b, water.r + 80) << "the fail volume is blue";
    // The bay's paint: both sides and the far end, the entrance left open.
    EXPECT_EQ(at(1.45f, 8), kBay);
    // The bay is centred on (0, 8), so the sides are sampled 1.45 m either way in x, the far end
    // at 8 + 2.8 = 10.8 and the open entrance at 8 - 2.8 = 5.2. The end samples sit 0.6 m off the
    // centre line, clear of the arrow.
    EXPECT_EQ(at(-1.45f, 8), kBay);
    EXPECT_EQ(at(0.6f, 10.8f), kBay);
    EXPECT_NE(at(0.6f, 5.2f), kBay);
    EXPECT_EQ(at(1.0f, 8), kLow) << "only the lines are painted";
    // Its arrow points along its heading, to +Z.
    EXPECT_EQ(at(0, 9.4f), kBay);
    EXPECT_NE(at(0, 6.2f), kBay);
    // The spawn's heading and the car's outline round it.
    EXPECT_EQ(at(0, -8.5f), kSpawn);
    ASSERT_FALSE(map.carOutline.empty());
    // The half width is read from the outline itself, so the check follows the vehicle's size. The
    // spawn is at x = 0, which lets an outline x serve directly as a world x; the sample is taken
    // 2 cm inside the widest point.
    float halfWidth = 0.0f;
    for (glm::vec2 p : map.carOutline) halfWidth = std::max(halfWidth, p.x);
    EXPECT_EQ(at(halfWidth - 0.02f, -10), kSpawn);
    EXPECT_EQ(at(0.4f, -11), kLow) << "the car is outlined, not filled";
}

TEST_F(TopView, ThePathShowsEachGearInItsColourAndBreaksWhereTheCarWasPlaced) {
    // The flags on a point describe the stretch that leads to it: the second marks reverse, the
    // third a jump. So (-3, 0) to (2, 0) is painted in reverse because its end point says so,
    // though its start is a forward point, and (2, 0) to (2, 10) is left unpainted.
    const std::vector<PathPoint> path = {
        {{-3, -10}, false, false}, {{-3, 0}, false, false}, {{2, 0}, true, false}, {{2, 10}, false, true}};
    draw(path);
    EXPECT_EQ(at(-3, -5), kForward);
    EXPECT_EQ(at(0, 0), kReverse);
    EXPECT_NE(at(2, 5), kForward) << "a jump is not driven";
    EXPECT_NE(at(2, 5), kReverse);
    EXPECT_EQ(at(2, 10), kForward) << "the end is marked in its gear";
    // The offset is in pixels, not metres, so it finds the dark part of the end mark at whatever
    // scale the frame has.
    EXPECT_EQ(
        canvas.at(static_cast<int>(frame.toPixel({2, 10}).x) + 5, static_cast<int>(frame.toPixel({2, 10}).y)),
        (Rgb{20, 20, 20}));
}

// The command against the shipped data, or a data folder of its own.
struct SheetCommand : ::testing::Test {
    fs::path root = fs::temp_directory_path() / ("ts_levels_sheet_" + std::to_string(::getpid()));
    std::ostringstream out, err;
    void SetUp() override {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    // Unsetting is harmless where a test never set the variable, and it sends later tests back to
    // the shipped data.
    void TearDown() override {
        ::unsetenv("TIGHTSPOT_DATA");
        fs::remove_all(root);
    }
    int run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        args.insert(args.begin(), {"levels", "sheet"});
        return runTightSpot(args, out, err);
    }
    // Binary mode keeps PNG bytes as they are. A file that cannot be opened reads as an empty
    // string, which pngSize turns into {0, 0}.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Width and height from a PNG's header.
    static std::pair<int, int> pngSize(const fs::path& p) {
        // A PNG starts with an 8-byte signature, then the header chunk's length and type at 4
        // bytes each, so the width lies at byte 16 and the height at byte 20, and 24 bytes are the
        // least needed.
        const std::string s = read(p);
        if (s.size() < 24 || s.compare(1, 3, "PNG") != 0) return {0, 0};
        // Big-endian. The casts stop a byte above 127 from being sign-extended where char is
        // signed: 400 is stored as 0, 0, 1, 144 and must give 256 + 144.
        const auto be = [&](size_t i) {
            return (static_cast<unsigned char>(s[i]) << 24) | (static_cast<unsigned char>(s[i + 1]) << 16) |
                   (static_cast<unsigned char>(s[i + 2]) << 8) | static_cast<unsigned char>(s[i + 3]);
        };
        return {be(16), be(20)};
    }
};

TEST_F(SheetCommand, OneCityLevelGivesItsTopViewTheSceneSheetAndTheIndex) {
    const fs::path dir = root / "sheet";
    ASSERT_EQ(run({"--out", dir.string(), "--scene", "Game Play City", "--level", "1"}), 0) << err.str();
    const auto [w, h] = pngSize(dir / "Game Play City" / "01-top.png");
    EXPECT_GE(w, 400);
    EXPECT_GE(h, 300);
    EXPECT_GT(pngSize(dir / "Game Play City.png").first, 0);
    EXPECT_FALSE(fs::exists(dir / "Game Play City" / "02-top.png"));
    EXPECT_FALSE(fs::exists(dir / "Game Play village"));
    // No window here: said once, and the chase picture is not pretended.
    EXPECT_NE(out.str().find("No display"), std::string::npos) << out.str();
    EXPECT_FALSE(fs::exists(dir / "Game Play City" / "01-chase.png"));
    EXPECT_NE(out.str().find("Game Play City 01: won by the autopilot in "), std::string::npos) << out.str();
    const std::string page = read(dir / "index.html");
    // Spaces are percent-encoded in the page's links, while the folder and files on disk keep
    // plain spaces.
    EXPECT_NE(page.find("src=\"Game%20Play%20City/01-top.png\""), std::string::npos);
    EXPECT_NE(page.find("src=\"Game%20Play%20City.png\""), std::string::npos);
    EXPECT_NE(page.find("<td>Level 1</td>"), std::string::npos);
    EXPECT_NE(page.find("won by the autopilot in "), std::string::npos);
    EXPECT_EQ(page.find("-chase.png"), std::string::npos);
}

TEST_F(SheetCommand, ALevelTheAutopilotCannotWinFailsTheCommandButIsStillDrawn) {
    // The shipped templates, with one city level whose bay is walled in on every side.
    const fs::path data = root / "data";
    fs::create_directories(data / "scenes");
    // Links rather than copies; remove_all in TearDown deletes the links and does not follow them
    // into the shipped data.
    for (const char* part : {"templates", "textures"})
        fs::create_directory_symlink(fs::path(TS_DATA_DIR) / part, data / part);
    std::ofstream(data / "scenes" / "Game Play City.json") << R"({"include": ["play"],
      "materials": {"Ground": {"color": [1, 1, 1, 1]}},
      "sections": {"levels": {"gameManager": "gm", "parkingBar": "parkingBar", "taskCard": "taskCard",
        "levels": [{"name": "Level 1", "id": "l1", "time": 4, "spawn": [0, -12, 0], "bay": [0, 8, 0],
          "obstacles": [{"type": "wall", "from": [-4, 3], "to": [4, 3]},
                        {"type": "wall", "from": [-4, 13], "to": [4, 13]},
                        {"type": "wall", "from": [-4, 3], "to": [-4, 13]},
                        {"type": "wall", "from": [4, 3], "to": [4, 13]}]}]}},
      "objects": [{"template": "Play Rig"}, {"template": "Level HUD", "name": "HUD"}]})";
    ::setenv("TIGHTSPOT_DATA", data.c_str(), 1);
    const fs::path dir = root / "sheet";
    // A lost level returns 1 after the files are written, unlike a refused command line, which
    // returns 2.
    EXPECT_EQ(run({"--out", dir.string(), "--scene", "Game Play City"}), 1);
    EXPECT_NE(err.str().find("1 level not won by the autopilot: Game Play City 1"), std::string::npos)
        << err.str();
    EXPECT_NE(out.str().find("Game Play City 01: not won: time up after 4.0 s"), std::string::npos)
        << out.str();
    EXPECT_GT(pngSize(dir / "Game Play City" / "01-top.png").first, 0);
    EXPECT_GT(pngSize(dir / "Game Play City.png").first, 0);
    EXPECT_NE(read(dir / "index.html").find("class=\"lost\""), std::string::npos);
}

TEST_F(SheetCommand, RefusesWhatItCannotDoWithTheReasonAndWritesNothing) {
    // A plain file serves both output cases: a folder cannot be made beneath it, nor can it be
    // used as the folder.
    std::ofstream(root / "file") << "not a folder";
    const std::string dir = (root / "sheet").string();
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--out", (root / "file" / "sheet").string()}, "file/sheet: Not a directory"},
        {{"--out", (root / "file").string()}, "cannot write to "},
        {{"--scene", "Game Play City"}, "--out DIR is required"},
        {{"--out", dir, "--scene", "Test Ground"}, "unknown play scene \"Test Ground\""},
        {{"--out", dir, "--level", "0"}, "--level needs a level number from 1, not \"0\""},
        {{"--out", dir, "--colour", "red"}, "unknown argument \"--colour\""},
        {{"--out"}, "--out needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        EXPECT_EQ(run(c.args), 2);
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    }
    // Checked after the loop, so it covers each case that named this folder along with a bad
    // argument.
    EXPECT_FALSE(fs::exists(root / "sheet"));
    EXPECT_EQ(read(root / "file"), "not a folder");
}

}  // namespace
}  // namespace ts
