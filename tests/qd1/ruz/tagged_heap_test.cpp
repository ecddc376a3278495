/*
 * Checks the tagged heap by its exact block layout: a fixed arena is split into 32-byte units, and
 * a block is one header unit followed by its data. The fixture restarts the heap before each test,
 * so unit numbers can be worked out by hand. Tests allocate and free, then compare the list of
 * blocks with the expected one or with an earlier snapshot. Later tests damage headers on purpose,
 * build objects in the pool and use it from four threads at once.
 */
#include "ruz/tagged_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for the address sanitizer, while Clang answers through __has_feature. That
// test is nested because a compiler without __has_feature could not parse it in the same
// condition.
#define QD_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QD_TEST_ASAN 1
#endif
#endif
#ifdef QD_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

class TaggedHeapTest : public ::testing::Test {
 protected:
  void SetUp() override { TaggedHeapStartUp(); }

  // Gives the unit of the block's header, which lies one unit before the data. A pointer 96 bytes
  // into the arena gives 96 / 32 - 1 = 2. Pass only data pointers: the arena's own start would
  // wrap below zero.
  static uint32_t UnitOf(const void* p) {
    return static_cast<uint32_t>((static_cast<const uint8_t*>(p) -
                                  static_cast<const uint8_t*>(TaggedHeapArena())) /
                                 kTaggedHeapUnit) - 1;
  }

  // Checks on each call that the walk reached the end undamaged. The flag starts false, so a walk
  // that never sets it fails too. The test with damaged headers therefore calls TaggedHeapBlocks
  // itself.
  static std::vector<TaggedHeapBlockInfo> Blocks() {
    bool intact = false;
    auto blocks = TaggedHeapBlocks(&intact);
    EXPECT_TRUE(intact);
    return blocks;
  }
};

bool SameBlocks(const std::vector<TaggedHeapBlockInfo>& a, const std::vector<TaggedHeapBlockInfo>& b) {
  // Must come first: the loop indexes b by the size of a.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].unit != b[i].unit || a[i].units != b[i].units || a[i].used != b[i].used || a[i].tag != b[i].tag) {
      return false;
    }
  }
  return true;
}

TEST_F(TaggedHeapTest, StartsAsOneFreeBlockBelowFourGiB) {
  auto blocks = Blocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_FALSE(blocks[0].used);
  EXPECT_EQ(blocks[0].units, kTaggedHeapUnits);
  uintptr_t base = reinterpret_cast<uintptr_t>(TaggedHeapArena());
  EXPECT_EQ(base % 32, 0u);
  // The end of the arena must also fit in 32 bits, so that the address of any byte in it does.
  EXPECT_LE(base + TaggedHeapArenaBytes(), uintptr_t{0xFFFFFFFF});
  EXPECT_EQ(TaggedHeapArenaBytes(), 11534336u);
}

TEST_F(TaggedHeapTest, SizesRoundUpToUnitsPlusHeaderAndKeepTheirTag) {
  struct Case {
    size_t size;
    uint32_t units;
    uint8_t tag;
  };
  // Units are the size divided by 32, rounded up, plus one for the header: 33 bytes need 2 + 1 =
  // 3, and 22016 need 688 + 1 = 689. A request of 0 bytes still takes its header.
  const Case cases[] = {{0, 1, kTagWork}, {1, 2, kTagFile}, {32, 2, kTagObject}, {33, 3, 7}, {22016, 689, kTagWork}};
  // Blocks are laid end to end, so the running sum gives each header's place: 0, 1, 3, 5, 8, and
  // 697 for the free rest.
  uint32_t expectUnit = 0;
  for (const Case& c : cases) {
    void* p = TaggedHeapAlloc(c.size, c.tag, "case");
    ASSERT_NE(p, nullptr) << c.size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    EXPECT_EQ(UnitOf(p), expectUnit) << c.size;
    EXPECT_EQ(TaggedHeapTagOf(p), c.tag);
    // Filling the request to its last byte would overwrite the next header if the block were too
    // short, and a later allocation or walk would then fail.
    std::memset(p, 0xAB, c.size);  // the whole request is usable
    expectUnit += c.units;
  }
  auto blocks = Blocks();
  ASSERT_EQ(blocks.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_TRUE(blocks[i].used);
    EXPECT_EQ(blocks[i].units, cases[i].units) << cases[i].size;
    EXPECT_EQ(blocks[i].tag, cases[i].tag);
  }
  EXPECT_EQ(blocks.back().unit, expectUnit);
  EXPECT_EQ(blocks.back().units, kTaggedHeapUnits - expectUnit);
}

