// The platform hooks that carry state or output: the two flags, the debug
// output and the clock.
#include "hooks/SysHooks.h"

#include <SCommandCache.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

TEST(SysHooks, CommandRecordingFlagIsSetUntilTheFirstEnd) {
  using irr::scene::SCommandCache;
  SCommandCache::Recording = false;
  SCommandCache a, b;
  EXPECT_TRUE(a.begin());
  EXPECT_TRUE(b.begin());
  EXPECT_TRUE(SCommandCache::Recording);
  {
    // The drivers' hold around a shader switch puts the flag back after.
    irr::scene::SCommandRecordingOff off;
    EXPECT_FALSE(SCommandCache::Recording);
  }
  EXPECT_TRUE(SCommandCache::Recording);
  a.end();
  EXPECT_FALSE(SCommandCache::Recording);

  g_sysInUpdate = true;
  SysEndUpdate();
  EXPECT_FALSE(g_sysInUpdate);
}

TEST(SysHooks, SaveStorageAndTimeAnswers) {
  EXPECT_TRUE(SysSaveFormat());
  EXPECT_EQ(SysSaveMount(), 0);
  EXPECT_TRUE(SysSaveUnmount());
  const int64_t before = std::time(nullptr);
  const int64_t t = SysGetTime();
  EXPECT_GE(t, before);
  EXPECT_LE(t, int64_t(std::time(nullptr)));
}

TEST(SysHooks, DebugPrintfSendsTheSameBytesToConsoleAndDebugger) {
  std::vector<std::string> debugger;
  SysSetDebugOutputSink([&](const char* text) { debugger.emplace_back(text); });
  // Japanese UTF-8 passes unchanged to both.
  const std::string japanese = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF";
  testing::internal::CaptureStdout();
  SysDebugPrintf("%s %d\n", japanese.c_str(), 42);
  std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(console, japanese + " 42\n");
  ASSERT_EQ(debugger.size(), 1u);
  EXPECT_EQ(debugger[0], japanese + " 42\n");

  // Damaged UTF-8 (a cut sequence, a lone continuation byte) reaches the
  // console as U+FFFD.
  testing::internal::CaptureStdout();
  SysDebugPrintf("a\xE3\x81" "b\x80" "c");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c");

  // A message beyond the buffer is cut, not overrun.
  const std::string big(6000, 'x');
  testing::internal::CaptureStdout();
  SysDebugPrintf("%s", big.c_str());
  console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(console, std::string(4095, 'x'));

  // Unformatted text goes out whole.
  testing::internal::CaptureStdout();
  SysDebugPuts(big.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), big);
  EXPECT_EQ(debugger.back(), big);
  SysSetDebugOutputSink({});
}

}  // namespace
