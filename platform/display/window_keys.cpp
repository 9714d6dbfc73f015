#include "platform/display/window_keys.h"

#include "textui/cp866.h"
#include "textui/screen.h"

namespace display {

namespace {

// The PC scan code of a key that has no character, or -1.
int scan_of(SDL_Keycode sym) {
  using namespace textui;
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return SCAN_F1 + static_cast<int>(sym - SDLK_F1);
  switch (sym) {
    case SDLK_F11: return 133;
    case SDLK_F12: return 134;
    case SDLK_UP: return SCAN_UP;
    case SDLK_DOWN: return SCAN_DOWN;
    case SDLK_LEFT: return SCAN_LEFT;
    case SDLK_RIGHT: return SCAN_RIGHT;
    case SDLK_HOME: return SCAN_HOME;
    case SDLK_END: return SCAN_END;
    case SDLK_PAGEUP: return SCAN_PGUP;
    case SDLK_PAGEDOWN: return SCAN_PGDN;
    case SDLK_INSERT: return SCAN_INS;
    case SDLK_DELETE: return SCAN_DEL;
    default: return -1;
  }
}

}  // namespace

void codes_of_keydown(SDL_Keycode sym, Uint16 mod, std::vector<int>& codes) {
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: codes.push_back(textui::KEY_ENTER); return;
    case SDLK_ESCAPE: codes.push_back(textui::KEY_ESC); return;
    case SDLK_BACKSPACE: codes.push_back(textui::KEY_BACKSPACE); return;
    case SDLK_TAB: codes.push_back(9); return;
    default: break;
  }
  const int scan = scan_of(sym);
  if (scan >= 0) {
    codes.push_back(textui::KEY_EXTENDED);
    codes.push_back(scan);
    return;
  }
  // Ctrl with a letter types no text: its control code, as a terminal
  // sends it.
  if ((mod & KMOD_CTRL) != 0 && !(mod & KMOD_ALT) && sym >= SDLK_a && sym <= SDLK_z)
    codes.push_back(static_cast<int>(sym - SDLK_a) + 1);
}

void codes_of_text(std::string_view utf8, std::vector<int>& codes) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const int b = textui::unicode_to_cp866(textui::decode_utf8(utf8, i));
    if (b > 0) codes.push_back(b);
  }
}

}  // namespace display
