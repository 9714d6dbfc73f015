// Code page 866: the byte encoding of every text this program shows or writes.
//
// System texts live in the source as UTF-8 literals and are turned into code
// page 866 bytes at compile time ("Расчет"_cp866), so a text's length is its
// count of characters. A literal holding a character outside code page 866
// does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace textui {

// Unicode code point of every byte 0x80..0xFF of code page 866.
inline constexpr std::array<char32_t, 128> CP866_HIGH = {
    // 0x80..0x9F: А..Я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    // 0xA0..0xAF: а..п
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    // 0xB0..0xDF: shades, box drawing and blocks
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0..0xEF: р..я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    // 0xF0..0xFF
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// The code point that byte `b` stands for (ASCII below 0x80).
constexpr char32_t cp866_to_unicode(std::uint8_t b) {
  return b < 0x80 ? static_cast<char32_t>(b) : CP866_HIGH[b - 0x80];
}

// The code page 866 byte of code point `cp`, or -1 when it has none.
constexpr int unicode_to_cp866(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0x0410 && cp <= 0x043F) return static_cast<int>(cp - 0x0410 + 0x80);
  if (cp >= 0x0440 && cp <= 0x044F) return static_cast<int>(cp - 0x0440 + 0xE0);
  for (std::size_t i = 0; i < CP866_HIGH.size(); ++i)
    if (CP866_HIGH[i] == cp) return static_cast<int>(0x80 + i);
  return -1;
}

// Decodes one UTF-8 sequence at s[i], advancing i. Returns U+FFFD for a
// malformed sequence (one byte consumed).
constexpr char32_t decode_utf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) { ++i; return b0; }
  int extra = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; }
  else { ++i; return 0xFFFD; }
  if (i + static_cast<std::size_t>(extra) >= s.size()) { ++i; return 0xFFFD; }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) { ++i; return 0xFFFD; }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

// Appends the UTF-8 form of `cp` to `out`.
inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Runtime conversions, for tests and for the terminal edge.
inline std::string cp866_to_utf8(std::string_view cp866) {
  std::string out;
  out.reserve(cp866.size() * 2);
  for (char c : cp866) append_utf8(out, cp866_to_unicode(static_cast<std::uint8_t>(c)));
  return out;
}

// Characters without a code page 866 byte become '?'.
inline std::string utf8_to_cp866(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const int b = unicode_to_cp866(decode_utf8(utf8, i));
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

namespace detail {

template <std::size_t N>
struct Utf8Literal {
  char data[N]{};
  consteval Utf8Literal(const char (&s)[N]) {  // NOLINT: implicit by design
    for (std::size_t i = 0; i < N; ++i) data[i] = s[i];
  }
  consteval std::string_view view() const { return {data, N - 1}; }
};

template <Utf8Literal S>
consteval std::size_t cp866_length() {
  std::size_t n = 0;
  const std::string_view s = S.view();
  for (std::size_t i = 0; i < s.size(); ++n) decode_utf8(s, i);
  return n;
}

template <Utf8Literal S>
struct Cp866Bytes {
  static constexpr std::size_t size = cp866_length<S>();
  static constexpr std::array<char, size + 1> bytes = [] {
    std::array<char, size + 1> out{};
    const std::string_view s = S.view();
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
      const int b = unicode_to_cp866(decode_utf8(s, i));
      if (b < 0) throw "character outside code page 866";  // compile-time error
      out[n++] = static_cast<char>(b);
    }
    return out;
  }();
};

}  // namespace detail

// "Текст"_cp866: the code page 866 bytes of a UTF-8 literal, made at compile time.
template <detail::Utf8Literal S>
consteval std::string_view operator""_cp866() {
  return {detail::Cp866Bytes<S>::bytes.data(), detail::Cp866Bytes<S>::size};
}

}  // namespace textui
