#pragma once
// What one frame shows, as plain data. The game fills a RenderList from its scene each frame and
// hands it to Renderer::render; the renderer keeps no scene of its own, so nothing here outlives the
// frame except the ids of meshes, textures and fonts it created.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/render/particles.h"
#include "platform/ui/font.h"

namespace ts::gfx {

// Ids are handed out by the Renderer; 0 means "none".
using MeshId = std::uint32_t;
using TextureId = std::uint32_t;
using FontId = std::uint32_t;

struct Camera {
    glm::vec3 position{0, 5, -10};
    glm::vec3 target{0, 0, 0};
    glm::vec3 up{0, 1, 0};
    float fovYDegrees = 60;
    float nearPlane = 0.1f, farPlane = 500;
};

struct Material {
    TextureId texture = 0;        // main texture (sRGB), multiplied by colour
    glm::vec4 colour{1};          // sRGB; alpha counts only for a translucent item
    glm::vec2 uvScale{1};         // tiling, e.g. ground textures
    bool emission = false;        // the emission keyword: adds emissionColour unlit (lamps, screens)
    glm::vec3 emissionColour{0};  // sRGB
};

struct DrawItem {
    MeshId mesh = 0;
    glm::mat4 transform{1};
    Material material;
    bool castsShadow = true;
    // Blended over the opaque frame with the material's alpha, depth-tested but writing no depth;
    // it casts no shadow and no other camera view shows it.
    bool translucent = false;
};

struct DirectionalLight {
    glm::vec3 direction{-0.4f, -1.0f, -0.3f};  // the way the light travels
    glm::vec3 colour{1.0f, 0.96f, 0.9f};       // sRGB
    float intensity = 1.0f;
    glm::vec3 ambientSky{0.62f, 0.7f, 0.82f};     // hemisphere ambient from above, sRGB
    glm::vec3 ambientGround{0.42f, 0.4f, 0.37f};  // and from below
    float ambientIntensity = 0.55f;
    bool shadows = true;
    float shadowDistance = 40;  // metres around the camera target that receive shadows
};

enum class SkyKind {
    Gradient,  // three colours from zenith to nadir
    Day,       // gradient with a sun glow and soft procedural clouds
    Night,     // dark gradient, stars and a moon
};

// A lamp: lights what is near it, fading smoothly to nothing at `range`; it casts no shadows. Like
// the sun it is worked out per vertex.
struct PointLight {
    glm::vec3 position{0};
    glm::vec3 colour{1};  // sRGB
    float intensity = 1;
    float range = 12;  // metres
};
// The most lamps a frame lights with; the quality in force may use fewer (QualitySettings::lamps).
inline constexpr int kMaxPointLights = 8;

enum class ColliderShape { Box, Sphere, Capsule, Wheel, Mesh, Path };

// A collider's true shape in the world, drawn as wires over the frame by the collider view.
struct ColliderOverlay {
    ColliderShape shape = ColliderShape::Box;
    glm::vec3 centre{0};
    glm::quat rotation{1, 0, 0, 0};
    // Box: full extents. Sphere: radius in x. Capsule: radius x, height y end to end along its Y.
    // Wheel: radius x, axle along its X. Mesh, Path: unused.
    glm::vec3 size{1};
    bool trigger = false;
    std::vector<glm::vec3> triangles;  // Mesh: world corners, three a triangle. Path: a line through them
    glm::vec4 colour{0};               // alpha 0: the collider view's colour for its kind
};

// A flat mark over the 3D frame (the guidance lines on the ground): triangles in the world, three
// corners a triangle, in one colour, hidden where something drawn stands in front of it.
struct GroundMark {
    glm::vec4 colour{1.0f};  // sRGB, alpha blended
    std::vector<glm::vec3> triangles;
};

struct Sky {
    SkyKind kind = SkyKind::Day;
    glm::vec3 zenith{0.28f, 0.55f, 0.92f};   // sRGB
    glm::vec3 horizon{0.78f, 0.88f, 0.97f};  // sRGB
    glm::vec3 ground{0.55f, 0.58f, 0.6f};    // below the horizon, sRGB
    float cloudCover = 0.35f;                // Day: 0 clear .. 1 overcast
};

struct Fog {
    bool enabled = true;
    glm::vec3 colour{0.78f, 0.86f, 0.95f};  // sRGB; usually the sky's horizon
    float start = 40, end = 220;            // metres, linear
};

// Camera-facing quad in the world (signs, markers, coin glints).
struct WorldSprite {
    glm::vec3 position{0};
    glm::vec2 size{1};
    glm::vec4 tint{1};
    TextureId texture = 0;  // 0: a soft round dot
    bool additive = false;
};

// A view of particles owned by the caller; it must stay valid until render() returns.
struct ParticleDraw {
    ParticleLook look = ParticleLook::RainStreak;
    std::span<const Particle> particles;
};

enum class FillMethod { Horizontal, Vertical, Radial360 };

// UI quads are parallelograms: `position` is the top-left corner, the top edge runs size.x pixels
// along `axisX` and the left edge size.y pixels along `axisY`. Upright quads keep the default axes;
// a rotated element turns both, and its corner radius and fill stay in its own frame.
struct UiRect {
    glm::vec2 position{0};  // top-left, window pixels
    glm::vec2 size{0};
    glm::vec2 axisX{1, 0}, axisY{0, 1};
    glm::vec4 colour{1};  // sRGB with alpha
    float cornerRadius = 0;
    TextureId texture = 0;
    glm::vec4 uv{0, 0, 1, 1};  // u0, v0, u1, v1 of the texture (sprite in a sheet)
    float fill = 1;            // 0..1 of the rect shown, cut by fillMethod
    FillMethod fillMethod = FillMethod::Horizontal;
    bool fillFromEnd = false;  // right / top / anticlockwise instead of left / bottom / clockwise
};

struct UiText {
    std::string text;  // UTF-8
    glm::vec2 position{0};
    glm::vec2 size{0};                   // the box the text is laid out and wrapped in
    glm::vec2 axisX{1, 0}, axisY{0, 1};  // as UiRect's: the box's edges turn with its element
    FontId font = 0;
    float pixelSize = 32;
    glm::vec4 colour{1};
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wrap = true;
    float lineSpacing = 1;
};

using UiItem = std::variant<UiRect, UiText>;

// Where a point of a UI quad's own frame (pixels from its top-left corner) lands in the window.
inline glm::vec2 uiPoint(glm::vec2 origin, glm::vec2 axisX, glm::vec2 axisY, glm::vec2 local) {
    return origin + axisX * local.x + axisY * local.y;
}
// Top-left, top-right, bottom-right, bottom-left, in window pixels.
inline std::array<glm::vec2, 4> corners(const UiRect& r) {
    return {r.position, uiPoint(r.position, r.axisX, r.axisY, {r.size.x, 0}),
            uiPoint(r.position, r.axisX, r.axisY, r.size),
            uiPoint(r.position, r.axisX, r.axisY, {0, r.size.y})};
}

// A second camera drawn before the frame into a texture that UI rects then show (the rear view). It
// sees the frame's items, sun, sky and fog and samples the frame's shadow map; it draws no sprites
// or particles. The texture's rows run bottom-up, so a rect shows it upright with v from 1 to 0.
struct CameraView {
    Camera camera;
    int width = 0, height = 0;  // pixels
    TextureId target = 0;       // a Renderer::viewTarget
};

struct RenderList {
    Camera camera;
    DirectionalLight sun;
    Sky sky;
    Fog fog;
    std::vector<DrawItem> items;
    std::vector<PointLight> lights;  // nearest the camera target first, at most kMaxPointLights
    std::vector<WorldSprite> sprites;
    std::vector<ParticleDraw> particles;
    std::vector<CameraView> views;           // drawn first, each into its own target
    std::vector<UiItem> ui;                  // drawn over the 3D frame in this order
    std::vector<ColliderOverlay> colliders;  // the collider view, over the 3D frame and under the UI
    std::vector<GroundMark> marks;           // ground marks, drawn after the collider view

    // Back to an empty list that keeps its storage, so a list filled every frame stops allocating
    // once it has seen its largest frame.
    void clear() {
        camera = {};
        sun = {};
        sky = {};
        fog = {};
        items.clear();
        lights.clear();
        sprites.clear();
        particles.clear();
        views.clear();
        ui.clear();
        colliders.clear();
        marks.clear();
    }
};

}  // namespace ts::gfx
