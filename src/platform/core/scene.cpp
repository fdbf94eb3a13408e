/*
 * Runs a scene: it owns the objects, drives their components through the lifecycle steps, answers
 * searches by name and type, and carries out destruction. A component is registered for an order
 * number and its type, then activated, queued for Start, and put in the tick lists once started.
 * Destruction has two stages: objects and components are first marked destroyed and detached from
 * ticking, and their memory is freed at the end of endOfFrame(). Type searches use cached lists
 * that are built on demand and sorted again when the hierarchy version moves on.
 */
#include "platform/core/scene.h"

#include <algorithm>
#include <unordered_map>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/data/reflect.h"

namespace ts {

// Keeps items_ sorted by order and can be called in the middle of a walk. With orders 2, 5, 9 and
// 5 being visited, next_ is 2; adding 3 pushes 9 to index 3, so next_ must become 3 or 5 would be
// visited again.
void TickList::add(Component& c, uint64_t order) {
    auto at = std::lower_bound(items_.begin(), items_.end(), order,
                               [](const Item& i, uint64_t o) { return i.order < o; });
    items_.insert(at, Item{order, &c});
    if (walking_ && order <= visiting_) ++next_;  // joined behind the walk: its turn has passed
}

void TickList::remove(Component& c, uint64_t order) {
    auto at = std::lower_bound(items_.begin(), items_.end(), order,
                               [](const Item& i, uint64_t o) { return i.order < o; });
    if (at == items_.end() || at->component != &c) return;
    items_.erase(at);
    // Removing the visited item or an earlier one shifts the rest down by one, so without this
    // step the walk would skip a component.
    if (walking_ && order <= visiting_) --next_;
}

// ---- searches by type ---------------------------------------------------------------------------

namespace {
std::vector<IsA>& searchedTypes() {
    static std::vector<IsA> types;
    return types;
}
}  // namespace

uint32_t addSearchedType(IsA isA) {
    searchedTypes().push_back(isA);
    // The index serves as the type's id, both in ComponentKind::is and in typeLists_.
    return static_cast<uint32_t>(searchedTypes().size() - 1);
}

// A component's dynamic type and what it is among the searched types, learnt from the first
// instance asked about each one.
struct ComponentKind {
    std::vector<int8_t> is;  // by searched type: 1 yes, 0 no, -1 not asked yet
    bool isA(uint32_t type, const Component& instance) {
        // Types can be added after this kind was created, so the table grows on demand, with the
        // new places marked as not asked.
        if (type >= is.size()) is.resize(searchedTypes().size(), -1);
        if (is[type] < 0) is[type] = searchedTypes()[type](instance) ? 1 : 0;
        return is[type] == 1;
    }
};

namespace {
ComponentKind& kindOf(const Component& c) {
    static std::unordered_map<std::type_index, std::unique_ptr<ComponentKind>> kinds;
    // typeid on a polymorphic reference gives the dynamic type, so all instances of one class
    // share an entry. Its address stays fixed as the map grows, which the kind_ pointers in
    // components rely on.
    auto& slot = kinds[typeid(c)];
    if (!slot) slot = std::make_unique<ComponentKind>();
    return *slot;
}
}  // namespace

// The first request for a type scans the whole scene; from then on registerComponent() appends to
// the list and endOfFrame() prunes it. The result refers to the scene's own cache, so later
// searches or new components can change it under the caller.
const std::vector<Component*>& Scene::componentsOf(uint32_t type) const {
    if (type >= typeLists_.size()) typeLists_.resize(type + 1);
    TypeList& list = typeLists_[type];
    if (!list.made) {
        list.made = true;
        madeTypes_.push_back(type);
        for (auto& o : objects_)
            for (auto& c : o->components_)
                if (!c->destroyed_ && c->kind_->isA(type, *c)) list.items.push_back(c.get());
    }
    if (list.sortedAt != hierarchyVersion_) {
        numberObjects();
        std::erase_if(list.items, [](const Component* c) { return c->destroyed_; });
        std::sort(list.items.begin(), list.items.end(), [](const Component* a, const Component* b) {
            // Results follow the hierarchy walk, and components on the same object follow their
            // attachment order.
            const uint32_t oa = a->object_->sceneIndex_, ob = b->object_->sceneIndex_;
            return oa != ob ? oa < ob : a->order_ < b->order_;
        });
        list.sortedAt = hierarchyVersion_;
    }
    return list.items;
}

void Scene::numberObjects() const {
    if (numberedAt_ == hierarchyVersion_) return;
    numberedAt_ = hierarchyVersion_;
    uint32_t next = 0;
    // Children and roots are pushed in reverse so that the first one is popped first. Root A with
    // children B and C, followed by root D, is numbered A 0, B 1, C 2, D 3.
    std::vector<SceneObject*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        o->sceneIndex_ = next++;
        stack.insert(stack.end(), o->children_.rbegin(), o->children_.rend());
    }
}

