#include "app/results_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/files.h"
#include "textui/cp866.h"

namespace lorvexad {
namespace {

namespace fs = std::filesystem;

// The expected file: UTF-8 lines written by hand, turned into code page 866
// and each ended by CR LF.
std::string file_of(std::initializer_list<std::string_view> utf8_lines) {
  std::string out;
  for (std::string_view line : utf8_lines) {
    out += textui::utf8_to_cp866(line);
    out += "\r\n";
  }
  return out;
}

// The file's lines as UTF-8, for readable failures; a tail without CR LF
// comes out as a last line of its own.
std::vector<std::string> utf8_lines_of(const std::string& cp866) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < cp866.size()) {
    const std::size_t end = cp866.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(textui::cp866_to_utf8(cp866.substr(start)) + "<no CR LF>");
      break;
    }
    lines.push_back(textui::cp866_to_utf8(cp866.substr(start, end - start)));
    start = end + 2;
  }
  return lines;
}

// Butterworth, loaded at both ends, four strips; the other inputs at their
// start values. Slots the file must not show hold 9.9.
DesignState butterworth_4() {
  DesignState s;
  s.termination = '2';
  s.n_sections = 4;
  s.response = 'B';
  s.len_mm = 7.62;
  s.tap_h1 = 1.23;
  s.tap_hn = 1.27;
  s.cs_pf = 2.04;
  s.strip_width = {9.9, 2.71, 2.58, 2.44, 2.92, 9.9};
  s.strip_gap = {9.9, 0.31, 0.87, 1.42, 9.9};
  return s;
}

// Chebyshev of two strips loaded at one end.
DesignState chebyshev_2_one_end() {
  DesignState s;
  s.termination = '1';
  s.n_sections = 2;
  s.response = 'C';
  s.ripple_db = 0.5;
  s.f_low_mhz = 430.0;
  s.f_high_mhz = 470.0;
  s.r_source = 75.0;
  s.len_mm = 21.37;
  s.tap_h1 = 3.06;
  s.tap_hn = 4.44;
  s.cs_pf = 5.68;
  s.strip_width = {9.9, 2.73, 2.81, 9.9};
  s.strip_gap = {9.9, 0.56, 9.9};
  return s;
}

TEST(FormatResults, ButterworthLoadedAtBothEnds) {
  const std::string expected = file_of({
      "",
      "  4 - звенный фильтр Баттерворта",
      " Микрополосковый фильтр на стеклотекстолите (Er = 4.8) !",
      " Нижняя частота полосы пропускания   30.00 МГц",
      " Верхняя частота полосы пропускания 5000.00 МГц",
      " Сопротивление нагрузки   50.00 Ом",
      " Сопротивление источника  50.00 Ом",
      " Волновое сопротивление резонаторов  37.50 Ом",
      " Толщина подложки  1.50 мм",
      " Длина резонаторов   7.6 мм",
      " Расстояние от земли до отвода H1   1.2 мм",
      " Расстояние от земли до отвода Hn   1.3 мм",
      " Сосредоточенные емкости  2.0 пФ",
      "",
      "     Ширины",
      "    W ( 1 ) =   2.7 мм",
      "    W ( 2 ) =   2.6 мм",
      "    W ( 3 ) =   2.4 мм",
      "    W ( 4 ) =   2.9 мм",
      "",
      "     Зазоры",
      "    S ( 12 ) =   0.3 мм",
      "    S ( 23 ) =   0.9 мм",
      "    S ( 34 ) =   1.4 мм",
  });
  const std::string actual = format_results(butterworth_4());
  EXPECT_EQ(utf8_lines_of(actual), utf8_lines_of(expected));
  EXPECT_EQ(actual, expected);
}

