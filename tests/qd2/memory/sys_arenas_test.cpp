#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "qd2/platform/memory/SysArenas.h"
#include "qd2/platform/memory/SysMemory.h"

namespace {

using Owner = SysArenaPair::Owner;

// Regions of the small test pairs come from here and are given back after
// each test.  A size listed in g_refuse is refused, like a C heap that has no
// memory left for that arena.
std::vector<void*> g_regions;
size_t g_refuse = 0;
void* TestRegion(size_t bytes) {
  if (bytes == g_refuse) return nullptr;
  void* p = std::malloc(bytes);
  g_regions.push_back(p);
  return p;
}

constexpr size_t kMain = 256 * 1024;
constexpr size_t kLarge = 64 * 1024;  // threshold 32 KiB

class SysArenasTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (void* p : g_regions) std::free(p);
    g_regions.clear();
    g_refuse = 0;
  }
};

TEST_F(SysArenasTest, ThresholdChoosesTheArena) {
  SysArenaPair pair(kMain, kLarge, &TestRegion);
  ASSERT_EQ(pair.LargeBlockThreshold(), 32u * 1024);
  const struct {
    size_t bytes;
    Owner owner;
  } cases[] = {
      {0, Owner::kMain},
      {1, Owner::kMain},
      {32 * 1024 - 1, Owner::kMain},
      {32 * 1024, Owner::kLarge},
      {40 * 1024, Owner::kLarge},
      {80 * 1024, Owner::kMain},  // never fits the large arena
  };
  for (const auto& c : cases) {
    void* p = pair.Alloc(c.bytes);
    ASSERT_NE(p, nullptr) << c.bytes;
    EXPECT_EQ(pair.OwnerOf(p), c.owner) << c.bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << c.bytes;
    pair.Free(p);
  }
}

TEST_F(SysArenasTest, EachArenaFallsBackOnTheOther) {
  SysArenaPair pair(kMain, kLarge, &TestRegion);
  void* big1 = pair.Alloc(40 * 1024);
  EXPECT_EQ(pair.OwnerOf(big1), Owner::kLarge);
  void* big2 = pair.Alloc(40 * 1024);  // large arena full: main serves it
  EXPECT_EQ(pair.OwnerOf(big2), Owner::kMain);

  // Fill the main arena with small blocks; the next small ones go large.
  std::vector<void*> small;
  void* p;
  while ((p = pair.Alloc(1024)) && pair.OwnerOf(p) == Owner::kMain) small.push_back(p);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(pair.OwnerOf(p), Owner::kLarge);
  // Both full: null, no crash.
  std::vector<void*> rest;
  while ((p = pair.Alloc(1024))) rest.push_back(p);
  while ((p = pair.Alloc(16))) rest.push_back(p);
  EXPECT_EQ(pair.Alloc(1), nullptr);
  EXPECT_EQ(pair.Alloc(40 * 1024), nullptr);
}

TEST_F(SysArenasTest, MissingRegionLeavesTheOtherArena) {
  g_refuse = kLarge;
  SysArenaPair pair(kMain, kLarge, &TestRegion);
  void* big = pair.Alloc(40 * 1024);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(pair.OwnerOf(big), Owner::kMain);

  g_refuse = kMain;
  SysArenaPair other(kMain, kLarge, &TestRegion);
  void* small = other.Alloc(16);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(other.OwnerOf(small), Owner::kLarge);
  MemArenaInfo info;
  EXPECT_FALSE(other.MainInfo(&info));
}

TEST_F(SysArenasTest, ReallocStaysInItsArenaAndFailureKeepsTheBlock) {
  SysArenaPair pair(kMain, kLarge, &TestRegion);
  auto* p = static_cast<unsigned char*>(pair.Alloc(100));
  std::memset(p, 0x3C, 100);
  const long count = pair.AllocCount();
  auto* q = static_cast<unsigned char*>(pair.Realloc(p, 20000));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(pair.OwnerOf(q), Owner::kMain);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], 0x3C);
  EXPECT_EQ(pair.AllocCount(), count);
  // The main arena cannot hold this, and there is no fallback to the other
  // arena for a resize: null, the old block intact.
  EXPECT_EQ(pair.Realloc(q, kMain), nullptr);
  EXPECT_EQ(pair.OwnerOf(q), Owner::kMain);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], 0x3C);
  pair.Free(q);
}

