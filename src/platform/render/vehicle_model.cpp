/*
 * Builds the visible parts of cars and forklifts as child objects when their components wake, so a
 * scene needs to give little more than sizes, materials and wheel colliders. A car's parts share
 * one set of measurements: measure fills it from the settings and the wheel colliders, and
 * partShape later hands it out with the kind of part asked for. A forklift is put together from
 * scaled boxes instead, with its forks hung under a separate lifter object. Both leave an existing
 * "Model" child and wheels that already have a model alone. Registration at the end ties the
 * fields to their names and the ranges they must keep.
 */
#include "platform/render/vehicle_model.h"

#include <algorithm>

#include "platform/core/scene.h"
#include "platform/data/reflect.h"
#include "platform/physics/bodies.h"
#include "platform/physics/vehicle_controller.h"

namespace ts {
namespace {

// The wheel colliders of this vehicle, in child order (not those of a vehicle carried inside it).
std::vector<WheelCollider*> wheelsOf(const VehicleModel& model) {
    // The nearest VehicleModel at or above a wheel decides whose it is, so a car on a transporter
    // keeps its own wheels. The order matters as well: hiddenWheels counts places in this list.
    std::vector<WheelCollider*> out;
    for (WheelCollider* w : model.object().GetComponentsInChildren<WheelCollider>(true))
        if (w->object().GetComponentInParent<VehicleModel>() == &model) out.push_back(w);
    return out;
}

// The material is a pointer to member, so one constant table serves every vehicle; Awake resolves
// it against its own instance.
struct PartDesc {
    const char* name;
    MeshKind kind;
    MaterialPtr VehicleModel::*material;
    bool shadows;
};

// Each kind here needs its case in partShape, except the body, which is the default there; a kind
// without one would be drawn as a second body.
const PartDesc kParts[] = {
    {"Body", MeshKind::VehicleBody, &VehicleModel::bodyMaterial, true},
    {"Glass", MeshKind::VehicleGlass, &VehicleModel::glassMaterial, true},
    {"Trim", MeshKind::VehicleTrim, &VehicleModel::trimMaterial, true},
    {"Lamps", MeshKind::VehicleLamps, &VehicleModel::lampMaterial, false},
    {"Tail Lamps", MeshKind::VehicleTailLamps, &VehicleModel::tailLampMaterial, false},
};

}  // namespace

// Starts from the settings, then lets the wheel colliders overrule axles, wheel height and radius,
// so the body fits the wheels the vehicle really has.
void VehicleModel::measure() {
    gfx::VehicleShape& s = state_->shape;
    s.profile = profile;
    s.size = size;
    s.wheelRadius = wheelRadius;
    // Without wheel colliders (a garage display) the wheels sit where a car's would.
    s.frontAxle = size.z * 0.33f;
    s.rearAxle = -size.z * 0.32f;
    // Puts the bottom of the wheels at the object's own height 0.
    s.wheelY = wheelRadius;
    const std::vector<WheelCollider*> wheels = wheelsOf(*this);
    if (wheels.empty()) return;
    // The extremes start far outside any vehicle, so the first wheel replaces both; the list is
    // not empty from here on, which the division below relies on.
    float front = -1e9f, rear = 1e9f, y = 0.0f, radius = 0.0f;
    for (WheelCollider* w : wheels) {
        // Taken into the vehicle's own space, so where it stands and which way it faces do not
        // change the result.
        const glm::vec3 p = object().inverseTransformPoint(w->object().position());
        front = std::max(front, p.z);
        rear = std::min(rear, p.z);
        y += p.y;
        // The largest wheel sets the radius, and one with no radius counts as wheelRadius: 0.3,
        // 0.4 and 0 with wheelRadius 0.35 give 0.4.
        radius = std::max(radius, w->radius > 0.0f ? w->radius : wheelRadius);
    }
    s.frontAxle = front;
    s.rearAxle = rear;
    s.wheelY = y / static_cast<float>(wheels.size());
    s.wheelRadius = radius;
}

void VehicleModel::Awake() {
    // Must come before the early return: partShape reads these measurements even when the parts
    // already exist.
    measure();
    // A model that is already there also stops the tyres below from being made.
    if (object().find("Model")) return;
    Scene& sc = scene();
    SceneObject& model = sc.createObject("Model", &object());
    for (const PartDesc& d : kParts) {
        auto& mesh = sc.createObject(d.name, &model).AddComponent<MeshRenderer>();
        mesh.mesh = d.kind;
        // An unset material leaves the renderer's list as it was created.
        if (this->*d.material) mesh.materials = {this->*d.material};
        mesh.castShadows = d.shadows;
    }
    const std::vector<WheelCollider*> wheels = wheelsOf(*this);
    for (size_t i = 0; i < wheels.size(); ++i) {
        WheelCollider* w = wheels[i];
        // A skipped wheel still uses up its place: if wheel 0 has its own model and hiddenWheels
        // holds 1, the first tyre made is for wheel 2.
        if (w->model || std::count(hiddenWheels.begin(), hiddenWheels.end(), static_cast<int>(i))) continue;
        auto& tyre = sc.createObject("Tyre", &w->object()).AddComponent<MeshRenderer>();
        tyre.mesh = MeshKind::Wheel;
        tyre.params = {w->radius > 0.0f ? w->radius : wheelRadius, wheelWidth, rimFraction, 0.0f};
        if (tyreMaterial) tyre.materials = {tyreMaterial};
        // Marks the wheel as having a model, so no second tyre is made for it.
        w->model = &tyre.object();
    }
}

// Needs measure to have run. All parts are cut from the same shape, which keeps glass, trim and
// lamps in line with the body.
gfx::MeshShape VehicleModel::partShape(MeshKind part) const {
    gfx::Shape shape = gfx::Shape::VehicleBody;
    switch (part) {
        case MeshKind::VehicleGlass:
            shape = gfx::Shape::VehicleGlass;
            break;
        case MeshKind::VehicleTrim:
            shape = gfx::Shape::VehicleTrim;
            break;
        case MeshKind::VehicleLamps:
            shape = gfx::Shape::VehicleLamps;
            break;
        case MeshKind::VehicleTailLamps:
            shape = gfx::Shape::VehicleTailLamps;
            break;
        default:
            break;
    }
    return gfx::MeshShape::vehiclePart(shape, state_->shape);
}

// ---- forklift ------------------------------------------------------------------------------------

namespace {
// `at` is the box's centre and `size` its full extents, both in the parent's space. The size
// becomes the object's scale, so anything placed under a part would be stretched with it.
SceneObject& boxPart(Scene& sc, SceneObject& parent, const char* name, glm::vec3 at, glm::vec3 size,
                     const MaterialPtr& paint) {
    SceneObject& o = sc.createObject(name, &parent);
    o.setLocalPosition(at);
    o.setLocalScale(size);
    auto& mesh = o.AddComponent<MeshRenderer>();
    mesh.mesh = MeshKind::Box;
    if (paint) mesh.materials = {paint};
    return o;
}

// Solid where it is drawn, and a bump to whatever runs into it, as any solid is.
SceneObject& solidPart(SceneObject& part) {
    part.setTag("Hurdle");
    part.AddComponent<BoxCollider>();
    return part;
}
}  // namespace

// The body and the forks are guarded separately: a ready-made "Model" does not keep the forks from
// being built.
void ForkliftModel::Awake() {
    Scene& sc = scene();
    if (!object().find("Model")) {
        SceneObject& model = sc.createObject("Model", &object());
        const float w = size.x, h = size.y, l = size.z;
        // The ends of the body's box, whose centre lies 0.1 behind the origin: a length of 2.4
        // gives -1.3 and 1.1. Parts placed from these follow the body when its length changes.
        const float back = -l * 0.5f - 0.1f, front = l * 0.5f - 0.1f;
        boxPart(sc, model, "Body", {0, 0.65f, -0.1f}, {w, 0.7f, l}, bodyMaterial);
        boxPart(sc, model, "Counterweight", {0, 0.95f, back + 0.25f}, {w * 0.98f, 0.9f, 0.5f}, bodyMaterial);
        boxPart(sc, model, "Seat", {0, 1.18f, -0.45f}, {0.5f, 0.36f, 0.45f}, trimMaterial);
        // The overhead guard: four posts from the body up to a roof.
        const float postH = h - 1.0f;
        // The body's top is at 0.65 + 0.35 = 1.0, where the posts start; with h = 2.1 they are 1.1
        // tall and centred at 1.55.
        for (float x : {-1.0f, 1.0f})
            for (float z : {front - 0.45f, back + 0.45f})
                boxPart(sc, model, "Guard Post", {x * (w * 0.5f - 0.05f), 1.0f + postH * 0.5f, z},
                        {0.07f, postH, 0.07f}, trimMaterial);
        // Its top is exactly at h. For a length of 2.4 it runs from -0.9 to 0.7, just covering the
        // posts at -0.85 and 0.65.
        boxPart(sc, model, "Guard Roof", {0, h - 0.03f, (front + back) * 0.5f}, {w, 0.06f, l - 0.8f},
                trimMaterial);
        // The mast's two uprights and their cross bar, just ahead of the body's box; shapes of the
        // forklift's body.
        const float mastZ = front + 0.08f;
        for (float x : {-0.32f, 0.32f})
            solidPart(boxPart(sc, model, "Mast", {x, 0.1f + mastHeight * 0.5f, mastZ},
                              {0.09f, mastHeight, 0.09f}, forkMaterial));
        // The width is the uprights' spacing plus one thickness, 0.64 + 0.09, so the ends are
        // flush. At mastHeight 2 the bar spans 2.005 to 2.095, just under the uprights' tops at
        // 2.1.
        solidPart(boxPart(sc, model, "Mast Bar", {0, mastHeight + 0.05f, mastZ}, {0.73f, 0.09f, 0.09f},
                          forkMaterial));
        for (WheelCollider* w2 : object().GetComponentsInChildren<WheelCollider>(true)) {
            if (w2->model) continue;
            auto& tyre = sc.createObject("Tyre", &w2->object()).AddComponent<MeshRenderer>();
            tyre.mesh = MeshKind::Wheel;
            // There is no wheelRadius setting here, so a wheel without a radius gets 0.3.
            tyre.params = {w2->radius > 0.0f ? w2->radius : 0.3f, wheelWidth, rimFraction, 0.0f};
            if (tyreMaterial) tyre.materials = {tyreMaterial};
            w2->model = &tyre.object();
        }
    }
    // The forks, in the lifter's space: the carriage against the mast, the tines reaching forward
    // 0.7 m above the lifter, which sits that far below the ground's height at its lowest but one.
    // Their colliders are the Forklifter's to give, a few seconds into the level; touched, they
    // bump as the mast does.
    SceneObject* forks = lifter.get();
    // Without a lifter there are no forks, and a lifter with any child at all is taken as already
    // fitted.
    if (!forks || !forks->children().empty()) return;
    boxPart(sc, *forks, "Carriage", {0, 1.0f, 0}, {0.8f, 0.6f, 0.06f}, forkMaterial).setTag("Hurdle");
    // The tines start at the carriage's front face, z = 0.03: with forkLength 1.2 they are centred
    // at 0.63 and end at 1.23.
    for (float x : {-0.25f, 0.25f})
        boxPart(sc, *forks, "Tine", {x, 0.7f, 0.03f + forkLength * 0.5f}, {0.12f, 0.05f, forkLength},
                forkMaterial)
            .setTag("Hurdle");
}

void registerVehicleModelComponents() {
    auto& reg = ComponentRegistry::global();
    reg.enumeration<gfx::VehicleProfile>("VehicleProfile", {{"Hatchback", gfx::VehicleProfile::Hatchback},
                                                            {"Sedan", gfx::VehicleProfile::Sedan},
                                                            {"Pickup", gfx::VehicleProfile::Pickup},
                                                            {"Van", gfx::VehicleProfile::Van},
                                                            {"Sports", gfx::VehicleProfile::Sports},
                                                            {"Suv", gfx::VehicleProfile::Suv},
                                                            {"Bus", gfx::VehicleProfile::Bus},
                                                            {"Bike", gfx::VehicleProfile::Bike}});
    reg.add<VehicleModel>("VehicleModel")
        .validate([](VehicleModel& m, LoadContext& ctx) {
            // The range checks are written as "not inside" so that a NaN, which fails every
            // comparison, is reported too.
            for (int a = 0; a < 3; ++a)
                if (!(m.size[a] >= 0.2f && m.size[a] <= 30.0f))
                    ctx.error("size must be between 0.2 and 30 m on every axis");
            if (!(m.wheelRadius >= 0.05f && m.wheelRadius <= 2.0f))
                ctx.error("wheelRadius must be 0.05 to 2 m");
            if (!(m.wheelWidth >= 0.02f && m.wheelWidth <= 2.0f)) ctx.error("wheelWidth must be 0.02 to 2 m");
            if (!(m.rimFraction > 0.0f && m.rimFraction < 1.0f))
                ctx.error("rimFraction must be above 0 and below 1");
            // Only negative places are errors; one past the last wheel matches nothing in Awake
            // and hides nothing.
            for (int i : m.hiddenWheels)
                if (i < 0) ctx.error("hiddenWheels holds " + std::to_string(i) + ", not a wheel's place");
        })
        .field("profile", &VehicleModel::profile)
        .field("size", &VehicleModel::size)
        .field("wheelRadius", &VehicleModel::wheelRadius)
        .field("wheelWidth", &VehicleModel::wheelWidth)
        .field("rimFraction", &VehicleModel::rimFraction)
        .field("hiddenWheels", &VehicleModel::hiddenWheels)
        .field("bodyMaterial", &VehicleModel::bodyMaterial)
        .field("glassMaterial", &VehicleModel::glassMaterial)
        .field("trimMaterial", &VehicleModel::trimMaterial)
        .field("lampMaterial", &VehicleModel::lampMaterial)
        .field("tailLampMaterial", &VehicleModel::tailLampMaterial)
        .field("tyreMaterial", &VehicleModel::tyreMaterial);
    reg.add<ForkliftModel>("ForkliftModel")
        .validate([](ForkliftModel& m, LoadContext& ctx) {
            for (int a = 0; a < 3; ++a)
                if (!(m.size[a] >= 0.5f && m.size[a] <= 10.0f))
                    ctx.error("size must be between 0.5 and 10 m on every axis");
            if (!(m.mastHeight >= 0.5f && m.mastHeight <= 10.0f)) ctx.error("mastHeight must be 0.5 to 10 m");
            if (!(m.forkLength >= 0.3f && m.forkLength <= 5.0f)) ctx.error("forkLength must be 0.3 to 5 m");
            if (!(m.wheelWidth >= 0.02f && m.wheelWidth <= 2.0f)) ctx.error("wheelWidth must be 0.02 to 2 m");
            if (!(m.rimFraction > 0.0f && m.rimFraction < 1.0f))
                ctx.error("rimFraction must be above 0 and below 1");
        })
        .field("size", &ForkliftModel::size)
        .field("mastHeight", &ForkliftModel::mastHeight)
        .field("forkLength", &ForkliftModel::forkLength)
        .field("wheelWidth", &ForkliftModel::wheelWidth)
        .field("rimFraction", &ForkliftModel::rimFraction)
        .field("lifter", &ForkliftModel::lifter)
        .field("bodyMaterial", &ForkliftModel::bodyMaterial)
        .field("trimMaterial", &ForkliftModel::trimMaterial)
        .field("forkMaterial", &ForkliftModel::forkMaterial)
        .field("tyreMaterial", &ForkliftModel::tyreMaterial);
}

}  // namespace ts
