#pragma once
// Whether this build may start threads: the browser build has none, so work meant for a background
// thread is done in place there.
namespace ts {
#ifdef __EMSCRIPTEN__
inline constexpr bool kThreadsAvailable = false;
#else
inline constexpr bool kThreadsAvailable = true;
#endif
}  // namespace ts
