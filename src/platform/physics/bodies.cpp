/*
 * Ties colliders and rigid bodies in the scene to bodies in the physics world. Components that
 * wake without a body wait in a pending list, and flush builds them: rigid bodies first with their
 * colliders as shapes, then lone colliders as static bodies. fixedStep pushes transforms moved by
 * code into the world, steps it and writes the results of dynamic bodies back; afterFixedStep then
 * hands out the contact events. The entries table links a body and shape index back to its
 * collider, so shape order in the two must agree.
 */
#include "platform/physics/bodies.h"

#include <algorithm>
#include <array>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/data/reflect.h"

namespace ts {
namespace {
// One mask per layer, with a bit for each layer it may touch. The masks are shared by all physics
// systems and are copied into a body when it is built, so set them up before the bodies exist.
std::array<uint32_t, 32> g_layerMasks = [] {
    std::array<uint32_t, 32> m{};
    m.fill(kBodyLayers);
    m[kViewLayer] = 0;
    return m;
}();

// Keeps the layer usable both as an index into the 32 masks and as a shift count: -1 becomes 0 and
// 40 becomes 31.
uint32_t layerOf(int layer) {
    return static_cast<uint32_t>(std::clamp(layer, 0, 31));
}

// The dot product is taken without its sign because q and -q are the same rotation.
bool samePose(const Pose& a, const Pose& b) {
    // Reading a transform back through its parents is not bit-exact; a teleport is much more.
    return glm::all(glm::lessThan(glm::abs(a.position - b.position), glm::vec3(1e-5f))) &&
           std::abs(glm::dot(a.rotation, b.rotation)) > 1.0f - 1e-7f;
}

PhysicsSystem& systemOf(const Component& c) {
    return c.scene().system<PhysicsSystem>();
}
}  // namespace

SceneObject& Collision::gameObject() const {
    return collider->object();
}
const std::string& Collision::tag() const {
    return collider->object().tag();
}

// ---- colliders ----------------------------------------------------------------------------------

Rigidbody* Collider::attachedRigidbody() const {
    return object().GetComponentInParent<Rigidbody>();
}

// Without a body the collider only queues itself, since whether it becomes a shape or a static
// body is settled in flush. With one, only a body of its own is switched on; a shape of a rigid
// body never left it.
void Collider::OnEnable() {
    const Attached& a = *attached_;
    if (!a.body) {
        systemOf(*this).pending_.push_back(Ref<Component>(this));
        return;
    }
    if (a.ownsBody) systemOf(*this).world().setEnabled(a.body, true);
}

void Collider::OnDisable() {
    // A shape of a rigid body stays in the body; its events are dropped while it is disabled.
    const Attached& a = *attached_;
    if (a.body && a.ownsBody) systemOf(*this).world().setEnabled(a.body, false);
}

// Only a body made by buildStatic belongs to the collider. One shared with a Rigidbody is removed
// by Rigidbody::OnDestroy, so here the handle is just dropped.
void Collider::OnDestroy() {
    Attached& a = *attached_;
    if (a.body && a.ownsBody) systemOf(*this).remove(a.body);
    a.body = {};
}

namespace {
// The centre is given in the object's unscaled space, so it grows with the scale and keeps its
// sign: centre x 1 at scale -2 lands at -2.
Pose offsetPose(glm::vec3 center, glm::vec3 scale) {
    return Pose{center * scale, glm::quat(1, 0, 0, 0)};
}
}  // namespace

// The shape takes half extents: size 2 at scale 3 gives 3. The absolute value undoes mirrored
// scales, and the lower bound keeps a flattened axis from reaching zero.
ShapeDesc BoxCollider::makeShape(glm::vec3 scale) const {
    return ShapeDesc::box(glm::max(glm::abs(size * scale) * 0.5f, glm::vec3(1e-3f)),
                          offsetPose(center, scale), isTrigger);
}

// A sphere cannot be stretched, so the largest axis of the scale wins: radius 0.5 at scale (1, 2,
// 1) becomes 1.
ShapeDesc SphereCollider::makeShape(glm::vec3 scale) const {
    const glm::vec3 s = glm::abs(scale);
    return ShapeDesc::sphere(std::max(radius * std::max({s.x, s.y, s.z}), 1e-3f), offsetPose(center, scale),
                             isTrigger);
}

// The height includes both round caps, so two radii come off to get the straight part: height 2
// and radius 0.5 at scale 1 leave 1. A height below the diameter leaves 0, which is a sphere.
ShapeDesc CapsuleCollider::makeShape(glm::vec3 scale) const {
    const glm::vec3 s = glm::abs(scale);
    const float r = std::max(radius * std::max(s.x, s.z), 1e-3f);
    return ShapeDesc::capsule(r, std::max(height * s.y - 2.0f * r, 0.0f), offsetPose(center, scale),
                              isTrigger);
}

// Scale and centre are baked into the vertices, so unlike the other shapes no offset pose is
// passed.
ShapeDesc MeshCollider::makeShape(glm::vec3 scale) const {
    std::vector<glm::vec3> v;
    v.reserve(vertices.size());
    for (auto& p : vertices) v.push_back(p * scale + center * scale);
    std::vector<uint32_t> idx;
    for (int i : triangles)
        if (i >= 0 && static_cast<size_t>(i) < vertices.size()) idx.push_back(static_cast<uint32_t>(i));
    // Cuts the list to whole triangles: 8 indices leave 6.
    idx.resize(idx.size() / 3 * 3);
    return ShapeDesc::mesh(std::move(v), std::move(idx));
}

// ---- rigid bodies -------------------------------------------------------------------------------

void Rigidbody::OnEnable() {
    // On the first enable the body is left to flush, so that colliders on the object and its
    // children can be gathered with it. Later enables reuse the body.
    PhysicsSystem& sys = systemOf(*this);
    if (!*body_) {
        sys.pending_.push_back(Ref<Component>(this));
        return;
    }
    sys.world().setEnabled(*body_, true);
    // The object may have been moved while the body was off, so the pose is copied again.
    sys.world().setPose(*body_, sys.worldPose(object()));
}

void Rigidbody::OnDisable() {
    if (*body_) systemOf(*this).world().setEnabled(*body_, false);
}

void Rigidbody::OnDestroy() {
    if (*body_) systemOf(*this).remove(*body_);
    *body_ = {};
}

// Before the body exists only the flag is stored, and build reads it to choose the type.
void Rigidbody::setKinematic(bool on) {
    kinematic_ = on;
    if (*body_) systemOf(*this).world().setType(*body_, on ? BodyType::Kinematic : BodyType::Dynamic);
}

// Reads as zero until the body has been built.
glm::vec3 Rigidbody::velocity() const {
    return *body_ ? systemOf(*this).world().linearVelocity(*body_) : glm::vec3(0);
}
void Rigidbody::setVelocity(glm::vec3 v) {
    if (*body_) systemOf(*this).world().setLinearVelocity(*body_, v);
}
glm::vec3 Rigidbody::angularVelocity() const {
    return *body_ ? systemOf(*this).world().angularVelocity(*body_) : glm::vec3(0);
}
void Rigidbody::AddForce(glm::vec3 force, ForceMode mode) {
    // A push may come right after the component was created, so pending bodies are built now
    // instead of losing it. If the component is not active there is still no body, and the force
    // is dropped.
    if (!*body_) systemOf(*this).flush();
    if (*body_) systemOf(*this).world().addForce(*body_, force, mode);
}
bool Rigidbody::isSleeping() const {
    return *body_ && systemOf(*this).world().isSleeping(*body_);
}

// ---- system -------------------------------------------------------------------------------------

PhysicsSystem::PhysicsSystem(Scene&) {}
PhysicsSystem::~PhysicsSystem() = default;

// Both masks change together so the rule is the same from either side: ignoring 8 and 9 clears bit
// 9 in mask 8 and bit 8 in mask 9. Bodies already built keep the mask they were created with.
void PhysicsSystem::ignoreLayers(int a, int b, bool ignore) {
    const uint32_t la = layerOf(a), lb = layerOf(b);
    if (ignore) {
        g_layerMasks[la] &= ~(1u << lb);
        g_layerMasks[lb] &= ~(1u << la);
    } else {
        g_layerMasks[la] |= 1u << lb;
        g_layerMasks[lb] |= 1u << la;
    }
}

Pose PhysicsSystem::worldPose(const SceneObject& o) const {
    return Pose{o.position(), o.rotation()};
}

namespace {
// A collider's shape placed in the space of the body rooted at `root` (origin and rotation, no scale).
ShapeDesc shapeInBody(const Collider& c, const Pose& root) {
    // The collider's world pose is brought into the body's space by undoing the root's position
    // and rotation, then the shape's own offset is added. With an unrotated body at x 10, a
    // collider at x 12 and a centre of (0, 1, 0) at scale 1, the shape sits at (2, 1, 0). Scale is
    // already inside makeShape.
    const glm::quat inv = glm::inverse(root.rotation);
    ShapeDesc s = c.makeShape(c.object().lossyScale());
    const Pose rel{inv * (c.object().position() - root.position), inv * c.object().rotation()};
    s.local = Pose{rel.position + rel.rotation * s.local.position, rel.rotation * s.local.rotation};
    return s;
}
}  // namespace

// Creates one body from the rigid body and the colliders that belong to it. Values that the load
// checks let through are still bounded here, for instance a mass of 0.0005 is raised to 0.001 and
// a drag of 3 is cut to 1.
void PhysicsSystem::build(Rigidbody& rb) {
    SceneObject& root = rb.object();
    const Pose rootPose = worldPose(root);
    BodyDesc d;
    d.type = rb.kinematic_ ? BodyType::Kinematic : BodyType::Dynamic;
    d.pose = rootPose;
    d.mass = std::max(rb.mass, 1e-3f);
    d.linearDrag = std::clamp(rb.drag, 0.0f, 1.0f);
    d.angularDrag = std::clamp(rb.angularDrag, 0.0f, 1.0f);
    d.centerOfMass = rb.centerOfMass;
    d.friction = rb.friction;
    std::vector<Collider*> colliders;
    // The attachedRigidbody test leaves out colliders under a nested Rigidbody, which belong to
    // that one. Inactive colliders are skipped and join later through attachToBody when they are
    // enabled.
    for (Collider* c : root.GetComponentsInChildren<Collider>())
        if (!c->body() && c->isActiveAndEnabled() && c->attachedRigidbody() == &rb) colliders.push_back(c);
    // A body has a single layer, so the first collider's layer decides for all its shapes.
    if (!colliders.empty()) d.layer = layerOf(colliders.front()->layer);
    d.mask = g_layerMasks[d.layer];
    for (Collider* c : colliders) d.shapes.push_back(shapeInBody(*c, rootPose));
    *rb.body_ = world_.createBody(d);
    // Colliders are stored in the same order as the shapes in the description, because colliderOf
    // uses the shape index to find them.
    Entry& e = entries_[key(rb.body())];
    e.rigidbody = &rb;
    for (size_t i = 0; i < colliders.size(); ++i) {
        *colliders[i]->attached_ = {rb.body(), false};
        e.shapes.push_back(colliders[i]);
    }
    e.lastPose = rootPose;
    e.hasLastPose = true;
}

// For a collider with no Rigidbody above it. The body stands at the collider's own pose, so the
// shape needs no change of space, and it is marked as owned so that disabling or destroying the
// collider acts on the body.
void PhysicsSystem::buildStatic(Collider& c) {
    BodyDesc d;
    d.type = BodyType::Static;
    d.pose = worldPose(c.object());
    d.layer = layerOf(c.layer);
    d.mask = g_layerMasks[d.layer];
    d.shapes.push_back(c.makeShape(c.object().lossyScale()));
    *c.attached_ = {world_.createBody(d), true};
    Entry& e = entries_[key(c.body())];
    e.shapes.push_back(&c);
    e.lastPose = d.pose;
    e.hasLastPose = true;
}

// Adds a collider that woke after its rigid body was built. A negative index means the world
// refused the shape; the collider then stays without a body and is not queued again.
void PhysicsSystem::attachToBody(Collider& c, Rigidbody& rb) {
    const int index = world_.addShape(rb.body(), shapeInBody(c, worldPose(rb.object())));
    if (index < 0) {
        logLine("Collider on " + c.object().path() + " could not join its rigid body");
        return;
    }
    Entry& e = entries_[key(rb.body())];
    // The collider must sit at exactly the index the world returned. Any slots opened before it
    // stay empty, and colliderOf gives null for them.
    if (e.shapes.size() <= static_cast<size_t>(index)) e.shapes.resize(static_cast<size_t>(index) + 1);
    e.shapes[static_cast<size_t>(index)] = &c;
    *c.attached_ = {rb.body(), false};
}

// Hooks for this body run once, while the body still exists, and those of other bodies are put
// back. The list is moved out first so a hook that registers another does not disturb the loop.
void PhysicsSystem::remove(BodyHandle h) {
    auto hooks = std::move(removalHooks_);
    removalHooks_.clear();
    for (auto& [body, fn] : hooks) {
        if (body == h)
            fn();
        else
            removalHooks_.push_back({body, std::move(fn)});
    }
    entries_.erase(key(h));
    world_.destroyBody(h);
}

void PhysicsSystem::flush() {
    if (pending_.empty()) return;
    // Works on a moved-out list because the loop below puts waiting colliders back into pending_.
    auto pending = std::move(pending_);
    pending_.clear();
    // Rigid bodies go first so that build can take their colliders along; the second loop then
    // skips those, as they already have a body. The same checks cover destroyed components, ones
    // queued twice, and ones disabled since, which queue themselves again when enabled.
    for (auto& ref : pending)
        if (auto* rb = dynamic_cast<Rigidbody*>(ref.get()); rb && !rb->body() && rb->isActiveAndEnabled())
            build(*rb);
    for (auto& ref : pending) {
        auto* c = dynamic_cast<Collider*>(ref.get());
        if (!c || c->body() || !c->isActiveAndEnabled()) continue;
        if (Rigidbody* rb = c->attachedRigidbody()) {
            if (rb->body())
                attachToBody(*c, *rb);
            else
                pending_.push_back(ref);  // waits for its rigid body to wake
        } else {
            buildStatic(*c);
        }
    }
}

// Gives null for an unknown body, an index out of range, or a slot whose collider is gone, so
// callers must check.
Collider* PhysicsSystem::colliderOf(BodyHandle body, int shape) const {
    auto it = entries_.find(key(body));
    if (it == entries_.end() || shape < 0 || static_cast<size_t>(shape) >= it->second.shapes.size())
        return nullptr;
    return it->second.shapes[static_cast<size_t>(shape)].get();
}

// Updates where a collider sits within its rigid body after its object moved relative to it. Only
// the local pose is passed on, not a changed size. Colliders that own their body are left alone,
// since fixedStep moves those.
void PhysicsSystem::moveShape(Collider& c) {
    Rigidbody* rb = c.attachedRigidbody();
    if (!c.body() || c.attached_->ownsBody || !rb || rb->body() != c.body()) return;
    auto it = entries_.find(key(c.body()));
    if (it == entries_.end()) return;
    const auto& shapes = it->second.shapes;
    for (size_t i = 0; i < shapes.size(); ++i)
        if (shapes[i].get() == &c) {
            world_.setShapeLocal(c.body(), static_cast<int>(i),
                                 shapeInBody(c, worldPose(rb->object())).local);
            return;
        }
}

void PhysicsSystem::fixedStep(float dt) {
    // Bodies enabled since the last step must exist before transforms are compared and the world
    // steps.
    flush();
    // Transforms moved by code (a teleport, an animation, a kinematic platform) reach their bodies.
    for (auto& [k, e] : entries_) {
        SceneObject* o = nullptr;
        BodyHandle h;
        // The rigid body's object leads when there is one; otherwise the entry is a static body
        // and its single collider's object does.
        if (Rigidbody* rb = e.rigidbody.get()) {
            o = &rb->object();
            h = rb->body();
        } else if (!e.shapes.empty() && e.shapes[0]) {
            o = &e.shapes[0]->object();
            h = e.shapes[0]->body();
        }
        if (!o || !h || !o->activeInHierarchy()) continue;
        // The version is a cheap first test that avoids working out the world pose of objects at
        // rest.
        if (e.hasLastPose && o->transformVersion() == e.lastVersion) continue;  // nothing moved it
        const Pose p = worldPose(*o);
        // A new version does not prove a real move, so the poses are compared too. Without this,
        // rounding alone would reset the body's pose.
        if (!e.hasLastPose || !samePose(p, e.lastPose)) world_.setPose(h, p);
        e.lastPose = p;
        e.hasLastPose = true;
        e.lastVersion = o->transformVersion();
    }
    world_.step(dt);
    for (auto& [k, e] : entries_) {
        Rigidbody* rb = e.rigidbody.get();
        // Kinematic bodies are skipped because their transform drives the body, not the other way
        // round.
        if (!rb || rb->kinematic_ || !rb->isActiveAndEnabled()) continue;
        const Pose p = world_.pose(rb->body());
        rb->object().setPositionAndRotation(p.position, p.rotation);
        // The pose is read back from the object, not taken from p, because passing through the
        // parents can change it slightly. Storing it with the new version keeps the next step from
        // taking this write for a move made by code.
        e.lastPose = worldPose(rb->object());
        e.lastVersion = rb->object().transformVersion();
    }
}

// Must come after fixedStep, which produces the contacts. Handlers run from here, outside the
// world's step, and may destroy objects.
void PhysicsSystem::afterFixedStep() {
    world_.dispatchEvents([this](const ContactEvent& e) { deliver(e); });
}

namespace {
// Components that hear about a collider's contacts: its own object's, and its rigid body's object's.
std::vector<Component*> listenersOf(Collider& c) {
    // The list is collected before any handler runs, so components added by a handler do not hear
    // the current event.
    std::vector<Component*> out;
    for (auto& comp : c.object().components())
        if (comp->isActiveAndEnabled()) out.push_back(comp.get());
    // When the rigid body sits on the collider's own object, its components are already in the
    // list and must not be told twice.
    if (Rigidbody* rb = c.attachedRigidbody(); rb && &rb->object() != &c.object())
        for (auto& comp : rb->object().components())
            if (comp->isActiveAndEnabled()) out.push_back(comp.get());
    return out;
}
}  // namespace

// Tells both sides of a contact about each other, a first and then b. The event is dropped when
// either side no longer has a live, enabled collider.
void PhysicsSystem::deliver(const ContactEvent& e) {
    Collider* a = colliderOf(e.a, e.shapeA);
    Collider* b = colliderOf(e.b, e.shapeB);
    if (!a || !b || !a->isActiveAndEnabled() || !b->isActiveAndEnabled()) return;
    // These references turn null when a collider is destroyed, which the raw pointers would not
    // show. They are tested before each call and again before the second side is told.
    const Ref<Collider> ra = a, rb = b;
    const auto send = [&](Collider& self, Collider& other, auto&& call) {
        for (Component* c : listenersOf(self)) {
            if (!ra || !rb) return;  // a handler destroyed one side at once
            call(*c, other);
        }
    };
    switch (e.type) {
        case ContactType::TriggerEnter:
            send(*a, *b, [](Component& c, Collider& o) { c.OnTriggerEnter(o); });
            if (ra && rb) send(*b, *a, [](Component& c, Collider& o) { c.OnTriggerEnter(o); });
            break;
        case ContactType::TriggerExit:
            send(*a, *b, [](Component& c, Collider& o) { c.OnTriggerExit(o); });
            if (ra && rb) send(*b, *a, [](Component& c, Collider& o) { c.OnTriggerExit(o); });
            break;
        case ContactType::CollisionEnter: {
            // The normal is turned round for the second side, so the two see opposite directions:
            // (0, 1, 0) for a is (0, -1, 0) for b.
            const auto hit = [&e](float towards) {
                return [&e, towards](Component& c, Collider& o) {
                    Collision col{&o, o.attachedRigidbody(), e.point, e.normal * towards};
                    c.OnCollisionEnter(col);
                };
            };
            send(*a, *b, hit(1.0f));
            if (ra && rb) send(*b, *a, hit(-1.0f));
            break;
        }
        // Components are not told when a solid contact ends.
        case ContactType::CollisionExit:
            break;
    }
}

// Null can mean a miss or a hit on a body with no known collider. In the second case point and
// normal have already been written, so judge by the return value.
Collider* PhysicsSystem::raycast(glm::vec3 from, glm::vec3 to, glm::vec3* point, glm::vec3* normal) const {
    auto hit = world_.raycast(from, to, kBodyLayers);
    if (!hit) return nullptr;
    if (point) *point = hit->point;
    if (normal) *normal = hit->normal;
    return colliderOf(hit->body, hit->shape);
}

// The world answers with bodies, not shapes, so every live collider of a touched body is returned,
// even one that lies outside the sphere itself.
std::vector<Collider*> PhysicsSystem::overlapSphere(glm::vec3 centre, float radius) const {
    std::vector<Collider*> out;
    for (BodyHandle h : world_.overlapSphere(centre, radius, kBodyLayers)) {
        auto it = entries_.find(key(h));
        if (it == entries_.end()) continue;
        for (auto& c : it->second.shapes)
            if (c) out.push_back(c.get());
    }
    return out;
}

// Lists each body once: a Rigidbody with three colliders gives one handle. A collider attached to
// a Rigidbody higher up gives that parent's body. Components whose body is not built yet add
// nothing.
std::vector<BodyHandle> PhysicsSystem::bodiesOf(const SceneObject& o) {
    std::vector<BodyHandle> out;
    const auto add = [&](BodyHandle h) {
        if (h && std::find(out.begin(), out.end(), h) == out.end()) out.push_back(h);
    };
    if (const Rigidbody* rb = o.GetComponent<Rigidbody>()) add(rb->body());
    for (const Collider* c : o.GetComponentsInChildren<Collider>(true)) add(c->body());
    return out;
}

namespace {
// Bullet takes a zero or negative size or mass without a word and then misbehaves (a body of mass 0
// never moves, a negative box turns inside out), so data that asks for one is refused.
void above(LoadContext& ctx, const char* field, float value, float least, bool inclusive = false) {
    // Written as a test for good values so that NaN, which fails every comparison, is refused as
    // well.
    if (inclusive ? value >= least : value > least) return;
    // The path tells the error which field is meant, and is cleared afterwards so that it does not
    // stick to later messages.
    ctx.fieldPath = {field};
    ctx.error(std::string("must be ") + (inclusive ? "at least " : "above ") +
              (least == 0.0f ? "0" : std::to_string(least)));
    ctx.fieldPath.clear();
}
}  // namespace

// Makes the components loadable from data by name, with their fields and checks. The strings are
// the names that data files use, so renaming one breaks existing data.
void registerPhysicsComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<Rigidbody>("Rigidbody")
        .validate([](Rigidbody& rb, LoadContext& ctx) {
            above(ctx, "mass", rb.mass, 0.0f);
            // Zero drag and friction are legal, so these bounds are inclusive, while a mass of 0
            // is refused.
            above(ctx, "drag", rb.drag, 0.0f, true);
            above(ctx, "angularDrag", rb.angularDrag, 0.0f, true);
            above(ctx, "friction", rb.friction, 0.0f, true);
        })
        .field("mass", &Rigidbody::mass)
        .field("drag", &Rigidbody::drag)
        .field("angularDrag", &Rigidbody::angularDrag)
        .field("centerOfMass", &Rigidbody::centerOfMass)
        .field("friction", &Rigidbody::friction)
        .field("isKinematic", &Rigidbody::kinematic_);
    reg.add<BoxCollider>("BoxCollider")
        .field("isTrigger", &BoxCollider::isTrigger)
        .field("center", &BoxCollider::center)
        .field("layer", &BoxCollider::layer)
        .field("size", &BoxCollider::size)
        .validate([](BoxCollider& c, LoadContext& ctx) {
            // All three axes must be positive: (1, 0, 1) is refused. makeShape still bounds the
            // result, because the object's scale can flatten a valid size.
            if (glm::all(glm::greaterThan(c.size, glm::vec3(0.0f)))) return;
            ctx.fieldPath = {"size"};
            ctx.error("must be above 0 on every axis");
            ctx.fieldPath.clear();
        });
    reg.add<SphereCollider>("SphereCollider")
        .field("isTrigger", &SphereCollider::isTrigger)
        .field("center", &SphereCollider::center)
        .field("layer", &SphereCollider::layer)
        .field("radius", &SphereCollider::radius)
        .validate([](SphereCollider& c, LoadContext& ctx) { above(ctx, "radius", c.radius, 0.0f); });
    reg.add<CapsuleCollider>("CapsuleCollider")
        .field("isTrigger", &CapsuleCollider::isTrigger)
        .field("center", &CapsuleCollider::center)
        .field("layer", &CapsuleCollider::layer)
        .field("radius", &CapsuleCollider::radius)
        .field("height", &CapsuleCollider::height)
        .validate([](CapsuleCollider& c, LoadContext& ctx) {
            above(ctx, "radius", c.radius, 0.0f);
            // A height of 0 is accepted because makeShape turns it into a sphere.
            above(ctx, "height", c.height, 0.0f, true);
        });
    reg.add<MeshCollider>("MeshCollider")
        .field("center", &MeshCollider::center)
        .field("layer", &MeshCollider::layer)
        .field("vertices", &MeshCollider::vertices)
        .field("triangles", &MeshCollider::triangles)
        .validate([](MeshCollider& c, LoadContext& ctx) {
            // An index past the vertices would be read by Bullet from outside the array.
            ctx.fieldPath = {"triangles"};
            if (c.triangles.size() % 3 != 0) ctx.error("must hold three vertex indices per triangle");
            // With 3 vertices the valid indices are 0 to 2. The loop stops at the first bad one,
            // so a broken mesh gives one message and not one per index.
            for (int i : c.triangles)
                if (i < 0 || static_cast<size_t>(i) >= c.vertices.size()) {
                    ctx.error("index " + std::to_string(i) + " names no vertex (there are " +
                              std::to_string(c.vertices.size()) + ")");
                    break;
                }
            ctx.fieldPath.clear();
        });
}

}  // namespace ts