TEST_F(SysArenasTest, CountsAndForeignPointers) {
  SysArenaPair pair(kMain, kLarge, &TestRegion);
  void* p = pair.Alloc(10);
  EXPECT_EQ(pair.AllocCount(), 1);
  pair.Free(nullptr);
  EXPECT_EQ(pair.AllocCount(), 1);
  pair.Free(p);
  EXPECT_EQ(pair.AllocCount(), 0);

  // A C heap block is never handed to an arena: it is resized and freed by
  // the C heap (a mistake here shows as an arena fault or a heap error).
  void* foreign = std::malloc(32);
  EXPECT_EQ(pair.OwnerOf(foreign), Owner::kNone);
  foreign = pair.Realloc(foreign, 64);
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(pair.OwnerOf(foreign), Owner::kNone);
  pair.Free(foreign);
  MemArenaInfo info;
  ASSERT_TRUE(pair.MainInfo(&info));
  EXPECT_EQ(info.uordblks, 0u);
}

TEST_F(SysArenasTest, LockedPairServesFourThreads) {
  SysArenaPair pair(4 * 1024 * 1024, kLarge, &TestRegion);
  pair.EnableLock();
  auto work = [&pair](unsigned seed) {
    std::vector<std::pair<unsigned char*, size_t>> mine;
    for (int i = 0; i < 20000; ++i) {
      seed = seed * 1103515245u + 12345u;
      if (mine.size() < 50 && (seed >> 16) % 3 != 0) {
        size_t n = 1 + (seed >> 8) % 500;
        auto* p = static_cast<unsigned char*>(pair.Alloc(n));
        ASSERT_NE(p, nullptr);
        std::memset(p, static_cast<int>(n & 0xFF), n);
        mine.emplace_back(p, n);
      } else if (!mine.empty()) {
        auto [p, n] = mine.back();
        mine.pop_back();
        for (size_t k = 0; k < n; ++k) ASSERT_EQ(p[k], static_cast<unsigned char>(n & 0xFF));
        pair.Free(p);
      }
    }
    for (auto [p, n] : mine) pair.Free(p);
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; ++t) threads.emplace_back(work, t + 1);
  for (auto& t : threads) t.join();
  MemArenaInfo info;
  ASSERT_TRUE(pair.MainInfo(&info));
  EXPECT_EQ(info.uordblks, 0u);
  EXPECT_EQ(pair.AllocCount(), 0);
}

// The program's own pair, with its real sizes.
TEST(SysMemoryTest, ProgramArenasUseTheirThresholdAndAlignment) {
  void* below = SysMemAlloc(kSysLargeBlockThreshold - 1);
  void* at = SysMemAlloc(kSysLargeBlockThreshold);
  void* second = SysMemAlloc(kSysLargeBlockThreshold);  // large arena now full
  ASSERT_TRUE(below && at && second);
  EXPECT_TRUE(SysMemOwns(below) && SysMemOwns(at) && SysMemOwns(second));
  MemArenaInfo before;
  ASSERT_TRUE(SysMemMainInfo(&before));
  EXPECT_EQ(before.arena, kSysMainArenaSize);
  // `below` and `second` are in the main arena, `at` is not.
  SysMemFree(at);
  MemArenaInfo same;
  SysMemMainInfo(&same);
  EXPECT_EQ(same.uordblks, before.uordblks);
  SysMemFree(second);
  SysMemFree(below);
  MemArenaInfo after;
  SysMemMainInfo(&after);
  EXPECT_GE(before.uordblks - after.uordblks, 2 * kSysLargeBlockThreshold - 1);

  for (size_t n : {1u, 7u, 16u, 17u, 100u, 4095u, 65537u}) {
    void* p = SysMemAlloc(n);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kSysMemAlignment, 0u) << n;
    SysMemFree(p);
  }
  const long count = SysMemAllocCount();
  SysMemFree(nullptr);
  EXPECT_EQ(SysMemAllocCount(), count);
}

}  // namespace
