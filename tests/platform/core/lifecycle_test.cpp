// Lifecycle order, activation cascades, delayed calls and routines under different time scales.
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/data/reflect.h"
#include "platform/data/scene_loader.h"

namespace ts {
namespace {

// Where Probe writes its steps. It points at the running fixture's list between SetUp and TearDown
// and is null otherwise, in which case rec drops the step.
std::vector<std::string>* g_calls = nullptr;

// Records every step it receives as "object.step".
class Probe : public Component {
  public:
    // Replaces the object's name in the record when it is not empty.
    std::string label;
    Ref<SceneObject> activateInAwake;
    bool spawnInStart = false;
    void rec(const char* step) {
        if (g_calls) g_calls->push_back((label.empty() ? object().name() : label) + "." + step);
    }
    // Records before activating the other object, so the steps that the activation sets off show
    // up between this probe's Awake and its OnEnable.
    void Awake() override {
        rec("Awake");
        if (activateInAwake) activateInAwake->SetActive(true);
    }
    void OnEnable() override { rec("OnEnable"); }
    // The spawned probe keeps spawnInStart at its default of false, so spawning stops after one
    // generation.
    void Start() override {
        rec("Start");
        if (spawnInStart) {
            SceneObject& o = scene().createObject("Spawned");
            o.AddComponent<Probe>();
        }
    }
    void FixedUpdate() override { rec("FixedUpdate"); }
    void Update() override { rec("Update"); }
    void LateUpdate() override { rec("LateUpdate"); }
    void OnDisable() override { rec("OnDisable"); }
    void OnDestroy() override { rec("OnDestroy"); }
    void Ping() { rec("Ping"); }
};

int g_ticks = 0;  // outlives the counters, for tests that destroy them

// Target for delayed calls and owner of routines. Tick counts both in the component and in
// g_ticks, because calls can't be read once the component is destroyed.
class Counter : public Component {
  public:
    int calls = 0;
    void Tick() {
        ++calls;
        ++g_ticks;
    }
    // Gives a test a second delayed call that can stay pending without changing the counts.
    void Noop() {}
};

// The registry is global and outlives a single test, while SetUp runs before each one, so the
// static flag keeps the types from being registered twice.
void registerTestTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    auto& reg = ComponentRegistry::global();
    // These strings are the type and field names used in the JSON scenes below; renaming one means
    // changing those scenes too.
    reg.add<Probe>("Probe")
        .field("label", &Probe::label)
        .field("activateInAwake", &Probe::activateInAwake)
        .field("spawnInStart", &Probe::spawnInStart)
        .method("Ping", &Probe::Ping);
    // Invoke, InvokeRepeating, CancelInvoke and IsInvoking take a method by name, so the names
    // registered here must match the ones the tests pass.
    reg.add<Counter>("Counter").method("Tick", &Counter::Tick).method("Noop", &Counter::Noop);
}

class LifecycleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerTestTypes();
        g_calls = &calls;
    }
    // Runs before the engine member is destroyed, so steps caused by the scene's teardown are not
    // recorded.
    void TearDown() override { g_calls = nullptr; }
    // Builds a scene but does not start it; that happens in setScene. A failed build is reported
    // with EXPECT because ASSERT can't be used in a function that returns a value.
    std::unique_ptr<Scene> build(const char* json) {
        auto r = buildScene(Json::parse(json), "test.json", "Test");
        EXPECT_TRUE(r.errors.empty()) << r.message();
        return std::move(r.scene);
    }
    // Hands over the recorded steps and leaves the list empty, so a check sees only what happened
    // since the previous take.
    std::vector<std::string> take() { return std::exchange(calls, {}); }
    std::vector<std::string> calls;
    Engine engine;
};

using Steps = std::vector<std::string>;

// Objects are visited depth first, a parent before its children and then the next root. In a
// frame, one kind of step finishes for the whole scene before the next kind begins.
TEST_F(LifecycleTest, StartOrderAcrossTheScene) {
    engine.setScene(build(R"({"objects": [
        {"name": "A", "components": [{"type": "Probe"}], "children": [{"name": "A1", "components": [{"type": "Probe"}]}]},
        {"name": "B", "components": [{"type": "Probe"}]}]})"));
    // Every creation step runs while the scene starts; each object's enable right after its wake-up.
    EXPECT_EQ(take(), (Steps{"A.Awake", "A.OnEnable", "A1.Awake", "A1.OnEnable", "B.Awake", "B.OnEnable"}));
    // Equal to the frame length below, so the frame holds exactly one physics step.
    engine.time().fixedDeltaTime = 0.02f;
    engine.frame(0.02f);
    EXPECT_EQ(take(),
              (Steps{"A.Start", "A1.Start", "B.Start", "A.FixedUpdate", "A1.FixedUpdate", "B.FixedUpdate",
                     "A.Update", "A1.Update", "B.Update", "A.LateUpdate", "A1.LateUpdate", "B.LateUpdate"}));
}

