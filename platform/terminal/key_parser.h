// Turns the bytes a terminal sends into the key codes of read_key, and sets
// the terminal's replies to queries apart from the keys.
//
// Keys come out as read_key returns them: a character as its code page 866
// code, Enter 13, Esc 27, Backspace 8, Tab 9, and an extended key as two
// codes, 0 and then its scan code. Characters without a code page 866 code,
// mouse and focus reports and keys the program has no code for are dropped.
//
// The parser never reads a clock: a lone ESC (or the start of a sequence the
// terminal did not finish) stays held until the caller, after ESC_TIMEOUT of
// silence, calls timeout().
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace term {

// How long a lone ESC waits for the rest of a sequence before it is Esc.
inline constexpr std::chrono::milliseconds ESC_TIMEOUT{25};

// A reply to a query (device attributes, cursor position, window size, a
// kitty graphics answer, ...) is held whole, from its ESC to its last byte.
// Longer sequences than this are dropped as noise.
inline constexpr std::size_t MAX_SEQUENCE_BYTES = 4096;

class KeyParser {
 public:
  // Parses `bytes` after whatever is held, appending key codes to `keys` and
  // whole replies to `replies`. An unfinished sequence or UTF-8 character
  // at the end is held for the next call.
  void feed(std::string_view bytes, std::vector<int>& keys,
            std::vector<std::string>& replies);
  // Nothing more came within ESC_TIMEOUT: a held ESC is the Esc key and the
  // bytes held after it are read as typed characters. A reply string already
  // under way (DCS, APC, OSC with content) stays held, as does nothing else.
  void timeout(std::vector<int>& keys);
  // Bytes are held, waiting for more or for timeout().
  bool pending() const { return !held_.empty(); }

 private:
  std::string held_;
};

}  // namespace term
