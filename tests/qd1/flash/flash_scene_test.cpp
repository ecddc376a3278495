// The scene check: builder-made scenes and a hand-made block are taken;
// every kind of damage is refused before the player walks anything.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dorvane/flash_scene.h"
#include "flash_fixture.h"
#include "sir/sir_source.h"

namespace {

using qdtest::FlashRig;
using qdtest::RelocatedBlock;

// Starts the tagged heap once for the suite, because the relocated blocks and the players made
// here live in it. The tests first read good scenes field by field, from the builder and from a
// hand-written block, then damage scenes one way at a time and match the reason the check gives.
class FlashSceneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TaggedHeapStartUp(); }
  static FlashCheck Check(const RelocatedBlock& b) { return CheckFlashScene(b.root(), b.begin(), b.end()); }
};

// Touches each optional part once: a name, an easing table, a path, a stepped keyframe and a frame
// script. The stepped keyframe with its path is not the last one, since both need a keyframe after
// them to lead to.
const char* const kGood =
    "def 1 3 40 20 1 2 \"./resource/clip\"\ndef 2 2 30 30 5 5 \"./resource/icon\"\nname 1 2\n"
    "root\nplace 1 \"s_main\"\nkey 1 1 0 0 0 0 100\n"
    "list 1\nplace 2 \"icon\"\nkey 1 10 10 10 2 2 100\nease 64 200\nkey 11 20 50 60 0 0 50 stepped\n"
    "path 20 30\nkey 31 1 0 0 0 0 100\nscript 1 3 \"tick\"\n";

TEST_F(FlashSceneTest, BuilderSceneIsTakenAndItsSlotsStartEmpty) {
  RelocatedBlock b(qdtest::FlashBytes(kGood));
  ASSERT_NE(b.root(), nullptr);
  const FlashCheck c = Check(b);
  ASSERT_TRUE(c.ok) << c.fault;
  // Only the clip placed on the root counts. The picture inside it is drawn without an instance of
  // its own.
  EXPECT_EQ(c.instances, 1);
  const auto& scene = *static_cast<const FlashSceneRoot*>(b.root());
  const FlashDefinition* d = FlashDefinitionById(scene, 2);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->path.get(), "./resource/icon");
  EXPECT_EQ(d->originX, 5);
  EXPECT_FALSE(d->sprite.get());
  // The index counts from 1: "name 1 2" gives 2, which is the second of the two definitions. The
  // fault cases below refuse 0 and 3 for a scene of the same size.
  EXPECT_EQ(FlashDefinitionByIndex(scene, FlashNameById(scene, 1)->definition), d);
  const FlashPlacement* children = FlashChildrenById(scene, 1);
  ASSERT_NE(children, nullptr);
  EXPECT_EQ(children[0].count, 3);
  // Positions are kept in 1/256 pixel, so the 10 of the source text is stored as 2560. The path
  // points below use the same scale.
  EXPECT_EQ(children[0].Keys()[0].x, 10 * 256);
  EXPECT_EQ(children[0].Keys()[0].ease->count, 1);
  EXPECT_EQ(children[0].Keys()[1].path->xy[1], 30 * 256);
  EXPECT_EQ(children[1].id, kFlashScriptId);
  EXPECT_STREQ(children[1].Scripts()[0].label.get(), "tick");
  EXPECT_STREQ(FlashShortName(d->path.get()), "icon");
  // A slash that ends the path stays part of the name, so the result is "b/" and not an empty
  // text.
  EXPECT_STREQ(FlashShortName("./a/b/"), "b/");
}

