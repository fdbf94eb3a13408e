/*
 * Turns a finished run into a measured, graded and written report. During play, FixedUpdate feeds
 * the driven vehicle's forward speed to the direction counter held in run_. At the end Show calls
 * measure, which flattens the car, the bay and the surrounding colliders onto the ground plane, as
 * shapes in x and z with a height span, and passes them to the report:: functions for pose, gaps
 * and grade. The result then goes to the card's texts, to the preferences if the level was
 * completed, and to the log. The preferences are written before the best time is read back for the
 * card.
 */
#include "level/run_report.h"

#include <algorithm>
#include <cmath>

#include "controls/vehicle_hits.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "level/parking.h"
#include "platform/core/log.h"
#include "platform/data/reflect.h"
#include "platform/physics/bodies.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"

namespace ts {
namespace {

// Degrees per radian: headingOf multiplies by it, and footprintOf divides by it to get back to
// radians.
constexpr float kDegrees = 57.2957795f;

// The second component holds world z, not height; the outlines and centres below rely on that.
glm::vec2 ground(glm::vec3 p) {
    return {p.x, p.z};
}
// 0 degrees faces +z and 90 faces +x, since x is atan2's first argument: forward (1, 0, 0) gives
// 90. The result lies between -180 and 180.
float headingOf(glm::vec3 forward) {
    return std::atan2(forward.x, forward.z) * kDegrees;
}

const char* sideName(report::Side s) {
    switch (s) {
        case report::Side::left:
            return "left";
        case report::Side::right:
            return "right";
        case report::Side::ahead:
            return "ahead";
        case report::Side::behind:
            return "behind";
    }
    return "";
}

// Drops the sign, so a caller that needs the direction has to add it: -0.126 gives "13 cm".
std::string centimetres(float metres) {
    return std::to_string(static_cast<int>(std::lround(std::abs(metres) * 100.0f))) + " cm";
}

// "12 cm right"; no side for what rounds to 0.
std::string offset(float metres, const char* plus, const char* minus) {
    // The side is chosen from the rounded figure, so -0.12 reads "12 cm left" on the lateral line
    // while -0.004 reads plain "0 cm".
    const long cm = std::lround(metres * 100.0f);
    return centimetres(metres) + (cm == 0 ? "" : std::string(" ") + (cm > 0 ? plus : minus));
}

std::string tenths(float v) {
    // Rounding to whole tenths before splitting carries correctly: 1.96 becomes 20 and prints
    // "2.0". The sign is dropped.
    const long t = std::lround(std::abs(v) * 10.0f);
    return std::to_string(t / 10) + "." + std::to_string(t % 10);
}

// One line for the log, so a headless run says how it parked.
std::string summary(const RunReport& r) {
    const report::RunFacts& f = r.facts;
    std::string s = "Report card: " + (r.stars ? std::to_string(r.stars) + (r.stars == 1 ? " star" : " stars")
                                               : std::string("no grade"));
    if (f.assisted) s += " (assisted)";
    // measure fills the pose and the neighbours only for a parked run, so they are left out
    // otherwise. The first neighbour is taken as the nearest.
    if (f.parked)
        s += "; " + centimetres(f.pose.lateral) + " across, " + centimetres(f.pose.longitudinal) +
             " along, " + tenths(f.pose.heading) + " deg off; nearest " +
             (f.neighbours.empty() ? std::string("none") : centimetres(f.neighbours.front().gap));
    return s + "; " + std::to_string(f.changes) + " direction changes, " + std::to_string(f.bumps) + " bumps";
}

void setText(const Ref<Text>& t, const std::string& s) {
    if (Text* text = t.get()) text->text = s;
}

}  // namespace

report::GroundShape boxGroundShape(const SceneObject& o, glm::vec3 centre, glm::vec3 half) {
    report::GroundShape g;
    // The span starts inside out, so the first corner sets both ends.
    g.low = 1e30f;
    g.high = -1e30f;
    std::vector<glm::vec2> corners;
    // The three low bits of i pick the sign on x, y and z: i = 5 is (+, -, +). All eight corners
    // are needed because, once the object is tilted, any of them may be outermost, highest or
    // lowest.
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 w =
            o.transformPoint(centre + half * glm::vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1));
        corners.push_back({w.x, w.z});
        g.low = std::min(g.low, w.y);
        g.high = std::max(g.high, w.y);
    }
    g.hull = report::convexHull(std::move(corners));
    return g;
}

