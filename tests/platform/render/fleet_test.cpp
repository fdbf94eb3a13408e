// The shipped fleet (data/templates/vehicles.json): every play vehicle drives and turns on its own
// wheel layout and tuning, its look is built around its wheels, the garage holds the eight records
// in order with a camera that frames each vehicle, and the city follows whichever vehicle is chosen.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <set>

#include "app/components.h"
#include "level/game_manager.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/prefs/prefs.h"
#include "platform/render/camera.h"
#include "platform/render/scene_view.h"
#include "platform/render/vehicle_model.h"
#include "platform/ui/ui.h"
#include "progress/vehicle_data.h"

namespace ts {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kPi = std::numbers::pi_v<float>;

struct Entry {
    const char* id;  // local id in the fleets
    const char* name;
};

const Entry kFleet[] = {
    {"hatchback", "Hatchback"}, {"sedan", "Sedan"}, {"pickup", "Pickup"}, {"van", "Van"},
    {"sports", "Sports Coupe"}, {"suv", "SUV"},     {"bus", "City Bus"},  {"bike", "Motorbike"}};

// A flat yard with one of the fleets; the damage images the play vehicles name are plain objects.
Scene& yard(Engine& engine, const char* fleet) {
    registerAllComponents();
    const std::string text = std::string(R"({"include": ["vehicles"], "objects": [
        {"name": "Ground", "position": [0, -0.5, 0], "scale": [400, 1, 400], "components": [{"type": "BoxCollider"}]},
        {"name": "D0", "id": "dmgSpare"}, {"name": "D1", "id": "dmg1"}, {"name": "D2", "id": "dmg2"},
        {"name": "D3", "id": "dmg3"},
        {"template": ")") + fleet +
                             R"(", "id": "fleet"}]})";
    auto r = loadSceneText(text, "yard.json", "Yard");
    EXPECT_TRUE(r.errors.empty()) << r.message();
    return engine.setScene(std::move(r.scene));
}

// A vehicle of the fleet in `yard`, found by its name under the fleet's root.
SceneObject& vehicle(Scene& s, const Entry& e) {
    SceneObject* root = s.find("/Vehicles") ? s.find("/Vehicles") : s.find("/Garage Fleet");
    SceneObject* o = root ? root->find(e.name) : nullptr;
    EXPECT_NE(o, nullptr) << e.name;
    return *o;
}

float heading(const SceneObject& o) {
    const glm::vec3 f = o.forward();
    return std::atan2(f.x, f.z);
}

class PlayFleet : public ::testing::TestWithParam<Entry> {};