// Another method's file: Cs with two decimals, the substrate's own Er, and
// one more line at the end; every other line as before.
TEST(FormatResults, VariantChangesOnlyCsErAndTheLastLine) {
  const std::string classic = format_results(butterworth_4());
  EXPECT_EQ(format_results(butterworth_4(), ResultsVariant{}), classic);

  ResultsVariant v;
  v.cs_decimals = 2;
  v.er = 4.35;
  v.last_line = " Метод: точный, 3 итерации";
  std::vector<std::string> expected = utf8_lines_of(classic);
  for (auto& line : expected) {
    if (line == " Микрополосковый фильтр на стеклотекстолите (Er = 4.8) !")
      line = " Микрополосковый фильтр на подложке (Er = 4.35) !";
    if (line == " Сосредоточенные емкости  2.0 пФ") line = " Сосредоточенные емкости 2.04 пФ";
  }
  expected.push_back(" Метод: точный, 3 итерации");
  EXPECT_EQ(utf8_lines_of(format_results(butterworth_4(), v)), expected);

  v.er = 4.4;  // one decimal when it is enough
  EXPECT_NE(utf8_lines_of(format_results(butterworth_4(), v))[2].find("(Er = 4.4) !"),
            std::string::npos);
}

TEST(FormatResults, ChebyshevEvenLoadedAtOneEnd) {
  const std::string expected = file_of({
      "",
      "  2 - звенный фильтр Чебышева",
      " Микрополосковый фильтр на стеклотекстолите (Er = 4.8) !",
      " ВНИМАНИЕ!!! Фильтр Чебышева с четным N обладает трансформирующими",
      " свойствами. Использовать не рекомендуется!",
      "",
      " Нижняя частота полосы пропускания  430.00 МГц",
      " Верхняя частота полосы пропускания 470.00 МГц",
      " Неравномерность в полосе пропускания 0.50 dB",
      " Сопротивление нагрузки   50.00 Ом",
      " Сопротивление источника  75.00 Ом",
      " Волновое сопротивление резонаторов  37.50 Ом",
      " Толщина подложки  1.50 мм",
      " Длина резонаторов  21.4 мм",
      " Расстояние от земли до отвода H1   3.1 мм",
      " Расстояние от земли до отвода Hn   4.4 мм",
      " Сосредоточенные емкости  5.7 пФ",
      "",
      " ВНИМАНИЕ!!! Нумерация полосков начинается от выхода !!!",
      "",
      "     Ширины",
      "    W ( 1 ) =   2.7 мм",
      "    W ( 2 ) =   2.8 мм",
      "",
      "     Зазоры",
      "    S ( 12 ) =   0.6 мм",
  });
  const std::string actual = format_results(chebyshev_2_one_end());
  EXPECT_EQ(utf8_lines_of(actual), utf8_lines_of(expected));
  EXPECT_EQ(actual, expected);
}

// Which conditional lines appear for each response, loading and count.
struct ConditionCase {
  unsigned char termination;
  unsigned char response;
  int n;
  bool warning;    // the three lines on an even Chebyshev filter
  bool ripple;     // the ripple line
  bool numbering;  // the blank and the note on strip numbering
};

class FormatConditions : public testing::TestWithParam<ConditionCase> {};

TEST_P(FormatConditions, ConditionalLines) {
  const ConditionCase& c = GetParam();
  DesignState s = butterworth_4();
  s.termination = c.termination;
  s.response = c.response;
  s.n_sections = static_cast<std::int16_t>(c.n);
  const std::vector<std::string> lines = utf8_lines_of(format_results(s));

  auto count_starting = [&](std::string_view prefix) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.starts_with(prefix); });
  };
  EXPECT_EQ(lines.at(1), "  " + std::to_string(c.n) + " - звенный фильтр " +
                             (c.response == 'B' ? "Баттерворта" : "Чебышева"));
  EXPECT_EQ(count_starting(" ВНИМАНИЕ!!! Фильтр Чебышева с четным N"), c.warning ? 1 : 0);
  EXPECT_EQ(count_starting(" свойствами."), c.warning ? 1 : 0);
  EXPECT_EQ(count_starting(" Неравномерность в полосе пропускания"), c.ripple ? 1 : 0);
  EXPECT_EQ(count_starting(" ВНИМАНИЕ!!! Нумерация полосков"), c.numbering ? 1 : 0);
  EXPECT_EQ(count_starting("    W ( "), c.n);
  EXPECT_EQ(count_starting("    S ( "), c.n - 1);
  // 17 lines always, and nothing besides the conditional ones and the strips.
  const int expected_lines = 17 + (c.warning ? 3 : 0) + (c.ripple ? 1 : 0) +
                             (c.numbering ? 2 : 0) + c.n + (c.n - 1);
  EXPECT_EQ(static_cast<int>(lines.size()), expected_lines);
}

