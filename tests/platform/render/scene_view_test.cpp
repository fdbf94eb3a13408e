// The scene as the renderer sees it, built headless with fake GPU resources.
#include <gtest/gtest.h>

#include "support/scene_test.h"

#include <algorithm>
#include <functional>
#include <map>

#include "app/components.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/bodies.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/render/drawables.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/rear_view.h"
#include "platform/render/scene_view.h"
#include "platform/ui/ui.h"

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
    bool drawsViews = true;  // false: as headless, nothing can draw a camera's view
    gfx::TextureId viewTarget(int index) override { return drawsViews ? 100 + index : 0; }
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

Scene& uiScene(Engine& engine, const std::string& objects) {
    registerAllComponents();
    return test::runObjects(engine, objects, "ui.json", "UI");
}

template <class T>
std::vector<const T*> itemsOf(const gfx::RenderList& l) {
    std::vector<const T*> out;
    for (auto& item : l.ui)
        if (auto* x = std::get_if<T>(&item)) out.push_back(x);
    return out;
}

// A turned or scaled element draws the quad the layout places and hit-tests: each corner of its
// local rect, mapped to the canvas and on to window pixels. An upright one keeps the layout's bounds.
TEST(SceneView, UiQuadsHaveTheCornersTheirLayoutGivesThem) {
    struct Case {
        const char* name;
        const char* parentRotation;
        const char* rotation;
        const char* scale;
    };
    for (const Case& c : {Case{"turned 30", "[0, 0, 0]", "[0, 0, 30]", "[1, 1, 1]"},
                          Case{"turned back", "[0, 0, -50]", "[0, 0, 30]", "[1.5, 0.5, 1]"},
                          Case{"a quarter turn", "[0, 0, 0]", "[0, 0, 90]", "[2, 1, 1]"},
                          Case{"upright, scaled", "[0, 0, 0]", "[0, 0, 0]", "[1.25, 0.8, 1]"}}) {
        SCOPED_TRACE(c.name);
        Engine engine;
        Scene& s = uiScene(engine, std::string(R"({"name": "Canvas", "components": [{"type": "Canvas",
            "referenceResolution": [1920, 1080]}], "children": [{"name": "Holder", "rotation": )") +
                                       c.parentRotation + R"(, "position": [-300, 100, 0],
            "components": [{"type": "RectTransform", "sizeDelta": [600, 400]}], "children": [
            {"name": "Wheel", "position": [40, -20, 0], "rotation": )" +
                                       c.rotation + R"(, "scale": )" + c.scale + R"(, "components": [
              {"type": "RectTransform", "sizeDelta": [300, 120], "pivot": [0.3, 0.6]},
              {"type": "Image", "cornerRadius": 10}], "children": [
              {"name": "Caption", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
                "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Text", "text": "Hi"}]}]}]}]})");
        const glm::vec2 screen(1280, 720);
        FakeResources res;
        gfx::RenderList list;
        buildRenderList(s, screen, res, list);
        auto rects = itemsOf<gfx::UiRect>(list);
        auto labels = itemsOf<gfx::UiText>(list);
        ASSERT_EQ(rects.size(), 1u);
        ASSERT_EQ(labels.size(), 1u);
        const auto placed = s.system<UiSystem>().placementOf(*s.find("Wheel"), screen);
        ASSERT_TRUE(placed);
        const Rect& l = placed->localRect;
        const glm::vec2 local[4] = {{l.min.x, l.max.y}, l.max, {l.max.x, l.min.y}, l.min};
        const auto drawn = gfx::corners(*rects[0]);
        for (int k = 0; k < 4; ++k) {
            const glm::vec2 canvas(placed->toCanvas * glm::vec3(local[k], 1.0f));
            const glm::vec2 pixel(canvas.x * placed->scale, screen.y - canvas.y * placed->scale);
            EXPECT_NEAR(drawn[k].x, pixel.x, 1e-3f) << "corner " << k;
            EXPECT_NEAR(drawn[k].y, pixel.y, 1e-3f) << "corner " << k;
        }
        // The caption fills the element, so it is laid out in the same turned box.
        EXPECT_NEAR(glm::distance(labels[0]->position, rects[0]->position), 0.0f, 1e-3f);
        EXPECT_NEAR(glm::distance(labels[0]->axisX, rects[0]->axisX), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::distance(labels[0]->axisY, rects[0]->axisY), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::distance(labels[0]->size, rects[0]->size), 0.0f, 1e-3f);
        // Its centre is where a tap hits it.
        const glm::vec2 centre = (drawn[0] + drawn[2]) * 0.5f;
        EXPECT_EQ(s.system<UiSystem>().hitTest(centre, screen), s.find("Wheel"));
        if (std::string(c.name) == "upright, scaled") {
            EXPECT_EQ(rects[0]->position, placed->screenRect.min);
            EXPECT_EQ(rects[0]->size, placed->screenRect.size());
            EXPECT_EQ(rects[0]->axisX, glm::vec2(1, 0));
            EXPECT_EQ(rects[0]->axisY, glm::vec2(0, 1));
        }
    }
}

