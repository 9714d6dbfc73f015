// Build tool: assembles the two stroke font images, TRIP and SYSV, from the
// Hershey fonts (.jhf files) and writes them as a C++ source of byte arrays.
//
//   make_font_images HERSHEY_DIR OUTPUT.cpp
//
// A .jhf record is a 5-character glyph number, a 3-character count of
// coordinate pairs and the pairs themselves, each coordinate a character
// offset from 'R'; the first pair is the glyph's left and right bound and
// " R" lifts the pen. Each file holds the 96 glyphs of ASCII 32..127.
//
// The faces: TRIP takes its Latin letters, digits and punctuation from the
// triplex Roman, SYSV from the simplex Roman; both take the Cyrillic
// letters from the complex Cyrillic. cyrilc_1.jhf holds А..Щ and а..щ on
// A..Z and a..z; Ъ Ы Ь Э Ю Я and their small letters come from
// cyrillic.jhf, whose small э is only a copy of Э, so э is drawn from Э
// brought down to the small letters' height. SYSV is drawn at a smaller
// design size, narrower than it is high, for the column of values, with
// figures (and the blank) of one advance. In both the n's arch starts lower
// than Hershey's, and "!" keeps room beside its stroke.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/raster/image_format.h"

namespace {

struct Pt {
  int x, y;
  bool pen_up;
};

struct JhfGlyph {
  int left = 0, right = 0;
  std::vector<Pt> points;  // pen_up entries separate strokes
};

// The glyphs of one .jhf file by ASCII code 32..127; empty on error.
std::vector<JhfGlyph> read_jhf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> records;
  std::string line, cur;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (!cur.empty()) {
      const std::size_t pairs = std::stoul(cur.substr(5, 3));
      if (cur.size() < 8 + 2 * pairs) {
        cur += line;
        continue;
      }
      records.push_back(cur);
    }
    cur = line;
  }
  if (!cur.empty()) records.push_back(cur);

  std::vector<JhfGlyph> glyphs;
  for (const std::string& r : records) {
    if (r.size() < 10) return {};
    const std::size_t pairs = std::stoul(r.substr(5, 3));
    if (r.size() < 8 + 2 * pairs) return {};
    JhfGlyph g;
    g.left = r[8] - 'R';
    g.right = r[9] - 'R';
    for (std::size_t i = 1; i < pairs; ++i) {
      const char a = r[8 + 2 * i], b = r[9 + 2 * i];
      if (a == ' ' && b == 'R') {
        g.points.push_back({0, 0, true});
      } else {
        g.points.push_back({a - 'R', b - 'R', false});
      }
    }
    glyphs.push_back(std::move(g));
  }
  if (glyphs.size() != 96) return {};
  return glyphs;
}

const JhfGlyph& at(const std::vector<JhfGlyph>& file, char ascii) {
  return file[static_cast<std::size_t>(static_cast<unsigned char>(ascii) - 32)];
}

// Hershey coordinates: capitals stand from y = -12 to the baseline y = 9,
// small letters from y = -5.
constexpr int CAP_TOP = -12;
constexpr int X_TOP = -5;
constexpr int BASELINE = 9;
// Nothing may rise above this line: an accent that does is pressed down
// into the space between it and the capitals.
constexpr int FACE_TOP_LIMIT = -16;

JhfGlyph fold_accent(JhfGlyph g) {
  int min_y = 0;
  for (const Pt& p : g.points)
    if (!p.pen_up) min_y = std::min(min_y, p.y);
  if (min_y >= FACE_TOP_LIMIT) return g;
  const double k = static_cast<double>(CAP_TOP - FACE_TOP_LIMIT) / (CAP_TOP - min_y);
  for (Pt& p : g.points)
    if (!p.pen_up && p.y < CAP_TOP) p.y = CAP_TOP + static_cast<int>(std::lround((p.y - CAP_TOP) * k));
  return g;
}

