// Turns the bytes a terminal sends into the key codes of read_key, and sets
// the terminal's replies to queries apart from the keys.
//
// Keys come out as read_key returns them: a character as its code page 866
// code, Enter 13, Esc 27, Backspace 8, Tab 9, and an extended key as two
// codes, 0 and then its scan code. Characters without a code page 866 code,
// mouse and focus reports and keys the program has no code for are dropped.
//
// ESC followed at once by a character is that character typed with Alt,
// and the parser drops it: the form has no use for Alt combinations.
//
// The parser never reads a clock: a lone ESC (or the start of a sequence the
// terminal did not finish) stays held until the caller, after quiet_time()
// of silence, calls timeout().
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace term {

// How long a lone ESC waits for the rest of a sequence before it is Esc.
inline constexpr std::chrono::milliseconds ESC_TIMEOUT{25};
// How long a string (DCS, OSC, APC) may pause before it counts as never
// ending: it is dropped then, and the keys after it are keys again. Long
// enough for a reply that a slow link delivers in pieces.
inline constexpr std::chrono::milliseconds STRING_TIMEOUT{150};

// A reply to a query (device attributes, cursor position, window size, a
// kitty graphics answer, ...) is held whole, from its ESC to its last byte.
// Longer sequences than this are dropped as noise, whole: the bytes up to
// their end (or up to a pause of STRING_TIMEOUT) are skipped, never held.
inline constexpr std::size_t MAX_SEQUENCE_BYTES = 4096;
// A CSI sequence of a key or a reply is short; a longer one is dropped whole.
inline constexpr std::size_t MAX_CSI_BYTES = 64;
// Replies kept until someone takes them: a query clears them before it asks,
// so this bounds only what arrives unasked.
inline constexpr std::size_t MAX_REPLIES = 64;

class KeyParser {
 public:
  // Parses `bytes` after whatever is held, appending key codes to `keys` and
  // whole replies to `replies` (while it holds fewer than MAX_REPLIES). An
  // unfinished sequence or UTF-8 character at the end is held for the next
  // call.
  void feed(std::string_view bytes, std::vector<int>& keys,
            std::vector<std::string>& replies);
  // Nothing more came for `silence`. From ESC_TIMEOUT on, a held ESC is the
  // Esc key, an ESC held with a character after it is Alt with that
  // character (dropped) and the bytes after them are read as typed
  // characters. A string under way (DCS, APC, OSC with content) waits
  // longer: from STRING_TIMEOUT on it is dropped.
  void timeout(std::chrono::milliseconds silence, std::vector<int>& keys);
  // Bytes are held (or a too long sequence is being skipped), waiting for
  // more or for timeout().
  bool pending() const { return !held_.empty() || skip_ != Skip::none; }
  // The silence after which timeout() ends what is pending.
  std::chrono::milliseconds quiet_time() const;
  // Bytes held now; never more than MAX_SEQUENCE_BYTES.
  std::size_t held_bytes() const { return held_.size(); }

 private:
  enum class Skip { none, csi, string };
  std::size_t skip(std::string_view s, std::size_t i);

  std::string held_;
  Skip skip_ = Skip::none;
  bool skip_ends_at_bel_ = false;  // an OSC string ends at BEL too
};

}  // namespace term