// The same layout written by hand in the relocatable-block text form, so a
// misreading shared by the builder and the player does not hide.
TEST_F(FlashSceneTest, HandWrittenBlockIsReadFieldByField) {
  // The id -255 ends a list, and its record is padded to full size: a definition is 24 bytes of
  // numbers, three 8-byte references and a last number, 52 in all, the same as -255 plus 48 zero
  // bytes. A placement is 52 bytes too, and a keyframe is 60.
  const std::string source =
      "root r\nr:\nptr defs\nptr names\nptr lists\nptr places\n"
      "defs:\ni32 7 2 16 8 3 4\nptr path\nnull\nnull\ni32 0\ni32 -255\nzero 48\n"
      "names:\ni32 -255\nzero 16\n"
      "lists:\ni32 -255\nnull\n"
      "places:\ni32 7\nzero 8\nnull\ni32 0\nnull\nnull\ni32 1\nptr keys\ni32 -255\nzero 48\n"
      "keys:\ni32 1 5 2560 -512 1 1\nzero 8\ni32 60 0 0\nnull\nnull\n"
      "path:\nstr \"./resource/dot\"\n";
  RelocatedBlock b(sirtool::AssembleSirBlock(source, sirtool::SirFormat::kSir0));
  ASSERT_NE(b.root(), nullptr);
  CFlash* flash = TaggedHeapCreate<CFlash>("CFlash");
  ASSERT_TRUE(flash->UseScene(b.root(), b.begin(),
                              static_cast<std::size_t>(static_cast<char*>(b.end()) - static_cast<char*>(b.begin())),
                              "~hand"));
  flash->Update();
  ASSERT_EQ(flash->DrawItems().size(), 1u);
  const FlashItem& item = flash->DrawItems()[0];
  // 2560 with the rounding half added is 2688, and shifting right by 8 gives 10.
  EXPECT_EQ(item.localX, 10);
  EXPECT_EQ(item.localY, -2) << "(-512 + 128) >> 8";
  EXPECT_EQ(item.localAlpha, 60);
  EXPECT_EQ(item.anchorX, 1);
  // Still 10 although the anchor is 1, so the anchor has not been taken off the item's screen
  // position at this stage.
  EXPECT_EQ(item.screenX, 10);
  ASSERT_NE(item.definition, nullptr);
  EXPECT_EQ(item.definition->width, 16);
  EXPECT_EQ(item.definition->originY, 4);
  EXPECT_TRUE(flash->Instances().empty()) << "a plain picture gets no instance";
  TaggedHeapDestroy(flash, "CFlash");
}

// Clip 1 stands on the root and each list i holds clip i + 1, so Chain(64) nests 64 lists and its
// last clip, 65, holds nothing. Definitions may follow the lists that use them, which lets the
// loop write both together.
std::string Chain(int depth) {
  std::string s = "def 1 3 1 1 0 0 \"./resource/c\"\nroot\nplace 1\nkey 1 1 0 0 0 0 100\n";
  for (int i = 1; i <= depth; ++i) {
    s += "def " + std::to_string(i + 1) + " 3 1 1 0 0 \"./resource/c\"\n";
    s += "list " + std::to_string(i) + "\nplace " + std::to_string(i + 1) + "\nkey 1 1 0 0 0 0 100\n";
  }
  return s;
}

// The placements carry no keyframes, yet each one still counts towards the instance limit.
std::string ManyClips(int n) {
  std::string s = "def 1 3 1 1 0 0 \"./resource/c\"\nroot\n";
  for (int i = 0; i < n; ++i) s += "place 1\n";
  return s;
}

// The builder writes these scenes without complaint, so the check has to find the fault itself. In
// the cycle case clip 1 holds 3 and 3 holds 1 again, which a walk without the check would follow
// for ever.
TEST_F(FlashSceneTest, BuilderMadeFaultsAreRefusedWithTheirReason) {
  const std::string defs = "def 1 3 10 10 0 0 \"./resource/a\"\ndef 2 2 10 10 0 0 \"./resource/b\"\n";
  struct Case {
    std::string source;
    const char* reason;
  } cases[] = {
      {defs + "root\nplace 2\nkey 1 0 0 0 0 0 100\n", "keyframe length"},
      {defs + "root\nplace 2\nkey 1 -4 0 0 0 0 100\n", "keyframe length"},
      {defs + "root\nplace 2\nkey 1 5 0 0 0 0 100 stepped\n", "without a next"},
      {defs + "root\nplace 2\nkey 1 5 0 0 0 0 100\npath 1 1\n", "without a next"},
      {defs + "name 1 3\nroot\nplace 1\n", "index out of range"},
      {defs + "name 1 0\nroot\nplace 1\n", "index out of range"},
      {defs + "root\nplace 1\nlist 1\nplace 3\nlist 3\nplace 1\n", "cycle"},
      {Chain(65), "64 deep"},
      {ManyClips(4097), "4096 instances"},
  };
  for (const Case& c : cases) {
    RelocatedBlock b(qdtest::FlashBytes(c.source));
    ASSERT_NE(b.root(), nullptr);
    const FlashCheck check = Check(b);
    EXPECT_FALSE(check.ok) << c.reason;
    // Matching the reason as well as the refusal keeps a case from passing because some other rule
    // caught it first.
    EXPECT_NE(std::strstr(check.fault, c.reason), nullptr) << check.fault;
  }
  // The limits themselves are fine.
  for (const std::string& source : {Chain(64), ManyClips(4096)}) {
    RelocatedBlock b(qdtest::FlashBytes(source));
    const FlashCheck check = Check(b);
    EXPECT_TRUE(check.ok) << check.fault;
  }
}