Scene::Scene(std::string name) : name_(std::move(name)) {}

Scene::~Scene() {
    // Unloading: disable and destroy every component, children before parents is not promised.
    tearingDown_ = true;
    // This pass finishes before the next one starts, so every OnDisable due here runs before the
    // first OnDestroy.
    for (auto& o : objects_) {
        if (o->destroyed_) continue;
        for (auto& c : o->components_) {
            if (c->destroyed_) continue;
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                c->OnDisable();
            }
        }
    }
    for (auto& o : objects_)
        for (auto& c : o->components_)
            if (!c->destroyed_ && c->awoken_) {
                c->destroyed_ = true;
                c->OnDestroy();
            }
    // Cleared explicitly so that routines, tweens and systems go while the objects still exist.
    scheduler_.clear();
    tweens_.clear();
    systems_.clear();
    objects_.clear();
}

SceneObject& Scene::createObject(std::string name, SceneObject* parent) {
    auto o = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject& ref = *o;
    hierarchyChanged();
    objects_.push_back(std::move(o));
    if (parent) {
        ref.parent_ = parent;
        parent->children_.push_back(&ref);
    } else {
        roots_.push_back(&ref);
    }
    // A child takes its parent's state; a root is active only if the scene is already running, and
    // otherwise waits for start().
    ref.updateActiveInHierarchy(parent ? parent->activeInHierarchy_ : running_);
    return ref;
}

// Copies the tree under an inactive holder, points references inside it at the copies, then moves
// the root to its real place. The copied components are registered at once, but are not woken
// while the holder is their ancestor.
SceneObject& Scene::instantiate(const SceneObject& original, SceneObject* parent) {
    std::unordered_map<const Handled*, Handled*> copies;
    // Build the tree inactive, so no step runs before every reference has been re-pointed.
    SceneObject& holder = createObject("__instantiate");
    holder.activeSelf_ = false;
    holder.activeInHierarchy_ = false;
    std::vector<std::pair<const Component*, Component*>> made;
    std::function<SceneObject&(const SceneObject&, SceneObject*)> copyTree =
        [&](const SceneObject& src, SceneObject* into) -> SceneObject& {
        SceneObject& o = createObject(src.name_, into);
        o.tag_ = src.tag_;
        o.activeSelf_ = src.activeSelf_;
        o.localPosition_ = src.localPosition_;
        o.localRotation_ = src.localRotation_;
        o.localScale_ = src.localScale_;
        copies[&src] = &o;
        for (auto& c : src.components_) {
            if (c->destroyed_) continue;
            const Component& original = *c;
            const ComponentType* t = ComponentRegistry::global().find(typeid(original));
            if (!t || !t->clone) {
                programmingError("instantiate: component of " + src.path() + " cannot be copied");
                continue;
            }
            auto copy = t->clone(*c);
            copy->object_ = &o;
            copy->type_ = t;
            Component& cref = *copy;
            o.components_.push_back(std::move(copy));
            registerComponent(cref);
            copies[c.get()] = &cref;
            made.emplace_back(c.get(), &cref);
        }
        for (const SceneObject* ch : src.children_)
            if (!ch->destroyed_) copyTree(*ch, &o);
        return o;
    };
    SceneObject& root = copyTree(original, &holder);
    // A reference to something inside the copied tree maps to its copy; anything outside the tree
    // maps to null.
    const auto map = [&](Handled* h) -> Handled* {
        auto it = copies.find(h);
        return it == copies.end() ? nullptr : it->second;
    };
    for (auto& [src, copy] : made) {
        if (const ComponentType* t = copy->type_)
            for (auto& f : t->fields) f.remap(t->self(copy), map);
    }
    // A copy without a parent becomes a root, where local and world space coincide, so it takes
    // the original's world placement. With a parent, it keeps the original's local values relative
    // to that new parent.
    if (!parent) {
        root.localPosition_ = original.position();
        root.localRotation_ = original.rotation();
        root.localScale_ = original.lossyScale();
    }
    root.setParent(parent, false);  // wakes the copy when its new place is active
    // The root has to leave the holder first, because destroyNow() takes all children along.
    destroyNow(holder);
    std::erase_if(objects_, [&](const std::unique_ptr<SceneObject>& o) { return o.get() == &holder; });
    return root;
}

void Scene::destroy(SceneObject& object) {
    if (object.destroyed_) return;
    // Queues a handle rather than a pointer, so an object that is gone by the end of the frame can
    // be detected. Queuing it twice is harmless, since destroyNow() returns early for a destroyed
    // object.
    pendingDestroyObjects_.push_back(object.handle());
}

