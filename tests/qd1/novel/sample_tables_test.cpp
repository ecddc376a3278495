// The sample game's character, pose, picture-part and staff tables, read
// from the built archive by the game's own readers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/archive/Archive.h"
#include "game/chara/total_chara.h"
#include "game/novel/staff_roll.h"
#include "game/text/file_buffer.h"
#include "ruz/tagged_heap.h"
#include "support/qd1game/sample_archive.h"

namespace {

// Takes the screen's place for a roll: the test moves `now` by hand, and Print keeps only the x
// and the text. Every byte counts as 10 pixels, so an expected x follows from the string's length.
struct Credits final : IRollOutput {
  double Now() override { return now; }
  void MakeBox() override {}
  void DeleteBox() override {}
  void ScrollBox(std::int32_t) override {}
  void SetLayerOffset(float, float) override {}
  std::int32_t TextWidth(bool, const char* text) override { return 10 * static_cast<std::int32_t>(std::strlen(text)); }
  void Print(bool, std::int32_t x, std::int32_t, const char* text) override { printed.push_back({x, text}); }
  double now = 0;
  std::vector<std::pair<std::int32_t, std::string>> printed;
};

using SampleTablesTest = qdtest::SampleArchiveTest;

TEST_F(SampleTablesTest, CharactersPosesAndPartsLoad) {
  CTotalChara total;
  ASSERT_TRUE(total.LoadTables());
  EXPECT_EQ(total.GetCount(), 4);
  EXPECT_EQ(total.FindIndex("&Rin"), 2);
  EXPECT_EQ(total.FindIndex("&Sou"), 3);
  EXPECT_EQ(total.Tables().Layer(3), 1);
  char picture[kPictureNameBytes];
  total.GetPicture(picture, sizeof picture, 3, 0, -1);
  EXPECT_STREQ(picture, "sou_a");
  FileBuffer meta;
  void* root = meta.Load("cha/rin_a.meta");
  ASSERT_NE(root, nullptr);
  PictureMeta parts;
  const char* begin = static_cast<const char*>(meta.Block());
  ASSERT_TRUE(parts.Take(root, begin, begin + meta.Capacity()));
  MetaPart eye;
  // Each pass overwrites `eye`, so the srcY check after the loop reads what was found for 3, the
  // last number asked for.
  for (int f = 1; f <= 3; ++f) EXPECT_TRUE(parts.FindPart("eye", f, &eye)) << f;
  EXPECT_EQ(eye.srcY, 12);
  EXPECT_EQ(parts.OriginX(), 32);
}

TEST_F(SampleTablesTest, TheStaffRollRunsToItsEnd) {
  FileBuffer staff;
  void* root = staff.Load("etc/staff.dat");
  ASSERT_NE(root, nullptr);
  StaffRoll roll;
  const char* begin = static_cast<const char*>(staff.Block());
  ASSERT_TRUE(roll.Take(root, begin, begin + staff.Capacity(), ":BEnding"));
  Credits out;
  int frames = 0;
  // The cap, about 28 minutes of roll time at 60 steps a second, stops the loop even if the roll
  // never ends.
  while (!roll.Step(out) && frames < 100000) {
    out.now += 1.0 / 60;
    ++frames;
  }
  EXPECT_EQ(roll.Speed(), 200);
  // The centred heading, five credits in two columns, one in one column,
  // the centred thanks.
  ASSERT_EQ(out.printed.size(), 13u);
  // 15 characters make 150 pixels, centred on 472: x is 397. A credit in two columns makes two
  // prints, the left one ending at 467 (17 characters: 467 - 170 = 297), the right one starting at
  // 477.
  EXPECT_EQ(out.printed[0], (std::pair<std::int32_t, std::string>{472 - 150 / 2, "The Locked Room"}));
  EXPECT_EQ(out.printed[1], (std::pair<std::int32_t, std::string>{467 - 170, "Story and scripts"}));
  EXPECT_EQ(out.printed[2], (std::pair<std::int32_t, std::string>{477, "The project's writers"}));
  // The heading and five pairs take entries 0 to 10, so the single column's credit is entry 11.
  EXPECT_EQ(out.printed[11], (std::pair<std::int32_t, std::string>{540, "Made with the project's own tools"}));
}

}  // namespace
