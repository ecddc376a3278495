/*
 * Tests the counted development buffers and the callback that reports them. The fixture installs
 * Record before each test and removes it afterwards, so calls land in g_reports in order. Buffer
 * and touch counts outlive a single test, so they are compared with values read at its start.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qd2/platform/memory/SysMemory.h"

namespace {

std::vector<std::pair<std::string, int>> g_reports;
// The callback is a plain function pointer and cannot capture, which is why the log is a global.
void Record(const char* tag, int delta) { g_reports.emplace_back(tag, delta); }

class DevMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reports.clear();
    SysSetDebugCounter(&Record);
  }
  void TearDown() override { SysSetDebugCounter(nullptr); }
};

TEST_F(DevMemoryTest, BuffersAreUsableCountedAndReportedUnderDevTag) {
  const long buffers = SysDevBufferCount();
  void* a = SysDevAlloc(4096);
  void* b = SysDevAlloc(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::memset(a, 0xAB, 4096);  // the whole block is writable (ASan would see an overrun)
  EXPECT_EQ(SysDevBufferCount(), buffers + 2);

  SysDevFree(a);
  EXPECT_EQ(SysDevBufferCount(), buffers + 1);
  SysDevFree(b);
  EXPECT_EQ(SysDevBufferCount(), buffers);

  // The delta counts buffers, not bytes: 4096 bytes and 1 byte both report +1.
  const std::vector<std::pair<std::string, int>> expected = {
      {"Dev", +1}, {"Dev", +1}, {"Dev", -1}, {"Dev", -1}};
  EXPECT_EQ(g_reports, expected);
}

TEST_F(DevMemoryTest, ZeroBytesAndNullAreNoOps) {
  const long buffers = SysDevBufferCount();
  EXPECT_EQ(SysDevAlloc(0), nullptr);
  SysDevFree(nullptr);
  EXPECT_EQ(SysDevBufferCount(), buffers);
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(DevMemoryTest, TouchOnlyCounts) {
  void* a = SysDevAlloc(64);
  const long touches = SysDevTouchCount();
  const long buffers = SysDevBufferCount();
  SysDevTouch(a);
  SysDevTouch(a);
  // Touching the same buffer twice adds two, so calls are counted, not distinct buffers.
  EXPECT_EQ(SysDevTouchCount(), touches + 2);
  EXPECT_EQ(SysDevBufferCount(), buffers);
  SysDevFree(a);
}

TEST_F(DevMemoryTest, WithoutCounterNothingIsReported) {
  // Undoes the fixture's SetUp; the log is already empty, so any entry would come from the next
  // line.
  SysSetDebugCounter(nullptr);
  SysDevFree(SysDevAlloc(8));
  EXPECT_TRUE(g_reports.empty());
}

}  // namespace
