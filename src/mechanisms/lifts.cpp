/*
 * Moves platforms at play time and also builds them as scene JSON from a LiftLayout. A car
 * entering a trigger volume makes a lift bind the two HUD buttons, and a press picks the clip that
 * leads one stop on; an elevator's volume plays its rise clip directly. All motion lies in those
 * clips, which ride() computes and liftObjects stores under the names the components later play,
 * so both halves depend on the same name constants. The scene objects and the deck footprints are
 * both placed from deckStart, which keeps them in agreement. Registration ties the component types
 * to the names used in the JSON.
 */
#include "mechanisms/lifts.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "level/game_manager.h"
#include "level/level_manager.h"
#include "platform/animation/animation.h"
#include "platform/physics/bodies.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

// These names join three places: the clips liftObjects writes, the Play calls and the load-time
// checks. A scene that brings its own clips has to use the same spelling.
constexpr const char* kMidToUp = "Vertical Lift Mid to Up";
constexpr const char* kMidToDown = "Vertical Lift Mid to Down";
constexpr const char* kDownToMid = "Vertical Lift Down to Mid";
constexpr const char* kUpToMid = "Vertical Lift Up to Mid";
constexpr const char* kElevatorUp = "Elivator Up";
constexpr const char* kElevatorDown = "Elivator Down";

// Both buttons of the HUD, bound to nothing: what every lift's RemoveControls leaves.
void withdraw(Button* button) {
    if (!button) return;
    button->onClick.RemoveAllListeners();
    button->object().SetActive(false);
}

// The tag is read from the object that holds the collider itself, not from a parent or the body it
// belongs to.
bool isCar(const Collider& c) {
    return c.object().CompareTag("Car");
}

}  // namespace

// ---- the vertical lift ----------------------------------------------------------------------------

void VerticalLift::Start() {
    gameManager = scene().manager<GameManager>();
    liftAnimation = GetComponent<Animation>();
    // Plays through liftAnimation, so it has to come after the lookup; before it, play() would
    // find no player and do nothing.
    SetLiftPosition();
}

void VerticalLift::play(const char* clip) {
    if (Animation* a = liftAnimation.get()) a->Play(clip);
}

// Plays the clip that ends at the current stop and leaves liftPosition alone. Up and Down are both
// approached from Mid, and Mid from Down, so the floor rides into its starting stop; liftObjects
// places it where that clip begins.
void VerticalLift::SetLiftPosition() {
    switch (liftPosition) {
        case LiftPosition::Up:
            play(kMidToUp);
            break;
        case LiftPosition::Down:
            play(kMidToDown);
            break;
        case LiftPosition::Mid:
            play(kDownToMid);
            break;
    }
}

namespace {
UIManager* hudOf(const Ref<GameManager>& gm) {
    return gm ? gm->uiManager.get() : nullptr;
}
}  // namespace

// Takes over the HUD's two shared buttons for this lift. A button is shown only if there is a stop
// in its direction: at Mid both appear, at Up only the down button, at Down only the up button.
void VerticalLift::SetControls() {
    UIManager* ui = hudOf(gameManager);
    if (!ui) return;
    // The listeners hold this reference rather than a bare pointer and ask it at each press, so a
    // press does nothing once it yields null.
    const Ref<VerticalLift> self(this);
    const auto bind = [](Button* button, std::function<void()> press, bool shown) {
        if (!button) return;
        // Drops whatever was bound before, be it another lift or an earlier entry of the same car;
        // otherwise one press would run several listeners.
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener(std::move(press));
        button->object().SetActive(shown);
    };
    bind(
        ui->liftUpButton.get(),
        [self] {
            if (VerticalLift* l = self.get()) l->LiftUp();
        },
        liftPosition != LiftPosition::Up);
    bind(
        ui->liftDownButton.get(),
        [self] {
            if (VerticalLift* l = self.get()) l->LiftDown();
        },
        liftPosition != LiftPosition::Down);
}

void VerticalLift::RemoveControls() {
    UIManager* ui = hudOf(gameManager);
    if (!ui) return;
    withdraw(ui->liftUpButton.get());
    withdraw(ui->liftDownButton.get());
}

