#include "framework/app/fatal.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "framework/achievement/achievement.h"
#include "framework/app/real_main.h"
#include "framework/app/system_link.h"
#include "framework/system/system.h"
#include "support/archive/archive_fixture.h"
#include "support/test_env.h"
#include "win32/crash.h"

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
        _set_se_translator(WriteCrashDump);
        compat::win32::SetCrashCatchAll(FatalErrorBox);
        raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(255), "An application error occurred!");
  // The dump request reached the crash reporter, which keeps a line on disk.
  std::string dumps;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(qdtest::TempHome())) {
    if (entry.path().filename() == "crashdumps.txt") dumps += qdtest::ReadFile(entry.path().string());
  }
  EXPECT_NE(dumps.find("code=0xc0000005"), std::string::npos) << dumps;
  EXPECT_NE(dumps.find("Minidump comment: qd1.exe buildID=" + std::to_string(BuildIdFromDate(__DATE__))),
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
        _set_se_translator(WriteCrashDump);
        compat::win32::SetCrashCatchAll(FatalErrorBox);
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

}  // namespace
