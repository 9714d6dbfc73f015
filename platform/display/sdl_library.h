// SDL2, loaded when the first picture window is wanted. The program links
// none of SDL's libraries: a run that shows its sketches in the terminal, or
// none at all, loads none of them and starts without their cost.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace display {

// The SDL functions the picture window calls.
#define LORVEXAD_SDL_FUNCTIONS(X) \
  X(GetVersion)                   \
  X(LogSetOutputFunction)         \
  X(SetHint)                      \
  X(InitSubSystem)                \
  X(GetCurrentVideoDriver)        \
  X(CreateWindow)                 \
  X(DestroyWindow)                \
  X(RaiseWindow)                  \
  X(GetWindowWMInfo)              \
  X(GetWindowSurface)             \
  X(UpdateWindowSurface)          \
  X(CreateRGBSurfaceWithFormatFrom) \
  X(SetPaletteColors)             \
  X(UpperBlit)                    \
  X(FreeSurface)                  \
  X(FlushEvents)                  \
  X(PumpEvents)                   \
  X(WaitEventTimeout)             \
  X(StartTextInput)               \
  X(StopTextInput)                \
  X(GetTicks64)

// One pointer for each: `sdl.CreateWindow(...)` calls SDL_CreateWindow.
struct SdlLibrary {
#define LORVEXAD_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
  LORVEXAD_SDL_FUNCTIONS(LORVEXAD_SDL_POINTER)
#undef LORVEXAD_SDL_POINTER
};

// The file of SDL2's run-time library.
inline constexpr const char* SDL_LIBRARY_FILE = "libSDL2-2.0.so.0";

// Loads `file` and resolves every function; false (and `out` untouched)
// when the library cannot be loaded, lacks a function or is older than the
// SDL these headers describe in its major version. A library that was
// loaded stays loaded to the end of the process.
bool load_sdl_library(const char* file, SdlLibrary& out);

// SDL2 from SDL_LIBRARY_FILE, loaded at the first call; nullptr when it
// could not be (then it is not tried again).
const SdlLibrary* sdl_library();

}  // namespace display
