// Keys typed in the picture window, as the codes read_key gives: a
// character as its code page 866 code, Enter 13, Esc 27, Backspace 8, Tab 9,
// Ctrl and a letter its control code, and a function or cursor key as 0
// followed by its scan code.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <string_view>
#include <vector>

namespace display {

// A key going down. Keys that type a character give nothing here: their
// character comes as text (SDL_TEXTINPUT) and is read by codes_of_text.
void codes_of_keydown(SDL_Keycode sym, Uint16 mod, std::vector<int>& codes);

// Typed text (UTF-8): one code a character; characters that code page 866
// lacks are dropped.
void codes_of_text(std::string_view utf8, std::vector<int>& codes);

}  // namespace display
