// The timeline player's pad cursor: the choice of the next picture by warp
// entries and by the geometric search, the per-scene target changes, and the
// key-warp table read from writer-made and damaged files.
#include "dorvane/flash_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/input/pad.h"
#include "qd1/src/framework/archive/Archive.h"
#include "ruz/tagged_heap.h"
#include "sir/keywarp_writer.h"
#include "support/archive/archive_fixture.h"
#include "support/gamestate/state_builders.h"

namespace {

using Candidates = std::vector<FlashCursorCandidate>;
using sirtool::KeyWarpEntrySource;
using sirtool::KeyWarpSceneSource;

// A squared distance near 2^31 is about 2^62, and the search's factor of four lifts it to about
// 2^64, past a signed 64-bit integer.
constexpr std::int32_t kMaxI32 = INT32_MAX;
constexpr std::int32_t kMinI32 = INT32_MIN;

// One call of ChooseFlashCursor: `p` is where the pointer stands, and `expected` is an index into
// `candidates`, or -1 when there is no picture to go to. Inserting a candidate therefore shifts
// the expected numbers behind it.
struct CursorCase {
  const char* name;
  const char* scene;
  Candidates candidates;
  FlashCursorPoint p;
  int direction;
  int expected;
};

// A target scores the square of its distance along the pressed direction plus four times the
// square across it, and the lowest score wins. The 60 degree limit compares four times the squared
// forward distance with the squared distance: (50, 86) passes with 10000 against 9896, (50, 90)
// fails with 10000 against 10600.
TEST(FlashCursorTest, GeometricSearchPicksTheNearestInTheDirection) {
  // In the "~A51_final" rows for up, both targets lie 40 pixels to the side, so equal weights
  // would tie and give the first. The heavier weight falls on the step toward x 550, so the outer
  // picture wins: from 600, the one at 640 beats the one at 560. For right the factor stays four:
  // 100^2 + 4 x 50^2 = 20000 loses to 135^2 = 18225, while a factor of two would give 15000 and
  // turn the result.
  const CursorCase cases[] = {
      {"straight ahead beats a cross offset", "~Any", {{"a", 200, 130}, {"b", 200, 100}}, {100, 100}, kFlashRight, 1},
      // 75^2 = 5625 beats 50^2 + 4 x 30^2 = 6100 although the second lies nearer.
      {"cross axis weighs four times", "~Any", {{"near", 150, 130}, {"ahead", 175, 100}}, {100, 100}, kFlashRight, 1},
      {"vertical weighs dx four times", "~Any", {{"side", 130, 150}, {"below", 100, 175}}, {100, 100}, kFlashDown, 1},
      {"just inside 60 degrees", "~Any", {{"a", 150, 186}}, {100, 100}, kFlashRight, 0},
      {"just outside 60 degrees", "~Any", {{"a", 150, 190}}, {100, 100}, kFlashRight, -1},
      {"behind", "~Any", {{"a", 50, 100}}, {100, 100}, kFlashRight, -1},
      {"three pixels is no move", "~Any", {{"a", 103, 100}}, {100, 100}, kFlashRight, -1},
      {"four pixels is", "~Any", {{"a", 104, 100}}, {100, 100}, kFlashRight, 0},
      {"target y 544 is taken", "~Any", {{"a", 100, 544}}, {100, 400}, kFlashDown, 0},
      {"target y 545 is not", "~Any", {{"a", 100, 545}}, {100, 400}, kFlashDown, -1},
      {"left", "~Any", {{"a", 300, 100}, {"b", 40, 90}}, {100, 100}, kFlashLeft, 1},
      {"up", "~Any", {{"a", 100, 300}, {"b", 90, 40}}, {100, 100}, kFlashUp, 1},
      {"equal scores: the first", "~Any", {{"a", 200, 90}, {"b", 200, 110}}, {100, 100}, kFlashRight, 0},
      {"no direction", "~Any", {{"a", 200, 100}}, {100, 100}, kFlashNoDirection, -1},
      {"no candidates", "~Any", {}, {100, 100}, kFlashRight, -1},
      // Far targets: the weighted score passes 2^63 (a wrapped one would
      // make the far picture win), and so does four times the squared dot
      // product (a wrapped one would refuse the far picture).
      {"far score does not wrap", "~Any", {{"far", 1500000000, -1400000000}, {"near", 100, 0}}, {0, 0},
       kFlashRight, 1},
      {"far direction test does not wrap", "~Any", {{"far", kMaxI32, kMinI32 / 2}}, {-32768, 0}, kFlashRight, 0},
      {"far target outside the cone", "~Any", {{"far", kMaxI32 / 2, kMinI32}}, {0, 0}, kFlashRight, -1},
      // "~A51_final", up and down: the side of the screen's middle (550)
      // the pointer is on decides whether a step toward it weighs dx twice.
      {"final, right half, toward the middle weighs twice", "~A51_final", {{"in", 560, 50}, {"out", 640, 50}},
       {600, 200}, kFlashUp, 1},
      {"final, left half", "~A51_final", {{"out", 460, 50}, {"in", 540, 50}}, {500, 200}, kFlashUp, 0},
      {"final, x 550 is the left half", "~A51_final", {{"right", 590, 50}, {"left", 510, 50}}, {550, 200},
       kFlashUp, 1},
      {"other scenes weigh both sides alike", "~A51_other", {{"in", 560, 50}, {"out", 640, 50}}, {600, 200},
       kFlashUp, 0},
      {"final, left and right keep four", "~A51_final", {{"a", 700, 150}, {"b", 735, 100}}, {600, 100},
       kFlashRight, 1},
  };
  for (const CursorCase& c : cases) {
    EXPECT_EQ(ChooseFlashCursor(c.candidates, c.p, c.direction, c.scene, {}), c.expected) << c.name;
  }
}

// The current picture is the candidate whose target the pointer stands on. Its warp entry is asked
// first, and the search answers when that entry has no usable neighbour.
TEST(FlashCursorTest, WarpEntriesLeadAndFallBackToTheSearch) {
  // Short names as the scene's pictures carry them; "gate" leaves the search.
  const Candidates candidates = {
      {"a", 100, 100},   {"near", 200, 100}, {"far", 400, 100}, {"low", 100, 300},  {"deep", 400, 600},
      {"far", 400, 200}, {"gate", 150, 100}, {"west", 20, 100},  {"twin", 600, 400}, {"twin", 600, 500},
  };
  // Neighbours stand in the order left, right, up, down. The second "a" would send right to
  // "near", index 1, where 5 is expected. "near" and "low" have entries too and stay in the
  // search; what takes "gate" out is "x" as its left neighbour.
  const std::vector<FlashWarpEntry> warp = {
      {"a", {"nowhere", "far", "-", "deep"}},
      {"a", {"west", "near", "low", "low"}},  // only the first entry of a name counts
      {"near", {nullptr, "-", "twin", nullptr}},
      {"gate", {"x", nullptr, nullptr, nullptr}},
      {"low", {nullptr, "twin", nullptr, nullptr}},
  };
  // A named neighbour is not bound by the pressed direction: up from "near" leads to "twin" at
  // (600, 500), which lies below. The limit of y 544 still holds, so "deep" at 600 is passed over
  // and the search takes "low", index 3.
  const CursorCase cases[] = {
      {"neighbour by name, the last of that name", "~S", candidates, {100, 100}, kFlashRight, 5},
      {"unknown neighbour: the search", "~S", candidates, {100, 100}, kFlashLeft, 7},
      {"neighbour below 544: the search", "~S", candidates, {100, 100}, kFlashDown, 3},
      {"'-': the search", "~S", candidates, {200, 100}, kFlashRight, 2},
      {"no neighbour: the search", "~S", candidates, {200, 100}, kFlashDown, 3},
      {"'-' up and nothing above", "~S", candidates, {100, 100}, kFlashUp, -1},
      {"a neighbour anywhere on screen", "~S", candidates, {100, 300}, kFlashRight, 9},
      {"warp to a neighbour in the other direction", "~S", candidates, {200, 100}, kFlashUp, 9},
      // Off every target there is no current picture: only the search, which
      // skips "gate" (left neighbour "x").
      {"between pictures", "~S", candidates, {110, 100}, kFlashRight, 1},
  };
  for (const CursorCase& c : cases) {
    EXPECT_EQ(ChooseFlashCursor(c.candidates, c.p, c.direction, c.scene, warp), c.expected) << c.name;
  }
  // The same kind of press reaches "gate" once the list is empty: the exclusion comes from the
  // warp entry, not from the picture's name.
  EXPECT_EQ(ChooseFlashCursor({{"a", 100, 100}, {"gate", 150, 100}}, {100, 100}, kFlashRight, "~S", {}), 1)
      << "without warp entries nothing is excluded";
}

// The point starts at (100, 100), so a row reads as a shift: "arrowl" ends 48 to the left,
// "icon_keyboard_0" 60 down. Scene and short name must match in full, which is why
// "~C32_brainWaves" and "icon_keyboard_10" stand among the unchanged rows.
TEST(FlashCursorTest, TargetChangesBySceneAndShortName) {
  struct Case {
    const char* scene;
    const char* name;
    std::int32_t x, y;
  };
  const Case cases[] = {
      {"~C32_brainWaves2", "arrowl", 52, 100},
      {"~C32_brainWaves2", "arrowr", 148, 100},
      {"~B31_gear", "icon_cangeplate_ul", 72, 80},
      {"~B31_gear", "icon_cangeplate_ur", 128, 80},
      {"~B31_gear", "icon_cangeplate_lr", 100, 124},
      {"~A21_tarkVelo", "icon_cangeplate_lr", 100, 124},
      {"~A21_tarkVelo", "t_chest", 90, 100},
      {"~A21_tarkVelo", "v_chest", 90, 100},
      {"~B11_piano", "icon_keyboard_0", 100, 160},
      {"~B11_piano", "icon_keyboard_7", 100, 160},
      // Unchanged: other keys, other scenes, other pictures.
      {"~B11_piano", "icon_keyboard_8", 100, 100},
      {"~B11_piano", "icon_keyboard_10", 100, 100},
      {"~B11_piano", "icon_keyboard_", 100, 100},
      {"~B31_gear", "t_chest", 100, 100},
      {"~A21_tarkVelo", "icon_cangeplate_ul", 100, 100},
      {"~C32_brainWaves", "arrowl", 100, 100},
      {"~C32_brainWaves2", "arrow", 100, 100},
  };
  for (const Case& c : cases) {
    std::int32_t x = 100, y = 100;
    ApplyFlashTargetChange(c.scene, c.name, x, y);
    EXPECT_EQ(x, c.x) << c.scene << " " << c.name;
    EXPECT_EQ(y, c.y) << c.scene << " " << c.name;
  }
  EXPECT_FALSE(FlashCursorUsesPolygon("~B11_piano"));
  EXPECT_TRUE(FlashCursorUsesPolygon("~B11_piano2"));
}

// Alpha 0 rules a picture out except in "~calculator", and alpha 1 is already enough. "~Any"
// accepts a picture with the top flag set; "~A11_trickingPicture" needs the flag clear and alpha
// above 0.
TEST(FlashCursorTest, CandidatesNeedAlphaAndInSomeScenesNoTopFlag) {
  struct Case {
    const char* scene;
    std::int32_t alpha, topFlag;
    bool allowed;
  };
  const Case cases[] = {
      {"~Any", 100, 0, true},         {"~Any", 0, 0, false},
      {"~Any", 1, 1, true},           {"~calculator", 0, 0, true},
      {"~B32_lockingDevice1", 100, 1, false}, {"~B32_lockingDevice2", 100, 1, false},
      {"~B12_baccarat", 100, 1, false},       {"~B12_exitLockingDevice1", 100, 1, false},
      {"~B12_exitLockingDevice2", 100, 1, false}, {"~A11_trickingPicture", 100, 1, false},
      {"~A11_trickingPicture", 100, 0, true},     {"~A11_trickingPicture", 0, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FlashCursorAllowed(c.scene, c.alpha, c.topFlag), c.allowed)
        << c.scene << " alpha " << c.alpha << " top " << c.topFlag;
  }
}

// Buttons triggered together give one direction, and a vertical press overrides a horizontal one:
// down with left gives down. The left stick's bit does not count as a direction.
TEST(FlashCursorTest, DirectionFromTriggeredButtonsTheLastOfTheOrderWins) {
  struct Case {
    std::uint32_t triggered;
    int direction;
  };
  const Case cases[] = {
      {0, kFlashNoDirection},
      {kPadA | kPadB | kPadLeftStickLeft, kFlashNoDirection},
      {kPadLeft, kFlashLeft},
      {kPadRight, kFlashRight},
      {kPadUp, kFlashUp},
      {kPadDown, kFlashDown},
      {kPadLeft | kPadRight, kFlashRight},
      {kPadDown | kPadLeft, kFlashDown},
      {kPadUp | kPadRight | kPadLeft, kFlashUp},
  };
  for (const Case& c : cases) EXPECT_EQ(FlashCursorDirection(c.triggered), c.direction) << c.triggered;
}

// A relocated key-warp block in the pool and the table over it.
struct WarpBlock : qdtest::RelocatedBlock {
  // The comma expression starts the heap before the base class is constructed; a call in the
  // constructor's body would come too late, after the block was placed in the pool.
  explicit WarpBlock(const std::string& bytes) : RelocatedBlock((TaggedHeapStartUp(), bytes)) {}
  bool Attach(FlashKeyWarp& warp) const { return warp.Attach(root(), begin(), end()); }
};

const std::vector<KeyWarpSceneSource>& SampleWarp() {
  // The second "~B31_gear" shows that a lookup stops at the first match, and "~A51_final" behind
  // "~Empty" that a scene without entries does not end the list.
  static const std::vector<KeyWarpSceneSource> scenes = {
      {"~B31_gear", {{"icon_a", {"", "icon_b", "-", ""}}, {"icon_b", {"icon_a", "", "", "x"}}}},
      {"~Empty", {}},
      {"~B31_gear", {{"shadowed", {"", "", "", ""}}}},
      {"~A51_final", {{"\"quoted\\", {"", "", "", "back"}}}},
  };
  return scenes;
}

TEST(FlashKeyWarpTest, FindsTheEntriesOfTheFirstSceneOfAName) {
  WarpBlock block(sirtool::WriteKeyWarp(SampleWarp()));
  ASSERT_NE(block.root(), nullptr);
  // Keep the number in step with SampleWarp, which holds four scenes and four entries. A negative
  // answer would mean a damaged table.
  EXPECT_EQ(CheckFlashKeyWarp(block.root(), block.begin(), block.end()), 4);
  FlashKeyWarp warp;
  ASSERT_TRUE(block.Attach(warp));
  std::vector<FlashWarpEntry> gear = warp.Find("~B31_gear");
  ASSERT_EQ(gear.size(), 2u);
  EXPECT_STREQ(gear[0].name, "icon_a");
  // A side without a neighbour is read as a null pointer, while "-" stays text; ChooseFlashCursor
  // falls back to the search for both.
  EXPECT_EQ(gear[0].neighbour[kFlashLeft], nullptr);
  EXPECT_STREQ(gear[0].neighbour[kFlashRight], "icon_b");
  EXPECT_STREQ(gear[0].neighbour[kFlashUp], "-");
  EXPECT_EQ(gear[0].neighbour[kFlashDown], nullptr);
  EXPECT_STREQ(gear[1].name, "icon_b");
  EXPECT_STREQ(gear[1].neighbour[kFlashLeft], "icon_a");
  EXPECT_STREQ(gear[1].neighbour[kFlashDown], "x");
  const std::vector<FlashWarpEntry> last = warp.Find("~A51_final");
  ASSERT_EQ(last.size(), 1u);
  EXPECT_STREQ(last[0].name, "\"quoted\\");
  EXPECT_STREQ(last[0].neighbour[kFlashDown], "back");
  EXPECT_TRUE(warp.Find("~Empty").empty());
  EXPECT_TRUE(warp.Find("B31_gear").empty()) << "the name keeps its '~'";
  EXPECT_TRUE(warp.Find("~B31_gea").empty());
  EXPECT_TRUE(warp.Find(nullptr).empty());

  // The entries drive the cursor as read.
  const Candidates candidates = {{"icon_a", 100, 100}, {"icon_b", 500, 300}, {"other", 200, 100}};
  // The entry sends the pointer to "icon_b" although its score, 400^2 + 4 x 200^2 = 320000, is far
  // worse than the 100^2 = 10000 of "other". Without entries the search takes "other".
  EXPECT_EQ(ChooseFlashCursor(candidates, {100, 100}, kFlashRight, "~B31_gear", gear), 1);
  EXPECT_EQ(ChooseFlashCursor(candidates, {100, 100}, kFlashRight, "~B31_gear", {}), 2);
}

// Damage is found when the table is attached, not at a lookup: the check answers a negative
// number, Attach refuses, and Find then gives an empty list, with which the cursor works by the
// search.
TEST(FlashKeyWarpTest, DamagedTablesGiveNoWarpEntries) {
  struct Case {
    const char* name;
    const char* source;
  };
  const Case cases[] = {
      {"scene list unterminated", "root s\ns:\nptr n\nnull\nn:\nstr \"~S\"\n"},
      {"warp list unterminated", "root s\ns:\nptr n\nptr w\nnull\nnull\nw:\nptr e\nnull\nnull\nnull\nnull\n"
                                 "n:\nstr \"~S\"\ne:\nstr \"a\"\n"},
      {"warp list cut inside an entry", "root s\ns:\nptr n\nptr w\nnull\nnull\nn:\nstr \"~S\"\nw:\nptr n\n"},
      {"scene record cut", "root s\ns:\nptr s\n"},
  };
  for (const Case& c : cases) {
    WarpBlock block(sirtool::AssembleSirBlock(c.source, sirtool::SirFormat::kSir0, false));
    ASSERT_NE(block.root(), nullptr) << c.name;
    EXPECT_LT(CheckFlashKeyWarp(block.root(), block.begin(), block.end()), 0) << c.name;
    FlashKeyWarp warp;
    EXPECT_FALSE(block.Attach(warp)) << c.name;
    EXPECT_TRUE(warp.Find("~S").empty()) << c.name;
  }

  // References the writers cannot make: a scene name, a warp list, an entry's
  // name and a neighbour pointing past the block.
  const std::vector<KeyWarpSceneSource> one = {{"~S", {{"a", {"b", "c", "d", "e"}}}}};
  struct Reference {
    const char* name;
    std::size_t at;  // offset from the root; the warp list lies right after the two scene records
  };
  // A scene record is two 8-byte references, name and warp list, so the scene and the terminating
  // record fill 32 bytes. The entry follows with its name at 32, left at 40, right at 48 and up at
  // 56. A change of either layout moves these offsets.
  const Reference references[] = {{"scene name", 0}, {"warp list", 8}, {"entry name", 32}, {"neighbour", 56}};
  for (const Reference& r : references) {
    WarpBlock block(sirtool::WriteKeyWarp(one));
    FlashKeyWarp warp;
    // The table is attached while still intact, so the refusal after the damage must also drop the
    // entries found before.
    ASSERT_TRUE(block.Attach(warp)) << r.name;
    ASSERT_EQ(warp.Find("~S").size(), 1u);
    block.PointPastEnd(r.at, 16);
    EXPECT_FALSE(block.Attach(warp)) << r.name;
    EXPECT_TRUE(warp.Find("~S").empty()) << r.name;
  }
}

class FlashKeyWarpFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The cut file is a well-formed block whose scene list lacks its end; the bytes file has
    // little more than the format's signature. They fail at different stages of loading.
    const std::vector<ArchiveWriterEntry> entries = {
        {"etc/keywarp.dat", sirtool::WriteKeyWarp(SampleWarp())},
        {"etc/keywarp_cut.dat", sirtool::AssembleSirBlock("root s\ns:\nptr n\nnull\nn:\nstr \"~S\"\n",
                                                          sirtool::SirFormat::kSir0, false)},
        {"etc/keywarp_bytes.dat", "SIR0 not a block"},
    };
    ASSERT_TRUE(ArchiveOpen(qdtest::WriteTestArchive("keywarp", entries, Qd1ArchiveOptions()).c_str()));
  }
  static void TearDownTestSuite() { ArchiveClose(); }
  void SetUp() override { TaggedHeapStartUp(); }
};

TEST_F(FlashKeyWarpFileTest, ReadsThroughTheFileReaderAndRefusesDamagedFiles) {
  const std::size_t before = TaggedHeapBlocks().size();
  {
    // The inner scope destroys the table before the blocks are counted again; otherwise its last
    // block would still be in the pool.
    FlashKeyWarp warp;
    ASSERT_TRUE(warp.Load());
    EXPECT_EQ(warp.Find("~B31_gear").size(), 2u);
    // A failed load must not leave the previous table in use, so the scene found a moment ago has
    // to be gone after each bad path.
    for (const char* bad : {"etc/keywarp_cut.dat", "etc/keywarp_bytes.dat", "etc/missing.dat"}) {
      EXPECT_FALSE(warp.Load(bad)) << bad;
      EXPECT_TRUE(warp.Find("~B31_gear").empty()) << bad;
      EXPECT_TRUE(warp.Find("~S").empty()) << bad;
    }
    ASSERT_TRUE(warp.Load());
    EXPECT_EQ(warp.Find("~A51_final").size(), 1u);
  }
  EXPECT_EQ(TaggedHeapBlocks().size(), before) << "the table's block goes back to the pool";
}

}  // namespace
