#include "platform/terminal/key_parser.h"

#include <cstdint>

#include "textui/cp866.h"
#include "textui/screen.h"

namespace term {
namespace {

using namespace textui;

constexpr unsigned char ESC = 0x1B;

enum class Scan {
  incomplete,
  done,
  // A sequence too long to hold: the rest of it is skipped.
  skip_csi,
  skip_string,
  skip_osc,
};

void keep_reply(std::vector<std::string>& replies, std::string_view seq) {
  if (replies.size() < MAX_REPLIES) replies.emplace_back(seq);
}

void push_extended(std::vector<int>& keys, int scan) {
  keys.push_back(KEY_EXTENDED);
  keys.push_back(scan);
}

// The scan code of a cursor or function key named by a CSI/SS3 final
// byte (xterm, VT220 and their kin), or -1.
int scan_of_final(char final_byte) {
  switch (final_byte) {
    case 'A': return SCAN_UP;
    case 'B': return SCAN_DOWN;
    case 'C': return SCAN_RIGHT;
    case 'D': return SCAN_LEFT;
    case 'H': return SCAN_HOME;
    case 'F': return SCAN_END;
    case 'P': return SCAN_F1;
    case 'Q': return SCAN_F1 + 1;
    case 'S': return SCAN_F1 + 3;
    default: return -1;
  }
}

// The scan code of "CSI n ~" (VT220 editing and function keys), or -1.
int scan_of_tilde(int n) {
  switch (n) {
    case 1: case 7: return SCAN_HOME;
    case 2: return SCAN_INS;
    case 3: return SCAN_DEL;
    case 4: case 8: return SCAN_END;
    case 5: return SCAN_PGUP;
    case 6: return SCAN_PGDN;
    default: break;
  }
  if (n >= 11 && n <= 15) return SCAN_F1 + (n - 11);  // F1..F5
  if (n >= 17 && n <= 21) return SCAN_F1 + 5 + (n - 17);  // F6..F10
  return -1;
}

// A complete CSI sequence `seq` (ESC [ params final): a key, a reply or
// nothing.
void take_csi(std::string_view seq, std::vector<int>& keys,
              std::vector<std::string>& replies) {
  const std::string_view params = seq.substr(2, seq.size() - 3);
  const char final_byte = seq.back();
  if (!params.empty()) {
    const char lead = params.front();
    if (lead == '<') return;  // SGR mouse report
    if (lead == '?' || lead == '>' || lead == '=') {
      keep_reply(replies, seq);
      return;
    }
  }
  switch (final_byte) {
    case 'c':  // device attributes
    case 't':  // window size and position
    case 'R':  // cursor position (F3 never comes as CSI R unmodified)
    case 'n':  // device status
    case 'y':  // mode report
    case 'x':  // terminal parameters
      keep_reply(replies, seq);
      return;
    case 'Z':  // Shift-Tab
      push_extended(keys, 15);
      return;
    case '~': {
      int n = 0;
      for (char c : params) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        if (n > 999) return;
      }
      const int scan = scan_of_tilde(n);
      if (scan >= 0) push_extended(keys, scan);
      return;
    }
    default: {
      // Modifiers (CSI 1;5A) are ignored: Ctrl-Up is Up.
      const int scan = scan_of_final(final_byte);
      if (scan >= 0) push_extended(keys, scan);
      return;
    }
  }
}

Scan take_utf8(std::string_view s, std::size_t& i, std::vector<int>& keys);

// One escape sequence starting at s[i] (an ESC). On done, i has passed it.
Scan take_escape(std::string_view s, std::size_t& i, std::vector<int>& keys,
                 std::vector<std::string>& replies) {
  const std::size_t start = i;
  if (start + 1 >= s.size()) return Scan::incomplete;
  const char intro = s[start + 1];

  if (intro == '[') {
    std::size_t j = start + 2;
    // Linux console: ESC [ [ A .. ESC [ [ E are F1..F5.
    if (j < s.size() && s[j] == '[') {
      if (j + 1 >= s.size()) return Scan::incomplete;
      const char f = s[j + 1];
      if (f >= 'A' && f <= 'E') push_extended(keys, SCAN_F1 + (f - 'A'));
      i = j + 2;
      return Scan::done;
    }
    for (; j < s.size(); ++j) {
      const auto c = static_cast<unsigned char>(s[j]);
      if (c >= 0x20 && c <= 0x3F) {
        if (j - start >= MAX_CSI_BYTES) {  // too long for a key: drop it all
          i = j;
          return Scan::skip_csi;
        }
        continue;
      }
      if (c >= 0x40 && c <= 0x7E) break;
      i = j;  // broken off by a byte that cannot be in it: drop what came
      return Scan::done;
    }
    if (j >= s.size()) return Scan::incomplete;
    const std::string_view seq = s.substr(start, j - start + 1);
    if (s[j] == 'M' && seq.size() == 3) {  // X10 mouse: three bytes follow
      if (j + 3 >= s.size()) return Scan::incomplete;
      i = j + 4;
      return Scan::done;
    }
    take_csi(seq, keys, replies);
    i = j + 1;
    return Scan::done;
  }

  if (intro == 'O') {  // SS3: application cursor keys, F1..F4
    std::size_t j = start + 2;
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
    if (j >= s.size()) return Scan::incomplete;
    const char f = s[j];
    if (f == 'M') keys.push_back(KEY_ENTER);  // keypad Enter
    else if (f == 'R') push_extended(keys, SCAN_F1 + 2);
    else if (const int scan = scan_of_final(f); scan >= 0) push_extended(keys, scan);
    i = j + 1;
    return Scan::done;
  }

  if (intro == 'P' || intro == '_' || intro == ']' || intro == 'X' || intro == '^') {
    // DCS, APC, OSC, SOS, PM: a string up to ST (ESC \), or BEL for OSC.
    for (std::size_t j = start + 2; j < s.size(); ++j) {
      if (j - start >= MAX_SEQUENCE_BYTES) {
        i = j;
        return intro == ']' ? Scan::skip_osc : Scan::skip_string;
      }
      const auto c = static_cast<unsigned char>(s[j]);
      std::size_t end = 0;
      if (c == 0x07 && intro == ']') {
        end = j + 1;
      } else if (c == ESC) {
        if (j + 1 >= s.size()) return Scan::incomplete;
        if (s[j + 1] != '\\') {  // a new sequence cut this one short
          i = j;
          return Scan::done;
        }
        end = j + 2;
      } else {
        continue;
      }
      if (intro == 'P' || intro == '_' || intro == ']')
        keep_reply(replies, s.substr(start, end - start));
      i = end;
      return Scan::done;
    }
    return Scan::incomplete;
  }

  const auto next = static_cast<unsigned char>(intro);
  if (next >= 0x80) {  // Alt with a letter outside ASCII: the whole letter goes
    std::size_t j = start + 1;
    std::vector<int> dropped;
    if (take_utf8(s, j, dropped) == Scan::incomplete) return Scan::incomplete;
    i = j;
    return Scan::done;
  }
  if (next >= 0x20) {  // Alt with a character or Backspace
    i = start + 2;
    return Scan::done;
  }
  // ESC before another ESC or a control code is the Esc key, and what
  // follows is read on its own.
  keys.push_back(KEY_ESC);
  i = start + 1;
  return Scan::done;
}

// One UTF-8 character starting at s[i] (a byte >= 0x80).
Scan take_utf8(std::string_view s, std::size_t& i, std::vector<int>& keys) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t least = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; least = 0x80; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; least = 0x800; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; least = 0x10000; }
  else { ++i; return Scan::done; }  // a stray continuation or invalid lead byte
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return Scan::incomplete;
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) { ++i; return Scan::done; }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  if (cp < least || cp > 0x10FFFF) return Scan::done;  // overlong or out of range
  const int code = unicode_to_cp866(cp);
  if (code >= 0x80) keys.push_back(code);
  return Scan::done;
}

