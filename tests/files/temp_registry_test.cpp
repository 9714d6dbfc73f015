// The exit handler's cleaning of a registered tree and of a child's process
// group, called directly (the signal path itself is exercised end to end in
// tests/e2e/test_signals.py).
#include "platform/files/temp_registry.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path new_folder() {
  std::string t = (fs::temp_directory_path() / "lorvexad-registry-XXXXXX").string();
  EXPECT_NE(::mkdtemp(t.data()), nullptr);
  return t;
}

// A tree two levels deep with more entries than one directory read returns
// (the removal reads and deletes at once): all of it goes, and the slot is
// released after.
TEST(TemporaryTree, RemovedWithEverythingTwoLevelsDown) {
  const fs::path root = new_folder();
  for (const fs::path& d : {root / "sim", root / "sim" / "deep"}) fs::create_directory(d);
  for (int i = 0; i < 300; ++i) {
    std::ofstream(root / ("file_with_a_long_name_" + std::to_string(i))) << i;
    std::ofstream(root / "sim" / ("probe_" + std::to_string(i))) << i;
  }
  std::ofstream(root / "sim" / "deep" / "last") << "x";
  const int before = lorvexad::temporaries_in_flight();
  const int slot = lorvexad::register_temporary(root.string(), lorvexad::TemporaryKind::tree);
  ASSERT_GE(slot, 0);
  lorvexad::remove_temporaries();
  EXPECT_FALSE(fs::exists(root));
  lorvexad::release_temporary(slot);
  EXPECT_EQ(lorvexad::temporaries_in_flight(), before);
}

// A registered child leading its own group, with a grandchild in it: both
// are stopped (the child waited for) before the temporaries go; one that
// ignores SIGTERM is killed after the grace time.
TEST(ChildGroup, StoppedBeforeTheTemporariesGo) {
  for (const bool ignores_term : {false, true}) {
    SCOPED_TRACE(ignores_term ? "ignores SIGTERM" : "default SIGTERM");
    int pipe_fd[2];
    ASSERT_EQ(::pipe(pipe_fd), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setpgid(0, 0);
      if (ignores_term) ::signal(SIGTERM, SIG_IGN);
      const pid_t grandchild = ::fork();
      if (grandchild == 0) {
        for (;;) ::pause();
      }
      (void)!::write(pipe_fd[1], &grandchild, sizeof grandchild);
      for (;;) ::pause();
    }
    ::setpgid(child, child);  // either side may set it first
    pid_t grandchild = 0;
    ASSERT_EQ(::read(pipe_fd[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
    ::close(pipe_fd[0]);
    ::close(pipe_fd[1]);
    const int slot = lorvexad::register_child_group(child);
    ASSERT_GE(slot, 0);
    lorvexad::remove_temporaries();
    lorvexad::release_child_group(slot);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), -1);  // already waited for
    // The grandchild, an orphan now, is gone or a zombie for init to reap.
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
      std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
      std::string all;
      std::getline(stat, all);
      gone = !stat || all.substr(all.rfind(')') + 2, 1) == "Z";
      if (!gone) ::usleep(10000);
    }
    EXPECT_TRUE(gone);
  }
}

}  // namespace
