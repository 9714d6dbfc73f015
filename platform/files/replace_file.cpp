#include "platform/files/replace_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lorvexad {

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

// A target that is neither a regular file nor a directory (a device such as
// /dev/null, a pipe, a socket) is written into as it is: renaming a new file
// over it would put an ordinary file in the place of the device.
int write_into_special(const std::string& target, std::string_view text, const FileOps& ops) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failure_errno();
  int err = write_all(fd, text, ops);
  errno = 0;
  if (ops.close(fd) != 0 && err == 0) err = failure_errno();
  return err;
}

}  // namespace

int replace_file(const std::string& dir, std::string_view name,
                 std::string_view text, const FileOps& ops) {
  const std::string target = dir + "/" + std::string(name);
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return write_into_special(target, text, ops);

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
    if (::rename(temp_path.c_str(), target.c_str()) != 0) err = failure_errno();
  }
  if (err != 0) {
    (void)::unlink(temp_path.c_str());
    return err;
  }
  sync_directory(dir);
  return 0;
}
int replace_file_at(const std::string& path, std::string_view text, const FileOps& ops) {
  const std::size_t slash = path.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return EISDIR;
  return replace_file(dir, name, text, ops);
}

int replace_file_at(const std::string& path, std::string_view text) {
  return replace_file_at(path, text, posix_file_ops());
}

}  // namespace lorvexad
