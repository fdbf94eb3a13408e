/*
 * Keeps rigid bodies and trigger volumes in a Bullet world behind generation-checked handles, and
 * turns Bullet's contact points into enter and exit events. Each body lives in a slot; its solid
 * shapes share one rigid body while each trigger has a collision object of its own, and the slot
 * number stored on both leads from a Bullet object back to the body. A step simulates, moves the
 * triggers after their bodies, gathers the touching pairs and compares them with the pairs already
 * known; the resulting events wait until dispatchEvents hands them out. Changes to shape, type or
 * centre of mass take the rigid body out of the world first and put it back afterwards. Ray, sweep
 * and overlap queries share one filter and report the same handles and shape indices as the
 * events.
 */
#include "platform/physics/world.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>
#include <algorithm>
#include <chrono>
#include <tuple>

#include "platform/core/log.h"
#include "platform/physics/convert.h"

namespace ts {

namespace {

// Manifold points linger up to Bullet's breaking threshold (2 cm); a solid pair counts as touching
// within a centimetre so resting contacts do not flicker between enter and exit.
constexpr float kSolidTouch = 0.01f;
// A trigger gets no margin: its shapes must meet or overlap, so a body hovering 5 mm above a
// trigger is outside it, while the same gap between two solids counts as touching.
constexpr float kTriggerTouch = 0.0f;
// A pair apart for less than this is still the same touch: a car scraping a wall bounces off and
// back within a few steps, and each bounce must not count as a new bump.
constexpr float kRejoinWindow = 0.1f;
// Float steps add up to a hair under the window (five of 0.02 s, ten of 0.01 s).
constexpr float kWindowSlack = 1e-4f;

// Compound children that are triangle meshes overwrite the contact's part indices with triangle
// numbers; walking the wrapper chain recovers the child index the event has to report.
int childIndexOf(const btCollisionObjectWrapper* w) {
    // The wrapper without a parent stands for the whole object, and the one just below it for the
    // compound's child. For triangle 57 of child 2, the walk starts at the triangle's wrapper,
    // climbs one level and stops where m_index is 2.
    const btCollisionObjectWrapper* c = w;
    while (c->m_parent && c->m_parent->m_parent) c = c->m_parent;
    // A wrapper that has no parent is the object itself, not a child, so there is no index to give
    // and callers keep or fall back to another one.
    return c->m_parent ? c->m_index : -1;
}

// Bullet calls this just for objects carrying CF_CUSTOM_MATERIAL_CALLBACK, which rebuildCollision
// sets on compounds that contain a mesh. It writes the child index back into the point, where
// collectPairs later reads it through solidShapeAt.
bool onContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                    const btCollisionObjectWrapper* w1, int, int) {
    if (w0->getCollisionObject()->getCollisionShape()->isCompound()) {
        int i = childIndexOf(w0);
        if (i >= 0) cp.m_index0 = i;
    }
    if (w1->getCollisionObject()->getCollisionShape()->isCompound()) {
        int i = childIndexOf(w1);
        if (i >= 0) cp.m_index1 = i;
    }
    return false;
}

// One collider of a body. Bullet holds plain pointers to the shape, the mesh data and the trigger
// object, so these must outlive their use in the world; detach the body before dropping a record.
struct ShapeRec {
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleIndexVertexArray> meshData;
    // Bullet's mesh array points straight into these two vectors. Moving the record keeps the
    // pointers good, because a moved vector hands over its buffer, but growing or editing the
    // vectors after the shape is built would leave them dangling.
    std::vector<float> meshVertices;
    std::vector<int> meshIndices;
    Pose local;
    bool trigger = false;
    bool concave = false;
    // Set for triggers and null for solid shapes; much of the code tells the two apart by this
    // pointer.
    std::unique_ptr<btCollisionObject> triggerObject;
};

// A slot in the body table, reused after destruction. Mass, centre of mass and sleep permission
// are kept here as well as in Bullet, since the rigid body carries zero mass while it is not
// dynamic and has to get the real values back later.
struct Body {
    // Starts at 1 and skips 0 when it wraps, because get() treats generation 0 as the null handle.
    uint32_t generation = 1;
    bool alive = false;
    bool enabled = true;
    // Not the same as enabled: an enabled body without solid shapes has its rigid body outside the
    // world, where it does nothing but hold the pose.
    bool rbInWorld = false;
    BodyType type = BodyType::Dynamic;
    float mass = 1.0f;
    glm::vec3 com{0.0f};
    uint32_t layer = 0;
    uint32_t mask = 0xffffffffu;
    uint64_t user = 0;
    bool allowSleep = true;
    std::vector<ShapeRec> shapes;
    // With shapes {box, trigger, box} this holds {0, 2}, so compound child 1 is shape 2. Bullet
    // reports child numbers and callers use shape numbers; solidShapeAt translates.
    std::vector<int> solidIds;  // compound child index -> shape index
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::unique_ptr<btRigidBody> rb;
    // Borrowed pointers, remembered here so that the actions leave and rejoin the world together
    // with the body.
    std::vector<btActionInterface*> actions;
};

// Identity of a touch. Trigger pairs are told apart by shape, but collision pairs store -1 for
// both shapes, so a body resting on another with three of its shapes gives one touch and one enter
// event. The ordering also drives the merge in diffPairs.
struct PairKey {
    uint32_t a;
    int32_t sa;
    uint32_t b;
    int32_t sb;
    bool trigger;
    auto tie() const { return std::tie(a, sa, b, sb, trigger); }
    bool operator<(const PairKey& o) const { return tie() < o.tie(); }
    bool operator==(const PairKey& o) const { return tie() == o.tie(); }
};

struct Pair {
    PairKey key;
    int shapeA, shapeB;  // for collision pairs the key holds -1; these carry the lowest touching pair
    // Handles and user values are copied at contact time, so an exit event can be built from the
    // pair alone.
    uint32_t genA, genB;
    uint64_t userA, userB;
    float apart = 0.0f;  // seconds since the pair last touched; it ends at kRejoinWindow

    glm::vec3 point{0.0f}, normal{0.0f};  // where it touches; the normal from b towards a
    float depth = 0.0f;                   // the point's distance: below zero inside
};

}  // namespace

// Bullet's default pools hold 4,096 contact manifolds and as many collision algorithms, 4.4 MB
// a world, where a level keeps a few dozen pairs touching; past the pools it allocates as needed.
static btDefaultCollisionConstructionInfo bulletPoolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    return info;
}

