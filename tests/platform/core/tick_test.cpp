// The scene's tick lists: which components each step calls, and in what order, while components
// are enabled, disabled, reparented, deactivated, destroyed and made, also in the middle of a step.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "platform/core/engine.h"
#include "platform/data/reflect.h"

namespace ts {
namespace {

using Calls = std::vector<std::string>;

// Records its steps as "name.Step"; `act` runs inside its Update.
class Stepper : public Component {
  public:
    // Must be set before the first step, since each step writes through it unchecked.
    // TickTest::add() does so, and a stepper made by hand has to copy the pointer.
    Calls* log = nullptr;
    // Called after the Update entry is logged, so a stepper that disables itself here still
    // appears in that frame.
    std::function<void(Stepper&)> act;
    void FixedUpdate() override { log->push_back(object().name() + ".FixedUpdate"); }
    void Update() override {
        log->push_back(object().name() + ".Update");
        if (act) act(*this);
    }
    void LateUpdate() override { log->push_back(object().name() + ".LateUpdate"); }
};

class Silent : public Component {};
class LateOnly : public Component {
  public:
    void LateUpdate() override {}
};
class Base : public Component {
  public:
    void Update() override {}
};
class FromBase : public Base {};
// The override is private, so code outside the class cannot name it, yet a virtual call still
// reaches it.
class Hidden : public Component {
    void Update() override {}
};
class Overloaded : public Component {
  public:
    void FixedUpdate() override {}
    // With a second function of this name, FixedUpdate can no longer be named without saying which
    // signature is meant.
    void FixedUpdate(int) {}
};

static_assert(ticksOf<Silent>() == 0);
static_assert(ticksOf<LateOnly>() == kLateTick);
// FromBase declares nothing itself, so an inherited override has to count.
static_assert(ticksOf<FromBase>() == kFrameTick);
// What cannot be seen from outside is taken as overridden, so it is still called.
static_assert(ticksOf<Hidden>() & kFrameTick);
// Only the one bit is tested, as for Hidden, so extra bits would be accepted here.
static_assert(ticksOf<Overloaded>() & kFixedTick);
static_assert(ticksOf<Stepper>() == kAllTicks);

void registerOnce() {
    // SetUp runs for every test while the registry is global, so the types are added only on the
    // first call.
    static bool done = false;
    if (done) return;
    done = true;
    ComponentRegistry::global().add<Stepper>("Stepper");
    ComponentRegistry::global().add<Silent>("Tick Silent");
    ComponentRegistry::global().add<LateOnly>("Tick LateOnly");
}

class TickTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerOnce();
        engine.time().fixedDeltaTime = 1.0f;  // frames of 1/60 s take no physics step
    }
    Stepper& add(SceneObject& o) {
        Stepper& s = o.AddComponent<Stepper>();
        s.log = &log;
        return s;
    }
    // Objects A, B, C, D, each with a stepper, started.
    Scene& fourInARow() {
        Scene& s = engine.setScene(std::make_unique<Scene>("Row"));
        for (const char* n : {"A", "B", "C", "D"}) steppers.push_back(&add(s.createObject(n)));
        // The first frame lets the steppers start. Its calls are then dropped, so a test sees just
        // the frames it runs itself.
        engine.frame(1.0f / 60.0f);
        log.clear();
        return s;
    }
    // Runs one frame and returns the names of the objects whose Update was called, in call order.
    // The log is emptied on the way, so the next call reports its own frame only. The dot in the
    // suffix matters: "A.LateUpdate" ends with "Update" but not with ".Update". Object names must
    // not contain a dot, because the name is cut at the first one.
    Calls updates() {
        engine.frame(1.0f / 60.0f);
        Calls out;
        for (auto& l : std::exchange(log, {}))
            if (l.ends_with(".Update")) out.push_back(l.substr(0, l.find('.')));
        return out;
    }
    Engine engine;
    Calls log;
    // Raw pointers into the scene made by fourInARow(), in attachment order, so 0 to 3 stand for A
    // to D.
    std::vector<Stepper*> steppers;
};

