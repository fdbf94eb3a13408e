#pragma once
// GLSL 3.30 and GLSL ES 3.00 sources, without their #version line: the renderer puts it first (see
// gl.h), with the defines that pick a variant. Colours arrive linear; the default framebuffer is not
// sRGB, so the 3D passes encode gamma themselves (2.0, see kLitFs).
namespace ts::gfx::shaders {

// Lighting is done per vertex (the primitives are flat-shaded and the ground is tessellated) and
// only the texture, the shadow lookups and gamma run per pixel: on a software rasteriser every
// per-pixel instruction is paid a million times a frame.
//
// Choices that hold for a whole draw are compiled in as #defines, never branched on a uniform: the
// software rasteriser runs both sides of every branch under a lane mask, so an untaken shadow
// lookup cost as much as a taken one.
inline constexpr const char* kLitVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec3 aColour;
layout(location = 4) in vec4 iM0;
layout(location = 5) in vec4 iM1;
layout(location = 6) in vec4 iM2;
layout(location = 7) in vec4 iM3;
layout(location = 8) in vec4 iColour;
layout(location = 9) in vec4 iEmission;
layout(location = 10) in vec4 iUvScale;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform float uShadowTexel;
uniform vec3 uToLight;
uniform vec3 uLightColour;
uniform vec3 uAmbSky;
uniform vec3 uAmbGround;
uniform vec3 uCamPos;
uniform vec3 uFog;  // start, 1 / (end - start), on
#if LAMPS > 0
uniform vec4 uLampPos[LAMPS];     // position, 1 / range
uniform vec3 uLampColour[LAMPS];  // linear, times intensity; black for an unused slot
#endif
out vec2 vUv;
out vec3 vBase;  // ambient and emission
out vec3 vSun;   // what the sun adds where it is not shadowed
out vec3 vLight;
out float vFog;
out float vAlpha;
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 w = m * vec4(aPos, 1.0);
    // Model matrices are rotations times scales, whose inverse transpose is the matrix itself over
    // the squared scales: no matrix inverse per vertex.
    mat3 m3 = mat3(m);
    vec3 scale2 = vec3(dot(m3[0], m3[0]), dot(m3[1], m3[1]), dot(m3[2], m3[2]));
    vec3 n = normalize(m3 * (aNormal / max(scale2, vec3(1e-12))));
    vec3 albedo = aColour * iColour.rgb;
    float ndl = dot(n, uToLight);
    vec3 v = normalize(uCamPos - w.xyz);
    float spec = pow(max(dot(n, normalize(uToLight + v)), 0.0), 40.0) * 0.18;
    vBase = albedo * mix(uAmbGround, uAmbSky, n.y * 0.5 + 0.5) + iEmission.rgb * iEmission.a;
#if LAMPS > 0
    // (1 - (d / range)^2)^2: bright under the lamp, easing to nothing at its range.
    vec3 lamps = vec3(0.0);
    for (int i = 0; i < LAMPS; ++i) {
        vec3 d = uLampPos[i].xyz - w.xyz;
        float dd = dot(d, d);
        float q = clamp(1.0 - dd * uLampPos[i].w * uLampPos[i].w, 0.0, 1.0);
        lamps += uLampColour[i] * (q * q * max(dot(n, d) * inversesqrt(max(dd, 1e-4)), 0.0));
    }
    vBase += albedo * lamps;
#endif
    vSun = ndl > 0.0 ? uLightColour * (albedo * ndl + vec3(spec)) : vec3(0.0);
    vUv = aUv * iUvScale.xy;
    vec4 l = uLightViewProj * w;
    // Slope-scaled bias against acne on grazing faces.
    float c = clamp(ndl, 0.2, 1.0);
    vLight = l.xyz / l.w * 0.5 + 0.5;
    vLight.z -= uShadowTexel * (1.0 + 2.5 * sqrt(1.0 - c * c) / c);
    float f = uFog.z > 0.5 ? clamp((length(uCamPos - w.xyz) - uFog.x) * uFog.y, 0.0, 1.0) : 0.0;
    vFog = f * f * (3.0 - 2.0 * f);
    vAlpha = iColour.a;
    gl_Position = uViewProj * w;
}
)";

