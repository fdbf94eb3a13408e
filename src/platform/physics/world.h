#pragma once
// Rigid-body world on Bullet. Bodies are addressed by handles (slot + generation) so that scene
// components can hold them without owning Bullet objects; a stale handle is ignored everywhere.
// World: right-handed, Y up, metres, kilograms, seconds. Contacts are buffered during step() and
// handed out by dispatchEvents(); see docs/physics.md for the event order.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

class btDiscreteDynamicsWorld;
class btRigidBody;
class btActionInterface;

namespace ts {

struct BodyHandle {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0 never names a live body
    explicit operator bool() const { return generation != 0; }
    friend bool operator==(BodyHandle, BodyHandle) = default;
};

enum class BodyType { Static, Kinematic, Dynamic };
enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

struct ShapeDesc {
    enum class Kind { Box, Sphere, Capsule, Mesh };
    Kind kind = Kind::Box;
    glm::vec3 halfExtents{0.5f};      // box
    float radius = 0.5f;              // sphere, capsule
    float height = 1.0f;              // capsule: length of the cylinder part, along local Y
    std::vector<glm::vec3> vertices;  // mesh (static bodies only)
    std::vector<uint32_t> indices;    // mesh, three per triangle
    Pose local;                       // offset from the body origin
    bool trigger = false;             // reports overlaps, never pushes

    static ShapeDesc box(glm::vec3 half, Pose local = {}, bool trigger = false);
    static ShapeDesc sphere(float radius, Pose local = {}, bool trigger = false);
    static ShapeDesc capsule(float radius, float height, Pose local = {}, bool trigger = false);
    static ShapeDesc mesh(std::vector<glm::vec3> vertices, std::vector<uint32_t> indices, Pose local = {});
};

struct BodyDesc {
    BodyType type = BodyType::Dynamic;
    Pose pose;
    float mass = 1.0f;
    float linearDrag = 0.0f;       // fraction of velocity lost per second, 0..1
    float angularDrag = 0.05f;     // same for angular velocity
    glm::vec3 centerOfMass{0.0f};  // in body space
    float friction = 0.5f;
    float restitution = 0.0f;
    uint32_t layer = 0;           // 0..31
    uint32_t mask = 0xffffffffu;  // layers this body touches (both sides must agree)
    uint64_t user = 0;
    bool allowSleep = true;
    std::vector<ShapeDesc> shapes;
};

enum class ContactType : uint8_t { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit };

struct ContactEvent {
    ContactType type;
    BodyHandle a, b;
    int shapeA = 0, shapeB = 0;
    uint64_t userA = 0, userB = 0;
    // An enter of a solid pair: where the touch began (the deepest point of the step) and the
    // normal there, pointing from b towards a.
    glm::vec3 point{0.0f}, normal{0.0f};
};

struct RayHit {
    BodyHandle body;
    int shape = 0;
    uint64_t user = 0;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float fraction = 0.0f;
};

class PhysicsWorld {
  public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void setGravity(glm::vec3 g);
    glm::vec3 gravity() const;

    BodyHandle createBody(const BodyDesc& desc);
    void destroyBody(BodyHandle h);
    bool isValid(BodyHandle h) const;
    int bodyCount() const;

    // Returns the new shape's index within the body, or -1 (stale handle, mesh on a moving body).
    int addShape(BodyHandle h, const ShapeDesc& shape);
    int shapeCount(BodyHandle h) const;
    // Moves a shape within its body (a part of a vehicle that slides, such as a forklift's forks).
    void setShapeLocal(BodyHandle h, int shape, const Pose& local);

    // Switching keeps the body where it is; a body turning kinematic loses its velocity.
    // Fails (false) for a moving type on a body that holds a mesh.
    bool setType(BodyHandle h, BodyType type);
    BodyType type(BodyHandle h) const;
    // A disabled body leaves the simulation and its contacts end without exit events.
    void setEnabled(BodyHandle h, bool enabled);
    bool enabled(BodyHandle h) const;

    void setMass(BodyHandle h, float mass);
    float mass(BodyHandle h) const;
    void setDrag(BodyHandle h, float linear, float angular);
    void setCenterOfMass(BodyHandle h, glm::vec3 local);
    glm::vec3 centerOfMass(BodyHandle h) const;
    void setLayer(BodyHandle h, uint32_t layer, uint32_t mask);
    void setUserValue(BodyHandle h, uint64_t user);
    uint64_t userValue(BodyHandle h) const;
    void setAllowSleep(BodyHandle h, bool allow);
    bool isSleeping(BodyHandle h) const;

    // Body origin (not the centre of mass). Kinematic bodies moved this way push what they meet.
    void setPose(BodyHandle h, const Pose& pose);
    Pose pose(BodyHandle h) const;
    void setLinearVelocity(BodyHandle h, glm::vec3 v);
    glm::vec3 linearVelocity(BodyHandle h) const;
    void setAngularVelocity(BodyHandle h, glm::vec3 w);
    glm::vec3 angularVelocity(BodyHandle h) const;
    // Forces and accelerations act during the next step only; only dynamic bodies respond.
    void addForce(BodyHandle h, glm::vec3 v, ForceMode mode = ForceMode::Force);

    // One fixed step, no substeps.
    void step(float dt);
    // Wall time spent in step() so far, for benchmarks that set the engine's frame against it.
    double stepSeconds() const { return stepSeconds_; }

    // Delivers the events buffered since the last call, in order. Events naming a body destroyed
    // or disabled before its turn (also by the handler itself) are skipped.
    void dispatchEvents(const std::function<void(const ContactEvent&)>& handler);
    size_t pendingEventCount() const { return pending_.size(); }

    // `exclude` skips one body (a vehicle's own chassis, for instance).
    std::optional<RayHit> raycast(glm::vec3 from, glm::vec3 to, uint32_t mask = 0xffffffffu,
                                  bool ignoreTriggers = true, BodyHandle exclude = {}) const;
    // A sphere swept from `from` to `to`: the first solid it would touch, with `fraction` the part of
    // the way its centre gets. Triggers never stop it; the `exclude` bodies are passed through.
    std::optional<RayHit> sphereCast(glm::vec3 from, glm::vec3 to, float radius, uint32_t mask = 0xffffffffu,
                                     const std::vector<BodyHandle>& exclude = {}) const;
    // Bodies whose shapes overlap the volume, sorted by handle index, each once.
    std::vector<BodyHandle> overlapBox(const Pose& pose, glm::vec3 halfExtents, uint32_t mask = 0xffffffffu,
                                       bool includeTriggers = false) const;
    std::vector<BodyHandle> overlapSphere(glm::vec3 centre, float radius, uint32_t mask = 0xffffffffu,
                                          bool includeTriggers = false) const;

    // Bullet access for the vehicle and benchmarks. An action tied to a body is removed from the
    // world when that body is destroyed or disabled, so it never runs on a freed rigid body.
    btDiscreteDynamicsWorld& bullet();
    btRigidBody* rigidBody(BodyHandle h) const;
    void addAction(BodyHandle owner, btActionInterface* action);
    void removeAction(btActionInterface* action);
    // Layer mask of a body (0 for a stale handle), for rays cast on its behalf.
    uint32_t layerMask(BodyHandle h) const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
    std::vector<ContactEvent> pending_;
    double stepSeconds_ = 0.0;
};

}  // namespace ts
