#include "app/results_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "textui/cp866.h"
#include "textui/screen.h"

namespace lorvexad {

using namespace textui;

namespace {

constexpr std::string_view CRLF = "\r\n";

void put_line(std::string& out, std::string_view text) {
  out += text;
  out += CRLF;
}

// A label, a real as (width, decimals) and a unit: one line.
void put_value_line(std::string& out, std::string_view label, double value,
                    int width, int decimals, std::string_view unit) {
  out += label;
  out += real_to_text(value, width, decimals);
  out += unit;
  out += CRLF;
}

}  // namespace

std::string format_results(const DesignState& s) { return format_results(s, ResultsVariant{}); }

std::string format_results(const DesignState& s, const ResultsVariant& variant) {
  const int n = s.n_sections;
  const bool chebyshev = s.response == 'C';
  const bool one_end = s.termination == '1';
  // Strips 1..N index the per-line arrays; a count the form could not have
  // given is held to what the arrays hold.
  const int last_strip = std::clamp(n, 0, LINE_ARRAY_SIZE - 1);

  std::string out;
  out.reserve(2048);

  put_line(out, "");
  out += "  ";
  out += int_to_text(n);
  out += " - звенный фильтр "_cp866;
  out += s.response == 'B' ? "Баттерворта"_cp866 : "Чебышева"_cp866;
  out += CRLF;
  if (variant.er == ER_SUBSTRATE) {
    put_line(out, " Микрополосковый фильтр на стеклотекстолите (Er = 4.8) !"_cp866);
  } else {
    const double tenths = variant.er * 10.0;
    const int decimals = tenths == std::round(tenths) ? 1 : 2;
    out += " Микрополосковый фильтр на стеклотекстолите (Er = "_cp866;
    out += real_to_text(variant.er, 0, decimals);
    put_line(out, ") !");
  }
  if (chebyshev && n % 2 == 0) {
    put_line(out, " ВНИМАНИЕ!!! Фильтр Чебышева с четным N обладает трансформирующими"_cp866);
    put_line(out, " свойствами. Использовать не рекомендуется!"_cp866);
    put_line(out, "");
  }
  put_value_line(out, " Нижняя частота полосы пропускания "_cp866, s.f_low_mhz, 7, 2, " МГц"_cp866);
  put_value_line(out, " Верхняя частота полосы пропускания "_cp866, s.f_high_mhz, 6, 2, " МГц"_cp866);
  if (chebyshev)
    put_value_line(out, " Неравномерность в полосе пропускания "_cp866, s.ripple_db, 4, 2, " dB");
  put_value_line(out, " Сопротивление нагрузки "_cp866, s.r_load, 7, 2, " Ом"_cp866);
  // Shown whatever the loading: with both ends loaded it is the value the
  // field keeps, its start value or an earlier cycle's entry.
  put_value_line(out, " Сопротивление источника "_cp866, s.r_source, 6, 2, " Ом"_cp866);
  put_value_line(out, " Волновое сопротивление резонаторов "_cp866, s.z_res, 6, 2, " Ом"_cp866);
  put_value_line(out, " Толщина подложки "_cp866, s.h_mm, 5, 2, " мм"_cp866);
  put_value_line(out, " Длина резонаторов "_cp866, s.len_mm, 5, 1, " мм"_cp866);
  put_value_line(out, " Расстояние от земли до отвода H1 "_cp866, s.tap_h1, 5, 1, " мм"_cp866);
  put_value_line(out, " Расстояние от земли до отвода Hn "_cp866, s.tap_hn, 5, 1, " мм"_cp866);
  put_value_line(out, " Сосредоточенные емкости "_cp866, s.cs_pf, 4, variant.cs_decimals,
                 " пФ"_cp866);
  if (one_end) {
    put_line(out, "");
    put_line(out, " ВНИМАНИЕ!!! Нумерация полосков начинается от выхода !!!"_cp866);
  }
  put_line(out, "");
  put_line(out, "     Ширины"_cp866);
  for (int i = 1; i <= last_strip; ++i) {
    out += "    W ( ";
    out += int_to_text(i);
    put_value_line(out, " ) = ", s.strip_width[static_cast<std::size_t>(i)], 5, 1, " мм"_cp866);
  }
  put_line(out, "");
  put_line(out, "     Зазоры"_cp866);
  // Pair i is strips i and i+1; its label is the two numbers side by side.
  for (int i = 1; i <= last_strip - 1; ++i) {
    out += "    S ( ";
    out += int_to_text(i);
    out += int_to_text(i + 1);
    put_value_line(out, " ) = ", s.strip_gap[static_cast<std::size_t>(i)], 5, 1, " мм"_cp866);
  }
  if (!variant.last_line.empty()) put_line(out, utf8_to_cp866(variant.last_line));
  return out;
}

FileOps posix_file_ops() {
  return FileOps{
      [](int fd, const void* buf, std::size_t n) { return ::write(fd, buf, n); },
      [](int fd) { return ::fsync(fd); },
      [](int fd) { return ::close(fd); },
  };
}

namespace {

// errno after a failed call, never 0, so that a failure is never taken for
// success even when a stand-in forgot to set it.
int failure_errno() { return errno != 0 ? errno : EIO; }

// Creates a new file next to the target under a name no other file has,
// with mode 0666 so that the umask alone decides its permissions. Returns
// the descriptor, or -1 with `err` set.
int create_temporary(const std::string& dir, std::string_view name,
                     std::string& path, int& err) {
  static std::atomic<unsigned> counter{0};
  constexpr int MAX_ATTEMPTS = 100;
  for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
    const auto ticks = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    path = dir + "/." + std::string(name) + "." + std::to_string(::getpid()) + "." +
           std::to_string(counter++) + "." + std::to_string(ticks % 1000000) + ".tmp";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      err = failure_errno();
      return -1;
    }
  }
  err = EEXIST;
  return -1;
}