inline constexpr const char* kLitFs = R"(
in vec2 vUv;
in vec3 vBase;
in vec3 vSun;
in vec3 vLight;
in float vFog;
in float vAlpha;  // 1 but for translucent items
uniform sampler2D uTex;
uniform sampler2DShadow uShadow;
uniform float uShadowTexel;
uniform vec3 uFogColour;
out vec4 frag;

// Outside the map the border (depth 1) answers "lit", so there is no per-pixel branch. Without a
// border (WebGL) a step mask answers it, still without branching.
float sunVisible() {
    vec3 p = vec3(vLight.xy, min(vLight.z, 1.0));
#if SHADOW_TAPS == 1
    float s = texture(uShadow, p);
#else
    float o = 0.75 * uShadowTexel;
    float s = texture(uShadow, p + vec3(-o, -o * 2.0, 0.0));
    s += texture(uShadow, p + vec3(o * 2.0, -o, 0.0));
    s += texture(uShadow, p + vec3(-o * 2.0, o, 0.0));
    s += texture(uShadow, p + vec3(o, o * 2.0, 0.0));
    s *= 0.25;
#endif
#if NO_BORDER
    vec2 inside = step(vec2(0.0), p.xy) * step(p.xy, vec2(1.0));
    s = mix(1.0, s, inside.x * inside.y);
#endif
    return s;
}

void main() {
#if TEXTURED
    vec3 t = texture(uTex, vUv).rgb;
    t *= t;
    vec3 c = t * vBase;
#else
    vec3 t = vec3(1.0);
    vec3 c = vBase;
#endif
#if SHADOW_TAPS == 0
    c += t * vSun;
#else
    c += t * vSun * sunVisible();
#endif
    c = mix(c, uFogColour, vFog);
    frag = vec4(sqrt(c), vAlpha);  // gamma 2.0: close to sRGB and far cheaper than pow
}
)";

// The lit variants: shadow lookups (0, 1 or 4 taps) by textured or not, each without lamps or lit
// by the quality's number of them (LAMPS).
inline constexpr int kShadowTapChoices[3] = {0, 1, 4};

inline constexpr const char* kShadowVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 4) in vec4 iM0;
layout(location = 5) in vec4 iM1;
layout(location = 6) in vec4 iM2;
layout(location = 7) in vec4 iM3;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0); }
)";

inline constexpr const char* kShadowFs = R"(
void main() {}
)";