TEST_F(TickTest, ChangesDuringAStepCountAtOnceAndNothingRunsTwice) {
    struct Case {
        const char* name;
        int actor;  // whose Update acts
        std::function<void(std::vector<Stepper*>&)> act;
        Calls thisFrame, nextFrame;
    };
    const std::vector<Case> cases = {
        {"disabling a later one skips it",
         0,
         [](std::vector<Stepper*>& s) { s[2]->setEnabled(false); },
         {"A", "B", "D"},
         {"A", "B", "D"}},
        {"deactivating a later one's object skips it",
         0,
         [](std::vector<Stepper*>& s) { s[2]->object().SetActive(false); },
         {"A", "B", "D"},
         {"A", "B", "D"}},
        {"disabling and enabling a later one keeps its turn",
         0,
         [](std::vector<Stepper*>& s) {
             // C is still ahead when A does this, so going off and on must neither lose its turn
             // nor move it behind D.
             s[2]->setEnabled(false);
             s[2]->setEnabled(true);
         },
         {"A", "B", "C", "D"},
         {"A", "B", "C", "D"}},
        {"one that disables and enables itself is not called again",
         1,
         [](std::vector<Stepper*>& s) {
             // B is in the middle of its own call. Being listed again must not give it a second
             // Update in this step.
             s[1]->setEnabled(false);
             s[1]->setEnabled(true);
         },
         {"A", "B", "C", "D"},
         {"A", "B", "C", "D"}},
        {"an earlier one disabled and enabled again is not called again",
         2,
         [](std::vector<Stepper*>& s) {
             // A has already had its turn when C switches it off and on, so it must wait for the
             // next frame.
             s[0]->object().SetActive(false);
             s[0]->object().SetActive(true);
         },
         {"A", "B", "C", "D"},
         {"A", "B", "C", "D"}},
        {"disabling itself and the next, enabling an earlier one",
         1,
         [](std::vector<Stepper*>& s) {
             // Mixes changes behind, at and ahead of the current position. A has run and comes
             // back without a second call, B finishes the call it is in, C is skipped, and D must
             // still be reached although entries before it have gone.
             s[1]->setEnabled(false);
             s[2]->setEnabled(false);
             s[0]->setEnabled(false);
             s[0]->setEnabled(true);
         },
         {"A", "B", "D"},
         {"A", "D"}},
        {"destroying is deferred to the end of the frame",
         2,
         [](std::vector<Stepper*>& s) {
             // One component and one whole object are destroyed. D comes after C and still gets
             // its Update in this frame, then both A's stepper and D are missing from the next.
             s[0]->scene().destroy(*s[0]);
             s[3]->scene().destroy(s[3]->object());
         },
         {"A", "B", "C", "D"},
         {"B", "C"}},
        {"one made during the step waits for the next start point",
         0,
         [](std::vector<Stepper*>& s) { s[0]->object().AddComponent<Stepper>().log = s[0]->log; },
         {"A", "B", "C", "D"},
         {"A", "B", "C", "D", "A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // fourInARow() appends, so without this the indexes would keep picking the first case's
        // steppers.
        steppers.clear();
        fourInARow();
        std::vector<Stepper*>& all = steppers;
        bool once = true;
        // The change is made in the first frame only. Without the flag the second updates() would
        // repeat it, and nextFrame would no longer show the settled state.
        steppers[static_cast<size_t>(c.actor)]->act = [&, act = c.act](Stepper&) {
            if (std::exchange(once, false)) act(all);
        };
        EXPECT_EQ(updates(), c.thisFrame);
        EXPECT_EQ(updates(), c.nextFrame);
    }
}

TEST_F(TickTest, ALaterEnableDuringAStepIsCalledInItsPlace) {
    fourInARow();
    // The two ways of being off are both covered: C through its own flag, B through its object.
    steppers[2]->setEnabled(false);
    steppers[1]->object().SetActive(false);
    EXPECT_EQ(updates(), (Calls{"A", "D"}));
    steppers[0]->act = [&](Stepper&) {
        // C comes back before B, yet B must be called first, because the place follows attachment
        // and not the order of enabling.
        steppers[2]->setEnabled(true);
        steppers[1]->object().SetActive(true);
    };
    EXPECT_EQ(updates(), (Calls{"A", "B", "C", "D"}));
}

TEST_F(TickTest, ReparentingAndReactivationKeepTheAttachmentOrder) {
    Scene& s = engine.setScene(std::make_unique<Scene>("Tree"));
    SceneObject& shelf = s.createObject("Shelf");
    // Switched off before it gets a stepper, so that stepper cannot start until the shelf is
    // activated further down.
    shelf.SetActive(false);
    SceneObject& a = s.createObject("A");
    SceneObject& b = s.createObject("B", &a);
    SceneObject& c = s.createObject("C");
    for (SceneObject* o : {&a, &b, &c}) add(*o);
    add(shelf);
    EXPECT_EQ(updates(), (Calls{"A", "B", "C"}));

    b.setParent(&shelf);  // under an inactive parent: stops
    EXPECT_EQ(updates(), (Calls{"A", "C"}));
    a.setParent(&shelf);
    EXPECT_EQ(updates(), (Calls{"C"}));
    // Back in the running tree: each takes its place by attachment, not by when it came back, and
    // the shelf's own stepper starts now, last because it was attached last.
    shelf.SetActive(true);
    EXPECT_EQ(updates(), (Calls{"A", "B", "C", "Shelf"}));
    // B now depends on C instead of the shelf, so switching C off stops both, while A goes off and
    // on and keeps its place at the front.
    b.setParent(&c);
    a.SetActive(false);
    a.SetActive(true);
    c.SetActive(false);
    EXPECT_EQ(updates(), (Calls{"A", "Shelf"}));
    c.SetActive(true);
    EXPECT_EQ(updates(), (Calls{"A", "B", "C", "Shelf"}));
    // The four steppers are counted once each, so the moves and toggles left no duplicates behind.
    EXPECT_EQ(s.frameTickCount(), 4u);
}

TEST_F(TickTest, EveryStepHasItsOwnListAndAnUnregisteredTypeIsCalledForAll) {
    // Overrides two of the three steps and is never registered, so nothing has told the scene
    // which steps it needs.
    struct Unregistered : Component {
        Calls* log = nullptr;
        void FixedUpdate() override { log->push_back("U.FixedUpdate"); }
        void LateUpdate() override { log->push_back("U.LateUpdate"); }
    };
    Scene& s = engine.setScene(std::make_unique<Scene>("Steps"));
    SceneObject& o = s.createObject("O");
    o.AddComponent<Silent>();
    o.AddComponent<LateOnly>();
    o.AddComponent<Unregistered>().log = &log;
    add(o);
    // SetUp made the fixed step longer than a frame. Here both are equal, so the one frame below
    // contains one fixed step.
    engine.time().fixedDeltaTime = 1.0f / 60.0f;
    engine.frame(1.0f / 60.0f);
    EXPECT_EQ(log, (Calls{"U.FixedUpdate", "O.FixedUpdate", "O.Update", "U.LateUpdate", "O.LateUpdate"}));
    // The registered silent type is in no list; the unregistered one is in all three.
    EXPECT_EQ(s.fixedTickCount(), 2u);
    // The unregistered component and the stepper. The former is listed for Update even though it
    // does not override it.
    EXPECT_EQ(s.frameTickCount(), 2u);
    // LateOnly, the unregistered component and the stepper. LateOnly writes no log, so only this
    // count shows it.
    EXPECT_EQ(s.lateTickCount(), 3u);
}

// Random changes made from inside every step, played on two scenes: one stepped by its tick lists,
// the other by a walk over every component asking its flags at its turn. The calls must match.
struct World;

class Chaos : public Component {
  public:
    World* world = nullptr;
    // Lets the reference walk skip components whose Start has not run yet, as the tick lists do.
    bool started = false;
    int id = 0;
    void Start() override { started = true; }
    void FixedUpdate() override;
    void Update() override;
    void LateUpdate() override;
};

// One scene with its own random generator, log and record of what was created. The random numbers
// are drawn inside the callbacks, so two worlds with the same seed stay identical only while their
// calls come in the same order. One wrong call shifts all later draws, and the logs part for good.
struct World {
    explicit World(uint32_t seed) : rng(seed) {
        scene.start();
        // Attached first and out of reach of the changes, so the changes never die out.
        Chaos& d = scene.createObject("Driver").AddComponent<Chaos>();
        d.world = this;
        // Outside the range of the other ids, which are indexes into `all`. The driver is in
        // neither `all` nor `objects`, and change() picks its victims from those.
        d.id = -1;
        driver = &d;
        for (int i = 0; i < 12; ++i) {
            // The first four objects are roots and the other eight hang below them, two each: 4
            // and 8 go under object 0, 7 and 11 under object 3.
            SceneObject* parent = i >= 4 ? objects[static_cast<size_t>(i % 4)].get() : nullptr;
            addChaos(scene.createObject(std::string("O").append(std::to_string(i)), parent));
        }
    }
    void addChaos(SceneObject& o) {
        Chaos& c = o.AddComponent<Chaos>();
        c.world = this;
        // Entries are never erased from `all`, so the index is a unique id and the vector stays in
        // attachment order, which walkAll() relies on.
        c.id = static_cast<int>(all.size());
        all.push_back(&c);
        // An object can receive several components but is listed once, or it would be picked more
        // often than the others.
        if (std::find(objects.begin(), objects.end(), &o) == objects.end()) objects.push_back(&o);
    }
    void step(const Chaos& c, const char* name) {
        // Logged before any change, so a component that disables or destroys itself still has its
        // call on record.
        log.push_back(std::to_string(c.id) + name);
        if (&c == driver) {
            change();
            change();
        } else if (rng() % 5 == 0) {
            change();
        }
    }
    void change() {
        // Switching on is likelier than switching off and trees stay shallow, so the scene stays busy.
        std::vector<Chaos*> alive;
        for (auto& c : all)
            if (c) alive.push_back(c.get());
        std::vector<SceneObject*> places;
        for (auto& o : objects)
            if (o) places.push_back(o.get());
        // Also keeps the remainders below from dividing by zero.
        if (alive.empty() || places.empty()) return;
        // Of twelve outcomes, one disables and two enable a component, one deactivates and three
        // activate an object. The draws stand in separate statements, so their order is fixed and
        // both worlds consume the generator alike.
        const uint32_t op = rng() % 12;
        Chaos* some = alive[rng() % alive.size()];
        SceneObject* where = places[rng() % places.size()];
        // Half the time there is no other object, which makes a moved or new object a root.
        SceneObject* other = rng() % 2 ? places[rng() % places.size()] : nullptr;
        switch (op) {
            case 0:
                some->setEnabled(false);
                break;
            case 1:
            case 2:
                some->setEnabled(true);
                break;
            case 3:
                where->SetActive(false);
                break;
            case 4:
            case 5:
            case 6:
                where->SetActive(true);
                break;
            case 7:
                // An object may not become its own parent or go below one of its descendants, as
                // that would close a loop in the tree.
                if (other != where && !(other && other->isChildOf(*where))) where->setParent(other);
                break;
            case 8:
                // Three times in four a single component is destroyed, otherwise the whole object.
                rng() % 4 ? scene.destroy(*some) : scene.destroy(*where);
                break;
            case 9:
            case 10:
                addChaos(*where);
                break;
            case 11:
                addChaos(scene.createObject(std::string("N").append(std::to_string(objects.size())), other));
                break;
        }
        ++ops;
    }
    // The walk the tick lists replace: every component, in attachment order, asked at its turn.
    void walkAll(void (Chaos::*call)()) {
        (driver->*call)();
        // Calls may append to `all`, so the end is fixed beforehand and entries are reached by
        // index, since growth can move the storage.
        const size_t n = all.size();
        // The flags are read at the component's turn and not up front, so a change made by an
        // earlier call in the same walk takes effect at once.
        for (size_t i = 0; i < n; ++i)
            if (Chaos* c = all[i].get(); c && c->started && c->isActiveAndEnabled()) (c->*call)();
    }
    size_t ticking() const {  // the driver and the live ones
        return 1 + static_cast<size_t>(std::count_if(all.begin(), all.end(), [](const Ref<Chaos>& c) {
                   return c && c->started && c->isActiveAndEnabled();
               }));
    }

    Scene scene{"Chaos"};
    std::mt19937 rng;
    Chaos* driver = nullptr;
    std::vector<Ref<Chaos>> all;
    std::vector<Ref<SceneObject>> objects;
    Calls log;
    int ops = 0;
};

void Chaos::FixedUpdate() {
    world->step(*this, "F");
}
void Chaos::Update() {
    world->step(*this, "U");
}
void Chaos::LateUpdate() {
    world->step(*this, "L");
}

// The first difference, with the calls before it, rather than thousands of lines.
std::string firstDifference(const Calls& a, const Calls& b) {
    // Ends up as the length of the common beginning. If both logs end there the result is empty,
    // which is what the test compares against.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return {};
    std::string out = "at call " + std::to_string(i) + ":";
    // Shows up to six calls before the difference: 4 to 9 for i = 10, 0 to 2 for i = 3. The test
    // on i keeps the unsigned subtraction from wrapping.
    for (size_t k = i >= 6 ? i - 6 : 0; k < i; ++k) out += " " + a[k];
    out += " | lists: " + (i < a.size() ? a[i] : std::string("(end)"));
    return out + ", reference: " + (i < b.size() ? b[i] : std::string("(end)"));
}

TEST(TickLists, CallWhatAWalkOverEveryComponentWouldUnderRandomChangesMidStep) {
    registerOnce();
    if (!ComponentRegistry::global().find(typeid(Chaos))) ComponentRegistry::global().add<Chaos>("Chaos");
    Engine engine;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        World lists(seed), reference(seed);
        for (int frame = 0; frame < 40; ++frame) {
            lists.scene.runStarts();
            lists.scene.fixedUpdate(0.02f);
            lists.scene.update();
            lists.scene.lateUpdate();
            lists.scene.endOfFrame();

            // This scene only runs the starts and the end of the frame. Its three steps come from
            // walkAll(), in the same order as above.
            reference.scene.runStarts();
            reference.walkAll(&Chaos::FixedUpdate);
            reference.walkAll(&Chaos::Update);
            reference.walkAll(&Chaos::LateUpdate);
            reference.scene.endOfFrame();

            // Stops at the first mismatch, since everything after it would differ too.
            ASSERT_EQ(firstDifference(lists.log, reference.log), "") << "frame " << frame;
            // Compares the list's length with the flags, so a stale entry shows even when it is
            // skipped during the calls.
            ASSERT_EQ(lists.scene.frameTickCount(), lists.ticking()) << "frame " << frame;
        }
        // The driver makes at most 40 * 3 * 2 = 240 changes, so passing 300 takes changes from
        // other components as well.
        EXPECT_GT(lists.ops, 300);  // the run did change things mid-step
    }
}

}  // namespace
}  // namespace ts
