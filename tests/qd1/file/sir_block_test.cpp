/*
 * Pins down how RelocateSirBlock turns the offsets stored in a SIR block into addresses, with
 * SirRelocatedSize giving the room that takes. A block ends in a list of distances between its
 * offset fields; relocation follows the list, adds the block address to the fields it names and
 * returns the root record. SIR1 blocks are patched in place and keep 32-bit fields, while SIR0
 * blocks widen those fields to 64 bits and push the data behind them along. Hand-made bytes and
 * SirWriter output are tried, mostly inside a guarded PoolBlock, and refused blocks are compared
 * with their earlier contents.
 */
#include "framework/file/sir_block.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/file/sir_ptr.h"
#include "ruz/tagged_heap.h"
#include "sir/sir_writer.h"
#include "texttable/sjis.h"

namespace {

using sirtool::SirFormat;
using sirtool::SirWriter;

// Writes words lowest byte first, so 16 becomes 10 00 00 00. The lists appended to the result give
// an explicit length, since a string built from a bare literal would stop at the first zero byte.
std::string Bytes(std::initializer_list<uint32_t> words) {
  std::string s;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(w >> (8 * i));
  }
  return s;
}

// Loads the four letters in host byte order; on a little-endian machine Bytes then puts them back
// in reading order.
uint32_t Magic(const char* m) {
  uint32_t v;
  std::memcpy(&v, m, 4);
  return v;
}

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Widened fields can start at offsets such as 4 or 20, which are not multiples of eight, so the
// value is copied out and not read through a cast pointer.
uint64_t U64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// A block copied into the tagged pool (below 4 GiB) with `capacity` bytes of
// room and a guard run behind it that relocation must never touch.
class PoolBlock {
 public:
  static constexpr size_t kGuard = 64;

  // capacity must be at least bytes.size(), as the whole block is copied in. Room between the two
  // keeps the 0xCC fill, so comparing Contents shows stray writes there as well.
  PoolBlock(const std::string& bytes, size_t capacity) : size_(bytes.size()), capacity_(capacity) {
    mem_ = static_cast<uint8_t*>(TaggedHeapAlloc(capacity + kGuard, kTagFile, "block"));
    std::memset(mem_, 0xCC, capacity + kGuard);
    std::memcpy(mem_, bytes.data(), bytes.size());
  }
  ~PoolBlock() { TaggedHeapFree(mem_); }

  uint8_t* data() { return mem_; }
  uintptr_t addr() const { return reinterpret_cast<uintptr_t>(mem_); }
  // A root returned from here points into mem_, so it is good only while this object lives.
  void* Relocate() { return RelocateSirBlock(mem_, size_, capacity_); }
  std::string Contents() const { return std::string(reinterpret_cast<char*>(mem_), capacity_ + kGuard); }
  bool GuardIntact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (mem_[capacity_ + i] != 0xCC) return false;
    }
    return true;
  }

 private:
  uint8_t* mem_;
  size_t size_;
  size_t capacity_;
};

class SirBlockTest : public ::testing::Test {
 protected:
  // The heap has to be up before a PoolBlock allocates from it.
  void SetUp() override { TaggedHeapStartUp(); }
};

TEST_F(SirBlockTest, InPlaceBlockAddsItsAddressToTheListedFields) {
  // Fields at 4 (root) and 12 (list offset): list 0x04, 0x08, 0x00.
  std::string b = Bytes({Magic("SIR1"), 16, 0x55, 20, 0x11223344}) + std::string("\x04\x08\x00", 3);
  PoolBlock block(b, b.size());
  void* root = block.Relocate();
  const uint8_t* p = block.data();
  EXPECT_EQ(std::memcmp(p, "SIRO", 4), 0);
  EXPECT_EQ(U32(p + 4), block.addr() + 16);
  EXPECT_EQ(U32(p + 8), 0x55u);
  // The list offset is itself a listed field in this block and turns from 20 into an address, so
  // the list must be found before this word is overwritten.
  EXPECT_EQ(U32(p + 12), block.addr() + 20);
  EXPECT_EQ(U32(p + 16), 0x11223344u);
  EXPECT_EQ(root, p + 16);
  EXPECT_TRUE(block.GuardIntact());
}

