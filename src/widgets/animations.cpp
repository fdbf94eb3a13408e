/*
 * Runs the menu animations in three ways. iAnimation and iMoveAnimation hand a tween to the scene
 * and learn of its end through a callback. iRectAnimation and iCountAnimation step themselves in
 * Update with unscaled time, and form a chain: a rectangle slides home, starts the counter inside
 * it, and has ended only once that counter has, which lets the rectangle waiting on it start.
 * iBlink runs as a routine. Tween handles and progress flags private to one instance sit in
 * NotCopied holders.
 */
#include "widgets/animations.h"

#include <cmath>

#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/data/reflect.h"
#include "widgets/number_text.h"

namespace ts {

namespace {

// Takes a step of at most maxStep along the straight line to the target and lands on it exactly
// when it is within reach. From (0, 0) to (30, 40) with a step of 10, the distance is 50 and the
// result is (6, 8).
template <class V>
V moveTowards(V from, V to, float maxStep) {
    const V d = to - from;
    const float dist = glm::length(d);
    // The test for zero matters when maxStep is negative: the first test then fails even at the
    // target, and the division below would be by zero.
    if (dist <= maxStep || dist == 0.0f) return to;
    return from + d * (maxStep / dist);
}

// The same step for a plain number: from 0 to 250 by 100 gives 100, 200, 250. Float calls pick
// this overload because a plain function wins over an equally good template.
float moveTowards(float from, float to, float maxStep) {
    if (std::fabs(to - from) <= maxStep) return to;
    return from + (to > from ? maxStep : -maxStep);
}

}  // namespace

// ---- iAnimation ---------------------------------------------------------------------------------

void iAnimation::Awake() {
    // The start must be read before SetDefault writes it back to the object. For PopUp this also
    // saves the scale before it is set to zero.
    GetValues();
    SetDefault();
}

void iAnimation::OnEnable() {
    // The reset has to come before Play, because it kills the running tween and would otherwise
    // end the animation just as it began.
    SetDefault();
    if (playOnEnable) Play();
}

// Reads the object's present state into from, in the space its type animates in. A later call
// makes wherever the object then stands the new start. For PopUp it belongs at full scale: called
// when a pop has reached 0.4, it would make 0.4 the size that later pops grow to.
void iAnimation::GetValues() {
    switch (animationType) {
        case AnimationType::Scale:
        case AnimationType::PopUp:
            from = object().localScale();
            break;
        case AnimationType::Move:
            from = object().position();
            break;
        case AnimationType::LocalMove:
            from = object().localPosition();
            break;
    }
}

void iAnimation::SetDefault() {
    // A tween still running would pull the object off its start on its next step.
    stop();
    SceneObject& o = object();
    switch (animationType) {
        case AnimationType::Scale:
            o.setLocalScale(from);
            break;
        case AnimationType::Move:
            o.setPosition(from);
            break;
        case AnimationType::LocalMove:
            o.setLocalPosition(from);
            break;
        case AnimationType::PopUp:
            o.setLocalScale(glm::vec3(0.0f));
            break;
    }
}

// Starts the one tween the type calls for and keeps its handle, so that a later stop can find it.
// A Scale from 1 to 2 replayed when it stands at 1.5 covers only the last 0.5, still over the full
// time.
void iAnimation::Play() {
    // Every target is absolute, so a replay takes over from wherever the last one left the object.
    stop();
    SceneObject& o = object();
    auto& tweens = scene().tweens();
    Ease curve = ease;
    TweenHandle h;
    switch (animationType) {
        case AnimationType::Scale:
            h = tweens.scale(o, to, time);
            break;
        case AnimationType::Move:
            h = tweens.move(o, to, time);
            break;
        case AnimationType::LocalMove:
            h = tweens.moveLocal(o, to, time);
            break;
        case AnimationType::PopUp:
            // A pop overshoots its size and settles, unless the data chose another curve.
            if (curve == Ease::Unset) curve = Ease::OutBack;
            // A replay can find the object at full scale already, where a tween to from would have
            // nothing left to show.
            o.setLocalScale(glm::vec3(0.0f));
            h = tweens.scale(o, from, time);
            break;
    }
    // The callback holds a Ref and checks it before use, so an end that arrives after the
    // component is gone does nothing.
    Ref<iAnimation> self(this);
    *tween_ = TweenBuilder(tweens, h).ease(curve).delay(delay).onComplete([self] {
        if (iAnimation* a = self.get()) a->onAnimationEnd.Invoke();
    });
}

// Leaves the object where the tween had brought it, unlike finishSlide, which passes true to jump
// to the end. Clearing the handle lets a second call find nothing to kill.
void iAnimation::stop() {
    if (*tween_) scene().tweens().kill(*tween_);
    *tween_ = {};
}

// ---- iMoveAnimation -----------------------------------------------------------------------------

void iMoveAnimation::OnEnable() {
    // Without playOnEnable nothing is parked here, so the object stays at home until SetDefault or
    // Play is called.
    if (playOnEnable) Play();
}

// The way from home to the parked place. SetDefault adds it and Play moves by its negative, so
// slideFrom must not change between the two: Left parks at 1000 less in x, and only a slide that
// still reads Left adds those 1000 back.
glm::vec3 iMoveAnimation::offset() const {
    switch (slideFrom) {
        case SlideFrom::Left:
            return {-1000.0f, 0.0f, 0.0f};
        case SlideFrom::Right:
            return {1000.0f, 0.0f, 0.0f};
        case SlideFrom::Top:
            return {0.0f, 1000.0f, 0.0f};
        case SlideFrom::Bottom:
            return {0.0f, -1000.0f, 0.0f};
    }
    // Reached only with a value outside the enum, which then gives no movement.
    return glm::vec3(0.0f);
}

void iMoveAnimation::finishSlide() {
    State& s = *state_;
    auto& tweens = scene().tweens();
    if (!tweens.isActive(s.slide)) return;
    // Raised before the kill, because completing the tween may run its callback. The callback then
    // finds a serial other than its own and returns without the event, which is why the handle and
    // the parked flag are cleared by hand here.
    ++s.serial;
    tweens.kill(s.slide, true);
    s.slide = {};
    s.parked = false;
}

void iMoveAnimation::SetDefault() {
    finishSlide();
    State& s = *state_;
    // Adding the offset a second time would park the object 2000 units out, and a slide covers
    // only 1000.
    if (s.parked) return;
    object().setPosition(object().position() + offset());
    s.parked = true;
}

void iMoveAnimation::Play() {
    // Completes a running slide and parks the object if needed, so the relative move below starts
    // one offset away from home in each case.
    SetDefault();
    State& s = *state_;
    const int serial = ++s.serial;
    Ref<iMoveAnimation> self(this);
    // The move is relative, so home is not stored anywhere. With home at x 300 and a slide from
    // the Right, the object is parked at 1300 and a move by -1000 brings it back to 300.
    s.slide = scene()
                  .tweens()
                  .move(object(), -offset(), time)
                  .relative()
                  .ease(ease)
                  .delay(delay)
                  .onComplete([self, serial] {
                      iMoveAnimation* m = self.get();
                      // A superseded completion must not touch the state, since slide and parked
                      // by then describe the newer slide.
                      if (!m || m->state_->serial != serial) return;
                      // The state is settled before the event goes out, so a listener that calls
                      // Play again starts from an object known to be at home.
                      m->state_->slide = {};
                      m->state_->parked = false;
                      m->onAnimationEnd.Invoke();
                  });
}

// ---- iRectAnimation -----------------------------------------------------------------------------

void iRectAnimation::Awake() {
    getRect = GetComponent<RectTransform>();
    if (!slidingAudioSource) slidingAudioSource = GetComponent<AudioSource>();
    if (!getRect) return;
    // Home is read from the layout before the rectangle moves away. In the other order the place
    // off screen would be taken for home.
    originalPosition = getRect->anchoredPosition();
    getRect->setAnchoredPosition(offsetPosition());
}

void iRectAnimation::OnEnable() {
    // Other elements keep their state when they are enabled again and need Animate to begin.
    if (!actWhenEnabled) return;
    if (getRect) getRect->setAnchoredPosition(offsetPosition());
    actNow = true;
    // Besides letting this slide run again, this makes an element chained to it wait for the
    // present showing and not pass on the strength of the last one.
    endedAnimation = false;
    *awaitingCount_ = false;
}

// Fixes the axis of the slide and takes the other from home, so the path runs straight. With home
// at (120, 40), Left starts at (-1000, 40), which is 1120 units away, or 0.28 seconds.
glm::vec2 iRectAnimation::offsetPosition() const {
    switch (slideFrom) {
        case SlideFrom::Left:
            return {-1000.0f, originalPosition.y};
        case SlideFrom::Right:
            return {1000.0f, originalPosition.y};
        case SlideFrom::Top:
            return {originalPosition.x, 500.0f};
        case SlideFrom::Buttom:
            return {originalPosition.x, -500.0f};
    }
    return originalPosition;
}

void iRectAnimation::Animate() {
    // Only raises the flag. Update does the moving, and it ignores the flag once endedAnimation is
    // set.
    actNow = true;
}

void iRectAnimation::Update() {
    if (!actNow || endedAnimation) return;
    // actNow stays raised while the element before is unfinished, so this one starts without
    // another call once that one has ended.
    if (playWhenThisEnds && !playWhenThisEnds->endedAnimation) return;
    // With no rectangle there is no way to travel, but arriving still gives the counter and the
    // chained elements their turn.
    if (!getRect) return arrive();

    const glm::vec2 pos = getRect->anchoredPosition();
    // Only while it still has a way to go: an element waiting on its counter is not sliding.
    if (playSound && slidingAudioSource && !slidingAudioSource->isPlaying() &&
        glm::length(originalPosition - pos) >= 0.05f)
        slidingAudioSource->Play();
    // A frame of 1/60 second makes a step of about 67 units. A long frame cannot carry the element
    // past home, because moveTowards stops there.
    const glm::vec2 next = moveTowards(pos, originalPosition, 4000.0f * ts::time().unscaledDeltaTime);
    getRect->setAnchoredPosition(next);
    if (glm::length(originalPosition - next) < 0.05f) arrive();
}

// Runs on each update while the element is home and its counter is still going, so every step has
// to bear repeating: the sound is stopped only if it plays, and the counter is started only if it
// has not been.
void iRectAnimation::arrive() {
    if (playSound && slidingAudioSource && slidingAudioSource->isPlaying()) slidingAudioSource->Stop();
    if (getRect) getRect->setAnchoredPosition(originalPosition);
    if (auto* counter = object().GetComponentInChildren<iCountAnimation>()) {
        // A counter that finished before its element came home would otherwise hold the chain.
        if (!counter->endedAnimation) {
            if (!counter->actNow) counter->Count();
            *awaitingCount_ = true;
            // endedAnimation stays false here, which holds back the chained elements until the
            // counter sets it from its own Update.
            return;
        }
    }
    endedAnimation = true;
    // An element that acts on being enabled stays enabled. The first test in Update keeps it idle
    // until OnEnable clears endedAnimation.
    if (!actWhenEnabled) setEnabled(false);
}

// ---- iCountAnimation ----------------------------------------------------------------------------

void iCountAnimation::Awake() {
    text = GetComponent<ts::Text>();
    if (!countingAudioSource) countingAudioSource = GetComponent<AudioSource>();
}

// Takes the number the text shows as the goal and puts "0" in its place. The text must hold the
// final number by then, and a new number must be written before another call, which would
// otherwise read that "0" as the goal.
void iCountAnimation::GetNumber() {
    if (!text) return;
    const auto goal = parseGroupedNumber(text->text);
    if (!goal) return;
    originalValue = static_cast<float>(*goal);
    text->text = "0";
}

// Our sound sources have no way past the listener: the count is heard only with sound on, as the
// player set it.
void iCountAnimation::Count() {
    actNow = true;
}

void iCountAnimation::Update() {
    if (!actNow || endedAnimation) return;
    // Play is called again whenever the source has fallen silent, so a short clip repeats until
    // the count is over.
    if (countingAudioSource && !countingAudioSource->isPlaying()) countingAudioSource->Play();
    // Despite the names, targetValue is the running number and originalValue the goal. A count
    // from 0 to 2500 takes 2.5 seconds.
    targetValue = moveTowards(targetValue, originalValue, 1000.0f * ts::time().unscaledDeltaTime);
    if (text) text->text = formatWhole(targetValue);
    // The difference keeps its sign, so a goal below the running value ends the count on the first
    // update, and the goal is written out below.
    if (originalValue - targetValue > 0.05f) return;

    if (countingAudioSource && countingAudioSource->isPlaying()) countingAudioSource->Stop();
    if (text) text->text = formatWhole(originalValue);
    // When the count is over before the slide is home, nothing is done to the slide here. arrive
    // later finds this counter ended and finishes the slide itself.
    if (auto* slide = object().GetComponentInParent<iRectAnimation>(); slide && *slide->awaitingCount_) {
        slide->endedAnimation = true;
        *slide->awaitingCount_ = false;
    }
    // Nothing in this class clears the flag again, so a slide that is shown a second time does not
    // wait for its counter.
    endedAnimation = true;
    setEnabled(false);
}

// ---- iButton ------------------------------------------------------------------------------------

void iButton::SetOnState() {
    // The state changes even on an object without an image, so it tells which call came last and
    // not what is drawn.
    state = "On";
    if (auto* img = GetComponent<Image>()) img->sprite = OnImage;
}

void iButton::SetOffState() {
    state = "Off";
    if (auto* img = GetComponent<Image>()) img->sprite = OffImage;
}

// ---- iBlink -------------------------------------------------------------------------------------

void iBlink::Start() {
    *begun_ = true;
    begin();
}

void iBlink::OnEnable() {
    // At the first activation Start has not run yet and will begin the blink itself. Later
    // activations get no second Start, so they begin it here.
    if (*begun_) begin();
}

void iBlink::begin() {
    image = GetComponent<Image>();
    // Two blinks at once would flip the alpha twice in each half second and undo each other.
    StopAllRoutines();
    StartRoutine(Blink());
}

Routine iBlink::Blink() {
    // The loop has no exit of its own; StopAllRoutines or deactivation ends it. The flip comes
    // before the wait, so a visible image hides as soon as the routine starts.
    for (;;) {
        if (Image* img = image.get()) {
            // Comparing with exactly zero is enough, because the routine itself writes exactly 0
            // when it hides the image.
            const bool show = img->color.a == 0.0f;
            img->color.a = show ? 1.0f : 0.0f;
            if (show && blinkType == BlinkType::WithSound)
                if (auto* sound = GetComponent<AudioSource>()) sound->Play();
        }
        co_await WaitSeconds{0.5f};
    }
}

// ---- registration -------------------------------------------------------------------------------

void registerAnimationWidgetComponents() {
    auto& reg = ComponentRegistry::global();
    // Eases read by name or number in scene data; the engine may name them first.
    if (!reg.findEnum(typeid(Ease))) {
        using E = Ease;
        reg.enumeration<E>("Ease", {{"Unset", E::Unset},           {"Linear", E::Linear},
                                    {"InSine", E::InSine},         {"OutSine", E::OutSine},
                                    {"InOutSine", E::InOutSine},   {"InQuad", E::InQuad},
                                    {"OutQuad", E::OutQuad},       {"InOutQuad", E::InOutQuad},
                                    {"InCubic", E::InCubic},       {"OutCubic", E::OutCubic},
                                    {"InOutCubic", E::InOutCubic}, {"InQuart", E::InQuart},
                                    {"OutQuart", E::OutQuart},     {"InOutQuart", E::InOutQuart},
                                    {"InQuint", E::InQuint},       {"OutQuint", E::OutQuint},
                                    {"InOutQuint", E::InOutQuint}, {"InExpo", E::InExpo},
                                    {"OutExpo", E::OutExpo},       {"InOutExpo", E::InOutExpo},
                                    {"InCirc", E::InCirc},         {"OutCirc", E::OutCirc},
                                    {"InOutCirc", E::InOutCirc},   {"InElastic", E::InElastic},
                                    {"OutElastic", E::OutElastic}, {"InOutElastic", E::InOutElastic},
                                    {"InBack", E::InBack},         {"OutBack", E::OutBack},
                                    {"InOutBack", E::InOutBack},   {"InBounce", E::InBounce},
                                    {"OutBounce", E::OutBounce},   {"InOutBounce", E::InOutBounce},
                                    {"Flash", E::Flash},           {"InFlash", E::InFlash},
                                    {"OutFlash", E::OutFlash},     {"InOutFlash", E::InOutFlash}});
    }

    using A = iAnimation::AnimationType;
    reg.enumeration<A>(
        "iAnimation.AnimationType",
        {{"Scale", A::Scale}, {"Move", A::Move}, {"LocalMove", A::LocalMove}, {"PopUp", A::PopUp}});
    using M = iMoveAnimation::SlideFrom;
    // Two classes have a SlideFrom of their own, so the class name is part of the key. The last
    // side is Bottom here and Buttom for iRectAnimation, and each name is registered as it stands.
    reg.enumeration<M>("iMoveAnimation.SlideFrom",
                       {{"Left", M::Left}, {"Right", M::Right}, {"Top", M::Top}, {"Bottom", M::Bottom}});
    using R = iRectAnimation::SlideFrom;
    reg.enumeration<R>("iRectAnimation.SlideFrom",
                       {{"Left", R::Left}, {"Right", R::Right}, {"Top", R::Top}, {"Buttom", R::Buttom}});
    using B = iBlink::BlinkType;
    reg.enumeration<B>("iBlink.BlinkType", {{"Simple", B::Simple}, {"WithSound", B::WithSound}});

    reg.add<iAnimation>("iAnimation")
        .field("animationType", &iAnimation::animationType)
        .field("ease", &iAnimation::ease)
        .field("time", &iAnimation::time)
        .field("delay", &iAnimation::delay)
        .field("playOnEnable", &iAnimation::playOnEnable)
        .field("from", &iAnimation::from)
        .field("to", &iAnimation::to)
        .field("onAnimationEnd", &iAnimation::onAnimationEnd)
        .method("Play", &iAnimation::Play)
        .method("SetDefault", &iAnimation::SetDefault)
        .method("GetValues", &iAnimation::GetValues);
    reg.add<iMoveAnimation>("iMoveAnimation")
        .field("slideFrom", &iMoveAnimation::slideFrom)
        .field("ease", &iMoveAnimation::ease)
        .field("time", &iMoveAnimation::time)
        .field("delay", &iMoveAnimation::delay)
        .field("playOnEnable", &iMoveAnimation::playOnEnable)
        .field("onAnimationEnd", &iMoveAnimation::onAnimationEnd)
        .method("Play", &iMoveAnimation::Play)
        .method("SetDefault", &iMoveAnimation::SetDefault);
    // originalPosition is listed, but Awake overwrites it from the layout whenever the object has
    // a rectangle.
    reg.add<iRectAnimation>("iRectAnimation")
        .field("slideFrom", &iRectAnimation::slideFrom)
        .field("actWhenEnabled", &iRectAnimation::actWhenEnabled)
        .field("playSound", &iRectAnimation::playSound)
        .field("getRect", &iRectAnimation::getRect)
        .field("originalPosition", &iRectAnimation::originalPosition)
        .field("actNow", &iRectAnimation::actNow)
        .field("endedAnimation", &iRectAnimation::endedAnimation)
        .field("playWhenThisEnds", &iRectAnimation::playWhenThisEnds)
        .field("slidingAudioSource", &iRectAnimation::slidingAudioSource)
        .method("Animate", &iRectAnimation::Animate);
    // GetNumber has to be called before Count, or the number heads for the originalValue it was
    // loaded with.
    reg.add<iCountAnimation>("iCountAnimation")
        .field("text", &iCountAnimation::text)
        .field("originalValue", &iCountAnimation::originalValue)
        .field("targetValue", &iCountAnimation::targetValue)
        .field("actNow", &iCountAnimation::actNow)
        .field("endedAnimation", &iCountAnimation::endedAnimation)
        .field("countingAudioSource", &iCountAnimation::countingAudioSource)
        .method("GetNumber", &iCountAnimation::GetNumber)
        .method("Count", &iCountAnimation::Count);
    reg.add<iButton>("iButton")
        .field("OnImage", &iButton::OnImage)
        .field("OffImage", &iButton::OffImage)
        .field("state", &iButton::state)
        .method("SetOnState", &iButton::SetOnState)
        .method("SetOffState", &iButton::SetOffState);
    reg.add<iBlink>("iBlink").field("blinkType", &iBlink::blinkType).field("image", &iBlink::image);
}

}  // namespace ts
