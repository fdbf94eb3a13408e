#include "platform/render/renderer.h"

#include "platform/render/gl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/core/log.h"
#include "platform/render/drawables.h"
#include "platform/render/shaders.h"

#define STB_IMAGE_STATIC  // private copies: other modules may carry their own
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace ts::gfx {

QualitySettings qualitySettings(Quality q) {
    switch (q) {
        case Quality::Low:
            // Lamps are per vertex and cheap, but the nearest four are all a driver looks at.
            return {0, 0, 0.75f, 0.5f, false, 4};
        case Quality::Medium:
            return {1024, 1, 1.0f, 1.0f, true, kMaxPointLights};
        case Quality::High:
            // One hardware-filtered lookup in a fine map looks close to four in it at half the
            // frame cost on a software rasteriser; four taps stay available to settings.
            return {2048, 1, 1.0f, 1.0f, true, kMaxPointLights};
    }
    return {};
}

QualitySettings qualitySettings(QualityLevel level) {
    switch (level) {
        case QualityLevel::Ultra:
            return {4096, 4, 1.0f, 1.0f, true, kMaxPointLights};
        case QualityLevel::VeryHigh:
            return {2048, 4, 1.0f, 1.0f, true, kMaxPointLights};
        case QualityLevel::High:
            return qualitySettings(Quality::High);
        case QualityLevel::Low:
            break;
    }
    return qualitySettings(Quality::Low);
}

namespace {

// Gamma 2.0 to match the shaders' sqrt encoding.
glm::vec3 toLinear(glm::vec3 c) {
    c = glm::max(c, glm::vec3(0));
    return c * c;
}
glm::vec4 toLinear(glm::vec4 c) {
    return {toLinear(glm::vec3(c)), c.a};
}

// Every source gets the version line, then the defines that pick its variant.
GLuint compile(GLenum type, const char* src, const std::string& defines, std::string* log) {
    GLuint s = glCreateShader(type);
    const std::string head = kShaderHead + defines;
    const char* parts[2] = {head.c_str(), src};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048];
        glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
        *log += defines + buf;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint program(const char* vs, const char* fs, std::string* log, const std::string& defines = "") {
    GLuint v = compile(GL_VERTEX_SHADER, vs, defines, log), f = compile(GL_FRAGMENT_SHADER, fs, defines, log);
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[2048];
        glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
        *log += buf;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Tiling noise for the sky, baked once: red is soft cloud value noise, green sparse star points.
std::vector<std::uint8_t> skyNoise(int n) {
    std::uint32_t seed = 0x9E3779B9u;
    auto rnd = [&] {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        return float(seed & 0xFFFFFF) / 16777216.0f;
    };
    std::vector<std::uint8_t> px(std::size_t(n) * n * 4, 0);
    std::vector<float> cloud(std::size_t(n) * n, 0);
    float amp = 0.5f, total = 0;
    for (int cells = 4; cells <= 32; cells *= 2) {
        std::vector<float> lattice(std::size_t(cells) * cells);
        for (float& v : lattice) v = rnd();
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float fx = float(x) * cells / n, fy = float(y) * cells / n;
                int x0 = int(fx), y0 = int(fy);
                float tx = fx - x0, ty = fy - y0;
                tx = tx * tx * (3 - 2 * tx), ty = ty * ty * (3 - 2 * ty);
                auto at = [&](int i, int j) {
                    return lattice[std::size_t((j % cells) * cells + (i % cells))];
                };
                float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx;
                float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * tx;
                cloud[std::size_t(y) * n + x] += amp * (a + (b - a) * ty);
            }
        total += amp;
        amp *= 0.5f;
    }
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        px[i * 4] = std::uint8_t(std::clamp(cloud[i] / total, 0.0f, 1.0f) * 255);
        px[i * 4 + 1] = rnd() > 0.985f ? std::uint8_t(200 + rnd() * 55) : 0;
        px[i * 4 + 3] = 255;
    }
    return px;
}

// A texture as the sampler sees it. The driver compiles a shader once for each kind it samples.
enum : std::uint8_t { kColourTexels = 0, kCoverageTexels = 1, kDepthTexels = 2 };
std::uint8_t textureKind(std::uint8_t texels, int w, int h, bool mipmapped, bool nearest, bool repeat) {
    auto pot = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
    return std::uint8_t(texels | int(mipmapped) << 2 | int(nearest) << 3 | int(repeat) << 4 |
                        int(pot(w)) << 5 | int(pot(h)) << 6);
}

enum class Target : std::uint8_t { Window, Colour, Shadow };  // the formats drawn into
enum class Blend : std::uint8_t { Opaque, Alpha, Additive, Ui, Blit };

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
    glm::vec3 lo{0}, hi{0};  // bounds of the positions
    bool closed = false;     // the shadow pass may cull its back faces
};

// A rectangle of texels, [x0, x1) by [y0, y1); empty when x0 >= x1 or y0 >= y1.
struct TexelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    TexelRect intersected(const TexelRect& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
    TexelRect united(const TexelRect& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
};

struct Instance {
    glm::mat4 model;
    glm::vec4 colour;
    glm::vec4 emission;  // rgb, on
    glm::vec4 uvScale;
};

struct SpriteVertex {
    glm::vec3 pos;
    glm::vec2 uv;
    glm::vec4 colour;
    float mode;
};

struct WireVertex {
    glm::vec3 pos;
    glm::vec4 colour;
};

struct UiVertex {
    glm::vec2 pos, local, size, uv;
    glm::vec4 colour, params;
};

struct Program {
    GLuint id = 0;
    bool failed = false;  // its build failed and was reported: not tried again every frame
    std::map<std::string, GLint> locs;
    GLint operator[](const std::string& name) {
        auto it = locs.find(name);
        if (it == locs.end()) it = locs.emplace(name, glGetUniformLocation(id, name.c_str())).first;
        return it->second;
    }
};

// Instances of one mesh and texture that all cast shadows or all do not, drawn in one call.
struct Group {
    MeshId mesh;
    TextureId texture;
    bool casts;
    std::size_t first, count;
};

struct Batch {
    GLuint texture;
    bool variant;  // sprites: additive; UI: filled to an amount
    std::size_t first, count;
};

// A CameraView's texture with the depth buffer it is drawn with.
struct ViewTarget {
    GLuint fbo = 0, depth = 0;
    int width = 0, height = 0;
};

struct FontEntry {
    std::shared_ptr<Font> font;  // null: placeholder
    std::map<int, std::pair<std::unique_ptr<FontAtlas>, GLuint>> sizes;
};

}  // namespace

struct Renderer::Impl {
    // Only the variants the quality in force can draw with are built: each costs the driver over a
    // megabyte kept for as long as it lives.
    Program lit[3][2];  // [shadow taps choice][textured]
    // The same lit by lamps, built the first time a frame has lamps (a warm-up at night does it).
    Program litLamps[3][2];
    int lampsBuilt = 0;  // the LAMPS count litLamps were built with
    Program sky[3][2];   // [sky kind][detail]
    Program ui[2];       // [filled to an amount]
    Program shadow, disc, sprite;
    Program wire;                 // the collider view, built when first shown
    std::vector<GpuMesh> meshes;  // id - 1
    std::vector<std::pair<MeshShape, MeshId>> meshCache;
    std::vector<GLuint> textures;  // id - 1
    GLuint white = 0, placeholder = 0, skyNoise = 0;
    std::vector<FontEntry> fonts;  // id - 1
    FontEntry noFont;
    GLuint instanceVbo = 0, spriteVao = 0, spriteVbo = 0, uiVao = 0, uiVbo = 0, emptyVao = 0;
    GLuint wireVao = 0, wireVbo = 0;
    // Two shadow maps, written in turn: a frame samples the map the previous frame wrote, so the
    // software rasteriser never waits for a depth texture drawn in the same frame (that wait cost
    // more than the shadow pass itself). Shadows trail the scene by one frame.
    GLuint shadowFbos[2] = {0, 0}, shadowTexs[2] = {0, 0};
    glm::mat4 shadowMatrix[2] = {glm::mat4(1), glm::mat4(1)};
    bool shadowReady[2] = {false, false};
    // What each map's last pass drew; everything else in it is cleared ("lit").
    TexelRect shadowDrawn[2];
    int shadowWrite = 0;
    GLuint shadowFbo = 0;  // nonzero while shadow maps exist
    int shadowSize = 0;
    GLuint sceneFbo = 0, sceneColour = 0, sceneDepth = 0;
    int sceneW = 0, sceneH = 0;
    int lastW = 0, lastH = 0;
    // Reused every frame, so drawing allocates only when a frame outgrows the last.
    std::vector<std::size_t> drawOrder;
    std::vector<std::uint8_t> itemPasses;  // per item of the list: 1 seen by a camera, 2 casting
    std::vector<float> itemDistances;      // squared, from the camera
    std::vector<glm::vec4> casterBounds;   // per casting item: its light-space x, y bounds (lo, hi)
    std::vector<Group> groups;             // lit, what a camera sees
    std::vector<Group> shadowGroups;       // the casters in the shadow's box
    std::vector<Group> blendGroups;        // translucent, what the main camera sees
    TexelRect casters;                     // the shadow map texels the casters cover
    std::vector<Instance> instances;
    std::vector<Batch> batches;
    std::vector<SpriteVertex> spriteVerts;
    std::vector<UiVertex> uiVerts;
    std::vector<WireVertex> wireVerts;
    std::map<TextureId, ViewTarget> viewTargets;
    FirstUses firstUses;
    std::unordered_map<GLuint, std::uint8_t> kinds;  // textureKind of each texture
    std::unordered_set<std::uint64_t> drawnStates;
    Target target = Target::Window;  // what the pass running now draws into
    bool warming = false;            // in warmUp