TEST_F(TaggedHeapTest, FirstFitReusesTheEarliestHoleThatIsLongEnough) {
  void* a = TaggedHeapAlloc(64, 0, "a");     // 3 units at 0
  void* sep1 = TaggedHeapAlloc(1, 0, "s1");  // keeps holes apart
  void* b = TaggedHeapAlloc(256, 0, "b");    // 9 units
  void* sep2 = TaggedHeapAlloc(1, 0, "s2");
  ASSERT_TRUE(a && sep1 && b && sep2);
  TaggedHeapFree(a);
  TaggedHeapFree(b);

  // Too long for the first hole: goes into the second.
  void* c = TaggedHeapAlloc(100, 0, "c");
  // 100 bytes need 4 data units and a header. The hole left by a has only 3 units, the one left by
  // b has 9.
  EXPECT_EQ(c, b);
  // Fits the first hole exactly: no empty free header is left behind.
  void* d = TaggedHeapAlloc(64, 0, "d");
  EXPECT_EQ(d, a);
  auto blocks = Blocks();
  ASSERT_GE(blocks.size(), 2u);
  EXPECT_TRUE(blocks[0].used);
  EXPECT_EQ(blocks[0].units, 3u);
  EXPECT_TRUE(blocks[1].used);  // sep1 directly follows
  // The rest of the second hole (9 - 5 units) is a free block after c.
  EXPECT_FALSE(blocks[3].used);
  // The order is now d, sep1, c, this rest, sep2 and the free tail.
  EXPECT_EQ(blocks[3].units, 4u);
}

TEST_F(TaggedHeapTest, FreeingMiddleFirstLastMergesIntoOneBlock) {
  void* a = TaggedHeapAlloc(32, 0, "a");
  void* b = TaggedHeapAlloc(64, 0, "b");
  void* c = TaggedHeapAlloc(96, 0, "c");
  // Keeps c apart from the free tail; without it the merged block would run to the arena's end.
  void* d = TaggedHeapAlloc(1, 0, "d");
  ASSERT_TRUE(a && b && c && d);
  // Freeing the middle first makes a join a free block after it, and c one before it.
  TaggedHeapFree(b);
  TaggedHeapFree(a);
  TaggedHeapFree(c);
  auto blocks = Blocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_FALSE(blocks[0].used);
  EXPECT_EQ(blocks[0].units, 2u + 3u + 4u);
  EXPECT_TRUE(blocks[1].used);
  EXPECT_FALSE(blocks[2].used);
  // The merged block serves a request that needs all three.
  EXPECT_EQ(TaggedHeapAlloc(8 * 32, 0, "all"), a);
  // Freeing everything leaves the arena as one free block again.
  TaggedHeapFree(a);
  TaggedHeapFree(d);
  blocks = Blocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].units, kTaggedHeapUnits);
}

TEST_F(TaggedHeapTest, ExhaustionReturnsNull) {
  // 0x57FFF data units and one header fill all 0x58000 units of the arena.
  void* all = TaggedHeapAlloc(size_t{0x57FFF} * 32, kTagFile, "all");
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(TaggedHeapAlloc(1, 0, "more"), nullptr);
  EXPECT_EQ(TaggedHeapAlloc(0, 0, "header only"), nullptr);
  TaggedHeapFree(all);
  EXPECT_EQ(TaggedHeapAlloc(size_t{0x58000} * 32, 0, "too long"), nullptr);
  // Rounding this size up to whole units by plain addition would wrap to a tiny number and wrongly
  // succeed.
  EXPECT_EQ(TaggedHeapAlloc(SIZE_MAX, 0, "huge"), nullptr);
  EXPECT_NE(TaggedHeapAlloc(1, 0, "after"), nullptr);
}

TEST_F(TaggedHeapTest, FreeingTwiceOrAForeignPointerChangesNothing) {
  void* a = TaggedHeapAlloc(40, 0, "a");
  void* b = TaggedHeapAlloc(40, 0, "b");
  ASSERT_TRUE(a && b);
  TaggedHeapFree(a);
  // The state after the first, valid free; the calls that follow must leave it as it is.
  const auto once = Blocks();
  TaggedHeapFree(a);
  EXPECT_TRUE(SameBlocks(Blocks(), once));

  int onStack = 0;
  TaggedHeapFree(&onStack);                        // not in the arena
  TaggedHeapFree(static_cast<uint8_t*>(b) + 32);   // inside a block's data
  TaggedHeapFree(static_cast<uint8_t*>(b) + 1);    // not on a unit boundary
  TaggedHeapDelete(nullptr, "null");
  EXPECT_TRUE(SameBlocks(Blocks(), once));

  // Data that looks like a used header is still data.
  void* c = TaggedHeapAlloc(200, 0, "c");
  ASSERT_NE(c, nullptr);
  const auto withC = Blocks();
  // The copy sits on a unit boundary with the right magic and a plausible length, so looking at
  // the header alone would accept c + 96 as a block. Only knowing where real blocks start can
  // reject it.
  const uint32_t fake[3] = {kTaggedHeapUsedMagic, 2, 0};
  std::memcpy(static_cast<uint8_t*>(c) + 64, fake, sizeof fake);
  TaggedHeapFree(static_cast<uint8_t*>(c) + 96);
  EXPECT_TRUE(SameBlocks(Blocks(), withC));
  EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(c) + 64, fake, sizeof fake), 0) << "the block's data changed";
  EXPECT_EQ(TaggedHeapTagOf(b), 0);
  EXPECT_EQ(TaggedHeapTagOf(a), -1);
}

