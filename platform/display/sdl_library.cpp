#include "platform/display/sdl_library.h"

#include <dlfcn.h>

namespace display {

bool load_sdl_library(const char* file, SdlLibrary& out) {
  void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  SdlLibrary lib;
  bool complete = true;
#define LORVEXAD_SDL_RESOLVE(name)                                                  \
  lib.name = reinterpret_cast<decltype(lib.name)>(::dlsym(handle, "SDL_" #name)); \
  complete = complete && lib.name != nullptr;
  LORVEXAD_SDL_FUNCTIONS(LORVEXAD_SDL_RESOLVE)
#undef LORVEXAD_SDL_RESOLVE
  if (complete) {
    SDL_version v{};
    lib.GetVersion(&v);
    complete = v.major == SDL_MAJOR_VERSION;
  }
  // SDL keeps threads and the display connection to the end of the
  // process: a library that was initialised is never unloaded. One that
  // was not used can go.
  if (!complete) {
    ::dlclose(handle);
    return false;
  }
  out = lib;
  return true;
}

const SdlLibrary* sdl_library() {
  static SdlLibrary lib;
  static const bool loaded = load_sdl_library(SDL_LIBRARY_FILE, lib);
  return loaded ? &lib : nullptr;
}

}  // namespace display
