#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/game/global_string.h"
#include "game/text/sjis_text.h"
#include "qd1/gamestate/state_rig.h"
#include "support/gamestate/state_builders.h"

namespace {

using qdtest::RelocatedBlock;
using qdtest::StateTest;

// The hash as written out by hand for short names.
TEST(GlobalStringHashTest, MatchesHandComputedValues) {
  // "" -> 0.  "A" (65): 0 x 137 + 65 + 5 = 70.  "AB": 70 x 137 + 66 + 5 = 9661.
  // "\x82\xA0" (signed -126, -96): (-126 + 5) = -121 -> 4294967175;
  // x 137 - 96 + 5 wraps to 4294950628, mod 65534 = 48870.
  struct Case {
    const char* name;
    std::uint16_t hash;
  } cases[] = {{"", 0}, {"A", 70}, {"AB", 9661}, {"\x82\xA0", 48870}};
  for (const Case& c : cases) EXPECT_EQ(GlobalStringHash(c.name), c.hash) << c.name;
  // An unsigned reading of the same bytes would give another value.
  std::uint32_t h = 0;
  for (unsigned char c : std::string("\x82\xA0")) h = h * 137u + c + 5u;
  EXPECT_EQ(h % 65534u, 18660u);
}

TEST_F(StateTest, NamesInternToTheirIdsAndBack) {
  for (const std::string& n : DefaultNames()) {
    GlobalStringId id = g_pGlobalString->IdOf(n.c_str());
    EXPECT_EQ(id, GlobalStringHash(n.c_str())) << n;
    EXPECT_STREQ(g_pGlobalString->TextOf(id), n.c_str());
  }
  EXPECT_EQ(g_pGlobalString->TextOf(12345), nullptr);
}

TEST_F(StateTest, UnknownAndEmptyNamesInternAsZero) {
  EXPECT_EQ(g_pGlobalString->IdOf("$NOT_IN_TABLE"), 0);
  EXPECT_EQ(g_pGlobalString->IdOf("$NOT_IN_TABLE"), 0);
  // "" hashes to 0; with no empty text at id 0 the answer is 0 too.
  EXPECT_EQ(g_pGlobalString->IdOf(""), 0);
}

TEST_F(StateTest, ShiftJisNamesHashWithSignedBytes) {
  LoadStrings({"かぎ", "$ROOM_1"});
  const std::string sjis = texttable::Utf8ToSjis("かぎ");
  GlobalStringId id = g_pGlobalString->IdOf(sjis.c_str());
  EXPECT_EQ(id, GlobalStringHash(sjis.c_str()));
  EXPECT_STREQ(GlobalStringIds::Str(id), sjis.c_str());
}

// The comparisons and the length read the id's text byte for byte; an id
// the table lacks reads as "".
TEST_F(StateTest, IdsCompareAndMeasureTheirText) {
  LoadStrings({"$ROOM_1", "かぎ"});
  const std::string key = texttable::Utf8ToSjis("かぎ");
  const struct {
    GlobalStringId id;
    const char* text;
    bool equal;
    std::size_t length;
  } cases[] = {
      {GlobalStringIds::Set("$ROOM_1"), "$ROOM_1", true, 7},
      {GlobalStringIds::Set("$ROOM_1"), "$ROOM_", false, 7},
      {GlobalStringIds::Set("$ROOM_1"), "$ROOM_12", false, 7},
      {GlobalStringIds::Set(key.c_str()), key.c_str(), true, 4},
      {12345, "", true, 0},
      {12345, "$ROOM_1", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GlobalStringIds::Equals(c.id, c.text), c.equal);
    EXPECT_EQ(GlobalStringIds::Differs(c.id, c.text), !c.equal);
    EXPECT_EQ(GlobalStringIds::Length(c.id), c.length);
  }
}

TEST_F(StateTest, CollidingNamesAreFoundAfterTheHolder) {
  // Find two names with one hash.
  std::string a = "$C0", b;
  for (int i = 1; b.empty() && i < 200000; ++i) {
    std::string n = "$C" + std::to_string(i);
    if (GlobalStringHash(n.c_str()) == GlobalStringHash(a.c_str())) b = n;
  }
  ASSERT_FALSE(b.empty());
  globalstring::GlobalStringTable t = globalstring::AssignGlobalStrings({a, b, "$OTHER"});
  ASSERT_EQ(t.collisions.size(), 1u);
  LoadStrings({a, b, "$OTHER"});
  GlobalStringId ia = g_pGlobalString->IdOf(a.c_str()), ib = g_pGlobalString->IdOf(b.c_str());
  EXPECT_EQ(ia, GlobalStringHash(a.c_str()));
  EXPECT_NE(ib, ia);
  EXPECT_NE(ib, 0);
  EXPECT_STREQ(g_pGlobalString->TextOf(ib), b.c_str());
}

TEST_F(StateTest, DamagedTablesAreRefusedWhole) {
  const std::string good = qdtest::GlobalIniBytes({"$A", "$B"});
  RelocatedBlock block(good);
  ASSERT_NE(block.root(), nullptr);
  CGlobalString strings;
  // The array runs past the block: cut the block before its end record.
  const char* root = static_cast<const char*>(block.root());
  EXPECT_FALSE(strings.LoadTable(root, block.begin(), root + sizeof(GlobalStringRecord) + 4));
  EXPECT_EQ(strings.size(), 0u);
  // A text that does not end inside the block.
  GlobalStringRecord first;
  std::memcpy(&first, root, sizeof first);
  const char* text = first.text.get();
  EXPECT_FALSE(strings.LoadTable(root, block.begin(), text + 1));
  // The whole block is fine.
  EXPECT_TRUE(strings.LoadTable(root, block.begin(), block.end()));
  EXPECT_EQ(strings.size(), 2u);
}

}  // namespace

namespace {

TEST_F(StateTest, IdsThatDoNotFitSixteenBitsAreNeverAnswered) {
  // The lookup of "$B" starts at the holder of its hash ("$A") and scans on
  // to an element "$B" with a 32-bit id whose low half names "$C".
  const std::uint32_t hashC = GlobalStringHash("$C");
  globalstring::GlobalStringTable t;
  t.records = {{"$A", GlobalStringHash("$B")}, {"$B", 0x10000u + hashC}, {"$C", hashC}};
  RelocatedBlock block(globalstring::WriteGlobalStringTable(t));
  CGlobalString strings;
  ASSERT_TRUE(strings.LoadTable(block.root(), block.begin(), block.end()));
  EXPECT_EQ(strings.IdOf("$B"), 0) << "the cut id would name \"$C\"";
  EXPECT_STREQ(strings.TextOf(strings.IdOf("$C")), "$C");
}

}  // namespace