// Full throttle goes straight ahead; a slow circle on full left lock has the radius its wheelbase and
// steering angle give it, and the tyres follow the simulated wheels.
TEST_P(PlayFleet, DrivesForwardAndTurnsTheCircleItsWheelsGive) {
    Engine engine;
    Scene& s = yard(engine, "Play Fleet");
    SceneObject& car = vehicle(s, GetParam());
    EXPECT_FALSE(car.activeSelf());  // the game manager shows the chosen one
    car.SetActive(true);
    engine.frame(kFrame);
    auto* vc = car.GetComponent<VehicleController>();
    ASSERT_TRUE(vc && vc->sim());

    VehicleInput gas;
    gas.throttle = 1.0f;
    vc->setInputOverride(gas);
    engine.runFrames(180, kFrame);
    EXPECT_GT(vc->speedKmh(), 12.0f);
    EXPECT_GT(car.position().z, 4.0f);
    EXPECT_LT(std::abs(car.position().x), 0.3f);
    EXPECT_LT(std::abs(heading(car)), 0.05f);

    VehicleInput stop;
    stop.brake = 1.0f;
    vc->setInputOverride(stop);
    engine.runFrames(240, kFrame);
    EXPECT_NEAR(vc->speedKmh(), 0.0f, 0.5f);

    // A circle at walking pace on full left lock (left is +X).
    VehicleInput turn;
    turn.throttle = 0.05f;
    turn.steer = -1.0f;
    vc->setInputOverride(turn);
    engine.runFrames(60, kFrame);
    glm::vec2 lo(1e9f), hi(-1e9f);
    float turned = 0.0f, steer = 0.0f, last = heading(car);
    int samples = 0;
    const VehicleParams& p = vc->sim()->params();
    for (int i = 0; i < 60 * 80 && turned < 2.0f * kPi; ++i) {
        engine.frame(kFrame);
        const float h = heading(car);
        turned += std::remainder(h - last, 2.0f * kPi);
        last = h;
        lo = glm::min(lo, glm::vec2(car.position().x, car.position().z));
        hi = glm::max(hi, glm::vec2(car.position().x, car.position().z));
        for (int w = 0; w < vc->sim()->wheelCount(); ++w)
            if (p.wheels[static_cast<size_t>(w)].steered) {
                steer += std::abs(vc->sim()->wheelSteerDeg(w));
                ++samples;
            }
    }
    ASSERT_GE(turned, 2.0f * kPi) << "did not come round";
    // The circle the origin rides on, from the mean steering angle and the wheel layout.
    float front = 0.0f, rear = 1e9f;
    int steered = 0;
    for (const WheelParams& w : p.wheels) {
        if (w.steered)
            front += w.position.z, ++steered;
        else
            rear = std::min(rear, w.position.z);
    }
    const float wheelbase = front / static_cast<float>(steered) - rear;
    const float axleRadius = wheelbase / std::tan(glm::radians(steer / static_cast<float>(samples)));
    const float expected = std::hypot(axleRadius, rear);
    const float radius = 0.25f * ((hi.x - lo.x) + (hi.y - lo.y));
    EXPECT_NEAR(radius, expected, 0.2f * expected);

    // Each shown tyre sits on its simulated wheel, steered and spun with it.
    int tyres = 0;
    for (size_t w = 0; w < vc->wheels().size(); ++w) {
        SceneObject* tyre = vc->wheels()[w]->model.get();
        if (!tyre) continue;
        ++tyres;
        const Pose pose = vc->sim()->wheelPose(static_cast<int>(w));
        EXPECT_LT(glm::length(tyre->position() - pose.position), 1e-3f);
        EXPECT_GT(std::abs(glm::dot(tyre->rotation(), pose.rotation)), 0.9999f);
        // Steered tyres point their axle off the body's, the others keep it square.
        const float axleTurn = glm::degrees(std::acos(
            std::clamp(std::abs(glm::dot(glm::normalize(glm::vec2(tyre->right().x, tyre->right().z)),
                                         glm::normalize(glm::vec2(car.right().x, car.right().z)))),
                       0.0f, 1.0f)));
        if (p.wheels[w].steered)
            EXPECT_GT(axleTurn, 10.0f);
        else
            EXPECT_LT(axleTurn, 1.0f);
    }
    EXPECT_EQ(tyres, GetParam().id == std::string("bike") ? 2 : 4);
}

INSTANTIATE_TEST_SUITE_P(Fleet, PlayFleet, ::testing::ValuesIn(kFleet),
                         [](const auto& info) { return std::string(info.param.id); });

// The size of the circle each vehicle needs at full lock, from standing.
float turningDiameter(const Entry& e) {
    Engine engine;
    Scene& s = yard(engine, "Play Fleet");
    SceneObject& car = vehicle(s, e);
    car.SetActive(true);
    engine.frame(kFrame);
    auto* vc = car.GetComponent<VehicleController>();
    VehicleInput turn;
    turn.throttle = 0.05f;
    turn.steer = 1.0f;
    vc->setInputOverride(turn);
    float most = 0.0f;
    const glm::vec3 start = car.position();
    for (int i = 0; i < 60 * 60; ++i) {
        engine.frame(kFrame);
        most = std::max(most, glm::length(car.position() - start));
    }
    return most;
}