// A capital brought to the height and a little under the width of a small letter.
JhfGlyph to_small(JhfGlyph g) {
  const double ky = static_cast<double>(BASELINE - X_TOP) / (BASELINE - CAP_TOP);
  for (Pt& p : g.points) {
    if (p.pen_up) continue;
    p.y = BASELINE + static_cast<int>(std::lround((p.y - BASELINE) * ky));
    p.x = static_cast<int>(std::lround(p.x * 0.85));
  }
  return g;
}

struct FaceSpec {
  const char* name;
  const char* latin_file;
  int ux_num, ux_den, uy_num, uy_den;
  // The complex Cyrillic draws a heavy stem as two strokes one unit apart;
  // snapping its points to a grid of this many units lays them on one line,
  // for a face as light as the simplex Roman beside it. 1: as drawn.
  int cyrillic_grid;
  // Figures of one advance, and the blank and the minus as wide as they
  // are, so that numbers padded with blanks to one width line up digit
  // under digit.
  bool tabular_figures;
};

// A glyph with its points snapped to a grid of `grid` units.
JhfGlyph snapped(JhfGlyph g, int grid) {
  if (grid <= 1) return g;
  const auto snap = [grid](int v) {
    return static_cast<int>(std::lround(static_cast<double>(v) / grid)) * grid;
  };
  std::vector<Pt> out;
  for (const Pt& p : g.points) {
    Pt q = p.pen_up ? p : Pt{snap(p.x), snap(p.y), false};
    // Drop points that fall on their predecessor.
    if (!q.pen_up && !out.empty() && !out.back().pen_up && out.back().x == q.x && out.back().y == q.y)
      continue;
    out.push_back(q);
  }
  g.points = std::move(out);
  return g;
}

constexpr int BEARING = 2;       // font units each side of a glyph's ink
constexpr int SPACE_ADVANCE = 10;

// The Roman n's arch leaves the stem 4 units below the small letters' top;
// at the sketch's sizes that notch is a pixel or less and the n reads as a
// Cyrillic п. Its arch starts ARCH_DROP units lower on the stem, the points
// of its rising side lowered in proportion up to the crown, so that the
// stem stands clear above the arch.
constexpr int ARCH_DROP = 4;

JhfGlyph deeper_arch(JhfGlyph g) {
  // The stem: the rightmost vertical stroke of the left half that spans
  // most of the small letters' height; its end points stay.
  int stem_x = -1000;
  std::vector<std::size_t> stem_ends;
  for (std::size_t i = 1; i < g.points.size(); ++i) {
    const Pt& a = g.points[i - 1];
    const Pt& b = g.points[i];
    if (a.pen_up || b.pen_up || a.x != b.x || a.x >= 0) continue;
    if (std::abs(a.y - b.y) * 4 < (BASELINE - X_TOP) * 3) continue;
    if (a.x > stem_x) stem_ends.clear();
    if (a.x >= stem_x) {
      stem_x = a.x;
      stem_ends.push_back(i - 1);
      stem_ends.push_back(i);
    }
  }
  // The crown: the arch's highest point, the leftmost of them.
  int crown_x = 1000, crown_y = 1000;
  for (const Pt& p : g.points)
    if (!p.pen_up && p.x > stem_x && (p.y < crown_y || (p.y == crown_y && p.x < crown_x)))
      crown_y = p.y, crown_x = p.x;
  if (stem_x == -1000 || crown_x == 1000) return g;
  for (std::size_t i = 0; i < g.points.size(); ++i) {
    Pt& p = g.points[i];
    if (p.pen_up || p.x < stem_x || p.x >= crown_x || p.y <= crown_y) continue;
    if (p.y > (X_TOP + BASELINE) / 2) continue;
    if (std::find(stem_ends.begin(), stem_ends.end(), i) != stem_ends.end()) continue;
    const double t = static_cast<double>(crown_x - p.x) / (crown_x - stem_x);
    p.y += static_cast<int>(std::lround(ARCH_DROP * t));
  }
  return g;
}

// The Hershey "!" has a bound far wider than its one stroke; drawn with
// the bearing alone, three of them run together.
constexpr int EXCLAMATION_ADVANCE_MIN = 10;

