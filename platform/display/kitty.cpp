/*
 * Builds the escape sequences that put a PNG on a kitty-protocol terminal, ask for support and
 * take pictures away again. kitty_png_stream encodes the whole PNG with base64 first and then cuts
 * the text into chunks. Nothing is kept between calls, and the caller writes the returned bytes.
 */
#include "platform/display/kitty.h"

#include <algorithm>

namespace display {

std::string base64(std::string_view bytes) {
  static constexpr char ALPHABET[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Without the casts a signed char of 0x80 or more would spread ones over the higher bits.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += ALPHABET[(v >> 18) & 63];
    out += ALPHABET[(v >> 12) & 63];
    out += ALPHABET[(v >> 6) & 63];
    out += ALPHABET[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += ALPHABET[(v >> 18) & 63];
    out += ALPHABET[(v >> 12) & 63];
    // One byte left gives two characters and "==" ("M" becomes "TQ=="), two give three and "=".
    out += rest == 2 ? ALPHABET[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string kitty_png_stream(std::string_view png) {
  const std::string data = base64(png);
  std::string out;
  out.reserve(data.size() + (data.size() / KITTY_CHUNK_BYTES + 1) * 16 + 32);
  std::size_t pos = 0;
  bool first = true;
  do {
    // 4096 is a multiple of 4, so no base64 group is split: 10000 characters go as 4096, 4096 and
    // 1808.
    const std::size_t n = std::min(KITTY_CHUNK_BYTES, data.size() - pos);
    const bool more = pos + n < data.size();
    out += "\x1b_G";
    if (first) {
      out += "a=T,f=100,q=2,C=1,i=";
      out += std::to_string(KITTY_IMAGE_ID);
      out += ',';
    }
    out += more ? "m=1;" : "m=0;";
    out.append(data, pos, n);
    out += "\x1b\\";
    pos += n;
    first = false;
  } while (pos < data.size());
  return out;
}

std::string kitty_query() {
  // "AAAA" is three zero bytes, one 24-bit pixel.
  return "\x1b_Gi=" + std::to_string(KITTY_IMAGE_ID) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
}

std::string kitty_delete() { return "\x1b_Ga=d,d=A,q=2\x1b\\"; }

}  // namespace display
