// The one safe write: what a replaced file keeps (mode, owner), where links
// lead, FIFOs and devices written into, long names, the folder set's two
// renames, the output list's check-then-write-then-rename, and the signal
// path that removes the temporaries.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files/output_set.h"
#include "platform/files/replace_file.h"
#include "platform/files/temp_registry.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using namespace lorvexad;

namespace {

using test_support::names_in;
using test_support::read_all;
using test_support::write_plain;

struct stat status_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

constexpr uid_t NOBODY = 65534;

class SafeWrite : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(temporaries_in_flight(), 0); }
  test_support::TempDir tmp_{"lorvexad-files"};
  const fs::path dir_ = tmp_.path();
};

// --- modes and owners --------------------------------------------------------

struct ModeCase {
  const char* name;
  mode_t mode;
  bool other_owner;  // the old file belongs to nobody (needs root)
};

class SafeWriteModes : public SafeWrite, public testing::WithParamInterface<ModeCase> {};

TEST_P(SafeWriteModes, ReplacedFileKeepsModeAndOwner) {
  const ModeCase& c = GetParam();
  if (c.other_owner && ::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  const fs::path f = dir_ / "private.txt";
  write_plain(f, "old\n");
  ASSERT_EQ(::chmod(f.c_str(), c.mode), 0);
  if (c.other_owner) {
    ASSERT_EQ(::chown(f.c_str(), NOBODY, NOBODY), 0);
  }
  const struct stat before = status_of(f);

  ASSERT_EQ(replace_file_at(f.string(), "new\n"), 0);
  const struct stat after = status_of(f);
  EXPECT_EQ(read_all(f), "new\n");
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a new file, not rewritten in place";
  EXPECT_EQ(after.st_mode & 07777, c.mode) << std::oct << (after.st_mode & 07777);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"private.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Files, SafeWriteModes,
    testing::Values(ModeCase{"Private", 0600, false}, ModeCase{"ReadOnly", 0444, false},
                    ModeCase{"GroupShared", 0660, false}, ModeCase{"Executable", 0750, false},
                    ModeCase{"PrivateOfAnotherUser", 0600, true},
                    ModeCase{"WorldReadableOfAnotherUser", 0644, true}),
    [](const testing::TestParamInfo<ModeCase>& i) { return i.param.name; });

TEST_F(SafeWrite, ANewFileTakesTheUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    const fs::path f = dir_ / ("new" + std::to_string(mask));
    const mode_t previous = ::umask(mask);
    const int rc = replace_file_at(f.string(), "x");
    ::umask(previous);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(status_of(f).st_mode & 07777, 0666 & ~mask);
  }
}

TEST_F(SafeWrite, AReplacedFolderAndItsFilesKeepTheirModesAndOwners) {
  const fs::path g = dir_ / "G";
  fs::create_directory(g);
  write_plain(g / "a.gbr", "old a");
  ASSERT_EQ(::chmod((g / "a.gbr").c_str(), 0600), 0);
  ASSERT_EQ(::chmod(g.c_str(), 0700), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(g.c_str(), NOBODY, NOBODY), 0);
    ASSERT_EQ(::chown((g / "a.gbr").c_str(), NOBODY, NOBODY), 0);
  }
  const mode_t previous = ::umask(022);
  FolderReplacement folder;
  ASSERT_EQ(folder.open(g.string(), {"a.gbr", "b.gbr"}), 0);
  std::string failed;
  ASSERT_EQ(folder.write({{"a.gbr", "new a"}, {"b.gbr", "new b"}}, posix_file_ops(), failed), 0);
  ASSERT_EQ(folder.commit(), 0);
  ::umask(previous);

  EXPECT_EQ(status_of(g).st_mode & 07777, 0700u);
  EXPECT_EQ(status_of(g / "a.gbr").st_mode & 07777, 0600u);
  EXPECT_EQ(status_of(g / "b.gbr").st_mode & 07777, 0644u) << "a new file of the set: the umask";
  if (root) {
    EXPECT_EQ(status_of(g).st_uid, NOBODY);
    EXPECT_EQ(status_of(g / "a.gbr").st_uid, NOBODY);
    EXPECT_EQ(status_of(g / "a.gbr").st_gid, NOBODY);
  }
  EXPECT_EQ(read_all(g / "a.gbr"), "new a");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"G"});
}