// Hidden and its child get no step from the scene start itself. They wake inside Waker's Awake,
// which is why their four steps come before Waker.OnEnable.
TEST_F(LifecycleTest, InactiveObjectsWakeOnFirstActivation) {
    auto scene = build(R"({"objects": [
        {"name": "Hidden", "id": "h", "active": false, "components": [{"type": "Probe"}],
         "children": [{"name": "Child", "components": [{"type": "Probe"}]}]},
        {"name": "Waker", "components": [{"type": "Probe", "activateInAwake": "h"}]}]})");
    engine.setScene(std::move(scene));
    EXPECT_EQ(take(), (Steps{"Waker.Awake", "Hidden.Awake", "Hidden.OnEnable", "Child.Awake",
                             "Child.OnEnable", "Waker.OnEnable"}));
}

// Each case acts on a fresh scene of a parent P with a child C, so no case depends on what an
// earlier one left behind.
TEST_F(LifecycleTest, ActivationCascades) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> act;
        Steps expected;
    };
    const std::vector<Case> cases = {
        {"deactivate parent disables children parent first",
         [](Scene& s) { s.find("/P")->SetActive(false); },
         {"P.OnDisable", "C.OnDisable"}},
        {"deactivating an inactive child's parent skips the child",
         [](Scene& s) {
             // C is switched off by itself first, so the parent's change must not give it a second
             // OnDisable.
             s.find("/P/C")->SetActive(false);
             s.find("/P")->SetActive(false);
         },
         {"C.OnDisable", "P.OnDisable"}},
        {"setting the same state does nothing", [](Scene& s) { s.find("/P")->SetActive(true); }, {}},
        {"reactivating enables again without a second Awake",
         [](Scene& s) {
             s.find("/P")->SetActive(false);
             s.find("/P")->SetActive(true);
         },
         {"P.OnDisable", "C.OnDisable", "P.OnEnable", "C.OnEnable"}},
        {"disabling a component alone",
         [](Scene& s) { s.find("/P")->GetComponent<Probe>()->setEnabled(false); },
         {"P.OnDisable"}},
        {"destroy is deferred to the end of the frame, children first",
         [](Scene& s) {
             // Until endOfFrame the object can still be found by its path. Calling endOfFrame
             // directly, not through a frame, keeps Start and Update steps out of the record.
             s.destroy(*s.find("/P"));
             EXPECT_NE(s.find("/P"), nullptr);
             s.endOfFrame();
             EXPECT_EQ(s.find("/P"), nullptr);
         },
         {"C.OnDisable", "C.OnDestroy", "P.OnDisable", "P.OnDestroy"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.setScene(build(R"({"objects": [{"name": "P", "components": [{"type": "Probe"}],
            "children": [{"name": "C", "components": [{"type": "Probe"}]}]}]})"));
        // Drops what the scene change recorded, such as the new probes' Awake and OnEnable, so
        // only the steps of the act remain.
        take();
        c.act(*engine.scene());
        EXPECT_EQ(take(), c.expected);
    }
}

TEST_F(LifecycleTest, ComponentsMadeMidFrameStartAtTheNextStartPoint) {
    engine.setScene(
        build(R"({"objects": [{"name": "A", "components": [{"type": "Probe", "spawnInStart": true}]}]})"));
    take();
    engine.time().fixedDeltaTime = 1.0f;  // no physics step in these frames
    engine.frame(0.01f);
    // The spawned probe wakes at once and starts in the same start pass, before the first frame tick.
    EXPECT_EQ(take(), (Steps{"A.Start", "Spawned.Awake", "Spawned.OnEnable", "Spawned.Start", "A.Update",
                             "Spawned.Update", "A.LateUpdate", "Spawned.LateUpdate"}));
}

