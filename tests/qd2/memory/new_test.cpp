// The program's operator new and delete, linked as the program links them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "qd2/platform/memory/SysMemory.h"

namespace {

const bool g_locked = (SysAllocatorLockInit(), true);

TEST(SysNewTest, OrdinaryObjectsLiveInTheArenas) {
  ASSERT_TRUE(g_locked);
  auto value = std::make_unique<int>(42);
  EXPECT_TRUE(SysMemOwns(value.get()));
  std::vector<std::string> words(1000, std::string(40, 'x'));
  EXPECT_TRUE(SysMemOwns(words.data()));
  EXPECT_TRUE(SysMemOwns(words[999].data()));
  std::map<int, std::string> m;
  for (int i = 0; i < 1000; ++i) m[i] = std::to_string(i);
  EXPECT_EQ(m[777], "777");
}

struct alignas(64) Wide {
  char bytes[64];
};

TEST(SysNewTest, OverAlignedAndForeignBlocksUseTheCHeap) {
  auto wide = std::make_unique<Wide>();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide.get()) % 64, 0u);
  EXPECT_FALSE(SysMemOwns(wide.get()));
  wide.reset();  // back to the C heap, not into an arena

  void* foreign = std::malloc(24);
  SysMemFree(foreign);  // must reach free(), never an arena
}

TEST(SysNewTest, NothrowNewAnswersNullWhenNothingFits) {
  void* huge = ::operator new(kSysMainArenaSize + 1, std::nothrow);
  EXPECT_EQ(huge, nullptr);
}

TEST(SysNewDeathTest, ExhaustionEndsTheProgramWithAMessage) {
  EXPECT_EXIT(
      {
        volatile size_t n = kSysMainArenaSize + 1;
        char* p = new char[n];
        p[0] = 1;  // never reached
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "Fatal Error: out of memory");
}

}  // namespace
