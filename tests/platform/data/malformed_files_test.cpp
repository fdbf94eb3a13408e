// Every malformed scene or level file is refused by `tightspot --scene` with a non-zero status and
// one line per fault naming file, object path and field; none aborts the game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/run.h"

namespace ts {
namespace {

// One bad file and the complaint it must cause. The test writes json to disk unchanged, loads it
// by scene name, and requires the program's error output to start with the file's path followed by
// expected.
struct Fixture {
    const char* name;
    std::string json;
    // Compared as a prefix, so it may stop before the message does. The deep children case relies
    // on this: its full path would repeat /n thousands of times.
    const char* expected;  // the line, after the file's path
};

// What a level's bay, cones, cars and walls are painted with.
constexpr const char* kLevelMaterials =
    R"({"Bay Paint": {}, "Bay Paint Parked": {}, "Cone Orange": {}, "Parked Blue": {},
    "Parked Glass": {}, "Tyre": {}, "Crate": {}, "Wall Paint": {}})";

// Builds a one-level file around the part under test. fields is spliced in straight after the bay,
// so it must be empty or start with a comma, while obstacles lands inside its own array and takes
// no leading comma. A time of -5 passed in fields gives: "bay": [0, 10], "time": -5, "obstacles":
// [].
std::string level(const std::string& fields, const std::string& obstacles = "") {
    return R"({"sections": {"levels": {"levels": [{"name": "Level 1", "id": "l1", "spawn": [0, -10], "bay": [0, 10])" +
           fields + R"(, "obstacles": [)" + obstacles + R"(]}]}}, "materials": )" + kLevelMaterials +
           R"(, "objects": []})";
}

// fields lands inside Box, right after its name, so it needs a leading comma, and a fault in it is
// reported under /Root/Box. Crate is the only material defined here, which is what makes 'Crat'
// unknown.
std::string object(const std::string& fields) {
    return R"({"materials": {"Crate": {}}, "objects": [{"name": "Root", "children": [{"name": "Box")" +
           fields + "}]}]}";
}

// Wraps a leaf in depth objects, so nested(2) is n holding n holding leaf. The two loops must run
// equally often or the brackets no longer match and the case would test broken JSON instead of
// depth.
std::string nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += R"({"name": "n", "children": [)";
    s += "{\"name\": \"leaf\"}";
    for (int i = 0; i < depth; ++i) s += "]}";
    return R"({"objects": [)" + s + "]}";
}

// Each template's tree is a copy of the next one.
std::string chained(int links) {
    // chained(2) defines t0 from t1, t1 from t2, and t2 as a plain object. Each entry can end in a
    // comma because the last template is always appended after the loop.
    std::string defs;
    for (int i = 0; i < links; ++i)
        defs += "\"t" + std::to_string(i) + "\": {\"template\": \"t" + std::to_string(i + 1) +
                "\", \"name\": \"x\"}, ";
    // The last template names no other, so the chain ends. The loader must refuse it for its
    // depth, not as a cycle.
    return R"({"templates": {)" + defs + "\"t" + std::to_string(links) +
           R"(": {"name": "end"}}, "objects": [{"template": "t0", "name": "X"}]})";
}

// X is a copy of a template holding a copy of the one below, `levels` deep, down to `leaves` plain
// objects; `id` (when given) goes on every copy.
std::string nestedCopies(int levels, int leaves, const std::string& id, const std::string& more = "") {
    // Without an id the whole key is left out, since an empty id would be different input from no
    // id.
    const std::string idKey = id.empty() ? "" : R"(, "id": ")" + id + "\"";
    // t0 is the innermost template and the only one with leaves.
    std::string defs = R"("t0": {"name": "bottom", "children": [)";
    for (int i = 0; i < leaves; ++i) defs += std::string(i ? ", " : "") + R"({"name": "leaf"})";
    defs += "]}";
    // Each round adds a single object around the previous template, so the text grows by one short
    // entry per level. nestedCopies(2, 3, "") expands to six objects: the copies of t2, t1 and t0,
    // then three leaves.
    for (int k = 1; k <= levels; ++k)
        defs += ", \"t" + std::to_string(k) + R"(": {"name": "n", "children": [{"template": "t)" +
                std::to_string(k - 1) + "\"" + idKey + "}]}";
    // more follows X inside the objects array, so it too starts with a comma. It places a faulty
    // object after the nest, as the Last case does.
    return R"({"templates": {)" + defs + R"(}, "objects": [{"template": "t)" + std::to_string(levels) +
           R"(", "name": "X", "id": "x"})" + more + "]}";
}