// Owns the Bullet objects and the body table. Members are destroyed in reverse order, so the
// bodies go before the world that refers to them; PhysicsWorld's destructor therefore has to
// detach everything beforehand.
struct PhysicsWorld::Impl : btOverlapFilterCallback {
    btDefaultCollisionConfiguration config{bulletPoolSizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    // createBody can grow this vector, which invalidates references to Body; the Bullet objects
    // stay put because they are held by pointer.
    std::vector<Body> bodies;
    std::vector<uint32_t> freeSlots;
    std::vector<Pair> prevPairs;
    std::vector<Pair> curPairs;
    int live = 0;

    Impl() {
        // Bullet then refreshes the bounding boxes of active objects only. Static bodies and their
        // triggers are kept asleep, so code that moves them must call updateSingleAabb itself.
        world.setForceUpdateAllAabbs(false);
        world.setGravity(btVector3(0, -9.81f, 0));
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(this);
        // This hook is global to the process, so all worlds share it; the callback keeps no state
        // and reads everything from its arguments.
        gContactAddedCallback = onContactAdded;
    }

    // Resolves a handle, or gives null for a null, out-of-range or outdated one. After body {3, 1}
    // is destroyed, slot 3 moves on to generation 2, so the old handle cannot reach whatever is
    // created there next.
    Body* get(BodyHandle h) {
        if (h.generation == 0 || h.index >= bodies.size()) return nullptr;
        Body& b = bodies[h.index];
        return (b.alive && b.generation == h.generation) ? &b : nullptr;
    }
    const Body* get(BodyHandle h) const { return const_cast<Impl*>(this)->get(h); }

    // Replaces Bullet's group and mask test, which is why objects are added with the catch-all
    // values 1 and -1. Both bodies must accept each other: with layer 1, mask 0x4 against layer 2,
    // mask 0x1, the first accepts the second but not the other way round, so they pass through
    // each other.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        int s0 = o0->getUserIndex(), s1 = o1->getUserIndex();
        // An object without a slot, for instance one added directly through bullet(), has the
        // default index -1 and is let through before the table is read.
        if (s0 < 0 || s1 < 0) return true;
        // A body's own triggers and solid shapes share its slot and must not react to each other.
        if (s0 == s1) return false;
        const Body& b0 = bodies[s0];
        const Body& b1 = bodies[s1];
        if (b0.type == BodyType::Static && b1.type == BodyType::Static) return false;
        return (b0.mask & (1u << b1.layer)) && (b1.mask & (1u << b0.layer));
    }

    // Bullet places a rigid body by its centre of mass, while poses here refer to the body's
    // origin. Stepping back by the local offset converts: an unrotated body with its centre at (0,
    // 0.3, 0) and a Bullet position of y = 0.3 has its origin at y = 0.
    static btTransform originTransform(const Body& b) {
        return b.rb->getWorldTransform() * btTransform(btQuaternion::getIdentity(), toBt(-b.com));
    }

    int solidCount(const Body& b) const { return static_cast<int>(b.solidIds.size()); }