// The sky is a screen-covering grid: the gradient, the sun's glow, the fog band and the gamma
// encoding change slowly across the screen and are worked out per vertex; per pixel there is at
// most one cloud or star lookup. The sun or moon disc is a small quad of its own (kDiscVs).
inline constexpr int kSkyColumns = 32, kSkyRows = 18;
inline constexpr const char* kSkyVs = R"(
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uToSun;
uniform vec3 uSunColour;
uniform vec3 uFogColour;
uniform float uFogOn;
out vec3 vColour;  // gamma-encoded, fog applied
out vec3 vDetail;  // what a full cloud or star turns the pixel into, likewise
out vec2 vCloudUv;
const ivec2 kCorner[6] = ivec2[6](ivec2(0, 0), ivec2(1, 0), ivec2(1, 1), ivec2(0, 0), ivec2(1, 1), ivec2(0, 1));
void main() {
    const int cols = 32, rows = 18;  // kSkyColumns, kSkyRows
    int quad = gl_VertexID / 6;
    vec2 cell = vec2(quad % cols, quad / cols) + vec2(kCorner[gl_VertexID % 6]);
    vec2 p = cell / vec2(cols, rows) * 2.0 - 1.0;
    vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
    vec3 ray = normalize(far.xyz / far.w - uCamPos);
    float y = ray.y;
    vec3 c = y > 0.0 ? mix(uHorizon, uZenith, sqrt(y)) : mix(uHorizon, uGround, min(-y * 4.0, 1.0));
    float s = max(dot(ray, uToSun), 0.0);
    vec3 detail = c;
    vCloudUv = vec2(0.0);
#if SKY_KIND == 1
    float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
    c += uSunColour * s8 * s4 * 0.18;
    vCloudUv = ray.xz / max(y + 0.12, 0.02) * 0.09;
    detail = mix(c, vec3(1.0), 0.85 * smoothstep(0.0, 0.25, y));
#elif SKY_KIND == 2
    float s2 = s * s, s8 = s2 * s2 * s2 * s2;
    c += vec3(0.9, 0.92, 1.0) * s8 * s8 * s8 * 0.08;
    vCloudUv = ray.xz / max(y + 0.3, 0.02) * 3.1;
    detail = c + vec3(0.9 * smoothstep(0.02, 0.2, y));
#endif
    float fog = uFogOn > 0.5 ? (1.0 - smoothstep(0.0, 0.12, abs(y))) * 0.85 : 0.0;
    vColour = sqrt(max(mix(c, uFogColour, fog), vec3(0.0)));
    vDetail = sqrt(max(mix(detail, uFogColour, fog), vec3(0.0)));
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

inline constexpr const char* kSkyFs = R"(
in vec3 vColour;
in vec3 vDetail;
in vec2 vCloudUv;
uniform float uClouds;
uniform sampler2D uNoise;  // tiling value noise, baked once: red clouds, green stars
out vec4 frag;

void main() {
    vec3 c = vColour;
#if SKY_DETAIL && SKY_KIND == 1
    c = mix(c, vDetail, smoothstep(1.0 - uClouds, 1.0 - uClouds + 0.35, texture(uNoise, vCloudUv).r));
#elif SKY_DETAIL && SKY_KIND == 2
    c = mix(c, vDetail, smoothstep(0.93, 1.0, texture(uNoise, vCloudUv).g));
#endif
    frag = vec4(c, 1.0);
}
)";

// The sun or moon disc: a quad around its direction, a few thousand pixels instead of the sky's
// million. Corners come as world directions from the camera; clouds pass in front of the sun.
inline constexpr const char* kDiscVs = R"(
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec3 uCorners[4];
out vec3 vDir;
const int kIndex[6] = int[6](0, 1, 2, 0, 2, 3);
void main() {
    vDir = uCorners[kIndex[gl_VertexID]];
    vec4 clip = uViewProj * vec4(uCamPos + vDir, 1.0);
    gl_Position = clip.xyww;  // on the far plane, behind everything
}
)";

inline constexpr const char* kDiscFs = R"(
in vec3 vDir;
uniform vec3 uToSun;
uniform vec2 uEdge;  // cosines where the disc starts and is full
uniform vec3 uColour;
uniform vec3 uFogColour;
uniform float uFogOn;
uniform float uClouds;  // 0: nothing passes in front
uniform sampler2D uNoise;
out vec4 frag;
void main() {
    vec3 ray = normalize(vDir);
    float a = smoothstep(uEdge.x, uEdge.y, dot(ray, uToSun));
    float y = ray.y;
    float n = texture(uNoise, ray.xz / max(y + 0.12, 0.02) * 0.09).r;
    a *= 1.0 - smoothstep(1.0 - uClouds, 1.0 - uClouds + 0.35, n) * smoothstep(0.0, 0.25, y);
    float fog = uFogOn > 0.5 ? (1.0 - smoothstep(0.0, 0.12, abs(y))) * 0.85 : 0.0;
    frag = vec4(sqrt(mix(uColour, uFogColour, fog)), a * (1.0 - fog));
}
)";