// --- links, FIFOs, devices, long names ----------------------------------------

struct LinkCase {
  const char* name;
  const char* link_text;  // what the link holds; "real/target.txt" is the file
  bool target_exists;
};

class SafeWriteLinks : public SafeWrite, public testing::WithParamInterface<LinkCase> {};

TEST_P(SafeWriteLinks, ReplacesTheFileItPointsToAndStays) {
  const LinkCase& c = GetParam();
  fs::create_directory(dir_ / "real");
  fs::create_directory(dir_ / "links");
  const fs::path target = dir_ / "real" / "target.txt";
  if (c.target_exists) write_plain(target, "old\n");
  const std::string text =
      std::string(c.link_text) == "ABSOLUTE" ? target.string() : std::string(c.link_text);
  fs::create_symlink(text, dir_ / "links" / "hop");
  fs::create_symlink("hop", dir_ / "links" / "out.txt");  // two links deep

  ASSERT_EQ(replace_file_at((dir_ / "links" / "out.txt").string(), "new\n"), 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "links" / "out.txt"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "links" / "hop"));
  EXPECT_EQ(read_all(target), "new\n");
  EXPECT_EQ(names_in(dir_ / "real"), std::vector<std::string>{"target.txt"});
  EXPECT_EQ(names_in(dir_ / "links"), (std::vector<std::string>{"hop", "out.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, SafeWriteLinks,
    testing::Values(LinkCase{"Relative", "../real/target.txt", true},
                    LinkCase{"Absolute", "ABSOLUTE", true},
                    LinkCase{"DanglingMakesTheTarget", "../real/target.txt", false}),
    [](const testing::TestParamInfo<LinkCase>& i) { return i.param.name; });

TEST_F(SafeWrite, ALinkToAFolderExchangesThatFolder) {
  const fs::path real = dir_ / "boards" / "G";
  fs::create_directories(real);
  write_plain(real / "a.gbr", "old");
  fs::create_symlink("boards/G", dir_ / "G-link");
  FolderReplacement folder;
  ASSERT_EQ(folder.open((dir_ / "G-link").string() + "/", {"a.gbr"}), 0);
  std::string failed;
  ASSERT_EQ(folder.write({{"a.gbr", "new"}}, posix_file_ops(), failed), 0);
  ASSERT_EQ(folder.commit(), 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "G-link"));
  EXPECT_EQ(read_all(real / "a.gbr"), "new");
  EXPECT_EQ(names_in(dir_ / "boards"), std::vector<std::string>{"G"});
}

TEST_F(SafeWrite, ALinkLoopIsRefused) {
  fs::create_symlink("b", dir_ / "a");
  fs::create_symlink("a", dir_ / "b");
  EXPECT_EQ(replace_file_at((dir_ / "a").string(), "x"), ELOOP);
}

TEST_F(SafeWrite, AFifoWithoutAReaderIsRefusedAtOnce) {
  const fs::path f = dir_ / "ff";
  ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
  FileReplacement file;
  EXPECT_EQ(file.open(f.string()), ENXIO);
  EXPECT_TRUE(file.fifo());
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"ff"});
}

TEST_F(SafeWrite, AFifoWithAReaderIsWrittenDirectly) {
  const fs::path f = dir_ / "ff";
  ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
  const int reader = ::open(f.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string text(200000, 'p');  // more than a pipe holds: the writes must wait
  FileReplacement file;
  ASSERT_EQ(file.open(f.string()), 0);
  EXPECT_TRUE(file.direct());
  // Reading from here on, while the writer is open: the end of the data is
  // when it closes.
  std::string received;
  std::thread drain([&] {
    char buf[4096];
    ::fcntl(reader, F_SETFL, 0);
    for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
  });
  EXPECT_EQ(file.write(text), 0);
  EXPECT_EQ(file.commit(), 0);
  drain.join();
  ::close(reader);
  EXPECT_EQ(received.size(), text.size());
  EXPECT_TRUE(S_ISFIFO(status_of(f).st_mode));
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"ff"});
}

TEST_F(SafeWrite, ACharacterDeviceIsWrittenIntoNotReplaced) {
  FileReplacement file;
  ASSERT_EQ(file.open("/dev/null"), 0);
  EXPECT_TRUE(file.direct());
  EXPECT_EQ(file.write("x"), 0);
  EXPECT_EQ(file.commit(), 0);
  EXPECT_TRUE(S_ISCHR(status_of("/dev/null").st_mode));
}

