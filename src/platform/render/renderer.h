#pragma once
// OpenGL 3.3 core renderer that draws one RenderList per frame. Needs a current GL context (see
// Window). Meshes, textures and fonts are created once and referred to by id in the render list.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/mesh.h"
#include "platform/render/render_list.h"

namespace ts {
enum class QualityLevel;  // the game's quality levels, platform/render/drawables.h
}

namespace ts::gfx {

enum class Quality { Low, Medium, High };

struct QualitySettings {
    int shadowMapSize = 2048;     // 0: no shadows
    int shadowTaps = 1;           // bilinear PCF lookups per pixel (each is a 2x2 compare): 1 or 4
    float resolutionScale = 1;    // of the 3D frame; the UI is always drawn at full resolution
    float particleFraction = 1;   // share of weather particles drawn
    bool skyDetail = true;        // clouds, stars
    int lamps = kMaxPointLights;  // the nearest lamps that light a frame, 0 .. kMaxPointLights
};
QualitySettings qualitySettings(Quality quality);
// The preset of one of the game's quality levels (Low for a value outside the list).
QualitySettings qualitySettings(QualityLevel level);

struct FrameStats {
    int drawCalls = 0;
    int instances = 0;  // drawn lit, after culling
    int triangles = 0;
    int shadowCasters = 0;  // drawn into the shadow map, after culling
    int shadowTexels = 0;   // of the shadow map, the rectangle the casters were drawn into
    int culled = 0;         // items outside the view (and, for casters, the shadow's box)
};

// Work done the first time something is drawn, counted since the renderer was made. Each costs a
// frame milliseconds where it happens; `warmUp` does it before a scene's first frame.
struct FirstUses {
    int programs = 0;  // shader programs built
    // Draws in a state not drawn before: program, target format, blending and the kind of texture
    // sampled (format, filtering, wrapping, power-of-two sides). The driver compiles code for each.
    int states = 0;
    int atlases = 0;   // font atlases baked and uploaded
    int textures = 0;  // textures uploaded
    int targets = 0;   // storage given to a camera view's target
    bool operator==(const FirstUses&) const = default;
};

class Renderer {
  public:
    // Nullptr with a reason when the shaders do not build on this driver.
    static std::unique_ptr<Renderer> create(std::string* error);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The same shape asked twice gives the same id.
    MeshId mesh(const MeshShape& shape);
    // PNG/JPEG via stb_image. A file that cannot be read is logged with its path and replaced by a
    // magenta checker, so the id is always usable.
    TextureId loadTexture(const std::filesystem::path& path);
    TextureId createTexture(int width, int height, const std::uint8_t* rgba, bool srgb = true,
                            bool repeat = true);
    // A texture a RenderList's CameraView draws into; sized by the view on each frame it is drawn.
    TextureId viewTarget();
    // A missing font is logged and drawn as solid blocks.
    FontId loadFont(const std::filesystem::path& path);
    // The atlas that UiText of this font and size is laid out with, for measuring.
    const FontAtlas& fontAtlas(FontId font, float pixelSize);

    void setQuality(Quality quality);
    // A preset of one's own, e.g. High without shadows on a weak device.
    void setQualitySettings(const QualitySettings& settings);
    Quality quality() const { return quality_; }
    const QualitySettings& settings() const { return settings_; }

    // Draws into the window's back buffer; call before Window::swapBuffers.
    void render(const RenderList& list, int width, int height);
    const FrameStats& stats() const { return stats_; }
    // Draws `list` (buildWarmUpList: all a scene can show) into the back buffer, to be drawn over,
    // and waits for it, so that its atlases, targets and driver states exist before the first frame
    // needs them. The shadows of the next frame do not come from it.
    void warmUp(const RenderList& list, int width, int height);
    const FirstUses& firstUses() const;

    // The last rendered frame, RGBA, top row first.
    std::vector<std::uint8_t> readPixels(int* width, int* height) const;
    // Writes the last rendered frame as PNG; false (and a log line) on failure.
    bool screenshot(const std::filesystem::path& path) const;

  private:
    Renderer();
    struct Impl;
    struct Frame;

    // The passes of render, in the order it runs them.
    Frame beginFrame(const RenderList& list, const Camera& camera, int width, int height) const;
    void uploadInstances(const Frame& f);
    void drawShadowMap(Frame& f);
    void drawViews(const Frame& f);
    void clearSceneTarget(const Frame& f);
    void drawLitGeometry(Frame& f);
    void drawSky(const Frame& f);
    void drawTranslucent(const Frame& f);
    void drawSpritesAndParticles(const Frame& f);
    void drawColliders(const Frame& f);
    void drawMarks(const Frame& f);
    void drawWires(const Frame& f, unsigned mode, bool faintBehind);
    void blitScaledScene(const Frame& f);
    void drawUi(const Frame& f);
    void resetState();
    // The grouped instances, into the shadow map or lit.
    void drawGroups(const Frame& f, bool shadowPass, bool translucent = false);

    std::unique_ptr<Impl> impl_;
    Quality quality_ = Quality::High;
    QualitySettings settings_;
    FrameStats stats_;
};

}  // namespace ts::gfx
