#include "platform/render/rear_view.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "platform/data/reflect.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/render/vehicle_model.h"

namespace ts {

void RearCamera::LateUpdate() {
    auto* vehicles = scene().manager<VehicleSceneManager>();
    VehicleController* player = vehicles ? vehicles->playerVehicle.get() : nullptr;
    // With no vehicle to look back from there is no picture, rather than one from nowhere.
    if (auto* cam = GetComponent<Camera>(); cam && cam->enabled() != (player != nullptr))
        cam->setEnabled(player != nullptr);
    if (!player) return;
    // The body stands on its model's origin, centred; a vehicle without one is taken as a car.
    const VehicleModel* model = player->object().GetComponentInChildren<VehicleModel>();
    const SceneObject& body = model ? model->object() : player->object();
    const glm::vec3 size = model ? model->size : glm::vec3(1.75f, 1.45f, 3.9f);
    object().setPosition(body.transformPoint({0.0f, size.y + height, -size.z * 0.5f - behind}));
    const float p = glm::radians(pitch);
    const glm::vec3 look = glm::normalize(-body.forward() * std::cos(p) - body.up() * std::sin(p));
    object().setRotation(glm::quatLookAtLH(look, body.up()));
}

void registerRearViewComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<CameraImage>("CameraImage")
        .field("color", &CameraImage::color)
        .field("raycastTarget", &CameraImage::raycastTarget)
        .field("camera", &CameraImage::camera)
        .field("cornerRadius", &CameraImage::cornerRadius)
        .field("mirrored", &CameraImage::mirrored);
    reg.add<RearCamera>("RearCamera")
        .field("height", &RearCamera::height)
        .field("behind", &RearCamera::behind)
        .field("pitch", &RearCamera::pitch);
}

}  // namespace ts
