/*
 * Flattens a scene's components into the plain lists of a gfx::RenderList, which the renderer
 * draws without knowing the scene. Both builders clear the list and run the same passes in a fixed
 * order: environment settles the sky kind that lamps tests, and camera sets the target that lamps
 * sorts by. The flag `everything` turns the world and ui passes into a warm-up, where hidden
 * components are listed too, collapsed to no area. Meshes, textures, fonts and view targets are
 * asked for through RenderResources, so the list carries ids. Collider overlays are appended on
 * their own to a list already built, since building one clears it.
 */
#include "platform/render/scene_view.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/bodies.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/render/camera.h"
#include "platform/render/drawables.h"
#include "platform/render/mesh.h"
#include "platform/render/rear_view.h"
#include "platform/render/vehicle_model.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

glm::vec3 rgb(const Color& c) {
    return glm::vec3(c);
}

// The meaning of params depends on the kind: a rounded box reads x, y, z as its size and w as its
// fourth argument, a capsule and a wheel read x and y, and the other plain shapes ignore it. A
// kind not handled here, or a vehicle part with no model to shape it, becomes a unit-style box
// rather than nothing.
gfx::MeshShape shapeOf(const MeshRenderer& m) {
    switch (m.mesh) {
        case MeshKind::Box:
            return gfx::MeshShape::box();
        case MeshKind::RoundedBox:
            return gfx::MeshShape::roundedBox(glm::vec3(m.params), m.params.w);
        case MeshKind::Sphere:
            return gfx::MeshShape::sphere();
        case MeshKind::Cylinder:
            return gfx::MeshShape::cylinder();
        case MeshKind::Capsule:
            return gfx::MeshShape::capsule(m.params.x, m.params.y);
        case MeshKind::Plane:
            return gfx::MeshShape::plane();
        case MeshKind::Wheel:
            // z is optional for a wheel: 0 or less takes 0.62.
            return gfx::MeshShape::wheel(m.params.x, m.params.y, m.params.z > 0 ? m.params.z : 0.62f);
        case MeshKind::VehicleBody:
        case MeshKind::VehicleGlass:
        case MeshKind::VehicleTrim:
        case MeshKind::VehicleLamps:
        case MeshKind::VehicleTailLamps:
            // A VehicleModel on the part or above it comes first; shapedBy is consulted when the
            // hierarchy has none. The cast gives null for an empty reference or another type, and
            // the part then falls through to the box.
            if (const auto* v = m.object().GetComponentInParent<VehicleModel>()) return v->partShape(m.mesh);
            if (const auto* v = dynamic_cast<const VehicleModel*>(m.shapedBy.get()))
                return v->partShape(m.mesh);
            break;
    }
    return gfx::MeshShape::box();
}

// The target is a point just ahead of the camera, not something it looks at. Besides the direction
// it gives the view, it is the point that lamps measures distances from.
void view(const Camera& c, gfx::Camera& out) {
    const SceneObject& o = c.object();
    out.position = o.position();
    out.target = o.position() + o.forward();
    out.up = o.up();
    out.fovYDegrees = c.fieldOfView;
    out.nearPlane = c.nearClip;
    out.farPlane = c.farClip;
}

// With no current camera, out.camera stays as the caller left it.
void camera(Scene& scene, gfx::RenderList& out) {
    if (Camera* c = Camera::current(scene)) view(*c, out.camera);
}

constexpr float kMoonlight = 0.2f;     // of the scene's sun
constexpr float kNightAmbient = 0.5f;  // of its ambient light

