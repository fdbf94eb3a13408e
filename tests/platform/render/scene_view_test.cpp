// The scene as the renderer sees it, built headless with fake GPU resources.
#include <gtest/gtest.h>

#include <map>

#include "app/components.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/render/mesh.h"
#include "platform/render/drawables.h"
#include "platform/data/scene_loader.h"
#include "platform/render/scene_view.h"

namespace ts {
namespace {

struct FakeResources : RenderResources {
    std::vector<gfx::MeshShape> shapes;
    std::vector<std::string> textures;
    gfx::MeshId mesh(const gfx::MeshShape& s) override {
        for (size_t i = 0; i < shapes.size(); ++i)
            if (shapes[i] == s) return static_cast<gfx::MeshId>(i + 1);
        shapes.push_back(s);
        return static_cast<gfx::MeshId>(shapes.size());
    }
    gfx::TextureId texture(const std::string& name) override {
        textures.push_back(name);
        return 7;
    }
    gfx::FontId font(bool bold) override { return bold ? 2 : 1; }
};

std::vector<const gfx::UiText*> texts(const gfx::RenderList& l) {
    std::vector<const gfx::UiText*> out;
    for (auto& item : l.ui)
        if (auto* t = std::get_if<gfx::UiText>(&item)) out.push_back(t);
    return out;
}

TEST(SceneView, TheTestGroundShowsItsWorldCameraAndHud) {
    registerAllComponents();
    Engine engine;
    auto r = loadSceneFile(gameDataFolder() / "scenes" / "Test Ground.json", "Test Ground");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    Scene& s = engine.setScene(std::move(r.scene));
    engine.runFrames(5, 1.0f / 60);
    FakeResources res;
    gfx::RenderList list;
    buildRenderList(s, {1280, 720}, res, list);
    // Every active mesh renderer is drawn, the same shapes share one mesh.
    EXPECT_EQ(list.items.size(), s.findComponents<MeshRenderer>().size());
    EXPECT_LT(res.shapes.size(), list.items.size());
    // The chase camera looks at the car from behind.
    const glm::vec3 car = s.find("Player Car")->position();
    EXPECT_LT(list.camera.position.z, car.z);
    EXPECT_GT(list.camera.target.z, list.camera.position.z);
    // The HUD: the speed text in bold at two thirds of its reference size, and the four buttons.
    auto t = texts(list);
    auto speed =
        std::find_if(t.begin(), t.end(), [](auto* x) { return x->text.find("km/h") != std::string::npos; });
    ASSERT_NE(speed, t.end());
    EXPECT_EQ((*speed)->font, 2u);
    EXPECT_NEAR((*speed)->pixelSize, 56.0f * 2.0f / 3.0f, 1e-3f);
    int buttons = 0;
    for (auto& item : list.ui)
        if (auto* rect = std::get_if<gfx::UiRect>(&item); rect && rect->size.x > 100 && rect->size.x < 130)
            ++buttons;
    EXPECT_EQ(buttons, 4);
    // The invisible drag area is not drawn.
    for (auto& item : list.ui) {
        if (auto* rect = std::get_if<gfx::UiRect>(&item)) {
            EXPECT_GT(rect->colour.a, 0.0f);
        }
    }
}

TEST(SceneView, LowQualityDrawsNoShadowsAndInactiveObjectsAreLeftOut) {
    registerAllComponents();
    Engine engine;
    auto r = loadSceneFile(gameDataFolder() / "scenes" / "Test Ground.json", "Test Ground");
    Scene& s = engine.setScene(std::move(r.scene));
    FakeResources res;
    gfx::RenderList high, low;
    buildRenderList(s, {1280, 720}, res, high);
    setQualityLevel(QualityLevel::Low);
    s.find("Crates")->SetActive(false);
    buildRenderList(s, {1280, 720}, res, low);
    setQualityLevel(QualityLevel::High);
    EXPECT_TRUE(high.sun.shadows);
    EXPECT_FALSE(low.sun.shadows);
    EXPECT_EQ(high.items.size() - low.items.size(), 16u);
}

}  // namespace
}  // namespace ts
