// Classic Lua workloads run by our interpreter (qdlua, the game's Lua with
// label and goto) and, side by side, by Debian's stock lua5.1.  Each
// iteration is one run of the workload script in a fresh process; compare
// the two times of a workload for the ratio.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

const char* const kWorkloads[] = {"binary_trees", "fannkuch", "nbody", "spectral_norm",
                                  "strings_tables"};

// Runs `program script` with its output thrown away; returns the exit status.
int RunQuietly(const std::string& program, const std::string& script) {
  std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                             const_cast<char*>(script.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RunWorkload(benchmark::State& state, std::string program, std::string script) {
  if (access(program.c_str(), X_OK) != 0) {
    state.SkipWithError((program + " is not installed").c_str());
    return;
  }
  for (auto _ : state) {
    if (RunQuietly(program, script) != 0) {
      state.SkipWithError(("failed: " + program + " " + script).c_str());
      break;
    }
  }
}

int Register() {
  for (const char* w : kWorkloads) {
    std::string script = std::string(LUA_WORKLOAD_DIR) + "/" + w + ".lua";
    benchmark::RegisterBenchmark((std::string(w) + "/ours").c_str(), RunWorkload, QDLUA_PATH,
                                 script)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(w) + "/stock").c_str(), RunWorkload,
                                 "/usr/bin/lua5.1", script)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}

const int kRegistered = Register();

}  // namespace
