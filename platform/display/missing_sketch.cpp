// The line after the program's end that says how to get the sketch.
#include <cstdio>
#include <cstdlib>

#include "platform/display/display_adapter.h"

namespace display {

namespace {

// Follows "или" or "нужен" in every message, so a new wording must fit both.
constexpr const char* PICTURE_TERMINALS =
    "терминал с графикой sixel или kitty (xterm -ti vt340, mlterm, foot, WezTerm, kitty)";

}  // namespace

std::string missing_sketch_note(const DisplayAdapter& adapter) {
  // The adapter never clears this flag: one failed sketch brings the note even if later ones were
  // shown, with the reason of the last failure.
  if (!adapter.sketch_missed()) return {};
  std::string note = "lorvexad: эскиз фильтра не показан: ";
  switch (adapter.open_error()) {
    case raster::GR_NO_WINDOW_LIBRARY:
      note += "для окна на дисплее нужна библиотека SDL2 (пакет libsdl2-2.0-0); или ";
      note += PICTURE_TERMINALS;
      break;
    case raster::GR_DISPLAY_UNREACHABLE: {
      // Unset or empty DISPLAY gives the general words "для окна"; with ":0" the note reads
      // "дисплей :0 недоступен".
      const char* named = std::getenv("DISPLAY");
      note += "дисплей ";
      note += named != nullptr && *named != '\0' ? named : "для окна";
      note += " недоступен; нужен доступный дисплей для окна или ";
      note += PICTURE_TERMINALS;
      break;
    }
    case raster::GR_WINDOW_REFUSED:
      note += "дисплей не открыл окно; нужен ";
      note += PICTURE_TERMINALS;
      note += " или другой дисплей для окна";
      break;
    // GR_NOT_DETECTED lands here, which the adapter also reports when it has no window object at
    // all.
    default:
      note += "нужен ";
      note += PICTURE_TERMINALS;
      note += " или дисплей для окна (DISPLAY или WAYLAND_DISPLAY)";
      break;
  }
  // The cases leave the sentence open; fputs adds no newline, so it is ended here.
  note += ".\n";
  return note;
}

void report_missing_sketch(const DisplayAdapter& adapter) {
  const std::string note = missing_sketch_note(adapter);
  if (!note.empty()) std::fputs(note.c_str(), stderr);
}

}  // namespace display
