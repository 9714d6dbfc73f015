// The adapter's choices and key reading, against a scripted terminal and
// window: which way the sketch goes, that the terminal is asked once a run,
// and which key answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <stdexcept>

#include "platform/display/display_adapter.h"
#include "platform/display/window_keys.h"

using display::DisplayAdapter;
using display::Method;

namespace {

struct ScriptedTerminal : display::TerminalPort {
  std::vector<std::string> replies;
  int columns = 80, lines = 25;
  // Keys as they come: -1 entries stand for a wait that timed out.
  std::deque<int> keys;
  std::string written;
  std::vector<std::string> events;
  int queries = 0;

  int wait_key(std::chrono::milliseconds timeout) override {
    if (keys.empty()) {
      // A test that would wait for ever has gone wrong.
      if (timeout.count() < 0) throw std::runtime_error("waits for ever with no key scripted");
      return -1;
    }
    const int k = keys.front();
    keys.pop_front();
    return k;
  }
  void write_raw(std::string_view bytes) override { written += bytes; }
  // Replies for the first queries, one set each (empty: the query timed
  // out); `replies` for every query after them.
  std::deque<std::vector<std::string>> first_replies;
  std::vector<long long> timeouts_ms;
  // The text area in pixels as the device reports it; 0: not reported.
  int w_px = 0, h_px = 0;

  std::vector<std::string> query(
      std::string_view request, std::chrono::milliseconds timeout,
      const std::function<bool(const std::vector<std::string>&)>&) override {
    ++queries;
    timeouts_ms.push_back(timeout.count());
    written += request;
    if (first_replies.empty()) return replies;
    auto got = std::move(first_replies.front());
    first_replies.pop_front();
    return got;
  }
  int cols() const override { return columns; }
  int rows() const override { return lines; }
  bool pixel_size(int& w, int& h) const override {
    w = w_px;
    h = h_px;
    return w_px > 0 && h_px > 0;
  }
  void begin_picture() override { events.push_back("begin"); }
  void end_picture() override { events.push_back("end"); }
  void set_exit_hook(std::function<void()> hook) override {
    events.push_back(hook ? "hook" : "unhook");
  }
  void set_exit_bytes(std::string_view bytes) override {
    exit_bytes = bytes;
    events.push_back(bytes.empty() ? "no exit bytes" : "exit bytes");
  }
  void interrupt() override { events.push_back("interrupt"); }
  std::string exit_bytes;
};

struct ScriptedWindow : display::PictureWindow {
  bool reachable = true;
  display::WindowFailure why = display::WindowFailure::no_display;
  std::deque<int> keys;
  int opens = 0, shows = 0, closes = 0, waits = 0;

  bool open() override {
    ++opens;
    return reachable;
  }
  void show(const raster::Surface&) override { ++shows; }
  int wait_key(std::chrono::milliseconds) override {
    ++waits;
    if (keys.empty()) return -1;
    const int k = keys.front();
    keys.pop_front();
    return k;
  }
  void close() override { ++closes; }
  display::WindowFailure failure() const override {
    return reachable ? display::WindowFailure::none : why;
  }
};

// 80x25 cells of 10x20 px: 800x500.
const std::vector<std::string> BIG_SIXEL = {"\x1b[4;500;800t", "\x1b[6;20;10t",
                                            "\x1b[?63;1;2;4;6c"};
const std::vector<std::string> SMALL_SIXEL = {"\x1b[6;13;6t", "\x1b[?63;1;2;4;6c"};
const std::vector<std::string> BIG_KITTY = {"\x1b_Gi=31;OK\x1b\\", "\x1b[6;20;10t",
                                            "\x1b[?62;c"};
const std::vector<std::string> NO_PICTURES = {"\x1b[?62;1;6c"};

struct Rig {
  ScriptedTerminal terminal;
  ScriptedWindow* window;
  std::unique_ptr<DisplayAdapter> adapter;
  Rig(std::vector<std::string> replies, bool window_reachable, bool tmux = false) {
    terminal.replies = std::move(replies);
    auto w = std::make_unique<ScriptedWindow>();
    w->reachable = window_reachable;
    window = w.get();
    adapter = std::make_unique<DisplayAdapter>(terminal, std::move(w), tmux);
  }
};

TEST(DisplayAdapter, ChoosesWhereTheSketchGoes) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    bool window_reachable, tmux;
    Method method;
  } cases[] = {
      {"sixel terminal, large enough", BIG_SIXEL, true, false, Method::terminal},
      {"kitty terminal, large enough", BIG_KITTY, true, false, Method::terminal},
      {"sixel terminal too small, window reachable", SMALL_SIXEL, true, false, Method::window},
      {"sixel terminal too small, no window: scaled", SMALL_SIXEL, false, false,
       Method::terminal},
      {"no pictures, window reachable", NO_PICTURES, true, false, Method::window},
      {"no pictures, no window", NO_PICTURES, false, false, Method::none},
      {"no answer, no window", {}, false, false, Method::none},
      {"kitty reply inside tmux does not count", BIG_KITTY, false, true, Method::none},
  };
  for (const Case& c : cases) {
    Rig rig(c.replies, c.window_reachable, c.tmux);
    EXPECT_EQ(rig.adapter->open(), c.method != Method::none) << c.name;
    EXPECT_EQ(rig.adapter->method(), c.method) << c.name;
    // Where the sketch is not drawn into the terminal, whatever the probe
    // left there is drawn over.
    if (c.method != Method::terminal) {
      ASSERT_GE(rig.terminal.events.size(), 2u) << c.name;
      EXPECT_EQ(rig.terminal.events[0], "begin") << c.name;
      EXPECT_EQ(rig.terminal.events[1], "end") << c.name;
    }
  }
}

