#include "platform/files/temp_registry.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace lorvexad {
namespace {

// Enough for every output of one run (each file, a folder and its files)
// several times over.
constexpr int SLOTS = 64;

enum SlotState : int { FREE = 0, FILLING = 1, LIVE = 2 };

struct Slot {
  std::atomic<int> state{FREE};
  TemporaryKind kind = TemporaryKind::file;
  char path[PATH_MAX] = {};
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the states");

std::array<Slot, SLOTS> g_slots;

constexpr int CHILD_SLOTS = 8;
std::array<std::atomic<pid_t>, CHILD_SLOTS> g_children{};

// Removes what the open folder holds, `depth` levels of folders below it,
// with system calls alone (no allocation: the handler may run it). A pass
// that removes entries while reading them may miss some: up to three passes.
void remove_entries(int dir_fd, int depth) noexcept {
  for (int pass = 0; pass < 3; ++pass) {
    if (::lseek(dir_fd, 0, SEEK_SET) != 0) return;
    bool removed = false;
    alignas(8) char buf[2048];
    for (;;) {
      const ssize_t n = ::getdents64(dir_fd, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t off = 0; off < n;) {
        const auto* d = reinterpret_cast<const struct dirent64*>(buf + off);
        off += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (::unlinkat(dir_fd, name, 0) == 0) {
          removed = true;
          continue;
        }
        if (depth <= 0) continue;
        const int sub = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        remove_entries(sub, depth - 1);
        ::close(sub);
        if (::unlinkat(dir_fd, name, AT_REMOVEDIR) == 0) removed = true;
      }
    }
    if (!removed) return;
  }
}

void remove_tree(const char* path) noexcept {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    remove_entries(fd, 2);
    ::close(fd);
  }
  (void)::rmdir(path);
}

void remove_kind(TemporaryKind kind) noexcept {
  for (Slot& s : g_slots) {
    if (s.state.load(std::memory_order_acquire) != LIVE || s.kind != kind) continue;
    switch (kind) {
      case TemporaryKind::file: (void)::unlink(s.path); break;
      case TemporaryKind::folder: (void)::rmdir(s.path); break;
      case TemporaryKind::tree: remove_tree(s.path); break;
    }
  }
}

// True when nothing of the group is left: its leader waited for (or not
// ours) and no member to signal.
bool group_gone(pid_t leader) noexcept {
  int status = 0;
  const pid_t w = ::waitpid(leader, &status, WNOHANG);
  if (w == 0) return false;
  return ::kill(-leader, 0) != 0;
}

void stop_children() noexcept {
  bool any = false;
  for (auto& c : g_children) {
    const pid_t leader = c.load(std::memory_order_acquire);
    if (leader <= 0) continue;
    (void)::kill(-leader, SIGTERM);
    any = true;
  }
  if (!any) return;
  const struct timespec tick = {0, 10'000'000};
  for (int i = 0; i < 200; ++i) {  // 2 s
    bool left = false;
    for (auto& c : g_children) {
      const pid_t leader = c.load(std::memory_order_acquire);
      if (leader > 0 && !group_gone(leader)) left = true;
    }
    if (!left) return;
    ::nanosleep(&tick, nullptr);
  }
  for (auto& c : g_children) {
    const pid_t leader = c.load(std::memory_order_acquire);
    if (leader <= 0) continue;
    (void)::kill(-leader, SIGKILL);
    int status = 0;
    (void)::waitpid(leader, &status, 0);
  }
}

void on_exit_signal(int sig) {
  remove_temporaries();
  ::_exit(128 + sig);
}

}  // namespace

int register_temporary(const std::string& path, TemporaryKind kind) {
  if (path.empty() || path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < SLOTS; ++i) {
    Slot& s = g_slots[static_cast<std::size_t>(i)];
    int expected = FREE;
    if (!s.state.compare_exchange_strong(expected, FILLING, std::memory_order_acq_rel)) continue;
    std::memcpy(s.path, path.c_str(), path.size() + 1);
    s.kind = kind;
    s.state.store(LIVE, std::memory_order_release);
    return i;
  }
  return -1;
}

void release_temporary(int slot) {
  if (slot < 0 || slot >= SLOTS) return;
  g_slots[static_cast<std::size_t>(slot)].state.store(FREE, std::memory_order_release);
}

int register_child_group(pid_t leader) {
  for (int i = 0; i < CHILD_SLOTS; ++i) {
    pid_t expected = 0;
    if (g_children[static_cast<std::size_t>(i)].compare_exchange_strong(expected, leader,
                                                                        std::memory_order_acq_rel))
      return i;
  }
  return -1;
}

void release_child_group(int slot) {
  if (slot < 0 || slot >= CHILD_SLOTS) return;
  g_children[static_cast<std::size_t>(slot)].store(0, std::memory_order_release);
}

void remove_temporaries() noexcept {
  stop_children();
  remove_kind(TemporaryKind::file);
  remove_kind(TemporaryKind::folder);
  remove_kind(TemporaryKind::tree);
}

int temporaries_in_flight() {
  int n = 0;
  for (const Slot& s : g_slots)
    if (s.state.load(std::memory_order_acquire) == LIVE) ++n;
  return n;
}

void exit_on_signals_removing_temporaries() {
  struct sigaction sa {};
  sa.sa_handler = on_exit_signal;
  sigemptyset(&sa.sa_mask);
  // One handler at a time: a second signal waits for the first one's exit.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = 0;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the caller ignores (nohup, a background job) stays ignored.
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace lorvexad