// Each entry may hold only one fault, because the test accepts exactly one line of output per
// file. A new case should be well formed apart from the thing it is about.
std::vector<Fixture> fixtures() {
    // Some cases look alike but fail at different stages. 1e999 does not fit a double, so the text
    // is refused as JSON; 1e308 does fit, so it parses and is refused later at the position field;
    // 2e6 is an ordinary number but lies beyond the 100000 m limit.
    return {
        {"number beyond a double", object(R"(, "position": [1e999, 0, 0])"), ": not valid JSON:"},
        {"deep children", nested(13000), ": /n/n/n/n"},
        {"level earning too large", level(R"(, "earning": 1e300)"),
         ": levels: Level 1: \"earning\" must be a whole number from 0 to 1000000"},
        {"mesh kind out of range",
         object(R"(, "components": [{"type": "MeshRenderer", "mesh": 99999999999}])"),
         ": /Root/Box: component MeshRenderer: field 'mesh': number 99999999999 is no member of MeshKind"},
        {"mesh kind unknown name", object(R"(, "components": [{"type": "MeshRenderer", "mesh": "Teapot"}])"),
         ": /Root/Box: component MeshRenderer: field 'mesh': 'Teapot' is not a member of MeshKind"},
        {"position far away", object(R"(, "position": [1e308, 0, 0])"),
         ": /Root/Box: field 'position': number 1e+308 out of range"},
        {"position beyond the world", object(R"(, "position": [0, 0, 2e6])"),
         ": /Root/Box: field 'position': a position must lie within 100000 m of the origin"},
        {"zero scale", object(R"(, "scale": [1, 0, 1], "components": [{"type": "BoxCollider"}])"),
         ": /Root/Box: field 'scale': a scale must be above 0 on every axis (only UI elements may start at "
         "0)"},
        {"negative scale", object(R"(, "scale": -2)"),
         ": /Root/Box: field 'scale': a scale cannot be below 0"},
        {"negative mass", object(R"(, "components": [{"type": "Rigidbody", "mass": -4}])"),
         ": /Root/Box: component Rigidbody: field 'mass': must be above 0"},
        {"collider of no size", object(R"(, "components": [{"type": "BoxCollider", "size": [1, -1, 1]}])"),
         ": /Root/Box: component BoxCollider: field 'size': must be above 0 on every axis"},
        {"mesh collider index past its vertices",
         object(
             R"(, "components": [{"type": "MeshCollider", "vertices": [[0, 0, 0], [1, 0, 0], [0, 0, 1]], "triangles": [0, 1, 7]}])"),
         ": /Root/Box: component MeshCollider: field 'triangles': index 7 names no vertex (there are 3)"},
        {"box of the wrong type", level("", R"({"type": "box", "at": [2, 2], "size": [2, "tall", 2]})"),
         ": levels: Level 1: obstacles[0]: \"size\" must be [width, height, depth], each above 0 and at most "
         "1000"},
        {"box of no size", level("", R"({"type": "box", "at": [2, 2], "size": [2, 0, 2]})"),
         ": levels: Level 1: obstacles[0]: \"size\" must be [width, height, depth]"},
        {"negative level time", level(R"(, "time": -5)"),
         ": levels: Level 1: \"time\" must be a number from 1 to 3600"},
        {"unknown level field", level(R"(, "earnng": 300)"),
         ": levels: Level 1: unknown level field \"earnng\""},
        {"unknown obstacle field", level("", R"({"type": "cone", "at": [1, 1], "hieght": 2})"),
         ": levels: Level 1: obstacles[0]: unknown obstacle field \"hieght\""},
        {"unknown hazard kind", level("", R"({"type": "quicksand", "at": [1, 1]})"),
         ": levels: Level 1: obstacles[0]: unknown obstacle type \"quicksand\""},
        {"barrier without a cycle", level("", R"({"type": "barrier", "at": [0, 0, 90], "width": 5})"),
         ": levels: Level 1: obstacles[0]: a barrier needs \"cycle\""},
        {"level look out of its list", level(R"(, "sky": "purple")"),
         ": levels: Level 1: \"sky\" must be one of day, night, rain, snow"},
        {"unknown material", object(R"(, "components": [{"type": "MeshRenderer", "materials": ["Crat"]}])"),
         ": /Root/Box: component MeshRenderer: field 'materials[0]': unknown material 'Crat'"},
        {"object without a name", R"({"objects": [{"name": "Root", "children": [{"tag": "Hurdle"}]}]})",
         ": /Root/[0]: an object needs a \"name\""},
        {"wrong type of an object key", object(R"(, "tag": 5)"), ": /Root/Box: \"tag\" must be a string"},
        {"wrong type of a field",
         object(R"(, "components": [{"type": "MeshRenderer", "castShadows": "yes"}])"),
         ": /Root/Box: component MeshRenderer: field 'castShadows': expected true or false, got a string"},
        {"unknown top-level key", R"({"objects": [], "objcts": []})", ": unknown top-level key \"objcts\""},
        {"unknown template",
         R"({"objects": [{"name": "Root", "children": [{"template": "Buton", "name": "B"}]}]})",
         ": /Root/B: unknown template 'Buton'"},
        {"override that matches nothing",
         R"({"templates": {"T": {"name": "T", "children": [{"name": "Label"}]}},
             "objects": [{"template": "T", "name": "B", "overrides": {"Lable": {"active": false}}}]})",
         ": /B: override 'Lable' matches no object of template 'T'"},
        {"templates in a cycle",
         R"({"templates": {"A": {"template": "B", "name": "A"}, "B": {"name": "B", "children": [{"template": "A", "name": "a"}]}},
             "objects": [{"template": "A", "name": "X"}]})",
         ": /X/a: templates use each other in a cycle: A -> B -> A"},
        {"templates built on templates", chained(30000),
         ": /X: templates built on templates more than 200 levels deep"},
        {"section filling a component without a type name",
         R"({"sections": {"levels": {"gameManager": "gm", "levels": [
                 {"name": "L", "id": "l", "spawn": [0, -10], "bay": [0, 10]}]}},
             "materials": )" +
             std::string(kLevelMaterials) +
             R"(, "objects": [{"name": "Game Manager", "id": "gm", "components": [{"type": 5}]}]})",
         ": /Game Manager: a component needs a \"type\" string"},
        // About 1200 objects: counting each copy's objects once per copy around it made this 200000.
        {"copies of copies counted once", nestedCopies(190, 1000, "", R"(, {"name": "Last", "colour": 1})"),
         ": /Last: unknown object key \"colour\""},
        {"local ids through too many copies", nestedCopies(120, 20000, "~/c"),
         ": /X: ids of their own (\"~/...\") nested too deep to resolve; give the copies plain ids"},
    };
}

