// The warm-up before a level's first frame, under a real (software) GL context: after it, the level's
// frames up to and past the HUD and the rear view appearing build, bake, upload and first draw
// nothing, and they look exactly as they do without it. Runs under xvfb-run (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/components.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/prefs/prefs.h"
#include "platform/render/drawables.h"
#include "platform/render/game_resources.h"
#include "platform/render/renderer.h"
#include "platform/render/scene_view.h"
#include "platform/render/window.h"
#include "progress/preference_keys.h"

namespace {

using ts::gfx::FirstUses;

// 2.5 s in the HUD and the rear view come up; the rear view goes at 3 s.
constexpr int kFrames = 200;
constexpr int kShotFrame = 170;

struct Played {
    FirstUses afterFirst, atEnd;
    int framesWithView = 0, mostTexts = 0, textsAtFirst = 0;
    std::vector<std::uint8_t> shot;
};

Played playCity(ts::QualityLevel level, bool warmUp) {
    Played out;
    ts::registerAllComponents();
    ts::installPrefs(ts::PreferenceStore::openInMemory());
    ts::prefs().setInt(ts::keys::Level, 1);
    ts::setQualityLevel(level);
    std::string error;
    ts::gfx::WindowConfig config;
    config.width = 640;
    config.height = 360;
    config.vsync = false;
    auto window = ts::gfx::Window::create(config, &error);
    if (!window) {
        ADD_FAILURE() << "no window: " << error;
        return out;
    }
    auto renderer = ts::gfx::Renderer::create(&error);
    if (!renderer) {
        ADD_FAILURE() << "no renderer: " << error;
        return out;
    }
    renderer->setQualitySettings(ts::gfx::qualitySettings(level));
    ts::gfx::GameResources resources(*renderer);
    ts::JsonSceneSource source(ts::gameDataFolder() / "scenes");
    ts::Engine engine;
    engine.setSceneSource(&source);
    auto loaded = ts::loadSceneFile(source.pathOf("Game Play City"), "Game Play City");
    if (!loaded.errors.empty()) {
        ADD_FAILURE() << loaded.message();
        return out;
    }
    engine.setScene(std::move(loaded.scene));
    const int w = window->width(), h = window->height();
    ts::gfx::RenderList list;
    for (int frame = 0; frame < kFrames; ++frame) {
        window->pollEvents();
        engine.frame(1.0f / 60.0f);
        if (frame == 0 && warmUp) {
            ts::buildWarmUpList(*engine.scene(), {float(w), float(h)}, resources, list);
            renderer->warmUp(list, w, h);
        }
        ts::buildRenderList(*engine.scene(), {float(w), float(h)}, resources, list);
        renderer->render(list, w, h);
        int texts = 0;
        for (const ts::gfx::UiItem& item : list.ui) texts += std::holds_alternative<ts::gfx::UiText>(item);
        if (frame == 0) {
            out.afterFirst = renderer->firstUses();
            out.textsAtFirst = texts;
        }
        out.mostTexts = std::max(out.mostTexts, texts);
        out.framesWithView += !list.views.empty();
        if (frame == kShotFrame) out.shot = renderer->readPixels(nullptr, nullptr);
        window->swapBuffers();
    }
    out.atEnd = renderer->firstUses();
    ts::installPrefs(nullptr);
    return out;
}

void expectNothingNew(const FirstUses& before, const FirstUses& after) {
    EXPECT_EQ(after.programs, before.programs);
    EXPECT_EQ(after.states, before.states);
    EXPECT_EQ(after.atlases, before.atlases);
    EXPECT_EQ(after.textures, before.textures);
    EXPECT_EQ(after.targets, before.targets);
}

TEST(WarmUp, CityLevelDrawsNothingForTheFirstTimeAfterItsFirstFrame) {
    for (ts::QualityLevel level : {ts::QualityLevel::High, ts::QualityLevel::Low}) {
        SCOPED_TRACE(int(level));
        const Played warm = playCity(level, true);
        // The stretch must hold what the warm-up is for: texts and the rear view appearing later.
        EXPECT_GT(warm.mostTexts, warm.textsAtFirst);
        EXPECT_GT(warm.framesWithView, 0);
        EXPECT_LT(warm.framesWithView, kFrames);
        expectNothingNew(warm.afterFirst, warm.atEnd);
    }
}

TEST(WarmUp, WithoutItTheHudAndRearViewAreFirstUsesAndTheFramesLookTheSame) {
    const Played cold = playCity(ts::QualityLevel::High, false);
    const Played warm = playCity(ts::QualityLevel::High, true);
    // What the warm-up saves: the HUD's text sizes, the rear view's target and its draw states.
    EXPECT_GT(cold.atEnd.atlases, cold.afterFirst.atlases);
    EXPECT_GT(cold.atEnd.targets, cold.afterFirst.targets);
    EXPECT_GT(cold.atEnd.states, cold.afterFirst.states);
    // Nothing of the hidden things it drew, nor of its shadow map, shows.
    ASSERT_FALSE(cold.shot.empty());
    ASSERT_EQ(cold.shot.size(), warm.shot.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < cold.shot.size(); ++i) differing += cold.shot[i] != warm.shot[i];
    EXPECT_EQ(differing, 0u);
}

}  // namespace
