// Device services shared by the window, renderer and audio backends.
#include "platform/device/sdl.h"

#include <SDL.h>

namespace ts {
// SDL is started once per process; each backend asks for its own subsystem.
bool initSdlSubsystem(unsigned flags) { return SDL_InitSubSystem(flags) == 0; }
}  // namespace ts
