// The stored weather dressing a game scene as it is created, the lighter weather a scene event may
// call, and the city's per-level look laid over the weather.
#include <fstream>
#include <optional>
#include <string>

#include "level/game_manager.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/render/drawables.h"
#include "progress/preference_keys.h"
#include "settings/weather.h"
#include "settings_scene.h"

namespace ts {
namespace {

// The lights and particles start the other way round from the template's, so every weather must set
// each of them.
const char* kWeatherScene =
    R"({"name": "Environment", "components": [{"type": "Environment", "skybox": "Scene Sky"}]},
    {"template": "Weather", "id": "weather", "components": [{"type": "ModeManager", "ground": "Test Ground Paint"}],
     "overrides": {"Day Light": {"active": false}, "Night Light": {"active": true}, "Rain": {"active": true},
                   "Snow": {"active": true}}})";
// A fragment to be spliced into the scene's JSON. The ground starts with paving.png, which no
// weather uses, so a ground that was left alone can be told from one that was set.
const char* kMaterials = R"("materials": {"Scene Sky": {"mainTexture": "gradient"},
    "Test Ground Paint": {"mainTexture": "paving.png"}})";

class WeatherTest : public SettingsScene {
  protected:
    // Does what load() does, with the weather templates and the materials added. The materials
    // must start afresh with each scene: Foggy runs right after Snow and expects paving.png again.
    Scene& loadWithMaterials(const std::string& objects) {
        auto r = buildScene(Json::parse(std::string(R"({"include": ["weather"], )") + kMaterials +
                                        R"(, "objects": [)" + objects + "]}"),
                            "weather.json", "Weather");
        EXPECT_TRUE(r.errors.empty()) << r.message();
        return engine.setScene(std::move(r.scene));
    }
    // The scene must have an Environment, since its result is used directly. Only a missing skybox
    // is covered, and gives "none".
    std::string sky() {
        const Material* m = Environment::current(*engine.scene())->skybox.get();
        return m ? m->name : "none";
    }
    bool active(const char* name) { return obj(name).activeSelf(); }
};

TEST_F(WeatherTest, EachWeatherSetsSkyLightParticlesAndGroundWhileTheSceneIsCreated) {
    struct Case {
        std::optional<std::string> weather;
        const char* sky;
        bool day, night, rain, snow;
        const char* ground;
    };
    // An absent key counts as Sunny, but an unknown word does not, and case matters: "sunny" is
    // unknown. Unknown words still switch off the lights and particles that the scene began with.
    // Rain and snow share the night light.
    const Case cases[] = {
        {std::nullopt, "Day Sky", true, false, false, false, "asphalt.png"},
        {"Sunny", "Day Sky", true, false, false, false, "asphalt.png"},
        {"Night", "Night Sky", false, true, false, false, "asphalt.png"},
        {"Raining", "Rain Sky", false, true, true, false, "asphalt.png"},
        {"Snow", "Snow Sky", false, true, false, true, "snow.png"},
        // Outside the four: sky and ground as the scene has them, no light and no particles.
        {"Foggy", "Scene Sky", false, false, false, false, "paving.png"},
        {"sunny", "Scene Sky", false, false, false, false, "paving.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weather.value_or("absent"));
        prefs().deleteAll();
        if (c.weather) prefs().setString(keys::Weather, *c.weather);
        // The weather has to be stored before this, because it is read while the scene is created.
        // The checks that follow run before any frame.
        loadWithMaterials(kWeatherScene);
        EXPECT_EQ(sky(), c.sky);
        EXPECT_EQ(active("Day Light"), c.day);
        EXPECT_EQ(active("Night Light"), c.night);
        EXPECT_EQ(active("Rain"), c.rain);
        EXPECT_EQ(active("Snow"), c.snow);
        EXPECT_EQ(material("Test Ground Paint")->mainTexture, c.ground);
        // One frame on, the ground must be the same, so nothing in the first update may paint over
        // it.
        frames();
        EXPECT_EQ(material("Test Ground Paint")->mainTexture, c.ground);
    }
}

TEST_F(WeatherTest, TheLighterWeatherAddsToWhatTheSceneShows) {
    struct Case {
        const char* weather;
        const char* sky;
        bool rain, snow, dayLine;
    };
    // Only Sunny and Night change the sky here. Snow is true in every row because the object
    // starts active and no weather switches it off, while rain starts inactive and only Raining
    // turns it on.
    const Case cases[] = {{"Sunny", "Day Sky", false, true, true},
                          {"Night", "Night Sky", false, true, false},
                          {"Raining", "Scene Sky", true, true, false},
                          {"Snow", "Scene Sky", false, true, false},
                          {"Foggy", "Scene Sky", false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weather);
        // Loaded again for each case, or the rain switched on by Raining would still be falling in
        // the cases after it.
        loadWithMaterials(
            R"({"name": "Environment", "components": [{"type": "Environment", "skybox": "Scene Sky"}]},
            {"name": "Rain", "id": "rain", "active": false}, {"name": "Snow", "id": "snow"},
            {"name": "Light Weather", "components": [{"type": "EnvironmentSetting", "rainParticles": "rain",
                "snowParticles": "snow", "daySkybox": "Day Sky", "nightSkybox": "Night Sky"}]})");
        // Stored after loading, which is early enough here: the value is read when SetWeather is
        // called, not as the scene is created.
        prefs().setString(keys::Weather, c.weather);
        // The capture must exist before the call to catch its lines. The second line is expected
        // for Sunny alone.
        LogCapture log;
        comp<EnvironmentSetting>("Light Weather").SetWeather();
        EXPECT_TRUE(log.contains("Inside Weather Function"));
        EXPECT_EQ(log.contains("Set Day Skybox"), c.dayLine);
        EXPECT_EQ(sky(), c.sky);
        EXPECT_EQ(active("Rain"), c.rain);
        EXPECT_EQ(active("Snow"), c.snow) << "nothing is switched off first";
    }
}

// The city dresses each level on its first frame, after the weather: the level's sky and ground win,
// its particles come in addition and the weather's light stays.
TEST_F(WeatherTest, TheCitysLevelLookIsLaidOverTheWeather) {
    std::ifstream in(gameDataFolder() / "scenes" / "Game Play City.json");
    Json doc = Json::parse(in);
    // The stored weather and the level are chosen to disagree, Snow Sky against Rain Sky, so the
    // sky tells which of the two was applied last.
    prefs().setString(keys::Weather, keys::Snow);
    prefs().setInt(keys::Level, 3);  // rain sky, land ground, rain falling
    auto r = buildScene(doc, "Game Play City.json", "Game Play City");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    engine.setScene(std::move(r.scene));
    GameManager* gm = GameManager::Instance();
    ASSERT_NE(gm, nullptr);
    ModeManager* weather = engine.scene()->manager<ModeManager>();
    ASSERT_NE(weather, nullptr);
    EXPECT_EQ(sky(), "Snow Sky") << "the weather is in place before any first frame";
    // The level's look arrives in this frame. Read before it, the sky is still the weather's.
    frames();
    EXPECT_EQ(sky(), "Rain Sky");
    EXPECT_EQ(gm->ground->mainTexture, "land.png");
    EXPECT_TRUE(gm->rainParticles->activeSelf());
    // Rain from the level and snow from the weather are active together: the level adds its own
    // particles and does not clear the weather's. The night light likewise stays as Snow set it.
    EXPECT_TRUE(weather->snowParticles->activeSelf());
    EXPECT_TRUE(weather->nightLight->activeSelf());
    EXPECT_FALSE(weather->dayLight->activeSelf());
}

}  // namespace
}  // namespace ts
