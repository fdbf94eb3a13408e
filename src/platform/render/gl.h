#pragma once
// The GL the renderer draws with: OpenGL 3.3 core through libepoxy on the desktop, WebGL 2 (OpenGL
// ES 3.0) in the browser. The shaders are one source; only the head put before them differs.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace ts::gfx {

#ifdef __EMSCRIPTEN__
// ES has no clamp-to-border, so the shadow lookup checks its own bounds (NO_BORDER).
inline constexpr const char* kShaderHead =
    "#version 300 es\n"
    "precision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n"
    "#define NO_BORDER 1\n";
// A WebGL 2 context is ES 3.0; there is none before the window makes it.
inline int glVersion() {
    return 30;
}
#else
inline constexpr const char* kShaderHead = "#version 330 core\n#define NO_BORDER 0\n";
inline int glVersion() {
    return epoxy_gl_version();
}
#endif

}  // namespace ts::gfx
