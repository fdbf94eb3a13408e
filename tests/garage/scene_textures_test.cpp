// The texture dressers: the chosen vehicle's texture on three materials, and a road and sky set.
#include "garage/scene_textures.h"
#include "garage_scene.h"
#include "platform/render/drawables.h"

namespace ts::test {
namespace {

using SceneTexturesTest = GarageTest;

// All three materials start as plain.png, so a texture that was left alone can be told from one
// that was set.
const char* kBikeScene = R"({
  "materials": {"Rider A": {"mainTexture": "plain.png"}, "Rider B": {"mainTexture": "plain.png"},
                "Rider C": {"mainTexture": "plain.png"}},
  "objects": [{"name": "Dresser", "components": [{"type": "SetBikeTextures", "mat1": "Rider A",
    "mat2": "Rider B", "mat3": "Rider C", "textures": ["one.png", "two.png", "three.png"]}]}]})";

TEST_F(SceneTexturesTest, BikeTexturesFollowTheStoredVehicle) {
    // The first value is the stored vehicle number, counted from 1; -1 stands for storing nothing.
    const std::pair<int, const char*> cases[] = {
        {-1, "one.png"},   // never stored: vehicle 1
        {3, "three.png"},  //
        {0, "plain.png"},  // no such vehicle: left alone
        {4, "plain.png"},  // more vehicles than textures: left alone
    };
    for (const auto& [stored, texture] : cases) {
        SCOPED_TRACE(stored);
        // The store lives through all the rounds, so the number of the round before must go, or
        // the "never stored" case would depend on its place in the list.
        prefs().deleteAll();
        if (stored >= 0) prefs().setInt(keys::Vehicle, stored);
        start(kBikeScene);
        for (const char* m : {"Rider A", "Rider B", "Rider C"})
            EXPECT_EQ(material(m)->mainTexture, texture) << m;
        auto& dresser = comp<SetBikeTextures>("Dresser");
        // The number becomes an index by taking away 1: 3 gives 2, the last texture, while 0 gives
        // -1 and 4 gives 3, both outside the list of three.
        EXPECT_EQ(dresser.index, stored >= 0 ? stored - 1 : 0);
        dresser.SetTexture();  // does nothing
        EXPECT_EQ(material("Rider A")->mainTexture, texture);
    }
}

const char* kRoadScene = R"({
  "materials": {"Test Road": {"mainTexture": "asphalt.png"}, "Sky Keep": {}, "Sky Snow": {},
                "Sky Night": {}, "Sky Nature": {}},
  "objects": [
    {"name": "Env", "components": [{"type": "Environment", "skybox": "Sky Keep"}]},
    {"name": "Dresser", "components": [{"type": "SetTextures", "roadMaterial": "Test Road",
      "textures": ["snow.png", "night.png", "land.png"],
      "skyBoxes": ["Sky Snow", "Sky Night", "Sky Nature"]}]}]})";

TEST_F(SceneTexturesTest, RoadAndSkyFollowTheStoredSet) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Snow", "snow.png", "Sky Snow"},
        {"Night", "night.png", "Sky Night"},
        {"Nature", "land.png", "Sky Nature"},
        {"CityMode", "asphalt.png", "Sky Keep"},  // the play modes select nothing
        {"", "asphalt.png", "Sky Keep"},
    };
    for (const auto& [mode, road, sky] : cases) {
        SCOPED_TRACE(mode);
        prefs().setString(keys::Mode, mode);
        start(kRoadScene);
        // start() builds the materials anew, so "CityMode" finds asphalt.png again although the
        // round before set land.png.
        EXPECT_EQ(material("Test Road")->mainTexture, road);
        EXPECT_EQ(comp<Environment>("Env").skybox->name, sky);
    }
}

TEST_F(SceneTexturesTest, ShortListsApplyWhatTheyHave) {
    std::string scene = kRoadScene;
    // Must match the text in kRoadScene to the letter. If it is not found, replace() throws and
    // the test fails.
    const std::string skies = R"("skyBoxes": ["Sky Snow", "Sky Night", "Sky Nature"])";
    scene.replace(scene.find(skies), skies.size(), R"("skyBoxes": ["Sky Snow"])");
    prefs().setString(keys::Mode, "Nature");
    start(scene);
    // Nature is the third entry of each list. The road has three textures and takes the third; the
    // sky list has one, so the scene's own sky stays.
    EXPECT_EQ(material("Test Road")->mainTexture, "land.png");
    EXPECT_EQ(comp<Environment>("Env").skybox->name, "Sky Keep");
}

}  // namespace
}  // namespace ts::test