TEST(PlayFleet, TheBusNeedsFarMoreRoomToTurnThanTheHatchbackAndTheBikeLeast) {
    const float hatch = turningDiameter(kFleet[0]), bus = turningDiameter(kFleet[6]),
                bike = turningDiameter(kFleet[7]);
    EXPECT_GT(bus, 1.8f * hatch);
    EXPECT_LT(bike, hatch);
}

// The look is built once, around the vehicle's own wheels; a copy keeps its own single set.
TEST(VehicleModel, BuildsItsPartsAroundItsWheelsAndACopyKeepsOneSetOfItsOwn) {
    Engine engine;
    Scene& s = yard(engine, "Play Fleet");
    for (const Entry& e : kFleet) {
        SCOPED_TRACE(e.name);
        SceneObject& car = vehicle(s, e);
        car.SetActive(true);
        auto* model = car.GetComponent<VehicleModel>();
        ASSERT_NE(model, nullptr);
        SceneObject* parts = car.find("Model");
        ASSERT_NE(parts, nullptr);
        std::vector<MeshKind> kinds;
        for (auto* m : parts->GetComponentsInChildren<MeshRenderer>()) kinds.push_back(m->mesh);
        EXPECT_EQ(kinds,
                  (std::vector<MeshKind>{MeshKind::VehicleBody, MeshKind::VehicleGlass, MeshKind::VehicleTrim,
                                         MeshKind::VehicleLamps, MeshKind::VehicleTailLamps}));
        float front = -1e9f, rear = 1e9f;
        for (WheelCollider* w : car.GetComponentsInChildren<WheelCollider>()) {
            front = std::max(front, w->object().localPosition().z);
            rear = std::min(rear, w->object().localPosition().z);
        }
        EXPECT_NEAR(model->shape().frontAxle, front, 1e-5f);
        EXPECT_NEAR(model->shape().rearAxle, rear, 1e-5f);
        EXPECT_EQ(model->partShape(MeshKind::VehicleGlass).shape, gfx::Shape::VehicleGlass);
        EXPECT_EQ(model->partShape(MeshKind::VehicleGlass).vehicle, model->shape());
        car.SetActive(false);
    }
    SceneObject& bike = vehicle(s, kFleet[7]);
    bike.SetActive(true);
    SceneObject& copy = s.instantiate(bike);
    engine.frame(kFrame);
    int models = 0;
    for (SceneObject* c : copy.children()) models += c->name() == "Model";
    EXPECT_EQ(models, 1);
    const auto wheels = copy.GetComponentsInChildren<WheelCollider>();
    ASSERT_EQ(wheels.size(), 4u);
    for (size_t i = 0; i < wheels.size(); ++i) {
        SceneObject* tyre = wheels[i]->model.get();
        // The outriggers that hold the bike up show nothing.
        if (i >= 2) {
            EXPECT_EQ(tyre, nullptr);
            continue;
        }
        ASSERT_NE(tyre, nullptr);
        EXPECT_EQ(tyre->parent(), &wheels[i]->object());
        EXPECT_EQ(tyre->childCount(), 0);
        EXPECT_EQ(wheels[i]->object().childCount(), 1);
    }
}

struct Resources : RenderResources {
    std::vector<gfx::MeshShape> shapes;
    gfx::MeshId mesh(const gfx::MeshShape& shape) override {
        shapes.push_back(shape);
        return static_cast<gfx::MeshId>(shapes.size());
    }
    gfx::TextureId texture(const std::string& name) override { return name == "bike_gold.png" ? 5 : 1; }
    gfx::FontId font(bool) override { return 1; }
};