TEST_F(SafeWrite, TheLongestNameTheFileSystemTakesIsWritten) {
  const long max = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
  ASSERT_GT(max, 20);
  const std::string name(static_cast<std::size_t>(max), 'n');
  write_plain(dir_ / name, "old");
  ASSERT_EQ(replace_file_at((dir_ / name).string(), "new"), 0);
  EXPECT_EQ(read_all(dir_ / name), "new");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{name});
  FolderReplacement folder;
  ASSERT_EQ(folder.open((dir_ / (name.substr(1) + "G")).string(), {"a"}), 0);
}

// --- the folder set when the target comes or goes meanwhile -------------------

TEST_F(SafeWrite, AFolderThatAppearsMeanwhileIsExchanged) {
  const fs::path g = dir_ / "G";
  FolderReplacement folder;
  ASSERT_EQ(folder.open(g.string(), {"a.gbr"}), 0);
  std::string failed;
  ASSERT_EQ(folder.write({{"a.gbr", "mine"}}, posix_file_ops(), failed), 0);
  fs::create_directory(g);  // another run made it first
  write_plain(g / "a.gbr", "theirs");
  ASSERT_EQ(folder.commit(), 0);
  EXPECT_EQ(read_all(g / "a.gbr"), "mine");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"G"});
}

TEST_F(SafeWrite, AFolderThatGoesMeanwhileIsRenamedIntoPlace) {
  const fs::path g = dir_ / "G";
  fs::create_directory(g);
  write_plain(g / "a.gbr", "old");
  FolderReplacement folder;
  ASSERT_EQ(folder.open(g.string(), {"a.gbr"}), 0);
  std::string failed;
  ASSERT_EQ(folder.write({{"a.gbr", "new"}}, posix_file_ops(), failed), 0);
  fs::remove_all(g);
  ASSERT_EQ(folder.commit(), 0);
  EXPECT_EQ(read_all(g / "a.gbr"), "new");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"G"});
}

TEST_F(SafeWrite, AFolderThatGainsAForeignFileMeanwhileIsLeftAlone) {
  const fs::path g = dir_ / "G";
  FolderReplacement folder;
  ASSERT_EQ(folder.open(g.string(), {"a.gbr"}), 0);
  std::string failed;
  ASSERT_EQ(folder.write({{"a.gbr", "mine"}}, posix_file_ops(), failed), 0);
  fs::create_directory(g);
  write_plain(g / "notes.txt", "keep me");
  EXPECT_EQ(folder.commit(), ENOTEMPTY);
  EXPECT_EQ(names_in(g), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"G"});
}

// --- the output list ------------------------------------------------------------

struct Olds {
  fs::path a, b, c;
};

class OutputList : public SafeWrite {
 protected:
  Olds olds() {
    Olds o{dir_ / "a.txt", dir_ / "b.txt", dir_ / "c.txt"};
    write_plain(o.a, "old a");
    write_plain(o.b, "old b");
    write_plain(o.c, "old c");
    return o;
  }
  void expect_olds(const Olds& o) {
    EXPECT_EQ(read_all(o.a), "old a");
    EXPECT_EQ(read_all(o.b), "old b");
    EXPECT_EQ(read_all(o.c), "old c");
  }
};

struct OpenCase {
  const char* name;
  const char* third_path;  // under the test folder
  int expected;
  bool empty_path;
};

class OutputListOpen : public OutputList, public testing::WithParamInterface<OpenCase> {};

TEST_P(OutputListOpen, OneBadPathFailsAndWritesNothing) {
  const OpenCase& c = GetParam();
  const Olds o = olds();
  fs::create_directory(dir_ / "sub");
  OutputSet set;
  set.add_file("--a", o.a.string());
  set.add_folder("--g", (dir_ / "G").string(), {"x"});
  set.add_file("--c", *c.third_path ? (dir_ / c.third_path).string() : "");
  const OutputSet::Failure f = set.open();
  EXPECT_EQ(f.err, c.expected);
  EXPECT_EQ(f.option, "--c");
  EXPECT_EQ(f.empty_path, c.empty_path);
  EXPECT_EQ(temporaries_in_flight(), 0);
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "sub"}));
  expect_olds(o);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OutputListOpen,
    testing::Values(OpenCase{"EmptyPath", "", EINVAL, true},
                    OpenCase{"AFolderWhereAFileGoes", "sub", EISDIR, false},
                    OpenCase{"AMissingFolder", "missing/c.txt", ENOENT, false},
                    OpenCase{"ANameEndingInASlash", "sub/", EISDIR, false}),
    [](const testing::TestParamInfo<OpenCase>& i) { return i.param.name; });