    // Triggers report contacts without pushing. One on a moving body is kinematic and kept awake,
    // because it is placed by hand after each step and needs its bounding box refreshed by Bullet;
    // one on a static body sleeps.
    void configureTrigger(const Body& b, btCollisionObject& o) {
        int flags = btCollisionObject::CF_NO_CONTACT_RESPONSE;
        flags |= b.type == BodyType::Static ? btCollisionObject::CF_STATIC_OBJECT
                                            : btCollisionObject::CF_KINEMATIC_OBJECT;
        o.setCollisionFlags(flags);
        o.forceActivationState(b.type == BodyType::Static ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
    }

    // Trigger objects do not follow the rigid body by themselves, so each is placed from the
    // body's origin and its local pose. Pass updateAabbs for static bodies, whose boxes Bullet
    // does not refresh; a disabled body's triggers are not in the world and have no box to update.
    void syncTriggers(Body& b, bool updateAabbs) {
        btTransform origin = originTransform(b);
        for (ShapeRec& s : b.shapes) {
            if (!s.triggerObject) continue;
            s.triggerObject->setWorldTransform(origin * toBt(s.local));
            if (updateAabbs && b.enabled) world.updateSingleAabb(s.triggerObject.get());
        }
    }

    // Rebuilds the rigid body's collision shape and mass properties from the solid shapes.
    void rebuildCollision(Body& b) {
        // This frees the shape the rigid body may still point to, so callers detach the body
        // first; the pointer is replaced below before anything uses it.
        b.compound.reset();
        btCollisionShape* shape = b.empty.get();
        bool concave = false;
        // A single shape exactly at the origin, with the centre of mass there too, needs no offset
        // and can be used without a compound around it.
        if (solidCount(b) == 1 && b.com == glm::vec3(0.0f) &&
            b.shapes[b.solidIds[0]].local.position == glm::vec3(0.0f) &&
            b.shapes[b.solidIds[0]].local.rotation == glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
            shape = b.shapes[b.solidIds[0]].shape.get();
        } else if (solidCount(b) > 0) {
            b.compound = std::make_unique<btCompoundShape>(false, solidCount(b));
            for (int id : b.solidIds) {
                const ShapeRec& s = b.shapes[id];
                btTransform t = toBt(s.local);
                // Children are placed relative to the centre of mass, which is the rigid body's
                // own origin. With the centre at y = 0.3, a box at y = 0.8 becomes a child at y =
                // 0.5.
                t.setOrigin(t.getOrigin() - toBt(b.com));
                b.compound->addChildShape(t, s.shape.get());
                concave = concave || s.concave;
            }
            shape = b.compound.get();
        }
        b.rb->setCollisionShape(shape);
        int flags = b.rb->getCollisionFlags() & ~btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        // Needed for onContactAdded to run. Convex children already report the right child index,
        // so compounds without a mesh go without the callback.
        if (concave) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        b.rb->setCollisionFlags(flags);
        applyType(b);
    }

    void applyType(Body& b) {
        btRigidBody& rb = *b.rb;
        int flags = rb.getCollisionFlags() &
                    ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
        // Inertia has to come from a solid shape. A dynamic body that has none yet takes the other
        // branch with zero mass, and comes back here once addShape gives it one.
        if (b.type == BodyType::Dynamic && solidCount(b) > 0) {
            btVector3 inertia(0, 0, 0);
            rb.getCollisionShape()->calculateLocalInertia(b.mass, inertia);
            rb.setCollisionFlags(flags);
            rb.setMassProps(b.mass, inertia);
        } else {
            rb.setMassProps(0.0f, btVector3(0, 0, 0));  // sets CF_STATIC_OBJECT
            rb.setCollisionFlags(
                rb.getCollisionFlags() |
                (b.type == BodyType::Kinematic ? btCollisionObject::CF_KINEMATIC_OBJECT : 0));
            rb.setLinearVelocity(btVector3(0, 0, 0));
            rb.setAngularVelocity(btVector3(0, 0, 0));
        }
        rb.updateInertiaTensor();
        // Bullet derives a kinematic body's velocity from the gap between its interpolation pose
        // and its current pose. Aligning them here keeps a change of type or shape from showing up
        // as a sudden push.
        rb.setInterpolationWorldTransform(rb.getWorldTransform());
        rb.setInterpolationLinearVelocity(rb.getLinearVelocity());
        rb.setInterpolationAngularVelocity(rb.getAngularVelocity());
        for (ShapeRec& s : b.shapes)
            if (s.triggerObject) configureTrigger(b, *s.triggerObject);
    }

    // Uses forceActivationState because setActivationState refuses to leave DISABLE_DEACTIVATION,
    // so a body could not be allowed to sleep again.
    void setActivation(Body& b) {
        btRigidBody& rb = *b.rb;
        if (b.type == BodyType::Static) {
            rb.forceActivationState(ISLAND_SLEEPING);
        } else if (b.type == BodyType::Kinematic || !b.allowSleep) {
            rb.forceActivationState(DISABLE_DEACTIVATION);
        } else {
            rb.forceActivationState(ACTIVE_TAG);
            rb.setDeactivationTime(0.0f);
        }
    }

    // Does nothing if the body is already in, disabled, or without solid shapes, so callers may
    // use it freely after a change. A dynamic body made of triggers alone stays out and therefore
    // does not fall.
    void attachRigid(Body& b) {
        if (b.rbInWorld || !b.enabled || solidCount(b) == 0) return;
        world.addRigidBody(b.rb.get(), 1, -1);
        b.rbInWorld = true;
        if (b.type == BodyType::Dynamic) b.rb->setGravity(world.getGravity());
        // Comes after the insertion, since adding a rigid body can itself change the activation
        // state.
        setActivation(b);
    }

    void detachRigid(Body& b) {
        if (!b.rbInWorld) return;
        world.removeRigidBody(b.rb.get());
        b.rbInWorld = false;
    }

    void attachAll(Body& b) {
        attachRigid(b);
        for (ShapeRec& s : b.shapes)
            if (s.triggerObject) world.addCollisionObject(s.triggerObject.get(), 1, -1);
        for (btActionInterface* a : b.actions) world.addAction(a);
    }

    void detachAll(Body& b, uint32_t slot) {
        detachRigid(b);
        for (ShapeRec& s : b.shapes)
            if (s.triggerObject) world.removeCollisionObject(s.triggerObject.get());
        for (btActionInterface* a : b.actions) world.removeAction(a);
        // The touches are forgotten without exit events, so a body that is destroyed or disabled
        // ends its contacts silently. When it is enabled again, whatever it touches counts as a
        // new enter.
        std::erase_if(prevPairs, [slot](const Pair& p) { return p.key.a == slot || p.key.b == slot; });
    }

    // Re-adding refreshes broadphase pairs and drops collision algorithms tied to the old shape.
    void reinsertRigid(Body& b) {
        bool was = b.rbInWorld;
        detachRigid(b);
        if (was || b.enabled) attachRigid(b);
    }

    // Translates the part number Bullet reports into a shape index. Without a compound the number
    // may be a triangle of a lone mesh, so it is ignored and the one solid shape is returned; a
    // number out of range falls back to the first solid shape.
    int solidShapeAt(const Body& b, int part) const {
        if (b.solidIds.empty()) return 0;
        if (!b.compound) return b.solidIds[0];
        if (part < 0 || part >= solidCount(b)) return b.solidIds[0];
        return b.solidIds[part];
    }

    // Reduces all contact points of the last step to one entry per touch, sorted by key as
    // diffPairs requires.
    void collectPairs() {
        curPairs.clear();
        int n = dispatcher.getNumManifolds();
        for (int m = 0; m < n; ++m) {
            btPersistentManifold* mf = dispatcher.getManifoldByIndexInternal(m);
            int points = mf->getNumContacts();
            if (points == 0) continue;
            const btCollisionObject* o0 = mf->getBody0();
            const btCollisionObject* o1 = mf->getBody1();
            int s0 = o0->getUserIndex(), s1 = o1->getUserIndex();
            if (s0 < 0 || s1 < 0 || s0 == s1) continue;
            const Body& b0 = bodies[s0];
            const Body& b1 = bodies[s1];
            // The second user index is the shape index on a trigger object and -1 on a rigid body,
            // so it tells which kind each side is.
            int t0 = o0->getUserIndex2(), t1 = o1->getUserIndex2();
            bool trigger = t0 >= 0 || t1 >= 0;
            float limit = trigger ? kTriggerTouch : kSolidTouch;
            for (int p = 0; p < points; ++p) {
                const btManifoldPoint& cp = mf->getContactPoint(p);
                // Bullet keeps points for shapes that are close but apart, with a positive
                // distance; those beyond the limit are not a touch.
                if (cp.getDistance() > limit) continue;
                int shape0 = t0 >= 0 ? t0 : solidShapeAt(b0, cp.m_index0);
                int shape1 = t1 >= 0 ? t1 : solidShapeAt(b1, cp.m_index1);
                Pair pr;
                bool swap;
                if (trigger && (t0 >= 0) != (t1 >= 0)) {
                    swap = t1 >= 0;  // the trigger side comes first
                } else {
                    // Two solids, or two triggers, have no natural first side. Ordering by slot
                    // and then shape gives the same key whichever way round Bullet lists them, or
                    // one touch would look like an exit and an enter.
                    swap = std::tie(s1, shape1) < std::tie(s0, shape0);
                }
                uint32_t sa = swap ? s1 : s0, sb = swap ? s0 : s1;
                int ha = swap ? shape1 : shape0, hb = swap ? shape0 : shape1;
                if (!trigger && sb < sa) {
                    std::swap(sa, sb);
                    std::swap(ha, hb);
                }
                pr.key = PairKey{sa, trigger ? ha : -1, sb, trigger ? hb : -1, trigger};
                pr.shapeA = ha;
                pr.shapeB = hb;
                pr.genA = bodies[sa].generation;
                pr.genB = bodies[sb].generation;
                pr.userA = bodies[sa].user;
                pr.userB = bodies[sb].user;
                // Bullet's normal points from body1 towards body0.
                const bool body0IsA = static_cast<uint32_t>(s0) == sa;
                pr.point = (toGlm(cp.getPositionWorldOnA()) + toGlm(cp.getPositionWorldOnB())) * 0.5f;
                pr.normal = toGlm(cp.m_normalWorldOnB) * (body0IsA ? 1.0f : -1.0f);
                pr.depth = cp.getDistance();
                curPairs.push_back(pr);
            }
        }
        // Within a key the lowest shape pair comes first and then the deepest point, so the entry
        // that survives the unique call below is predictable and carries the deepest point of that
        // shape pair.
        std::sort(curPairs.begin(), curPairs.end(), [](const Pair& x, const Pair& y) {
            if (!(x.key == y.key)) return x.key < y.key;
            return std::tie(x.shapeA, x.shapeB, x.depth) < std::tie(y.shapeA, y.shapeB, y.depth);
        });
        curPairs.erase(std::unique(curPairs.begin(), curPairs.end(),
                                   [](const Pair& x, const Pair& y) { return x.key == y.key; }),
                       curPairs.end());
    }

    static ContactEvent makeEvent(const Pair& p, bool enter) {
        ContactEvent e;
        if (p.key.trigger)
            e.type = enter ? ContactType::TriggerEnter : ContactType::TriggerExit;
        else
            e.type = enter ? ContactType::CollisionEnter : ContactType::CollisionExit;
        e.a = BodyHandle{p.key.a, p.genA};
        e.b = BodyHandle{p.key.b, p.genB};
        e.shapeA = p.shapeA;
        e.shapeB = p.shapeB;
        e.userA = p.userA;
        e.userB = p.userB;
        e.point = p.point;
        e.normal = p.normal;
        return e;
    }

    // The collision object that stands for one side of a pair: the trigger's own, or the rigid body.
    const btCollisionObject* sideObject(uint32_t slot, int shape, bool trigger) const {
        const Body& b = bodies[slot];
        if (trigger && shape >= 0 && static_cast<size_t>(shape) < b.shapes.size() &&
            b.shapes[static_cast<size_t>(shape)].triggerObject)
            return b.shapes[static_cast<size_t>(shape)].triggerObject.get();
        return b.rbInWorld ? b.rb.get() : nullptr;
    }

    // Collects nothing but a yes or no: whether the two objects in question have a point within
    // the limit. For trigger pairs it also checks that the point belongs to the shapes named in
    // the key, since the other side may be a compound.
    struct NearCallback : btCollisionWorld::ContactResultCallback {
        const Impl& impl;
        const Pair& pair;
        float limit;
        bool found = false;
        NearCallback(const Impl& i, const Pair& p, float l) : impl(i), pair(p), limit(l) {
            // Lets Bullet report points up to this far apart; without it a gap below a centimetre
            // between solids might not be reported.
            m_closestDistanceThreshold = l;
        }
        int shapeOf(const btCollisionObjectWrapper* w) const {
            const btCollisionObject* o = w->getCollisionObject();
            if (o->getUserIndex2() >= 0) return o->getUserIndex2();
            return impl.solidShapeAt(impl.bodies[static_cast<size_t>(o->getUserIndex())], childIndexOf(w));
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                 const btCollisionObjectWrapper* w1, int, int) override {
            if (found || cp.getDistance() > limit) return 0;
            if (!pair.key.trigger) {
                found = true;
                return 0;
            }
            // A trigger pair is one shape against one shape; other shapes of the same bodies do not count.
            const bool aFirst =
                static_cast<uint32_t>(w0->getCollisionObject()->getUserIndex()) == pair.key.a &&
                shapeOf(w0) == pair.key.sa;
            // Bullet may hand over the two objects in either order, so they are first lined up
            // with the pair's a and b, then both sides are compared in full.
            const btCollisionObjectWrapper* wa = aFirst ? w0 : w1;
            const btCollisionObjectWrapper* wb = aFirst ? w1 : w0;
            found = static_cast<uint32_t>(wa->getCollisionObject()->getUserIndex()) == pair.key.a &&
                    shapeOf(wa) == pair.key.sa &&
                    static_cast<uint32_t>(wb->getCollisionObject()->getUserIndex()) == pair.key.b &&
                    shapeOf(wb) == pair.key.sb;
            return 0;
        }
    };

    // A box sliding along a box keeps losing its manifold points (they drift sideways past Bullet's
    // threshold, and new ones come only with penetration), so a pair that lost them all is asked
    // directly whether it is still within touching distance.
    bool stillTouching(const Pair& p) {
        const btCollisionObject* a = sideObject(p.key.a, p.key.sa, p.key.trigger);
        const btCollisionObject* b = sideObject(p.key.b, p.key.sb, p.key.trigger);
        if (!a || !b) return false;
        NearCallback cb(*this, p, p.key.trigger ? kTriggerTouch : kSolidTouch);
        world.contactPairTest(const_cast<btCollisionObject*>(a), const_cast<btCollisionObject*>(b), cb);
        return cb.found;
    }

    // `prevPairs` holds every pair whose touch has begun and not ended, touching now or apart for
    // less than kRejoinWindow; a pair back in touch within the window continues its touch silently.
    void diffPairs(std::vector<ContactEvent>& out, float dt) {
        // Enters are held back and appended last, so within a step the exits come first.
        std::vector<ContactEvent> enters;
        std::vector<Pair> kept;
        kept.reserve(prevPairs.size() + curPairs.size());
        // With steps of 0.04 s a lost pair reaches 0.04, 0.08 and then 0.12, and exits on the
        // third. A single step of 0.1 s or more ends it at once.
        const auto fadeOut = [&](Pair p) {
            p.apart += dt;
            if (p.apart + kWindowSlack >= kRejoinWindow)
                out.push_back(makeEvent(p, false));
            else
                kept.push_back(p);
        };
        size_t i = 0, j = 0;
        // Merges two lists sorted by key. A key in the old list alone has lost its contact points,
        // a key in the new list alone has just begun, and a key in both goes on. Entries are kept
        // in key order, so the result is already sorted for the next step.
        while (i < prevPairs.size() || j < curPairs.size()) {
            if (j == curPairs.size() || (i < prevPairs.size() && prevPairs[i].key < curPairs[j].key)) {
                Pair p = prevPairs[i++];
                if (stillTouching(p)) {
                    p.apart = 0.0f;
                    kept.push_back(p);
                } else {
                    fadeOut(p);
                }
            } else if (i == prevPairs.size() || curPairs[j].key < prevPairs[i].key) {
                enters.push_back(makeEvent(curPairs[j], true));
                kept.push_back(curPairs[j++]);
            } else {
                // Taking the new entry refreshes the point, normal and user values, and its apart
                // time of zero restarts the rejoin window.
                Pair p = curPairs[j++];
                p.shapeA = prevPairs[i].shapeA;  // a pair keeps the shapes it entered with
                p.shapeB = prevPairs[i].shapeB;
                kept.push_back(p);
                ++i;
            }
        }
        out.insert(out.end(), enters.begin(), enters.end());
        prevPairs.swap(kept);
    }
};

ShapeDesc ShapeDesc::box(glm::vec3 half, Pose local, bool trigger) {
    ShapeDesc s;
    s.kind = Kind::Box;
    s.halfExtents = half;
    s.local = local;
    s.trigger = trigger;
    return s;
}

ShapeDesc ShapeDesc::sphere(float radius, Pose local, bool trigger) {
    ShapeDesc s;
    s.kind = Kind::Sphere;
    s.radius = radius;
    s.local = local;
    s.trigger = trigger;
    return s;
}

ShapeDesc ShapeDesc::capsule(float radius, float height, Pose local, bool trigger) {
    ShapeDesc s;
    s.kind = Kind::Capsule;
    s.radius = radius;
    s.height = height;
    s.local = local;
    s.trigger = trigger;
    return s;
}

ShapeDesc ShapeDesc::mesh(std::vector<glm::vec3> vertices, std::vector<uint32_t> indices, Pose local) {
    ShapeDesc s;
    s.kind = Kind::Mesh;
    s.vertices = std::move(vertices);
    s.indices = std::move(indices);
    s.local = local;
    return s;
}

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}