void take_control_or_ascii(unsigned char b, std::vector<int>& keys) {
  switch (b) {
    case 0x00: return;  // Ctrl-Space: 0 would read as an extended key
    case '\r': case '\n': keys.push_back(KEY_ENTER); return;
    case 0x7F: case 0x08: keys.push_back(KEY_BACKSPACE); return;
    default: keys.push_back(b); return;
  }
}

bool is_string_sequence_under_way(std::string_view held) {
  if (held.size() < 3 || static_cast<unsigned char>(held[0]) != ESC) return false;
  return held[1] == 'P' || held[1] == '_' || held[1] == ']';
}

}  // namespace

// Skips the rest of a sequence too long to hold, from s[i]; returns where
// the bytes after it start (s.size() while it goes on). An ESC at the very
// end of a string is held: it may be the first half of its terminator.
std::size_t KeyParser::skip(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (skip_ == Skip::csi) {
      if (c >= 0x20 && c <= 0x3F) {
        ++i;
        continue;
      }
      skip_ = Skip::none;
      // Its final byte ends it; any other byte cut it short and is read.
      return (c >= 0x40 && c <= 0x7E) ? i + 1 : i;
    }
    if (c == 0x07 && skip_ends_at_bel_) {
      skip_ = Skip::none;
      return i + 1;
    }
    if (c == ESC) {
      if (i + 1 >= s.size()) {
        held_.assign(1, static_cast<char>(ESC));
        return s.size();
      }
      skip_ = Skip::none;
      // ST ends it; another sequence cut it short and is read.
      return s[i + 1] == '\\' ? i + 2 : i;
    }
    ++i;
  }
  return i;
}