void Scene::destroy(Component& component) {
    if (component.destroyed_) return;
    pendingDestroyComponents_.push_back(component.handle());
}

// A leading slash means a path from a root: "/Canvas/HUD" looks for a root "Canvas" and passes
// "HUD" on to it, trying further roots of that name if the rest is not found. A plain name is
// searched depth first and skips inactive subtrees, whereas the path branch does not check whether
// the root is active.
SceneObject* Scene::find(std::string_view nameOrPath) const {
    if (!nameOrPath.empty() && nameOrPath.front() == '/') {
        nameOrPath.remove_prefix(1);
        const size_t slash = nameOrPath.find('/');
        const std::string_view first = nameOrPath.substr(0, slash);
        for (SceneObject* r : roots_) {
            if (r->name_ != first || r->destroyed_) continue;
            if (slash == std::string_view::npos) return r;
            if (SceneObject* hit = r->find(nameOrPath.substr(slash + 1))) return hit;
        }
        return nullptr;
    }
    std::function<SceneObject*(SceneObject*)> walk = [&](SceneObject* o) -> SceneObject* {
        if (!o->activeInHierarchy_) return nullptr;
        if (o->name_ == nameOrPath) return o;
        for (SceneObject* ch : o->children_)
            if (SceneObject* hit = walk(ch)) return hit;
        return nullptr;
    };
    for (SceneObject* r : roots_)
        if (SceneObject* hit = walk(r)) return hit;
    return nullptr;
}

SceneObject* Scene::findIncludingInactive(std::string_view name) const {
    for (auto& o : objects_)
        if (o->name_ == name && !o->destroyed_) return o.get();
    return nullptr;
}

void Scene::addRoot(SceneObject& o) {
    roots_.push_back(&o);
    hierarchyChanged();
}
void Scene::removeRoot(SceneObject& o) {
    std::erase(roots_, &o);
}

// ---- lifecycle ----------------------------------------------------------------------------------

void Scene::registerComponent(Component& c) {
    c.order_ = nextOrder_++;
    c.ticks_ = c.type_ ? c.type_->ticks : kAllTicks;  // an unregistered type may override any step
    c.kind_ = &kindOf(c);
    // Only lists already built need the new component; the others will find it in their first full
    // scan.
    for (uint32_t type : madeTypes_) {
        if (!c.kind_->isA(type, c)) continue;
        TypeList& list = typeLists_[type];
        list.items.push_back(&c);
        // The component was appended out of order, so this makes the next componentsOf() sort the
        // list.
        list.sortedAt = 0;
    }
}

// Brings the tick lists in line with the component's state, and must run after a change to any of
// the four conditions. Comparing with ticking_ prevents a double insertion. A ticks_ value of 5 (1
// + 4) touches the fixed and late lists and leaves the frame list alone.
void Scene::updateTicking(Component& c) {
    const bool ticking = c.started_ && c.enabled_ && !c.destroyed_ && c.object_->activeInHierarchy_;
    if (ticking == c.ticking_) return;
    c.ticking_ = ticking;
    for (auto [step, list] : {std::pair{kFixedTick, &fixedTicks_}, std::pair{kFrameTick, &frameTicks_},
                              std::pair{kLateTick, &lateTicks_}}) {
        if (!(c.ticks_ & step)) continue;
        if (ticking)
            list->add(c, c.order_);
        else
            list->remove(c, c.order_);
    }
}

void Scene::activateComponent(Component& c) {
    if (!c.awoken_) {
        c.awoken_ = true;
        c.Awake();
        // Awake runs arbitrary code that may have deactivated the object, in which case OnEnable
        // must not follow.
        if (c.destroyed_ || !c.object_->activeInHierarchy_) return;
    }
    if (c.enabled_) enableComponent(c);
}

void Scene::deactivateComponent(Component& c) {
    if (c.enabledCalled_) disableComponent(c);
    // Deactivation ends routines but leaves calls made with Invoke alone; forgetComponent()
    // cancels those.
    scheduler_.stopRoutines(c.handle());
}

void Scene::enableComponent(Component& c) {
    if (c.enabledCalled_) return;
    // Set before the callback, so enabling again from inside OnEnable does not run it twice. A
    // component may be queued for Start more than once; runStarts() skips the repeats through
    // started_.
    c.enabledCalled_ = true;
    if (!c.started_) pendingStart_.push_back(c.handle());
    c.OnEnable();
}

void Scene::disableComponent(Component& c) {
    if (!c.enabledCalled_) return;
    c.enabledCalled_ = false;
    c.OnDisable();
}