// Everything must leave the Bullet world here, because the bodies are destroyed before it. Actions
// are only unregistered; they belong to their callers.
PhysicsWorld::~PhysicsWorld() {
    for (Body& b : impl_->bodies) {
        if (!b.alive) continue;
        for (btActionInterface* a : b.actions) impl_->world.removeAction(a);
        b.actions.clear();
        impl_->detachAll(b, 0);
    }
}

void PhysicsWorld::setGravity(glm::vec3 g) {
    impl_->world.setGravity(toBt(g));
    // Bullet stores gravity on each rigid body, so those already in the world are updated too;
    // others pick it up in attachRigid.
    for (Body& b : impl_->bodies)
        if (b.alive && b.rbInWorld && b.type == BodyType::Dynamic) b.rb->setGravity(toBt(g));
}

glm::vec3 PhysicsWorld::gravity() const {
    return toGlm(impl_->world.getGravity());
}

// Sets up an empty body first and then adds the shapes one by one through addShape, so both ways
// of adding a shape follow the same path. A shape that addShape refuses is left out and the body
// is still created.
BodyHandle PhysicsWorld::createBody(const BodyDesc& desc) {
    uint32_t slot;
    if (!impl_->freeSlots.empty()) {
        slot = impl_->freeSlots.back();
        impl_->freeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(impl_->bodies.size());
        impl_->bodies.emplace_back();
    }
    Body& b = impl_->bodies[slot];
    b.alive = true;
    b.enabled = true;
    b.type = desc.type;
    // Zero would mean immovable to Bullet, so a missing or negative mass becomes 1.
    b.mass = desc.mass > 0.0f ? desc.mass : 1.0f;
    b.com = desc.centerOfMass;
    // The filters shift 1u by the layer, which is undefined from 32 on.
    b.layer = std::min<uint32_t>(desc.layer, 31);
    b.mask = desc.mask;
    b.user = desc.user;
    b.allowSleep = desc.allowSleep;
    b.empty = std::make_unique<btEmptyShape>();
    // Begins with zero mass and an empty shape, because Bullet needs some shape from the start;
    // rebuildCollision puts in the real ones.
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, b.empty.get());
    info.m_friction = desc.friction;
    info.m_restitution = desc.restitution;
    info.m_linearDamping = std::clamp(desc.linearDrag, 0.0f, 1.0f);
    info.m_angularDamping = std::clamp(desc.angularDrag, 0.0f, 1.0f);
    b.rb = std::make_unique<btRigidBody>(info);
    b.rb->setUserIndex(static_cast<int>(slot));
    // Marks the rigid body as solid; trigger objects carry their shape index here instead.
    b.rb->setUserIndex2(-1);
    b.rb->setWorldTransform(toBt(desc.pose) * btTransform(btQuaternion::getIdentity(), toBt(b.com)));
    BodyHandle h{slot, b.generation};
    ++impl_->live;
    impl_->rebuildCollision(b);
    impl_->attachRigid(b);
    for (const ShapeDesc& s : desc.shapes) addShape(h, s);
    return h;
}

