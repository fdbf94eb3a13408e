#pragma once
// Rigid bodies and colliders as components, on the scene's physics world. A collider with no rigid
// body above it is a static body of its own; colliders under a rigid body are shapes of that body.
// Contact events reach every component of the colliders' objects (and of their rigid bodies'
// objects) after each physics step, never for a destroyed or inactive object.
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/not_copied.h"
#include "platform/core/object.h"
#include "platform/core/scene.h"
#include "platform/physics/world.h"

namespace ts {

class Rigidbody;
class Collider;

// Solids only views meet (a tree's crown above every vehicle): no body touches them and only queries
// that ask for this layer see them.
inline constexpr int kViewLayer = 31;
inline constexpr uint32_t kBodyLayers = ~(1u << kViewLayer);

struct Collision {
    Collider* collider = nullptr;    // the other collider
    Rigidbody* rigidbody = nullptr;  // its rigid body, if any
    glm::vec3 point{0.0f};           // where the touch began, in the world
    glm::vec3 normal{0.0f};          // there, pointing from the other collider towards this side
    SceneObject& gameObject() const;
    const std::string& tag() const;
};

class Collider : public Component {
  public:
    bool isTrigger = false;
    glm::vec3 center{0.0f};
    int layer = 0;  // 0..31; layers that must not meet are set with PhysicsSystem::ignoreLayers

    Rigidbody* attachedRigidbody() const;
    BodyHandle body() const { return attached_->body; }
    virtual ShapeDesc makeShape(glm::vec3 scale) const = 0;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    friend class PhysicsSystem;
    // A copy is a new collider: it gets a body of its own when it wakes.
    struct Attached {
        BodyHandle body;
        bool ownsBody = false;  // a static body of its own, not a shape of a rigid body
    };
    NotCopied<Attached> attached_;
};

class BoxCollider : public Collider {
  public:
    glm::vec3 size{1.0f};
    ShapeDesc makeShape(glm::vec3 scale) const override;
};

class SphereCollider : public Collider {
  public:
    float radius = 0.5f;
    ShapeDesc makeShape(glm::vec3 scale) const override;
};

class CapsuleCollider : public Collider {
  public:
    float radius = 0.5f;
    float height = 2.0f;  // end to end, along local Y
    ShapeDesc makeShape(glm::vec3 scale) const override;
};

// A static triangle mesh given in the scene data.
class MeshCollider : public Collider {
  public:
    std::vector<glm::vec3> vertices;
    std::vector<int> triangles;  // three vertex indices per triangle
    ShapeDesc makeShape(glm::vec3 scale) const override;
};

class Rigidbody : public Component {
  public:
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    glm::vec3 centerOfMass{0.0f};
    float friction = 0.5f;

    bool isKinematic() const { return kinematic_; }
    void setKinematic(bool on);
    glm::vec3 velocity() const;
    void setVelocity(glm::vec3 v);
    glm::vec3 angularVelocity() const;
    void AddForce(glm::vec3 force, ForceMode mode = ForceMode::Force);
    BodyHandle body() const { return *body_; }
    bool isSleeping() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    friend class PhysicsSystem;
    friend void registerPhysicsComponents();
    // Set by the scene data and by setKinematic, so a copy starts as the original is now.
    bool kinematic_ = false;
    NotCopied<BodyHandle> body_;  // a copy gets a body of its own when it wakes
};

class PhysicsSystem : public SceneSystem {
  public:
    explicit PhysicsSystem(Scene& scene);
    ~PhysicsSystem() override;
    PhysicsWorld& world() { return world_; }

    // Builds bodies for colliders and rigid bodies that woke since the last step.
    void flush();
    Collider* colliderOf(BodyHandle body, int shape) const;
    // A collider of a rigid body whose object moved within that body takes its new place there.
    void moveShape(Collider& c);

    // Physics queries in scene terms, among the bodies' layers (not the view layer).
    Collider* raycast(glm::vec3 from, glm::vec3 to, glm::vec3* point = nullptr,
                      glm::vec3* normal = nullptr) const;
    std::vector<Collider*> overlapSphere(glm::vec3 centre, float radius) const;
    // The bodies of an object's rigid body and of the colliders in it and its children, each once.
    static std::vector<BodyHandle> bodiesOf(const SceneObject& o);

    // Bodies on these two layers pass through each other (for bodies built after the call).
    static void ignoreLayers(int a, int b, bool ignore = true);
    // Runs just before the body goes (a vehicle drops its simulation, which holds the body).
    void beforeBodyRemoved(BodyHandle body, std::function<void()> fn) {
        removalHooks_.push_back({body, std::move(fn)});
    }

    void fixedStep(float dt) override;
    void afterFixedStep() override;

  private:
    friend class Collider;
    friend class Rigidbody;
    struct Entry {
        Ref<Rigidbody> rigidbody;
        std::vector<Ref<Collider>> shapes;  // by shape index
        Pose lastPose;
        bool hasLastPose = false;
        uint64_t lastVersion = 0;  // transform version of the object when last synced
    };
    static uint64_t key(BodyHandle h) { return (static_cast<uint64_t>(h.generation) << 32) | h.index; }
    void build(Rigidbody& rb);
    void buildStatic(Collider& c);
    void attachToBody(Collider& c, Rigidbody& rb);
    void remove(BodyHandle h);
    Pose worldPose(const SceneObject& o) const;
    void deliver(const ContactEvent& e);

    PhysicsWorld world_;
    std::unordered_map<uint64_t, Entry> entries_;
    std::vector<Ref<Component>> pending_;  // colliders and rigid bodies to build
    std::vector<std::pair<BodyHandle, std::function<void()>>> removalHooks_;
};

void registerPhysicsComponents();

}  // namespace ts