// One face: glyphs by code page 866 byte.
std::map<int, JhfGlyph> assemble(const FaceSpec& style, const std::vector<JhfGlyph>& latin,
                                 const std::vector<JhfGlyph>& cyr_a, const std::vector<JhfGlyph>& cyr_b) {
  std::map<int, JhfGlyph> face;
  for (int c = 32; c < 127; ++c) face[c] = at(latin, static_cast<char>(c));
  for (int i = 0; i < 26; ++i) {  // А..Щ, а..щ
    face[0x80 + i] = at(cyr_a, static_cast<char>('A' + i));
    const int small = i < 16 ? 0xA0 + i : 0xE0 + (i - 16);
    face[small] = at(cyr_a, static_cast<char>('a' + i));
  }
  // Ъ Ы Ь Э Ю Я (0x9A..0x9F) and ъ ы ь э ю я (0xEA..0xEF).
  const char capitals[] = {']', '$', '_', 'C', 'U', '^'};
  const char smalls[] = {'|', '&', '~', 0, 'u', '}'};
  for (int i = 0; i < 6; ++i) {
    face[0x9A + i] = at(cyr_b, capitals[i]);
    face[0xEA + i] = smalls[i] != 0 ? at(cyr_b, smalls[i]) : to_small(at(cyr_b, 'C'));
  }
  for (auto& [code, g] : face) {
    g = fold_accent(g);
    if (code >= 0x80) g = snapped(g, style.cyrillic_grid);
  }
  face['n'] = deeper_arch(face['n']);
  // Tighter spacing than the Hershey bounds: the ink plus a bearing.
  const auto ink = [](const JhfGlyph& g, int& lo, int& hi) {
    lo = 1000;
    hi = -1000;
    for (const Pt& p : g.points) {
      if (p.pen_up) continue;
      lo = std::min(lo, p.x);
      hi = std::max(hi, p.x);
    }
    return lo <= hi;
  };
  // The ink centred in an advance of `advance` units.
  const auto centre = [&ink](JhfGlyph& g, int advance) {
    int lo = 0, hi = 0;
    if (!ink(g, lo, hi)) lo = hi = 0;
    g.left = lo - (advance - (hi - lo)) / 2;
    g.right = g.left + advance;
  };
  for (auto& [code, g] : face) {
    int lo = 0, hi = 0;
    if (!ink(g, lo, hi)) {
      g.left = -SPACE_ADVANCE / 2;
      g.right = SPACE_ADVANCE - SPACE_ADVANCE / 2;
    } else {
      g.left = lo - BEARING;
      g.right = hi + BEARING;
    }
  }
  centre(face['!'], std::max(EXCLAMATION_ADVANCE_MIN, face['!'].right - face['!'].left));
  if (style.tabular_figures) {
    // The widest figure's ink and a unit each side: the blanks that pad a
    // number are as wide, and the notes beside the column must still fit.
    int figure = 0;
    for (int c = '0'; c <= '9'; ++c) {
      int lo = 0, hi = 0;
      if (ink(face[c], lo, hi)) figure = std::max(figure, hi - lo + 2);
    }
    for (int c = '0'; c <= '9'; ++c) centre(face[c], figure);
    centre(face[' '], figure);
    centre(face['-'], figure);
  }
  return face;
}