TEST(DisplayAdapter, AsksTheTerminalOnlyForTheFirstSketch) {
  for (const auto& replies : {BIG_SIXEL, NO_PICTURES}) {
    Rig rig(replies, false);
    EXPECT_EQ(rig.terminal.queries, 0);  // nothing asked before a sketch is due
    for (int cycle = 0; cycle < 3; ++cycle) {
      const bool opened = rig.adapter->open();
      if (opened) {
        rig.terminal.keys.push_back('y');
        rig.adapter->present(raster::Surface{});
        EXPECT_EQ(rig.adapter->read_key(), 'y');
        rig.adapter->close();
      }
    }
    EXPECT_EQ(rig.terminal.queries, 1);
  }
}

TEST(DisplayAdapter, AProbeThatTimedOutIsTriedAgainWithMoreTime) {
  {
    SCOPED_TRACE("answered at the second sketch");
    Rig rig({}, false);
    rig.terminal.first_replies = {{}};  // the first probe times out
    rig.terminal.replies = BIG_SIXEL;
    EXPECT_FALSE(rig.adapter->open());
    EXPECT_EQ(rig.adapter->method(), Method::none);
    ASSERT_TRUE(rig.adapter->open());
    EXPECT_EQ(rig.adapter->method(), Method::terminal);
    rig.adapter->close();
    ASSERT_TRUE(rig.adapter->open());
    EXPECT_EQ(rig.terminal.timeouts_ms,
              (std::vector<long long>{display::PROBE_TIMEOUT_MS, 2 * display::PROBE_TIMEOUT_MS}));
  }
  {
    SCOPED_TRACE("a terminal that never answers is asked a bounded number of times");
    Rig rig({}, true);
    for (int cycle = 0; cycle < display::PROBE_TRIES + 3; ++cycle) {
      ASSERT_TRUE(rig.adapter->open());
      EXPECT_EQ(rig.adapter->method(), Method::window);
      rig.adapter->close();
    }
    EXPECT_EQ(rig.terminal.queries, display::PROBE_TRIES);
  }
}

TEST(DisplayAdapter, NoKittyQueryInsideTmux) {
  for (bool tmux : {false, true}) {
    Rig rig(NO_PICTURES, false, tmux);
    rig.adapter->open();
    EXPECT_EQ(rig.terminal.written.find("\x1b_G") != std::string::npos, !tmux) << tmux;
    EXPECT_NE(rig.terminal.written.find("\x1b[c"), std::string::npos) << tmux;
  }
}

TEST(DisplayAdapter, EachSketchIsPlannedForTheTextAreaOfTheMoment) {
  // xterm as a VT340 answers only the sixel geometry: 800x500 at 80x25,
  // so 10x20 px cells. Shrunk to 40x12 cells: 400x240 px less the cursor's
  // row, 400x220, where 4:3 gives 293x220.
  Rig rig({"\x1b[?2;0;800;500S", "\x1b[?63;1;2;4;6c"}, false);
  ASSERT_TRUE(rig.adapter->open());
  ASSERT_EQ(rig.adapter->method(), Method::terminal);
  rig.adapter->present(raster::Surface{});
  EXPECT_NE(rig.terminal.written.find("\"1;1;640;480"), std::string::npos);
  rig.adapter->close();
  rig.terminal.columns = 40;
  rig.terminal.lines = 12;
  ASSERT_TRUE(rig.adapter->open());
  rig.terminal.written.clear();
  rig.adapter->present(raster::Surface{});
  EXPECT_NE(rig.terminal.written.find("\"1;1;293;220"), std::string::npos);
  rig.adapter->close();
  // The device's own pixel size, where it gives one, is the text area:
  // 500x300 less a 25 px row (300/12) is 500x275, so 366x275.
  rig.terminal.w_px = 500;
  rig.terminal.h_px = 300;
  ASSERT_TRUE(rig.adapter->open());
  rig.terminal.written.clear();
  rig.adapter->present(raster::Surface{});
  EXPECT_NE(rig.terminal.written.find("\"1;1;366;275"), std::string::npos);
  EXPECT_EQ(rig.terminal.queries, 1);
}