// The garage's bike dresser names the bike's paint, trim and glass; the texture it gives them is what
// those parts of the bike draw with.
TEST(PlayFleet, TheBikeDresserTexturesTheBikesPaintTrimAndGlass) {
    registerAllComponents();
    installPrefs(PreferenceStore::openInMemory());
    prefs().setInt("Vehicle", 8);
    Engine engine;
    auto r = loadSceneText(R"({"include": ["vehicles"], "objects": [
        {"name": "D0", "id": "dmgSpare"}, {"name": "D1", "id": "dmg1"}, {"name": "D2", "id": "dmg2"},
        {"name": "D3", "id": "dmg3"},
        {"name": "Dresser", "components": [{"type": "SetBikeTextures", "mat1": "Bike Paint", "mat2": "Bike Trim",
          "mat3": "Bike Glass", "textures": ["", "", "", "", "", "", "", "bike_gold.png"]}]},
        {"template": "Play Fleet", "id": "fleet", "overrides": {"Motorbike": {"active": true}}}]})",
                           "yard.json", "Yard");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    Scene& s = engine.setScene(std::move(r.scene));
    engine.frame(kFrame);
    Resources res;
    gfx::RenderList list;
    buildRenderList(s, {1280, 720}, res, list);
    int textured = 0;
    for (const gfx::DrawItem& item : list.items) {
        const gfx::Shape shape = res.shapes[item.mesh - 1].shape;
        const bool dressed = shape == gfx::Shape::VehicleBody || shape == gfx::Shape::VehicleTrim ||
                             shape == gfx::Shape::VehicleGlass;
        EXPECT_EQ(item.material.texture == 5, dressed);
        textured += dressed;
    }
    EXPECT_EQ(textured, 3);
    installPrefs(nullptr);
}

// Whether all eight corners of a box lie in a camera's view at an aspect (width / height).
bool inView(const SceneObject& cam, float fovY, float aspect, glm::vec3 lo, glm::vec3 hi) {
    const float ty = std::tan(glm::radians(fovY) * 0.5f), tx = ty * aspect;
    for (int c = 0; c < 8; ++c) {
        const glm::vec3 p(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z);
        const glm::vec3 d = glm::inverse(cam.rotation()) * (p - cam.position());
        if (d.z <= 0.1f || std::abs(d.x) > tx * d.z || std::abs(d.y) > ty * d.z) return false;
    }
    return true;
}

TEST(GarageFleet, HoldsTheEightRecordsInGarageOrderEachFramedByItsCamera) {
    Engine engine;
    Scene& s = yard(engine, "Garage Fleet");
    SceneObject* root = s.find("/Garage Fleet");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->childCount(), 8);  // the vehicles parent holds the vehicles and nothing else
    int lastPrice = -1;
    std::set<std::array<float, 3>> shown;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(kFleet[i].name);
        SceneObject& car = *root->child(i);
        EXPECT_EQ(car.activeSelf(), i == 0);  // the garage shows one at a time
        car.SetActive(true);
        auto* data = car.GetComponent<VehicleData>();
        ASSERT_TRUE(data && data->info);
        const VehicleInfo& r = *data->info;
        EXPECT_EQ(r.VehicleName, kFleet[i].name);
        EXPECT_EQ(r.VehicleLocked, i > 0);
        EXPECT_GT(r.Price, lastPrice);
        EXPECT_EQ(r.Price == 0, i == 0);
        lastPrice = r.Price;
        EXPECT_GT(r.UpgradePrice, 0);
        EXPECT_EQ(r.UpgradeNo, 0);
        for (float v : {r.AccelerationValue, r.TopSpeedValue, r.BrakingValue, r.DownforceValue,
                        r.SuspentionValue, r.HandlingValue}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 100.0f);
        }
        shown.insert({r.AccelerationValue, r.TopSpeedValue, r.BrakingValue});
        ASSERT_NE(data->bodyMaterial, nullptr);
        EXPECT_EQ(data->bodyMaterial,
                  car.GetComponent<VehicleModel>()->bodyMaterial);  // the garage paints it
        // Its camera sees all of it, in a wide window and in a phone held upright.
        const glm::vec3 size = car.GetComponent<VehicleModel>()->size;
        SceneObject* cam = car.find("Garage Camera");
        ASSERT_TRUE(cam && cam->GetComponent<Camera>());
        const float fov = cam->GetComponent<Camera>()->fieldOfView;
        const glm::vec3 lo(-size.x * 0.5f, 0.0f, -size.z * 0.5f), hi(size.x * 0.5f, size.y, size.z * 0.5f);
        EXPECT_TRUE(inView(*cam, fov, 16.0f / 9.0f, lo, hi));
        EXPECT_TRUE(inView(*cam, fov, 9.0f / 16.0f, lo, hi));
        // And it is not a speck: the vehicle spans a good part of the upright window's width.
        EXPECT_FALSE(inView(*cam, fov, 9.0f / 16.0f * 0.6f, lo, hi));
        car.SetActive(false);
    }
    EXPECT_EQ(shown.size(), 8u);  // no two vehicles rate alike
}