// Covers two ways to miss the first start point: Data is disabled in the scene data and gets Awake
// without OnEnable, while Code is enabled at first and switched off before a frame runs.
TEST_F(LifecycleTest, ADisabledComponentStartsOnlyAfterItsNextEnableAndOnce) {
    engine.setScene(build(R"({"objects": [
        {"name": "On", "components": [{"type": "Probe"}]},
        {"name": "Data", "components": [{"type": "Probe", "enabled": false}]},
        {"name": "Code", "components": [{"type": "Probe"}]}]})"));
    Scene& s = *engine.scene();
    Probe* data = s.find("Data")->GetComponent<Probe>();
    Probe* code = s.find("Code")->GetComponent<Probe>();
    code->setEnabled(false);  // after its Awake and OnEnable, before the first start point
    EXPECT_EQ(take(), (Steps{"On.Awake", "On.OnEnable", "Data.Awake", "Code.Awake", "Code.OnEnable",
                             "Code.OnDisable"}));
    engine.time().fixedDeltaTime = 1.0f;  // no physics step in these frames
    engine.runFrames(2, 0.01f);
    EXPECT_EQ(take(), (Steps{"On.Start", "On.Update", "On.LateUpdate", "On.Update", "On.LateUpdate"}));

    // Enabled again: each starts at the next start point, in the order they were enabled.
    code->setEnabled(true);
    // Data is enabled second although it stands before Code in the scene. That separates the two
    // orders: Start follows the order of enabling, while Update and LateUpdate keep scene order.
    data->setEnabled(true);
    EXPECT_EQ(take(), (Steps{"Code.OnEnable", "Data.OnEnable"}));
    engine.frame(0.01f);
    EXPECT_EQ(take(), (Steps{"Code.Start", "Data.Start", "On.Update", "Data.Update", "Code.Update",
                             "On.LateUpdate", "Data.LateUpdate", "Code.LateUpdate"}));

    // A started component that is disabled and enabled again is not started a second time.
    data->setEnabled(false);
    data->setEnabled(true);
    engine.frame(0.01f);
    EXPECT_EQ(take(), (Steps{"Data.OnDisable", "Data.OnEnable", "On.Update", "Data.Update", "Code.Update",
                             "On.LateUpdate", "Data.LateUpdate", "Code.LateUpdate"}));
}

// Physics steps are paid for out of scaled time, and what does not fill a whole step carries over.
// At scale 0.5 a 0.1 s frame adds 0.05 s, or 2.5 steps of 0.02 s, so 2 or 3 can be right depending
// on the remainder.
TEST_F(LifecycleTest, FixedStepsFollowScaledTimeAndAreCapped) {
    engine.setScene(std::make_unique<Scene>("Empty"));
    Time& t = engine.time();
    t.fixedDeltaTime = 0.02f;
    engine.frame(0.1f);
    EXPECT_EQ(engine.fixedStepsLastFrame(), 5);
    t.timeScale = 0.5f;
    engine.frame(0.1f);
    EXPECT_NEAR(engine.fixedStepsLastFrame(), 2, 1);  // 0.05 s plus what was left over
    t.timeScale = 1.0f;
    engine.frame(10.0f);  // a stall: clamped to maximumDeltaTime
    // Without the clamp, 10 s would mean 500 steps of 0.02 s. The extra 1 allows for time carried
    // over from earlier frames.
    EXPECT_LE(engine.fixedStepsLastFrame(), static_cast<int>(t.maximumDeltaTime / 0.02f) + 1);
    EXPECT_NEAR(t.deltaTime, t.maximumDeltaTime, 1e-6);
}

// Delayed calls and routines measured in frames of 1/60 s at two time scales.
class TimingTest : public LifecycleTest, public ::testing::WithParamInterface<float> {};

// Counts once before the first wait, so after n finished waits the count is n + 1. It loops
// forever and ends only when its owner stops it, and steps must stay valid until then. A wait of 0
// gives one step per frame.
Routine countSteps(int* steps, float wait, bool real) {
    for (;;) {
        ++*steps;
        if (real)
            co_await WaitRealSeconds{wait};
        else
            co_await WaitSeconds{wait};
    }
}