// Moves one stop per call: from Down it takes two presses to reach Up. The stop changes as soon as
// the clip starts, so during a ride liftPosition already names the destination. At Up no clip
// plays.
void VerticalLift::LiftUp() {
    if (liftPosition == LiftPosition::Mid) {
        play(kMidToUp);
        liftPosition = LiftPosition::Up;
    } else if (liftPosition == LiftPosition::Down) {
        play(kDownToMid);
        liftPosition = LiftPosition::Mid;
    }
    // Withdrawn after each press, so a second press cannot pick another clip in mid-ride. The next
    // SetControls, as on a car entering the volume, brings the buttons back for the new stop.
    RemoveControls();
}

// The mirror of LiftUp: Up goes to Mid, Mid goes to Down, and at Down only the buttons are
// withdrawn.
void VerticalLift::LiftDown() {
    if (liftPosition == LiftPosition::Mid) {
        play(kMidToDown);
        liftPosition = LiftPosition::Down;
    } else if (liftPosition == LiftPosition::Up) {
        play(kUpToMid);
        liftPosition = LiftPosition::Mid;
    }
    RemoveControls();
}

void LiftTriger::OnTriggerEnter(Collider& other) {
    if (VerticalLift* lift = verticalLift.get(); lift && isCar(other)) lift->SetControls();
}

void LiftTriger::OnTriggerExit(Collider& other) {
    if (VerticalLift* lift = verticalLift.get(); lift && isCar(other)) lift->RemoveControls();
}

// ---- the elevator ---------------------------------------------------------------------------------

void Elivator::ElivatorUp() {
    if (Animation* a = animation.get()) a->Play(kElevatorUp);
}

void Elivator::ElivatorDown() {
    if (Animation* a = animation.get()) a->Play(kElevatorDown);
}

// Needs no button: the car's entry itself starts the rise, which is why liftObjects keeps an
// elevator's volume to the far end of the floor.
void Elivator::OnTriggerEnter(Collider& other) {
    if (isCar(other)) ElivatorUp();
}

// ---- level descriptions -------------------------------------------------------------------------