std::optional<report::GroundShape> groundShapeOf(const Collider& c) {
    const SceneObject& o = c.object();
    // Absolute, so that a mirrored object does not end up with a negative radius.
    const glm::vec3 s = glm::abs(o.lossyScale());
    report::GroundShape g;
    const auto span = [&](glm::vec3 w) {
        g.low = std::min(g.low, w.y);
        g.high = std::max(g.high, w.y);
    };
    g.low = 1e30f;
    g.high = -1e30f;
    if (auto* box = dynamic_cast<const BoxCollider*>(&c))
        return boxGroundShape(o, box->center, box->size * 0.5f);
    if (auto* sph = dynamic_cast<const SphereCollider*>(&c)) {
        const glm::vec3 centre = o.transformPoint(sph->center);
        // A sphere is one ground point with a radius: a and b coincide and the hull stays empty.
        // Under uneven scale the largest axis counts.
        g.radius = sph->radius * std::max({s.x, s.y, s.z});
        g.a = g.b = ground(centre);
        g.low = centre.y - g.radius;
        g.high = centre.y + g.radius;
        return g;
    }
    if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
        // Half the distance between the centres of the end caps: height 2 and radius 0.5 give 0.5.
        // A capsule shorter than its two caps becomes a sphere instead of getting a negative
        // length.
        const float half = std::max(cap->height * 0.5f - cap->radius, 0.0f);
        const glm::vec3 p0 = o.transformPoint(cap->center + glm::vec3(0, half, 0));
        const glm::vec3 p1 = o.transformPoint(cap->center - glm::vec3(0, half, 0));
        // Only x and z scale the radius, because the capsule's axis is local y; the scale along it
        // is already in p0 and p1 through transformPoint.
        g.radius = cap->radius * std::max(s.x, s.z);
        g.a = ground(p0);
        g.b = ground(p1);
        g.low = std::min(p0.y, p1.y) - g.radius;
        g.high = std::max(p0.y, p1.y) + g.radius;
        return g;
    }
    if (auto* mesh = dynamic_cast<const MeshCollider*>(&c)) {
        // Without vertices the heights would keep their inside-out start values, so there is no
        // shape to give.
        if (mesh->vertices.empty()) return std::nullopt;
        std::vector<glm::vec2> points;
        for (glm::vec3 v : mesh->vertices) {
            const glm::vec3 w = o.transformPoint(v);
            points.push_back(ground(w));
            span(w);
        }
        g.hull = report::convexHull(std::move(points));
        return g;
    }
    return std::nullopt;
}

// Lights the stars whose index is below the count: 2 lights the first two. An unset reference is
// skipped but keeps its place in the count.
void GradeStars::Show(int count) {
    for (size_t i = 0; i < stars.size(); ++i)
        if (Image* star = stars[i].get()) star->color = static_cast<int>(i) < count ? lit : dim;
}

