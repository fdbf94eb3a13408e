#pragma once
// A scene: the objects of one level or screen, and everything that runs on their behalf
// (delayed calls, routines, tweens, per-scene systems such as physics).
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/scheduler.h"
#include "platform/core/tween.h"

namespace ts {

// Per-scene machinery the engine steps with the scene (physics world, UI event system, ...).
class SceneSystem {
  public:
    virtual ~SceneSystem() = default;
    virtual void fixedStep(float /*dt*/) {}  // after every component's FixedUpdate
    virtual void afterFixedStep() {}         // contact events are delivered here
    virtual void endOfFrame() {}
    virtual void objectDestroyed(SceneObject&) {}  // before the object is freed
};

// The components one per-step call goes to, in attachment order. The scene keeps it up to date as
// components start, are enabled or disabled, their objects are activated or deactivated and they
// are destroyed, so a step walks only those it calls. A change during a walk counts at once, as a
// look at every component's flags would: one that joins after the walk's place is called in the
// same walk, one that leaves before its turn is not, and none is called twice.
class TickList {
  public:
    void add(Component& c, uint64_t order);
    void remove(Component& c, uint64_t order);
    template <class F>
    void walk(F&& call) {
        walking_ = true;
        for (next_ = 0; next_ < items_.size();) {
            const Item item = items_[next_++];
            visiting_ = item.order;
            call(*item.component);
        }
        walking_ = false;
        visiting_ = 0;
    }
    size_t size() const { return items_.size(); }

  private:
    struct Item {
        uint64_t order;
        Component* component;
    };
    std::vector<Item> items_;  // by order
    size_t next_ = 0;          // the next item a walk calls
    uint64_t visiting_ = 0;    // order of the item the walk is calling
    bool walking_ = false;
};

class Scene {
  public:
    explicit Scene(std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }

    // Objects made before the scene runs wake up when it starts running; objects made while it runs
    // wake up at once (Awake and OnEnable), and get Start at the next frame's start point.
    SceneObject& createObject(std::string name, SceneObject* parent = nullptr);
    // Copies an object tree with its components; references inside the tree point to the copies.
    SceneObject& instantiate(const SceneObject& original, SceneObject* parent = nullptr);
    // Deferred to the end of the frame; code running after the call still sees a live object.
    void destroy(SceneObject& object);
    void destroy(Component& component);

    const std::vector<SceneObject*>& roots() const { return roots_; }
    // "/A/B/C" is a path from the root; a plain name finds the first active object of that name.
    SceneObject* find(std::string_view nameOrPath) const;
    SceneObject* findIncludingInactive(std::string_view name) const;
    template <class T>
    T* findComponent(bool includeInactive = false) const {
        for (auto* r : roots_)
            if (auto* t = r->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> findComponents(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto* r : roots_)
            for (auto* t : r->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
        return out;
    }
    size_t objectCount() const { return objects_.size(); }

    // The scene's manager of a kind: its one component of type T, active or not, found by type on
    // first use and remembered for the scene's life (a destroyed one is looked for again). This
    // is the one way game code reaches a scene-wide manager it is not wired to in the data.
    template <class T>
    T* manager() {
        Ref<Component>& slot = managers_[typeid(T)];
        if (Component* c = slot.get()) return static_cast<T*>(c);
        T* found = findComponent<T>(true);
        slot = found;
        return found;
    }

    Scheduler& scheduler() { return scheduler_; }
    TweenEngine& tweens() { return tweens_; }

    template <class T>
    T& system() {
        auto it = systems_.find(typeid(T));
        if (it == systems_.end()) {
            auto s = std::make_unique<T>(*this);
            T& ref = *s;
            systems_.emplace(typeid(T), std::move(s));
            systemOrder_.push_back(&ref);
            return ref;
        }
        return static_cast<T&>(*it->second);
    }
    template <class T>
    T* findSystem() const {
        auto it = systems_.find(typeid(T));
        return it == systems_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // Driven by the engine, in the order of docs/lifecycle.md.
    bool running() const { return running_; }
    void start();  // wakes every object: Awake and OnEnable, parents before children
    void runStarts();
    void fixedUpdate(float dt);
    void update();
    void runDelayed();
    void lateUpdate();
    void runTweens();
    void endOfFrame();
    // How many components each step calls now (started, enabled, on active objects).
    size_t fixedTickCount() const { return fixedTicks_.size(); }
    size_t frameTickCount() const { return frameTicks_.size(); }
    size_t lateTickCount() const { return lateTicks_.size(); }

  private:
    friend class SceneObject;
    friend class Component;
    void registerComponent(Component& c);
    void activateComponent(Component& c);    // object became active in hierarchy
    void deactivateComponent(Component& c);  // object became inactive in hierarchy
    void enableComponent(Component& c);
    void disableComponent(Component& c);
    void destroyNow(SceneObject& o);
    void forgetComponent(Component& c);
    void updateTicking(Component& c);  // after any of its started, enabled, active or alive flags changes
    void addRoot(SceneObject& o);
    void removeRoot(SceneObject& o);

    std::string name_;
    bool running_ = false;
    bool tearingDown_ = false;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<SceneObject*> roots_;
    uint64_t nextOrder_ = 1;
    TickList fixedTicks_, frameTicks_, lateTicks_;
    std::vector<Handle> pendingStart_;
    std::vector<Handle> pendingDestroyObjects_;
    std::vector<Handle> pendingDestroyComponents_;
    bool componentsDirty_ = false;
    Scheduler scheduler_;
    TweenEngine tweens_;
    std::unordered_map<std::type_index, std::unique_ptr<SceneSystem>> systems_;
    std::vector<SceneSystem*> systemOrder_;
    std::unordered_map<std::type_index, Ref<Component>> managers_;
};

}  // namespace ts
