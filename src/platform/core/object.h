#pragma once
// Scene objects and components: the entity model every game subsystem is written against.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/handle.h"

namespace ts {

class Scene;
class SceneObject;
struct ComponentKind;
class Collider;
struct Collision;
struct Routine;
using Color = glm::vec4;

// The per-step calls a component type takes. A type that keeps Component's empty step is never
// walked for it, so the scenery's many silent components cost the steps nothing.
inline constexpr uint8_t kFixedTick = 1, kFrameTick = 2, kLateTick = 4, kAllTicks = 7;

// A behaviour attached to a scene object. The engine calls the lifecycle steps in the order written
// down in docs/lifecycle.md; every step has an empty default.
class Component : public Handled {
  public:
    Component() = default;
    Component(const Component& other) : Handled(other), enabled_(other.enabled_) {}
    Component& operator=(const Component&) = delete;
    ~Component() override = default;

    SceneObject& object() const { return *object_; }
    Scene& scene() const;
    // Name of the registered type ("" for types that were never registered).
    const std::string& typeName() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;

    // Lifecycle steps.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Contact events; the collider is the other one.
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnCollisionEnter(Collision&) {}

    // Delayed calls by method name (the method must be registered for this component's type).
    void Invoke(std::string_view method, float delay);
    void InvokeRepeating(std::string_view method, float delay, float interval);
    void CancelInvoke();
    void CancelInvoke(std::string_view method);
    bool IsInvoking() const;
    bool IsInvoking(std::string_view method) const;

    // Timed routines: stopped with StopAllRoutines, and when the object is deactivated.
    Handle StartRoutine(Routine routine);
    void StopRoutine(Handle routine);
    void StopAllRoutines();

    // Shortcuts to the owning object.
    template <class T>
    T* GetComponent() const;

    // Its Start has run (it has been through a frame since it was added).
    bool hasStarted() const { return started_; }

  private:
    friend class SceneObject;
    friend class Scene;
    SceneObject* object_ = nullptr;
    const struct ComponentType* type_ = nullptr;
    ComponentKind* kind_ = nullptr;  // its dynamic type, as the scene's searches know it
    uint64_t order_ = 0;             // place in the scene's attachment order: the tick order
    uint8_t ticks_ = kAllTicks;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable ran without a matching OnDisable
    bool destroyed_ = false;
    bool ticking_ = false;  // in the scene's tick lists: started, enabled, active and alive
};

// The steps T overrides. An overload, or one T keeps private, cannot be told from outside and
// counts as overridden.
template <class T>
constexpr uint8_t ticksOf() {
    using Empty = void (Component::*)();
    unsigned steps = kAllTicks;
    if constexpr (requires { &T::FixedUpdate; })
        if constexpr (std::is_same_v<decltype(&T::FixedUpdate), Empty>) steps &= ~unsigned(kFixedTick);
    if constexpr (requires { &T::Update; })
        if constexpr (std::is_same_v<decltype(&T::Update), Empty>) steps &= ~unsigned(kFrameTick);
    if constexpr (requires { &T::LateUpdate; })
        if constexpr (std::is_same_v<decltype(&T::LateUpdate), Empty>) steps &= ~unsigned(kLateTick);
    return static_cast<uint8_t>(steps);
}

class SceneObject : public Handled {
  public:
    SceneObject(Scene& scene, std::string name);
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject() override;

    Scene& scene() const { return *scene_; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    // Path from the scene root, "/Canvas/HUD/Time": used in error messages and by find().
    std::string path() const;

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool on);
    bool destroyed() const { return destroyed_; }

    // Hierarchy.
    SceneObject* parent() const { return parent_; }
    void setParent(SceneObject* parent, bool keepWorld = true);
    const std::vector<SceneObject*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    SceneObject* child(int i) const;
    int siblingIndex() const;
    void setSiblingIndex(int index);
    // A child path relative to this object: "Body/Wheel FL".
    SceneObject* find(std::string_view path) const;
    bool isChildOf(const SceneObject& ancestor) const;

    // Transform. Rotations are quaternions; positions in parent space (local) or world space.
    glm::vec3 localPosition() const { return localPosition_; }
    glm::quat localRotation() const { return localRotation_; }
    glm::vec3 localScale() const { return localScale_; }
    void setLocalPosition(glm::vec3 p);
    void setLocalRotation(glm::quat q);
    void setLocalScale(glm::vec3 s);
    void setLocalEulerAngles(glm::vec3 degrees);
    glm::vec3 localEulerAngles() const;

    glm::vec3 position() const;
    glm::quat rotation() const;
    glm::vec3 lossyScale() const;
    void setPosition(glm::vec3 world);
    void setRotation(glm::quat world);
    void setPositionAndRotation(glm::vec3 world, glm::quat rotation);
    const glm::mat4& localToWorld() const;
    glm::mat4 worldToLocal() const { return glm::inverse(localToWorld()); }
    glm::vec3 transformPoint(glm::vec3 local) const;
    glm::vec3 inverseTransformPoint(glm::vec3 world) const;
    glm::vec3 transformDirection(glm::vec3 local) const;
    glm::vec3 inverseTransformDirection(glm::vec3 world) const;
    // Grows whenever this object's world transform may have changed (its own or an ancestor's move).
    uint64_t transformVersion() const { return transformVersion_; }
    glm::vec3 forward() const { return transformDirection({0, 0, 1}); }
    glm::vec3 right() const { return transformDirection({1, 0, 0}); }
    glm::vec3 up() const { return transformDirection({0, 1, 0}); }

    // Components.
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    Component& attach(std::unique_ptr<Component> c);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) out.push_back(t);
        return out;
    }
    // Depth first, this object first; inactive objects only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (auto* ch : children_)
            if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        collectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }

  private:
    friend class Scene;
    friend class Component;
    template <class T>
    void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto* t : GetComponents<T>()) out.push_back(t);
        for (auto* ch : children_) ch->collectInChildren<T>(out, includeInactive);
    }
    void markDirty();
    void updateActiveInHierarchy(bool parentActive);

    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;  // becomes true when placed in a scene that runs
    bool destroyed_ = false;
    uint32_t sceneIndex_ = 0;  // place in a walk of the scene, parents first; see Scene::numberObjects
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    mutable glm::mat4 world_{1.0f};
    mutable bool worldDirty_ = true;
    uint64_t transformVersion_ = 1;
};

// Sets the active flag of the object a reference names; an empty reference is skipped.
inline void setActive(const Ref<SceneObject>& object, bool on) {
    if (SceneObject* o = object.get()) o->SetActive(on);
}

template <class T>
T* Component::GetComponent() const {
    return object_->GetComponent<T>();
}

}  // namespace ts
