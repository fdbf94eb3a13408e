#pragma once
// The geometry of the guidance overlay, free of the scene: where the car's corners and axles go for
// a steering angle (the bicycle model about the rear axle), and how often a corner beeps for a gap.
// Ground coordinates are the car's own at the start: x to its left, y forward, metres.
#include <array>
#include <vector>

#include <glm/vec2.hpp>

namespace ts::guide {

struct Footprint {
    float rearAxle = -1.25f;  // y of the rear axle
    float wheelbase = 2.55f;  // rear axle to front axle
    float track = 1.5f;       // between the wheel centres across an axle
    float halfWidth = 0.875f;
    float front = 1.95f;  // y of the front bumper
    float rear = -1.95f;  // y of the rear bumper
};

// The rear axle centre's turning radius for a steering angle in radians (positive turns left),
// signed like the angle: the turning centre sits at x = radius on the rear axle's line. Straight
// wheels turn on no circle: the result is then infinite.
float turningRadius(float wheelbase, float steer);

// Where a ground point of the car is once the car has rolled `distance` metres (negative: backwards),
// its rear axle centre on its circle.
glm::vec2 sweep(const Footprint& car, float steer, glm::vec2 point, float distance);

// Distance ticks, metres from the bumper along the way.
inline constexpr std::array<float, 3> kTickDistances = {0.5f, 1.0f, 2.0f};

struct Guides {
    // The paths of the leading bumper's corners (the rear ones when reversing), from the bumper on.
    std::vector<glm::vec2> left, right;
    // The paths of the axle centres: the rear axle's circle is the tighter one.
    std::vector<glm::vec2> rearAxle, frontAxle;
    struct Tick {
        float distance;
        glm::vec2 left, right;  // where the corners are when the bumper has come this far
    };
    std::vector<Tick> ticks;
};

// The way ahead of the car over `length` metres, forward or backward, in `steps` pieces per line.
Guides guidesFor(const Footprint& car, float steer, bool backward, float length, int steps);

// Corners of the car, in the order the proximity reads them: front left, front right, rear left,
// rear right.
enum class Corner { FrontLeft, FrontRight, RearLeft, RearRight };
inline constexpr int kCornerCount = 4;
glm::vec2 cornerOf(const Footprint& car, Corner c);

// Gaps at and under which a corner sounds, metres: beyond kBeepFrom it is silent, under kSteadyUnder
// the beeps merge into one steady tone.
inline constexpr float kBeepFrom = 1.5f;
inline constexpr float kSteadyUnder = 0.25f;
// Seconds from one beep's start to the next for a gap; 0 for the steady tone, negative for silence.
// It shrinks steadily with the gap, so a nearer obstacle always beeps faster.
float beepInterval(float gap);
// How long a beep sounds within its interval, seconds.
inline constexpr float kBeepLength = 0.08f;
// Moves a corner's beep clock (seconds since its current beep began) on by `dt` for the gap now and
// says whether the tone sounds. Each beep waits out the interval of the moment, so the rhythm
// follows a closing gap without stumbling; coming into range, a beep starts at once.
bool stepBeep(float gap, float dt, float& clock);

// How near a gap reads on the ground marks: 0 silent, 1 far, 2 near, 3 the steady tone.
int closeness(float gap);

// A polyline as a flat band `halfWidth` either side, two triangles a piece (six points, x and y).
std::vector<glm::vec2> band(const std::vector<glm::vec2>& line, float halfWidth);
// The dashes of a polyline: pieces `dash` long with `gap` between them, from its start.
std::vector<std::vector<glm::vec2>> dashes(const std::vector<glm::vec2>& line, float dash, float gap);

}  // namespace ts::guide