void environment(Scene& scene, gfx::RenderList& out) {
    // The first active light becomes the sun and the break ignores the others, so the order of
    // findComponents decides between two of them. With none active, out.sun keeps its earlier
    // values.
    for (Light* l : scene.findComponents<Light>()) {
        if (!l->isActiveAndEnabled()) continue;
        out.sun.direction = l->object().forward();
        out.sun.colour = rgb(l->color);
        out.sun.intensity = l->intensity;
        out.sun.ambientSky = rgb(l->ambientSky);
        out.sun.ambientGround = rgb(l->ambientGround);
        out.sun.ambientIntensity = l->ambientIntensity;
        // Both must agree: the light asks for shadows and the quality level allows them.
        out.sun.shadows = l->shadows && qualityDrawsShadows(qualityLevel());
        out.sun.shadowDistance = 40.0f;
        break;
    }
    if (Environment* e = Environment::current(scene)) {
        // The cast goes by number, so the scene's sky kinds and gfx::SkyKind must keep matching
        // values. A kind added to one alone would select the wrong sky.
        out.sky.kind = static_cast<gfx::SkyKind>(e->sky);
        out.sky.zenith = rgb(e->zenith);
        out.sky.horizon = rgb(e->horizon);
        out.sky.ground = rgb(e->ground);
        out.sky.cloudCover = e->cloudCover;
        // A skybox material overrides the sky: its texture name picks the kind, its colour the
        // zenith and its emission colour the horizon.
        if (const Material* m = e->skybox.get()) {
            // Names other than "night" and "day", the empty one included, give the gradient. The
            // ground colour and cloud cover still come from the Environment.
            out.sky.kind = m->mainTexture == "night" ? gfx::SkyKind::Night
                           : m->mainTexture == "day" ? gfx::SkyKind::Day
                                                     : gfx::SkyKind::Gradient;
            out.sky.zenith = rgb(m->color);
            out.sky.horizon = rgb(m->emissionColor);
        }
        out.fog.enabled = e->fog;
        out.fog.colour = rgb(e->fogColor);
        out.fog.start = e->fogStart;
        out.fog.end = e->fogEnd;
    }
    // Under a night sky the sun is the moon: a faint, cool light, so the lamps light the street.
    if (out.sky.kind == gfx::SkyKind::Night) {
        // This has to follow the skybox override, which can turn the sky to night or away from it.
        // A sun of intensity 1.5 is left with 0.3, and an ambient intensity of 1 with 0.5.
        out.sun.intensity *= kMoonlight;
        out.sun.colour *= glm::vec3(0.75f, 0.82f, 1.0f);
        out.sun.ambientIntensity *= kNightAmbient;
    }
}

// The lamps that shine now, nearest the camera target first. The warm-up lists the same ones: the
// lamp-lit shaders are then built before the first night frame needs them.
void lamps(Scene& scene, gfx::RenderList& out) {
    // Read from the list and not from the Environment, so a night sky chosen by a skybox material
    // lights the nightOnly lamps too.
    const bool night = out.sky.kind == gfx::SkyKind::Night;
    for (LampLight* l : scene.findComponents<LampLight>()) {
        if (!l->isActiveAndEnabled() || (l->nightOnly && !night) || l->intensity <= 0.0f || l->range <= 0.0f)
            continue;
        out.lights.push_back({l->object().position(), rgb(l->color), l->intensity, l->range});
    }
    const glm::vec3 target = out.camera.target;
    // Squared distances sort in the same order as distances and need no square root.
    auto nearer = [&](const gfx::PointLight& a, const gfx::PointLight& b) {
        const glm::vec3 da = a.position - target, db = b.position - target;
        return glm::dot(da, da) < glm::dot(db, db);
    };
    // When there are fewer lamps than kMaxPointLights, keep is their number: the whole list is
    // sorted and the resize drops none. Otherwise just the first keep places are put in order and
    // the rest is cut off.
    const auto keep = std::min<std::ptrdiff_t>(std::ssize(out.lights), gfx::kMaxPointLights);
    std::partial_sort(out.lights.begin(), out.lights.begin() + keep, out.lights.end(), nearer);
    out.lights.resize(static_cast<std::size_t>(keep));
}

// A warm-up draws what is hidden once for each way it is drawn, shrunk to nothing: the driver sets up
// the same state for it, but it covers no pixel (nor shadow map texel) and takes no memory to bin.
constexpr glm::mat4 kNowhere(0.0f);