TEST_F(SirBlockTest, ExpandingBlockWidensTheListedFieldsAndShiftsTheirTargets) {
  // Fields at 4 and 16 hold 24 and 32; the list sits at 36.
  std::string b = Bytes({Magic("SIR0"), 24, 36, 0xAAAAAAAA, 32, 0x20, 0x24, 0x28, 0x2C}) +
                  std::string("\x04\x0C\x00", 3);
  // The 36 bytes before the list plus four more for each of the two fields make 44; the list
  // itself is not counted.
  ASSERT_EQ(SirRelocatedSize(b.data(), b.size()), 44u);
  PoolBlock block(b, 44);
  void* root = block.Relocate();
  const uint8_t* p = block.data();
  EXPECT_EQ(std::memcmp(p, "SIRO", 4), 0);
  EXPECT_EQ(U64(p + 4), block.addr() + 32);  // 24 + 2 x 4, high half 0
  // The list offset is not listed in this block: it moves from 8 to 12 behind the widened root
  // field but keeps its value.
  EXPECT_EQ(U32(p + 12), 36u);
  EXPECT_EQ(U32(p + 16), 0xAAAAAAAAu);
  EXPECT_EQ(U64(p + 20), block.addr() + 40);  // 32 + 2 x 4
  EXPECT_EQ(U32(p + 28), 0x20u);
  EXPECT_EQ(U32(p + 32), 0x24u);  // the root record moved to 32
  EXPECT_EQ(U32(p + 36), 0x28u);
  EXPECT_EQ(U32(p + 40), 0x2Cu);
  EXPECT_EQ(root, p + 32);
  EXPECT_TRUE(block.GuardIntact());
}

TEST_F(SirBlockTest, TwoByteListNumberMovesTheCursorBy128) {
  std::string b = Bytes({Magic("SIR1"), 16, 0, 140});
  b.resize(140, '\0');
  std::memcpy(&b[132], Bytes({100}).data(), 4);
  b += std::string("\x04\x81\x00\x00", 4);  // 4, then 128 -> field at 132
  // The high bit of 0x81 says that another byte follows and its low bits give 1, so 81 00 is 1 x
  // 128 + 0, and its zero byte does not end the list.
  PoolBlock block(b, b.size());
  ASSERT_NE(block.Relocate(), nullptr);
  EXPECT_EQ(U32(block.data() + 132), block.addr() + 100);
  EXPECT_EQ(U32(block.data() + 12), 140u);  // not listed
}

TEST_F(SirBlockTest, OtherAndProcessedBlocksAreReturnedUnchanged) {
  const std::string cases[] = {
      Bytes({Magic("SIRO"), 16, 20, 20}) + std::string("\x04\x08\x00", 3),
      Bytes({Magic("SIR2"), 16, 20, 20}) + std::string("\x04\x08\x00", 3),
      "plain text",
      "SIR",
  };
  // A block already marked SIRO passes through, so a second relocation does not add the address
  // again. Such input reports its own size, unlike a damaged block, which reports 0.
  for (const std::string& b : cases) {
    PoolBlock block(b, b.size());
    const std::string before = block.Contents();
    EXPECT_EQ(block.Relocate(), block.data()) << b;
    EXPECT_EQ(block.Contents(), before) << b;
    EXPECT_EQ(SirRelocatedSize(b.data(), b.size()), b.size());
  }
}

// A record table as the writer lays it out, read back through SirPtr.
template <size_t W>
struct Item {
  // With W 4 a record is 16 bytes, as written. With W 8 both pointers grow and it is 24, which
  // matches the block only if SirPtr needs no more than 4-byte alignment.
  uint32_t id;
  SirPtr<const char, W> name;
  SirPtr<Item, W> next;
  int16_t x, y;
};

template <size_t W>
struct Table {
  uint32_t count;
  SirPtr<Item<W>, W> first;
  SirPtr<Item<W>, W> items;  // array, ends with a record whose name is null
};