    // Counts a draw's state the first time it is drawn: what the driver compiles a shader for.
    void noteState(GLuint programId, GLuint tex, Blend blend) {
        auto it = tex ? kinds.find(tex) : kinds.end();
        const std::uint64_t kind = it == kinds.end() ? 0xFF : it->second;
        const std::uint64_t key =
            std::uint64_t(programId) | kind << 32 | std::uint64_t(target) << 40 | std::uint64_t(blend) << 48;
        if (drawnStates.insert(key).second) ++firstUses.states;
    }

    // Builds the lit variants `q` draws with and the day sky, and frees what `q` never draws. The
    // unshadowed lit ones (for lists without a shadowing sun) and the other skies are built when
    // first drawn, which a scene's warm-up does: each costs the driver over a megabyte. False, with
    // the driver's words in `log`, when one fails.
    bool buildVariants(const QualitySettings& q, std::string* log) {
        const int taps = q.shadowMapSize <= 0 ? 0 : q.shadowTaps == 1 ? 1 : 2;
        const int detail = q.skyDetail ? 1 : 0;
        bool built = true;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j) {
                if (i == taps)
                    built =
                        need(lit[i][j], true, shaders::kLitVs, shaders::kLitFs, litDefines(i, j, 0), log) &&
                        built;
                else if (i != 0)
                    need(lit[i][j], false, "", "", "", log);
                // Lamp-lit ones stay only while they fit the quality; a night frame builds them.
                if ((i != 0 && i != taps) || q.lamps != lampsBuilt)
                    need(litLamps[i][j], false, "", "", "", log);
                if (j != detail) need(sky[i][j], false, "", "", "", log);
            }
        return skyProgram(int(SkyKind::Day), detail, log).id != 0 && built;
    }

    Program& skyProgram(int kind, int detail, std::string* log) {
        Program& p = sky[kind][detail];
        need(p, true, shaders::kSkyVs, shaders::kSkyFs,
             "#define SKY_KIND " + std::to_string(kind) + "\n#define SKY_DETAIL " + std::to_string(detail) +
                 "\n",
             log);
        return p;
    }

    static std::string litDefines(int tapsChoice, int textured, int lamps) {
        return "#define SHADOW_TAPS " + std::to_string(shaders::kShadowTapChoices[tapsChoice]) +
               "\n#define TEXTURED " + std::to_string(textured) + "\n#define LAMPS " + std::to_string(lamps) +
               "\n";
    }

    // The lit program a frame draws with: lamp-lit when it has lamps and the quality draws them.
    Program& litProgram(int tapsChoice, int textured, int lamps, std::string* log) {
        Program& p = lamps > 0 ? litLamps[tapsChoice][textured] : lit[tapsChoice][textured];
        if (lamps > 0) lampsBuilt = lamps;
        need(p, true, shaders::kLitVs, shaders::kLitFs, litDefines(tapsChoice, textured, lamps), log);
        return p;
    }

    bool need(Program& p, bool wanted, const char* vs, const char* fs, const std::string& defines,
              std::string* log) {
        if (!wanted) {
            if (p.id) glDeleteProgram(p.id);
            p = {};
            return true;
        }
        if (!p.id && !p.failed) {
            p.id = program(vs, fs, log, defines);
            p.failed = p.id == 0;
            ++firstUses.programs;
        }
        return p.id != 0;
    }

    GLuint texture(TextureId id) const {
        if (id == 0) return white;
        if (id > textures.size()) return placeholder;
        return textures[id - 1];
    }

    void ensureShadowMap(int size) {
        if (size == shadowSize) return;
        for (int i = 0; i < 2; ++i) {
            kinds.erase(shadowTexs[i]);
            if (shadowTexs[i]) glDeleteTextures(1, &shadowTexs[i]);
            if (shadowFbos[i]) glDeleteFramebuffers(1, &shadowFbos[i]);
            shadowTexs[i] = shadowFbos[i] = 0;
            shadowReady[i] = false;
        }
        shadowFbo = 0;
        shadowSize = size;
        if (size == 0) return;
        for (int i = 0; i < 2; ++i) {
            glGenTextures(1, &shadowTexs[i]);
            glBindTexture(GL_TEXTURE_2D, shadowTexs[i]);
            // 16 bits take half the memory of 24 (stored in 32) and are exact enough: the lookup's
            // bias is at least 1/2048 of the light's depth range, 32 steps of 16 bits.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT,
                         GL_UNSIGNED_SHORT, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
#ifdef GL_CLAMP_TO_BORDER
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
            const float border[4] = {1, 1, 1, 1};
            glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
#else
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
#endif
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
            kinds[shadowTexs[i]] = textureKind(kDepthTexels, size, size, false, false, false);
            glGenFramebuffers(1, &shadowFbos[i]);
            glBindFramebuffer(GL_FRAMEBUFFER, shadowFbos[i]);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexs[i], 0);
            shadowDrawn[i] = {0, 0, size, size};  // new storage holds anything
            const GLenum none = GL_NONE;
            glDrawBuffers(1, &none);
            glReadBuffer(GL_NONE);
        }
        shadowFbo = shadowFbos[0];
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    void ensureSceneTarget(int w, int h) {
        if (w == sceneW && h == sceneH && sceneFbo) return;
        if (sceneFbo) {
            glDeleteFramebuffers(1, &sceneFbo);
            glDeleteRenderbuffers(1, &sceneColour);
            glDeleteRenderbuffers(1, &sceneDepth);
        }
        sceneW = w;
        sceneH = h;
        glGenFramebuffers(1, &sceneFbo);
        glGenRenderbuffers(1, &sceneColour);
        glGenRenderbuffers(1, &sceneDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, sceneColour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sceneColour);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    GLuint makeTexture(int w, int h, const std::uint8_t* rgba, bool srgb, bool repeat, bool nearest) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // sRGB texels are stored as they are and squared in the shader: hardware sRGB decode is slow
        // on the software rasteriser.
        (void)srgb;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        nearest ? GL_NEAREST : GL_LINEAR_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
        GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        kinds[t] = textureKind(kColourTexels, w, h, !nearest, nearest, repeat);
        ++firstUses.textures;
        return t;
    }

    // The day's sun or the night's moon, when it is in front of the camera.
    void drawDisc(const RenderList& list, const Camera& cam, const glm::mat4& viewProj, glm::vec3 toSun,
                  glm::vec3 fogColour, bool clouds) {
        if (list.sky.kind == SkyKind::Gradient) return;
        const bool day = list.sky.kind == SkyKind::Day;
        const glm::vec3 side = std::abs(toSun.y) > 0.99f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        const glm::vec3 u = glm::normalize(glm::cross(toSun, side)) * 0.05f;  // a little past the edge
        const glm::vec3 v = glm::cross(toSun, u);
        const glm::vec3 corners[4] = {toSun - u - v, toSun + u - v, toSun + u + v, toSun - u + v};
        // A warm-up draws it wherever it is: a camera may turn towards it later.
        for (const glm::vec3& c : corners)
            if (!warming && (viewProj * glm::vec4(cam.position + c, 1)).w <= 0) return;
        Program& p = disc;
        glUseProgram(p.id);
        glUniformMatrix4fv(p["uViewProj"], 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniform3fv(p["uCamPos"], 1, glm::value_ptr(cam.position));
        glUniform3fv(p["uCorners"], 4, glm::value_ptr(corners[0]));
        glUniform3fv(p["uToSun"], 1, glm::value_ptr(toSun));
        glUniform2f(p["uEdge"], day ? 0.9990f : 0.9993f, day ? 0.9995f : 0.9996f);
        const glm::vec3 colour = day ? toLinear(list.sun.colour) * 4.0f : glm::vec3(0.9f, 0.92f, 1.0f) * 2.0f;
        glUniform3fv(p["uColour"], 1, glm::value_ptr(colour));
        glUniform3fv(p["uFogColour"], 1, glm::value_ptr(fogColour));
        glUniform1f(p["uFogOn"], list.fog.enabled ? 1.0f : 0.0f);
        glUniform1f(p["uClouds"], day && clouds ? list.sky.cloudCover : 0.0f);
        glUniform1i(p["uNoise"], 0);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        noteState(p.id, skyNoise, Blend::Alpha);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glDisable(GL_BLEND);
    }

    // An unknown id draws with the placeholder, like a missing file.
    std::pair<std::unique_ptr<FontAtlas>, GLuint>& atlas(FontId id, float pixelSize) {
        FontEntry& f = id >= 1 && id <= fonts.size() ? fonts[id - 1] : noFont;
        int px = std::clamp(int(std::lround(pixelSize)), 4, 256);
        auto it = f.sizes.find(px);
        if (it != f.sizes.end()) return it->second;
        auto baked = f.font ? std::make_unique<FontAtlas>(*f.font, float(px))
                            : std::make_unique<FontAtlas>(FontAtlas::placeholder(float(px)));
        GLuint t = 0;
        if (glVersion() > 0) {
            glGenTextures(1, &t);
            glBindTexture(GL_TEXTURE_2D, t);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
#ifdef GL_TEXTURE_SWIZZLE_RGBA
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, baked->width(), baked->height(), 0, GL_RED,
                         GL_UNSIGNED_BYTE, baked->pixels().data());
#else
            // WebGL has no swizzle: the texels carry white and the coverage themselves.
            std::vector<std::uint8_t> rgba(baked->pixels().size() * 4, 255);
            for (std::size_t i = 0; i < baked->pixels().size(); ++i) rgba[i * 4 + 3] = baked->pixels()[i];
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, baked->width(), baked->height(), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, rgba.data());
#endif
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // Read as white with the coverage in alpha, so text shares the one UI texture lookup.
#ifdef GL_TEXTURE_SWIZZLE_RGBA
            const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
#endif
            kinds[t] = textureKind(kCoverageTexels, baked->width(), baked->height(), false, false, false);
            baked->releasePixels();  // the driver holds its own copy; layout needs only the glyphs
        }
        ++firstUses.atlases;
        return f.sizes.emplace(px, std::pair{std::move(baked), t}).first->second;
    }

    void setInstanceAttribs(std::size_t firstInstance) {
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        const std::size_t base = firstInstance * sizeof(Instance);
        for (int i = 0; i < 7; ++i) {
            glEnableVertexAttribArray(4 + i);
            glVertexAttribPointer(4 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<const void*>(base + i * sizeof(glm::vec4)));
            glVertexAttribDivisor(4 + i, 1);
        }
    }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {
    settings_ = qualitySettings(quality_);
}

