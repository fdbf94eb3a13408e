/*
 * Implements components and the scene objects that own them: switching on and off, parenting, and
 * transforms. Changes of activity run down the tree and hand each component to the scene, which
 * activates or deactivates it; calls by name and routines go to the scene's scheduler. Transform
 * setters write local values and mark world matrices dirty, and the matrices are rebuilt when next
 * read. Parent links and child lists must agree at all times, because both kinds of walk rely on
 * them.
 */
#include "platform/core/object.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/data/reflect.h"

namespace ts {

// ---- Component ----------------------------------------------------------------------------------

Scene& Component::scene() const {
    return object_->scene();
}

const std::string& Component::typeName() const {
    static const std::string none;
    return type_ ? type_->name : none;
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // On an inactive object only the flag changes; the scene is told nothing now.
    if (!object_ || !object_->activeInHierarchy_ || destroyed_) return;
    object_->scene_->updateTicking(*this);
    if (on)
        object_->scene_->enableComponent(*this);
    else
        object_->scene_->disableComponent(*this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && object_ && object_->activeInHierarchy_ && !destroyed_;
}

namespace {
const MethodDesc* methodOf(const Component& c, std::string_view name) {
    // typeid on a reference to a polymorphic object yields its most derived class, so methods
    // registered for the concrete component are found.
    const ComponentType* t = ComponentRegistry::global().find(typeid(c));
    const MethodDesc* m = t ? t->findMethod(name) : nullptr;
    if (!m) {
        programmingError("Invoke: " + (t ? t->name : std::string("an unregistered component")) +
                         " has no method '" + std::string(name) + "'");
    }
    return m;
}
}  // namespace

void Component::Invoke(std::string_view method, float delay) {
    if (const MethodDesc* m = methodOf(*this, method)) scene().scheduler().invoke(*this, *m, delay, 0, false);
}

void Component::InvokeRepeating(std::string_view method, float delay, float interval) {
    if (const MethodDesc* m = methodOf(*this, method))
        scene().scheduler().invoke(*this, *m, delay, interval, true);
}

void Component::CancelInvoke() {
    scene().scheduler().cancelInvokes(handle());
}
void Component::CancelInvoke(std::string_view method) {
    scene().scheduler().cancelInvokes(handle(), method);
}
bool Component::IsInvoking() const {
    return scene().scheduler().isInvoking(handle());
}
bool Component::IsInvoking(std::string_view method) const {
    return scene().scheduler().isInvoking(handle(), method);
}

Handle Component::StartRoutine(Routine routine) {
    // An inactive object runs no routines, as on the deactivation that would have stopped it.
    if (!object_ || !object_->activeInHierarchy_ || destroyed_) {
        logLine("StartRoutine: " + object_->path() + " is inactive; the routine does not run");
        return {};
    }
    return scene().scheduler().startRoutine(*this, std::move(routine));
}
void Component::StopRoutine(Handle routine) {
    scene().scheduler().stopRoutine(routine);
}
void Component::StopAllRoutines() {
    scene().scheduler().stopRoutines(handle());
}

// ---- SceneObject --------------------------------------------------------------------------------

SceneObject::SceneObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

std::string SceneObject::path() const {
    std::string p = "/" + name_;
    for (const SceneObject* o = parent_; o; o = o->parent_) p = "/" + o->name_ + p;
    return p;
}

void SceneObject::SetActive(bool on) {
    if (activeSelf_ == on || destroyed_) return;
    activeSelf_ = on;
    // A root has no parent to ask, so the scene's running state stands in: roots of a scene that
    // does not run stay inactive in the hierarchy.
    const bool parentActive = parent_ ? parent_->activeInHierarchy_ : scene_->running();
    updateActiveInHierarchy(parentActive);
}

void SceneObject::updateActiveInHierarchy(bool parentActive) {
    const bool now = parentActive && activeSelf_ && !destroyed_;
    // Stopping here also skips the subtree: the children depend on this object only through a flag
    // that has not changed.
    if (now == activeInHierarchy_) return;
    // Until this returns, a descendant's flag may lag behind; the scene's searches check ancestors.
    struct Changing {
        // A counter rather than a flag, since this function recurses into children and can be
        // entered again from a component's step. The destructor lowers it on every return path.
        int& depth;
        explicit Changing(int& d) : depth(d) { ++depth; }
        ~Changing() { --depth; }
    } changing(scene_->activityChanging_);
    // Set before any component is called, so a step that asks isActiveAndEnabled or calls
    // SetActive again sees the new state.
    activeInHierarchy_ = now;
    for (auto& c : components_) scene_->updateTicking(*c);
    // Parents before children, components in attachment order; components or children added by
    // these steps are handled when they are attached.
    const size_t n = components_.size();
    // The second bound covers a list that shrinks while a step runs.
    for (size_t i = 0; i < n && i < components_.size(); ++i) {
        Component& c = *components_[i];
        if (c.destroyed_) continue;
        if (activeInHierarchy_ != now) return;  // a step switched us back; that call finished the job
        if (now)
            scene_->activateComponent(c);
        else
            scene_->deactivateComponent(c);
    }
    // Iterates over a copy because a step may add or move children. One that has moved elsewhere
    // is skipped below, as setParent has already updated it for its new place.
    const auto kids = children_;
    for (SceneObject* ch : kids) {
        if (activeInHierarchy_ != now) return;
        if (ch->parent_ == this) ch->updateActiveInHierarchy(now);
    }
}

Component& SceneObject::attach(std::unique_ptr<Component> c) {
    Component& ref = *c;
    // Owner and type are filled in before the scene sees the component, since registration and
    // activation may use them. The returned reference survives growth of the list, because only
    // the owning pointers move.
    ref.object_ = this;
    ref.type_ = ComponentRegistry::global().find(typeid(ref));
    components_.push_back(std::move(c));
    scene_->registerComponent(ref);
    if (activeInHierarchy_) scene_->activateComponent(ref);
    return ref;
}

void SceneObject::setParent(SceneObject* parent, bool keepWorld) {
    if (parent == parent_) return;
    // A cycle would make the loops that follow parent_ up to the root run forever.
    if (parent && (parent == this || parent->isChildOf(*this))) {
        programmingError("setParent: " + path() + " cannot become a child of its own descendant");
        return;
    }
    // The world pose is read before relinking, because these getters walk the current parent
    // chain.
    const glm::vec3 wp = position();
    const glm::quat wr = rotation();
    const glm::vec3 ws = lossyScale();
    if (parent_)
        std::erase(parent_->children_, this);
    else
        scene_->removeRoot(*this);
    parent_ = parent;
    if (parent_)
        parent_->children_.push_back(this);
    else
        scene_->addRoot(*this);
    scene_->hierarchyChanged();
    if (keepWorld) {
        setPositionAndRotation(wp, wr);
        // Divides by the size of the parent's scale and then applies its sign, per axis. World
        // scale -6 under a parent of -2 gives -6 / 2 * -1 = 3, and 3 * -2 is -6 again. A parent
        // axis of 0 yields 0 instead of a division by zero.
        const glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1.0f);
        localScale_ = ws / glm::max(glm::abs(ps), glm::vec3(1e-12f)) * glm::sign(ps);
    }
    // Needed even after the setters above: localScale_ was written directly, and without keepWorld
    // nothing else has marked the matrix, which still reflects the old parent.
    markDirty();
    updateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : scene_->running());
}