// `everything`: hidden objects too, for a warm-up list.
void world(Scene& scene, RenderResources& res, gfx::RenderList& out, bool everything) {
    // The kinds of hidden item already listed, by mesh, texture and shadow casting. Visible items
    // are not checked against it, since each must be drawn.
    std::vector<std::tuple<gfx::MeshId, gfx::TextureId, bool>> hiddenKinds;
    for (MeshRenderer* m : scene.findComponents<MeshRenderer>(everything)) {
        const bool hidden = !m->isActiveAndEnabled();
        if (hidden && !everything) continue;
        gfx::DrawItem item;
        // A hidden object asks for its mesh and texture as well, so a warm-up requests them before
        // the object is first shown.
        item.mesh = res.mesh(shapeOf(*m));
        item.transform = hidden ? kNowhere : m->object().localToWorld();
        // Only the first material slot is used. An empty list or an empty first slot leaves the
        // item with the default material.
        if (!m->materials.empty() && m->materials[0]) {
            const Material& mat = *m->materials[0];
            item.material.colour = mat.color;
            item.material.texture = mat.mainTexture.empty() ? 0 : res.texture(mat.mainTexture);
            item.material.emission = mat.emission;
            item.material.emissionColour = rgb(mat.emissionColor);
        }
        item.material.uvScale = m->uvScale;
        item.castsShadow = m->castShadows;
        // An alpha below 1 replaces the alpha of the material colour and stops the shadow: 0.4
        // gives 0.4, and -0.5 gives 0. At 1 or more the material's own alpha stays and the item is
        // not marked translucent.
        if (m->alpha < 1.0f) {
            item.translucent = true;
            item.castsShadow = false;
            item.material.colour.a = std::max(m->alpha, 0.0f);
        }
        if (hidden) {
            const auto kind = std::tuple(item.mesh, item.material.texture, item.castsShadow);
            // Fifty hidden crates with one mesh, texture and shadow setting add a single item; the
            // other forty-nine stop here.
            if (std::find(hiddenKinds.begin(), hiddenKinds.end(), kind) != hiddenKinds.end()) continue;
            hiddenKinds.push_back(kind);
        }
        out.items.push_back(item);
    }
    for (SpriteRenderer* s : scene.findComponents<SpriteRenderer>(everything)) {
        const bool hidden = !s->isActiveAndEnabled();
        if (hidden && !everything) continue;
        out.sprites.push_back({s->object().position(), hidden ? glm::vec2(0.0f) : s->size, s->color,
                               s->sprite.empty() ? 0u : res.texture(s->sprite), s->additive});
    }
    for (GroundMarks* g : scene.findComponents<GroundMarks>(everything)) {
        // A scene without GroundMarks does not enter the loop, so its warm-up lists no mark.
        if (everything) {
            // One mark that covers nothing builds the program the marks draw with.
            out.marks.push_back({glm::vec4(0.0f), {glm::vec3(0.0f), glm::vec3(0.0f), glm::vec3(0.0f)}});
            break;
        }
        if (g->isActiveAndEnabled())
            for (const gfx::GroundMark& m : g->marks()) out.marks.push_back(m);
    }
    if (everything) {
        // Particles draw as untextured sprites, blended (weather) or added (sparks); any effect may
        // start later, so both stand in for them.
        out.sprites.push_back({glm::vec3(0.0f), glm::vec2(0.0f), Color(1.0f), 0u, false});
        out.sprites.push_back({glm::vec3(0.0f), glm::vec2(0.0f), Color(1.0f), 0u, true});
        // A warm-up leaves here, so the scene's particle systems are neither caught up nor listed
        // by it.
        return;
    }
    for (ParticleSystem* p : scene.findComponents<ParticleSystem>()) {
        if (!p->isActiveAndEnabled() || !p->emitter()) continue;
        // Must run before particles() is read, so that the list gets the state it leaves behind.
        p->catchUp();
        out.particles.push_back({p->emitter()->settings().look, p->emitter()->particles()});
    }
}

// Relies on TextAnchor numbering its values row by row, left to right in threes, from the top.
// Value 5 has remainder 2, so it is at the right; vAlignOf divides it to 1, the middle row.
HAlign hAlignOf(TextAnchor a) {
    switch (static_cast<int>(a) % 3) {
        case 0:
            return HAlign::Left;
        case 1:
            return HAlign::Center;
        default:
            return HAlign::Right;
    }
}
// Takes the row from the same numbering: 7 / 3 is 2, the bottom row, and its remainder 1 is the
// centre column. Reordering TextAnchor breaks both functions.
VAlign vAlignOf(TextAnchor a) {
    switch (static_cast<int>(a) / 3) {
        case 0:
            return VAlign::Top;
        case 1:
            return VAlign::Middle;
        default:
            return VAlign::Bottom;
    }
}

// The tint a control puts on its graphic: the control on the same object, or the one naming it.
Color tintOf(const Graphic& g) {
    // A control that names no target graphic tints the graphics on its object; one that names
    // another graphic is passed over. The first match wins, and white leaves the colour unchanged
    // when there is none.
    for (Selectable* s : g.object().GetComponents<Selectable>())
        if (!s->targetGraphic || s->targetGraphic.get() == &g) return s->tint();
    return Color(1.0f);
}

// An element's rect in window pixels as the layout places (and hit-tests) it: its top-left corner,
// the directions of its top and left edges and their lengths.
struct PixelFrame {
    glm::vec2 origin, axisX{1, 0}, axisY{0, 1}, size;
};