void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::vector<std::uint8_t> encode(const FaceSpec& style, const std::map<int, JhfGlyph>& face) {
  int top = BASELINE, bottom = BASELINE;
  for (const auto& [code, g] : face)
    for (const Pt& p : g.points)
      if (!p.pen_up) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
      }
  std::vector<std::uint8_t> b(raster::FONT_HEADER_SIZE + face.size() * raster::FONT_ENTRY_SIZE, 0);
  for (int i = 0; i < 4; ++i) {
    b[static_cast<std::size_t>(i)] = raster::FONT_MAGIC[static_cast<std::size_t>(i)];
    b[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(style.name[i]);
  }
  b[12] = raster::FONT_VERSION;
  b[13] = static_cast<std::uint8_t>(face.size());
  b[14] = static_cast<std::uint8_t>(static_cast<std::int8_t>(top));
  b[15] = static_cast<std::uint8_t>(static_cast<std::int8_t>(BASELINE));
  b[16] = static_cast<std::uint8_t>(static_cast<std::int8_t>(bottom));
  b[17] = static_cast<std::uint8_t>(style.ux_num);
  b[18] = static_cast<std::uint8_t>(style.ux_den);
  b[19] = static_cast<std::uint8_t>(style.uy_num);
  b[20] = static_cast<std::uint8_t>(style.uy_den);
  std::vector<std::uint8_t> points;
  std::size_t entry = raster::FONT_HEADER_SIZE;
  for (const auto& [code, g] : face) {
    const std::size_t first = points.size() / 2;
    for (const Pt& p : g.points) {
      points.push_back(static_cast<std::uint8_t>(p.pen_up ? raster::PEN_UP : static_cast<std::int8_t>(p.x)));
      points.push_back(static_cast<std::uint8_t>(p.pen_up ? raster::PEN_UP : static_cast<std::int8_t>(p.y)));
    }
    b[entry] = static_cast<std::uint8_t>(code);
    b[entry + 1] = static_cast<std::uint8_t>(static_cast<std::int8_t>(g.left));
    b[entry + 2] = static_cast<std::uint8_t>(static_cast<std::int8_t>(g.right));
    b[entry + 4] = static_cast<std::uint8_t>(first & 0xFF);
    b[entry + 5] = static_cast<std::uint8_t>(first >> 8);
    b[entry + 6] = static_cast<std::uint8_t>(g.points.size() & 0xFF);
    b[entry + 7] = static_cast<std::uint8_t>(g.points.size() >> 8);
    entry += raster::FONT_ENTRY_SIZE;
  }
  b.insert(b.end(), points.begin(), points.end());
  b.resize(b.size() + 4, 0);
  put_u32(b, 8, static_cast<std::uint32_t>(b.size()));
  put_u32(b, b.size() - 4, raster::image_checksum(std::span<const std::uint8_t>(b.data(), b.size() - 4)));
  return b;
}

void write_array(std::FILE* out, const char* name, const std::vector<std::uint8_t>& bytes) {
  std::fprintf(out, "constexpr std::uint8_t %s[%zu] = {", name, bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i)
    std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n    " : "", static_cast<unsigned>(bytes[i]));
  std::fprintf(out, "\n};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_font_images HERSHEY_DIR OUTPUT.cpp\n");
    return 2;
  }
  const std::string dir = argv[1];
  const auto cyr_a = read_jhf(dir + "/cyrilc_1.jhf");
  const auto cyr_b = read_jhf(dir + "/cyrillic.jhf");
  const FaceSpec trip{"TRIP", "rowmant", 1, 1, 1, 1, 1, false};
  const FaceSpec sysv{"SYSV", "rowmans", 2, 5, 7, 16, 2, true};
  const auto trip_latin = read_jhf(dir + "/" + trip.latin_file + ".jhf");
  const auto sysv_latin = read_jhf(dir + "/" + sysv.latin_file + ".jhf");
  if (cyr_a.empty() || cyr_b.empty() || trip_latin.empty() || sysv_latin.empty()) {
    std::fprintf(stderr, "make_font_images: cannot read the Hershey fonts in %s\n", dir.c_str());
    return 1;
  }
  const auto trip_bytes = encode(trip, assemble(trip, trip_latin, cyr_a, cyr_b));
  const auto sysv_bytes = encode(sysv, assemble(sysv, sysv_latin, cyr_a, cyr_b));

  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  std::fprintf(out,
               "// Generated by make_font_images from the Hershey fonts; do not edit.\n"
               "#include \"platform/raster/images.h\"\n\nnamespace raster {\n\nnamespace {\n\n");
  write_array(out, "TRIP_IMAGE", trip_bytes);
  write_array(out, "SYSV_IMAGE", sysv_bytes);
  std::fprintf(out,
               "}  // namespace\n\n"
               "std::span<const std::uint8_t> trip_font_image() { return TRIP_IMAGE; }\n"
               "std::span<const std::uint8_t> sysv_font_image() { return SYSV_IMAGE; }\n\n"
               "}  // namespace raster\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