INSTANTIATE_TEST_SUITE_P(
    ResultsFile, FormatConditions,
    testing::Values(ConditionCase{'2', 'B', 2, false, false, false},
                    ConditionCase{'2', 'B', 3, false, false, false},
                    ConditionCase{'1', 'B', 8, false, false, true},
                    ConditionCase{'2', 'C', 3, false, true, false},
                    ConditionCase{'1', 'C', 5, false, true, true},
                    ConditionCase{'2', 'C', 4, true, true, false},
                    ConditionCase{'1', 'C', 8, true, true, true}));

TEST(FormatResults, EightStripsLabelGapsByBothNumbers) {
  DesignState s = butterworth_4();
  s.n_sections = 8;
  s.strip_width = {9.9, 1.14, 2.14, 3.14, 4.14, 5.14, 6.14, 7.14, 8.14, 9.9};
  s.strip_gap = {9.9, 0.11, 0.21, 0.31, 0.41, 0.51, 0.61, 0.71, 9.9};
  const std::vector<std::string> lines = utf8_lines_of(format_results(s));
  const std::vector<std::string> expected_tail = {
      "     Ширины",
      "    W ( 1 ) =   1.1 мм",
      "    W ( 2 ) =   2.1 мм",
      "    W ( 3 ) =   3.1 мм",
      "    W ( 4 ) =   4.1 мм",
      "    W ( 5 ) =   5.1 мм",
      "    W ( 6 ) =   6.1 мм",
      "    W ( 7 ) =   7.1 мм",
      "    W ( 8 ) =   8.1 мм",
      "",
      "     Зазоры",
      "    S ( 12 ) =   0.1 мм",
      "    S ( 23 ) =   0.2 мм",
      "    S ( 34 ) =   0.3 мм",
      "    S ( 45 ) =   0.4 мм",
      "    S ( 56 ) =   0.5 мм",
      "    S ( 67 ) =   0.6 мм",
      "    S ( 78 ) =   0.7 мм",
  };
  ASSERT_GE(lines.size(), expected_tail.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(expected_tail.size()),
                                     lines.end()),
            expected_tail);
}

// A number that needs more characters than its field is written whole, the
// label's closing blank then touching it; a shorter one is padded on the left.
TEST(FormatResults, NumbersWiderThanTheirFieldsAreNotCut) {
  DesignState s = butterworth_4();
  s.f_high_mhz = 1000.0;
  s.len_mm = 123.46;
  s.tap_h1 = -2.34;
  s.tap_hn = -123.44;
  s.cs_pf = 123.4;
  s.strip_width[1] = 1234.56;
  const std::vector<std::string> lines = utf8_lines_of(format_results(s));
  const std::vector<std::string> wanted = {
      " Верхняя частота полосы пропускания 1000.00 МГц",
      " Длина резонаторов 123.5 мм",
      " Расстояние от земли до отвода H1  -2.3 мм",
      " Расстояние от земли до отвода Hn -123.4 мм",
      " Сосредоточенные емкости 123.4 пФ",
      "    W ( 1 ) = 1234.6 мм",
  };
  for (const std::string& line : wanted)
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST(FormatResults, CodePage866BytesAndCrLfLineEnds) {
  const std::string text = format_results(butterworth_4());
  // "\r\n  4 - звенный": the empty first line, then the cp866 letters.
  EXPECT_EQ(text.substr(0, 15), std::string("\r\n  4 - \xA7\xA2\xA5\xAD\xAD\xEB\xA9", 15));
  EXPECT_NE(text.find("30.00 \x8C\x83\xE6\r\n"), std::string::npos);  // МГц
  EXPECT_NE(text.find(" 2.0 \xAF\x94\r\n"), std::string::npos);       // пФ
  // The last line, its CR LF, and nothing after it.
  ASSERT_GE(text.size(), 25u);
  EXPECT_EQ(text.substr(text.size() - 25), "    S ( 34 ) =   1.4 \xAC\xAC\r\n");
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      ASSERT_LT(i + 1, text.size());
      EXPECT_EQ(text[i + 1], '\n') << "bare CR at " << i;
    }
    if (text[i] == '\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
    }
    const auto b = static_cast<unsigned char>(text[i]);
    // No end-of-file mark, and none of the lead bytes a UTF-8 Cyrillic letter
    // would leave behind.
    EXPECT_NE(b, 0x1A) << "at " << i;
    EXPECT_TRUE(b != 0xD0 && b != 0xD1) << "UTF-8 byte at " << i;
  }
}