void KeyParser::feed(std::string_view bytes, std::vector<int>& keys,
                     std::vector<std::string>& replies) {
  std::string buf = std::move(held_);
  held_.clear();
  buf.append(bytes);
  std::size_t i = 0;
  while (i < buf.size()) {
    if (skip_ != Skip::none) {
      i = skip(buf, i);
      continue;
    }
    const auto b = static_cast<unsigned char>(buf[i]);
    Scan scan = Scan::done;
    if (b == ESC) scan = take_escape(buf, i, keys, replies);
    else if (b >= 0x80) scan = take_utf8(buf, i, keys);
    else take_control_or_ascii(b, keys), ++i;
    switch (scan) {
      case Scan::incomplete:
        held_ = buf.substr(i);
        return;
      case Scan::skip_csi: skip_ = Skip::csi; break;
      case Scan::skip_string: skip_ = Skip::string, skip_ends_at_bel_ = false; break;
      case Scan::skip_osc: skip_ = Skip::string, skip_ends_at_bel_ = true; break;
      case Scan::done: break;
    }
  }
}

std::chrono::milliseconds KeyParser::quiet_time() const {
  return (skip_ == Skip::string || is_string_sequence_under_way(held_)) ? STRING_TIMEOUT
                                                                         : ESC_TIMEOUT;
}

void KeyParser::timeout(std::chrono::milliseconds silence, std::vector<int>& keys) {
  if (!pending() || silence < quiet_time()) return;
  // An ESC held while a sequence was being dropped is half of its end, not
  // a key.
  const bool was_skipping = skip_ != Skip::none;
  skip_ = Skip::none;
  const bool never_ended = was_skipping || is_string_sequence_under_way(held_);
  const bool after_esc = !held_.empty() && static_cast<unsigned char>(held_[0]) == ESC;
  if (never_ended || !after_esc) {  // a string dropped, or half a UTF-8 character
    held_.clear();
    return;
  }
  if (held_.size() == 1) {
    keys.push_back(KEY_ESC);
  } else {
    // ESC with a character at once is Alt with it; what followed was typed
    // after them: read it as plain characters.
    for (std::size_t i = 2; i < held_.size(); ++i) {
      const auto b = static_cast<unsigned char>(held_[i]);
      if (b < 0x80) take_control_or_ascii(b, keys);
    }
  }
  held_.clear();
}

}  // namespace term