// The shortcut is for elements that are neither turned, skewed nor mirrored, as their matrix has
// zeros off the diagonal and positive scales. The rest have their corners carried through
// toCanvas, and axes and lengths are measured between the resulting pixels.
PixelFrame pixelFrame(const UiElementPlacement& p, glm::vec2 screen) {
    const glm::mat3& m = p.toCanvas;
    // Upright elements keep the layout's own bounds, to the bit.
    if (m[0].y == 0.0f && m[1].x == 0.0f && m[0].x > 0.0f && m[1].y > 0.0f)
        return {p.screenRect.min, {1, 0}, {0, 1}, p.screenRect.size()};
    // With a scale of 2 on a screen 1080 high, the canvas point (100, 500) lands on pixel (200,
    // 80).
    auto pixel = [&](glm::vec2 local) {
        const glm::vec2 c(m * glm::vec3(local, 1.0f));
        return glm::vec2(c.x * p.scale, screen.y - c.y * p.scale);  // canvas y runs up
    };
    const Rect& l = p.localRect;
    PixelFrame f;
    // Local y runs up as well, so the top-left corner is min.x with max.y; l.max is the top right
    // and l.min the bottom left. A 100 by 40 element turned a quarter anticlockwise at scale 1
    // keeps the size (100, 40), with axisX (0, -1) and axisY (1, 0).
    f.origin = pixel({l.min.x, l.max.y});
    const glm::vec2 top = pixel(l.max) - f.origin, left = pixel(l.min) - f.origin;
    f.size = {glm::length(top), glm::length(left)};
    // An edge of no length keeps its default axis, as dividing by zero would put NaN into the
    // rect.
    if (f.size.x > 0.0f) f.axisX = top / f.size.x;
    if (f.size.y > 0.0f) f.axisY = left / f.size.y;
    return f;
}

// A hidden element in a warm-up list: drawn to nothing where it would be (see kNowhere).
PixelFrame collapsed(PixelFrame f) {
    // Origin and size are kept. With both axes zero, any step along them ends at the origin.
    f.axisX = f.axisY = glm::vec2(0.0f);
    return f;
}

gfx::UiRect rectAt(const PixelFrame& f) {
    gfx::UiRect r;
    r.position = f.origin;
    r.size = f.size;
    r.axisX = f.axisX;
    r.axisY = f.axisY;
    return r;
}

// The view a camera image shows, drawn once a frame whichever image asks first, at that image's
// pixel size; nothing when there is no renderer to draw it.
gfx::TextureId cameraView(const Camera& cam, glm::vec2 size, RenderResources& res, gfx::RenderList& out,
                          std::vector<const Camera*>& drawn) {
    // drawn[i] is the camera of out.views[i]. The two grow together at the end of this function,
    // which holds only while out.views starts empty and nothing else adds to it.
    for (std::size_t i = 0; i < drawn.size(); ++i)
        if (drawn[i] == &cam) return out.views[i].target;
    // An image under one pixel gets no view, and its camera is not recorded, so a larger image of
    // the same camera can still make one.
    if (size.x < 1.0f || size.y < 1.0f) return 0;
    // The slot is the number of views so far, so the cameras of one frame get slots 0, 1, 2 and so
    // on.
    const gfx::TextureId target = res.viewTarget(static_cast<int>(out.views.size()));
    if (!target) return 0;
    // One factor serves both sides, which keeps the aspect ratio: an image twice as wide as
    // kCameraImageMaxWidth gets 0.5, and half its height too. Smaller images are not enlarged.
    const float shrink = std::min(1.0f, static_cast<float>(kCameraImageMaxWidth) / size.x);
    gfx::CameraView v;
    view(cam, v.camera);
    // A thin image can round to 0 after shrinking, for example a height of 1 times 0.25, so each
    // side is held at 1 or more.
    v.width = std::max(1, static_cast<int>(std::lround(size.x * shrink)));
    v.height = std::max(1, static_cast<int>(std::lround(size.y * shrink)));
    v.target = target;
    out.views.push_back(v);
    drawn.push_back(&cam);
    return target;
}