// The scaled and the real wait are both 0.5 s, so only the clock they follow sets them apart. At
// scale 1 both counts come to 3; at 0.05 the scaled one is still 3 while the real one reaches 41.
TEST_P(TimingTest, DelayedCallsAndRoutinesRunInScaledTime) {
    const float scale = GetParam();
    engine.setScene(std::make_unique<Scene>("T"));
    SceneObject& o = engine.scene()->createObject("O");
    Counter& c = o.AddComponent<Counter>();
    engine.time().timeScale = scale;
    c.Invoke("Tick", 1.0f);
    int scaledSteps = 0, realSteps = 0;
    c.StartRoutine(countSteps(&scaledSteps, 0.5f, false));
    c.StartRoutine(countSteps(&realSteps, 0.5f, true));
    EXPECT_TRUE(c.IsInvoking("Tick"));
    // Just before one second of scaled time the call has not run; just after, it has, once.
    const int framesPerScaledSecond = static_cast<int>(60.0f / scale);
    // Stops two frames short of the due time, so rounding in the summed frame times can't make the
    // call run early.
    engine.runFrames(framesPerScaledSecond - 2, 1.0f / 60.0f);
    EXPECT_EQ(c.calls, 0);
    engine.runFrames(3, 1.0f / 60.0f);
    EXPECT_EQ(c.calls, 1);
    EXPECT_FALSE(c.IsInvoking());
    // Routine waits: scaled one stepped every 0.5 scaled seconds; real one every 0.5 real seconds.
    EXPECT_EQ(scaledSteps, 3);
    // The two runs add up to framesPerScaledSecond + 1 frames. At scale 0.05 that is 1201 frames
    // or 20.02 s, which holds 40 waits of 0.5 s, plus the step taken at the start.
    const double realSeconds = (framesPerScaledSecond + 1) / 60.0;
    EXPECT_EQ(realSteps, 1 + static_cast<int>(realSeconds / 0.5));
}

INSTANTIATE_TEST_SUITE_P(Scales, TimingTest, ::testing::Values(1.0f, 0.05f));

TEST_F(LifecycleTest, RepeatingCallsCancelAndStopWithTheirComponent) {
    engine.setScene(std::make_unique<Scene>("T"));
    SceneObject& o = engine.scene()->createObject("O");
    Counter& c = o.AddComponent<Counter>();
    c.InvokeRepeating("Tick", 0.1f, 0.1f);
    // Due long after the checks that follow, so it is what keeps IsInvoking true once Tick is
    // cancelled.
    c.Invoke("Noop", 5.0f);
    engine.runFrames(31, 1.0f / 60.0f);  // ~0.517 s: ticks at 0.1 .. 0.5
    EXPECT_EQ(c.calls, 5);
    c.CancelInvoke("Tick");
    EXPECT_TRUE(c.IsInvoking());
    engine.runFrames(30, 1.0f / 60.0f);
    EXPECT_EQ(c.calls, 5);
    c.InvokeRepeating("Tick", 0.0f, 0.1f);
    // From here on the global count is used, because c is destroyed at the end of the next frame
    // and must not be read after it.
    g_ticks = 0;
    engine.scene()->destroy(o);
    // The frame is twice as long as the repeat interval, yet a single tick is expected.
    engine.frame(0.2f);  // destroyed at the end of this frame, after one last call
    EXPECT_EQ(g_ticks, 1);
    engine.runFrames(20, 0.1f);
    EXPECT_EQ(g_ticks, 1);
    // Noop must be gone as well. Only about 3.2 s have passed, less than its 5 s delay, so it was
    // dropped with its component rather than run.
    EXPECT_EQ(engine.scene()->scheduler().pendingCalls(), 0u);
}

// Deactivating ends a routine for good: activating the object again in the same moment does not
// resume it, and the count stays at 4.
TEST_F(LifecycleTest, RoutinesStopWhenTheObjectIsDeactivated) {
    engine.setScene(std::make_unique<Scene>("T"));
    SceneObject& o = engine.scene()->createObject("O");
    Counter& c = o.AddComponent<Counter>();
    int steps = 0;
    c.StartRoutine(countSteps(&steps, 0.0f, false));
    EXPECT_EQ(steps, 1);  // first step at once
    engine.runFrames(3, 0.1f);
    EXPECT_EQ(steps, 4);
    o.SetActive(false);
    o.SetActive(true);
    engine.runFrames(3, 0.1f);
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(engine.scene()->scheduler().runningRoutines(), 0u);
}

Routine child(std::vector<std::string>* log) {
    log->push_back("child 1");
    co_await NextFrame{};
    log->push_back("child 2");
}
// Waits for child to finish, not just for its first step. The log pointer is handed on, so the
// vector must outlive both routines.
Routine parent(std::vector<std::string>* log) {
    log->push_back("parent 1");
    co_await child(log);
    log->push_back("parent 2");
}

// StartRoutine runs straight through parent into child until the first wait. When child ends,
// parent goes on in the same frame, so one frame adds both remaining entries.
TEST_F(LifecycleTest, AwaitingARoutineRunsItToItsEnd) {
    engine.setScene(std::make_unique<Scene>("T"));
    Counter& c = engine.scene()->createObject("O").AddComponent<Counter>();
    std::vector<std::string> log;
    c.StartRoutine(parent(&log));
    EXPECT_EQ(log, (Steps{"parent 1", "child 1"}));
    engine.frame(0.1f);
    EXPECT_EQ(log, (Steps{"parent 1", "child 1", "child 2", "parent 2"}));
}

