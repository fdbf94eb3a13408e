#pragma once
// A vehicle's look, built in code from a body style and its size: the painted body, the glass, the
// trim, the head and tail lamps, and a tyre on each of its wheels. The body is made to clear the
// wheels it stands on, which come from the wheel colliders among the vehicle's children, so the
// look and the driving share one wheel layout.
#include <vector>

#include "platform/core/not_copied.h"
#include "platform/core/object.h"
#include "platform/render/drawables.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace ts {

class VehicleModel : public Component {
  public:
    gfx::VehicleProfile profile = gfx::VehicleProfile::Hatchback;
    glm::vec3 size{1.75f, 1.45f, 3.9f};  // width, height, length; the body is centred on the object
    float wheelRadius = 0.32f;           // for wheels whose collider gives no radius
    float wheelWidth = 0.24f;
    float rimFraction = 0.62f;
    std::vector<int> hiddenWheels;  // wheel colliders, in child order, that show no tyre (outriggers)
    MaterialPtr bodyMaterial, glassMaterial, trimMaterial, lampMaterial, tailLampMaterial, tyreMaterial;

    // Builds the parts under a child "Model" and a tyre under each wheel without a model. A copy of a
    // built vehicle has its parts already and keeps them.
    void Awake() override;

    // The body as built: its style, size and the wheels it clears.
    const gfx::VehicleShape& shape() const { return state_->shape; }
    // What a part of this vehicle draws; `part` is one of the Vehicle* mesh kinds.
    gfx::MeshShape partShape(MeshKind part) const;

  private:
    struct State {
        gfx::VehicleShape shape;
    };
    void measure();
    NotCopied<State> state_;
};

// A forklift's look, built in code from boxes: the body with its counterweight, the seat, the
// overhead guard and the mast, a tyre on each wheel collider, and under `lifter` (the part that
// rides up and down the mast) the carriage and the two tines. Each fork part is a unit box scaled
// to its size, so a box collider added to it later fits it.
class ForkliftModel : public Component {
  public:
    glm::vec3 size{1.15f, 2.15f, 2.3f};  // body width, height to the guard's roof, body length
    float mastHeight = 2.4f;
    float forkLength = 1.1f;
    float wheelWidth = 0.22f;
    float rimFraction = 0.55f;
    Ref<SceneObject> lifter;
    MaterialPtr bodyMaterial, trimMaterial, forkMaterial, tyreMaterial;

    // A copy of a built forklift has its parts already and keeps them.
    void Awake() override;
};

void registerVehicleModelComponents();

}  // namespace ts