const char* kRearViewScene = R"(
    {"name": "Main Camera", "position": [0, 2, -8], "components": [{"type": "Camera"}]},
    {"name": "Rear Camera", "id": "rear", "position": [0, 3, 4], "rotation": [0, 180, 0],
     "components": [{"type": "Camera", "depth": 5, "fieldOfView": 36, "offscreen": true}]},
    {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1920, 1080]}], "children": [
      {"name": "Big", "components": [{"type": "RectTransform", "sizeDelta": [1200, 300]},
        {"type": "CameraImage", "camera": "rear", "cornerRadius": 12}]},
      {"name": "Small", "position": [0, -400, 0], "components": [{"type": "RectTransform", "sizeDelta": [300, 120]},
        {"type": "CameraImage", "camera": "rear", "mirrored": true}]}]})";

// However many images show a camera, its view is drawn once a frame, at the first one's pixel size
// capped in width; each image shows that texture upright (its rows run bottom-up), the mirrored one
// with left and right swapped. The offscreen camera never becomes the main view.
TEST(SceneView, ACameraImageShowsItsCamerasViewDrawnOnceAFrame) {
    Engine engine;
    Scene& s = uiScene(engine, kRearViewScene);
    FakeResources res;
    gfx::RenderList list;
    buildRenderList(s, {1280, 720}, res, list);
    ASSERT_EQ(list.views.size(), 1u);
    const gfx::CameraView& v = list.views[0];
    EXPECT_EQ(v.target, 100u);
    EXPECT_EQ(v.width, 512);  // 1200 reference pixels are 800 at 720p
    EXPECT_EQ(v.height, 128);
    EXPECT_NEAR(glm::distance(v.camera.position, glm::vec3(0, 3, 4)), 0.0f, 1e-5f);
    EXPECT_LT(v.camera.target.z, v.camera.position.z);  // it looks back
    EXPECT_NEAR(v.camera.fovYDegrees, 36.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(list.camera.position, glm::vec3(0, 2, -8)), 0.0f, 1e-5f);

    auto rects = itemsOf<gfx::UiRect>(list);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0]->texture, 100u);
    EXPECT_EQ(rects[1]->texture, 100u);
    EXPECT_EQ(rects[0]->uv, glm::vec4(0, 1, 1, 0));
    EXPECT_EQ(rects[1]->uv, glm::vec4(1, 1, 0, 0));
    EXPECT_NEAR(rects[0]->size.x, 800.0f, 1e-3f);
    EXPECT_NEAR(rects[0]->cornerRadius, 8.0f, 1e-3f);

    // Without its main camera the scene has none rather than the offscreen one.
    s.find("Main Camera")->SetActive(false);
    EXPECT_EQ(Camera::current(s), nullptr);
}

