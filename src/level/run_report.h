#pragma once
// The report card of a run. `ReportCard` follows the run from the results' own object (which is
// active all along, unlike the dialogue), and when the results come up it measures the car against
// its bay and its neighbours (level/report_card.h), grades the run with the level's thresholds,
// writes the card and keeps the level's best grade and time. It pays nothing and unlocks nothing.
#include <optional>
#include <string>
#include <vector>

#include "level/report_card.h"
#include "platform/core/not_copied.h"
#include "platform/core/object.h"
#include "platform/ui/ui.h"

namespace ts {

class Collider;

class GameManager;
class LevelManager;
class Parking;

// One to three star images, lit up to a count; 0 dims them all.
class GradeStars : public Component {
  public:
    std::vector<Ref<Image>> stars;
    Color lit{1.0f, 0.706f, 0.0f, 1.0f};
    Color dim{0.608f, 0.651f, 0.698f, 0.35f};

    void Show(int count);
};

// What the card shows, measured when the results came up.
struct RunReport {
    report::RunFacts facts;
    bool hasBay = false;
    int stars = 0;
};

class ReportCard : public Component {
  public:
    Ref<GameManager> gameManager;
    Ref<SceneObject> card;  // the panel, shown with the results
    Ref<Text> lateralText, longitudinalText, headingText, gapsText, changesText, bumpsText, timeText,
        bestText;
    Ref<GradeStars> grade;
    Ref<SceneObject> assistedMark;  // shown for a run the guidance overlay helped
    static constexpr int kGapsShown = 3;

    void FixedUpdate() override;

    // Measures and writes the card; a completed level keeps its best grade and time.
    void Show(LevelManager* levelManager, int timeTaken);
    const std::optional<RunReport>& shown() const { return run_->shown; }

  private:
    RunReport measure(LevelManager& level, int timeTaken) const;
    void write(const RunReport& r);
    void storeBest(const RunReport& r, int levelNo);
    struct Run {
        report::DirectionChanges changes;
        std::optional<RunReport> shown;
    };
    NotCopied<Run> run_;
};

// The bay and the car as the report reads them; for tests and the card alike.
report::Bay bayOf(const Parking& parking);
// A collider as the physics has it, seen from above with the heights it spans; nothing for a
// shape it cannot say. A box of an object's own space the same way.
std::optional<report::GroundShape> groundShapeOf(const Collider& c);
report::GroundShape boxGroundShape(const SceneObject& o, glm::vec3 centre, glm::vec3 half);
// The vehicle's solid colliders from above, and its centre and heading there.
report::GroundShape footprintOf(const SceneObject& vehicle, glm::vec2* centre, float* heading);
// Every solid of the scene but the vehicle's own, grouped by the obstacle of `level` it belongs to.
std::vector<report::Obstacle> obstaclesAround(const Scene& scene, const SceneObject& level,
                                              const SceneObject& vehicle);

// "0:34"
std::string minutesSeconds(int seconds);

void registerRunReportComponents();

}  // namespace ts
