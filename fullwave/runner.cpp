/*
 * Runs a model's Python script as a child process, follows its output and turns the files it
 * leaves into S-parameters. spawn_piped starts the child, read_lines drains and closes its pipe,
 * and wait_exit collects the exit code; callers keep that order, because a child facing a full
 * pipe would not finish. run_model maps the code to a status and reads the result files only after
 * a successful exit. Run folders and the script's process group are registered with the exit
 * handler while exit signals are blocked, and released when done with.
 */
#include "fullwave/runner.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "fullwave/openems_model.h"
#include "i18n/tr.h"
#include "platform/files/temp_registry.h"

extern char** environ;

namespace fullwave {
namespace {

// SIGINT, SIGTERM and SIGHUP held back while something is made and
// registered for the exit handler, so that it is never made unregistered.
class ExitSignalsHeld {
 public:
  // Saves the thread's old mask for the destructor. A signal that arrives meanwhile stays pending
  // and is delivered once the mask is restored.
  ExitSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~ExitSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  ExitSignalsHeld(const ExitSignalsHeld&) = delete;
  ExitSignalsHeld& operator=(const ExitSignalsHeld&) = delete;
  // For a child process: a signal mask survives exec, so without this the child would start with
  // the three signals blocked.
  const sigset_t& previous() const { return previous_; }

 private:
  sigset_t previous_;
};

// Starts argv with stdout and stderr into one pipe; the read end in `fd`.
// With `group`, the child leads a process group of its own (so that all it
// starts can be stopped together) and is registered with the exit handler
// in `group_slot`.
int spawn_piped(const std::vector<std::string>& args, const std::string& cwd, pid_t& pid, int& fd,
                int* group_slot = nullptr) {
  int p[2];
  // Close-on-exec keeps both ends out of other programs; the copies dup2 makes on 1 and 2 do not
  // carry the flag.
  if (::pipe2(p, O_CLOEXEC) != 0) return errno;
  // Lives until the function returns, so the child's start and its registration fall within one
  // blocked stretch.
  const ExitSignalsHeld held;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (group_slot != nullptr) {
    // Group 0 means a new group whose id is the child's own pid, which is why the pid is what gets
    // registered below.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &held.previous());
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  } else {
    posix_spawnattr_setsigmask(&attr, &held.previous());
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, p[1], 1);
  posix_spawn_file_actions_adddup2(&actions, p[1], 2);
  // With an empty stdin the child cannot wait for input; in a group of its own it could be stopped
  // for reading the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The change of directory comes before the exec, so a relative path in args is resolved from
  // cwd, not from the caller's directory.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> argv;
  // posix_spawn wants char* but does not write to the strings; the pointers stay good because args
  // outlives the call.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The error is the return value, not errno.
  const int err = ::posix_spawn(&pid, args[0].c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err == 0 && group_slot != nullptr) *group_slot = lorvexad::register_child_group(pid);
  ::close(p[1]);
  // The parent's write end is closed by now on both paths; left open, it would keep read_lines
  // from ever seeing the end of the pipe.
  if (err != 0) {
    ::close(p[0]);
    return err;
  }
  // The caller now owns the read end and hands it to read_lines, which closes it.
  fd = p[0];
  return 0;
}

// Gives the exit code, 128 plus the signal's number for a killed child (SIGKILL, 9, gives 137), or
// -1 when waiting fails. status_of turns the last two into failed.
int wait_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Reads lines until the pipe closes, each to `line`.
void read_lines(int fd, const std::function<void(const std::string&)>& line) {
  // Holds the unfinished line between reads: the chunks "ab\ncd" and "e\n" give the lines "ab" and
  // "cde".
  std::string buf;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // Zero means that every holder of the write end has closed it, processes started by the child
    // included; a read error ends the loop as well.
    if (n <= 0) break;
    buf.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0, nl;
    while ((nl = buf.find('\n', start)) != std::string::npos) {
      line(buf.substr(start, nl - start));
      start = nl + 1;
    }
    buf.erase(0, start);
  }
  // A last line without a newline is still delivered.
  if (!buf.empty()) line(buf);
  ::close(fd);
}

// Codes 2, 3 and 4 are the script's own outcomes. Everything else is failed, such as the 1 Python
// exits with after an uncaught exception.
RunStatus status_of(int code) {
  switch (code) {
    case 0: return RunStatus::done;
    case 2: return RunStatus::no_openems;
    case 3: return RunStatus::refused;
    case 4: return RunStatus::skipped;
    default: return RunStatus::failed;
  }
}

bool read_json(const std::string& path, nlohmann::json& j) {
  std::ifstream in(path);
  if (!in) return false;
  // With exceptions off, bad JSON comes back as a discarded value, so a missing file and a broken
  // one both return false.
  j = nlohmann::json::parse(in, nullptr, false);
  return !j.is_discarded();
}

}  // namespace