TEST_F(LifecycleTest, UnknownInvokeNameIsAProgrammingError) {
    // Static, so that the handler lambda can reach it without a capture. The assignment below
    // resets it in case the test runs more than once in a process.
    static int errors = 0;
    errors = 0;
    auto old = setProgrammingErrorHandler([](const std::string&) { ++errors; });
    engine.setScene(std::make_unique<Scene>("T"));
    Counter& c = engine.scene()->createObject("O").AddComponent<Counter>();
    // Created right before the call under test, so the single expected line can't be mixed up with
    // output from the setup.
    LogCapture log;
    c.Invoke("NoSuchMethod", 0.1f);
    // Restored before the checks, because the ASSERT below can leave the test early and the
    // handler would otherwise stay in place for later tests.
    setProgrammingErrorHandler(old);
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(c.IsInvoking());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("NoSuchMethod"), std::string::npos);
}

// The copied tree holds one reference to an object inside it, Inner to itself, and one to an
// object outside it, T to Out, so both rules for references are covered by one copy.
TEST_F(LifecycleTest, InstantiateCopiesTheTreeAndRepointsInnerReferences) {
    engine.setScene(build(
        R"({"objects": [{"name": "T", "id": "t", "active": false, "components": [{"type": "Probe", "label": "orig"}],
        "children": [{"name": "Inner", "id": "in", "components": [{"type": "Probe", "activateInAwake": "in"}]}]},
        {"name": "Out", "id": "out"}]})"));
    Scene& s = *engine.scene();
    SceneObject* original = s.findIncludingInactive("T");
    original->GetComponent<Probe>()->activateInAwake = s.findIncludingInactive("Out");
    SceneObject& copy = s.instantiate(*original);
    EXPECT_NE(&copy, original);
    EXPECT_FALSE(copy.activeSelf());  // copies the active flag too
    copy.SetActive(true);
    Probe* innerCopy = copy.find("Inner")->GetComponent<Probe>();
    ASSERT_NE(innerCopy, nullptr);
    EXPECT_EQ(innerCopy->activateInAwake.get(), copy.find("Inner"));  // inside the tree: repointed
    EXPECT_EQ(copy.GetComponent<Probe>()->activateInAwake.get(),
              s.findIncludingInactive("Out"));  // outside: kept
    EXPECT_EQ(copy.GetComponent<Probe>()->label, "orig");
}

// Both references are taken while the targets live and must turn null once the frame has carried
// out the destruction, without being cleared by hand.
TEST_F(LifecycleTest, StaleReferencesAreNull) {
    engine.setScene(std::make_unique<Scene>("T"));
    SceneObject& o = engine.scene()->createObject("O");
    Ref<Counter> ref = &o.AddComponent<Counter>();
    Ref<SceneObject> oref = &o;
    EXPECT_TRUE(ref);
    engine.scene()->destroy(o);
    engine.frame(0.01f);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(oref);
}

}  // namespace
}  // namespace ts

namespace ts {
namespace {

// Which engine was current when the component's scene was torn down.
class TeardownWitness : public Component {
  public:
    // Must be set before the component is destroyed, since OnDestroy writes through it without a
    // check.
    Engine** seen = nullptr;
    void OnDestroy() override { *seen = &Engine::current(); }
};

// Two engines overlap here. Creating the second makes it current, yet while the first tears down
// its scene, current must name the first, and afterwards the second again.
TEST(EngineLifetime, AnEngineReplacedBeforeItGoesTearsDownAgainstItselfAndLeavesTheNewOneCurrent) {
    Engine* seen = nullptr;
    auto first = std::make_unique<Engine>();
    auto scene = std::make_unique<Scene>("First");
    scene->createObject("W").AddComponent<TeardownWitness>().seen = &seen;
    first->setScene(std::move(scene));
    // Kept only to compare addresses; it must not be dereferenced once first is reset.
    Engine* old = first.get();
    auto second = std::make_unique<Engine>();  // made before the first one goes, as a test that restarts does
    EXPECT_EQ(&Engine::current(), second.get());
    first.reset();
    EXPECT_EQ(seen, old);
    // ASSERT, because the next line uses the current engine and makes sense only if there is one.
    ASSERT_TRUE(Engine::exists());
    EXPECT_EQ(&Engine::current(), second.get());
    second.reset();
    EXPECT_FALSE(Engine::exists());
}

}  // namespace
}  // namespace ts