// A warm-up list holds what is hidden too: a hidden panel's camera view at the size it will have, its
// quads shrunk to nothing.
TEST(SceneView, AWarmUpListHoldsHiddenUiAtItsSizesDrawnToNothing) {
    Engine engine;
    Scene& s = uiScene(engine, kRearViewScene);
    s.find("Big")->SetActive(false);
    s.find("Small")->SetActive(false);
    FakeResources res;
    gfx::RenderList shown, warm;
    buildRenderList(s, {1280, 720}, res, shown);
    EXPECT_TRUE(shown.views.empty());
    EXPECT_TRUE(shown.ui.empty());
    buildWarmUpList(s, {1280, 720}, res, warm);
    ASSERT_EQ(warm.views.size(), 1u);
    EXPECT_EQ(warm.views[0].width, 512);
    EXPECT_EQ(warm.views[0].height, 128);
    const auto rects = itemsOf<gfx::UiRect>(warm);
    ASSERT_EQ(rects.size(), 2u);
    for (const gfx::UiRect* r : rects) {
        EXPECT_EQ(r->texture, 100u);
        EXPECT_EQ(r->axisX, glm::vec2(0.0f));
        EXPECT_EQ(r->axisY, glm::vec2(0.0f));
    }
}

TEST(SceneView, AWarmUpListHoldsEachKindOfHiddenMeshOnceDrawnToNothing) {
    registerAllComponents();
    Engine engine;
    auto r = loadSceneFile(gameDataFolder() / "scenes" / "Test Ground.json", "Test Ground");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    Scene& g = engine.setScene(std::move(r.scene));
    FakeResources res;
    gfx::RenderList shown, warm;
    g.find("Crates")->SetActive(false);  // sixteen crates of one kind
    buildRenderList(g, {1280, 720}, res, shown);
    buildWarmUpList(g, {1280, 720}, res, warm);
    ASSERT_EQ(warm.items.size(), shown.items.size() + 1);
    // The shown ones keep their places, in the same order, and the crates come once, nowhere.
    std::vector<glm::mat4> placed;
    int nowhere = 0;
    for (const gfx::DrawItem& item : warm.items) {
        if (item.transform == glm::mat4(0.0f))
            ++nowhere;
        else
            placed.push_back(item.transform);
    }
    EXPECT_EQ(nowhere, 1);
    ASSERT_EQ(placed.size(), shown.items.size());
    for (std::size_t k = 0; k < placed.size(); ++k) EXPECT_EQ(placed[k], shown.items[k].transform);
    // Particles that start later have stand-ins, blended and added, covering nothing.
    ASSERT_GE(warm.sprites.size(), 2u);
    EXPECT_FALSE(warm.sprites[warm.sprites.size() - 2].additive);
    EXPECT_TRUE(warm.sprites.back().additive);
    EXPECT_EQ(warm.sprites.back().size, glm::vec2(0.0f));
}

// Headless there is nothing to draw a view into: no view is asked for and the images show nothing;
// a disabled camera shows nothing either.
TEST(SceneView, ACameraImageWithoutAViewToShowDrawsNothing) {
    Engine engine;
    Scene& s = uiScene(engine, kRearViewScene);
    FakeResources headless;
    headless.drawsViews = false;
    gfx::RenderList list;
    buildRenderList(s, {1280, 720}, headless, list);
    EXPECT_TRUE(list.views.empty());
    EXPECT_TRUE(list.ui.empty());

    FakeResources res;
    s.find("Rear Camera")->GetComponent<Camera>()->setEnabled(false);
    buildRenderList(s, {1280, 720}, res, list);
    EXPECT_TRUE(list.views.empty());
    EXPECT_TRUE(list.ui.empty());
}

