// The program under a private X server that is killed while it runs: it logs
// one line and ends with the display-lost status, and a later start is not
// taken for a running copy.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/real_main.h"
#include "framework/display/display_loss.h"
#include "support/archive/archive_fixture.h"
#include "support/test_env.h"
#include "win32/instance.h"

// POSIX has no header declare this, so the program must do so itself.
extern char** environ;

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// The environment with `changes` ("NAME=value", or "NAME=" to drop NAME).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // The compared prefix includes the '=', so "DISPLAY=:234" replaces DISPLAY but leaves a longer
    // name that starts with it alone. Each change must contain a '=': without one, npos + 1 wraps
    // to 0 and the empty prefixes match every entry.
    for (const std::string& c : changes) replaced |= entry.compare(0, c.find('=') + 1, c, 0, c.find('=') + 1) == 0;
    if (!replaced) env.push_back(entry);
  }
  for (const std::string& c : changes) {
    // A trailing '=' marks a removal, so a value that itself ends in '=' cannot be set this way.
    if (c.back() != '=') env.push_back(c);
  }
  return env;
}

// The pointer arrays borrow the strings of `argv` and `env`, which must stay unchanged until
// posix_spawn returns. argv[0] has to be a path, as PATH is not searched.
pid_t SpawnWith(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out) {
  std::vector<char*> a, e;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // This has to follow the open: descriptor 2 becomes a copy of the new descriptor 1, so both
  // streams share one file and one offset.
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = -1;
  const int r = posix_spawn(&pid, a[0], &files, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&files);
  return r == 0 ? pid : -1;
}

// The exit status, -2 for a signal, -1 when still running after `seconds`
// (then killed).
int WaitFor(pid_t pid, int seconds) {
  int status = 0;
  // Polls every 10 ms, so 20 seconds is 2000 tries.
  for (int i = 0; i < seconds * 100; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  // SIGKILL cannot be caught, so this blocking wait ends and leaves no zombie behind.
  waitpid(pid, &status, 0);
  return -1;
}

bool WaitUntil(const std::function<bool()>& ready, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(DisplayLoss, ProgramEndsWithOneLineWhenItsXServerDies) {
  if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "no Xvfb";
  const std::string dir = qdtest::MakeTempDir("display_loss");
  std::filesystem::copy_file(QD1_PROGRAM, dir + "/qd1");
  std::filesystem::copy_file(QD1_DATA, dir + "/qd1_data.bin");
  // A display number no other server holds (its lock file is absent).
  int number = 200 + getpid() % 500;
  while (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) ++number;
  const std::string display = ":" + std::to_string(number);
  const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
  // SDL is tied to X11 and to this server, so it cannot fall back to a Wayland session of the
  // desktop.
  const std::vector<std::string> env =
      EnvironmentWith({"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "QD_DEBUG_OUTPUT=1", "WAYLAND_DISPLAY="});
  const pid_t server = SpawnWith({kXvfb, display, "-nolisten", "tcp"}, env, dir + "/xvfb.txt");
  ASSERT_GT(server, 0);
  // The socket file is the sign that clients can connect. A server that doesn't start skips the
  // test instead of failing it.
  if (!WaitUntil([&] { return access(socket.c_str(), F_OK) == 0; }, 20)) {
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    GTEST_SKIP() << "Xvfb did not start: " << qdtest::ReadFile(dir + "/xvfb.txt");
  }
  const pid_t game = SpawnWith({dir + "/qd1", "render=1", "window=0", "width=320", "height=180"}, env,
                               dir + "/qd1.txt");
  ASSERT_GT(game, 0);
  // Kept for later: a failed ASSERT returns at once, so `up` is checked only after the server has
  // been stopped and reaped.
  const bool up = WaitUntil([] { return compat::instance::IsWindowRunning("SDL_app", kGameTitle); }, 20);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // some frames
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  ASSERT_TRUE(up) << qdtest::ReadFile(dir + "/qd1.txt");
  // A death by signal comes back as -2 and a hang as -1, so neither passes for an orderly end.
  EXPECT_EQ(WaitFor(game, 20), kDisplayLostExit) << qdtest::ReadFile(dir + "/qd1.txt");
  const std::string out = qdtest::ReadFile(dir + "/qd1.txt");
  EXPECT_NE(out.find("The display connection was lost; the program ends.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("application error"), std::string::npos) << out;
  EXPECT_FALSE(compat::instance::IsWindowRunning("SDL_app", kGameTitle)) << "the rendezvous went with it";
}

}  // namespace