struct City : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
        engine.setSceneSource(&source);
    }
    void TearDown() override { installPrefs(nullptr); }
    JsonSceneSource source{gameDataFolder() / "scenes"};
    Engine engine;
};

// The city shows the stored vehicle and nothing else, and the cameras, the gear button and the
// player's keys all go to it.
TEST_F(City, TheChosenVehicleIsShownFollowedAndDriven) {
    prefs().setInt("Vehicle", 7);
    prefs().setInt("Level", 2);
    auto r = loadSceneFile(source.pathOf("Game Play City"), "Game Play City");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    Scene& s = engine.setScene(std::move(r.scene));
    GameManager* gm = GameManager::Instance();
    ASSERT_EQ(gm->Vehicles.size(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(gm->Vehicles[i]->name(), kFleet[i].name);
    SceneObject* bus = gm->vehicle.get();
    ASSERT_EQ(bus, gm->Vehicles[6].get());
    for (int i = 0; i < 60 * 4 && !(gm->StartPanel && gm->StartPanel->activeInHierarchy()); ++i)
        engine.frame(kFrame);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(gm->Vehicles[i]->activeSelf(), i == 6);

    auto* manager = s.manager<VehicleSceneManager>();
    auto* chase = s.findComponent<ChaseCamera>();
    ASSERT_TRUE(manager && chase);
    EXPECT_EQ(manager->playerVehicle.get(), bus->GetComponent<VehicleController>());
    EXPECT_EQ(chase->target.get(), bus);
    // Backed off for the bus's length, so the camera stays behind it.
    EXPECT_GT(chase->distance, 7.5f + 3.0f);
    engine.runFrames(30, kFrame);
    const glm::vec3 behind = bus->inverseTransformPoint(chase->object().position());
    EXPECT_LT(behind.z, -5.5f);

    std::string why;
    auto tap = [&](const char* name) {
        auto at = s.system<UiSystem>().clickPoint(name, engine.input().screenSize(), &why);
        ASSERT_TRUE(at) << name << ": " << why;
        engine.input().pointer({PointerEvent::Down, 0, *at});
        engine.input().pointer({PointerEvent::Up, 0, *at});
        engine.frame(kFrame);
    };
    tap("Start Button");
    auto* vc = bus->GetComponent<VehicleController>();
    tap("Gear");
    EXPECT_EQ(vc->gear(), Gear::Reverse);
    tap("Gear");
    EXPECT_EQ(vc->gear(), Gear::Drive);
    const glm::vec3 at = bus->position();
    engine.input().keyDown(Key::Up);
    engine.runFrames(90, kFrame);
    EXPECT_GT(vc->speedKmh(), 3.0f);
    EXPECT_GT(glm::length(bus->position() - at), 1.0f);
}

}  // namespace
}  // namespace ts
