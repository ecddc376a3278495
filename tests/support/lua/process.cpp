/*
 * Runs a program to its end with its standard streams tied to files in a temporary directory, then
 * returns the exit code and the captured text. With files instead of pipes, a child that prints a
 * lot cannot block on a full pipe while the parent waits.
 */
#include "support/lua/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_env.h"

extern char** environ;

namespace qdtest {

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& input,
                         const std::string& workdir) {
  ProgramResult result;
  std::string dir = MakeTempDir("run");
  std::string in = dir + "/in", out = dir + "/out", err = dir + "/err";
  WriteFile(in, input);

  std::vector<std::string> args = argv;
  std::string program = args.at(0);
  if (!workdir.empty()) {
    // posix_spawn has no portable chdir action: go through the shell.
    std::string cmd = "cd '" + workdir + "' && exec \"$0\" \"$@\"";
    // The shell takes the argument after the command as $0 and the rest as $@, so the original
    // argv passes through without being quoted again.
    args.insert(args.begin(), {"/bin/sh", "-c", cmd});
    program = "/bin/sh";
  }
  std::vector<char*> cargv;
  // These pointers refer into `args`, which must not change until the spawn.
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return result;
  int status = 0;
  // Waits again when a signal interrupts the call.
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

}  // namespace qdtest