TEST_F(OutputList, AFailedWriteLeavesEveryOldOutput) {
  const Olds o = olds();
  OutputSet set;
  set.add_file("--a", o.a.string());
  set.add_file("--b", o.b.string());
  set.add_file("--c", o.c.string());
  ASSERT_EQ(set.open().err, 0);
  set.set_text("--a", "new a");
  set.set_text("--b", std::string(100, 'b'));
  set.set_text("--c", "new c");
  FileOps ops = posix_file_ops();
  ops.write = [](int fd, const void* buf, std::size_t n) -> ssize_t {
    if (n == 100) {  // the second output's text: a full disk
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, buf, n);
  };
  const OutputSet::Failure f = set.commit(ops);
  EXPECT_EQ(f.err, ENOSPC);
  EXPECT_EQ(f.option, "--b");
  EXPECT_TRUE(f.replaced.empty());
  expect_olds(o);
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

TEST_F(OutputList, AFailedRenameNamesTheOutputsAlreadyReplaced) {
  const Olds o = olds();
  OutputSet set;
  set.add_file("--a", o.a.string());
  set.add_file("--b", o.b.string());
  set.add_file("--c", o.c.string());
  ASSERT_EQ(set.open().err, 0);
  // Between the check and the rename the third path becomes a folder with
  // something in it: its rename must fail, the first two are done.
  fs::remove(o.c);
  fs::create_directories(o.c / "inside");
  set.set_text("--a", "new a");
  set.set_text("--b", "new b");
  set.set_text("--c", "new c");
  const OutputSet::Failure f = set.commit();
  EXPECT_NE(f.err, 0);
  EXPECT_EQ(f.option, "--c");
  EXPECT_EQ(f.replaced, (std::vector<std::string>{"--a", "--b"}));
  EXPECT_EQ(read_all(o.a), "new a");
  EXPECT_EQ(read_all(o.b), "new b");
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

TEST_F(OutputList, AnOutputGivenNoContentStaysAsItWas) {
  const Olds o = olds();
  OutputSet set;
  set.add_file("--a", o.a.string());
  set.add_file("--b", o.b.string());
  ASSERT_EQ(set.open().err, 0);
  set.set_text("--b", "new b");
  ASSERT_EQ(set.commit().err, 0);
  EXPECT_EQ(read_all(o.a), "old a");
  EXPECT_EQ(read_all(o.b), "new b");
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

TEST_F(OutputList, StandardOutputIsWrittenBeforeTheRenamesAndItsFailureStopsThem) {
  const Olds o = olds();
  std::string out;
  OutputSet set([&](std::string_view t) {
    out += t;
    return ENOSPC;
  });
  set.add_file("--a", o.a.string());
  set.add_file("--json", "-");
  ASSERT_EQ(set.open().err, 0);
  set.set_text("--a", "new a");
  set.set_text("--json", "{}");
  const OutputSet::Failure f = set.commit();
  EXPECT_EQ(f.err, ENOSPC);
  EXPECT_EQ(f.path, "-");
  EXPECT_EQ(out, "{}");
  expect_olds(o);
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

// --- the signal path ------------------------------------------------------------

TEST_F(SafeWrite, AnExitSignalRemovesEveryTemporaryInFlight) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      exit_on_signals_removing_temporaries();
      OutputSet set;
      set.add_file("--a", (dir_ / "a.txt").string());
      set.add_folder("--g", (dir_ / "G").string(), {"x", "y"});
      if (set.open().err != 0) ::_exit(1);
      FolderReplacement inner;  // a folder with a file written in it
      if (inner.open((dir_ / "H").string(), {"x"}) != 0) ::_exit(2);
      std::string failed;
      if (inner.write({{"x", "text"}}, posix_file_ops(), failed) != 0) ::_exit(3);
      ::raise(sig);
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{}) << "signal " << sig;
  }
}

}  // namespace