std::string WriteTable(SirFormat format, bool padded) {
  // The writes below must follow the field order of Table and Item. Labels are made up front
  // because pointers refer to records and strings written later.
  SirWriter w;
  auto table = w.Here();
  auto first = w.NewLabel();
  auto second = w.NewLabel();
  auto end = w.NewLabel();
  auto name1 = w.NewLabel();
  auto name2 = w.NewLabel();
  w.U32(2);
  w.Ptr(first);
  w.Ptr(first);
  w.Bind(first);
  w.U32(10);
  w.Ptr(name1);
  w.Ptr(second);
  // Stored as 0xFFFB and read back as -5 through the signed x.
  w.U16(static_cast<uint16_t>(-5));
  w.U16(7);
  w.Bind(second);
  w.U32(20);
  w.Ptr(name2);
  // CheckTable expects null here after relocation, so this field must not come back with the block
  // address added.
  w.Null();  // end of the chain
  w.U16(1);
  w.U16(2);
  w.Bind(end);
  w.U32(0);
  w.Null();  // the terminator record
  w.Null();
  w.U32(0);
  w.Bind(name1);
  w.Str("key");
  w.Bind(name2);
  w.Str(texttable::Utf8ToSjis("鍵ソ"));
  w.Root(table);
  return w.Finish(format, padded);
}

template <size_t W>
void CheckTable(const Table<W>* t) {
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, 2u);
  const Item<W>* a = t->first.get();
  ASSERT_EQ(a, t->items.get());
  EXPECT_EQ(a->id, 10u);
  EXPECT_STREQ(a->name.get(), "key");
  EXPECT_EQ(a->x, -5);
  EXPECT_EQ(a->y, 7);
  const Item<W>* b = a->next.get();
  // The second record of the chain must also be the next array element, which holds only if the
  // size of Item matches the relocated record.
  ASSERT_EQ(b, a + 1);
  EXPECT_EQ(b->id, 20u);
  EXPECT_EQ(texttable::SjisToUtf8(b->name.get()), "鍵ソ");
  EXPECT_FALSE(b->next);
  EXPECT_EQ(b->next.get(), nullptr);
  EXPECT_FALSE(a[2].name);  // the terminator record stays null
}

TEST_F(SirBlockTest, WriterBlocksRoundTripInBothFormats) {
  {
    const std::string b = WriteTable(SirFormat::kSir0, true);
    EXPECT_EQ(SirRelocatedSize(b.data(), b.size()), b.size());  // padded to fit
    PoolBlock block(b, b.size());
    // The pointer width has to match the format: 8 after SIR0, 4 after SIR1.
    CheckTable(static_cast<const Table<8>*>(block.Relocate()));
    EXPECT_TRUE(block.GuardIntact());
  }
  {
    const std::string b = WriteTable(SirFormat::kSir1, true);
    PoolBlock block(b, b.size());
    CheckTable(static_cast<const Table<4>*>(block.Relocate()));
    EXPECT_TRUE(block.GuardIntact());
  }
}

TEST_F(SirBlockTest, UnpaddedExpandingBlockNeedsItsExpandedSize) {
  const std::string b = WriteTable(SirFormat::kSir0, false);
  const size_t need = SirRelocatedSize(b.data(), b.size());
  ASSERT_GT(need, b.size());
  {
    // One byte short of enough. The assertion above keeps need - 1 at b.size() or more, so the
    // copy into PoolBlock still fits.
    PoolBlock small(b, need - 1);
    const std::string before = small.Contents();
    EXPECT_EQ(small.Relocate(), nullptr);
    EXPECT_EQ(small.Contents(), before);
  }
  PoolBlock block(b, need);
  CheckTable(static_cast<const Table<8>*>(block.Relocate()));
  EXPECT_TRUE(block.GuardIntact());
}

TEST_F(SirBlockTest, InPlaceBlockAboveFourGiBIsRefused) {
  const std::string b = WriteTable(SirFormat::kSir1, true);
  void* high = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(high, MAP_FAILED);
  // With an address that fits in 32 bits, the refusal below would not be put to the test.
  ASSERT_GT(reinterpret_cast<uintptr_t>(high), uintptr_t{0xFFFFFFFF});
  std::memcpy(high, b.data(), b.size());
  EXPECT_EQ(RelocateSirBlock(high, b.size(), b.size()), nullptr);
  EXPECT_EQ(std::memcmp(high, b.data(), b.size()), 0);
  munmap(high, 4096);
}

