#pragma once
// The second hit handler of a vehicle: obstacles tagged "Hurdles" and barriers tagged "barrier"
// blink, shake the phone and cost a life; the fourth hit freezes the vehicle and fails the level.
#include <utility>
#include <vector>

#include "platform/core/not_copied.h"
#include "platform/core/object.h"
#include "platform/render/material.h"

namespace ts {

class MeshRenderer;

class Fail : public Component {
  public:
    static Ref<Fail> instance;  // the last one created

    std::vector<MaterialPtr> override_material;
    std::vector<Ref<SceneObject>> image_stars;
    Ref<SceneObject> hit_effects;
    Ref<SceneObject> fail_effects;

    void Awake() override { instance = this; }
    void OnCollisionEnter(Collision& c) override;
    void OnTriggerEnter(Collider& other) override;

    void stars(int i);
    void failure();
    void wait();
    void swap_material();
    void swap_material2();
    void hiteffectsfalse();

    int hitsCounted() const { return run_->starscount; }
    SceneObject* blinking() const { return run_->hurdles.get(); }

  private:
    void hit(SceneObject& obstacle, bool isBarrier);
    MeshRenderer* hurdleRenderer() const;

    struct Hits {
        int starscount = 0;
        Ref<SceneObject> barrier;
        Ref<SceneObject> hurdles;
        std::vector<MaterialPtr> orignal_material;
        // Each obstacle's own paint, taken at its first hit: one left showing the override when the
        // blink moved on must not hand the override back as its own when it is hit again.
        std::vector<std::pair<Ref<SceneObject>, std::vector<MaterialPtr>>> ownPaint;
    };
    NotCopied<Hits> run_;
};

void registerFailComponents();

}  // namespace ts