// --- writing the file --------------------------------------------------------

using test_support::names_in;
using test_support::read_all;
using test_support::write_plain;

constexpr std::string_view OLD_TEXT = "old results\r\n";

// A fresh directory of the test's own, removed afterwards.
class ResultsFileWrite : public testing::Test {
 protected:
  test_support::TempDir tmp_{"lorvexad-results"};
  const fs::path dir_ = tmp_.path();
  const fs::path target_ = dir_ / "lorvexad.txt";
};

TEST_F(ResultsFileWrite, WritesTheTextAndLeavesNoOtherFile) {
  const DesignState s = butterworth_4();
  ASSERT_EQ(write_results_file(s, dir_.string()), 0);
  EXPECT_EQ(read_all(target_), format_results(s));
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"lorvexad.txt"});
}

TEST_F(ResultsFileWrite, ReplacesALongerOldFileWhole) {
  write_plain(target_, std::string(10000, 'x'));
  const DesignState s = chebyshev_2_one_end();
  ASSERT_EQ(write_results_file(s, dir_.string()), 0);
  EXPECT_EQ(read_all(target_), format_results(s));
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"lorvexad.txt"});
}

// A pipe or a device named as the file (a user's --out /dev/null) is written
// into, never replaced by an ordinary file: renaming over /dev/null as root
// would leave the machine without its null device.
TEST_F(ResultsFileWrite, APipeNamedAsTheFileIsWrittenIntoNotReplaced) {
  ASSERT_EQ(::mkfifo(target_.c_str(), 0600), 0) << std::strerror(errno);
  // The reader is there first: a pipe nobody reads is refused (ENXIO). The
  // file fits in the pipe's buffer, so the write does not wait for reads.
  const int read_end = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(read_end, 0) << std::strerror(errno);
  const DesignState s = butterworth_4();
  const int err = write_results_file(s, dir_.string());
  std::string received;
  char buf[4096];
  for (ssize_t n; (n = ::read(read_end, buf, sizeof buf)) > 0;)
    received.append(buf, static_cast<std::size_t>(n));
  ::close(read_end);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(received, format_results(s));
  struct stat st {};
  ASSERT_EQ(::lstat(target_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"lorvexad.txt"});
}

TEST_F(ResultsFileWrite, ANullDeviceNamedAsTheFileStaysADevice) {
  // A null device of the test's own (major 1, minor 3), so the machine's
  // /dev/null is never at stake; making one needs root.
  if (::mknod(target_.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no device node can be made here: " << std::strerror(errno);
  ASSERT_EQ(write_results_file(butterworth_4(), dir_.string()), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(target_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"lorvexad.txt"});
}

// A path as a user types it: one that names no file writes nothing.
TEST_F(ResultsFileWrite, APathThatNamesNoFileIsADirectoryError) {
  for (const std::string& path : {dir_.string() + "/", dir_.string() + "/.", dir_.string() + "/.."})
    EXPECT_EQ(replace_file_at(path, OLD_TEXT), EISDIR) << path;
  EXPECT_EQ(replace_file_at((dir_ / "x.txt").string(), OLD_TEXT), 0);
  EXPECT_EQ(read_all(dir_ / "x.txt"), OLD_TEXT);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"x.txt"});
}