// 94 gives "1:34" and a negative time "0:00". Minutes do not roll over into hours: 3725 gives
// "62:05".
std::string minutesSeconds(int seconds) {
    seconds = std::max(seconds, 0);
    const int s = seconds % 60;
    return std::to_string(seconds / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

report::Bay bayOf(const Parking& parking) {
    const SceneObject& o = parking.object();
    return {ground(o.position()), headingOf(o.forward()), parking.size, o.position().y};
}

// Joins the outlines of the enabled, non-trigger boxes into one hull; other collider types add
// nothing. Either output pointer may be null. With no usable box the hull is empty, the heights
// stay inside out and the centre falls back to the vehicle's origin.
report::GroundShape footprintOf(const SceneObject& vehicle, glm::vec2* centre, float* heading) {
    report::GroundShape car;
    car.low = 1e30f;
    car.high = -1e30f;
    std::vector<glm::vec2> points;
    for (const BoxCollider* box : vehicle.GetComponentsInChildren<BoxCollider>()) {
        if (box->isTrigger || !box->isActiveAndEnabled()) continue;
        if (auto g = groundShapeOf(*box)) {
            points.insert(points.end(), g->hull.begin(), g->hull.end());
            car.low = std::min(car.low, g->low);
            car.high = std::max(car.high, g->high);
        }
    }
    car.hull = report::convexHull(std::move(points));
    const float h = headingOf(vehicle.forward());
    if (heading) *heading = h;
    if (centre) {
        // The middle of the footprint along and across the car, wherever its origin sits.
        const float r = h / kDegrees;
        // Unit vectors along and across the car. As they are at right angles, the midpoints of the
        // two spans add up to one ground point: 8 to 12 along and -1 to 1 across give 10 along f
        // and 0 along side.
        const glm::vec2 f(std::sin(r), std::cos(r)), side(-f.y, f.x);
        float lo = 1e30f, hi = -1e30f, loS = 1e30f, hiS = -1e30f;
        for (glm::vec2 p : car.hull) {
            lo = std::min(lo, glm::dot(p, f));
            hi = std::max(hi, glm::dot(p, f));
            loS = std::min(loS, glm::dot(p, side));
            hiS = std::max(hiS, glm::dot(p, side));
        }
        *centre =
            car.hull.empty() ? ground(vehicle.position()) : f * (lo + hi) * 0.5f + side * (loS + hiS) * 0.5f;
    }
    return car;
}

std::vector<report::Obstacle> obstaclesAround(const Scene& scene, const SceneObject& level,
                                              const SceneObject& vehicle) {
    std::vector<report::Obstacle> out;
    // Runs parallel to out: owners[i] is the object whose shapes are in out[i], so both must grow
    // together.
    std::vector<const SceneObject*> owners;
    for (const Collider* c : scene.findComponents<Collider>()) {
        // A crown on the view layer stands where no car reaches.
        if (c->isTrigger || !c->isActiveAndEnabled() || c->layer == kViewLayer) continue;
        const SceneObject& o = c->object();
        if (&o == &vehicle || o.isChildOf(vehicle) || o.CompareTag("Drivable")) continue;
        // A part of the level's obstacle counts as that obstacle: a parked car's body and cabin are
        // one neighbour.
        const SceneObject* owner = &o;
        // Climbs to the ancestor directly under the level. A collider outside the level stands for
        // itself.
        if (o.isChildOf(level))
            while (owner->parent() && owner->parent() != &level) owner = owner->parent();
        auto shape = groundShapeOf(*c);
        if (!shape) continue;
        // Matched by address, not by name, so two obstacles with the same name stay separate.
        const auto at = std::find(owners.begin(), owners.end(), owner);
        if (at == owners.end()) {
            owners.push_back(owner);
            out.push_back({owner->name(), {std::move(*shape)}});
        } else {
            out[static_cast<size_t>(at - owners.begin())].shapes.push_back(std::move(*shape));
        }
    }
    return out;
}

void ReportCard::FixedUpdate() {
    GameManager* gm = gameManager.get();
    if (!gm || !gm->clockRunning()) return;
    // The vehicle the player drives now: a second one taken over counts while it is driven.
    SceneObject* driven = gm->vehicle.get();
    if (VehicleSceneManager* vm = gm->vehicleRegistry.get())
        if (VehicleController* vc = vm->playerVehicle.get()) driven = &vc->object();
    if (!driven) return;
    // Speed along the car's own forward axis, negative in reverse, so sideways sliding adds
    // nothing. A kinematic body is skipped.
    if (auto* rb = driven->GetComponent<Rigidbody>(); rb && !rb->isKinematic())
        run_->changes.add(glm::dot(rb->velocity(), driven->forward()));
}

RunReport ReportCard::measure(LevelManager& level, int timeTaken) const {
    RunReport r;
    report::RunFacts& f = r.facts;
    GameManager* gm = gameManager.get();
    f.complete = level.levelStatus == LevelStatus::Complete;
    f.changes = run_->changes.count();
    f.time = timeTaken;
    f.par = level.parTime;
    f.assisted = level.assistedRun;
    SceneObject* car = gm ? gm->vehicle.get() : nullptr;
    if (car)
        if (auto* hits = car->GetComponent<Vehicle>()) f.bumps = hits->count;
    Parking* bay = level.object().GetComponentInChildren<Parking>();
    // Kept apart from parked so that write can tell a level without a bay from a run that did not
    // end parked.
    r.hasBay = bay != nullptr;
    // Being parked takes a completed level, a bay, a car, and both frontTriger and rearTriger.
    // Only then are the pose and neighbours measured, which also spares other runs the walk over
    // the scene's colliders.
    f.parked = f.complete && bay && car && bay->frontTriger && bay->rearTriger;
    if (f.parked) {
        glm::vec2 centre;
        float heading = 0.0f;
        const report::GroundShape shape = footprintOf(*car, &centre, &heading);
        const report::Bay b = bayOf(*bay);
        f.pose = report::poseInBay(b, centre, heading);
        f.neighbours =
            report::neighbours(b, shape, centre, heading, obstaclesAround(scene(), level.object(), *car));
    }
    r.stars = report::grade(f, level.grade);
    return r;
}

void ReportCard::write(const RunReport& r) {
    const report::RunFacts& f = r.facts;
    if (f.parked) {
        const report::PoseInBay& p = f.pose;
        setText(lateralText, offset(p.lateral, "right", "left"));
        setText(longitudinalText, offset(p.longitudinal, "forward", "back"));
        setText(headingText, tenths(p.heading) + "\u00b0");
        std::string gaps;
        // Shows at most kGapsShown neighbours, in the order measure received them, one per line.
        for (size_t i = 0; i < f.neighbours.size() && i < kGapsShown; ++i) {
            const report::Neighbour& n = f.neighbours[i];
            gaps += (gaps.empty() ? "" : "\n") + centimetres(n.gap) + " " + sideName(n.side) + " (" + n.name +
                    ")";
        }
        setText(gapsText, gaps.empty() ? "nothing near" : gaps);
    } else {
        const std::string why = r.hasBay ? "-" : "no bay";
        for (const Ref<Text>* t : {&lateralText, &longitudinalText, &headingText, &gapsText})
            setText(*t, why);
    }
    setText(changesText, std::to_string(f.changes));
    setText(bumpsText, std::to_string(f.bumps));
    std::string time = minutesSeconds(f.time);
    if (f.par > 0) {
        // For a par of 90, a time of 95 reads "1:35 / par 1:30 (+5 s)"; an exact match gets no
        // bracket, and a par of 0 or less is not mentioned.
        const int over = f.time - f.par;
        time += " / par " + minutesSeconds(f.par);
        if (over != 0) time += std::string(over > 0 ? " (+" : " (-") + std::to_string(std::abs(over)) + " s)";
    }
    setText(timeText, time);
    if (GradeStars* g = grade.get()) g->Show(r.stars);
    setActive(assistedMark, f.assisted);
}

// Grade and time are kept independently, so the two bests may come from different runs. An unknown
// play mode or a level number below 1 stores nothing.
void ReportCard::storeBest(const RunReport& r, int levelNo) {
    const std::string mode = keys::storedMode();
    if (!keys::findPlayMode(mode) || levelNo < 1) return;
    const std::string gradeKey = keys::levelKey(keys::BestGrade, mode, levelNo);
    const std::string timeKey = keys::levelKey(keys::BestTime, mode, levelNo);
    // A missing grade reads as 0, so a run without stars writes nothing.
    if (r.stars > prefs().getInt(gradeKey, 0)) prefs().setInt(gradeKey, r.stars);
    const int best = prefs().getInt(timeKey, 0);
    // A stored 0 means no time yet, so the first positive time is taken; after that only a shorter
    // one replaces it.
    if (r.facts.time > 0 && (best <= 0 || r.facts.time < best)) prefs().setInt(timeKey, r.facts.time);
}

void ReportCard::Show(LevelManager* levelManager, int timeTaken) {
    if (!levelManager) return;
    const RunReport r = measure(*levelManager, timeTaken);
    setActive(card, true);
    write(r);
    // Must come before the best time is read below, or a new record would show the old one.
    if (r.facts.complete) storeBest(r, levelManager->levelNo);
    run_->shown = r;
    logLine(summary(r));
    if (Text* best = bestText.get()) {
        const std::string mode = keys::storedMode();
        const int level = levelManager->levelNo;
        // Read for an uncompleted run too, so the card still shows the earlier best; 0 leaves the
        // text empty.
        const int t =
            keys::findPlayMode(mode) ? prefs().getInt(keys::levelKey(keys::BestTime, mode, level), 0) : 0;
        best->text = t > 0 ? "Best " + minutesSeconds(t) : "";
    }
}

void registerRunReportComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<GradeStars>("GradeStars")
        .field("stars", &GradeStars::stars)
        .field("lit", &GradeStars::lit)
        .field("dim", &GradeStars::dim)
        .method("Show", &GradeStars::Show);
    reg.add<ReportCard>("ReportCard")
        .field("gameManager", &ReportCard::gameManager)
        .field("card", &ReportCard::card)
        .field("lateralText", &ReportCard::lateralText)
        .field("longitudinalText", &ReportCard::longitudinalText)
        .field("headingText", &ReportCard::headingText)
        .field("gapsText", &ReportCard::gapsText)
        .field("changesText", &ReportCard::changesText)
        .field("bumpsText", &ReportCard::bumpsText)
        .field("timeText", &ReportCard::timeText)
        .field("bestText", &ReportCard::bestText)
        .field("grade", &ReportCard::grade)
        .field("assistedMark", &ReportCard::assistedMark);
}

}  // namespace ts