void Scene::start() {
    if (running_) return;
    running_ = true;
    // Iterates over a copy because the steps woken here may add or remove roots. Roots created
    // meanwhile see running_ as true and start out active.
    const auto roots = roots_;
    for (SceneObject* r : roots) r->updateActiveInHierarchy(true);
}

void Scene::runStarts() {
    // Starts queued while starting run in this same pass, so a component made by a Start is
    // started before the first frame tick too.
    for (size_t i = 0; i < pendingStart_.size(); ++i) {
        auto* c = static_cast<Component*>(HandleTable::get(pendingStart_[i]));
        if (!c || c->started_ || !c->isActiveAndEnabled()) continue;
        // Set before updateTicking(), which requires it, so the component is in the tick lists by
        // the time its Start runs.
        c->started_ = true;
        updateTicking(*c);
        c->Start();
    }
    // Components disabled before their first frame wait for their next enable.
    pendingStart_.clear();
}

void Scene::fixedUpdate(float dt) {
    fixedTicks_.walk([](Component& c) { c.FixedUpdate(); });
    // The separate loops let every system finish its step before the first afterFixedStep().
    for (SceneSystem* s : systemOrder_) s->fixedStep(dt);
    for (SceneSystem* s : systemOrder_) s->afterFixedStep();
}

void Scene::update() {
    frameTicks_.walk([](Component& c) { c.Update(); });
}

void Scene::runDelayed() {
    const Time& t = time();
    scheduler_.run(t.time, t.unscaledTime, t.frameCount);
}

void Scene::lateUpdate() {
    lateTicks_.walk([](Component& c) { c.LateUpdate(); });
}

void Scene::runTweens() {
    const Time& t = time();
    tweens_.update(t.deltaTime, t.unscaledDeltaTime);
}

void Scene::destroyNow(SceneObject& o) {
    if (o.destroyed_) return;
    // Children first, so a parent's OnDestroy sees its children already gone.
    const auto kids = o.children_;
    for (SceneObject* ch : kids) destroyNow(*ch);
    for (auto& c : o.components_) {
        if (c->destroyed_) continue;
        if (c->enabledCalled_) disableComponent(*c);
        forgetComponent(*c);
    }
    // Systems are told while the object is still linked to its parent and not yet marked
    // destroyed.
    for (SceneSystem* s : systemOrder_) s->objectDestroyed(o);
    o.destroyed_ = true;
    o.activeInHierarchy_ = false;
    componentsDirty_ = true;
    tweens_.killTarget(o.handle());
    if (o.parent_)
        std::erase(o.parent_->children_, &o);
    else
        removeRoot(o);
    o.parent_ = nullptr;
}

void Scene::forgetComponent(Component& c) {
    const bool awoken = c.awoken_;
    // Must come before updateTicking(), which then takes the component out of the tick lists.
    // Callers run OnDisable beforehand, and a component that was never awake gets no OnDestroy.
    c.destroyed_ = true;
    updateTicking(c);
    scheduler_.cancelInvokes(c.handle());
    scheduler_.stopRoutines(c.handle());
    tweens_.killTarget(c.handle());
    if (awoken) c.OnDestroy();
    componentsDirty_ = true;
}

void Scene::endOfFrame() {
    // Destruction asked for during the frame happens here, after everything that ran has seen a live
    // object; destroying more while destroying is allowed and handled in the same pass.
    while (!pendingDestroyComponents_.empty() || !pendingDestroyObjects_.empty()) {
        // The queue is emptied before it is processed, so requests made by OnDisable or OnDestroy
        // land in a fresh queue and are handled by another round of the loop.
        auto comps = std::move(pendingDestroyComponents_);
        pendingDestroyComponents_.clear();
        for (Handle h : comps)
            if (auto* c = static_cast<Component*>(HandleTable::get(h)); c && !c->destroyed_) {
                if (c->enabledCalled_) disableComponent(*c);
                forgetComponent(*c);
            }
        auto objs = std::move(pendingDestroyObjects_);
        pendingDestroyObjects_.clear();
        for (Handle h : objs)
            if (auto* o = static_cast<SceneObject*>(HandleTable::get(h))) destroyNow(*o);
    }
    for (SceneSystem* s : systemOrder_) s->endOfFrame();
    if (componentsDirty_) {
        componentsDirty_ = false;
        // The type lists hold plain pointers and read destroyed_ through them, so they must be
        // pruned before the components are freed below.
        for (uint32_t type : madeTypes_)
            std::erase_if(typeLists_[type].items, [](const Component* c) { return c->destroyed_; });
        for (auto& o : objects_)
            std::erase_if(o->components_, [](const std::unique_ptr<Component>& c) { return c->destroyed_; });
        std::erase_if(objects_, [](const std::unique_ptr<SceneObject>& o) { return o->destroyed_; });
    }
}

}  // namespace ts
