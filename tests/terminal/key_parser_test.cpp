#include "platform/terminal/key_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace term {
namespace {

// Key codes as read_key hands them out.
constexpr int X = 0;  // extended: the scan code follows
constexpr int UP = 72, DOWN = 80, LEFT = 75, RIGHT = 77, HOME = 71, END = 79;
constexpr int PGUP = 73, PGDN = 81, INS = 82, DEL = 83, F1 = 59;

struct Case {
  const char* name;
  std::vector<std::string> chunks;  // as the reads deliver them
  std::vector<int> keys;
  std::vector<std::string> replies;
};

std::vector<int> codes(std::initializer_list<int> list) { return list; }

// Chunks that stand for silence between reads: as long as the Esc timeout,
// and as long as the timeout of a string under way.
const std::string PAUSE = "<pause>";
const std::string LONG_PAUSE = "<long pause>";

// Feeds each chunk, then lets the longer timeout pass once at the end.
void run(const std::vector<std::string>& chunks, std::vector<int>& keys,
         std::vector<std::string>& replies) {
  KeyParser parser;
  for (const std::string& c : chunks) {
    if (c == PAUSE) parser.timeout(ESC_TIMEOUT, keys);
    else if (c == LONG_PAUSE) parser.timeout(STRING_TIMEOUT, keys);
    else parser.feed(c, keys, replies);
  }
  parser.timeout(STRING_TIMEOUT, keys);
}

const std::string LONG_PARAMS(100, '1');  // more than a CSI may hold
const std::string LONG_TEXT(MAX_SEQUENCE_BYTES + 10, 'q');

const std::vector<Case> CASES = {
    {"plain_ascii", {"a1 Z~"}, {'a', '1', ' ', 'Z', '~'}, {}},
    {"enter_cr_and_lf", {"\r\n"}, {13, 13}, {}},
    {"backspace_del_and_bs", {"\x7f\x08"}, {8, 8}, {}},
    {"tab", {"\t"}, {9}, {}},
    {"ctrl_space_dropped", {std::string("a\0b", 3)}, {'a', 'b'}, {}},
    {"control_codes_pass", {"\x01\x03\x1a"}, {1, 3, 26}, {}},

    // A typed Cyrillic letter arrives as UTF-8 and leaves as its cp866 code.
    {"cyrillic_upper", {"\xD0\x90\xD0\xAF"}, {0x80, 0x9F}, {}},  // А Я
    {"cyrillic_lower", {"\xD0\xB0\xD0\xBF\xD1\x80\xD1\x8F"}, {0xA0, 0xAF, 0xE0, 0xEF}, {}},
    {"yo_and_box", {"\xD0\x81\xD1\x91\xE2\x95\x90"}, {0xF0, 0xF1, 0xCD}, {}},  // Ё ё ═
    {"utf8_split_across_reads", {"\xD0", "\x96x"}, {0x86, 'x'}, {}},  // Ж
    {"three_byte_split", {"\xE2\x95", "\x90"}, {0xCD}, {}},
    {"no_cp866_code_dropped", {"a\xE2\x82\xAC" "b\xF0\x9F\x98\x80" "c"}, {'a', 'b', 'c'}, {}},  // € 😀
    {"malformed_utf8_dropped", {"\x80" "a\xC0\xAF" "b\xD0z"}, {'a', 'b', 'z'}, {}},
    {"half_char_at_timeout_dropped", {"q\xD0"}, {'q'}, {}},

    // Cursor and editing keys in their common spellings.
    {"csi_arrows", {"\x1b[A\x1b[B\x1b[D\x1b[C"}, {X, UP, X, DOWN, X, LEFT, X, RIGHT}, {}},
    {"ss3_arrows", {"\x1bOA\x1bOB\x1bOD\x1bOC"}, {X, UP, X, DOWN, X, LEFT, X, RIGHT}, {}},
    {"home_variants", {"\x1b[H\x1bOH\x1b[1~\x1b[7~"}, {X, HOME, X, HOME, X, HOME, X, HOME}, {}},
    {"end_variants", {"\x1b[F\x1bOF\x1b[4~\x1b[8~"}, {X, END, X, END, X, END, X, END}, {}},
    {"ins_del_pgup_pgdn", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, {X, INS, X, DEL, X, PGUP, X, PGDN}, {}},
    {"modifiers_ignored", {"\x1b[1;5A\x1b[3;2~"}, {X, UP, X, DEL}, {}},
    {"f1_f4_ss3", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {X, F1, X, F1 + 1, X, F1 + 2, X, F1 + 3}, {}},
    {"f1_f5_vt220", {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"},
     {X, F1, X, F1 + 1, X, F1 + 2, X, F1 + 3, X, F1 + 4}, {}},
    {"f6_f10", {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"},
     {X, F1 + 5, X, F1 + 6, X, F1 + 7, X, F1 + 8, X, F1 + 9}, {}},
    {"f1_f5_linux_console", {"\x1b[[A\x1b[[E"}, {X, F1, X, F1 + 4}, {}},
    {"f11_f12_and_unknown_dropped", {"a\x1b[23~\x1b[24~\x1b[E\x1b[99~b"}, {'a', 'b'}, {}},
    {"keypad_enter", {"\x1bOM"}, {13}, {}},

    // Esc: alone it waits for the timeout; before another ESC or a control
    // code it is Esc.
    {"lone_esc_after_timeout", {"\x1b"}, {27}, {}},
    {"esc_esc", {"\x1b\x1b"}, {27, 27}, {}},
    {"esc_before_sequence", {"\x1b\x1b[A"}, {27, X, UP}, {}},
    {"esc_before_enter", {"\x1b\r"}, {27, 13}, {}},
    {"esc_pause_then_letter", {"\x1b", PAUSE, "x"}, {27, 'x'}, {}},

    // Alt with a key (ESC and the key at once) is no key at all.
    {"alt_letter_after_digit", {"5", "\x1bx", "6"}, {'5', '6'}, {}},
    {"alt_split_across_reads", {"\x1b", "x"}, {}, {}},
    {"alt_backspace", {"\x1b\x7f"}, {}, {}},
    {"alt_cyrillic", {"\x1b\xD0\x90z"}, {'z'}, {}},
    {"alt_cyrillic_split", {"\x1b\xD0", "\x90z"}, {'z'}, {}},
    {"alt_bracket_at_timeout", {"\x1b[1"}, {'1'}, {}},
    {"alt_o_at_timeout", {"\x1bO"}, {}, {}},

    // Sequences cut across reads come out whole.
    {"csi_split", {"\x1b", "[", "A"}, {X, UP}, {}},
    {"tilde_split", {"\x1b[2", "1~"}, {X, F1 + 9}, {}},
    {"ss3_split", {"\x1bO", "P"}, {X, F1}, {}},

    // Replies to queries are not keys.
    {"device_attributes", {"\x1b[?62;4;22c"}, {}, {"\x1b[?62;4;22c"}},
    {"secondary_da", {"\x1b[>41;354;0c"}, {}, {"\x1b[>41;354;0c"}},
    {"cursor_position", {"\x1b[12;40R"}, {}, {"\x1b[12;40R"}},
    {"window_size", {"\x1b[4;480;640t"}, {}, {"\x1b[4;480;640t"}},
    {"kitty_graphics_reply", {"\x1b_Gi=31;OK\x1b\\"}, {}, {"\x1b_Gi=31;OK\x1b\\"}},
    {"dcs_reply", {"\x1bP1$r0m\x1b\\"}, {}, {"\x1bP1$r0m\x1b\\"}},
    {"osc_reply_bel", {"\x1b]11;rgb:0000/0000/0000\x07"}, {}, {"\x1b]11;rgb:0000/0000/0000\x07"}},
    {"reply_between_keys", {"a\x1b[?4c", "\x1b[Ab"}, {'a', X, UP, 'b'}, {"\x1b[?4c"}},
    {"reply_split", {"\x1b_Gi=1;", "OK\x1b", "\\q"}, {'q'}, {"\x1b_Gi=1;OK\x1b\\"}},
    {"two_replies_one_read", {"\x1b[?4c\x1b[2;3R"}, {}, {"\x1b[?4c", "\x1b[2;3R"}},

    // Noise: mouse and focus reports, broken sequences.
    {"sgr_mouse_dropped", {"\x1b[<0;10;5M\x1b[<0;10;5mz"}, {'z'}, {}},
    {"x10_mouse_dropped", {"\x1b[M !!z"}, {'z'}, {}},
    {"focus_dropped", {"\x1b[I\x1b[Oz"}, {'z'}, {}},
    {"csi_broken_by_control", {"\x1b[1\x0dz"}, {13, 'z'}, {}},

    // A string that is never terminated ends at a pause and the keys after
    // it are typed; a reply in pieces survives the shorter Esc pause.
    {"open_osc_then_keys", {"\x1b]0;title", LONG_PAUSE, "ab"}, {'a', 'b'}, {}},
    {"open_dcs_then_keys", {"\x1bPq#0;2;0;0;0", LONG_PAUSE, "5\r"}, {'5', 13}, {}},
    {"open_apc_then_keys", {"\x1b_Gi=31", PAUSE, ";", LONG_PAUSE, "7"}, {'7'}, {}},
    {"reply_survives_esc_pause", {"\x1b_Gi=1;O", PAUSE, "K\x1b\\"}, {},
     {"\x1b_Gi=1;OK\x1b\\"}},

    // Too long a sequence is dropped whole, up to its end.
    {"long_csi_dropped_whole", {"\x1b[" + LONG_PARAMS + "Ab"}, {'b'}, {}},
    {"long_csi_split", {"\x1b[" + LONG_PARAMS, LONG_PARAMS, "2;3Ab"}, {'b'}, {}},
    {"long_csi_broken_by_control", {"\x1b[" + LONG_PARAMS + "\r"}, {13}, {}},
    {"long_csi_then_pause", {"\x1b[" + LONG_PARAMS, PAUSE, "a"}, {'a'}, {}},
    {"long_dcs_dropped_whole", {"\x1bP" + LONG_TEXT + "\x1b\\a"}, {'a'}, {}},
    {"long_osc_ends_at_bel", {"\x1b]" + LONG_TEXT, "\x07" "a"}, {'a'}, {}},
    {"long_string_st_split", {"\x1b_" + LONG_TEXT + "\x1b", "\\a"}, {'a'}, {}},
    {"long_string_cut_by_sequence", {"\x1bP" + LONG_TEXT + "\x1b[Aa"}, {X, UP, 'a'}, {}},
    {"long_string_then_pause", {"\x1bP" + LONG_TEXT, "qq", LONG_PAUSE, "a"}, {'a'}, {}},
    // Half of its ST when the pause comes: part of the string, not an Esc.
    {"long_string_esc_then_pause", {"\x1b]" + LONG_TEXT + "\x1b", LONG_PAUSE, "a"}, {'a'}, {}},
};

class KeyParserCases : public ::testing::TestWithParam<Case> {};

TEST_P(KeyParserCases, KeysAndReplies) {
  const Case& c = GetParam();
  std::vector<int> keys;
  std::vector<std::string> replies;
  run(c.chunks, keys, replies);
  EXPECT_EQ(keys, c.keys);
  EXPECT_EQ(replies, c.replies);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyParserCases, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyParser, LoneEscWaitsForTheTimeout) {
  KeyParser parser;
  std::vector<int> keys;
  std::vector<std::string> replies;
  parser.feed("\x1b", keys, replies);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(parser.pending());
  EXPECT_EQ(parser.quiet_time(), ESC_TIMEOUT);
  parser.timeout(ESC_TIMEOUT - std::chrono::milliseconds(1), keys);
  EXPECT_TRUE(keys.empty());
  parser.timeout(ESC_TIMEOUT, keys);
  EXPECT_EQ(keys, codes({27}));
  EXPECT_FALSE(parser.pending());
}

TEST(KeyParser, ReplyUnderWaySurvivesTheTimeout) {
  // A slow terminal's answer must not leak into the keys as characters.
  KeyParser parser;
  std::vector<int> keys;
  std::vector<std::string> replies;
  parser.feed("\x1b_Gi=1;O", keys, replies);
  EXPECT_EQ(parser.quiet_time(), STRING_TIMEOUT);
  parser.timeout(ESC_TIMEOUT, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(parser.pending());
  parser.feed("K\x1b\\", keys, replies);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(replies, std::vector<std::string>{"\x1b_Gi=1;OK\x1b\\"});
  EXPECT_FALSE(parser.pending());
}

TEST(KeyParser, MemoryIsBounded) {
  // Endless input of each kind, in reads of 512 bytes: what is held and
  // what is kept stays within its constant.
  struct Flood {
    const char* name;
    std::string start, repeat;
  } floods[] = {
      {"replies nobody asked for", "", "\x1b[0n"},
      {"endless DCS", "\x1bP", "q"},
      {"endless OSC", "\x1b]0;", "x"},
      {"endless CSI", "\x1b[", "1;"},
  };
  for (const Flood& f : floods) {
    KeyParser parser;
    std::vector<int> keys;
    std::vector<std::string> replies;
    std::string input = f.start;
    while (input.size() < 4 * 1024 * 1024) input += f.repeat;
    std::size_t most_held = 0;
    for (std::size_t at = 0; at < input.size(); at += 512) {
      parser.feed(std::string_view(input).substr(at, 512), keys, replies);
      most_held = std::max(most_held, parser.held_bytes());
    }
    EXPECT_LE(most_held, MAX_SEQUENCE_BYTES) << f.name;
    EXPECT_LE(replies.size(), MAX_REPLIES) << f.name;
    EXPECT_TRUE(keys.empty()) << f.name;
    // After the flood, keys are keys again.
    parser.timeout(STRING_TIMEOUT, keys);
    parser.feed("a", keys, replies);
    EXPECT_EQ(keys, codes({'a'})) << f.name;
  }
}

}  // namespace
}  // namespace term