SceneObject* SceneObject::child(int i) const {
    return i >= 0 && i < childCount() ? children_[static_cast<size_t>(i)] : nullptr;
}

int SceneObject::siblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : scene_->roots_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void SceneObject::setSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : scene_->roots_;
    std::erase(list, this);
    // The index counts positions with this object already taken out: in A, B, C, moving A to 1
    // gives B, A, C. Values past the end put it last, negative ones first.
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, this);
    scene_->hierarchyChanged();
}

SceneObject* SceneObject::find(std::string_view path) const {
    const SceneObject* cur = this;
    // Each part descends one level and takes the first living child of that name, without
    // backtracking: for "A/B" with two children named A, only the first is searched for B. An
    // empty path returns this object.
    while (!path.empty() && cur) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (const SceneObject* ch : cur->children_)
            if (ch->name_ == part && !ch->destroyed_) {
                next = ch;
                break;
            }
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(cur);
}

bool SceneObject::isChildOf(const SceneObject& ancestor) const {
    for (const SceneObject* o = parent_; o; o = o->parent_)
        if (o == &ancestor) return true;
    return false;
}

void SceneObject::markDirty() {
    // Counts every change, even when the matrix is already dirty, so comparing versions reveals
    // repeated moves between two reads.
    ++transformVersion_;
    if (worldDirty_) return;  // children are dirty already
    worldDirty_ = true;
    for (SceneObject* ch : children_) ch->markDirty();
}