Renderer::~Renderer() {
    Impl& d = *impl_;
    for (GpuMesh& m : d.meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
    }
    if (!d.textures.empty()) glDeleteTextures(GLsizei(d.textures.size()), d.textures.data());
    d.fonts.push_back(std::move(d.noFont));
    for (auto& f : d.fonts)
        for (auto& [px, entry] : f.sizes) glDeleteTextures(1, &entry.second);
    glDeleteTextures(1, &d.white);
    glDeleteTextures(1, &d.placeholder);
    glDeleteTextures(1, &d.skyNoise);
    d.ensureShadowMap(0);
    for (auto& [id, v] : d.viewTargets) {
        glDeleteFramebuffers(1, &v.fbo);
        glDeleteRenderbuffers(1, &v.depth);
    }
    if (d.sceneFbo) {
        glDeleteFramebuffers(1, &d.sceneFbo);
        glDeleteRenderbuffers(1, &d.sceneColour);
        glDeleteRenderbuffers(1, &d.sceneDepth);
    }
    GLuint bufs[] = {d.instanceVbo, d.spriteVbo, d.uiVbo};
    glDeleteBuffers(3, bufs);
    GLuint vaos[] = {d.spriteVao, d.uiVao, d.emptyVao};
    glDeleteVertexArrays(3, vaos);
    for (Program* p : {&d.shadow, &d.disc, &d.sprite, &d.wire, &d.ui[0], &d.ui[1]}) glDeleteProgram(p->id);
    if (d.wireVao) {
        glDeleteVertexArrays(1, &d.wireVao);
        glDeleteBuffers(1, &d.wireVbo);
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            glDeleteProgram(d.litLamps[i][j].id);
            glDeleteProgram(d.lit[i][j].id);
            glDeleteProgram(d.sky[i][j].id);
        }
}

std::unique_ptr<Renderer> Renderer::create(std::string* error) {
    std::unique_ptr<Renderer> r(new Renderer());
    Impl& d = *r->impl_;
    std::string log;
    bool built = d.buildVariants(r->settings_, &log);
    d.shadow.id = program(shaders::kShadowVs, shaders::kShadowFs, &log);
    d.disc.id = program(shaders::kDiscVs, shaders::kDiscFs, &log);
    d.sprite.id = program(shaders::kSpriteVs, shaders::kSpriteFs, &log);
    for (int filled = 0; filled < 2; ++filled) {
        d.ui[filled].id = program(shaders::kUiVs, shaders::kUiFs, &log,
                                  filled ? "#define FILLED 1\n" : "#define FILLED 0\n");
        built = built && d.ui[filled].id;
    }
    if (!built || !d.shadow.id || !d.disc.id || !d.sprite.id) {
        if (error) *error = "shader build failed: " + log;
        return nullptr;
    }
    const std::uint8_t white[4] = {255, 255, 255, 255};
    d.white = d.makeTexture(1, 1, white, false, true, true);
    std::vector<std::uint8_t> checker(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool on = ((x / 2) + (y / 2)) % 2 == 0;
            std::uint8_t* p = &checker[(y * 8 + x) * 4];
            p[0] = on ? 255 : 30, p[1] = on ? 0 : 0, p[2] = on ? 255 : 30, p[3] = 255;
        }
    d.placeholder = d.makeTexture(8, 8, checker.data(), false, true, true);
    std::vector<std::uint8_t> noise = skyNoise(256);
    d.skyNoise = d.makeTexture(256, 256, noise.data(), false, true, false);

    glGenBuffers(1, &d.instanceVbo);
    glGenVertexArrays(1, &d.emptyVao);
    glGenVertexArrays(1, &d.spriteVao);
    glGenBuffers(1, &d.spriteVbo);
    glBindVertexArray(d.spriteVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.spriteVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), (void*)offsetof(SpriteVertex, pos));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), (void*)offsetof(SpriteVertex, uv));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                          (void*)offsetof(SpriteVertex, colour));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                          (void*)offsetof(SpriteVertex, mode));
    glGenVertexArrays(1, &d.uiVao);
    glGenBuffers(1, &d.uiVbo);
    glBindVertexArray(d.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.uiVbo);
    const std::size_t uiOffsets[] = {offsetof(UiVertex, pos),    offsetof(UiVertex, local),
                                     offsetof(UiVertex, size),   offsetof(UiVertex, uv),
                                     offsetof(UiVertex, colour), offsetof(UiVertex, params)};
    for (int i = 0; i < 6; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, i < 4 ? 2 : 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)uiOffsets[i]);
    }
    glBindVertexArray(0);
    r->setQuality(r->quality_);
    return r;
}

MeshId Renderer::mesh(const MeshShape& shape) {
    Impl& d = *impl_;
    for (auto& [s, id] : d.meshCache)
        if (s == shape) return id;
    MeshData data = buildMesh(shape);
    GpuMesh m;
    if (!data.vertices.empty()) m.lo = m.hi = data.vertices[0].position;
    for (const MeshVertex& v : data.vertices) {
        m.lo = glm::min(m.lo, v.position);
        m.hi = glm::max(m.hi, v.position);
    }
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ebo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.vertices.size() * sizeof(MeshVertex)), data.vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * sizeof(std::uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          (void*)offsetof(MeshVertex, position));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, normal));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, uv));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, colour));
    glBindVertexArray(0);
    m.indexCount = GLsizei(data.indices.size());
    m.closed = data.closed;
    d.meshes.push_back(m);
    auto id = MeshId(d.meshes.size());
    d.meshCache.emplace_back(shape, id);
    return id;
}

TextureId Renderer::loadTexture(const std::filesystem::path& path) {
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = stbi_load(path.string().c_str(), &w, &h, &n, 4);
    GLuint t;
    if (!pixels) {
        logLine("Texture not found: " + path.string());
        t = impl_->placeholder;
    } else {
        t = impl_->makeTexture(w, h, pixels, true, true, false);
        stbi_image_free(pixels);
    }
    impl_->textures.push_back(t);
    return TextureId(impl_->textures.size());
}

