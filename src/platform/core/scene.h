#pragma once
// A scene: the objects of one level or screen, and everything that runs on their behalf
// (delayed calls, routines, tweens, per-scene systems such as physics).
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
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

// The types scenes are searched for, numbered as they are first searched. Whether a component is
// one of them is its dynamic_cast, asked once per pair of dynamic type and searched type.
using IsA = bool (*)(const Component&);
uint32_t addSearchedType(IsA isA);
template <class T>
uint32_t searchedType() {
    static const uint32_t id = addSearchedType([](const Component& c) {
        if constexpr (std::is_base_of_v<T, Component>)
            return true;
        else
            return dynamic_cast<const T*>(&c) != nullptr;
    });
    return id;
}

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
    // Scene order: depth first from the roots, an object's components in attachment order; inactive
    // objects only when asked. Each costs what it returns, not a look at every component.
    template <class T>
    T* findComponent(bool includeInactive = false) const {
        for (Component* c : componentsOf(searchedType<T>()))
            if (counts(*c, includeInactive)) return as<T>(c);
        return nullptr;
    }
    template <class T>
    std::vector<T*> findComponents(bool includeInactive = false) const {
        std::vector<T*> out;
        for (Component* c : componentsOf(searchedType<T>()))
            if (counts(*c, includeInactive)) out.push_back(as<T>(c));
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
    void hierarchyChanged() { ++hierarchyVersion_; }  // an object was made or moved in the scene order

    // The live components of a searched type, in scene order; destroyed ones may still be among
    // them until the end of the frame.
    const std::vector<Component*>& componentsOf(uint32_t type) const;
    void numberObjects() const;
    bool counts(const Component& c, bool includeInactive) const {
        if (c.destroyed_) return false;
        if (includeInactive) return true;
        const SceneObject* o = c.object_;
        if (activityChanging_ == 0) return o->activeInHierarchy_;
        // Mid-change an object may still read active under a parent already switched off.
        for (; o; o = o->parent_)
            if (!o->activeInHierarchy_) return false;
        return true;
    }
    template <class T>
    static T* as(Component* c) {
        if constexpr (requires { static_cast<T*>(c); })
            return static_cast<T*>(c);
        else
            return dynamic_cast<T*>(c);  // a virtual base, or a class beside Component
    }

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

    // Per searched type, kept as components are registered and forgotten, made on the type's first
    // search in this scene and sorted again when the scene order has changed since.
    struct TypeList {
        bool made = false;
        uint64_t sortedAt = 0;  // the hierarchy version the items are in order for; 0: not in order
        std::vector<Component*> items;
    };
    mutable std::vector<TypeList> typeLists_;
    mutable std::vector<uint32_t> madeTypes_;
    uint64_t hierarchyVersion_ = 1;
    mutable uint64_t numberedAt_ = 0;
    int activityChanging_ = 0;  // depth of activations and deactivations under way
};

}  // namespace ts