// Ends the body and makes its handles invalid. The Bullet objects leave the world before they are
// freed, and events still waiting for this body are dropped. A stale handle is ignored.
void PhysicsWorld::destroyBody(BodyHandle h) {
    Body* b = impl_->get(h);
    if (!b) return;
    impl_->detachAll(*b, h.index);
    std::erase_if(pending_, [h](const ContactEvent& e) { return e.a == h || e.b == h; });
    b->actions.clear();
    b->rb.reset();
    b->compound.reset();
    b->shapes.clear();
    b->solidIds.clear();
    b->empty.reset();
    b->alive = false;
    b->rbInWorld = false;
    if (++b->generation == 0) b->generation = 1;
    impl_->freeSlots.push_back(h.index);
    --impl_->live;
}

bool PhysicsWorld::isValid(BodyHandle h) const {
    return impl_->get(h) != nullptr;
}
int PhysicsWorld::bodyCount() const {
    return impl_->live;
}

// Returns the index of the new shape, or -1 if it is refused. The index stays valid for the life
// of the body, because shapes are not removed one at a time. All checks run on a local record, so
// a refused shape leaves the body unchanged.
int PhysicsWorld::addShape(BodyHandle h, const ShapeDesc& desc) {
    Body* b = impl_->get(h);
    if (!b) return -1;
    bool mesh = desc.kind == ShapeDesc::Kind::Mesh;
    if (mesh && (desc.trigger || b->type != BodyType::Static)) {
        logLine("Physics: a triangle mesh needs a static, solid shape");
        return -1;
    }
    if (mesh && (desc.indices.size() < 3 || desc.indices.size() % 3 != 0)) {
        logLine("Physics: a triangle mesh needs whole triangles");
        return -1;
    }
    ShapeRec rec;
    rec.local = desc.local;
    rec.trigger = desc.trigger;
    switch (desc.kind) {
        case ShapeDesc::Kind::Box:
            rec.shape = std::make_unique<btBoxShape>(toBt(glm::max(desc.halfExtents, glm::vec3(0.001f))));
            break;
        case ShapeDesc::Kind::Sphere:
            rec.shape = std::make_unique<btSphereShape>(std::max(desc.radius, 0.001f));
            break;
        case ShapeDesc::Kind::Capsule:
            // Bullet's capsule height runs between the centres of the two end spheres: radius 0.3
            // and height 1.2 make a capsule 1.8 tall.
            rec.shape =
                std::make_unique<btCapsuleShape>(std::max(desc.radius, 0.001f), std::max(desc.height, 0.0f));
            break;
        case ShapeDesc::Kind::Mesh: {
            for (glm::vec3 v : desc.vertices)
                rec.meshVertices.insert(rec.meshVertices.end(), {v.x, v.y, v.z});
            for (uint32_t i : desc.indices) {
                if (i >= desc.vertices.size()) {
                    logLine("Physics: a triangle mesh index is out of range");
                    return -1;
                }
                rec.meshIndices.push_back(static_cast<int>(i));
            }
            rec.meshData = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(rec.meshIndices.size() / 3), rec.meshIndices.data(), 3 * sizeof(int),
                static_cast<int>(desc.vertices.size()), rec.meshVertices.data(), 3 * sizeof(float));
            rec.shape = std::make_unique<btBvhTriangleMeshShape>(rec.meshData.get(), true);
            rec.concave = true;
            break;
        }
    }
    int index = static_cast<int>(b->shapes.size());
    if (rec.trigger) {
        rec.triggerObject = std::make_unique<btCollisionObject>();
        rec.triggerObject->setCollisionShape(rec.shape.get());
        rec.triggerObject->setUserIndex(static_cast<int>(h.index));
        rec.triggerObject->setUserIndex2(index);
        impl_->configureTrigger(*b, *rec.triggerObject);
        b->shapes.push_back(std::move(rec));
        // Placed before it is added, so that its first bounding box is computed at the right spot.
        impl_->syncTriggers(*b, false);
        if (b->enabled) impl_->world.addCollisionObject(b->shapes.back().triggerObject.get(), 1, -1);
        return index;
    }
    b->shapes.push_back(std::move(rec));
    b->solidIds.push_back(index);
    // The rigid body leaves the world while its shape is replaced, because Bullet's cached
    // contacts and algorithms refer to the old one.
    bool was = b->rbInWorld;
    impl_->detachRigid(*b);
    glm::vec3 v = toGlm(b->rb->getLinearVelocity());
    glm::vec3 w = toGlm(b->rb->getAngularVelocity());
    impl_->rebuildCollision(*b);
    if (b->type == BodyType::Dynamic) {
        b->rb->setLinearVelocity(toBt(v));
        b->rb->setAngularVelocity(toBt(w));
    }
    if (was || b->enabled) impl_->attachRigid(*b);
    return index;
}

