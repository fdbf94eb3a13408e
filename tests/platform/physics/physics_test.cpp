/*
 * Checks the rigid body world by building small scenes, advancing them in fixed steps and
 * comparing poses, velocities, query hits and contact events with values that follow from the
 * scene's own numbers. Each test owns a fresh world, so slots, gravity and pending events do not
 * leak from one to the next. Stepping queues contact events and dispatchEvents hands them to a
 * callback; the helpers do both in turn, so a list of events keeps the order of the steps. An
 * ended touch is reported only after 0.1 s apart, so a test that expects or rules out an exit has
 * to step on beyond that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/core/log.h"
#include "platform/physics/world.h"

namespace ts {
namespace {

// Fifty steps make one second, so a run of 250 steps is 5 s. The rejoin tests use a step of their
// own, 0.01 s.
constexpr float kDt = 0.02f;

// Copies the events out, so a test can look at them after the dispatch has returned.
std::vector<ContactEvent> drain(PhysicsWorld& w) {
    std::vector<ContactEvent> out;
    w.dispatchEvents([&](const ContactEvent& e) { out.push_back(e); });
    return out;
}

// Drains after every step even when the caller passes no list. Otherwise the events of a warm-up
// run would turn up in the first list passed later. New events are appended, so a test that looks
// at one phase alone clears its list first.
void steps(PhysicsWorld& w, int n, std::vector<ContactEvent>* events = nullptr) {
    for (int i = 0; i < n; ++i) {
        w.step(kDt);
        auto e = drain(w);
        if (events) events->insert(events->end(), e.begin(), e.end());
    }
}

// Box sizes are half extents: a half height of 0.5 centred at y = -0.5 puts the top face at y = 0.
// The centre of a box resting on it is therefore at the box's own half height.
BodyHandle addGround(PhysicsWorld& w, uint64_t user = 0) {
    BodyDesc d;
    d.type = BodyType::Static;
    d.pose.position = {0, -0.5f, 0};
    d.user = user;
    d.shapes.push_back(ShapeDesc::box({100, 0.5f, 100}));
    return w.createBody(d);
}

// The default half extent of 0.5 gives a cube with sides of 1 m. Position is the centre of the
// box, as its shape has no offset within the body.
BodyHandle addBox(PhysicsWorld& w, glm::vec3 pos, BodyType type = BodyType::Dynamic, uint64_t user = 0,
                  glm::vec3 half = glm::vec3(0.5f), bool trigger = false) {
    BodyDesc d;
    d.type = type;
    d.pose.position = pos;
    d.user = user;
    d.shapes.push_back(ShapeDesc::box(half, {}, trigger));
    return w.createBody(d);
}

int countType(const std::vector<ContactEvent>& ev, ContactType t) {
    return static_cast<int>(
        std::count_if(ev.begin(), ev.end(), [t](const ContactEvent& e) { return e.type == t; }));
}

// A handle is an index and a generation. Destroying a body and creating another puts the new one
// in the same slot, which is the case where a missing generation check would change the wrong
// body.
TEST(PhysicsWorld, StaleHandleDoesNothingAndDoesNotReachTheSlotsNextBody) {
    PhysicsWorld w;
    BodyHandle old = addBox(w, {0, 5, 0});
    w.destroyBody(old);
    BodyHandle fresh = addBox(w, {3, 5, 0}, BodyType::Dynamic, 11);
    ASSERT_EQ(old.index, fresh.index);  // the slot is reused, only the generation tells them apart
    EXPECT_FALSE(w.isValid(old));
    EXPECT_FALSE(w.isValid(BodyHandle{}));

    // The values differ from those of the fresh body, so a call that got through to the slot would
    // show in the checks below.
    w.setPose(old, Pose{{50, 50, 50}});
    w.setLinearVelocity(old, {9, 9, 9});
    w.addForce(old, {0, 1000, 0}, ForceMode::Impulse);
    w.setType(old, BodyType::Static);
    w.setUserValue(old, 99);
    w.setEnabled(old, false);
    EXPECT_EQ(w.addShape(old, ShapeDesc::sphere(1)), -1);
    // A second destroy through the old handle must not free the slot again, or the fresh body
    // would vanish and the count would drop to 0.
    w.destroyBody(old);

    // Exact comparison works here because the world has not been stepped: the values are still the
    // ones the body was created with.
    EXPECT_EQ(w.pose(fresh).position, glm::vec3(3, 5, 0));
    EXPECT_EQ(w.linearVelocity(fresh), glm::vec3(0));
    EXPECT_EQ(w.type(fresh), BodyType::Dynamic);
    EXPECT_EQ(w.userValue(fresh), 11u);
    EXPECT_TRUE(w.enabled(fresh));
    EXPECT_EQ(w.shapeCount(fresh), 1);
    EXPECT_EQ(w.bodyCount(), 1);
}

// Force and impulse are divided by the mass, acceleration and velocity change are not; force and
// acceleration are also scaled by the step time.
TEST(PhysicsWorld, ForceModesChangeVelocityByTheirDefinition) {
    struct Case {
        ForceMode mode;
        float expectedDv;  // for 10 units on a 2 kg body over one 0.02 s step
    };
    // With 10 units, 2 kg and 0.02 s the expected changes are 0.1, 0.2, 5 and 10 m/s, far enough
    // apart that mixing up two modes cannot pass.
    const Case cases[] = {{ForceMode::Force, 10.0f / 2.0f * kDt},
                          {ForceMode::Acceleration, 10.0f * kDt},
                          {ForceMode::Impulse, 10.0f / 2.0f},
                          {ForceMode::VelocityChange, 10.0f}};
    for (const Case& c : cases) {
        PhysicsWorld w;
        // Without gravity, the applied force is the one thing that changes the velocity.
        w.setGravity({0, 0, 0});
        BodyDesc d;
        d.mass = 2.0f;
        d.shapes.push_back(ShapeDesc::sphere(0.5f));
        BodyHandle b = w.createBody(d);
        w.addForce(b, {10, 0, 0}, c.mode);
        w.step(kDt);
        EXPECT_NEAR(w.linearVelocity(b).x, c.expectedDv, 1e-4f) << static_cast<int>(c.mode);
        w.step(kDt);  // forces last one step; impulses are one-off
        EXPECT_NEAR(w.linearVelocity(b).x, c.expectedDv, 1e-4f) << static_cast<int>(c.mode);
    }
}

TEST(PhysicsWorld, RestingBoxSettlesOnGroundAndSleeps) {
    PhysicsWorld w;
    addGround(w);
    // The half height is 0.3, so the box falls 1.7 m and comes to rest with its centre at y = 0.3.
    BodyHandle cone = addBox(w, {0, 2, 0}, BodyType::Dynamic, 0, {0.2f, 0.3f, 0.2f});
    steps(w, 250);
    EXPECT_NEAR(w.pose(cone).position.y, 0.3f, 0.02f);
    EXPECT_TRUE(w.isSleeping(cone));
    // The push has to wake the body by itself, before another step is taken. A body left asleep
    // would not move in the steps that follow.
    w.addForce(cone, {0, 0, 5}, ForceMode::VelocityChange);
    EXPECT_FALSE(w.isSleeping(cone));
    steps(w, 5);
    // At 5 m/s, five steps would cover 0.5 m without friction; the bound of 0.1 m leaves room for
    // the ground to slow the box.
    EXPECT_GT(w.pose(cone).position.z, 0.1f);
}

TEST(PhysicsWorld, FreezingAMovingBodyStopsItExactlyAndReleaseResumesPhysics) {
    PhysicsWorld w;
    addGround(w);
    BodyHandle b = addBox(w, {0, 3, 0});
    w.setLinearVelocity(b, {4, 0, 0});
    // After 0.2 s the box is still in the air, moving sideways and falling, so the freeze has both
    // motions to stop.
    steps(w, 10);
    ASSERT_TRUE(w.setType(b, BodyType::Kinematic));
    Pose frozen = w.pose(b);
    for (int i = 0; i < 200; ++i) {
        w.step(kDt);
        // Compared without tolerance on purpose: a frozen body must not drift even by a rounding
        // error over the 4 s.
        ASSERT_EQ(w.pose(b).position, frozen.position) << i;
        ASSERT_EQ(w.pose(b).rotation, frozen.rotation) << i;
    }
    EXPECT_EQ(w.linearVelocity(b), glm::vec3(0));
    ASSERT_TRUE(w.setType(b, BodyType::Dynamic));
    EXPECT_EQ(w.linearVelocity(b), glm::vec3(0));  // no stored velocity comes back
    steps(w, 100);
    EXPECT_NEAR(w.pose(b).position.y, 0.5f, 0.02f);  // gravity acts again
    // Had the 4 m/s come back on release, the fall of roughly 0.7 s would have carried the box
    // more than 2 m along x.
    EXPECT_NEAR(w.pose(b).position.x, frozen.position.x, 0.05f);
}

// Changing the body type must not drop the contact pair: a listener would otherwise hear a new
// collision whenever a resting body is frozen or released.
TEST(PhysicsWorld, FreezingAResterKeepsItsContactWithoutExitOrReenter) {
    PhysicsWorld w;
    BodyHandle ground = addGround(w, 1);
    // The centre starts at its resting height, so the box touches the ground from the outset and
    // has no fall to bounce from.
    BodyHandle b = addBox(w, {0, 0.5f, 0}, BodyType::Dynamic, 2);
    std::vector<ContactEvent> ev;
    steps(w, 20, &ev);
    ASSERT_EQ(countType(ev, ContactType::CollisionEnter), 1);
    // The first enter is accounted for, so whatever arrives from here on comes from the two type
    // changes.
    ev.clear();
    w.setType(b, BodyType::Kinematic);
    steps(w, 20, &ev);
    w.setType(b, BodyType::Dynamic);
    steps(w, 20, &ev);
    EXPECT_TRUE(ev.empty()) << "got " << ev.size() << " events";
    (void)ground;
}

// Neither body is dynamic here: a static trigger still has to notice a kinematic body that is
// moved by setPose.
TEST(PhysicsWorld, TriggerEnterAndExitFireOnceEachInOrder) {
    PhysicsWorld w;
    w.setGravity({0, 0, 0});
    BodyHandle zone = addBox(w, {0, 0, 0}, BodyType::Static, 100, {1, 1, 1}, true);
    BodyHandle mover = addBox(w, {-5, 0, 0}, BodyType::Kinematic, 200, glm::vec3(0.25f));
    std::vector<ContactEvent> ev;
    // The mover goes from x = -5 to 5 in steps of 0.1 and overlaps the zone while |x| is below 1 +
    // 0.25, that is from i = 38 (x = -1.2) to i = 62 (x = 1.2). The 38 steps left after that last
    // 0.76 s, enough for the delayed exit to arrive.
    for (int i = 0; i <= 100; ++i) {
        w.setPose(mover, Pose{{-5.0f + 0.1f * i, 0, 0}});
        steps(w, 1, &ev);
    }
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].type, ContactType::TriggerEnter);
    EXPECT_EQ(ev[1].type, ContactType::TriggerExit);
    for (const ContactEvent& e : ev) {
        EXPECT_EQ(e.a, zone);  // the trigger side comes first
        EXPECT_EQ(e.b, mover);
        EXPECT_EQ(e.userA, 100u);
        EXPECT_EQ(e.userB, 200u);
    }
}

TEST(PhysicsWorld, SensorOnAMovingBodyEntersAStaticSlotAndFreezingKeepsItInside) {
    PhysicsWorld w;
    w.setGravity({0, 0, 0});
    BodyHandle slot = addBox(w, {0, 0, 0}, BodyType::Static, 1, {1, 1, 1}, true);
    BodyDesc d;
    // The sensor's front is 1.1 ahead of the body origin and the solid box's is 0.5, while the
    // slot begins at x = -1. The sensor gets there first, with the car at x = -2.1.
    d.pose.position = {-4, 0, 0};
    d.shapes.push_back(ShapeDesc::box({0.5f, 0.5f, 0.5f}));
    d.shapes.push_back(ShapeDesc::box({0.1f, 0.1f, 0.1f}, Pose{{1.0f, 0, 0}}, true));  // nose sensor
    BodyHandle car = w.createBody(d);
    w.setLinearVelocity(car, {2, 0, 0});
    std::vector<ContactEvent> ev;
    // The 1.9 m to the slot take about 48 steps at 2 m/s, so the limit of 200 just keeps a missing
    // event from looping for ever.
    int guard = 0;
    while (ev.empty() && ++guard < 200) steps(w, 1, &ev);
    // The solid box would reach the slot too; the sensor is a shape pair of its own.
    ASSERT_GE(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, ContactType::TriggerEnter);
    // Either side may be the car, so both orders are accepted; shape 1 is the sensor, being the
    // second shape added.
    bool sensorPair = false;
    for (const ContactEvent& e : ev)
        sensorPair |=
            (e.a == car && e.shapeA == 1 && e.b == slot) || (e.a == slot && e.b == car && e.shapeB == 1);
    EXPECT_TRUE(sensorPair);
    w.setType(car, BodyType::Kinematic);
    ev.clear();
    // These 2 s are far longer than the 0.1 s after which a lost touch is reported, so an exit
    // caused by the freeze would show.
    steps(w, 100, &ev);
    EXPECT_EQ(countType(ev, ContactType::TriggerExit), 0);
}

// A box pressed 5 mm into a wall (or a trigger zone), pulled 0.5 m away for a while, pressed in
// again: apart for less than 0.1 s it is the same touch, from 0.1 s on a new one.
struct Rejoin {
    const char* name;
    bool trigger;
    int apartSteps;  // of 0.01 s
    // The expected number of enters. The body is touching at the end, so there is one exit fewer
    // than enters.
    int enters;
};

class RejoinWindow : public ::testing::TestWithParam<Rejoin> {};

TEST_P(RejoinWindow, DecidesWhetherATouchIsNew) {
    const Rejoin& c = GetParam();
    // A step of 0.01 s lets the cases reach both sides of the window: 9 steps apart are 0.09 s, 10
    // steps are 0.1 s.
    constexpr float dt = 0.01f;
    PhysicsWorld w;
    w.setGravity({0, 0, 0});
    addBox(w, {0, 0, 0}, BodyType::Static, 1, {0.5f, 1, 5}, c.trigger);
    BodyHandle mover = addBox(w, {-1.0f, 0, 0}, BodyType::Dynamic, 2);
    std::vector<std::pair<int, ContactEvent>> seen;  // (step, event)
    int stepNo = 0;
    // Pose and velocity are set again before every step because the solver pushes the solid box
    // out of the wall; left alone it would not stay at x. Dispatching within the loop ties an
    // event to the step that raised it.
    const auto hold = [&](float x, int n) {
        for (int i = 0; i < n; ++i) {
            w.setPose(mover, Pose{{x, 0, 0}});
            w.setLinearVelocity(mover, {0, 0, 0});
            w.step(dt);
            ++stepNo;
            w.dispatchEvents([&](const ContactEvent& e) { seen.push_back({stepNo, e}); });
        }
    };
    // The wall's face is at x = -0.5 and the mover's half width is 0.5, so they just meet with the
    // mover at -1.0. At -0.995 they overlap by 5 mm, at -1.5 the gap is 0.5 m.
    const float touching = -0.995f, away = -1.5f;
    hold(touching, 10);
    const int lastTouch = stepNo;
    hold(away, c.apartSteps);
    hold(touching, 10);
    const ContactType enter = c.trigger ? ContactType::TriggerEnter : ContactType::CollisionEnter;
    const ContactType exit = c.trigger ? ContactType::TriggerExit : ContactType::CollisionExit;
    // exitStep keeps the step of the last exit seen and is read only when there was exactly one.
    int enters = 0, exits = 0, exitStep = -1;
    for (auto& [n, e] : seen) {
        enters += e.type == enter;
        if (e.type == exit) {
            ++exits;
            exitStep = n;
        }
    }
    EXPECT_EQ(enters, c.enters);
    EXPECT_EQ(exits, c.enters - 1);
    // A touch that ended is reported as ended once it has been over for the whole window.
    if (exits == 1) {
        // The last touch is step 10, so the exit is due at step 20. With 10 steps apart that is
        // the last step away, and the new enter follows when the box is pressed in again.
        EXPECT_EQ(exitStep, lastTouch + 10);
    }
}

// GoogleTest builds the test names from the name field, so the names must be unique and made of
// letters, digits and underscores. The solid cases of 90 and 100 ms lie on either side of the
// window's edge.
INSTANTIATE_TEST_SUITE_P(PhysicsWorld, RejoinWindow,
                         ::testing::Values(Rejoin{"Solid50ms", false, 5, 1}, Rejoin{"Solid90ms", false, 9, 1},
                                           Rejoin{"Solid100ms", false, 10, 2},
                                           Rejoin{"Solid300ms", false, 30, 2},
                                           Rejoin{"Trigger50ms", true, 5, 1},
                                           Rejoin{"Trigger100ms", true, 10, 2},
                                           Rejoin{"Trigger300ms", true, 30, 2}),
                         [](const ::testing::TestParamInfo<Rejoin>& i) { return std::string(i.param.name); });

// Contacts are reported per pair of bodies here, not per shape: three shapes of one body against
// the same wall give a single enter.
TEST(PhysicsWorld, ACompoundBodyTouchingWithSeveralShapesIsOneContact) {
    PhysicsWorld w;
    w.setGravity({0, 0, 0});
    BodyHandle wall = addBox(w, {0, 0, 0}, BodyType::Static, 1, {0.5f, 2, 5});
    BodyDesc d;
    d.pose.position = {-1.0f, 0, 0};
    for (float z : {-2.0f, 0.0f, 2.0f})
        d.shapes.push_back(ShapeDesc::box({0.5f, 0.5f, 0.5f}, Pose{{0, 0, z}}));
    BodyHandle train = w.createBody(d);
    std::vector<ContactEvent> ev;
    for (int i = 0; i < 30; ++i) {
        // Rocking about its middle, the ends take turns to touch: the body stays in touch throughout.
        const float yaw = 0.01f * static_cast<float>((i % 4) - 1);
        w.setPose(train, Pose{{-0.995f, 0, 0}, glm::angleAxis(yaw, glm::vec3(0, 1, 0))});
        // Clears what the solver added while pushing the body out of the wall, so that the set
        // poses alone decide the contact.
        w.setLinearVelocity(train, {0, 0, 0});
        steps(w, 1, &ev);
    }
    ASSERT_EQ(countType(ev, ContactType::CollisionEnter), 1);
    EXPECT_EQ(countType(ev, ContactType::CollisionExit), 0);
    EXPECT_EQ(ev[0].a, wall);
    EXPECT_EQ(ev[0].b, train);
}

TEST(PhysicsWorld, CollisionEnterCarriesBothUserValuesAndCompoundShapeIndex) {
    PhysicsWorld w;
    BodyHandle ground = addGround(w, 7);
    BodyDesc d;
    d.pose.position = {0, 1.0f, 0};
    d.user = 42;
    d.shapes.push_back(ShapeDesc::box({0.3f, 0.3f, 0.3f}, Pose{{0, 0.5f, 0}}));  // stays clear of the ground
    // This shape's underside starts at y = 1 - 0.5 - 0.3 = 0.2, so it lands after a short fall and
    // shape index 1 is the one expected in the event. The other stays 1 m higher.
    d.shapes.push_back(ShapeDesc::box({0.3f, 0.3f, 0.3f}, Pose{{0, -0.5f, 0}}));
    BodyHandle b = w.createBody(d);
    std::vector<ContactEvent> ev;
    steps(w, 60, &ev);
    ASSERT_EQ(countType(ev, ContactType::CollisionEnter), 1);
    const ContactEvent& e = ev[0];
    // The test does not fix which body comes first, but the user value and shape index must be on
    // the same side as their body.
    bool groundFirst = e.a == ground;
    EXPECT_EQ(groundFirst ? e.b : e.a, b);
    EXPECT_EQ(groundFirst ? e.userB : e.userA, 42u);
    EXPECT_EQ(groundFirst ? e.userA : e.userB, 7u);
    EXPECT_EQ(groundFirst ? e.shapeB : e.shapeA, 1);
    EXPECT_EQ(countType(ev, ContactType::CollisionExit), 0);
}

TEST(PhysicsWorld, ShapeAddedAtRunTimeCollides) {
    PhysicsWorld w;
    addGround(w);
    BodyDesc d;
    d.type = BodyType::Static;
    d.pose.position = {0, 2, 0};
    BodyHandle shelf = w.createBody(d);  // no shape yet
    BodyHandle box = addBox(w, {0, 4, 0}, BodyType::Dynamic, 0, glm::vec3(0.25f));
    // In 0.1 s the box falls only about 0.05 m, so it is still well above the shelf when the shape
    // is added.
    steps(w, 5);
    EXPECT_EQ(w.addShape(shelf, ShapeDesc::box({1, 0.1f, 1})), 0);
    std::vector<ContactEvent> ev;
    steps(w, 100, &ev);
    // The shelf's top is at 2 + 0.1 and the box's half height is 0.25, giving 2.35. Falling
    // through would leave it at 0.25 on the ground.
    EXPECT_NEAR(w.pose(box).position.y, 2.1f + 0.25f, 0.03f);
    EXPECT_EQ(countType(ev, ContactType::CollisionEnter), 1);
}

TEST(PhysicsWorld, LayerMasksDecideWhoTouches) {
    PhysicsWorld w;
    BodyDesc g;
    g.type = BodyType::Static;
    g.pose.position = {0, -0.5f, 0};
    g.layer = 3;
    g.shapes.push_back(ShapeDesc::box({10, 0.5f, 10}));
    w.createBody(g);
    BodyDesc d;
    d.pose.position = {0, 1, 0};
    d.shapes.push_back(ShapeDesc::sphere(0.5f));
    // Clears bit 3, the ground's layer, and leaves the other bits set.
    d.mask = ~(1u << 3);
    BodyHandle ghost = w.createBody(d);
    // The same description is used for a second sphere, 3 m to the side so that the two cannot
    // touch each other.
    d.pose.position = {3, 1, 0};
    d.mask = 0xffffffffu;
    BodyHandle solid = w.createBody(d);
    steps(w, 60);
    EXPECT_LT(w.pose(ghost).position.y, -1.0f);
    EXPECT_NEAR(w.pose(solid).position.y, 0.5f, 0.03f);
    // The ghost has fallen about 7 m by now, to below the ray's end at y = -5, and the other
    // sphere is off to the side. The ground alone lies on the ray, so the mask decides the result.
    EXPECT_FALSE(w.raycast({0, 5, 0}, {0, -5, 0}, ~(1u << 3)).has_value());
    EXPECT_TRUE(w.raycast({0, 5, 0}, {0, -5, 0}, 1u << 3).has_value());
}

TEST(PhysicsWorld, RaycastFindsClosestAndSkipsTriggersOnRequest) {
    PhysicsWorld w;
    BodyHandle ground = addGround(w, 5);
    BodyHandle pad = addBox(w, {0, 1, 0}, BodyType::Static, 6, {1, 0.05f, 1}, true);
    auto solidHit = w.raycast({0, 5, 0}, {0, -5, 0});
    ASSERT_TRUE(solidHit);
    EXPECT_EQ(solidHit->body, ground);
    EXPECT_EQ(solidHit->user, 5u);
    EXPECT_NEAR(solidHit->point.y, 0.0f, 1e-3f);
    EXPECT_NEAR(solidHit->normal.y, 1.0f, 1e-3f);
    // The ray runs 10 m from y = 5 to y = -5 and meets the ground at y = 0, which is half its
    // length.
    EXPECT_NEAR(solidHit->fraction, 0.5f, 1e-3f);
    // With triggers let in, the pad's top at y = 1.05 comes before the ground.
    auto anyHit = w.raycast({0, 5, 0}, {0, -5, 0}, 0xffffffffu, false);
    ASSERT_TRUE(anyHit);
    EXPECT_EQ(anyHit->body, pad);
    // The ground is ignored and the pad is skipped as a trigger, which leaves nothing to hit.
    EXPECT_FALSE(w.raycast({0, 5, 0}, {0, -5, 0}, 0xffffffffu, true, ground));
    // A ray has an end: this one stops at y = 3, above both bodies.
    EXPECT_FALSE(w.raycast({0, 5, 0}, {0, 3, 0}));
}

TEST(PhysicsWorld, SphereCastStopsWhereTheSphereFirstTouchesASolidItMayPass) {
    PhysicsWorld w;
    w.setGravity({0, 0, 0});
    addBox(w, {2, 0, 0}, BodyType::Static, 1, glm::vec3(0.5f), true);  // a trigger never stops it
    BodyHandle near = addBox(w, {4, 0, 0}, BodyType::Static, 2);       // faces x = 3.5
    BodyHandle far = addBox(w, {7, 0, 0}, BodyType::Dynamic, 3);       // faces x = 6.5
    // No step has been taken, so the cast must see bodies as soon as they are created. The sweep
    // is 10 m long, so fraction times 10 is the distance in metres.
    auto hit = w.sphereCast({0, 0, 0}, {10, 0, 0}, 0.25f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->body, near);
    EXPECT_NEAR(hit->fraction * 10.0f, 3.25f, 0.01f);  // the centre stops a radius short of the face
    // The listed bodies are passed through, so the sweep goes on to the face at x = 6.5 and stops
    // at 6.5 - 0.25 = 6.25.
    hit = w.sphereCast({0, 0, 0}, {10, 0, 0}, 0.25f, 0xffffffffu, {near});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->body, far);
    EXPECT_NEAR(hit->fraction * 10.0f, 6.25f, 0.01f);
    EXPECT_FALSE(w.sphereCast({0, 0, 0}, {10, 0, 0}, 0.25f, 0xffffffffu, {near, far}));
    EXPECT_FALSE(w.sphereCast({0, 0, 0}, {0, 0, 10}, 0.25f));  // nothing that way
}

TEST(PhysicsWorld, OverlapQueriesReturnEachBodyOnceAndFollowAMovedStaticBody) {
    PhysicsWorld w;
    w.setGravity({0, 0, 0});
    BodyDesc d;
    d.type = BodyType::Static;
    // The two shapes span x from -0.8 to 0.2 and from -0.2 to 0.8, so the small sphere at the
    // origin touches both and would list the body twice if shapes were counted.
    d.shapes.push_back(ShapeDesc::box(glm::vec3(0.5f), Pose{{-0.3f, 0, 0}}));
    d.shapes.push_back(ShapeDesc::box(glm::vec3(0.5f), Pose{{0.3f, 0, 0}}));
    BodyHandle twoBoxes = w.createBody(d);
    BodyHandle zone = addBox(w, {0.5f, 0, 0}, BodyType::Static, 0, glm::vec3(0.5f), true);
    BodyHandle far = addBox(w, {10, 0, 0}, BodyType::Static);

    EXPECT_EQ(w.overlapSphere({0, 0, 0}, 0.2f), std::vector<BodyHandle>{twoBoxes});
    auto withTriggers = w.overlapBox(Pose{{0.4f, 0, 0}}, glm::vec3(0.2f), 0xffffffffu, true);
    // The comparison also fixes the order of the result: the body created first comes first.
    EXPECT_EQ(withTriggers, (std::vector<BodyHandle>{twoBoxes, zone}));
    EXPECT_TRUE(w.overlapSphere({20, 0, 0}, 1.0f).empty());

    w.setPose(far, Pose{{20, 0, 0}});  // static: its broadphase box must follow at once
    EXPECT_EQ(w.overlapSphere({20, 0, 0}, 1.0f), std::vector<BodyHandle>{far});
    // The old place must be empty as well, or the body would be found in two places.
    EXPECT_TRUE(w.overlapSphere({10, 0, 0}, 0.3f).empty());
}

TEST(PhysicsWorld, DestroyingABodyInsideAHandlerSkipsItsLaterEventsAndExit) {
    PhysicsWorld w;
    w.setGravity({0, 0, 0});
    BodyHandle zone = addBox(w, {0, 0, 0}, BodyType::Static, 0, {2, 2, 2}, true);
    BodyHandle first = addBox(w, {-0.5f, 0, 0}, BodyType::Kinematic, 1, glm::vec3(0.2f));
    BodyHandle second = addBox(w, {0.5f, 0, 0}, BodyType::Kinematic, 2, glm::vec3(0.2f));
    // The two movers are 0.6 m apart, so the pending events are just their two enters into the
    // zone.
    w.step(kDt);
    ASSERT_EQ(w.pendingEventCount(), 2u);
    std::vector<ContactEvent> seen;
    w.dispatchEvents([&](const ContactEvent& e) {
        seen.push_back(e);
        // Both bodies go while the first event is being handled. The second event is already
        // queued, so the dispatch must check again that its bodies still exist before it calls the
        // handler.
        w.destroyBody(first);
        w.destroyBody(second);
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].b, first);  // lower slot first
    EXPECT_EQ(seen[0].a, zone);
    std::vector<ContactEvent> later;
    // Ten steps are 0.2 s, longer than the 0.1 s after which an exit would be due.
    steps(w, 10, &later);
    EXPECT_TRUE(later.empty());
}

// Disabling ends the touch without an exit event, and enabling the body again counts as a new
// touch although it has not moved.
TEST(PhysicsWorld, DisabledBodyLeavesQuietlyAndReentersWhenEnabled) {
    PhysicsWorld w;
    w.setGravity({0, 0, 0});
    addBox(w, {0, 0, 0}, BodyType::Static, 0, {2, 2, 2}, true);
    BodyHandle coin = addBox(w, {0, 0, 0}, BodyType::Kinematic, 1, glm::vec3(0.2f));
    std::vector<ContactEvent> ev;
    steps(w, 2, &ev);
    ASSERT_EQ(countType(ev, ContactType::TriggerEnter), 1);
    ev.clear();
    w.setEnabled(coin, false);
    steps(w, 5, &ev);
    EXPECT_TRUE(ev.empty());
    EXPECT_TRUE(w.overlapSphere({0, 0, 0}, 0.1f).empty());
    w.setEnabled(coin, true);
    steps(w, 2, &ev);
    EXPECT_EQ(countType(ev, ContactType::TriggerEnter), 1);
}

TEST(PhysicsWorld, CentreOfMassOffsetIsThePivotAndPoseStaysTheOrigin) {
    PhysicsWorld w;
    w.setGravity({0, 0, 0});
    BodyDesc d;
    // Drag would slow the spin and leave the body short of the half turn.
    d.angularDrag = 0.0f;
    d.centerOfMass = {1, 0, 0};
    d.shapes.push_back(ShapeDesc::sphere(0.5f));
    BodyHandle b = w.createBody(d);
    EXPECT_EQ(w.pose(b).position, glm::vec3(0));
    w.setAngularVelocity(b, {0, std::numbers::pi_v<float>, 0});
    steps(w, 50);  // half a turn about the centre of mass at x = 1
    // The origin starts 1 m to the left of the centre of mass, so half a turn about x = 1 takes it
    // from x = 0 to x = 2.
    EXPECT_NEAR(w.pose(b).position.x, 2.0f, 0.02f);
    EXPECT_NEAR(w.pose(b).position.z, 0.0f, 0.02f);

    Pose before = w.pose(b);
    // Moving the centre of mass must leave the origin where it is, even on a body that has turned.
    w.setCenterOfMass(b, {0, -1, 0});
    EXPECT_NEAR(glm::distance(w.pose(b).position, before.position), 0.0f, 1e-5f);
}

TEST(PhysicsWorld, StaticMeshCarriesBodiesAndMovingMeshesAreRefused) {
    PhysicsWorld w;
    BodyDesc d;
    d.type = BodyType::Static;
    // Four corners and two triangles make a floor of 20 by 20 m. The corners are ordered so that
    // the normals point up: for the first triangle, (20, 0, 20) x (20, 0, 0) = (0, 400, 0).
    d.shapes.push_back(
        ShapeDesc::mesh({{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}}, {0, 2, 1, 0, 3, 2}));
    BodyHandle floor = w.createBody(d);
    EXPECT_EQ(w.shapeCount(floor), 1);
    BodyHandle ball = w.createBody([] {
        BodyDesc b;
        b.pose.position = {1, 2, 1};
        b.shapes.push_back(ShapeDesc::sphere(0.5f));
        return b;
    }());
    steps(w, 100);
    EXPECT_NEAR(w.pose(ball).position.y, 0.5f, 0.03f);

    // Refused because the body carries a mesh, which is accepted on static bodies but not on
    // dynamic ones.
    EXPECT_FALSE(w.setType(floor, BodyType::Dynamic));
    // Starts after the refused type change, so the two lines counted below belong to the two
    // addShape calls.
    LogCapture log;
    EXPECT_EQ(w.addShape(ball, ShapeDesc::mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2})), -1);
    // The body is static this time, but index 5 points past the single vertex, so the mesh itself
    // is refused.
    EXPECT_EQ(w.addShape(floor, ShapeDesc::mesh({{0, 0, 0}}, {0, 0, 5})), -1);
    EXPECT_EQ(log.lines().size(), 2u);
}

// A quaternion of length zero cannot be normalised: dividing by its length would put NaN into the
// pose and from there into the broadphase.
TEST(PhysicsWorld, ZeroQuaternionIsReadAsNoRotation) {
    PhysicsWorld w;
    BodyHandle b = addBox(w, {0, 0, 0}, BodyType::Static);
    w.setPose(b, Pose{{1, 2, 3}, glm::quat(0, 0, 0, 0)});  // what a value-initialised glm::quat holds
    Pose p = w.pose(b);
    EXPECT_EQ(p.position, glm::vec3(1, 2, 3));
    EXPECT_NEAR(p.rotation.w, 1.0f, 1e-6f);
    // The query shows that the body can still be found at its new place, not just that its pose
    // reads well.
    EXPECT_EQ(w.overlapSphere({1, 2, 3}, 0.1f), std::vector<BodyHandle>{b});
}

}  // namespace
}  // namespace ts