// Entries follow the order of the layout, and within one object the image comes first, then the
// camera image, then the text.
void ui(Scene& scene, glm::vec2 screen, RenderResources& res, gfx::RenderList& out, bool everything) {
    UiSystem& system = scene.system<UiSystem>();
    const double now = time().unscaledTime;
    std::vector<const Camera*> viewed;
    // Also the null test for the component lookups below, so what passes can be dereferenced.
    auto wanted = [everything](const Component* c) { return c && (everything || c->isActiveAndEnabled()); };
    for (const UiElementPlacement& p : system.layout(screen, everything)) {
        SceneObject& o = *p.object;
        const PixelFrame shownFrame = pixelFrame(p, screen);
        auto frameOf = [&](const Component& c) {
            // Outside a warm-up, wanted has already turned inactive components away, so only a
            // warm-up reaches the collapsed frame.
            return c.isActiveAndEnabled() ? shownFrame : collapsed(shownFrame);
        };
        if (auto* img = o.GetComponent<Image>(); wanted(img)) {
            const Color c = img->color * tintOf(*img);
            // Tested after the tint, so a control that fades its graphic to alpha 0 removes the
            // entry. A warm-up keeps it.
            if (c.a > 0.0f || everything) {
                gfx::UiRect r = rectAt(frameOf(*img));
                r.colour = c;
                // Radii and font sizes are in canvas units; p.scale turns them into pixels, as it
                // does for the corners.
                r.cornerRadius = img->cornerRadius * p.scale;
                r.texture = img->sprite.empty() ? 0 : res.texture(img->sprite);
                if (img->type == ImageType::Filled) {
                    r.fill = std::clamp(img->fillAmount, 0.0f, 1.0f);
                    r.fillMethod = img->fillMethod == FillMethod::Horizontal ? gfx::FillMethod::Horizontal
                                   : img->fillMethod == FillMethod::Vertical ? gfx::FillMethod::Vertical
                                                                             : gfx::FillMethod::Radial360;
                    r.fillFromEnd = img->fillOrigin == 1;
                }
                out.ui.emplace_back(r);
            }
        }
        if (auto* ci = o.GetComponent<CameraImage>(); wanted(ci)) {
            const Camera* cam = ci->camera.get();
            const Color c = ci->color * tintOf(*ci);
            // The camera shown must be active too, not just the image; in a warm-up it need only
            // exist.
            if (wanted(cam) && (c.a > 0.0f || everything)) {
                // Uses shownFrame, as the view needs the real pixel size even when the image
                // itself is collapsed. A result of 0 leaves the image out.
                if (gfx::TextureId t = cameraView(*cam, shownFrame.size, res, out, viewed)) {
                    gfx::UiRect r = rectAt(frameOf(*ci));
                    r.colour = c;
                    r.cornerRadius = ci->cornerRadius * p.scale;
                    r.texture = t;
                    // Mirroring swaps the two u values, x and z. In both cases v goes from 1 to 0,
                    // because the rows of a GL texture start at the bottom.
                    r.uv = ci->mirrored ? glm::vec4(1, 1, 0, 0) : glm::vec4(0, 1, 1, 0);
                    out.ui.emplace_back(r);
                }
            }
        }
        if (auto* text = o.GetComponent<Text>(); wanted(text)) {
            // In a warm-up a single digit stands for any text, so an element that is still empty
            // also asks for its font and size.
            std::string shown = everything ? std::string("0") : text->text;
            // An input field shows its caret in its text, and hides its placeholder once typed in.
            for (InputField* f : scene.findComponents<InputField>()) {
                // Clearing comes before the caret is added, and an emptied string adds no entry
                // below.
                if (f->placeholder.get() == text && !f->text.empty()) shown.clear();
                // The caret shows in the first half of each second: at 12.3 s it is there, at 12.7
                // s it is not.
                if (f->textComponent.get() == text && f->focused() && std::fmod(now, 1.0) < 0.5) shown += "|";
            }
            if (!shown.empty()) {
                gfx::UiText t;
                const PixelFrame frame = frameOf(*text);
                t.text = shown;
                t.position = frame.origin;
                t.size = frame.size;
                t.axisX = frame.axisX;
                t.axisY = frame.axisY;
                t.font = res.font(text->bold);
                t.pixelSize = text->fontSize * p.scale;
                t.colour = text->color;
                t.hAlign = hAlignOf(text->alignment);
                t.vAlign = vAlignOf(text->alignment);
                t.wrap = text->wrap;
                out.ui.emplace_back(std::move(t));
            }
        }
    }
}

}  // namespace

// Clearing comes first because the passes append, and cameraView needs out.views to start empty.
void buildRenderList(Scene& scene, glm::vec2 screen, RenderResources& resources, gfx::RenderList& out) {
    out.clear();
    camera(scene, out);
    environment(scene, out);
    lamps(scene, out);
    world(scene, resources, out, false);
    ui(scene, screen, resources, out, false);
}