// Moves one shape within its body. A trigger is just placed anew, a compound child is shifted in
// place, and a lone shape without a compound goes through a full rebuild.
void PhysicsWorld::setShapeLocal(BodyHandle h, int shape, const Pose& local) {
    Body* b = impl_->get(h);
    if (!b || shape < 0 || static_cast<size_t>(shape) >= b->shapes.size()) return;
    ShapeRec& s = b->shapes[static_cast<size_t>(shape)];
    s.local = local;
    if (s.triggerObject) {
        impl_->syncTriggers(*b, true);
        return;
    }
    // The loop position is the compound's child number, which differs from the shape index as soon
    // as a trigger was added before it. The offset by the centre of mass must match the one in
    // rebuildCollision.
    for (size_t i = 0; b->compound && i < b->solidIds.size(); ++i) {
        if (b->solidIds[i] != shape) continue;
        btTransform t = toBt(local);
        t.setOrigin(t.getOrigin() - toBt(b->com));
        b->compound->updateChildTransform(static_cast<int>(i), t, true);
        return;
    }
    // A lone shape at the body's origin has no compound yet: build one around it.
    const bool was = b->rbInWorld;
    impl_->detachRigid(*b);
    impl_->rebuildCollision(*b);
    if (was || b->enabled) impl_->attachRigid(*b);
}

int PhysicsWorld::shapeCount(BodyHandle h) const {
    const Body* b = impl_->get(h);
    return b ? static_cast<int>(b->shapes.size()) : 0;
}

// Returns false for a stale handle, or for a body with a triangle mesh that would stop being
// static; addShape keeps the same rule from its side.
bool PhysicsWorld::setType(BodyHandle h, BodyType type) {
    Body* b = impl_->get(h);
    if (!b) return false;
    if (b->type == type) return true;
    if (type != BodyType::Static)
        for (const ShapeRec& s : b->shapes)
            if (s.concave) return false;
    bool fromStatic = b->type == BodyType::Static || type == BodyType::Static;
    // Broadphase filtering depends on static-ness, so those pairs have to be found afresh.
    if (fromStatic) {
        for (ShapeRec& s : b->shapes)
            if (s.triggerObject && b->enabled) impl_->world.removeCollisionObject(s.triggerObject.get());
    }
    impl_->detachRigid(*b);
    b->type = type;
    if (type != BodyType::Dynamic) {
        b->rb->setLinearVelocity(btVector3(0, 0, 0));
        b->rb->setAngularVelocity(btVector3(0, 0, 0));
    }
    b->rb->clearForces();
    // Runs while the body is detached, because Bullet sorts bodies into static and moving ones
    // when they are added.
    impl_->applyType(*b);
    impl_->attachRigid(*b);
    if (fromStatic) {
        for (ShapeRec& s : b->shapes)
            if (s.triggerObject && b->enabled) impl_->world.addCollisionObject(s.triggerObject.get(), 1, -1);
    }
    return true;
}

BodyType PhysicsWorld::type(BodyHandle h) const {
    const Body* b = impl_->get(h);
    return b ? b->type : BodyType::Static;
}

// A disabled body keeps its shapes, pose and actions but takes no part in steps or queries.
void PhysicsWorld::setEnabled(BodyHandle h, bool on) {
    Body* b = impl_->get(h);
    if (!b || b->enabled == on) return;
    if (on) {
        // Has to be set before attachAll, since attachRigid turns disabled bodies away.
        b->enabled = true;
        impl_->syncTriggers(*b, false);
        impl_->attachAll(*b);
    } else {
        impl_->detachAll(*b, h.index);
        b->enabled = false;
        // Together with the pairs dropped in detachAll, this means that disabling gives no exit
        // events, not even for touches that ended in the last step.
        std::erase_if(pending_, [h](const ContactEvent& e) { return e.a == h || e.b == h; });
    }
}

bool PhysicsWorld::enabled(BodyHandle h) const {
    const Body* b = impl_->get(h);
    return b && b->enabled;
}

void PhysicsWorld::setMass(BodyHandle h, float mass) {
    Body* b = impl_->get(h);
    // Written so that NaN is refused along with zero and negative values. For a body that is not
    // dynamic the mass is just stored, and applies once it becomes dynamic.
    if (!b || !(mass > 0.0f)) return;
    b->mass = mass;
    if (b->type == BodyType::Dynamic) impl_->applyType(*b);
}

float PhysicsWorld::mass(BodyHandle h) const {
    const Body* b = impl_->get(h);
    return b ? b->mass : 0.0f;
}

void PhysicsWorld::setDrag(BodyHandle h, float linear, float angular) {
    if (Body* b = impl_->get(h))
        b->rb->setDamping(std::clamp(linear, 0.0f, 1.0f), std::clamp(angular, 0.0f, 1.0f));
}

// Moves the balance point without moving the body visibly. Going from y = 0 to y = 0.3 raises
// Bullet's transform by 0.3 and lowers every child by 0.3, so the shapes stay where they were.
void PhysicsWorld::setCenterOfMass(BodyHandle h, glm::vec3 local) {
    Body* b = impl_->get(h);
    if (!b || b->com == local) return;
    btTransform origin = Impl::originTransform(*b);
    glm::vec3 v = toGlm(b->rb->getLinearVelocity());
    glm::vec3 w = toGlm(b->rb->getAngularVelocity());
    bool was = b->rbInWorld;
    impl_->detachRigid(*b);
    b->com = local;
    b->rb->setWorldTransform(origin * btTransform(btQuaternion::getIdentity(), toBt(local)));
    impl_->rebuildCollision(*b);
    // With no solid shape, applyType clears the velocities even of a dynamic body, so the saved
    // ones are put back.
    if (b->type == BodyType::Dynamic) {
        b->rb->setLinearVelocity(toBt(v));
        b->rb->setAngularVelocity(toBt(w));
    }
    if (was) impl_->attachRigid(*b);
}

glm::vec3 PhysicsWorld::centerOfMass(BodyHandle h) const {
    const Body* b = impl_->get(h);
    return b ? b->com : glm::vec3(0.0f);
}

void PhysicsWorld::setLayer(BodyHandle h, uint32_t layer, uint32_t mask) {
    Body* b = impl_->get(h);
    if (!b) return;
    b->layer = std::min<uint32_t>(layer, 31);
    b->mask = mask;
    if (!b->enabled) return;
    // Bullet filters a pair when it first forms, so the objects are added again to have their
    // pairs judged by the new layer and mask.
    impl_->reinsertRigid(*b);
    for (ShapeRec& s : b->shapes) {
        if (!s.triggerObject) continue;
        impl_->world.removeCollisionObject(s.triggerObject.get());
        impl_->world.addCollisionObject(s.triggerObject.get(), 1, -1);
        impl_->configureTrigger(*b, *s.triggerObject);
    }
}

void PhysicsWorld::setUserValue(BodyHandle h, uint64_t user) {
    if (Body* b = impl_->get(h)) b->user = user;
}

uint64_t PhysicsWorld::userValue(BodyHandle h) const {
    const Body* b = impl_->get(h);
    return b ? b->user : 0;
}