std::string python_path() {
  const char* p = std::getenv("LORVEXAD_PYTHON");
  // A variable that is set but empty counts as unset.
  return p != nullptr && *p != '\0' ? p : "/usr/bin/python3";
}

std::string openems_missing() {
  const std::string PYTHON = python_path();
  // Checked first so that a missing interpreter gets its own message, apart from a missing
  // package.
  if (::access(PYTHON.c_str(), X_OK) != 0)
    return i18n::format(i18n::tr("нет %s (нужны пакеты python3 и python3-openems)"), PYTHON.c_str());
  pid_t pid = 0;
  int fd = -1;
  // Newer NumPy has no np.float and np.int; they are put back before the import so that modules
  // still using them can load.
  const std::vector<std::string> args = {
      PYTHON, "-c", "import numpy as np\nnp.float = float\nnp.int = int\nimport CSXCAD, openEMS\n"};
  if (spawn_piped(args, "", pid, fd) != 0) return i18n::format(i18n::tr("не запускается %s"), PYTHON.c_str());
  // The text is not wanted, but it has to be read so the child cannot block on a full pipe.
  read_lines(fd, [](const std::string&) {});
  if (wait_exit(pid) != 0) return i18n::tr("не установлен пакет python3-openems (openEMS для Python 3)");
  return {};
}