// Gives each test an empty data folder of its own and points the program at it through the
// environment.
struct MalformedFiles : ::testing::Test {
    std::filesystem::path root;
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folders.
        root = std::filesystem::temp_directory_path() / ("ts_malformed_" + std::to_string(::getpid()));
        // Process ids are reused, so a run that ended before TearDown may have left scenes under
        // this name.
        std::filesystem::remove_all(root);
        // Opening an output stream does not create missing folders; without this the scene files
        // would silently not be written.
        std::filesystem::create_directories(root / "scenes");
        // Stays empty, so the templates the cases use are those written in the scene text itself.
        std::filesystem::create_directories(root / "templates");
        ::setenv("TIGHTSPOT_DATA", root.c_str(), 1);
    }
    // The variable belongs to the whole process, so it must not go on naming a deleted folder when
    // later tests run.
    void TearDown() override {
        ::unsetenv("TIGHTSPOT_DATA");
        std::filesystem::remove_all(root);
    }
};

TEST_F(MalformedFiles, EachIsRefusedWithOneLineNamingItsPlace) {
    int n = 0;
    for (const auto& f : fixtures()) {
        SCOPED_TRACE(f.name);
        // A fresh name per case, bad1, bad2 and so on, so no case can pick up the file of the one
        // before.
        const std::string scene = "bad" + std::to_string(++n);
        const auto path = root / "scenes" / (scene + ".json");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file. It must be complete before the program reads it below.
        std::ofstream(path) << f.json;
        std::ostringstream out, err;
        const int status = runTightSpot(
            {"--headless", "--scene", scene, "--frames", "1", "--data-dir", (root / "save").string()}, out,
            err);
        EXPECT_NE(status, 0);
        const std::string text = err.str();
        // Ends the whole test, so the cases after a silent refusal are not run.
        ASSERT_FALSE(text.empty());
        // Counting line ends catches both a fault that sets off follow-up errors and a last line
        // left unfinished.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        // rfind with position 0 can only match at the very start, so this is a starts-with check
        // that does not search the rest of the text.
        EXPECT_EQ(text.rfind("tightspot: " + path.string() + f.expected, 0), 0u) << text;
    }
}

// Uses the same folder and flags as the refusals above, so those cannot come from the setup. The
// scene is the case of the override that matches nothing, with Label spelled correctly.
TEST_F(MalformedFiles, AWellFormedFileNextToThemLoads) {
    std::ofstream(root / "scenes" / "good.json")
        << R"({"templates": {"T": {"name": "T", "children": [{"name": "Label"}]}},
              "objects": [{"template": "T", "name": "B", "overrides": {"Label": {"active": false}}}]})";
    std::ostringstream out, err;
    EXPECT_EQ(runTightSpot(
                  {"--headless", "--scene", "good", "--frames", "1", "--data-dir", (root / "save").string()},
                  out, err),
              0)
        << err.str();
}

}  // namespace
}  // namespace ts