void PhysicsWorld::setAllowSleep(BodyHandle h, bool allow) {
    Body* b = impl_->get(h);
    if (!b) return;
    b->allowSleep = allow;
    // Outside the world there is nothing to do yet, as attachRigid applies the setting on the way
    // in.
    if (b->rbInWorld) impl_->setActivation(*b);
}

bool PhysicsWorld::isSleeping(BodyHandle h) const {
    const Body* b = impl_->get(h);
    return b && b->type == BodyType::Dynamic && b->rb->getActivationState() == ISLAND_SLEEPING;
}

// Teleports a static or dynamic body, but moves a kinematic one so that it pushes what it meets.
// The triggers follow at once rather than after the next step.
void PhysicsWorld::setPose(BodyHandle h, const Pose& pose) {
    Body* b = impl_->get(h);
    if (!b) return;
    btTransform t = toBt(pose) * btTransform(btQuaternion::getIdentity(), toBt(b->com));
    btRigidBody& rb = *b->rb;
    rb.setWorldTransform(t);
    // A kinematic body keeps its previous interpolation pose so Bullet derives the push velocity.
    if (b->type != BodyType::Kinematic) rb.setInterpolationWorldTransform(t);
    if (b->type == BodyType::Dynamic) rb.activate(true);
    // A static body sleeps, so Bullet would go on using its old bounding box.
    if (b->type == BodyType::Static && b->rbInWorld) impl_->world.updateSingleAabb(&rb);
    impl_->syncTriggers(*b, b->type == BodyType::Static);
}

Pose PhysicsWorld::pose(BodyHandle h) const {
    const Body* b = impl_->get(h);
    if (!b) return {};
    return toPose(Impl::originTransform(*b));
}

void PhysicsWorld::setLinearVelocity(BodyHandle h, glm::vec3 v) {
    Body* b = impl_->get(h);
    if (!b || b->type != BodyType::Dynamic) return;
    b->rb->setLinearVelocity(toBt(v));
    b->rb->activate(true);
}

glm::vec3 PhysicsWorld::linearVelocity(BodyHandle h) const {
    const Body* b = impl_->get(h);
    return b ? toGlm(b->rb->getLinearVelocity()) : glm::vec3(0.0f);
}

void PhysicsWorld::setAngularVelocity(BodyHandle h, glm::vec3 w) {
    Body* b = impl_->get(h);
    if (!b || b->type != BodyType::Dynamic) return;
    b->rb->setAngularVelocity(toBt(w));
    b->rb->activate(true);
}

glm::vec3 PhysicsWorld::angularVelocity(BodyHandle h) const {
    const Body* b = impl_->get(h);
    return b ? toGlm(b->rb->getAngularVelocity()) : glm::vec3(0.0f);
}

// Ignored unless the body is dynamic and in the world. Force and Acceleration build up and act
// over the next step, while the other two change the velocity at once. At 1100 kg and a step of
// 0.02 s, a Force of 1100 N adds 0.02 m/s; a VelocityChange of 1 adds 1 m/s.
void PhysicsWorld::addForce(BodyHandle h, glm::vec3 v, ForceMode mode) {
    Body* b = impl_->get(h);
    if (!b || b->type != BodyType::Dynamic || !b->rbInWorld) return;
    btRigidBody& rb = *b->rb;
    switch (mode) {
        case ForceMode::Force:
            rb.applyCentralForce(toBt(v));
            break;
        case ForceMode::Acceleration:
            rb.applyCentralForce(toBt(v * b->mass));
            break;
        case ForceMode::Impulse:
            rb.applyCentralImpulse(toBt(v));
            break;
        case ForceMode::VelocityChange:
            rb.setLinearVelocity(rb.getLinearVelocity() + toBt(v));
            break;
    }
    rb.activate(true);
}

void PhysicsWorld::step(float dt) {
    // Refuses zero, negative and NaN steps, which would otherwise reach the solver and the rejoin
    // timers.
    if (!(dt > 0.0f)) return;
    const auto began = std::chrono::steady_clock::now();
    // Zero substeps makes Bullet advance once by exactly dt, without splitting or carrying over
    // time, so the caller chooses the step size. Registered actions, such as a vehicle's, run
    // inside this call.
    impl_->world.stepSimulation(dt, 0, dt);
    for (Body& b : impl_->bodies) {
        // Equal counts mean that every shape is solid and there is no trigger to move. Static
        // bodies are skipped because setPose already moves their triggers.
        if (!b.alive || !b.enabled || b.type == BodyType::Static || b.shapes.size() == b.solidIds.size())
            continue;
        impl_->syncTriggers(b, false);
    }
    impl_->collectPairs();
    impl_->diffPairs(pending_, dt);
    stepSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

// Delivers the events gathered by the steps since the last call, in order.
void PhysicsWorld::dispatchEvents(const std::function<void(const ContactEvent&)>& handler) {
    std::vector<ContactEvent> events;
    // The handler may destroy bodies or step the world, which changes pending_, so the loop runs
    // over its own list. New events wait for the next call.
    events.swap(pending_);
    for (const ContactEvent& e : events) {
        const Body* a = impl_->get(e.a);
        const Body* b = impl_->get(e.b);
        // An earlier handler call may have destroyed or disabled a body named further on; those
        // events are skipped.
        if (!a || !b || !a->enabled || !b->enabled) continue;
        handler(e);
    }
}

namespace {

// The common filter of the queries. Only the query's mask and the body's layer matter; the body's
// own mask is not consulted, unlike in needBroadphaseCollision. Triggers are recognised by their
// no-response flag.
bool passesQuery(const PhysicsWorld::Impl& impl, const btCollisionObject* o, uint32_t mask, bool triggers,
                 int excludeSlot) {
    int slot = o->getUserIndex();
    if (slot < 0 || slot == excludeSlot) return false;
    if (!triggers && (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return false;
    return (mask & (1u << impl.bodies[slot].layer)) != 0;
}

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    const PhysicsWorld::Impl& impl;
    uint32_t mask;
    bool triggers;
    int exclude;
    int shapePart = -1;
    RayCallback(const PhysicsWorld::Impl& i, const btVector3& f, const btVector3& t, uint32_t m, bool tr,
                int ex)
        : ClosestRayResultCallback(f, t), impl(i), mask(m), triggers(tr), exclude(ex) {
        // The default sub-simplex cast is centimetres off on large boxes (a ground slab), which made
        // wheels rest on a bumpy, invisible surface.
        m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return passesQuery(impl, static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, triggers,
                           exclude);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        // Bullet calls this for each hit nearer than the last, so the value left at the end
        // belongs to the closest one. It is copied now because the info need not outlive the call.
        shapePart = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
    }
};

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    const PhysicsWorld::Impl& impl;
    uint32_t mask;
    bool triggers;
    std::vector<uint32_t> slots;
    OverlapCallback(const PhysicsWorld::Impl& i, uint32_t m, bool tr) : impl(i), mask(m), triggers(tr) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return passesQuery(impl, static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, triggers,
                           -1);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        // Reported points can still have a gap between the shapes; only touching or overlapping
        // counts.
        if (cp.getDistance() > 0.0f) return 0;
        // Either wrapper may be the probe, so both are looked at; the probe's index of -1 keeps it
        // out of the list.
        for (const btCollisionObjectWrapper* w : {w0, w1}) {
            int slot = w->getCollisionObject()->getUserIndex();
            if (slot >= 0) slots.push_back(static_cast<uint32_t>(slot));
        }
        return 0;
    }
};

// A query's hit on a body; `shape` is the collider's own index when the object knows it, else -1 and
// the part of a compound or mesh the query touched says which.
RayHit hitOn(const PhysicsWorld::Impl& impl, const btCollisionObject* o, int shape, int shapePart,
             const btVector3& point, const btVector3& normal, btScalar fraction) {
    const uint32_t slot = static_cast<uint32_t>(o->getUserIndex());
    const auto& body = impl.bodies[slot];
    RayHit hit;
    hit.body = BodyHandle{slot, body.generation};
    hit.shape = shape >= 0 ? shape : impl.solidShapeAt(body, shapePart);
    hit.user = body.user;
    hit.point = toGlm(point);
    hit.normal = toGlm(normal);
    hit.fraction = fraction;
    return hit;
}

}  // namespace