namespace {

constexpr float kFloorThick = 0.3f;
constexpr float kFloorRise = 0.02f;  // over the ground at a stop of 0, so the two do not flicker
constexpr float kRailHeight = 0.9f;
constexpr float kRailThick = 0.15f;
constexpr float kGap = 0.05f;  // between the platform and the decks
constexpr float kSlab = 0.3f;  // the upper deck's thickness over the lower one
constexpr float kParapet = 0.9f;
constexpr float kParapetThick = 0.2f;
constexpr float kAcceleration = 1.0f;  // m/s², out of a stop and into the next
// Steps per ride; a clip has one key more, since both ends get one.
constexpr int kRideKeys = 32;

// The position is the box's centre and the scale its full extents, so callers add or subtract half
// a height to rest a box on a level or hang it below one.
Json box(const std::string& name, glm::vec3 position, glm::vec3 scale, const char* material,
         bool collider = true) {
    Json components = Json::array();
    if (collider) components.push_back({{"type", "BoxCollider"}});
    components.push_back({{"type", "MeshRenderer"},
                          {"mesh", "Box"},
                          {"materials", Json::array({material})},
                          {"castShadows", true}});
    return {{"name", name},
            {"position", {position.x, position.y, position.z}},
            {"scale", {scale.x, scale.y, scale.z}},
            {"components", components}};
}

// The floor rides from one height to another at `speed`, speeding up and slowing down gently: a
// car on springs sinks into them as the floor pushes it faster.
Json ride(const char* name, float from, float to, float speed) {
    // Two equal heights would give a top speed of 0 and a division by it below; the small minimum
    // prevents that.
    const float distance = std::max(std::abs(to - from), 1e-3f);
    // Time spent speeding up: until `speed` is reached, or until half the way on a short ride. For
    // 3 m at speed 1 the ramp is 1 s, the top speed 1 and the length 2 + (3 - 1) / 1 = 4 s. For
    // 0.25 m the ramp is 0.5 s, the top speed 0.5, and the ride lasts 1 s with no steady part.
    const float ramp = std::min(speed / kAcceleration, std::sqrt(distance / kAcceleration));
    const float top = kAcceleration * ramp;
    const float length = 2.0f * ramp + (distance - top * ramp) / top;
    const auto travelled = [&](float t) {
        // Three pieces that meet at the ramp's ends. In the 3 m ride, 0.125 m is covered after 0.5
        // s, 1.5 m after 2 s, and 2.875 m after 3.5 s, the last counted back from the end.
        if (t < ramp) return 0.5f * kAcceleration * t * t;
        if (t > length - ramp) return distance - 0.5f * kAcceleration * (length - t) * (length - t);
        return 0.5f * top * ramp + top * (t - ramp);
    };
    const float sign = to >= from ? 1.0f : -1.0f;
    Json keys = Json::array();
    for (int i = 0; i <= kRideKeys; ++i) {
        const float t = length * static_cast<float>(i) / kRideKeys;
        // A key is time, x, y, z. The last one takes `to` itself, so neither rounding nor the
        // minimum distance leaves the floor beside its stop.
        keys.push_back({t, 0.0f, i == kRideKeys ? to : from + sign * travelled(t), 0.0f});
    }
    return {{"name", name}, {"tracks", {{{"property", "LocalPosition"}, {"keys", keys}}}}};
}

// Local z of the decks' near edge, measured from the platform's centre: a floor 6.5 long gives
// 3.25 + 0.05 = 3.3.
float deckStart(const LiftLayout& l) {
    return l.size.y * 0.5f + kGap;
}

// Low walls round a deck's top, leaving open the side that meets the platform.
void parapets(Json& kids, const LiftLayout& l, float top, const char* name) {
    const float w = l.deck.x, d = l.deck.y, z0 = deckStart(l);
    const float y = top + kParapet * 0.5f;
    for (float side : {-1.0f, 1.0f}) {
        kids.push_back(box(name, {side * (w - kParapetThick) * 0.5f, y, z0 + d * 0.5f},
                           {kParapetThick, kParapet, d}, "Lift Rail"));
        // Beside the platform the deck's edge is a drop.
        const float inner = l.size.x * 0.5f + kRailThick + 0.1f;
        // The short walls fill the near edge between the platform's rail and the side wall. With a
        // floor 3.4 wide and a deck 10 wide they run from 1.95 to 4.8 on each side; a deck hardly
        // wider than the platform leaves 0.1 or less and gets none.
        const float outer = w * 0.5f - kParapetThick;
        if (outer - inner > 0.1f)
            kids.push_back(box(name, {side * (inner + outer) * 0.5f, y, z0 + kParapetThick * 0.5f},
                               {outer - inner, kParapet, kParapetThick}, "Lift Rail"));
    }
    kids.push_back(
        box(name, {0.0f, y, z0 + d - kParapetThick * 0.5f}, {w, kParapet, kParapetThick}, "Lift Rail"));
}

}  // namespace

// Turns the point into the deck's own axes and compares with half the size, edges included. At
// heading 90 forward is +x, so on a 10 by 12 deck a point 5.5 along x from the centre is inside,
// and one 5.5 along z is not. Height plays no part: a lift's two decks hold the same points.
bool LiftDeck::holds(glm::vec2 point) const {
    const float h = glm::radians(heading);
    const glm::vec2 forward(std::sin(h), std::cos(h)), right(std::cos(h), -std::sin(h));
    const glm::vec2 d = point - centre;
    return std::abs(glm::dot(d, right)) <= size.x * 0.5f && std::abs(glm::dot(d, forward)) <= size.y * 0.5f;
}

// Works in world x and z, whereas liftObjects leaves the turning to its root object. A lift yields
// the lower deck first and then the upper one, over the same footprint; an elevator yields its top
// deck only.
std::vector<LiftDeck> liftDecks(const LiftLayout& l) {
    const float h = glm::radians(l.at.z);
    const glm::vec2 centre =
        glm::vec2(l.at.x, l.at.y) + glm::vec2(std::sin(h), std::cos(h)) * (deckStart(l) + l.deck.y * 0.5f);
    std::vector<LiftDeck> decks;
    if (!l.elevator) decks.push_back({centre, l.deck, l.at.z, l.heights[1]});
    decks.push_back({centre, l.deck, l.at.z, l.heights[2]});
    return decks;
}