// Writes a header word the way a stray write would (the sanitizer build
// poisons headers, so the test opens them first).
void PokeHeader(void* header, uint32_t magic, uint32_t units) {
#ifdef QD_TEST_ASAN
  ASAN_UNPOISON_MEMORY_REGION(header, 8);
#endif
  // The header's first word is the magic and the second is the block's length in units.
  std::memcpy(header, &magic, 4);
  std::memcpy(static_cast<uint8_t*>(header) + 4, &units, 4);
}

TEST_F(TaggedHeapTest, ADamagedHeaderEndsEveryWalkWithoutLoopingOrLeavingTheArena) {
  struct Case {
    const char* what;
    uint32_t magic;
    uint32_t units;
  };
  // A walk steps ahead by each header's length, so a zero length would keep it in place for ever.
  // The last case starts at unit 2, so a full arena's length would end two units past the end.
  const Case cases[] = {
      {"no magic", 0, 5},
      {"free with zero length", kTaggedHeapFreeMagic, 0},
      {"used with zero length", kTaggedHeapUsedMagic, 0},
      {"free past the arena", kTaggedHeapFreeMagic, kTaggedHeapUnits},
  };
  for (const Case& c : cases) {
    // The case before left the arena damaged, so each one needs a fresh heap.
    TaggedHeapStartUp();
    void* a = TaggedHeapAlloc(32, 0, "a");
    ASSERT_NE(a, nullptr);
    // The 32 bytes of a end exactly where the next header begins.
    PokeHeader(static_cast<uint8_t*>(a) + 32, c.magic, c.units);  // the free rest
    EXPECT_EQ(TaggedHeapAlloc(64, 0, "b"), nullptr) << c.what;
    // Starts true, so the walk itself has to report the damage.
    bool intact = true;
    EXPECT_EQ(TaggedHeapBlocks(&intact).size(), 1u) << c.what;
    EXPECT_FALSE(intact) << c.what;
    TaggedHeapFree(a);  // the merge pass stops at the damage too
    EXPECT_EQ(TaggedHeapTagOf(a), -1) << c.what;
  }
}

struct Interface {
  virtual ~Interface() = default;
  virtual int Value() const = 0;
};

struct Impl : Interface {
  explicit Impl(int v, int* destroyed) : v_(v), destroyed_(destroyed) {}
  ~Impl() override { ++*destroyed_; }
  int Value() const override { return v_; }
  int v_;
  int* destroyed_;
};

// The payload makes the object need a block of several units, so one left behind by the throw
// would show in the list.
struct Throws {
  Throws() { throw std::runtime_error("no"); }
  char payload[100];
};

TEST_F(TaggedHeapTest, FactoriesConstructInThePoolAndGiveMemoryBackOnThrowAndDestroy) {
  const auto before = Blocks();
  int destroyed = 0;
  // Held by its base type, so destroying it has to reach Impl's destructor through the virtual
  // one.
  Interface* obj = TaggedHeapCreate<Impl>("Impl", 42, &destroyed);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->Value(), 42);
  EXPECT_EQ(TaggedHeapTagOf(obj), kTagObject);
  TaggedHeapDestroy(obj, "Impl");
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(SameBlocks(Blocks(), before));

  EXPECT_THROW(TaggedHeapCreate<Throws>("Throws"), std::runtime_error);
  EXPECT_TRUE(SameBlocks(Blocks(), before));

  // With the arena full, the factory reports failure by returning null, not by throwing.
  void* all = TaggedHeapAlloc(size_t{0x57FFF} * 32, 0, "all");
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(TaggedHeapCreate<Impl>("Impl", 1, &destroyed), nullptr);
}

TEST_F(TaggedHeapTest, ConcurrentUseKeepsTheArenaIntact) {
  // Each thread uses its seed, 1 to 4, as tag and fill byte and holds at most 8 blocks between
  // rounds. A tag that is no longer its own means the block was lost or handed to another thread.
  auto worker = [](int seed) {
    std::vector<void*> held;
    for (int i = 0; i < 2000; ++i) {
      size_t size = static_cast<size_t>((i * 37 + seed * 101) % 700);
      if (void* p = TaggedHeapAlloc(size, static_cast<uint8_t>(seed), "w")) {
        std::memset(p, seed, size);
        held.push_back(p);
      }
      if (held.size() > 8) {
        void* p = held[(i + seed) % held.size()];
        held.erase(held.begin() + (i + seed) % held.size());
        if (TaggedHeapTagOf(p) != seed) return false;
        TaggedHeapFree(p);
      }
    }
    for (void* p : held) TaggedHeapFree(p);
    return true;
  };
  bool ok[4] = {};
  std::vector<std::thread> threads;
  // t is captured by value because the loop changes it while threads start. Each thread writes its
  // own element of ok, which is read only after the joins.
  for (int t = 0; t < 4; ++t) threads.emplace_back([&, t] { ok[t] = worker(t + 1); });
  for (auto& th : threads) th.join();
  for (bool o : ok) EXPECT_TRUE(o);
  auto blocks = Blocks();
  // Whatever order the threads freed in, the holes must have merged back into one block.
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].units, kTaggedHeapUnits);
}

}  // namespace