// Writes all of `text`, going on after short writes and interrupted calls.
// A write that makes no progress, or claims more than it was given, ends
// the loop with EIO. Every call that neither fails nor stalls writes a byte
// at least, so the text's length and the interruptions allowed bound the
// calls.
int write_all(int fd, std::string_view text, const FileOps& ops) {
  constexpr std::size_t MAX_INTERRUPTS = 100;
  const std::size_t max_calls = text.size() + MAX_INTERRUPTS;
  std::size_t done = 0;
  std::size_t interrupts = 0;
  for (std::size_t call = 0; done < text.size(); ++call) {
    if (call == max_calls) return EIO;
    errno = 0;
    const std::size_t left = text.size() - done;
    const ssize_t n = ops.write(fd, text.data() + done, left);
    if (n < 0) {
      if (errno == EINTR && ++interrupts < MAX_INTERRUPTS) continue;
      return failure_errno();
    }
    if (n == 0 || static_cast<std::size_t>(n) > left) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Makes the rename itself durable. The new file is already in place, so a
// failure here cannot be undone and is not reported.
void sync_directory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  (void)::close(fd);
}

}  // namespace

int replace_file(const std::string& dir, std::string_view name,
                 std::string_view text, const FileOps& ops) {
  std::string temp_path;
  int err = 0;
  const int fd = create_temporary(dir, name, temp_path, err);
  if (fd < 0) return err;

  err = write_all(fd, text, ops);
  if (err == 0) {
    errno = 0;
    if (ops.fsync(fd) != 0) err = failure_errno();
  }
  errno = 0;
  // The descriptor is closed once whatever came before; a failed close is
  // a failed write of the text.
  if (ops.close(fd) != 0 && err == 0) err = failure_errno();
  if (err == 0) {
    const std::string target = dir + "/" + std::string(name);
    if (::rename(temp_path.c_str(), target.c_str()) != 0) err = failure_errno();
  }
  if (err != 0) {
    (void)::unlink(temp_path.c_str());
    return err;
  }
  sync_directory(dir);
  return 0;
}

int write_results_file(const DesignState& s, const std::string& dir) {
  return replace_file(dir, RESULTS_FILE_NAME, format_results(s), posix_file_ops());
}

int write_results_file(const DesignState& s, const ResultsVariant& variant,
                       const std::string& dir) {
  return replace_file(dir, RESULTS_FILE_NAME, format_results(s, variant), posix_file_ops());
}

std::string runtime_error_report(int err) {
  return runtime_error_report(err, RESULTS_FILE_NAME);
}

std::string runtime_error_report(int err, std::string_view file) {
  // strerrordesc_np gives the English text whatever the locale; it has none
  // for a number the system does not know.
  const char* desc = ::strerrordesc_np(err);
  std::string text = desc != nullptr ? std::string(desc) : "Unknown error " + std::to_string(err);
  // Code page 866 agrees with ASCII; anything beyond it would not read.
  for (char& c : text)
    if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) c = '?';
  std::string name = textui::utf8_to_cp866(file);
  return "Runtime error " + std::to_string(err) + ": " + text + " (" + name + ")";
}

}  // namespace lorvexad
