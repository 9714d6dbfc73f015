// The writers' safe writes: the Gerber set whole or not at all, the single
// files through the results file's write, every failure an errno with the
// path, and nothing partial left behind.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "export/layout_export.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using namespace layout_export;

namespace {

board::FilterLayout three_strips() {
  board::FilterLayout l;
  l.width_mm = {3.0, 2.5, 3.0};
  l.gap_mm = {0.8, 0.8};
  l.length_mm = 10.0;
  l.tap_h1_mm = 3.0;
  l.tap_hn_mm = 3.0;
  l.cs_pf = 1.5;
  return l;
}

BoardGeometry geometry() { return build_geometry(three_strips(), board::Substrate{}, ExportOptions{}); }

using test_support::names_in;
using test_support::read_all;
using test_support::write_plain;

std::vector<std::string> set_names() {
  std::vector<std::string> v = {GERBER_TOP_COPPER, GERBER_BOTTOM_COPPER, GERBER_PROFILE,
                                GERBER_TOP_MASK,   DRILL_FILE,           GERBER_TOP_PASTE,
                                GERBER_TOP_SILK,   GERBER_BOTTOM_MASK,   GERBER_JOB};
  std::sort(v.begin(), v.end());
  return v;
}

constexpr int CHILD_CANNOT_DROP_RIGHTS = 250;

// Runs `write` as nobody when the test runs as root (root writes anywhere),
// else directly after making `dir` read-only. The errno it returned, or
// CHILD_CANNOT_DROP_RIGHTS.
int run_without_write_permission(const fs::path& dir, const std::function<WriteResult()>& write) {
  if (::geteuid() != 0) {
    ::chmod(dir.c_str(), 0555);
    const int err = write().err;
    ::chmod(dir.c_str(), 0755);
    return err;
  }
  ::chmod(dir.c_str(), 0755);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(CHILD_CANNOT_DROP_RIGHTS);
    ::_exit(write().err & 0xFF);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ExportWrite : public testing::Test {
 protected:
  // A 64 KiB tmpfs at dir_/small; false when this machine cannot mount one.
  bool mount_small() { return tmp_.mount_small(); }
  // Fills the mounted tmpfs's every free page.
  void fill_small() { ASSERT_TRUE(tmp_.fill_small()); }

  test_support::TempDir tmp_{"lorvexad-export"};
  const fs::path dir_ = tmp_.path();
  const fs::path out_ = dir_ / "gerber";
};

TEST_F(ExportWrite, GerberMakesTheFolderWithTheSetsFilesAndNothingElse) {
  const BoardGeometry g = geometry();
  const WriteResult r = write_gerber(out_.string(), g);
  ASSERT_EQ(r.err, 0) << r.path;
  EXPECT_EQ(names_in(out_), set_names());
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"gerber"});
  EXPECT_EQ(read_all(out_ / GERBER_TOP_COPPER), gerber_top_copper(g));
  EXPECT_EQ(read_all(out_ / DRILL_FILE), excellon_drill(g));
}

TEST_F(ExportWrite, GerberReplacesAnOldSetWhole) {
  fs::create_directory(out_);
  for (const std::string& n : {std::string(GERBER_TOP_COPPER), std::string(DRILL_FILE)})
    write_plain(out_ / n, "old\n");
  const WriteResult r = write_gerber(out_.string() + "/", geometry());  // a trailing slash too
  ASSERT_EQ(r.err, 0) << r.path;
  EXPECT_EQ(names_in(out_), set_names());
  EXPECT_EQ(read_all(out_ / GERBER_TOP_COPPER), gerber_top_copper(geometry()));
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"gerber"});  // the old folder is gone
}

TEST_F(ExportWrite, GerberLeavesAFolderWithOtherFilesAlone) {
  fs::create_directory(out_);
  write_plain(out_ / "notes.txt", "mine\n");
  write_plain(out_ / GERBER_TOP_COPPER, "old\n");
  const WriteResult r = write_gerber(out_.string(), geometry());
  EXPECT_EQ(r.err, ENOTEMPTY);
  EXPECT_EQ(r.path, out_.string());
  EXPECT_EQ(names_in(out_), (std::vector<std::string>{GERBER_TOP_COPPER, "notes.txt"}));
  EXPECT_EQ(read_all(out_ / GERBER_TOP_COPPER), "old\n");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"gerber"});
}