void expectNear(glm::vec3 got, glm::vec3 want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

// Each collider's overlay is the shape the physics world builds for it: sizes scaled by the
// parent's stretch, the centre offset scaled and turned with it.
TEST(ColliderView, EachColliderShowsItsWorldShape) {
    registerAllComponents();
    Engine engine;
    Scene& s = test::runObjects(engine, "", "colliders.json", "Colliders");
    SceneObject& rig = s.createObject("Rig");
    rig.setPosition({10, 0, -4});
    const glm::quat turn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));  // +X to -Z
    rig.setRotation(turn);
    rig.setLocalScale({2, 3, 1});
    const glm::vec3 at(10, 0, -6);  // a child at local (1, 0, 0)

    struct Case {
        const char* name;
        std::function<void(SceneObject&)> add;
        gfx::ColliderShape shape;
        glm::vec3 centre, size;
        bool trigger;
    };
    const Case cases[] = {
        {"box",
         [](SceneObject& o) {
             auto& c = o.AddComponent<BoxCollider>();
             c.size = {1, 2, 0.5f};
             c.center = {0, 0.5f, 0};
         },
         gfx::ColliderShape::Box,
         at + glm::vec3(0, 1.5f, 0),
         {2, 6, 0.5f},
         false},
        {"trigger box",
         [](SceneObject& o) {
             auto& c = o.AddComponent<BoxCollider>();
             c.isTrigger = true;
             c.center = {0.25f, 0, 0};
         },
         gfx::ColliderShape::Box,
         at + glm::vec3(0, 0, -0.5f),
         {2, 3, 1},
         true},
        {"sphere",
         [](SceneObject& o) {
             o.AddComponent<SphereCollider>().center = {0.5f, 0, 0};
         },
         gfx::ColliderShape::Sphere, at + glm::vec3(0, 0, -1), glm::vec3(1.5f), false},
        {"capsule",
         [](SceneObject& o) {
             auto& c = o.AddComponent<CapsuleCollider>();
             c.radius = 0.25f;
             c.height = 1;
         },
         gfx::ColliderShape::Capsule,
         at,
         {0.5f, 3, 0.5f},
         false},
        // Shorter than its two caps: the physics keeps the caps, so does the overlay.
        {"squat capsule",
         [](SceneObject& o) {
             auto& c = o.AddComponent<CapsuleCollider>();
             c.radius = 0.5f;
             c.height = 0.5f;
         },
         gfx::ColliderShape::Capsule,
         at,
         {1, 2, 1},
         false},
    };
    for (const Case& c : cases) {
        SceneObject& o = s.createObject(c.name, &rig);
        o.setLocalPosition({1, 0, 0});
        c.add(o);
    }
    // What is not solid now shows nothing.
    SceneObject& off = s.createObject("inactive", &rig);
    off.AddComponent<BoxCollider>();
    off.SetActive(false);
    s.createObject("disabled", &rig).AddComponent<SphereCollider>().setEnabled(false);

    gfx::RenderList list;
    addColliderOverlays(s, list);
    ASSERT_EQ(list.colliders.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const gfx::ColliderOverlay& v = list.colliders[i];
        EXPECT_EQ(v.shape, cases[i].shape);
        expectNear(v.centre, cases[i].centre);
        expectNear(v.size, cases[i].size);
        EXPECT_EQ(v.trigger, cases[i].trigger);
        EXPECT_NEAR(std::abs(glm::dot(v.rotation, turn)), 1.0f, 1e-5f);
    }
}

TEST(ColliderView, MeshCollidersShowTheirTrianglesAndWheelsTheirTyres) {
    registerAllComponents();
    Engine engine;
    Scene& s = test::runObjects(engine, "", "colliders.json", "Colliders");
    SceneObject& ramp = s.createObject("Ramp");
    ramp.setPosition({0, 1, 0});
    ramp.setLocalScale({2, 2, 2});
    auto& mesh = ramp.AddComponent<MeshCollider>();
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    mesh.triangles = {0, 1, 2, 0, 1, 7};  // the second names a vertex that is not there
    SceneObject& car = s.createObject("Car");
    car.setPosition({5, 0, 0});
    car.AddComponent<VehicleController>().tuning.wheelRadius = 0.36f;
    SceneObject& front = s.createObject("Front Wheel", &car);
    front.setLocalPosition({0.8f, 0.3f, 1.3f});
    front.AddComponent<WheelCollider>();
    SceneObject& rear = s.createObject("Rear Wheel", &car);
    rear.AddComponent<WheelCollider>().radius = 0.5f;

    gfx::RenderList list;
    addColliderOverlays(s, list);
    ASSERT_EQ(list.colliders.size(), 3u);
    const gfx::ColliderOverlay& m = list.colliders[0];
    EXPECT_EQ(m.shape, gfx::ColliderShape::Mesh);
    ASSERT_EQ(m.triangles.size(), 3u);
    expectNear(m.triangles[1], {2, 1, 0});
    expectNear(m.triangles[2], {0, 1, 2});
    EXPECT_EQ(list.colliders[1].shape, gfx::ColliderShape::Wheel);
    expectNear(list.colliders[1].centre, {5.8f, 0.3f, 1.3f});
    EXPECT_FLOAT_EQ(list.colliders[1].size.x, 0.36f);  // the vehicle's wheel radius
    EXPECT_FLOAT_EQ(list.colliders[2].size.x, 0.5f);   // its own
}

