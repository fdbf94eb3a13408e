#pragma once
// Drives the player's vehicle into its bay with the player's own inputs (throttle, brake, steer,
// gear): it closes the start panel with a tap on its button, plans a path around the level's
// obstacles on a grid, follows it at parking speed and backs out of dead ends. It proves levels
// winnable headless.
#include <optional>
#include <vector>

#include "platform/core/object.h"
#include "platform/physics/vehicle_sim.h"

namespace ts {

class GameManager;
class VehicleController;

class Autopilot : public Component {
  public:
    float cruiseKmh = 9.0f;
    float finalKmh = 4.0f;
    float clearance = 1.35f;  // metres kept from obstacles while planning (half a car and a margin)

    void Start() override;
    void Update() override;
    void FixedUpdate() override;

    bool planned() const { return !path_.empty(); }
    const std::vector<glm::vec2>& path() const { return path_; }
    int replans() const { return replans_; }

  private:
    enum class Phase { WaitPanel, Plan, Drive, Recover, Done };
    bool plan();
    void tapStartButton();
    VehicleInput drive(VehicleController& vc, float dt);

    Phase phase_ = Phase::WaitPanel;
    Ref<GameManager> gm_;
    std::vector<glm::vec2> path_;  // ground points (x, z), ending at the bay centre
    size_t progress_ = 0;
    float stuckTime_ = 0.0f, recoverTime_ = 0.0f, recoverSteer_ = 0.0f;
    float tapCooldown_ = 0.0f;
    int replans_ = 0;
};

void registerAutopilotComponents();

}  // namespace ts
