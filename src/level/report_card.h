#pragma once
// How well a car was parked and how the run went, from plain numbers: the car's pose against its
// bay, its gaps to the obstacles round the bay, the run's direction changes, and a 1 to 3 star grade
// from the level's thresholds. Nothing here reads a scene, so every case can be built by hand.
//
// Ground coordinates are x/z in metres; a heading is in degrees, 0 facing +Z and 90 facing +X, so
// a car facing +Z has +X on its left.
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace ts::report {

// A collider seen from above with the heights it spans: a convex polygon, or, when `hull` is empty,
// the segment a-b grown by `radius` (a disc when a == b).
struct GroundShape {
    std::vector<glm::vec2> hull;
    glm::vec2 a{0.0f}, b{0.0f};
    float radius = 0.0f;
    float low = 0.0f, high = 0.0f;
};

// The corners of a box of half sizes `half` (across, along) turned to `heading`.
std::vector<glm::vec2> rectangle(glm::vec2 centre, glm::vec2 half, float heading);
// The smallest convex polygon holding the points.
std::vector<glm::vec2> convexHull(std::vector<glm::vec2> points);

struct Gap {
    float distance = 0.0f;  // 0 when the shapes touch or overlap
    glm::vec2 onA{0.0f}, onB{0.0f};
};
// The smallest distance between two shapes on the ground, heights aside.
Gap gapBetween(const GroundShape& a, const GroundShape& b);

struct Bay {
    glm::vec2 centre{0.0f};
    float heading = 0.0f;
    glm::vec2 size{2.9f, 5.6f};  // across, along
    float floor = 0.0f;          // metres above the ground
};

struct PoseInBay {
    float lateral = 0.0f;       // metres, + to the right of a car parked as the bay faces
    float longitudinal = 0.0f;  // metres, + towards the way the bay faces
    float heading = 0.0f;       // degrees from the bay's heading, -180 to 180, + turned left
};
PoseInBay poseInBay(const Bay& bay, glm::vec2 carCentre, float carHeading);

enum class Side { left, right, ahead, behind };

// Something solid round the bay; its shapes are its colliders.
struct Obstacle {
    std::string name;
    std::vector<GroundShape> shapes;
};

struct Neighbour {
    std::string name;
    float gap = 0.0f;  // metres from the car
    Side side = Side::left;
};

// An obstacle is the bay's neighbour when a collider of it reaches into the car's height band over
// the bay's floor (higher than a painted line, lower than the car's roof) and lies within `reach`
// of the bay's painted rectangle. Nearest first; an obstacle's gap is its nearest collider's.
constexpr float kNeighbourReach = 3.0f;
constexpr float kFloorSlack = 0.05f;  // a top this close over the floor is the floor
std::vector<Neighbour> neighbours(const Bay& bay, const GroundShape& car, glm::vec2 carCentre,
                                  float carHeading, const std::vector<Obstacle>& obstacles,
                                  float reach = kNeighbourReach);

// Counts changes between driving forwards and backwards. Speeds within the dead band are neither
// way, so a stop between two pushes the same way is no change and creeping does not flicker.
class DirectionChanges {
  public:
    static constexpr float kDeadBand = 0.3f;  // m/s
    void add(float forwardSpeed);
    int count() const { return count_; }

  private:
    int way_ = 0;  // +1 forwards, -1 backwards, 0 not yet moved
    int count_ = 0;
};

// Each pair is [three stars, two stars]; past the second bound the criterion gives one star.
struct GradeThresholds {
    glm::vec2 lateral{15.0f, 35.0f};  // cm at most off the bay's middle line
    // cm at most along the bay. The slots freeze the car the moment its nose and tail are in, about
    // 75 cm short of the middle for a car driven straight in, so this mostly tells a car that came
    // in too fast to stop.
    glm::vec2 longitudinal{90.0f, 120.0f};
    glm::vec2 heading{3.0f, 8.0f};  // degrees at most
    glm::vec2 gap{25.0f, 10.0f};    // cm at least, to the nearest neighbour
    glm::vec2 changes{3.0f, 6.0f};  // direction changes at most
    glm::vec2 bumps{0.0f, 1.0f};    // at most
    glm::vec2 time{1.2f, 1.6f};     // times the par at most
};

struct RunFacts {
    bool complete = false;
    bool parked = false;  // ended in a bay: the pose and the gaps count
    PoseInBay pose;
    std::vector<Neighbour> neighbours;
    int changes = 0;
    int bumps = 0;
    int time = 0;  // whole seconds, as the results count them
    int par = 0;   // 0: not measured, the time is not graded
    bool assisted = false;
};

constexpr int kAssistedCap = 2;
// 0 for a run that was not completed; else the fewest stars of any criterion that applies.
int grade(const RunFacts& run, const GradeThresholds& limits);

}  // namespace ts::report