Json liftObjects(const LiftLayout& l) {
    const auto [down, mid, up] = l.heights;
    const float w = l.size.x, len = l.size.y;
    // Where the first clip starts, so that the floor does not jump on the first frame.
    float startHeight = down;
    // Has to match SetLiftPosition: Up and Down start with a clip that leaves Mid, Mid with one
    // that leaves Down. With stops at 0, 3 and 6 and a start of Down, the floor is placed at 3 and
    // rides down. An elevator waits at the bottom.
    if (!l.elevator && l.start != LiftPosition::Mid) startHeight = mid;

    Json clips = Json::array();
    if (l.elevator) {
        clips.push_back(ride(kElevatorUp, down, up, l.speed));
        clips.push_back(ride(kElevatorDown, up, down, l.speed));
    } else {
        clips.push_back(ride(kMidToUp, mid, up, l.speed));
        clips.push_back(ride(kMidToDown, mid, down, l.speed));
        clips.push_back(ride(kDownToMid, down, mid, l.speed));
        clips.push_back(ride(kUpToMid, up, mid, l.speed));
    }
    // Index 2 of a key is the height. Every key gets the same rise as the platform's own position
    // below, or the floor would jump when a clip begins.
    for (Json& c : clips)
        for (Json& k : c["tracks"][0]["keys"]) k[2] = k[2].get<float>() + kFloorRise;

    // A lift's volume covers its floor. An elevator sets off as soon as the car touches its volume,
    // so that is only the floor's far end, which a car's nose reaches once all of it is on.
    const float reach = l.elevator ? std::min(1.0f, len) : len;
    // The centre moves forward by what the length leaves free: for an elevator floor 6.5 long the
    // volume is 1 deep and centred at 2.75, covering 2.25 to 3.25.
    Json volume = {{"type", "BoxCollider"},
                   {"isTrigger", true},
                   {"size", {w, 2.2f, reach}},
                   {"center", {0.0f, 1.1f, (len - reach) * 0.5f}}};
    Json volumeComponents = Json::array({volume});
    // Both kinds refer to the platform's id, because that object carries the Animation and, for a
    // lift, the VerticalLift as well.
    if (l.elevator)
        volumeComponents.push_back({{"type", "Elivator"}, {"animation", l.id}});
    else
        volumeComponents.push_back({{"type", "LiftTriger"}, {"verticalLift", l.id}});

    Json platformKids = Json::array();
    // Drawn only: the platform object has a box collider of the same size and centre. The floor's
    // top lies at the platform's origin, so the clip heights are the heights the wheels stand on.
    platformKids.push_back(
        box("Floor", {0.0f, -kFloorThick * 0.5f, 0.0f}, {w, kFloorThick, len}, "Lift Platform", false));
    for (float side : {-1.0f, 1.0f})
        platformKids.push_back(box("Rail", {side * (w + kRailThick) * 0.5f, kRailHeight * 0.5f, 0.0f},
                                   {kRailThick, kRailHeight, len}, "Lift Rail"));
    platformKids.push_back({{"name", "Volume"}, {"components", volumeComponents}});

    // Kinematic, so the clip sets the height and the car's weight does not push the floor down.
    Json platformComponents = Json::array({
        {{"type", "Rigidbody"}, {"mass", 2000}, {"isKinematic", true}},
        {{"type", "BoxCollider"},
         {"size", {w, kFloorThick, len}},
         {"center", {0.0f, -kFloorThick * 0.5f, 0.0f}}},
        {{"type", "Animation"}, {"clips", clips}, {"animatePhysics", true}},
    });
    if (!l.elevator) {
        // Indexed by the enum's value, so the order has to follow LiftPosition and the spelling
        // the names registered for it.
        static const char* const names[] = {"Up", "Down", "Mid"};
        platformComponents.push_back(
            {{"type", "VerticalLift"}, {"liftPosition", names[static_cast<int>(l.start)]}});
    }

    Json kids = Json::array();
    kids.push_back({{"name", "Platform"},
                    {"id", l.id},
                    {"position", {0.0f, startHeight + kFloorRise, 0.0f}},
                    {"components", platformComponents},
                    {"children", platformKids}});

    // The decks ahead: for a lift, a storey at the middle stop under a roof at the top one; for
    // an elevator, one block up to its top.
    const float z0 = deckStart(l), d = l.deck.y, dw = l.deck.x;
    const float zc = z0 + d * 0.5f;
    // The lower block stands on the ground and its top is this height; the box is centred at half
    // of it.
    const float lower = l.elevator ? up : mid;
    kids.push_back(
        box(l.elevator ? "Deck" : "Lower Deck", {0.0f, lower * 0.5f, zc}, {dw, lower, d}, "Lift Deck"));
    parapets(kids, l, lower, "Parapet");
    if (!l.elevator) {
        kids.push_back(box("Upper Deck", {0.0f, up - kSlab * 0.5f, zc}, {dw, kSlab, d}, "Lift Deck"));
        // Fills the space between the lower deck's top and the slab's underside: stops at 3 and 6
        // give 6 - 0.3 - 3 = 2.7, centred at 4.35. The top stop has to be more than kSlab above
        // the middle one for a pillar to have any height.
        const float pillar = up - kSlab - mid;
        for (float side : {-1.0f, 1.0f})
            for (float z : {z0 + 0.25f, z0 + d - 0.25f})
                kids.push_back(box("Pillar", {side * (dw * 0.5f - 0.25f), mid + pillar * 0.5f, z},
                                   {0.4f, pillar, 0.4f}, "Lift Deck"));
        parapets(kids, l, up, "Parapet");
    }
    // The root stays at height 0 and carries the heading, so the children are laid out along local
    // z and their heights are world heights.
    const float h = l.at.z;
    return {{"name", l.elevator ? "Elevator" : "Lift"},
            {"position", {l.at.x, 0.0f, l.at.y}},
            {"rotation", {0.0f, h, 0.0f}},
            {"children", kids}};
}

