// Scene searches by type: the same components, in the same order, as a walk of the hierarchy that
// casts every component, through every change the scene allows and from inside the lifecycle steps.
#include <gtest/gtest.h>

#include <random>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/data/reflect.h"

namespace ts {
namespace {

class Base : public Component {};
class Derived : public Base {};
class Leaf : public Derived {};
// Not registered: a type the registry has never heard of is found all the same.
class Loose : public Component {};
// A class beside Component, reached by a cross-cast.
class Side {
  public:
    virtual ~Side() = default;
};
class Mixed : public Component, public Side {};

// What the scene gave before it kept lists: every root walked, every component cast.
template <class T>
std::vector<T*> walked(const Scene& s, bool includeInactive) {
    std::vector<T*> out;
    for (SceneObject* r : s.roots())
        for (T* t : r->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
}

template <class T>
bool sameAsWalk(const Scene& s, bool includeInactive) {
    const std::vector<T*> expected = walked<T>(s, includeInactive);
    return s.findComponents<T>(includeInactive) == expected &&
           s.findComponent<T>(includeInactive) == (expected.empty() ? nullptr : expected.front());
}

bool allSameAsWalk(const Scene& s) {
    for (bool inactive : {false, true})
        if (!sameAsWalk<Base>(s, inactive) || !sameAsWalk<Derived>(s, inactive) ||
            !sameAsWalk<Leaf>(s, inactive) || !sameAsWalk<Loose>(s, inactive) ||
            !sameAsWalk<Side>(s, inactive) || !sameAsWalk<Component>(s, inactive))
            return false;
    return true;
}

// Searches from inside the steps, where activation is half done and destruction under way.
int probeMismatches = 0;
int probeChecks = 0;
class Probe : public Base {
  public:
    void Awake() override { check(); }
    void OnEnable() override { check(); }
    void OnDisable() override { check(); }
    void OnDestroy() override { check(); }

  private:
    void check() {
        ++probeChecks;
        if (!allSameAsWalk(scene())) ++probeMismatches;
    }
};

void registerOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    auto& reg = ComponentRegistry::global();
    reg.add<Base>("Find Base");
    reg.add<Derived>("Find Derived");
    reg.add<Leaf>("Find Leaf");
    reg.add<Probe>("Find Probe");
}

std::vector<SceneObject*> everyObject(const Scene& s) {
    std::vector<SceneObject*> out;
    std::vector<SceneObject*> todo(s.roots().begin(), s.roots().end());
    while (!todo.empty()) {
        SceneObject* o = todo.back();
        todo.pop_back();
        out.push_back(o);
        todo.insert(todo.end(), o->children().begin(), o->children().end());
    }
    return out;
}

bool copyable(const SceneObject& o) {
    for (auto* c : o.GetComponents<Component>())
        if (c->typeName().empty()) return false;
    for (auto* ch : o.children())
        if (!copyable(*ch)) return false;
    return true;
}

void addRandomComponent(SceneObject& o, std::mt19937& rng) {
    switch (rng() % 7) {
        case 0:
            o.AddComponent<Base>();
            break;
        case 1:
            o.AddComponent<Derived>();
            break;
        case 2:
            o.AddComponent<Leaf>();
            break;
        case 3:
            o.AddComponent<Loose>();
            break;
        case 4:
            o.AddComponent<Mixed>();
            break;
        default:
            o.AddComponent<Probe>();
            break;
    }
}

// One random change: make, add, destroy, (de)activate, reparent, reorder, copy, or end the frame.
void randomChange(Engine& engine, Scene& s, std::mt19937& rng) {
    const auto objects = everyObject(s);
    const auto pick = [&]() -> SceneObject* {
        return objects.empty() ? nullptr : objects[rng() % objects.size()];
    };
    SceneObject* o = pick();
    switch (rng() % 11) {
        case 0:
        case 1: {
            SceneObject& made = s.createObject("made", rng() % 3 ? pick() : nullptr);
            addRandomComponent(made, rng);
            break;
        }
        case 2:
            if (o) addRandomComponent(*o, rng);
            break;
        case 3:
            if (o)
                if (auto comps = o->GetComponents<Component>(); !comps.empty())
                    s.destroy(*comps[rng() % comps.size()]);
            break;
        case 4:
            if (o && rng() % 2) s.destroy(*o);
            break;
        case 5:
        case 6:
            if (o) o->SetActive(!o->activeSelf());
            break;
        case 7: {
            SceneObject* to = rng() % 4 ? pick() : nullptr;
            if (o && (!to || (to != o && !to->isChildOf(*o)))) o->setParent(to, rng() % 2);
            break;
        }
        case 8:
            if (o) o->setSiblingIndex(static_cast<int>(rng() % 4));
            break;
        case 9:
            if (o && copyable(*o) && everyObject(s).size() < 150)
                s.instantiate(*o, rng() % 2 ? pick() : nullptr);
            break;
        case 10:
            if (s.running()) engine.frame(1.0f / 60.0f);
            break;
    }
}

TEST(FindComponents, RandomChangesFindWhatAWalkFindsInItsOrder) {
    registerOnce();
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        Engine engine;
        auto scene = std::make_unique<Scene>("Find");
        Scene& s = *scene;
        probeMismatches = probeChecks = 0;
        // Built before the scene runs, and searched for the first time only partly through.
        for (int i = 0; i < 40; ++i) randomChange(engine, s, rng);
        ASSERT_TRUE(allSameAsWalk(s));
        engine.setScene(std::move(scene));
        for (int step = 0; step < 400; ++step) {
            randomChange(engine, s, rng);
            ASSERT_TRUE(allSameAsWalk(s)) << "after change " << step;
        }
        EXPECT_EQ(probeMismatches, 0);
        EXPECT_GT(probeChecks, 50);
    }
}

// Scene order, not the order things were made in: a child made first and moved under a later object,
// a root moved to the front, components of one object in attachment order.
TEST(FindComponents, OrderIsSceneOrder) {
    registerOnce();
    Engine engine;
    Scene& s = engine.setScene(std::make_unique<Scene>("Order"));
    SceneObject& a = s.createObject("A");
    SceneObject& moved = s.createObject("Moved");
    SceneObject& b = s.createObject("B");
    SceneObject& c = s.createObject("C");
    Base& inA = a.AddComponent<Base>();
    Derived& inMoved = moved.AddComponent<Derived>();
    Leaf& inB = b.AddComponent<Leaf>();
    Base& inC1 = c.AddComponent<Base>();
    Derived& inC2 = c.AddComponent<Derived>();
    EXPECT_EQ(s.findComponents<Base>(), (std::vector<Base*>{&inA, &inMoved, &inB, &inC1, &inC2}));
    moved.setParent(&c);
    c.setSiblingIndex(0);
    EXPECT_EQ(s.findComponents<Base>(), (std::vector<Base*>{&inC1, &inC2, &inMoved, &inA, &inB}));
    EXPECT_EQ(s.findComponents<Derived>(), (std::vector<Derived*>{&inC2, &inMoved, &inB}));
    EXPECT_EQ(s.findComponent<Derived>(), &inC2);
}

// Activity is every ancestor's: an active object under an inactive parent is found only when asked,
// and a component destroyed this frame is gone from the results at once.
TEST(FindComponents, InactiveAncestorsAndDestructionCountAtOnce) {
    registerOnce();
    Engine engine;
    Scene& s = engine.setScene(std::make_unique<Scene>("Active"));
    SceneObject& parent = s.createObject("Parent");
    SceneObject& child = s.createObject("Child", &parent);
    Base& first = parent.AddComponent<Base>();
    Base& deep = child.AddComponent<Base>();
    engine.frame(1.0f / 60.0f);
    parent.SetActive(false);
    EXPECT_TRUE(child.activeSelf());
    EXPECT_TRUE(s.findComponents<Base>().empty());
    EXPECT_EQ(s.findComponents<Base>(true), (std::vector<Base*>{&first, &deep}));
    parent.SetActive(true);
    // Destruction waits for the end of the frame, and so does dropping it from the results.
    s.destroy(first);
    EXPECT_EQ(s.findComponents<Base>(), (std::vector<Base*>{&first, &deep}));
    engine.frame(1.0f / 60.0f);
    EXPECT_EQ(s.findComponents<Base>(true), (std::vector<Base*>{&deep}));
    s.destroy(parent);
    engine.frame(1.0f / 60.0f);
    EXPECT_EQ(s.findComponent<Base>(true), nullptr);
}

// A manager found once is remembered; a destroyed one is looked for again and a later one found.
TEST(FindComponents, ManagerFollowsDestruction) {
    registerOnce();
    Engine engine;
    Scene& s = engine.setScene(std::make_unique<Scene>("Manager"));
    Derived& first = s.createObject("First").AddComponent<Derived>();
    EXPECT_EQ(s.manager<Derived>(), &first);
    Derived& second = s.createObject("Second").AddComponent<Derived>();
    EXPECT_EQ(s.manager<Derived>(), &first);
    s.destroy(first.object());
    engine.frame(1.0f / 60.0f);
    EXPECT_EQ(s.manager<Derived>(), &second);
}

}  // namespace
}  // namespace ts
