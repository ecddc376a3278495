#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chara_fixture.h"
#include "game/chara/chara_data.h"

namespace {

using qdtest::Assemble;

class CharaTablesTest : public ::testing::Test, public qdtest::CharaTablesFixture {
 protected:
  void TearDown() override { g_ShownCharacterX = nullptr; }
};

TEST_F(CharaTablesTest, LooksUpKeysAndDisplayNames) {
  EXPECT_EQ(total.GetCount(), 3);
  EXPECT_EQ(total.FindIndex("&ANNA"), 2);
  EXPECT_EQ(total.FindIndex("&HERO"), 1);
  EXPECT_EQ(total.FindIndex("&NOBODY"), 0);
  EXPECT_EQ(total.FindByDisplayName("Anna"), 2);
  EXPECT_EQ(total.FindByDisplayName("Zed"), 0);
  EXPECT_STREQ(total.Tables().DisplayName(2), "Anna");
  EXPECT_STREQ(total.Tables().SideKey(2), "&HERO");
  EXPECT_EQ(total.Tables().Layer(2), 1);
  EXPECT_STREQ(total.Tables().Sound(2), "SE_TALK");
  EXPECT_EQ(total.Tables().DisplayName(3), nullptr);
}

struct PictureCase {
  const char* name;
  int chara, pose, frame;
  const char* picture;
};

TEST_F(CharaTablesTest, PictureNamesFollowPoseAndFrame) {
  const PictureCase cases[] = {
      {"still", 2, 0, -1, "anna_a"},
      {"pose mod 50", 2, 51, -1, "anna_walk"},
      {"animation frame", 2, 1, 2, "anna_walk_02"},
      {"close-up uses pose - 200", 2, 201, 7, "anna_walk_07"},
      {"entry past a null-named one", 2, 3, -1, ""},
      {"the null-named entry", 2, 2, -1, ""},
      {"no pose record: first record's first entry", 1, 1, -1, "none_a"},
  };
  for (const PictureCase& c : cases) {
    char out[kPictureNameBytes];
    total.GetPicture(out, sizeof out, c.chara, c.pose, c.frame);
    EXPECT_STREQ(out, c.picture) << c.name;
  }
  std::int32_t x = 0, y = 0;
  total.GetOffset(2, &x, &y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, -7);
  PoseEntry e;
  ASSERT_TRUE(total.GetPose(2, 0, &e));
  EXPECT_EQ(e.closeX, 12);
  EXPECT_EQ(e.closeY, 34);
}

TEST_F(CharaTablesTest, LongPictureNamesAreNeverCut) {
  auto pose = Assemble(std::string("root p\np:\nptr k\ni32 0\ni32 0\nptr l\nzero 8\nzero 16\nl:\nptr e\nu32 0\ni32 2\n"
                                   "i32 0\ni32 0\nzero 24\nk:\nstr \"&NONE\"\ne:\nstr \"") +
                       std::string(94, 'a') + "\"\n");
  CharaTables t;
  t.TakePoses(pose->root(), pose->begin(), pose->end());
  char out[kPictureNameBytes];
  t.GetPicture(out, sizeof out, 0, 0, -1);
  EXPECT_EQ(std::strlen(out), 94u);
  t.GetPicture(out, sizeof out, 0, 0, 1);  // 97 characters would not fit
  EXPECT_STREQ(out, "");
}

TEST_F(CharaTablesTest, NameSideFollowsSettingThenPosition) {
  // Side 0: the shown character's position decides, left when not shown.
  EXPECT_TRUE(total.IsNameLeft("&ANNA"));
  std::int32_t shownX = 10;
  static std::int32_t* position;
  position = &shownX;
  g_ShownCharacterX = [](const char* key, std::int32_t* x) {
    if (std::strcmp(key, "&ANNA") != 0) return false;
    *x = *position;
    return true;
  };
  EXPECT_FALSE(total.IsNameLeft("&ANNA"));
  shownX = 0;
  EXPECT_TRUE(total.IsNameLeft("&ANNA"));
  EXPECT_TRUE(total.IsNameLeft("&HERO"));
  EXPECT_FALSE(total.IsNameLeft("&halvik"));
  shownX = 50;
  const struct {
    std::int32_t side;
    bool left;
  } sides[] = {{1, true}, {2, false}, {3, true}, {-1, true}, {0, false}};
  for (const auto& s : sides) {
    total.SetNameSide("&ANNA", s.side);
    EXPECT_EQ(total.IsNameLeft("&ANNA"), s.left) << "side " << s.side;
  }
}

TEST(CharaTablesDamage, ReferencesOutsideTheBlockCountAsAbsent) {
  // The display name points before the block, the side key past it, and
  // the table has no terminator inside the block.
  auto chara = Assemble("root t\nt:\nptr k\nu32 16\nu32 0\nu32 999999\nu32 0\nu32 0\ni32 0\nzero 8\n"
                        "k:\nstr \"&A\"\n");
  CharaTables t;
  t.TakeCharacters(chara->root(), chara->begin(), chara->end());
  EXPECT_EQ(t.Count(), 1);
  EXPECT_STREQ(t.Key(0), "&A");
  EXPECT_EQ(t.DisplayName(0), nullptr);
  EXPECT_EQ(t.SideKey(0), nullptr);
  EXPECT_EQ(t.Key(40), nullptr);
}

TEST(CharaTablesDamage, AtMostFortyCharacters) {
  std::string source = "root t\nt:\n";
  for (int i = 0; i < 45; ++i) source += "ptr k\nptr k\nptr k\nu32 0\ni32 0\nptr k\n";
  source += "zero 40\nk:\nstr \"&A\"\n";
  auto chara = Assemble(source);
  CharaTables t;
  t.TakeCharacters(chara->root(), chara->begin(), chara->end());
  EXPECT_EQ(t.Count(), kCharaRecords);
}

TEST(PictureMetaTest, FindsPartsByNameUpToTheLineFeed) {
  auto meta = Assemble("root m\nm:\nzero 24\ni32 40\ni32 50\nptr parts\nparts:\n"
                       "ptr n1\ni32 1\ni32 2\ni32 3\ni32 4\ni32 5\ni32 6\n"
                       "ptr n2\ni32 7\ni32 8\ni32 9\ni32 10\ni32 11\ni32 12\n"
                       "zero 32\nn1:\nstr \"eye2\\n\"\nn2:\nstr \"mouth3\\n\"\n");
  PictureMeta m;
  ASSERT_TRUE(m.Take(meta->root(), meta->begin(), meta->end()));
  EXPECT_EQ(m.OriginX(), 40);
  EXPECT_EQ(m.OriginY(), 50);
  MetaPart p;
  ASSERT_TRUE(m.FindPart("eye", 2, &p));
  EXPECT_EQ(p.srcX, 1);
  EXPECT_EQ(p.dstY, 6);
  ASSERT_TRUE(m.FindPart("mouth", 3, &p));
  EXPECT_EQ(p.width, 9);
  EXPECT_FALSE(m.FindPart("eye", 3, &p));
  EXPECT_FALSE(m.FindPart("eye", 22, &p));
  EXPECT_FALSE(m.FindPart("mouth", 2, &p));
}

TEST(SavedCharacterBlocks, ChecksRefuseBrokenCountsIndexesAndStates) {
  TotalCharaData total{};
  EXPECT_TRUE(TotalCharaDataValid(total));
  total.count = 41;
  EXPECT_FALSE(TotalCharaDataValid(total));

  struct Damage {
    const char* name;
    void (*apply)(SavedRoomCharacters& r);
  };
  const Damage damages[] = {
      {"line count", [](SavedRoomCharacters& r) { r.room.lineCount = 41; }},
      {"negative line count", [](SavedRoomCharacters& r) { r.room.lineCount = -1; }},
      {"speaker not terminated", [](SavedRoomCharacters& r) { std::memset(r.room.speaker, 'a', kSpeakerKeyBytes); }},
      {"character index", [](SavedRoomCharacters& r) { r.characters[4].character.chara = 40; }},
      {"front buffer", [](SavedRoomCharacters& r) { r.characters[0].character.front = 2; }},
      {"pose", [](SavedRoomCharacters& r) { r.characters[1].character.pose = -3; }},
      {"animation frame", [](SavedRoomCharacters& r) { r.characters[1].character.animFrame = -2; }},
      {"picture alpha", [](SavedRoomCharacters& r) { r.characters[2].buffers[1].alpha = 256; }},
      {"picture state", [](SavedRoomCharacters& r) { r.characters[3].buffers[0].loading = 2; }},
      {"picture index", [](SavedRoomCharacters& r) { r.characters[3].buffers[0].chara = -1; }},
  };
  for (const Damage& d : damages) {
    SavedRoomCharacters room{};
    EXPECT_TRUE(SavedRoomCharactersValid(room));
    d.apply(room);
    EXPECT_FALSE(SavedRoomCharactersValid(room)) << d.name;
  }
}

}  // namespace