TEST(DisplayAdapter, SixelPictureAtTheTopLeftThenBlankScreen) {
  Rig rig(BIG_SIXEL, true);
  ASSERT_TRUE(rig.adapter->open());
  // A signal while the picture is shown sends what the key would.
  EXPECT_EQ(rig.terminal.exit_bytes, "\x1b[H\x1b[2J");
  rig.terminal.written.clear();
  rig.adapter->present(raster::Surface{});
  const std::string& w = rig.terminal.written;
  EXPECT_EQ(w.rfind("\x1b[H\x1bP", 0), 0u);
  EXPECT_NE(w.find("\"1;1;640;480"), std::string::npos);
  rig.terminal.written.clear();
  rig.adapter->close();
  EXPECT_EQ(rig.terminal.written, "\x1b[H\x1b[2J");
  EXPECT_EQ(rig.terminal.events,
            (std::vector<std::string>{"begin", "exit bytes", "no exit bytes", "end"}));
  EXPECT_EQ(rig.window->opens, 0);
}

TEST(DisplayAdapter, ScaledPictureKeepsTheAspectRatio) {
  // 80x25 cells of 6x13 px, one row kept for the cursor: 480x312 of room.
  Rig rig(SMALL_SIXEL, false);
  ASSERT_TRUE(rig.adapter->open());
  rig.terminal.written.clear();
  rig.adapter->present(raster::Surface{});
  EXPECT_NE(rig.terminal.written.find("\"1;1;416;312"), std::string::npos);
}

TEST(DisplayAdapter, KittyPictureIsAPngAndIsDeletedOnClose) {
  Rig rig(BIG_KITTY, false);
  ASSERT_TRUE(rig.adapter->open());
  EXPECT_EQ(rig.terminal.exit_bytes.rfind("\x1b_Ga=d", 0), 0u);
  EXPECT_NE(rig.terminal.exit_bytes.find("\x1b[2J"), std::string::npos);
  rig.terminal.written.clear();
  rig.adapter->present(raster::Surface{});
  EXPECT_EQ(rig.terminal.written.rfind("\x1b[H\x1b_Ga=T,f=100", 0), 0u);
  // base64 of the PNG signature's first bytes.
  EXPECT_NE(rig.terminal.written.find(";iVBORw0KGgo"), std::string::npos);
  rig.terminal.written.clear();
  rig.adapter->close();
  EXPECT_EQ(rig.terminal.written.rfind("\x1b_Ga=d", 0), 0u);
}

TEST(DisplayAdapter, WindowKeysAndTerminalKeysWhicheverComesFirst) {
  {
    SCOPED_TRACE("a key typed before the picture answers at once");
    Rig rig(NO_PICTURES, true);
    ASSERT_TRUE(rig.adapter->open());
    rig.terminal.keys = {'n'};
    rig.window->keys = {'y'};
    rig.adapter->present(raster::Surface{});
    EXPECT_EQ(rig.adapter->read_key(), 'n');
    EXPECT_EQ(rig.window->waits, 0);
    EXPECT_EQ(rig.window->shows, 1);
  }
  {
    SCOPED_TRACE("the window's key after a few quiet turns");
    Rig rig(NO_PICTURES, true);
    ASSERT_TRUE(rig.adapter->open());
    rig.window->keys = {-1, -1, -1, 'y'};
    EXPECT_EQ(rig.adapter->read_key(), 'y');
  }
  {
    SCOPED_TRACE("the terminal's key while the window waits");
    Rig rig(NO_PICTURES, true);
    ASSERT_TRUE(rig.adapter->open());
    rig.terminal.keys = {-1, -1, 'Y'};
    EXPECT_EQ(rig.adapter->read_key(), 'Y');
    rig.adapter->close();
    EXPECT_EQ(rig.window->closes, 1);
  }
  {
    SCOPED_TRACE("an extended key from the window: 0, then its scan code");
    Rig rig(NO_PICTURES, true);
    ASSERT_TRUE(rig.adapter->open());
    rig.window->keys = {0, 59};
    EXPECT_EQ(rig.adapter->read_key(), 0);
    EXPECT_EQ(rig.adapter->read_key(), 59);
  }
  {
    SCOPED_TRACE("Ctrl-C in the window interrupts the program, it answers nothing");
    Rig rig(NO_PICTURES, true);
    ASSERT_TRUE(rig.adapter->open());
    rig.window->keys = {3, 'n'};  // the scripted terminal returns from interrupt()
    EXPECT_EQ(rig.adapter->read_key(), 'n');
    EXPECT_NE(std::find(rig.terminal.events.begin(), rig.terminal.events.end(), "interrupt"),
              rig.terminal.events.end());
  }
}