void SceneObject::setLocalPosition(glm::vec3 p) {
    localPosition_ = p;
    markDirty();
}
void SceneObject::setLocalRotation(glm::quat q) {
    localRotation_ = glm::normalize(q);
    markDirty();
}
void SceneObject::setLocalScale(glm::vec3 s) {
    localScale_ = s;
    markDirty();
}
void SceneObject::setLocalEulerAngles(glm::vec3 degrees) {
    setLocalRotation(glm::quat(glm::radians(degrees)));
}
glm::vec3 SceneObject::localEulerAngles() const {
    return glm::degrees(glm::eulerAngles(localRotation_));
}

const glm::mat4& SceneObject::localToWorld() const {
    if (worldDirty_) {
        // Applied right to left: scale, rotate, translate. With scale 2, a quarter turn about z
        // and position (0, 0, 5), the point (1, 0, 0) becomes (2, 0, 0), then (0, 2, 0), then (0,
        // 2, 5).
        glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) * glm::toMat4(localRotation_) *
                          glm::scale(glm::mat4(1.0f), localScale_);
        // Resolving the parent first cleans the whole chain above, so a clean object never sits
        // below a dirty one. markDirty depends on that when it stops early.
        world_ = parent_ ? parent_->localToWorld() * local : local;
        worldDirty_ = false;
    }
    return world_;
}

glm::vec3 SceneObject::position() const {
    return glm::vec3(localToWorld()[3]);
}

glm::quat SceneObject::rotation() const {
    glm::quat q = localRotation_;
    // Built from the quaternions, not taken from the matrix, where scale would be mixed in.
    for (const SceneObject* o = parent_; o; o = o->parent_) q = o->localRotation_ * q;
    return q;
}

glm::vec3 SceneObject::lossyScale() const {
    glm::vec3 s = localScale_;
    // A plain product per axis that ignores rotation: under a parent scaled (2, 1, 1), an unscaled
    // child turned 90 degrees about z still reports (2, 1, 1), though its own y axis is the
    // stretched one.
    for (const SceneObject* o = parent_; o; o = o->parent_) s *= o->localScale_;
    return s;
}

void SceneObject::setPosition(glm::vec3 world) {
    setLocalPosition(parent_ ? parent_->inverseTransformPoint(world) : world);
}

void SceneObject::setRotation(glm::quat world) {
    // World rotation is parent times local, so the parent's inverse goes on the left.
    setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * world : world);
}

void SceneObject::setPositionAndRotation(glm::vec3 world, glm::quat rot) {
    setPosition(world);
    setRotation(rot);
}

glm::vec3 SceneObject::transformPoint(glm::vec3 local) const {
    return glm::vec3(localToWorld() * glm::vec4(local, 1.0f));
}
glm::vec3 SceneObject::inverseTransformPoint(glm::vec3 world) const {
    return glm::vec3(worldToLocal() * glm::vec4(world, 1.0f));
}
glm::vec3 SceneObject::transformDirection(glm::vec3 local) const {
    // Rotation only: position and scale have no effect, and the vector keeps its length.
    return rotation() * local;
}
glm::vec3 SceneObject::inverseTransformDirection(glm::vec3 world) const {
    return glm::inverse(rotation()) * world;
}

}  // namespace ts