std::optional<RayHit> PhysicsWorld::raycast(glm::vec3 from, glm::vec3 to, uint32_t mask, bool ignoreTriggers,
                                            BodyHandle exclude) const {
    // A stale or null handle becomes -1, which matches no slot, so nothing is excluded.
    int ex = impl_->get(exclude) ? static_cast<int>(exclude.index) : -1;
    RayCallback cb(*impl_, toBt(from), toBt(to), mask, !ignoreTriggers, ex);
    impl_->world.rayTest(toBt(from), toBt(to), cb);
    if (!cb.hasHit()) return std::nullopt;
    const btCollisionObject* o = cb.m_collisionObject;
    return hitOn(*impl_, o, o->getUserIndex2() >= 0 ? o->getUserIndex2() : -1, cb.shapePart,
                 cb.m_hitPointWorld, cb.m_hitNormalWorld, cb.m_closestHitFraction);
}

namespace {

// Like RayCallback, but with a list of excluded slots, and triggers are always passed over.
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    const PhysicsWorld::Impl& impl;
    uint32_t mask;
    const std::vector<int>& exclude;
    int shapePart = -1;
    SweepCallback(const PhysicsWorld::Impl& i, const btVector3& f, const btVector3& t, uint32_t m,
                  const std::vector<int>& ex)
        : ClosestConvexResultCallback(f, t), impl(i), mask(m), exclude(ex) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (std::find(exclude.begin(), exclude.end(), o->getUserIndex()) != exclude.end()) return false;
        return passesQuery(impl, o, mask, false, -1);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        shapePart = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
    }
};

}  // namespace

// Finds the first solid a moving sphere meets, or nothing. The fraction tells how far along the
// path its centre was: from x = 0 to x = 10, a fraction of 0.4 puts the centre at x = 4 on
// contact.
std::optional<RayHit> PhysicsWorld::sphereCast(glm::vec3 from, glm::vec3 to, float radius, uint32_t mask,
                                               const std::vector<BodyHandle>& exclude) const {
    std::vector<int> ex;
    // Stale handles are dropped, because their slot may now belong to another body that should be
    // hit.
    for (BodyHandle h : exclude)
        if (impl_->get(h)) ex.push_back(static_cast<int>(h.index));
    btSphereShape sphere(std::max(radius, 0.001f));
    const btTransform a(btQuaternion::getIdentity(), toBt(from));
    const btTransform b(btQuaternion::getIdentity(), toBt(to));
    SweepCallback cb(*impl_, a.getOrigin(), b.getOrigin(), mask, ex);
    impl_->world.convexSweepTest(&sphere, a, b, cb);
    if (!cb.hasHit()) return std::nullopt;
    return hitOn(*impl_, cb.m_hitCollisionObject, -1, cb.shapePart, cb.m_hitPointWorld, cb.m_hitNormalWorld,
                 cb.m_closestHitFraction);
}

namespace {

// Tests a temporary shape against the world without adding it. Results are handles in slot order.
std::vector<BodyHandle> overlapWith(const PhysicsWorld::Impl& impl, btCollisionShape& shape,
                                    const btTransform& t, uint32_t mask, bool triggers) {
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(t);
    probe.setUserIndex(-1);
    OverlapCallback cb(impl, mask, triggers);
    const_cast<btDiscreteDynamicsWorld&>(impl.world).contactTest(&probe, cb);
    // A body is recorded once per contact point, so duplicates are removed after sorting.
    std::sort(cb.slots.begin(), cb.slots.end());
    cb.slots.erase(std::unique(cb.slots.begin(), cb.slots.end()), cb.slots.end());
    std::vector<BodyHandle> out;
    for (uint32_t s : cb.slots) out.push_back(BodyHandle{s, impl.bodies[s].generation});
    return out;
}

}  // namespace

std::vector<BodyHandle> PhysicsWorld::overlapBox(const Pose& pose, glm::vec3 half, uint32_t mask,
                                                 bool includeTriggers) const {
    btBoxShape box(toBt(half));
    return overlapWith(*impl_, box, toBt(pose), mask, includeTriggers);
}

std::vector<BodyHandle> PhysicsWorld::overlapSphere(glm::vec3 centre, float radius, uint32_t mask,
                                                    bool includeTriggers) const {
    btSphereShape sphere(radius);
    return overlapWith(*impl_, sphere, btTransform(btQuaternion::getIdentity(), toBt(centre)), mask,
                       includeTriggers);
}

btDiscreteDynamicsWorld& PhysicsWorld::bullet() {
    return impl_->world;
}

// Null for a stale handle. Do not keep the pointer across destroyBody, which frees the rigid body.
btRigidBody* PhysicsWorld::rigidBody(BodyHandle h) const {
    const Body* b = impl_->get(h);
    return b ? b->rb.get() : nullptr;
}

// Ties an action to a body, so that it runs only while the body is enabled. The caller keeps
// ownership and must call removeAction before freeing it, as VehicleSim does in its destructor.
void PhysicsWorld::addAction(BodyHandle owner, btActionInterface* action) {
    Body* b = impl_->get(owner);
    if (!b || !action) return;
    b->actions.push_back(action);
    if (b->enabled) impl_->world.addAction(action);
}

// Finds the owner by searching the live bodies. An action that is not listed, for example because
// destroyBody already cleared it, is ignored.
void PhysicsWorld::removeAction(btActionInterface* action) {
    for (Body& b : impl_->bodies) {
        if (!b.alive) continue;
        auto it = std::find(b.actions.begin(), b.actions.end(), action);
        if (it == b.actions.end()) continue;
        if (b.enabled) impl_->world.removeAction(action);
        b.actions.erase(it);
        return;
    }
}

// A stale handle gives 0, and a query with that mask hits nothing.
uint32_t PhysicsWorld::layerMask(BodyHandle h) const {
    const Body* b = impl_->get(h);
    return b ? b->mask : 0;
}

}  // namespace ts