TEST_F(ResultsFileWrite, NewFileHasTheModeOfAnOrdinaryNewFile) {
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}, mode_t{0}}) {
    // New each time: a file that is there keeps its own mode.
    ::unlink(target_.c_str());
    const mode_t previous = ::umask(mask);
    const int rc = write_results_file(butterworth_4(), dir_.string());
    ::umask(previous);
    ASSERT_EQ(rc, 0);
    struct stat st {};
    ASSERT_EQ(::stat(target_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << "umask " << std::oct << mask;
  }
}

// Real writes that end in an error once `fail_at` bytes are in the file; a
// call that would cross that byte writes up to it first, as a file system
// running full does.
FileOps failing_write_at(std::size_t fail_at, int err) {
  FileOps ops = posix_file_ops();
  auto written = std::make_shared<std::size_t>(0);
  ops.write = [fail_at, err, written](int fd, const void* buf, std::size_t n) -> ssize_t {
    if (*written >= fail_at) {
      errno = err;
      return -1;
    }
    const ssize_t w = ::write(fd, buf, std::min(n, fail_at - *written));
    if (w > 0) *written += static_cast<std::size_t>(w);
    return w;
  };
  return ops;
}

struct InjectedCase {
  const char* name;
  FileOps (*ops)(std::size_t text_size);
  int expected_errno;
  bool old_file;  // a previous results file is there
};

class ResultsFileInjected : public ResultsFileWrite,
                            public testing::WithParamInterface<InjectedCase> {};

TEST_P(ResultsFileInjected, KeepsOldFileNoTemporary) {
  const InjectedCase& c = GetParam();
  if (c.old_file) write_plain(target_, OLD_TEXT);
  const std::string text = format_results(butterworth_4());
  EXPECT_EQ(replace_file(dir_.string(), "lorvexad.txt", text, c.ops(text.size())),
            c.expected_errno);
  if (c.old_file) {
    EXPECT_EQ(read_all(target_), OLD_TEXT);
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"lorvexad.txt"});
  } else {
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    ResultsFile, ResultsFileInjected,
    testing::Values(
        InjectedCase{"FullAtFirstByte", [](std::size_t) { return failing_write_at(0, ENOSPC); },
                     ENOSPC, true},
        InjectedCase{"FullAfterOneByte", [](std::size_t) { return failing_write_at(1, ENOSPC); },
                     ENOSPC, true},
        InjectedCase{"FullHalfway",
                     [](std::size_t size) { return failing_write_at(size / 2, ENOSPC); }, ENOSPC,
                     true},
        InjectedCase{"FullHalfwayNoOldFile",
                     [](std::size_t size) { return failing_write_at(size / 2, ENOSPC); }, ENOSPC,
                     false},
        InjectedCase{"IoErrorAtLastByte",
                     [](std::size_t size) { return failing_write_at(size - 1, EIO); }, EIO, true},
        InjectedCase{"WriteMakesNoProgress",
                     [](std::size_t) {
                       FileOps ops = posix_file_ops();
                       ops.write = [](int, const void*, std::size_t) -> ssize_t { return 0; };
                       return ops;
                     },
                     EIO, true},
        InjectedCase{"SyncFails",
                     [](std::size_t) {
                       FileOps ops = posix_file_ops();
                       ops.fsync = [](int) {
                         errno = EIO;
                         return -1;
                       };
                       return ops;
                     },
                     EIO, true},
        InjectedCase{"CloseFails",
                     [](std::size_t) {
                       FileOps ops = posix_file_ops();
                       ops.close = [](int fd) {
                         ::close(fd);
                         errno = EDQUOT;
                         return -1;
                       };
                       return ops;
                     },
                     EDQUOT, true}),
    [](const testing::TestParamInfo<InjectedCase>& info) { return info.param.name; });

