#pragma once
// Platforms that carry the vehicle between floors. A vertical lift stops at three heights and is
// moved one stop per press of the HUD's lift buttons, which its trigger volume offers while the
// vehicle stands on it; an elevator rises on its own when the vehicle drives into its volume. Both
// only choose a clip of their animation player: the heights and the timing are the clips' data.
#include <array>
#include <string>

#include <glm/glm.hpp>

#include "platform/core/object.h"
#include "platform/data/reflect.h"

namespace ts {

class Animation;
class Collider;
class GameManager;

enum class LiftPosition { Up = 0, Down = 1, Mid = 2 };

class VerticalLift : public Component {
  public:
    // The stop it is at or moving to; the scene data's value is where it starts.
    LiftPosition liftPosition = LiftPosition::Up;
    Ref<GameManager> gameManager;  // the scene's, found on the first frame
    Ref<Animation> liftAnimation;  // its own object's, found on the first frame

    void Start() override;
    void SetLiftPosition();
    void SetControls();
    void RemoveControls();
    void LiftUp();
    void LiftDown();

  private:
    void play(const char* clip);
};

// A volume over the lift's floor: a "Car" entering it is offered the lift's buttons, leaving
// withdraws them.
class LiftTriger : public Component {
  public:
    Ref<VerticalLift> verticalLift;

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
};

class Elivator : public Component {
  public:
    Ref<Animation> animation;

    void ElivatorUp();
    void ElivatorDown();
    void OnTriggerEnter(Collider& other) override;
};

// What a level entry's "lift" or "elevator" says, for the objects that make it (docs/levels.md).
struct LiftLayout {
    std::string id;                                  // the platform's id
    glm::vec3 at{0.0f};                              // x, z and the heading the vehicle drives off at the top
    bool elevator = false;                           // an elevator uses heights[0] and heights[2] only
    std::array<float, 3> heights{0.0f, 0.0f, 0.0f};  // down, mid, up: the floor's height at each stop
    glm::vec2 size{3.4f, 6.5f};                      // the floor, width and length
    glm::vec2 deck{10.0f, 12.0f};                    // the floors ahead of it, width and length
    float speed = 1.0f;                              // metres per second, on average over a ride
    LiftPosition start = LiftPosition::Down;
};

// A floor ahead of a lift or an elevator where a bay may be painted.
struct LiftDeck {
    glm::vec2 centre{0.0f};  // x, z
    glm::vec2 size{0.0f};    // across and along the heading
    float heading = 0.0f;    // degrees
    float height = 0.0f;
    bool holds(glm::vec2 point) const;
};

// The lift and its decks as scene objects (materials "Lift Platform", "Lift Rail", "Lift Deck").
Json liftObjects(const LiftLayout& layout);
std::vector<LiftDeck> liftDecks(const LiftLayout& layout);

void registerLiftComponents();

}  // namespace ts
