#include "analysis/touchstone.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace analysis {

namespace {

std::string number(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.12g", x);
  return buf;
}

void comment_lines(std::string& out, std::string_view comment) {
  while (!comment.empty()) {
    const std::size_t end = comment.find('\n');
    out += "! ";
    out += comment.substr(0, end);
    out += '\n';
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end + 1);
  }
}

int failure_errno() { return errno != 0 ? errno : EIO; }

}  // namespace

std::string format_touchstone(const SParameters& sp, std::string_view comment) {
  std::string out;
  const bool same = sp.z1_ohm == sp.z2_ohm;
  if (!same) out += "[Version] 2.0\n";
  comment_lines(out, comment);
  out += "! port 1: source, tap of strip N; port 2: load, tap of strip 1\n";
  out += "# HZ S RI R " + number(sp.z1_ohm) + "\n";
  if (!same) {
    out += "[Number of Ports] 2\n";
    out += "[Two-Port Data Order] 21_12\n";
    out += "[Number of Frequencies] " + std::to_string(sp.f_hz.size()) + "\n";
    out += "[Reference] " + number(sp.z1_ohm) + " " + number(sp.z2_ohm) + "\n";
    out += "[Network Data]\n";
  }
  for (std::size_t k = 0; k < sp.f_hz.size() && k < sp.s.size(); ++k) {
    const Eigen::Matrix2cd& s = sp.s[k];
    out += number(sp.f_hz[k]);
    for (const auto& v : {s(0, 0), s(1, 0), s(0, 1), s(1, 1)}) {
      out += ' ';
      out += number(v.real());
      out += ' ';
      out += number(v.imag());
    }
    out += '\n';
  }
  if (!same) out += "[End]\n";
  return out;
}

int replace_file_text(const std::string& path, std::string_view text) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // A new file of the same folder under a name no other file has, mode
  // 0666 so that the umask alone decides its permissions.
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    const auto ticks = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    temp = dir + "/." + base + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) +
           "." + std::to_string(ticks % 1000000) + ".tmp";
    errno = 0;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return failure_errno();
  }
  if (fd < 0) return EEXIST;
  int err = 0;
  std::size_t done = 0;
  for (int interrupts = 0; done < text.size() && err == 0;) {
    errno = 0;
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR && ++interrupts < 100) continue;
    if (n <= 0) err = n < 0 ? failure_errno() : EIO;
    else done += static_cast<std::size_t>(n);
  }
  errno = 0;
  if (err == 0 && ::fsync(fd) != 0) err = failure_errno();
  errno = 0;
  if (::close(fd) != 0 && err == 0) err = failure_errno();
  errno = 0;
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = failure_errno();
  if (err != 0) {
    (void)::unlink(temp.c_str());
    return err;
  }
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    (void)::close(dfd);
  }
  return 0;
}

int write_touchstone(const std::string& path, const SParameters& sp, std::string_view comment) {
  return replace_file_text(path, format_touchstone(sp, comment));
}

}  // namespace analysis