TEST_F(ResultsFileWrite, ShortAndInterruptedWritesStillGiveTheWholeText) {
  FileOps ops = posix_file_ops();
  auto calls = std::make_shared<int>(0);
  ops.write = [calls](int fd, const void* buf, std::size_t n) -> ssize_t {
    if (++*calls % 3 == 0) {
      errno = EINTR;
      return -1;
    }
    return ::write(fd, buf, std::min<std::size_t>(n, 7));
  };
  write_plain(target_, OLD_TEXT);
  const std::string text = format_results(chebyshev_2_one_end());
  ASSERT_EQ(replace_file(dir_.string(), "lorvexad.txt", text, ops), 0);
  EXPECT_EQ(read_all(target_), text);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"lorvexad.txt"});
}

// Waits for a child with a bound; kills it when the bound passes.
int wait_for_child(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr int CHILD_CANNOT_DROP_RIGHTS = 250;

TEST_F(ResultsFileWrite, DirectoryNotWritableGivesPermissionDenied) {
  write_plain(target_, OLD_TEXT);
  int rc = 0;
  if (::geteuid() == 0) {
    // Root writes anywhere: the writer runs in a child as nobody, and the
    // directory is the root's, readable and searchable by all.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(target_.c_str(), 0644), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(CHILD_CANNOT_DROP_RIGHTS);
      ::_exit(write_results_file(butterworth_4(), dir_.string()) & 0xFF);
    }
    rc = wait_for_child(pid);
    if (rc == CHILD_CANNOT_DROP_RIGHTS) GTEST_SKIP() << "cannot become nobody here";
  } else {
    ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
    rc = write_results_file(butterworth_4(), dir_.string());
    ::chmod(dir_.c_str(), 0700);
  }
  EXPECT_EQ(rc, EACCES);
  EXPECT_EQ(read_all(target_), OLD_TEXT);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"lorvexad.txt"});
}

TEST_F(ResultsFileWrite, FullFileSystemGivesNoSpace) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  if (!tmp_.mount_small()) GTEST_SKIP() << "cannot mount tmpfs: " << std::strerror(errno);
  const fs::path mnt = tmp_.small();
  const fs::path target = mnt / "lorvexad.txt";
  write_plain(target, OLD_TEXT);
  ASSERT_TRUE(tmp_.fill_small());
  EXPECT_EQ(write_results_file(butterworth_4(), mnt.string()), ENOSPC);
  EXPECT_EQ(read_all(target), OLD_TEXT);
  EXPECT_EQ(names_in(mnt), (std::vector<std::string>{"filler", "lorvexad.txt"}));
}

TEST_F(ResultsFileWrite, RenameOntoADirectoryFailsAndLeavesIt) {
  // A non-empty directory by the file's name cannot be replaced.
  fs::create_directory(target_);
  write_plain(target_ / "inside", OLD_TEXT);
  EXPECT_EQ(write_results_file(butterworth_4(), dir_.string()), EISDIR);
  EXPECT_TRUE(fs::is_directory(target_));
  EXPECT_EQ(read_all(target_ / "inside"), OLD_TEXT);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"lorvexad.txt"});
}

TEST_F(ResultsFileWrite, MissingDirectoryGivesNoSuchFile) {
  EXPECT_EQ(write_results_file(butterworth_4(), (dir_ / "absent").string()), ENOENT);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{});
}

TEST(RuntimeErrorReport, NamesTheNumberTheSystemTextAndTheFile) {
  struct Case {
    int err;
    const char* expected;
  };
  for (const Case& c : {
           Case{EACCES, "Runtime error 13: Permission denied (lorvexad.txt)"},
           Case{ENOSPC, "Runtime error 28: No space left on device (lorvexad.txt)"},
           Case{EIO, "Runtime error 5: Input/output error (lorvexad.txt)"},
           Case{ENOENT, "Runtime error 2: No such file or directory (lorvexad.txt)"},
           Case{4242, "Runtime error 4242: Unknown error 4242 (lorvexad.txt)"},
       })
    EXPECT_EQ(runtime_error_report(c.err), c.expected);
}

}  // namespace
}  // namespace lorvexad