RunResult run_model(const std::string& dir, const RunOptions& options) {
  RunResult r;
  pid_t pid = 0;
  int fd = -1;
  const std::string PYTHON = python_path();
  const std::vector<std::string> args = {PYTHON, dir + "/" + MODEL_SCRIPT, "--threads",
                                         std::to_string(options.threads), "--progress"};
  int group_slot = -1;
  // A failed start is reported as no_openems; nothing was registered, so there is no slot to
  // release.
  if (const int err = spawn_piped(args, dir, pid, fd, &group_slot); err != 0) {
    r.status = RunStatus::no_openems;
    r.message = i18n::format(i18n::tr("не запускается %s"), PYTHON.c_str());
    return r;
  }
  constexpr std::size_t TAIL_LINES = 12;
  read_lines(fd, [&](const std::string& l) {
    long step = 0;
    double db = 0.0;
    // Both numbers must parse: "progress: step 1200 energy -31.5 dB" gives step 1200 and -31.5.
    // Such lines go to the callback, on this thread, and stay out of the tail.
    if (std::sscanf(l.c_str(), "progress: step %ld energy %lf dB", &step, &db) == 2) {
      if (options.on_progress) options.on_progress({step, db});
      return;
    }
    // 26 is the length of the prefix, so the two change together. A later error line replaces an
    // earlier one, and the line is kept in the tail too.
    if (l.rfind("lorvexad-fullwave: error: ", 0) == 0) r.message = l.substr(26);
    r.tail.push_back(l);
    if (r.tail.size() > TAIL_LINES) r.tail.erase(r.tail.begin());
  });
  const int code = wait_exit(pid);
  // Released once the child has been reaped, as the system may give its id to another process.
  lorvexad::release_child_group(group_slot);
  r.status = status_of(code);
  if (r.status != RunStatus::done) {
    if (r.message.empty()) r.message = "run_openems.py: exit code " + std::to_string(code);
    return r;
  }

  nlohmann::json result, board;
  if (!read_json(dir + "/" + MODEL_RESULT, result) || !read_json(dir + "/" + MODEL_JSON, board)) {
    r.status = RunStatus::failed;
    r.message = i18n::tr("нет result.json после расчета");
    return r;
  }
  try {
    // The port resistances come from the board named by "model", as both boards are in the file.
    const auto& ports = board.at(board.at("model").get<std::string>()).at("ports");
    r.net.z1_ohm = ports.at(0).at("r_ohm").get<double>();
    r.net.z2_ohm = ports.at(1).at("r_ohm").get<double>();
    const auto& f = result.at("f_hz");
    const auto& s11 = result.at("s11");
    const auto& s21 = result.at("s21");
    // s11 and s21 hold a [re, im] pair per frequency. Checked at() makes a list shorter than f_hz
    // throw, which the catch below turns into failed.
    for (std::size_t i = 0; i < f.size(); ++i) {
      const std::complex<double> a(s11.at(i).at(0).get<double>(), s11.at(i).at(1).get<double>());
      const std::complex<double> b(s21.at(i).at(0).get<double>(), s21.at(i).at(1).get<double>());
      Eigen::Matrix2cd s;
      // Filled row by row: S11, S12, then S21, S22. S12 = S21 follows from reciprocity; S22 = S11
      // rests on the two ends being alike.
      s << a, b, b, a;
      r.net.f_hz.push_back(f.at(i).get<double>());
      r.net.s.push_back(s);
    }
    r.cells = result.at("cells").get<long>();
    r.mesh_lines = result.at("mesh_lines").get<std::vector<int>>();
    r.min_cell_mm = result.at("min_cell_mm").get<double>();
    r.timesteps = result.at("timesteps").get<long>();
    // An energy that is not a number in the file becomes NAN, so test it with isnan before
    // comparing.
    r.end_energy_db = result.at("end_energy_db").is_number() ? result.at("end_energy_db").get<double>() : NAN;
    r.wall_s = result.at("wall_s").get<double>();
    // The entry is optional: when it is absent, or "truncated" is false, the cut fields keep their
    // defaults.
    if (const auto t = result.find("truncation"); t != result.end() && t->is_object() &&
                                                  t->value("truncated", false)) {
      r.truncated = true;
      r.cut_time_ns = t->at("time_ns").get<double>();
      r.cut_step = t->value("step", 0L);
    }
  } catch (const nlohmann::json::exception& e) {
    // Points read before the exception remain in r.net, so the status has to be checked before the
    // data is used.
    r.status = RunStatus::failed;
    r.message = i18n::tr("result.json не читается: ") + std::string(e.what());
  }
  return r;
}

}  // namespace fullwave

namespace fullwave {
namespace {

// `depth` is how many levels of subdirectories may still be entered. A directory below that is
// left, and the rmdir of its parents then fails and leaves them too.
void remove_tree_of_files(const std::string& dir, int depth) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  for (const std::string& n : names) {
    const std::string path = dir + "/" + n;
    struct stat st {};
    // lstat keeps a link from being followed: the link is unlinked, its target stays.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth > 0) remove_tree_of_files(path, depth - 1);
    } else {
      ::unlink(path.c_str());
    }
  }
  ::rmdir(dir.c_str());
}

}  // namespace

RunFolder make_run_folder() {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp needs the six X at the end and overwrites them in place, so t holds the real path
  // afterwards.
  std::string t = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/lorvexad-fullwave-XXXXXX";
  const ExitSignalsHeld held;
  if (::mkdtemp(t.data()) == nullptr) return {};
  const int slot = lorvexad::register_temporary(t, lorvexad::TemporaryKind::tree);
  // A folder that could not be registered would outlive an exit signal, so it is removed again and
  // the caller gets an empty path.
  if (slot < 0) {
    ::rmdir(t.c_str());
    return {};
  }
  return {t, slot};
}

void remove_run_folder(const RunFolder& folder) {
  if (folder.path.empty()) return;
  // Deleted before the registration is released, so a signal in between still finds the folder
  // registered.
  remove_tree_of_files(folder.path, 2);
  lorvexad::release_temporary(folder.slot);
}

}  // namespace fullwave
