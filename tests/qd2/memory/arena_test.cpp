/*
 * Exercises MemArena on caller-supplied memory, from creation through allocation, resizing and
 * exhaustion to invalid frees. Each test keeps a Region alive for as long as it uses the arena
 * built on it. The random test holds its own list of live blocks as a model and compares the arena
 * with it. The others set up small, fixed layouts in which only one outcome is right.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "qd2/platform/memory/MemArena.h"

namespace {

struct Region {
  // The vector is never resized afterwards, so base() stays the same for the life of the Region.
  explicit Region(size_t size) : bytes(size + 16) {}
  void* base() { return bytes.data(); }
  std::vector<unsigned char> bytes;
};

bool Aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

TEST(MemArenaTest, RegionsTooSmallOrWrappingGiveNoArena) {
  Region r(4096);
  EXPECT_EQ(MemArena::Create(r.base(), 512), nullptr);
  EXPECT_EQ(MemArena::Create(nullptr, 4096), nullptr);
  // Start plus size passes the top of the address space here, so Create has to refuse by
  // arithmetic alone, before touching the memory.
  EXPECT_EQ(MemArena::Create(reinterpret_cast<void*>(UINTPTR_MAX - 1000), 4096), nullptr);
  EXPECT_NE(MemArena::Create(r.base(), 4096), nullptr);
}

// Random allocations, frees and resizes; every live block keeps its own
// pattern, blocks never overlap, and the headers stay consistent.
TEST(MemArenaTest, RandomWorkloadKeepsContentsAndBookkeeping) {
  Region r(1 << 20);
  MemArena* arena = MemArena::Create(r.base(), 1 << 20);
  ASSERT_NE(arena, nullptr);
  // Taken before the first allocation, as the reference for the free total once everything has
  // been given back.
  const MemArenaInfo empty = arena->Info();

  struct Live {
    unsigned char* p;
    size_t n;
    unsigned char tag;
  };
  std::vector<Live> live;
  // The fixed seed gives the same sequence on every run, so a step number in a failure message can
  // be reproduced.
  std::mt19937 rng(7);
  auto fill = [](const Live& b) { std::memset(b.p, b.tag, b.n); };
  auto intact = [](const Live& b) {
    for (size_t i = 0; i < b.n; ++i)
      if (b.p[i] != b.tag) return false;
    return true;
  };
  for (int step = 0; step < 20000; ++step) {
    const unsigned op = rng() % 10;
    // About a quarter of the sizes range up to 19999 and the rest stay below 300, which mixes
    // large holes with small blocks. Zero can be drawn as well.
    const size_t n = (rng() % 4 == 0) ? rng() % 20000 : rng() % 300;
    // Of ten outcomes, five allocate, three free and two resize, so the arena tends to fill up. An
    // empty list forces an allocation, which keeps the modulo by live.size() below from dividing
    // by zero.
    if (op < 5 || live.empty()) {
      auto* p = static_cast<unsigned char*>(arena->Allocate(n));
      if (!p) continue;  // full for now
      ASSERT_TRUE(Aligned(p));
      ASSERT_GE(arena->UsableSize(p), n);
      live.push_back({p, n, static_cast<unsigned char>(rng())});
      fill(live.back());
    } else if (op < 8) {
      size_t i = rng() % live.size();
      ASSERT_TRUE(intact(live[i])) << "step " << step;
      arena->Free(live[i].p);
      // The last entry fills the gap; the order of the list carries no meaning.
      live[i] = live.back();
      live.pop_back();
    } else {
      size_t i = rng() % live.size();
      auto* p = static_cast<unsigned char*>(arena->Resize(live[i].p, n));
      // Null counts as failure even when n is 0, so a Resize to 0 must not free the block and
      // return null.
      if (!p) {
        ASSERT_TRUE(intact(live[i]));  // failed resize leaves the block alone
        continue;
      }
      ASSERT_TRUE(Aligned(p));
      // Only the shorter of the two lengths has known contents; bytes gained by growing are
      // unspecified until the fill below.
      const size_t kept = std::min(n, live[i].n);
      for (size_t k = 0; k < kept; ++k) ASSERT_EQ(p[k], live[i].tag) << "step " << step;
      live[i].p = p;
      live[i].n = n;
      fill(live[i]);
    }
    if (step % 500 == 0) {
      ASSERT_TRUE(arena->CheckConsistency()) << "step " << step;
    }
  }
  for (const Live& b : live) {
    ASSERT_TRUE(intact(b));
    arena->Free(b.p);
  }
  ASSERT_TRUE(arena->CheckConsistency());
  // Everything merged back into one free block.
  const MemArenaInfo info = arena->Info();
  EXPECT_EQ(info.uordblks, 0u);
  EXPECT_EQ(info.ordblks, 1u);
  EXPECT_EQ(info.fordblks, empty.fordblks);
  // This stays above zero with nothing in use, so it records past use rather than the current
  // amount.
  EXPECT_GT(info.usmblks, 0u);
}

TEST(MemArenaTest, ExhaustionReturnsNullAndFreedSpaceIsReused) {
  Region r(64 * 1024);
  MemArena* arena = MemArena::Create(r.base(), 64 * 1024);
  ASSERT_NE(arena, nullptr);
  std::vector<void*> blocks;
  while (void* p = arena->Allocate(1000)) blocks.push_back(p);
  // 65536 / 1000 allows at most 65 blocks, so the bound leaves room for headers. It also makes the
  // indexes 10 and 11 used below valid.
  EXPECT_GT(blocks.size(), 50u);
  EXPECT_EQ(arena->Allocate(1000), nullptr);
  EXPECT_EQ(arena->Allocate(SIZE_MAX), nullptr);
  // Adding a header or rounding up would wrap such a size to a tiny one: SIZE_MAX - 40 plus 48 is
  // 7.
  EXPECT_EQ(arena->Allocate(SIZE_MAX - 40), nullptr);
  // Two neighbours freed make room for a block bigger than either.
  arena->Free(blocks[10]);
  arena->Free(blocks[11]);
  // Neither freed block holds 1900 and the rest could not even serve 1000, so only the merged pair
  // can answer.
  void* joined = arena->Allocate(1900);
  EXPECT_EQ(joined, blocks[10]);
  EXPECT_TRUE(arena->CheckConsistency());
}

TEST(MemArenaTest, ResizeGrowsInPlaceIntoFreeNeighbourAndFailsCleanly) {
  Region r(16 * 1024);
  MemArena* arena = MemArena::Create(r.base(), 16 * 1024);
  ASSERT_NE(arena, nullptr);
  auto* a = static_cast<unsigned char*>(arena->Allocate(100));
  void* b = arena->Allocate(1000);
  // This block separates b from the free space behind it, so a can grow only into what b gave
  // back.
  void* c = arena->Allocate(100);
  std::memset(a, 0x5A, 100);
  arena->Free(b);
  // Grows over the freed neighbour without moving.
  EXPECT_EQ(arena->Resize(a, 900), a);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a[i], 0x5A);
  // Shrinking stays in place too and gives the tail back.
  const size_t usedBefore = arena->Info().uordblks;
  EXPECT_EQ(arena->Resize(a, 50), a);
  EXPECT_LT(arena->Info().uordblks, usedBefore);
  // Bigger than the whole arena: null, block unchanged.
  EXPECT_EQ(arena->Resize(a, 64 * 1024), nullptr);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(a[i], 0x5A);
  arena->Free(a);
  arena->Free(c);
  EXPECT_TRUE(arena->CheckConsistency());
  EXPECT_EQ(arena->Info().uordblks, 0u);
}

TEST(MemArenaTest, BadFreesEndTheProgramWithAMessage) {
  Region r(16 * 1024);
  MemArena* arena = MemArena::Create(r.base(), 16 * 1024);
  void* a = arena->Allocate(64);
  arena->Free(a);
  // The death test runs the statement in a child process, so the parent's arena is still usable
  // for the next check.
  EXPECT_DEATH(arena->Free(a), "memory arena: block not in use");
  EXPECT_DEATH(arena->Free(static_cast<char*>(r.base()) + 4), "memory arena");
}

}  // namespace