TEST_F(ExportWrite, GerberLeavesAFolderWithASubfolderOfALayerFileName) {
  fs::create_directories(out_ / GERBER_TOP_COPPER);
  EXPECT_EQ(write_gerber(out_.string(), geometry()).err, ENOTEMPTY);
  EXPECT_TRUE(fs::is_directory(out_ / GERBER_TOP_COPPER));
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"gerber"});
}

TEST_F(ExportWrite, GerberOntoAFileIsNotADirectory) {
  write_plain(out_, "a file\n");
  const WriteResult r = write_gerber(out_.string(), geometry());
  EXPECT_EQ(r.err, ENOTDIR);
  EXPECT_EQ(r.path, out_.string());
  EXPECT_EQ(read_all(out_), "a file\n");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"gerber"});
}

TEST_F(ExportWrite, GerberInAnUnwritableParentGivesPermissionDeniedAndLeavesNothing) {
  const int err = run_without_write_permission(dir_, [&] { return write_gerber(out_.string(), geometry()); });
  if (err == CHILD_CANNOT_DROP_RIGHTS) GTEST_SKIP() << "cannot become nobody here";
  EXPECT_EQ(err, EACCES);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{});
}

TEST_F(ExportWrite, GerberPathIsReportedWithTheError) {
  const fs::path missing = dir_ / "absent" / "gerber";
  const WriteResult r = write_gerber(missing.string(), geometry());
  EXPECT_EQ(r.err, ENOENT);
  EXPECT_EQ(r.path, missing.string());
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{});
}

TEST_F(ExportWrite, GerberOnAFullFileSystemLeavesNoPartialSet) {
  if (!mount_small()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  // An old set first, then the file system full: the old set stays as it was.
  const fs::path old_set = tmp_.small() / "old";
  fs::create_directory(old_set);
  write_plain(old_set / GERBER_TOP_COPPER, "old\n");
  fill_small();
  for (const fs::path& target : {tmp_.small() / "new", old_set}) {
    const WriteResult r = write_gerber(target.string(), geometry());
    EXPECT_EQ(r.err, ENOSPC) << target;
    EXPECT_EQ(r.path.rfind(target.string(), 0), 0u) << r.path;  // the folder or a file in it
  }
  EXPECT_EQ(names_in(tmp_.small()), (std::vector<std::string>{"filler", "old"}));
  EXPECT_EQ(names_in(old_set), std::vector<std::string>{GERBER_TOP_COPPER});
  EXPECT_EQ(read_all(old_set / GERBER_TOP_COPPER), "old\n");
}

// The two single-file writers fail alike.
struct SingleWriter {
  const char* name;
  const char* file;
  WriteResult (*write)(const std::string&, const BoardGeometry&);
};

const SingleWriter SINGLE_WRITERS[] = {
    {"kicad", "filter.kicad_mod", write_kicad_footprint},
    {"svg", "filter.svg", write_svg},
};

TEST_F(ExportWrite, SingleFilesFailWithErrnoAndPathAndLeaveNoPartialFile) {
  for (const SingleWriter& w : SINGLE_WRITERS) {
    SCOPED_TRACE(w.name);
    const fs::path missing = dir_ / "absent" / w.file;
    WriteResult r = w.write(missing.string(), geometry());
    EXPECT_EQ(r.err, ENOENT);
    EXPECT_EQ(r.path, missing.string());

    const fs::path file = dir_ / w.file;
    write_plain(file, "old\n");
    const int err = run_without_write_permission(dir_, [&] { return w.write(file.string(), geometry()); });
    if (err != CHILD_CANNOT_DROP_RIGHTS) {
      EXPECT_EQ(err, EACCES);
      EXPECT_EQ(read_all(file), "old\n");
    }
    r = w.write(file.string(), geometry());
    EXPECT_EQ(r.err, 0);
    EXPECT_NE(read_all(file), "old\n");
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{w.file});
    fs::remove(file);
  }
}

TEST_F(ExportWrite, SingleFilesOnAFullFileSystemKeepTheOldFile) {
  if (!mount_small()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  for (const SingleWriter& w : SINGLE_WRITERS) write_plain(tmp_.small() / w.file, "old\n");
  fill_small();
  for (const SingleWriter& w : SINGLE_WRITERS) {
    const fs::path file = tmp_.small() / w.file;
    const WriteResult r = w.write(file.string(), geometry());
    EXPECT_EQ(r.err, ENOSPC) << w.name;
    EXPECT_EQ(r.path, file.string());
    EXPECT_EQ(read_all(file), "old\n");
  }
  EXPECT_EQ(names_in(tmp_.small()), (std::vector<std::string>{"filler", "filter.kicad_mod", "filter.svg"}));
}

}  // namespace