// Camera, environment and lamps take no flag, so a warm-up carries the sky and lamps of the moment
// it is built.
void buildWarmUpList(Scene& scene, glm::vec2 screen, RenderResources& resources, gfx::RenderList& out) {
    out.clear();
    camera(scene, out);
    environment(scene, out);
    lamps(scene, out);
    world(scene, resources, out, true);
    ui(scene, screen, resources, out, true);
}

// Shapes as the physics world builds them (bodies.cpp): sizes scaled by the object's lossy scale,
// the centre offset scaled too, then placed at the object's world position and rotation.
std::optional<gfx::ColliderOverlay> colliderOverlay(const Collider& collider) {
    const Collider* c = &collider;
    {
        const SceneObject& o = c->object();
        const glm::vec3 scale = o.lossyScale(), s = glm::abs(scale);
        gfx::ColliderOverlay v;
        v.rotation = o.rotation();
        // The offset uses the signed scale, so a mirrored object moves its centre to the other
        // side, while the sizes below use absolute values.
        v.centre = o.position() + v.rotation * (c->center * scale);
        v.trigger = c->isTrigger;
        if (const auto* box = dynamic_cast<const BoxCollider*>(c)) {
            v.shape = gfx::ColliderShape::Box;
            v.size = glm::abs(box->size * scale);
        } else if (const auto* sphere = dynamic_cast<const SphereCollider*>(c)) {
            v.shape = gfx::ColliderShape::Sphere;
            // A sphere stays a sphere under uneven scale by taking the largest axis: radius 0.5 at
            // scale (1, 3, 2) gives 1.5.
            v.size = glm::vec3(sphere->radius * std::max({s.x, s.y, s.z}));
        } else if (const auto* capsule = dynamic_cast<const CapsuleCollider*>(c)) {
            v.shape = gfx::ColliderShape::Capsule;
            // The height includes the caps, so it cannot go below twice the radius. Radius 0.5 and
            // height 2 at scale (2, 1, 1) give r = 1 and height 2, which is a sphere.
            const float r = capsule->radius * std::max(s.x, s.z);
            v.size = {r, std::max(capsule->height * s.y, 2.0f * r), r};
        } else if (const auto* mesh = dynamic_cast<const MeshCollider*>(c)) {
            v.shape = gfx::ColliderShape::Mesh;
            // Indices are read in threes; one or two left over at the end are ignored.
            for (std::size_t i = 0; i + 2 < mesh->triangles.size(); i += 3) {
                const int t[3] = {mesh->triangles[i], mesh->triangles[i + 1], mesh->triangles[i + 2]};
                // A triangle with an index outside the vertices is dropped whole, before any of
                // them is used. The negative test must precede the cast, which would turn -1 into
                // a huge number.
                if (std::any_of(std::begin(t), std::end(t), [&](int k) {
                        return k < 0 || static_cast<std::size_t>(k) >= mesh->vertices.size();
                    }))
                    continue;
                for (int k : t)
                    v.triangles.push_back(
                        o.position() +
                        v.rotation * ((mesh->vertices[static_cast<std::size_t>(k)] + c->center) * scale));
            }
        } else {
            // Any other kind of collider has no overlay, and addColliderOverlays passes over it.
            return std::nullopt;
        }
        return v;
    }
}

void addColliderOverlays(Scene& scene, gfx::RenderList& out) {
    for (Collider* c : scene.findComponents<Collider>()) {
        if (!c->isActiveAndEnabled()) continue;
        if (auto v = colliderOverlay(*c)) out.colliders.push_back(std::move(*v));
    }
    // Wheels are rays along the suspension, drawn as the tyre at rest.
    for (WheelCollider* w : scene.findComponents<WheelCollider>()) {
        if (!w->isActiveAndEnabled()) continue;
        float radius = w->radius;
        // A wheel without a radius of its own takes the one in its vehicle's tuning. With no
        // VehicleController above it, the value stays as set.
        if (radius <= 0.0f)
            if (const auto* vc = w->object().GetComponentInParent<VehicleController>())
                radius = vc->tuning.wheelRadius;
        gfx::ColliderOverlay v;
        v.shape = gfx::ColliderShape::Wheel;
        v.centre = w->object().position();
        v.rotation = w->object().rotation();
        v.size = glm::vec3(radius);
        out.colliders.push_back(std::move(v));
    }
}

}  // namespace ts