// A sketch that cannot be shown: start graphics reports why, and after the
// run one line says how to get the sketch.
TEST(DisplayAdapter, SaysWhyNoSketchCouldBeShown) {
  using display::WindowFailure;
  struct Case {
    const char* name;
    WindowFailure why;
    int code;
    const char* hint;  // a part of the line after the run
  } cases[] = {
      {"no display", WindowFailure::no_display, raster::GR_NOT_DETECTED, "DISPLAY"},
      {"no SDL library", WindowFailure::no_library, raster::GR_NO_WINDOW_LIBRARY,
       "libsdl2-2.0-0"},
      {"display not there", WindowFailure::display_unreachable,
       raster::GR_DISPLAY_UNREACHABLE, "недоступен"},
      {"window refused", WindowFailure::not_created, raster::GR_WINDOW_REFUSED,
       "не открыл окно"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(NO_PICTURES, false);
    rig.window->why = c.why;
    EXPECT_EQ(display::missing_sketch_note(*rig.adapter), "");
    EXPECT_FALSE(rig.adapter->open());
    EXPECT_EQ(rig.adapter->open_error(), c.code);
    const std::string note = display::missing_sketch_note(*rig.adapter);
    EXPECT_EQ(note.rfind("lorvexad: ", 0), 0u) << note;
    EXPECT_EQ(note.find('\n'), note.size() - 1) << note;
    for (const char* part : {"sixel", "kitty", c.hint})
      EXPECT_NE(note.find(part), std::string::npos) << part << " in " << note;
  }
  {
    SCOPED_TRACE("every sketch shown: nothing to say");
    Rig rig(BIG_SIXEL, false);
    ASSERT_TRUE(rig.adapter->open());
    rig.adapter->close();
    EXPECT_EQ(display::missing_sketch_note(*rig.adapter), "");
  }
}

TEST(WindowKeys, KeyDownAndText) {
  struct Case {
    const char* name;
    SDL_Keycode sym;
    Uint16 mod;
    std::vector<int> codes;
  } cases[] = {
      {"Enter", SDLK_RETURN, 0, {13}},
      {"keypad Enter", SDLK_KP_ENTER, 0, {13}},
      {"Esc", SDLK_ESCAPE, 0, {27}},
      {"Backspace", SDLK_BACKSPACE, 0, {8}},
      {"F1", SDLK_F1, 0, {0, 59}},
      {"F10", SDLK_F10, 0, {0, 68}},
      {"Up", SDLK_UP, 0, {0, 72}},
      {"Left", SDLK_LEFT, 0, {0, 75}},
      {"PgDn", SDLK_PAGEDOWN, 0, {0, 81}},
      {"Del", SDLK_DELETE, 0, {0, 83}},
      {"a letter waits for its text", SDLK_y, 0, {}},
      {"shifted letter too", SDLK_y, KMOD_LSHIFT, {}},
      {"Ctrl-C", SDLK_c, KMOD_LCTRL, {3}},
      {"a lone Shift", SDLK_LSHIFT, KMOD_LSHIFT, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> codes;
    display::codes_of_keydown(c.sym, c.mod, codes);
    EXPECT_EQ(codes, c.codes) << c.name;
  }
  std::vector<int> codes;
  display::codes_of_text("y", codes);
  display::codes_of_text("Д", codes);      // cp866 0x84
  display::codes_of_text("\xe2\x82\xac", codes);  // euro sign: no cp866 code
  display::codes_of_text("ёN", codes);     // cp866 0xF1, then N
  EXPECT_EQ(codes, (std::vector<int>{'y', 0x84, 0xF1, 'N'}));
}

}  // namespace