TextureId Renderer::createTexture(int width, int height, const std::uint8_t* rgba, bool srgb, bool repeat) {
    impl_->textures.push_back(impl_->makeTexture(width, height, rgba, srgb, repeat, false));
    return TextureId(impl_->textures.size());
}

TextureId Renderer::viewTarget() {
    Impl& d = *impl_;
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    d.textures.push_back(t);
    const auto id = TextureId(d.textures.size());
    d.viewTargets.emplace(id, ViewTarget{});
    return id;
}

FontId Renderer::loadFont(const std::filesystem::path& path) {
    FontEntry e;
    e.font = Font::load(path);  // logs the path when missing
    impl_->fonts.push_back(std::move(e));
    return FontId(impl_->fonts.size());
}

const FontAtlas& Renderer::fontAtlas(FontId font, float pixelSize) {
    return *impl_->atlas(font, pixelSize).first;
}

const FirstUses& Renderer::firstUses() const {
    return impl_->firstUses;
}

void Renderer::setQuality(Quality quality) {
    quality_ = quality;
    setQualitySettings(qualitySettings(quality));
}

void Renderer::setQualitySettings(const QualitySettings& settings) {
    settings_ = settings;
    settings_.resolutionScale = std::clamp(settings_.resolutionScale, 0.25f, 1.0f);
    settings_.particleFraction = std::clamp(settings_.particleFraction, 0.05f, 1.0f);
    impl_->ensureShadowMap(std::max(0, settings_.shadowMapSize));
    std::string log;
    if (!impl_->buildVariants(settings_, &log)) logLine("Shader build failed: " + log);
}

