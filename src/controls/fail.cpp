/*
 * Turns collisions and trigger entries into hits on the vehicle. hit() shows the immediate effects
 * and counts, and calls delayed by name do the rest: blinking the obstacle, hiding the effects,
 * restarting a barrier's animator and ending the level. They all share run_, which holds the
 * count, the obstacle hit last and the materials to give back.
 */
#include "controls/fail.h"

#include <algorithm>

#include "level/game_manager.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio_source.h"
#include "platform/core/services.h"
#include "platform/data/reflect.h"
#include "platform/physics/bodies.h"
#include "platform/render/drawables.h"

namespace ts {
namespace {
// An obstacle's look may sit on a child of the object that carries its collider.
MeshRenderer* rendererOf(const SceneObject* o) {
    // Null is accepted because the blink asks for its obstacle through a Ref that may be empty.
    if (!o) return nullptr;
    if (auto* mr = o->GetComponent<MeshRenderer>()) return mr;
    return o->GetComponentInChildren<MeshRenderer>(true);
}
}  // namespace

Ref<Fail> Fail::instance;

void Fail::OnCollisionEnter(Collision& c) {
    if (c.collider && c.gameObject().CompareTag("Hurdles")) hit(c.gameObject(), false);
}

void Fail::OnTriggerEnter(Collider& other) {
    if (other.object().CompareTag("barrier")) hit(other.object(), true);
}

MeshRenderer* Fail::hurdleRenderer() const {
    return rendererOf(run_->hurdles.get());
}

void Fail::hit(SceneObject& obstacle, bool isBarrier) {
    Hits& h = *run_;
    if (auto* sound = GetComponent<AudioSource>()) sound->Play();

    // A re-hit keeps the materials the obstacle had before its first hit: what it shows now may be
    // the override.
    h.hurdles = &obstacle;
    if (MeshRenderer* mr = rendererOf(&obstacle)) {
        auto known = std::find_if(h.ownPaint.begin(), h.ownPaint.end(),
                                  [&](const auto& e) { return e.first.get() == &obstacle; });
        // insert() returns the position of the new entry, which is needed because growing the
        // vector invalidates the old iterator.
        if (known == h.ownPaint.end())
            known = h.ownPaint.insert(h.ownPaint.end(), {&obstacle, mr->materials});
        // The blink restores from this copy, so it must be set before the override goes on.
        h.orignal_material = known->second;
        mr->materials = override_material;
    }

    app().Vibrate();
    setActive(hit_effects, true);

    if (isBarrier) {
        // The barrier's animation is held for three seconds, until wait() enables it again.
        if (auto* animator = obstacle.GetComponent<Animator>()) {
            h.barrier = &obstacle;
            animator->setEnabled(false);
            Invoke("wait", 3.0f);
        }
        app().Vibrate();
    }

    // The count is still that of earlier hits. The third hit sees 2 and hides pictures 0 to 2; the
    // fourth sees 3 and fails.
    if (h.starscount <= 2) {
        stars(h.starscount);
    } else {
        // Chosen by its place among the vehicle's children, so reordering them changes what is
        // hidden.
        if (SceneObject* damage = object().child(7)) damage->SetActive(false);
        setActive(hit_effects, false);
        setActive(fail_effects, true);
        if (auto* rb = GetComponent<Rigidbody>()) rb->setKinematic(true);
        Invoke("failure", 3.0f);
    }

    h.starscount += 1;
    // One blink chain, on the obstacle hit last.
    CancelInvoke("swap_material");
    // Either half of the blink may be the one pending, so both names are cancelled; otherwise two
    // chains would run side by side.
    CancelInvoke("swap_material2");
    Invoke("swap_material", 0.5f);
    Invoke("hiteffectsfalse", 1.5f);
}

// Hides pictures 0 to i, stopping at the end of the list when there are fewer.
void Fail::stars(int i) {
    for (int k = 0; k <= i && k < static_cast<int>(image_stars.size()); ++k)
        setActive(image_stars[static_cast<size_t>(k)], false);
}

// The two halves schedule each other every half second, so the blink goes on until a new hit
// cancels it. The next half is scheduled even when no renderer is found.
void Fail::swap_material() {
    if (MeshRenderer* mr = hurdleRenderer()) mr->materials = run_->orignal_material;
    Invoke("swap_material2", 0.5f);
}

void Fail::swap_material2() {
    if (MeshRenderer* mr = hurdleRenderer()) mr->materials = override_material;
    Invoke("swap_material", 0.5f);
}

void Fail::hiteffectsfalse() {
    setActive(hit_effects, false);
}

void Fail::wait() {
    if (SceneObject* b = run_->barrier.get())
        if (auto* animator = b->GetComponent<Animator>()) animator->setEnabled(true);
}

void Fail::failure() {
    setActive(fail_effects, false);
    // The frozen vehicle ends the level: the game manager fails it at its next frame tick.
    if (GameManager* gm = GameManager::Instance()) gm->gameOver = true;
}

void registerFailComponents() {
    ComponentRegistry::global()
        .add<Fail>("Fail")
        .field("override_material", &Fail::override_material)
        .field("image_stars", &Fail::image_stars)
        .field("hit_effects", &Fail::hit_effects)
        .field("fail_effects", &Fail::fail_effects)
        .method("stars", &Fail::stars)
        .method("failure", &Fail::failure)
        .method("wait", &Fail::wait)
        .method("swap_material", &Fail::swap_material)
        .method("swap_material2", &Fail::swap_material2)
        .method("hiteffectsfalse", &Fail::hiteffectsfalse);
}

}  // namespace ts