// The collider view's wires, built on the CPU; colours arrive gamma-encoded.
inline constexpr const char* kWireVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColour;
uniform mat4 uViewProj;
uniform float uAlpha;
out vec4 vColour;
void main() {
    vColour = vec4(aColour.rgb, aColour.a * uAlpha);
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

inline constexpr const char* kWireFs = R"(
in vec4 vColour;
out vec4 frag;
void main() { frag = vColour; }
)";

// Sprites and particles, built on the CPU as camera-facing quads.
inline constexpr const char* kSpriteVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
layout(location = 3) in float aMode;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColour;
out float vDist;
flat out int vMode;
uniform vec3 uCamPos;
void main() {
    vUv = aUv;
    vColour = aColour;
    vMode = int(aMode + 0.5);
    vDist = length(aPos - uCamPos);
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

inline constexpr const char* kSpriteFs = R"(
in vec2 vUv;
in vec4 vColour;
in float vDist;
flat in int vMode;
uniform sampler2D uTex;
uniform vec3 uFogColour;
uniform vec3 uFog;
out vec4 frag;
void main() {
    vec4 c = vColour;
    vec2 d = vUv * 2.0 - 1.0;
    if (vMode == 0) {
        vec4 t = texture(uTex, vUv);
        c *= vec4(t.rgb * t.rgb, t.a);
    }
    else if (vMode == 1) c.a *= clamp(1.0 - dot(d, d), 0.0, 1.0);  // soft dot
    else c.a *= clamp(1.0 - abs(d.x), 0.0, 1.0) * clamp(1.0 - d.y * d.y, 0.0, 1.0);  // streak
    c.a *= smoothstep(1.5, 4.0, vDist);  // drops right at the lens would smear across the view
    if (c.a < 0.004) discard;
    if (uFog.z > 0.5) c.rgb = mix(c.rgb, uFogColour, clamp((vDist - uFog.x) * uFog.y, 0.0, 1.0));
    frag = vec4(sqrt(max(c.rgb, vec3(0.0))), c.a);
}
)";

// Every UI quad takes one texture lookup: plain shapes read a white texel, text atlases read as
// white with the coverage in alpha. Only quads filled to an amount (FILLED) pay for the cut.
inline constexpr const char* kUiVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aLocal;
layout(location = 2) in vec2 aSize;
layout(location = 3) in vec2 aUv;
layout(location = 4) in vec4 aColour;
layout(location = 5) in vec4 aParams;  // radius, fill, fill method (+4 from the end), spare
uniform vec2 uScreen;
out vec2 vLocal;
out vec2 vUv;
out vec4 vColour;
flat out vec2 vSize;
flat out vec4 vParams;
void main() {
    vLocal = aLocal;
    vUv = aUv;
    vColour = aColour;
    vSize = aSize;
    vParams = aParams;
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

inline constexpr const char* kUiFs = R"(
in vec2 vLocal;
in vec2 vUv;
in vec4 vColour;
flat in vec2 vSize;
flat in vec4 vParams;
uniform sampler2D uTex;
out vec4 frag;
void main() {
    vec4 c = vColour * texture(uTex, vUv);
    vec2 half_ = vSize * 0.5;
    float r = min(vParams.x, min(half_.x, half_.y));
    vec2 q = abs(vLocal - half_) - (half_ - vec2(r));
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    c.a *= clamp(0.5 - d, 0.0, 1.0);
#if FILLED
    int method = int(vParams.z + 0.5);
    bool fromEnd = method >= 4;
    method = method & 3;
    float t;
    if (method == 0) t = vLocal.x / vSize.x;
    else if (method == 1) t = 1.0 - vLocal.y / vSize.y;
    else {
        vec2 p = vLocal - half_;
        float a = atan(p.x, -p.y);
        t = (a < 0.0 ? a + 6.2831853 : a) / 6.2831853;
    }
    if (fromEnd) t = 1.0 - t;
    if (t > vParams.y) c.a = 0.0;
#endif
    frag = c;
}
)";

}  // namespace ts::gfx::shaders