// Damaged blocks: each is refused and its buffer left exactly as it was.
TEST_F(SirBlockTest, DamagedBlocksAreRefusedWithoutWriting) {
  const std::string good1 = Bytes({Magic("SIR1"), 16, 0, 24, 16, 0}) + std::string("\x04\x0C\x00\x00", 4);
  const std::string good0 = Bytes({Magic("SIR0"), 16, 24, 0, 16, 0}) + std::string("\x04\x0C\x00\x00", 4);
  // Works on a copy, so the good blocks stay intact; a patch that runs past the end extends the
  // copy.
  auto with = [](std::string s, size_t at, std::string bytes) {
    if (s.size() < at + bytes.size()) s.resize(at + bytes.size(), '\0');
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // In the replaced lists, 04 11 reaches 4 + 17 = 21, whose four bytes cross the list start at 24,
  // and 04 02 reaches 6, inside the field at 4. 9F FF FF FF 7F carries 5 + 4 x 7 = 33 bits, one
  // too many. 0C 04 names 12 and 16 but leaves out the root field at 4.
  const Case cases[] = {
      {"header cut short", good1.substr(0, 14)},
      {"expanding header cut short", good0.substr(0, 10)},
      {"list offset past the end", with(good1, 12, Bytes({200}))},
      {"list offset inside the header", with(good1, 12, Bytes({8}))},
      {"list offset at the end", with(good1, 12, Bytes({static_cast<uint32_t>(good1.size())}))},
      {"list without terminator", good1.substr(0, 26)},
      {"number with no last byte", with(good1, 24, "\x84\x8C\x80\x80")},
      {"number wider than 32 bits", with(good1, 24, std::string("\x04\x9F\xFF\xFF\xFF\x7F\x00", 7))},
      {"field inside the magic", with(good1, 24, std::string("\x02\x00", 2))},
      {"field running into the list", with(good1, 24, std::string("\x04\x11\x00", 3))},
      {"fields overlapping", with(good1, 24, std::string("\x04\x02\x00", 3))},
      {"root not listed", with(good1, 24, std::string("\x0C\x04\x00", 3))},
      {"empty list", with(good1, 24, std::string("\x00", 1))},
      {"stored offset past the list", with(good1, 16, Bytes({25}))},
      {"expanding: stored offset past the list", with(good0, 4, Bytes({0x7FFFFFFF}))},
      {"expanding: field running into the list", with(good0, 24, std::string("\x04\x11\x00", 3))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SirRelocatedSize(c.bytes.data(), c.bytes.size()), 0u) << c.what;
    // Sixteen spare bytes more than cover the eight that good0 grows by, so a refusal cannot come
    // from lack of room.
    PoolBlock block(c.bytes, c.bytes.size() + 16);
    const std::string before = block.Contents();
    EXPECT_EQ(block.Relocate(), nullptr) << c.what;
    EXPECT_EQ(block.Contents(), before) << c.what;
  }
  // The undamaged originals do relocate.
  for (const std::string& b : {good1, good0}) {
    PoolBlock block(b, b.size() + 16);
    // good1 keeps its root at 16. In good0 one widened field, the one at 4, lies before the root,
    // which moves to 20.
    EXPECT_EQ(block.Relocate(), block.data() + 16 + (b == good0 ? 4 : 0));
  }
}

TEST_F(SirBlockTest, VariableLengthNumbersEncodeMostSignificantGroupFirst) {
  struct Case {
    uint32_t value;
    std::string bytes;
  };
  // Seven bits go into each byte: 300 is 2 x 128 + 44, giving 82 2C. The largest value needs five
  // bytes, with only four bits used in the first.
  const Case cases[] = {
      {1, "\x01"},
      {127, "\x7F"},
      {128, std::string("\x81\x00", 2)},
      {300, "\x82\x2C"},
      {0xFFFFFFFF, "\x8F\xFF\xFF\xFF\x7F"},
  };
  for (const Case& c : cases) EXPECT_EQ(sirtool::EncodeSirNumber(c.value), c.bytes) << c.value;

  // Distances of every width relocate the fields they reach.
  SirWriter w;
  auto target = w.Here();
  w.U32(0xDEADBEEF);
  std::vector<uint32_t> at;
  // Neighbouring pointers lie gap + 4 bytes apart, so the distances 104, 20004 and 3000004 take
  // one, three and four list bytes.
  for (uint32_t gap : {0u, 100u, 20000u, 3000000u}) {
    w.Zero(gap);
    at.push_back(w.Size());
    w.Ptr(target);
  }
  w.Root(target);
  const std::string b = w.Finish(SirFormat::kSir1);
  PoolBlock block(b, b.size());
  ASSERT_NE(block.Relocate(), nullptr);
  // The target is the first thing written after the 16-byte header, so the pointers all end up at
  // block + 16.
  for (uint32_t m : at) EXPECT_EQ(U32(block.data() + m), block.addr() + 16) << m;
}

}  // namespace