// ---- registration -------------------------------------------------------------------------------

namespace {

// A volume hears the contacts of a trigger on its own object, or below it on one rigid body.
bool hasTrigger(const Component& c) {
    for (const Collider* col : c.object().GetComponentsInChildren<Collider>(true))
        if (col->isTrigger) return true;
    return false;
}

// Reports a failed check under the given field, or without one for null. The path is cleared
// afterwards so that a later error is not filed under this field.
void require(LoadContext& ctx, bool ok, const char* field, const std::string& what) {
    if (ok) return;
    if (field) ctx.fieldPath = {field};
    ctx.error(what);
    ctx.fieldPath.clear();
}

// A null player is passed over, since the caller has already reported it; each absent clip gets
// its own error.
void requireClips(LoadContext& ctx, const Animation* a, const char* field,
                  std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (a && !a->findClip(n)) require(ctx, false, field, std::string("has no clip \"") + n + "\"");
}

}  // namespace

void registerLiftComponents() {
    // The type and field names below are the ones liftObjects writes, so a rename has to be made
    // on both sides.
    auto& reg = ComponentRegistry::global();
    reg.enumeration<LiftPosition>(
        "LiftPosition", {{"Up", LiftPosition::Up}, {"Down", LiftPosition::Down}, {"Mid", LiftPosition::Mid}});
    reg.add<VerticalLift>("VerticalLift")
        .validate([](VerticalLift& l, LoadContext& ctx) {
            // Its three stops are the clips of its own animation player.
            const Animation* a = l.GetComponent<Animation>();
            require(ctx, a != nullptr, nullptr, "needs an Animation on its object with the four lift clips");
            requireClips(ctx, a, nullptr, {kMidToUp, kMidToDown, kDownToMid, kUpToMid});
        })
        .field("liftPosition", &VerticalLift::liftPosition)
        .method("SetLiftPosition", &VerticalLift::SetLiftPosition)
        .method("SetControls", &VerticalLift::SetControls)
        .method("RemoveControls", &VerticalLift::RemoveControls)
        .method("LiftUp", &VerticalLift::LiftUp)
        .method("LiftDown", &VerticalLift::LiftDown);
    reg.add<LiftTriger>("LiftTriger")
        .validate([](LiftTriger& t, LoadContext& ctx) {
            require(ctx, static_cast<bool>(t.verticalLift), "verticalLift", "is required");
            require(ctx, hasTrigger(t), nullptr, "needs a trigger collider on its object");
        })
        .field("verticalLift", &LiftTriger::verticalLift);
    reg.add<Elivator>("Elivator")
        .validate([](Elivator& e, LoadContext& ctx) {
            require(ctx, static_cast<bool>(e.animation), "animation", "is required");
            // Only the rise is required, as it is the clip the volume plays.
            requireClips(ctx, e.animation.get(), "animation", {kElevatorUp});
            require(ctx, hasTrigger(e), nullptr, "needs a trigger collider on its object");
        })
        .field("animation", &Elivator::animation)
        .method("ElivatorUp", &Elivator::ElivatorUp)
        .method("ElivatorDown", &Elivator::ElivatorDown);
}

}  // namespace ts