// Lamps at night: the nearest few to the camera target, nearest first; by day only those that
// shine all day.
TEST(SceneView, LampsLightTheNightNearestTheCameraTargetFirst) {
    registerAllComponents();
    Engine engine;
    Scene& s = test::runObjects(engine, "", "lamps.json", "Lamps");
    SceneObject& cam = s.createObject("Camera");
    cam.AddComponent<Camera>();
    lookAt(cam, {0, 0, 10});  // the target is a metre ahead, on the +Z axis
    Environment& env = s.createObject("Environment").AddComponent<Environment>();
    env.sky = SkyKind::Night;
    // Twelve lamps along +X, listed farthest first, and one switched off right by the target.
    for (int i = 12; i >= 1; --i) {
        SceneObject& o = s.createObject("Lamp " + std::to_string(i));
        o.setPosition({float(i), 6, 1});
        auto& l = o.AddComponent<LampLight>();
        l.nightOnly = i != 11;
        l.range = float(i);
    }
    s.createObject("Off").AddComponent<LampLight>().setEnabled(false);

    FakeResources res;
    gfx::RenderList night;
    buildRenderList(s, {1280, 720}, res, night);
    ASSERT_EQ(night.lights.size(), std::size_t(gfx::kMaxPointLights));
    for (int i = 0; i < gfx::kMaxPointLights; ++i) {
        EXPECT_EQ(night.lights[std::size_t(i)].position, glm::vec3(float(i + 1), 6, 1));
        EXPECT_EQ(night.lights[std::size_t(i)].range, float(i + 1));
    }
    const LampLight defaults;
    EXPECT_EQ(night.lights[0].colour, glm::vec3(defaults.color));
    EXPECT_EQ(night.lights[0].intensity, defaults.intensity);

    gfx::RenderList day;
    env.sky = SkyKind::Day;
    buildRenderList(s, {1280, 720}, res, day);
    ASSERT_EQ(day.lights.size(), 1u);
    EXPECT_EQ(day.lights[0].position.x, 11.0f);

    // The weather and the city's looks make it night by the skybox they put on the environment.
    auto sky = std::make_shared<Material>();
    sky->mainTexture = "night";
    env.skybox = sky;
    gfx::RenderList byWeather, warm;
    buildRenderList(s, {1280, 720}, res, byWeather);
    EXPECT_EQ(byWeather.lights.size(), std::size_t(gfx::kMaxPointLights));
    // A warm-up lists the lamps a frame would, so the lamp-lit shaders exist by the first frame.
    buildWarmUpList(s, {1280, 720}, res, warm);
    EXPECT_EQ(warm.lights.size(), byWeather.lights.size());
}

