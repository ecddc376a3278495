#include "framework/app/fatal.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "framework/achievement/achievement.h"
#include "framework/app/real_main.h"
#include "framework/app/system_link.h"
#include "framework/system/system.h"
#include "support/archive/archive_fixture.h"
#include "support/test_env.h"
#include "steam/steam.h"
#include "win32/crash.h"
#include "win32/message_box.h"

namespace {

TEST(BuildId, ComesFromTheCompilerDate) {
  const struct {
    const char* date;
    long id;
  } cases[] = {
      {"Mar  3 2016", 20160303}, {"Dec 31 1999", 19991231}, {"Jan  1 2000", 20000101},
      {"Xyz 10 2020", 20200010}, {"Sep 15 2026", 20260915}, {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildIdFromDate(c.date), c.id) << c.date;
  char comment[128];
  FormatMiniDumpComment(comment, sizeof comment, 20160303);
  EXPECT_STREQ(comment, "Minidump comment: qd1.exe buildID=20160303\n");
}

TEST(FatalErrorDeathTest, BoxThenExitWithMinusOne) {
  EXPECT_EXIT(FatalErrorBox(), ::testing::ExitedWithCode(255),
              "\\[Error\\] An application error occurred!\nVexmoor: \"Ostrevan\" was termed.");
}

// What main sets up, then a fault.
TEST(FatalErrorDeathTest, CrashWritesTheDumpCommentThenShowsTheBox) {
  EXPECT_EXIT(
      {
        InstallCrashHandlers();
        raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(255), "An application error occurred!");
  // The dump request reached the crash reporter, which keeps a line on disk.
  std::string dumps;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(qdtest::TempHome())) {
    if (entry.path().filename() == "crashdumps.txt") dumps += qdtest::ReadFile(entry.path().string());
  }
  EXPECT_NE(dumps.find("code=0xc0000005"), std::string::npos) << dumps;
  EXPECT_NE(dumps.find("Minidump comment: qd1.exe buildID=" + std::to_string(ProgramBuildId())),
            std::string::npos)
      << dumps;
}

// The lines of every crash-dump record under the temporary home.
std::string CrashDumpLines() {
  std::string dumps;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(qdtest::TempHome())) {
    if (entry.path().filename() == "crashdumps.txt") dumps += qdtest::ReadFile(entry.path().string());
  }
  return dumps;
}

// Sends `sig` to every thread of this process but the calling one.
void SignalOtherThreads(int sig) {
  const long self = syscall(SYS_gettid);
  DIR* tasks = opendir("/proc/self/task");
  ASSERT_NE(tasks, nullptr);
  while (dirent* e = readdir(tasks)) {
    const long tid = std::atol(e->d_name);
    if (tid > 0 && tid != self) syscall(SYS_tgkill, getpid(), tid, sig);
  }
  closedir(tasks);
}

// The achievements worker is a thread of its own: a fault there is
// translated into a crash dump as on the main thread before the box ends
// the program.
TEST(FatalErrorDeathTest, FaultOnTheAchievementsWorkerWritesTheDumpToo) {
  SetDataArchivePath(qdtest::WriteTestArchive("worker_fault", {{"etc/a.txt", "a", true, false}},
                                              Qd1ArchiveOptions()));
  EXPECT_EXIT(
      {
        InstallCrashHandlers();
        if (!StartPlatformServices(false)) std::_Exit(3);
        while (!AchievementsWorkerRunning()) usleep(1000);
        usleep(20000);  // the worker is inside its loop
        SignalOtherThreads(SIGFPE);
        for (;;) pause();
      },
      ::testing::ExitedWithCode(255), "An application error occurred!");
  SetDataArchivePath("");
  EXPECT_NE(CrashDumpLines().find("code=0xc0000094"), std::string::npos) << CrashDumpLines();
}

// A fault where the crash handler can neither allocate nor take the locks
// that ordinary code uses: it must still write the dump and end with the box
// instead of hanging or dying on the way.
struct LockedFault {
  const char* name;
  void (*fault)();
};

void FaultWithNoMemoryLeft() {
  // No more address space, and the allocator's free lists drained.
  rlimit none{0, 0};
  setrlimit(RLIMIT_AS, &none);
  static void* volatile kept;  // the calls must not be optimised away
  for (std::size_t size = 1 << 20; size >= 8; size /= 2)
    while ((kept = std::malloc(size)) != nullptr) {
    }
  raise(SIGSEGV);
}

void FaultInsideTheMessageBoxLock() {
  compat::win32::SetMessageBoxObserver([](const char*, const char*, UINT) { raise(SIGSEGV); });
  MessageBoxA(nullptr, "text", "caption", MB_OK);
}

void FaultInsideTheSteamLock() {
  compat::steam::Init();
  compat::steam::SteamUtils()->SetWarningMessageHook([](int, const char*) { raise(SIGSEGV); });
  compat::steam::SteamUserStats()->SetAchievement("NO_SUCH_ACHIEVEMENT");
}

void PrintTo(const LockedFault& f, std::ostream* os) { *os << f.name; }

class CrashHandlerDeathTest : public ::testing::TestWithParam<LockedFault> {};

TEST_P(CrashHandlerDeathTest, WritesTheDumpAndEndsWithTheBox) {
  std::vector<std::filesystem::path> old;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(qdtest::TempHome()))
    if (entry.path().filename() == "crashdumps.txt") old.push_back(entry.path());
  for (const auto& path : old) std::filesystem::remove(path);
  EXPECT_EXIT(
      {
        alarm(20);  // a hang ends the child instead of the test run
        InstallCrashHandlers();
        GetParam().fault();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(255), "\\[Error\\] An application error occurred!");
  EXPECT_NE(CrashDumpLines().find("code=0xc0000005 build=" + std::to_string(ProgramBuildId())),
            std::string::npos)
      << CrashDumpLines();
}

const LockedFault kLockedFaults[] = {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // their allocators end a process they cannot serve
    {"NoMemoryLeft", FaultWithNoMemoryLeft},
#endif
    {"InsideTheMessageBoxLock", FaultInsideTheMessageBoxLock},
    {"InsideTheSteamLock", FaultInsideTheSteamLock},
};

INSTANTIATE_TEST_SUITE_P(Faults, CrashHandlerDeathTest, ::testing::ValuesIn(kLockedFaults),
                         [](const ::testing::TestParamInfo<LockedFault>& info) { return info.param.name; });

}  // namespace
