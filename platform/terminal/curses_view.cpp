#include "platform/terminal/curses_view.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cwchar>

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

bool terminfo_entry_addresses_cursor(const char* type);  // terminfo.cpp

namespace term {
namespace {

constexpr std::uint8_t ATTR_LIGHT_GREY_ON_BLACK = 7;

const char* capability(const char* name) {
  const char* cap = tigetstr(name);
  if (cap == nullptr || cap == reinterpret_cast<const char*>(-1)) return nullptr;
  return cap;
}

ColourMode detect_colour_mode() {
  if (!has_colors()) return ColourMode::mono;
  const int rgb = tigetflag("RGB");
  if ((rgb > 0 || COLORS >= (1 << 24)) && COLOR_PAIRS > 256) return ColourMode::direct;
  if (COLORS >= 256 && COLOR_PAIRS > 256) return ColourMode::palette256;
  if (COLORS >= 16 && COLOR_PAIRS >= 256) return ColourMode::ansi16;
  if (COLORS >= 8 && COLOR_PAIRS >= 64) return ColourMode::ansi8;
  return ColourMode::mono;
}

}  // namespace

struct CursesView::Impl {
  SCREEN* screen = nullptr;
  std::array<bool, 257> pair_ready{};
  std::array<wchar_t, 256> glyph{};  // what each code page 866 code shows

  void make_glyphs() {
    for (int code = 0; code < 256; ++code) {
      auto w = static_cast<wchar_t>(shown_char(static_cast<std::uint8_t>(code)));
      char buf[MB_LEN_MAX];
      std::mbstate_t state{};
      if (std::wcrtomb(buf, w, &state) == static_cast<std::size_t>(-1)) w = L'?';
      glyph[static_cast<std::size_t>(code)] = w;
    }
  }

  // The colour pair and video attributes of PC attribute `attr`.
  void look_pair(ColourMode mode, std::uint8_t attr, short& pair, attr_t& video, bool& blank) {
    const CellLook look = look_of(attr, mode);
    video = A_NORMAL;
    if (look.bold) video |= A_BOLD;
    if (look.reverse) video |= A_REVERSE;
    blank = look.blank;
    pair = 0;
    if (mode == ColourMode::mono) return;
    int number = 0;
    switch (mode) {
      case ColourMode::direct:
      case ColourMode::palette256: number = attr + 1; break;
      case ColourMode::ansi16: number = look.fg | (look.bg << 4); break;
      default: number = look.fg | (look.bg << 3); break;
    }
    // Pairs are made as attributes first appear; the palette itself is
    // never redefined.
    if (!pair_ready[static_cast<std::size_t>(number)]) {
      init_extended_pair(number, look.fg, look.bg);
      pair_ready[static_cast<std::size_t>(number)] = true;
    }
    pair = static_cast<short>(number);
  }
};

bool entry_addresses_cursor(const std::string& type) {
  return terminfo_entry_addresses_cursor(type.c_str());
}

CursesView::CursesView() : impl_(std::make_unique<Impl>()) {}

CursesView::~CursesView() {
  stop();
  if (impl_->screen != nullptr) delscreen(impl_->screen);
}

bool CursesView::start(const std::string& type, bool try_direct) {
  SCREEN* s = nullptr;
  if (try_direct) s = newterm("xterm-direct", stdout, stdin);
  if (s == nullptr) s = newterm(type.c_str(), stdout, stdin);
  if (s == nullptr) s = newterm("xterm", stdout, stdin);
  if (s == nullptr) return false;
  impl_->screen = s;
  set_term(s);
  active_ = true;
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  if (has_colors()) start_color();
  mode_ = detect_colour_mode();
  impl_->make_glyphs();
  curs_set(1);
  return true;
}

void CursesView::stop() {
  if (!active_) return;
  endwin();
  active_ = false;
}

void CursesView::keep_program_modes() { def_prog_mode(); }

void CursesView::resize(int cols, int rows) { resizeterm(rows, cols); }

void CursesView::fill_background() {
  short pair = 0;
  attr_t video = A_NORMAL;
  bool blank = false;
  impl_->look_pair(mode_, ATTR_LIGHT_GREY_ON_BLACK, pair, video, blank);
  cchar_t cc;
  const wchar_t w[2] = {L' ', 0};
  setcchar(&cc, w, video, pair, nullptr);
  wbkgrndset(stdscr, &cc);
  werase(stdscr);
}

void CursesView::put(int y, int x, std::uint8_t ch, std::uint8_t attr) {
  short pair = 0;
  attr_t video = A_NORMAL;
  bool blank = false;
  impl_->look_pair(mode_, attr, pair, video, blank);
  const wchar_t w[2] = {blank ? L' ' : impl_->glyph[ch], 0};
  cchar_t cc;
  setcchar(&cc, w, video, pair, nullptr);
  mvwadd_wch(stdscr, y, x, &cc);
}

void CursesView::move_cursor(int y, int x) { wmove(stdscr, y, x); }

void CursesView::cursor_visible(bool visible) { curs_set(visible ? 1 : 0); }

void CursesView::refresh(bool full) {
  if (full) clearok(curscr, TRUE);
  wrefresh(stdscr);
}

void CursesView::beep() { ::beep(); }

bool CursesView::has_alternate_screen() const {
  const char* cap = capability("smcup");
  return cap != nullptr && cap[0] != '\0';
}

std::string CursesView::reset_bytes() const {
  std::string out = "\x18";  // CAN: ends a sequence cut off half-way
  for (const char* name : {"sgr0", "cnorm", "rmcup"})
    if (const char* cap = capability(name)) out += cap;
  return out;
}

}  // namespace term