// Under a night sky the sun shines as a faint cool moon and the ambient light dims, so the lamps
// carry the street; by day the scene's own light is used as it stands.
TEST(SceneView, TheNightDimsTheSunToMoonlight) {
    registerAllComponents();
    Engine engine;
    Scene& s = test::runObjects(engine, "", "moon.json", "Moon");
    Light& sun = s.createObject("Sun").AddComponent<Light>();
    sun.intensity = 1.5f;
    sun.ambientIntensity = 0.6f;
    Environment& env = s.createObject("Environment").AddComponent<Environment>();
    FakeResources res;
    gfx::RenderList day, night;
    env.sky = SkyKind::Day;
    buildRenderList(s, {1280, 720}, res, day);
    EXPECT_FLOAT_EQ(day.sun.intensity, 1.5f);
    EXPECT_FLOAT_EQ(day.sun.ambientIntensity, 0.6f);
    env.sky = SkyKind::Night;
    buildRenderList(s, {1280, 720}, res, night);
    EXPECT_LT(night.sun.intensity, 0.5f * day.sun.intensity);
    EXPECT_GT(night.sun.intensity, 0.0f);
    EXPECT_LT(night.sun.ambientIntensity, day.sun.ambientIntensity);
    EXPECT_GT(night.sun.colour.b, night.sun.colour.r);  // cooler
}

}  // namespace
// Particles move only for a drawn effect: a headless run leaves them untouched, weather that comes
// into view is already falling everywhere in its volume, and more walks in a frame do not step it again.
TEST(SceneView, WeatherIsSimulatedOnlyWhenDrawnAndAppearsFull) {
    Engine engine;
    Scene& s =
        uiScene(engine, R"({"name": "Snow", "components": [{"type": "ParticleSystem", "effect": "Snow"}]},
        {"name": "Sparks", "components": [{"type": "ParticleSystem", "effect": "Sparks", "followCamera": false}]})");
    SceneObject* snowObject = s.find("Snow");
    auto* snow = snowObject->GetComponent<ParticleSystem>();
    auto* sparks = s.find("Sparks")->GetComponent<ParticleSystem>();
    ASSERT_TRUE(snow && snow->emitter() && sparks && sparks->emitter());
    engine.runFrames(120, 1.0f / 60);
    EXPECT_TRUE(snow->emitter()->particles().empty());

    FakeResources res;
    gfx::RenderList list;
    buildRenderList(s, {1280, 720}, res, list);
    ASSERT_EQ(list.particles.size(), 2u);
    EXPECT_GT(list.particles[0].particles.size(), 2000u);
    const std::vector<Particle> before(list.particles[0].particles.begin(),
                                       list.particles[0].particles.end());
    gfx::RenderList again;
    buildRenderList(s, {1280, 720}, res, again);
    ASSERT_EQ(again.particles[0].particles.size(), before.size());
    EXPECT_EQ(again.particles[0].particles[0].position, before[0].position);

    // Half a second on, every flake still there is half a second older and lower.
    engine.runFrames(30, 1.0f / 60);
    buildRenderList(s, {1280, 720}, res, list);
    size_t kept = 0;
    for (const Particle& p : list.particles[0].particles) {
        auto was = std::find_if(before.begin(), before.end(),
                                [&](const Particle& b) { return b.swayPhase == p.swayPhase; });
        if (was == before.end()) continue;
        ++kept;
        EXPECT_NEAR(p.age, was->age + 0.5f, 1e-3f);
        EXPECT_LT(p.position.y, was->position.y - 0.3f);
    }
    EXPECT_GT(kept, before.size() * 3 / 4);

    // Hidden, it costs nothing and keeps nothing; shown again it is full at once.
    snowObject->SetActive(false);
    engine.runFrames(30, 1.0f / 60);
    buildRenderList(s, {1280, 720}, res, list);
    EXPECT_EQ(list.particles.size(), 1u);
    EXPECT_TRUE(snow->emitter()->particles().empty());
    snowObject->SetActive(true);
    buildRenderList(s, {1280, 720}, res, list);
    EXPECT_GT(snow->emitter()->particles().size(), 2000u);
}

// Sparks thrown while nobody drew them age from the moment they were thrown.
TEST(SceneView, SparksThrownUndrawnAgeFromTheirBurst) {
    Engine engine;
    Scene& s = uiScene(
        engine,
        R"({"name": "Sparks", "components": [{"type": "ParticleSystem", "effect": "Sparks", "followCamera": false}]})");
    auto* sparks = s.find("Sparks")->GetComponent<ParticleSystem>();
    ASSERT_TRUE(sparks && sparks->emitter());
    engine.runFrames(120, 1.0f / 60);
    sparks->Burst(40);
    engine.runFrames(12, 1.0f / 60);
    FakeResources res;
    gfx::RenderList list;
    buildRenderList(s, {1280, 720}, res, list);
    ASSERT_EQ(list.particles.size(), 1u);
    ASSERT_FALSE(list.particles[0].particles.empty());
    for (const Particle& p : list.particles[0].particles) EXPECT_NEAR(p.age, 0.2f, 1e-3f);

    sparks->Burst(40);
    engine.runFrames(60, 1.0f / 60);
    buildRenderList(s, {1280, 720}, res, list);
    EXPECT_TRUE(list.particles[0].particles.empty());
}

}  // namespace ts
