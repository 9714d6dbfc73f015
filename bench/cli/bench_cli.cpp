// `lorvexad design` as a whole process, start to exit, for one N = 8 design,
// side by side with /bin/true (the cost of a process alone) on this machine.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace {

// Runs argv to its end with the standard streams on /dev/null; its status.
int run_process(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void measure(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state) {
    if (run_process(args) != 0) {
      state.SkipWithError("the process failed");
      break;
    }
  }
}

void BM_DesignProcessN8(benchmark::State& state) {
  measure(state, {LORVEXAD_BIN, "design", "--termination", "2", "--sections", "8", "--response",
                  "C", "--ripple", "0.5", "--f-low", "900", "--f-high", "1100", "--no-out"});
}
BENCHMARK(BM_DesignProcessN8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the JSON written to /dev/null through standard output.
void BM_DesignProcessN8Json(benchmark::State& state) {
  measure(state, {LORVEXAD_BIN, "design", "--termination", "2", "--sections", "8", "--response",
                  "C", "--ripple", "0.5", "--f-low", "900", "--f-high", "1100", "--no-out",
                  "--json", "-"});
}
BENCHMARK(BM_DesignProcessN8Json)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrueProcess(benchmark::State& state) { measure(state, {"/bin/true"}); }
BENCHMARK(BM_TrueProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
