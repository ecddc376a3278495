#include "win32/crash_box.h"

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win32/message_box.h"

namespace compat::win32 {
namespace {

// The fresh copy finds its box in the environment and shows only that.
constexpr char kBoxText[] = "QD_CRASH_BOX_TEXT";
constexpr char kBoxCaption[] = "QD_CRASH_BOX_CAPTION";

constexpr std::size_t kTextBytes = 512;
char g_line[kTextBytes + 64];  // "[caption] text\n" for standard error
std::size_t g_lineLength = 0;
std::atomic<bool> g_showBox{false};

// The copy's program and environment: every variable of ours, then the box.
char g_program[4096];
std::string g_envText, g_envCaption;
char** g_envp = nullptr;

void Append(const char* s) {
  while (*s && g_lineLength < sizeof g_line - 1) g_line[g_lineLength++] = *s++;
}

// The fresh copy: show the box and end before the program's main runs.
__attribute__((constructor)) void ShowBoxOfCrashedParent() {
  const char* text = std::getenv(kBoxText);
  const char* caption = std::getenv(kBoxCaption);
  if (!text || !caption) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
  _exit(0);
}

}  // namespace

void PrepareCrashBox(const char* text, const char* caption) {
  text = text ? text : "";
  caption = caption ? caption : "";
  g_showBox.store(false);
  g_lineLength = 0;
  Append("[");
  Append(caption);
  Append("] ");
  Append(text);
  Append("\n");
  if (!CanShowMessageBox()) return;
  const ssize_t n = readlink("/proc/self/exe", g_program, sizeof g_program - 1);
  if (n <= 0) return;
  g_program[n] = '\0';
  if (g_envp) {  // prepared before: the old copy goes
    for (char** e = g_envp; *e && *e != g_envText.data(); ++e) std::free(*e);
    delete[] g_envp;
    g_envp = nullptr;
  }
  std::size_t count = 0;
  while (environ[count]) ++count;
  char** envp = new char*[count + 3];
  for (std::size_t i = 0; i < count; ++i) envp[i] = strdup(environ[i]);
  g_envText = std::string(kBoxText) + "=" + text;
  g_envCaption = std::string(kBoxCaption) + "=" + caption;
  envp[count] = g_envText.data();
  envp[count + 1] = g_envCaption.data();
  envp[count + 2] = nullptr;
  g_envp = envp;
  g_showBox.store(true);
}

void ShowCrashBox() {
  for (std::size_t done = 0; done < g_lineLength;) {
    const ssize_t n = write(STDERR_FILENO, g_line + done, g_lineLength - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (!g_showBox.load()) return;
  const pid_t child = fork();
  if (child == 0) {
    char* argv[] = {g_program, nullptr};
    execve(g_program, argv, g_envp);
    _exit(127);
  }
  if (child < 0) return;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace compat::win32