namespace {
// The texels of a square map of `size` under light-space bounds, with a margin for the filtered
// lookups.
TexelRect texelsUnder(glm::vec2 lo, glm::vec2 hi, int size) {
    if (lo.x > hi.x) return {};
    auto texel = [&](float ndc, bool up) {
        const float t = (std::clamp(ndc, -1.0f, 1.0f) * 0.5f + 0.5f) * float(size);
        return std::clamp(up ? int(std::ceil(t)) + 2 : int(std::floor(t)) - 2, 0, size);
    };
    return {texel(lo.x, false), texel(lo.y, false), texel(hi.x, true), texel(hi.y, true)};
}

// The shadow map's box, fitted around the camera target and snapped to whole texels so that
// shadows do not swim as it follows.
glm::mat4 shadowBox(const RenderList& list, glm::vec3 toLight, int mapSize) {
    const float r = list.sun.shadowDistance * 0.5f;
    const glm::vec3 up = std::abs(toLight.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    const glm::mat4 lightView = glm::lookAt(glm::vec3(0), -toLight, up);
    glm::vec3 c = glm::vec3(lightView * glm::vec4(list.camera.target, 1));
    const float texel = 2 * r / float(mapSize);
    c.x = std::floor(c.x / texel) * texel;
    c.y = std::floor(c.y / texel) * texel;
    return glm::ortho(c.x - r, c.x + r, c.y - r, c.y + r, -c.z - 150.0f, -c.z + 150.0f) * lightView;
}

// The six planes of a view volume, pointing inwards (xyz normal, w offset).
using Planes = std::array<glm::vec4, 6>;
Planes planesOf(const glm::mat4& m) {
    const glm::vec4 x = glm::row(m, 0), y = glm::row(m, 1), z = glm::row(m, 2), w = glm::row(m, 3);
    return {w + x, w - x, w + y, w - y, w + z, w - z};
}

// Whether a box (centre, half extents) may be inside the volume: false only when it lies wholly
// behind one plane.
bool mayBeInside(const Planes& planes, glm::vec3 centre, glm::vec3 half) {
    for (const glm::vec4& p : planes)
        if (glm::dot(glm::vec3(p), centre) + p.w + glm::dot(glm::abs(glm::vec3(p)), half) < 0) return false;
    return true;
}

// The light-space bounds (x, y) of the part of a view volume between heights `yLo` and `yHi`, where
// everything it sees stands. Clipping a convex volume by a plane adds only the points where its
// edges cross the plane, so the clipped volume's corners are the volume's own corners inside the
// slab and its edges' crossings of the slab's two planes.
void slabUnder(const glm::mat4& viewProj, const glm::mat4& lightViewProj, float yLo, float yHi, glm::vec2& lo,
               glm::vec2& hi) {
    const glm::mat4 inv = glm::inverse(viewProj);
    glm::vec3 c[8];
    for (int i = 0; i < 8; ++i) {
        const glm::vec4 p = inv * glm::vec4(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1, 1);
        c[i] = glm::vec3(p) / p.w;
    }
    auto add = [&](glm::vec3 w) {
        const glm::vec2 l(lightViewProj * glm::vec4(w, 1));
        lo = glm::min(lo, l);
        hi = glm::max(hi, l);
    };
    for (const glm::vec3& p : c)
        if (p.y >= yLo && p.y <= yHi) add(p);
    for (int a = 0; a < 8; ++a)
        for (int bit = 1; bit < 8; bit <<= 1) {
            if (a & bit) continue;  // each edge once, from its corner with the bit clear
            const glm::vec3 p = c[a], q = c[a | bit];
            for (float y : {yLo, yHi})
                if ((p.y - y) * (q.y - y) < 0) add(glm::mix(p, q, (y - p.y) / (q.y - p.y)));
        }
}

// A box through a matrix: the centre and half extents of its image's bounds.
void boundsThrough(const glm::mat4& m, glm::vec3 centre, glm::vec3 half, glm::vec3& outCentre,
                   glm::vec3& outHalf) {
    outCentre = glm::vec3(m * glm::vec4(centre, 1));
    const glm::mat3 a(glm::vec3(glm::abs(m[0])), glm::vec3(glm::abs(m[1])), glm::vec3(glm::abs(m[2])));
    outHalf = a * half;
}
}  // namespace

// What the passes of one frame share: set up once at the start of render, then read (and the shadow
// fields filled) by each pass in turn.
struct Renderer::Frame {
    const RenderList& list;
    const Camera& cam;  // the main camera, or a CameraView's
    const QualitySettings& q;
    int width, height;   // the window
    int sceneW, sceneH;  // the 3D frame, smaller than the window when scaled
    bool scaled;         // the 3D frame is drawn off screen and blitted up
    glm::mat4 view, viewProj;
    glm::vec3 toLight;
    bool shadows;  // a shadow map is drawn and sampled this frame
    glm::vec3 fogColour;
    glm::vec3 fog;               // start, 1 / length, on
    glm::mat4 lightViewProj{1};  // the shadow map's box, when shadows are drawn
    int shadowRead = 0;          // the map the lit pass samples
    glm::mat4 sampleMatrix{1};
    Program* litPass[2] = {nullptr, nullptr};  // this frame's lit variants, untextured and textured
};

void Renderer::render(const RenderList& list, int width, int height) {
    stats_ = {};
    if (width <= 0 || height <= 0) return;
    impl_->lastW = width;
    impl_->lastH = height;
    Frame f = beginFrame(list, list.camera, width, height);
    if (f.shadows) f.lightViewProj = shadowBox(list, f.toLight, settings_.shadowMapSize);
    uploadInstances(f);
    drawShadowMap(f);
    drawViews(f);
    clearSceneTarget(f);
    drawLitGeometry(f);
    drawSky(f);
    drawTranslucent(f);
    drawSpritesAndParticles(f);
    drawColliders(f);
    drawMarks(f);
    blitScaledScene(f);
    drawUi(f);
    resetState();
}

void Renderer::warmUp(const RenderList& list, int width, int height) {
    impl_->warming = true;
    render(list, width, height);
    impl_->warming = false;
    glFinish();  // the driver's compiles and rasterising belong to the load, not to the first frame
    // Its shadow map holds hidden casters: the next frame samples the map it draws itself.
    impl_->shadowReady[0] = impl_->shadowReady[1] = false;
}

Renderer::Frame Renderer::beginFrame(const RenderList& list, const Camera& cam, int width, int height) const {
    const QualitySettings& q = settings_;
    const int sw = std::max(1, int(float(width) * q.resolutionScale));
    const int sh = std::max(1, int(float(height) * q.resolutionScale));
    glm::mat4 view = glm::lookAt(cam.position, cam.target, cam.up);
    glm::mat4 proj = glm::perspective(glm::radians(cam.fovYDegrees), float(width) / float(height),
                                      cam.nearPlane, cam.farPlane);
    return Frame{
        .list = list,
        .cam = cam,
        .q = q,
        .width = width,
        .height = height,
        .sceneW = sw,
        .sceneH = sh,
        .scaled = sw != width || sh != height,
        .view = view,
        .viewProj = proj * view,
        .toLight = -glm::normalize(list.sun.direction),
        .shadows = list.sun.shadows && q.shadowMapSize > 0 && impl_->shadowFbo,
        .fogColour = toLinear(list.fog.colour),
        .fog = glm::vec3(list.fog.start, 1.0f / std::max(1e-3f, list.fog.end - list.fog.start),
                         list.fog.enabled ? 1.0f : 0.0f),
    };
}

// Instances grouped by mesh and texture, nearest the camera first: first the items some camera of
// the frame may see (the main one or a view), then the shadow casters in the shadow's box, grouped by mesh
// alone. What lies outside is neither uploaded nor drawn; a warm-up keeps everything.
void Renderer::uploadInstances(const Frame& f) {
    Impl& d = *impl_;
    const RenderList& list = f.list;
    std::vector<std::size_t>& order = d.drawOrder;
    order.resize(list.items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Nearest first within a group: the depth test then spares the shading of what they hide.
    std::vector<float>& away = d.itemDistances;
    away.resize(list.items.size());
    for (std::size_t i = 0; i < away.size(); ++i) {
        const glm::vec3 d3 = glm::vec3(list.items[i].transform[3]) - f.cam.position;
        away[i] = glm::dot(d3, d3);
    }
    // Open shapes (planes: the ground) after closed ones: what stands on the ground hides some of
    // it, and the depth test then spares those pixels (a tenth of the lit pass's in a dressed lot).
    auto key = [&](std::size_t i) {
        const DrawItem& it = list.items[i];
        const bool open = it.mesh >= 1 && it.mesh <= d.meshes.size() && !d.meshes[it.mesh - 1].closed;
        return std::tuple(open, it.mesh, it.material.texture, away[i]);
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    // Every camera of the frame, the main one first: what it may see, and below where its shadow
    // lookups fall.
    std::vector<glm::mat4> cameras{f.viewProj};
    for (const CameraView& v : list.views)
        if (v.width > 0 && v.height > 0)
            cameras.push_back(beginFrame(list, v.camera, v.width, v.height).viewProj);
    std::vector<Planes> views;
    for (const glm::mat4& c : cameras) views.push_back(planesOf(c));
    const bool everything = d.warming;
    d.instances.clear();
    d.groups.clear();
    d.shadowGroups.clear();
    d.blendGroups.clear();
    float seenLo = 1e30f, seenHi = -1e30f;  // the heights what a camera sees spans
    // Items as (index, lit, casts): the shadow pass reads them on the second walk.
    std::vector<std::uint8_t>& pass = d.itemPasses;
    pass.assign(list.items.size(), 0);
    d.casterBounds.resize(list.items.size());
    for (std::size_t i : order) {
        const DrawItem& it = list.items[i];
        if (it.mesh == 0 || it.mesh > d.meshes.size()) continue;
        const GpuMesh& m = d.meshes[it.mesh - 1];
        const glm::vec3 localCentre = (m.lo + m.hi) * 0.5f, localHalf = (m.hi - m.lo) * 0.5f;
        glm::vec3 centre, half;
        boundsThrough(it.transform, localCentre, localHalf, centre, half);
        bool seen = everything;
        for (std::size_t k = 0; k < views.size() && !seen; ++k) seen = mayBeInside(views[k], centre, half);
        bool casts = false;
        if (f.shadows && it.castsShadow) {
            // The light's volume is a box: its clip space is the map, so the test is on bounds.
            glm::vec3 lc, lh;
            boundsThrough(f.lightViewProj * it.transform, localCentre, localHalf, lc, lh);
            casts = glm::all(glm::lessThanEqual(glm::abs(lc) - lh, glm::vec3(1.0f)));
            // A warm-up's hidden casters lie nowhere: they widen no rectangle.
            d.casterBounds[i] =
                casts ? glm::vec4(glm::vec2(lc - lh), glm::vec2(lc + lh)) : glm::vec4(1, 1, -1, -1);
            casts = casts || everything;
        }
        pass[i] = std::uint8_t((seen ? 1 : 0) | (casts ? 2 : 0));
        if (!seen) {
            ++stats_.culled;
            continue;
        }
        seenLo = std::min(seenLo, centre.y - half.y);
        seenHi = std::max(seenHi, centre.y + half.y);
        if (it.translucent) continue;  // after the opaque ones, below
        if (d.groups.empty() || d.groups.back().mesh != it.mesh ||
            d.groups.back().texture != it.material.texture)
            d.groups.push_back({it.mesh, it.material.texture, true, d.instances.size(), 0});
        ++d.groups.back().count;
        const Material& mat = it.material;
        d.instances.push_back({it.transform, glm::vec4(glm::vec3(toLinear(mat.colour)), 1.0f),
                               glm::vec4(toLinear(mat.emissionColour), mat.emission ? 1.0f : 0.0f),
                               glm::vec4(mat.uvScale, 0, 0)});
    }
    // Seen through, what lies behind must be drawn first: farthest first, one group per item.
    for (auto i = order.size(); i-- > 0;) {
        const DrawItem& it = list.items[order[i]];
        if (!it.translucent || !(pass[order[i]] & 1)) continue;
        d.blendGroups.push_back({it.mesh, it.material.texture, false, d.instances.size(), 1});
        const Material& mat = it.material;
        d.instances.push_back({it.transform, toLinear(mat.colour),
                               glm::vec4(toLinear(mat.emissionColour), mat.emission ? 1.0f : 0.0f),
                               glm::vec4(mat.uvScale, 0, 0)});
    }
    // Only texels some seen surface looks up are worth drawing: not the ground behind the camera.
    // Next frame's camera samples this map, so the margin covers a frame's turn.
    glm::vec2 lookedLo(-1e30f), lookedHi(1e30f);
    if (f.shadows && !everything) {
        lookedLo = glm::vec2(1e30f), lookedHi = glm::vec2(-1e30f);
        for (const glm::mat4& c : cameras) slabUnder(c, f.lightViewProj, seenLo, seenHi, lookedLo, lookedHi);
        lookedLo -= glm::vec2(0.1f);
        lookedHi += glm::vec2(0.1f);
    }
    // Casters wholly outside it would write nothing there.
    glm::vec2 castersLo(1e30f), castersHi(-1e30f);
    for (std::size_t i : order) {
        if (!(pass[i] & 2)) continue;
        const glm::vec4 b = d.casterBounds[i];
        if (!everything && (glm::any(glm::lessThan(glm::vec2(b.z, b.w), lookedLo)) ||
                            glm::any(glm::greaterThan(glm::vec2(b), lookedHi))))
            continue;
        if (b.x <= b.z) {
            castersLo = glm::min(castersLo, glm::vec2(b));
            castersHi = glm::max(castersHi, glm::vec2(b.z, b.w));
        }
        const DrawItem& it = list.items[i];
        if (d.shadowGroups.empty() || d.shadowGroups.back().mesh != it.mesh)
            d.shadowGroups.push_back({it.mesh, 0, true, d.instances.size(), 0});
        ++d.shadowGroups.back().count;
        d.instances.push_back({it.transform, glm::vec4(0), glm::vec4(0), glm::vec4(0)});
        ++stats_.shadowCasters;
    }
    d.casters = f.shadows ? texelsUnder(castersLo, castersHi, f.q.shadowMapSize)
                                .intersected(texelsUnder(lookedLo, lookedHi, f.q.shadowMapSize))
                          : TexelRect{};
    glBindBuffer(GL_ARRAY_BUFFER, d.instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(d.instances.size() * sizeof(Instance)), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(d.instances.size() * sizeof(Instance)),
                    d.instances.data());
}

void Renderer::drawGroups(const Frame& f, bool shadowPass, bool translucent) {
    Impl& d = *impl_;
    GLuint bound = 0;
    for (const Group& g : shadowPass ? d.shadowGroups : translucent ? d.blendGroups : d.groups) {
        const GpuMesh& m = d.meshes[g.mesh - 1];
        glBindVertexArray(m.vao);
        d.setInstanceAttribs(g.first);
        if (!shadowPass) {
            const GLuint id = f.litPass[g.texture != 0]->id;
            if (id != bound) glUseProgram(bound = id);
            if (g.texture) glBindTexture(GL_TEXTURE_2D, d.texture(g.texture));
            d.noteState(id, g.texture ? d.texture(g.texture) : 0, translucent ? Blend::Alpha : Blend::Opaque);
        } else {
            // A closed shape's back faces lie behind its front ones as the light sees them: culled,
            // they leave the map the same and halve the texels the pass writes. Thin open shapes
            // cast from both sides.
            m.closed ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
            d.noteState(d.shadow.id, 0, Blend::Opaque);
        }
        glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(g.count));
        ++stats_.drawCalls;
        if (shadowPass) continue;
        stats_.instances += int(g.count);
        stats_.triangles += int(g.count) * m.indexCount / 3;
    }
}

// Shadow map, fitted around the camera target and snapped to whole texels so it does not swim. Also
// sets the depth-tested, culled, unblended state the lit pass keeps.
void Renderer::drawShadowMap(Frame& f) {
    Impl& d = *impl_;
    const QualitySettings& q = f.q;
    const glm::mat4& lightViewProj = f.lightViewProj;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    if (f.shadows) {
        // Only the texels the casters cover are drawn, and only those and what this map drew last
        // time are cleared: clearing a whole 2048-square map cost the software rasteriser ~2 ms.
        const TexelRect casters = d.casters;
        const TexelRect touched = casters.united(d.shadowDrawn[d.shadowWrite]);
        d.shadowDrawn[d.shadowWrite] = casters;
        glBindFramebuffer(GL_FRAMEBUFFER, d.shadowFbos[d.shadowWrite]);
        d.target = Target::Shadow;
        glViewport(0, 0, q.shadowMapSize, q.shadowMapSize);
        if (!touched.empty()) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(touched.x0, touched.y0, touched.x1 - touched.x0, touched.y1 - touched.y0);
            glClear(GL_DEPTH_BUFFER_BIT);
            glUseProgram(d.shadow.id);
            glUniformMatrix4fv(d.shadow["uLightViewProj"], 1, GL_FALSE, glm::value_ptr(lightViewProj));
            glEnable(GL_POLYGON_OFFSET_FILL);
            // The constant term is in steps of the depth format: 2 steps of 24 bits, well under one of 16.
            glPolygonOffset(1.5f, 2.0f / 256.0f);
            if (!casters.empty()) {
                glScissor(casters.x0, casters.y0, casters.x1 - casters.x0, casters.y1 - casters.y0);
                drawGroups(f, true);
                stats_.shadowTexels = (casters.x1 - casters.x0) * (casters.y1 - casters.y0);
            }
            glDisable(GL_POLYGON_OFFSET_FILL);
            glEnable(GL_CULL_FACE);
            glDisable(GL_SCISSOR_TEST);
        }
    }
    // Sample the map the previous frame finished; on the very first frame, the one just drawn.
    int shadowRead = 1 - d.shadowWrite;
    if (!d.shadowReady[shadowRead]) shadowRead = d.shadowWrite;
    if (f.shadows) {
        d.shadowMatrix[d.shadowWrite] = lightViewProj;
        d.shadowReady[d.shadowWrite] = true;
        d.shadowWrite = 1 - d.shadowWrite;
    }
    f.shadowRead = shadowRead;
    f.sampleMatrix = d.shadowMatrix[shadowRead];
}

// Each CameraView with only the opaque passes: the frame's instances as uploaded, the shadow map the
// main frame samples (fitted around the main camera, which a rear view stays close to), the sky.
void Renderer::drawViews(const Frame& f) {
    Impl& d = *impl_;
    for (const CameraView& v : f.list.views) {
        auto it = d.viewTargets.find(v.target);
        if (it == d.viewTargets.end() || v.width <= 0 || v.height <= 0) continue;
        ViewTarget& t = it->second;
        if (t.width != v.width || t.height != v.height) {
            t.width = v.width;
            t.height = v.height;
            glBindTexture(GL_TEXTURE_2D, d.texture(v.target));
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
            if (!t.fbo) {
                glGenFramebuffers(1, &t.fbo);
                glGenRenderbuffers(1, &t.depth);
            }
            glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, t.width, t.height);
            glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d.texture(v.target),
                                   0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
            d.kinds[d.texture(v.target)] = textureKind(kColourTexels, t.width, t.height, false, false, false);
            ++d.firstUses.targets;
        }
        Frame vf = beginFrame(f.list, v.camera, v.width, v.height);
        vf.sceneW = v.width;
        vf.sceneH = v.height;
        vf.scaled = false;
        vf.shadowRead = f.shadowRead;
        vf.sampleMatrix = f.sampleMatrix;
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        d.target = Target::Colour;
        glViewport(0, 0, v.width, v.height);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawLitGeometry(vf);
        drawSky(vf);
    }
    glEnable(GL_CULL_FACE);  // as the shadow pass left it for the main frame
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Scene target: the window itself, or a smaller buffer scaled up afterwards.
void Renderer::clearSceneTarget(const Frame& f) {
    Impl& d = *impl_;
    if (f.scaled) d.ensureSceneTarget(f.sceneW, f.sceneH);
    glBindFramebuffer(GL_FRAMEBUFFER, f.scaled ? d.sceneFbo : 0);
    d.target = f.scaled ? Target::Colour : Target::Window;
    glViewport(0, 0, f.sceneW, f.sceneH);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Renderer::drawLitGeometry(Frame& f) {
    Impl& d = *impl_;
    const RenderList& list = f.list;
    const QualitySettings& q = f.q;
    const int tapsChoice = !f.shadows ? 0 : q.shadowTaps == 1 ? 1 : 2;
    const int lamps = list.lights.empty() ? 0 : std::clamp(q.lamps, 0, kMaxPointLights);
    // Slots past the list's lamps stay black: the variant always adds all of them.
    std::array<glm::vec4, kMaxPointLights> lampPos{};
    std::array<glm::vec3, kMaxPointLights> lampColour{};
    for (std::size_t i = 0; i < list.lights.size() && int(i) < lamps; ++i) {
        const PointLight& l = list.lights[i];
        lampPos[i] = glm::vec4(l.position, 1.0f / std::max(l.range, 1e-3f));
        lampColour[i] = toLinear(l.colour) * std::max(l.intensity, 0.0f);
    }
    for (int textured = 0; textured < 2; ++textured) {
        std::string log;
        Program& lit = d.litProgram(tapsChoice, textured, lamps, &log);
        if (!log.empty()) logLine("Shader build failed: " + log);
        f.litPass[textured] = &lit;
        glUseProgram(lit.id);
        glUniformMatrix4fv(lit["uViewProj"], 1, GL_FALSE, glm::value_ptr(f.viewProj));
        glUniformMatrix4fv(lit["uLightViewProj"], 1, GL_FALSE, glm::value_ptr(f.sampleMatrix));
        glUniform1i(lit["uTex"], 0);
        glUniform1i(lit["uShadow"], 1);
        glUniform1f(lit["uShadowTexel"], f.shadows ? 1.0f / float(q.shadowMapSize) : 0.0f);
        glUniform3fv(lit["uToLight"], 1, glm::value_ptr(f.toLight));
        glUniform3fv(lit["uLightColour"], 1, glm::value_ptr(toLinear(list.sun.colour) * list.sun.intensity));
        glUniform3fv(lit["uAmbSky"], 1,
                     glm::value_ptr(toLinear(list.sun.ambientSky) * list.sun.ambientIntensity));
        glUniform3fv(lit["uAmbGround"], 1,
                     glm::value_ptr(toLinear(list.sun.ambientGround) * list.sun.ambientIntensity));
        glUniform3fv(lit["uCamPos"], 1, glm::value_ptr(f.cam.position));
        glUniform3fv(lit["uFogColour"], 1, glm::value_ptr(f.fogColour));
        glUniform3fv(lit["uFog"], 1, glm::value_ptr(f.fog));
        if (lamps > 0) {
            glUniform4fv(lit["uLampPos"], lamps, glm::value_ptr(lampPos[0]));
            glUniform3fv(lit["uLampColour"], lamps, glm::value_ptr(lampColour[0]));
        }
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, f.shadows ? d.shadowTexs[f.shadowRead] : 0);
    glActiveTexture(GL_TEXTURE0);
    drawGroups(f, false);
}

// Sky last among opaque things: only pixels nothing covered pay for it.
void Renderer::drawSky(const Frame& f) {
    Impl& d = *impl_;
    const RenderList& list = f.list;
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    std::string log;
    Program& sky = d.skyProgram(std::clamp(int(list.sky.kind), 0, 2), f.q.skyDetail ? 1 : 0, &log);
    if (!log.empty()) logLine("Shader build failed: " + log);
    glUseProgram(sky.id);
    glm::mat4 invViewProj = glm::inverse(f.viewProj);
    glUniformMatrix4fv(sky["uInvViewProj"], 1, GL_FALSE, glm::value_ptr(invViewProj));
    glUniform3fv(sky["uCamPos"], 1, glm::value_ptr(f.cam.position));
    glUniform3fv(sky["uZenith"], 1, glm::value_ptr(toLinear(list.sky.zenith)));
    glUniform3fv(sky["uHorizon"], 1, glm::value_ptr(toLinear(list.sky.horizon)));
    glUniform3fv(sky["uGround"], 1, glm::value_ptr(toLinear(list.sky.ground)));
    glUniform3fv(sky["uToSun"], 1, glm::value_ptr(f.toLight));
    glUniform3fv(sky["uSunColour"], 1, glm::value_ptr(toLinear(list.sun.colour)));
    glUniform1f(sky["uClouds"], list.sky.cloudCover);
    glUniform3fv(sky["uFogColour"], 1, glm::value_ptr(f.fogColour));
    glUniform1f(sky["uFogOn"], list.fog.enabled ? 1.0f : 0.0f);
    glUniform1i(sky["uNoise"], 0);
    glBindTexture(GL_TEXTURE_2D, d.skyNoise);
    glBindVertexArray(d.emptyVao);
    d.noteState(sky.id, d.skyNoise, Blend::Opaque);
    glDrawArrays(GL_TRIANGLES, 0, shaders::kSkyColumns * shaders::kSkyRows * 6);
    ++stats_.drawCalls;
    d.drawDisc(list, f.cam, f.viewProj, f.toLight, f.fogColour, f.q.skyDetail);
}

// Translucent items over the opaque frame and the sky, lit as the opaque ones (the lit programs
// keep the uniforms their pass set). A frame without any costs nothing here.
void Renderer::drawTranslucent(const Frame& f) {
    Impl& d = *impl_;
    if (d.blendGroups.empty()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);  // a shape's far side stays hidden through its near one
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, f.shadows ? d.shadowTexs[f.shadowRead] : 0);
    glActiveTexture(GL_TEXTURE0);
    drawGroups(f, false, true);
    glDisable(GL_CULL_FACE);  // as the sky left it
    glDisable(GL_BLEND);
}

// Camera-facing quads, blended over the opaque frame.
void Renderer::drawSpritesAndParticles(const Frame& f) {
    Impl& d = *impl_;
    const RenderList& list = f.list;
    const QualitySettings& q = f.q;
    const Camera& cam = f.cam;
    const glm::mat4& view = f.view;
    glm::vec3 camRight(view[0][0], view[1][0], view[2][0]), camUp(view[0][1], view[1][1], view[2][1]);
    std::vector<Batch>& batches = d.batches;
    batches.clear();
    d.spriteVerts.clear();
    auto pushQuad = [&](glm::vec3 c, glm::vec3 ax, glm::vec3 ay, glm::vec4 colour, float mode, GLuint tex,
                        bool additive) {
        if (batches.empty() || batches.back().texture != tex || batches.back().variant != additive)
            batches.push_back({tex, additive, d.spriteVerts.size(), 0});
        SpriteVertex v[4] = {{c - ax - ay, {0, 1}, colour, mode},
                             {c + ax - ay, {1, 1}, colour, mode},
                             {c + ax + ay, {1, 0}, colour, mode},
                             {c - ax + ay, {0, 0}, colour, mode}};
        for (int k : {0, 1, 2, 0, 2, 3}) d.spriteVerts.push_back(v[k]);
        batches.back().count += 6;
    };
    for (const WorldSprite& s : list.sprites) {
        pushQuad(s.position, camRight * s.size.x * 0.5f, camUp * s.size.y * 0.5f, toLinear(s.tint),
                 s.texture ? 0.0f : 1.0f, d.texture(s.texture), s.additive);
    }
    for (const ParticleDraw& pd : list.particles) {
        const bool weather = pd.look != ParticleLook::Spark;
        const std::size_t step =
            weather && q.particleFraction < 1 ? std::size_t(std::lround(1 / q.particleFraction)) : 1;
        for (std::size_t i = 0; i < pd.particles.size(); i += step) {
            const Particle& p = pd.particles[i];
            glm::vec4 colour = toLinear(p.colour);
            if (pd.look == ParticleLook::SnowFlake) {
                pushQuad(p.position, camRight * p.size, camUp * p.size, colour, 1, d.white, false);
                continue;
            }
            // Streaks stretch along their motion, facing the camera around that axis.
            float speed = glm::length(p.velocity);
            glm::vec3 axis = speed > 1e-4f ? p.velocity / speed : glm::vec3(0, 1, 0);
            glm::vec3 side = glm::cross(axis, cam.position - p.position);
            float sl = glm::length(side);
            side = sl > 1e-5f ? side / sl : camRight;
            float len = std::max(speed * (pd.look == ParticleLook::Spark ? 0.025f : 0.035f), p.size * 2);
            pushQuad(p.position, side * p.size, axis * len * 0.5f, colour, 2, d.white,
                     pd.look == ParticleLook::Spark);
        }
    }
    if (!d.spriteVerts.empty()) {
        glEnable(GL_BLEND);
        glUseProgram(d.sprite.id);
        glUniformMatrix4fv(d.sprite["uViewProj"], 1, GL_FALSE, glm::value_ptr(f.viewProj));
        glUniform3fv(d.sprite["uCamPos"], 1, glm::value_ptr(cam.position));
        glUniform3fv(d.sprite["uFogColour"], 1, glm::value_ptr(f.fogColour));
        glUniform3fv(d.sprite["uFog"], 1, glm::value_ptr(f.fog));
        glUniform1i(d.sprite["uTex"], 0);
        glBindVertexArray(d.spriteVao);
        glBindBuffer(GL_ARRAY_BUFFER, d.spriteVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(d.spriteVerts.size() * sizeof(SpriteVertex)),
                     d.spriteVerts.data(), GL_STREAM_DRAW);
        for (const Batch& b : batches) {
            if (b.variant)
                glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            else
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glBindTexture(GL_TEXTURE_2D, b.texture);
            d.noteState(d.sprite.id, b.texture, b.variant ? Blend::Additive : Blend::Alpha);
            glDrawArrays(GL_TRIANGLES, GLint(b.first), GLsizei(b.count));
            ++stats_.drawCalls;
        }
    }
}

namespace {
// The wires of one collider overlay as line segments (pairs of points).
void wiresOf(const ColliderOverlay& c, std::vector<WireVertex>& out, glm::vec4 colour) {
    auto line = [&](glm::vec3 a, glm::vec3 b) {
        out.push_back({a, colour});
        out.push_back({b, colour});
    };
    const glm::mat3 r = glm::mat3_cast(c.rotation);
    auto at = [&](glm::vec3 local) { return c.centre + r * local; };
    // An arc about `centre` (local) in the plane of local axes u and v, from angle a0 to a1.
    auto arc = [&](glm::vec3 centre, glm::vec3 u, glm::vec3 v, float radius, float a0, float a1) {
        constexpr int kSteps = 24;
        const int steps = std::max(2, int(std::ceil(kSteps * (a1 - a0) / 6.2831853f)));
        glm::vec3 prev = at(centre + radius * (std::cos(a0) * u + std::sin(a0) * v));
        for (int i = 1; i <= steps; ++i) {
            const float a = a0 + (a1 - a0) * float(i) / float(steps);
            const glm::vec3 p = at(centre + radius * (std::cos(a) * u + std::sin(a) * v));
            line(prev, p);
            prev = p;
        }
    };
    const glm::vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    constexpr float kTurn = 6.2831853f, kHalf = 3.1415927f;
    switch (c.shape) {
        case ColliderShape::Box: {
            const glm::vec3 h = c.size * 0.5f;
            auto corner = [&](int k) {
                return at({k & 1 ? h.x : -h.x, k & 2 ? h.y : -h.y, k & 4 ? h.z : -h.z});
            };
            for (int k = 0; k < 8; ++k)
                for (int bit : {1, 2, 4})
                    if (!(k & bit)) line(corner(k), corner(k | bit));
            break;
        }
        case ColliderShape::Sphere:
            arc({}, X, Y, c.size.x, 0, kTurn);
            arc({}, Y, Z, c.size.x, 0, kTurn);
            arc({}, Z, X, c.size.x, 0, kTurn);
            break;
        case ColliderShape::Capsule: {
            const float radius = c.size.x, a = std::max(c.size.y * 0.5f - radius, 0.0f);
            for (float y : {-a, a}) arc({0, y, 0}, Z, X, radius, 0, kTurn);
            for (glm::vec3 side : {X, -X, Z, -Z}) line(at(side * radius - Y * a), at(side * radius + Y * a));
            for (glm::vec3 u : {X, Z}) {
                arc({0, a, 0}, u, Y, radius, 0, kHalf);
                arc({0, -a, 0}, u, -Y, radius, 0, kHalf);
            }
            break;
        }
        case ColliderShape::Wheel:
            arc({}, Y, Z, c.size.x, 0, kTurn);
            line(at(-Y * c.size.x), at(Y * c.size.x));
            line(at(-Z * c.size.x), at(Z * c.size.x));
            break;
        case ColliderShape::Mesh:
            for (std::size_t i = 0; i + 2 < c.triangles.size(); i += 3)
                for (int e = 0; e < 3; ++e) {
                    out.push_back({c.triangles[i + e], colour});
                    out.push_back({c.triangles[i + (e + 1) % 3], colour});
                }
            break;
        case ColliderShape::Path:
            for (std::size_t i = 0; i + 1 < c.triangles.size(); ++i) line(c.triangles[i], c.triangles[i + 1]);
            break;
    }
}
}  // namespace

// Draws the wire vertices as lines or triangles with the wire program, built on first use.
void Renderer::drawWires(const Frame& f, unsigned mode, bool faintBehind) {
    Impl& d = *impl_;
    if (d.wireVerts.empty()) return;
    if (!d.wire.id) {
        std::string log;
        d.wire.id = program(shaders::kWireVs, shaders::kWireFs, &log);
        ++d.firstUses.programs;
        if (!d.wire.id) {
            logLine("Shader build failed: " + log);
            return;
        }
        glGenVertexArrays(1, &d.wireVao);
        glGenBuffers(1, &d.wireVbo);
        glBindVertexArray(d.wireVao);
        glBindBuffer(GL_ARRAY_BUFFER, d.wireVbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(WireVertex), (void*)offsetof(WireVertex, pos));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(WireVertex),
                              (void*)offsetof(WireVertex, colour));
    }
    glUseProgram(d.wire.id);
    glUniformMatrix4fv(d.wire["uViewProj"], 1, GL_FALSE, glm::value_ptr(f.viewProj));
    glBindVertexArray(d.wireVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.wireVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(d.wireVerts.size() * sizeof(WireVertex)), d.wireVerts.data(),
                 GL_STREAM_DRAW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    d.noteState(d.wire.id, 0, Blend::Alpha);
    for (const auto& [depthFunc, alpha] : {std::pair{GL_LEQUAL, 1.0f}, std::pair{GL_GREATER, 0.3f}}) {
        if (depthFunc == GL_GREATER && !faintBehind) break;
        glDepthFunc(depthFunc);
        glUniform1f(d.wire["uAlpha"], alpha);
        glDrawArrays(mode, 0, GLsizei(d.wireVerts.size()));
        ++stats_.drawCalls;
    }
    glDepthFunc(GL_LEQUAL);
}

// The collider view: each shape's wires, bright where in front of what is drawn and faint where
// behind it, so buried or hidden colliders still show.
void Renderer::drawColliders(const Frame& f) {
    Impl& d = *impl_;
    if (f.list.colliders.empty()) return;
    d.wireVerts.clear();
    for (const ColliderOverlay& c : f.list.colliders) {
        const glm::vec4 colour = c.colour.a > 0.0f                 ? c.colour
                                 : c.trigger                       ? glm::vec4(1.0f, 0.7f, 0.1f, 1.0f)
                                 : c.shape == ColliderShape::Wheel ? glm::vec4(0.2f, 0.85f, 1.0f, 1.0f)
                                                                   : glm::vec4(0.25f, 1.0f, 0.35f, 1.0f);
        wiresOf(c, d.wireVerts, colour);
    }
    drawWires(f, GL_LINES, true);
}

// The ground marks: filled triangles through the wire program, only where nothing drawn stands in
// front of them (a line seen through the car's body would read as on top of it).
void Renderer::drawMarks(const Frame& f) {
    Impl& d = *impl_;
    if (f.list.marks.empty()) return;
    d.wireVerts.clear();
    for (const GroundMark& m : f.list.marks)
        for (const glm::vec3& p : m.triangles) d.wireVerts.push_back({p, m.colour});
    drawWires(f, GL_TRIANGLES, false);
}

void Renderer::blitScaledScene(const Frame& f) {
    if (!f.scaled) return;
    impl_->target = Target::Window;
    impl_->noteState(0, 0, Blend::Blit);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->sceneFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, f.sceneW, f.sceneH, 0, 0, f.width, f.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// UI at full resolution, in the order given, batched while the texture stays the same.
void Renderer::drawUi(const Frame& f) {
    Impl& d = *impl_;
    const RenderList& list = f.list;
    d.target = Target::Window;
    glViewport(0, 0, f.width, f.height);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    d.uiVerts.clear();
    std::vector<Batch>& batches = d.batches;
    batches.clear();
    // The part p0..p1 of a quad's own frame (pixels from `origin` along `ax` and `ay`), which its
    // shader sees as 0..size.
    auto uiQuad = [&](glm::vec2 origin, glm::vec2 ax, glm::vec2 ay, glm::vec2 p0, glm::vec2 p1,
                      glm::vec2 size, glm::vec4 uv, glm::vec4 colour, glm::vec4 params, GLuint tex) {
        const bool filled = params.y < 1;
        if (batches.empty() || batches.back().texture != tex || batches.back().variant != filled)
            batches.push_back({tex, filled, d.uiVerts.size(), 0});
        auto at = [&](float x, float y) { return uiPoint(origin, ax, ay, {x, y}); };
        UiVertex v[4] = {{at(p0.x, p0.y), {0, 0}, size, {uv.x, uv.y}, colour, params},
                         {at(p1.x, p0.y), {size.x, 0}, size, {uv.z, uv.y}, colour, params},
                         {at(p1.x, p1.y), size, size, {uv.z, uv.w}, colour, params},
                         {at(p0.x, p1.y), {0, size.y}, size, {uv.x, uv.w}, colour, params}};
        for (int k : {0, 1, 2, 0, 2, 3}) d.uiVerts.push_back(v[k]);
        batches.back().count += 6;
    };
    for (const UiItem& item : list.ui) {
        if (const auto* r = std::get_if<UiRect>(&item)) {
            float method = float(int(r->fillMethod) + (r->fillFromEnd ? 4 : 0));
            glm::vec4 params(r->cornerRadius, std::clamp(r->fill, 0.0f, 1.0f), method, 0.0f);
            if (r->fill <= 0) continue;
            uiQuad(r->position, r->axisX, r->axisY, {0, 0}, r->size, r->size, r->uv, r->colour, params,
                   r->texture ? d.texture(r->texture) : d.white);
        } else {
            const auto& t = std::get<UiText>(item);
            auto& entry = d.atlas(t.font, t.pixelSize);
            // Sizes between baked ones are scaled from the nearest bake.
            float scale = t.pixelSize / entry.first->pixelSize();
            TextStyle style{t.hAlign, t.vAlign, t.wrap, t.lineSpacing};
            TextBox box{0, 0, t.size.x / scale, t.size.y / scale};
            TextLayout layout = layoutText(*entry.first, t.text, box, style);
            glm::vec4 params(0, 1, 0, 0);
            for (const GlyphQuad& g : layout.quads) {
                glm::vec2 p0 = glm::vec2(g.x0, g.y0) * scale;
                glm::vec2 p1 = glm::vec2(g.x1, g.y1) * scale;
                uiQuad(t.position, t.axisX, t.axisY, p0, p1, p1 - p0, {g.u0, g.v0, g.u1, g.v1}, t.colour,
                       params, entry.second);
            }
        }
    }
    if (!d.uiVerts.empty()) {
        for (Program& p : d.ui) {
            glUseProgram(p.id);
            glUniform2f(p["uScreen"], float(f.width), float(f.height));
            glUniform1i(p["uTex"], 0);
        }
        glBindVertexArray(d.uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, d.uiVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(d.uiVerts.size() * sizeof(UiVertex)), d.uiVerts.data(),
                     GL_STREAM_DRAW);
        GLuint bound = d.ui[1].id;
        for (const Batch& b : batches) {
            if (d.ui[b.variant].id != bound) glUseProgram(bound = d.ui[b.variant].id);
            glBindTexture(GL_TEXTURE_2D, b.texture);
            d.noteState(bound, b.texture, Blend::Ui);
            glDrawArrays(GL_TRIANGLES, GLint(b.first), GLsizei(b.count));
            ++stats_.drawCalls;
        }
    }
}

// Leaves the state the next frame, and code outside the renderer, expect.
void Renderer::resetState() {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
}

std::vector<std::uint8_t> Renderer::readPixels(int* width, int* height) const {
    const int w = impl_->lastW, h = impl_->lastH;
    if (width) *width = w;
    if (height) *height = h;
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    if (px.empty()) return px;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL rows run bottom-up; images top-down.
    const std::size_t row = std::size_t(w) * 4;
    for (int y = 0; y < h / 2; ++y)
        std::swap_ranges(px.begin() + y * row, px.begin() + (y + 1) * row, px.begin() + (h - 1 - y) * row);
    for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    return px;
}

bool Renderer::screenshot(const std::filesystem::path& path) const {
    int w = 0, h = 0;
    std::vector<std::uint8_t> px = readPixels(&w, &h);
    if (px.empty() || !stbi_write_png(path.string().c_str(), w, h, 4, px.data(), w * 4)) {
        logLine("Screenshot not written: " + path.string());
        return false;
    }
    return true;
}

}  // namespace ts::gfx