TEST_F(FlashSceneTest, ReferencesTextsAndArraysLeavingTheBlockAreRefused) {
  // Offsets in the relocated block: the root record (32 bytes), then the
  // definition list; a definition's path at 24.
  struct Case {
    // Offsets 0 and 24 are the first and last of the root's four 8-byte references. 32 + 24 = 56
    // is the path of the first definition, a text and not a record, hence its different reason.
    std::size_t at;
    const char* reason;
  } pointers[] = {{0, "outside the block"}, {24, "outside the block"}, {32 + 24, "text outside"}};
  for (const Case& c : pointers) {
    RelocatedBlock b(qdtest::FlashBytes(kGood));
    // The reference is bent after relocation, so the check sees it as a real pointer, 16 past the
    // end of the block.
    b.PointPastEnd(c.at, 16);
    const FlashCheck check = Check(b);
    EXPECT_FALSE(check.ok) << c.at;
    EXPECT_NE(std::strstr(check.fault, c.reason), nullptr) << check.fault;
  }
  // Names and lists are empty but properly ended, so that only the definitions and placements in
  // each tail can be at fault. The order inside a tail matters: the unterminated definition list
  // comes last, so no later -255 can end it by accident.
  const std::string head = "root r\nr:\nptr defs\nptr names\nptr lists\nptr places\n"
                           "names:\ni32 -255\nzero 16\nlists:\ni32 -255\nnull\n";
  struct Hand {
    std::string tail;
    const char* reason;
  } hands[] = {
      // A definition list without its end record.
      {"places:\ni32 -255\nzero 48\ndefs:\ni32 1 2 1 1 0 0\nnull\nnull\nnull\ni32 0\n", "unterminated definition"},
      // A placement whose keyframe count runs past the block.
      {"defs:\ni32 -255\nzero 48\nplaces:\ni32 1\nzero 8\nnull\ni32 0\nnull\nnull\ni32 1000\nptr k\n"
       "i32 -255\nzero 48\nk:\ni32 1 1 0 0 0 0\n",
       "runs past"},
      // An easing table whose count runs past the block.
      {"defs:\ni32 -255\nzero 48\nplaces:\ni32 1\nzero 8\nnull\ni32 0\nnull\nnull\ni32 1\nptr k\n"
       "i32 -255\nzero 48\nk:\ni32 1 1 0 0 0 0\nzero 8\ni32 100 0 0\nptr e\nnull\ne:\ni32 500 0 0\n",
       "point table"},
      // A keyframe record that ends over its own placement's filled slots:
      // building would write pointers into its easing and path references.
      {"defs:\ni32 -255\nzero 48\nk:\ni32 1 1 0 0 0\nplaces:\ni32 1\nzero 8\nnull\ni32 0\nnull\nnull\ni32 1\nptr k\n"
       "i32 -255\nzero 48\n",
       "lies over a slot"},
  };
  // In the last case only 20 bytes are written at k, so a 60-byte keyframe reaches 40 bytes into
  // the placement behind it. Its easing and path references, at 44 and 52, then fall on the
  // placement's bytes 24 and 32, which are reference slots themselves.
  for (const Hand& h : hands) {
    RelocatedBlock b(sirtool::AssembleSirBlock(head + h.tail, sirtool::SirFormat::kSir0, false));
    ASSERT_NE(b.root(), nullptr) << h.reason;
    const FlashCheck check = Check(b);
    EXPECT_FALSE(check.ok) << h.reason;
    EXPECT_NE(std::strstr(check.fault, h.reason), nullptr) << check.fault;
  }
}

}  // namespace
