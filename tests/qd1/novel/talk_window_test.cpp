/*
 * Checks where the name window is placed and when it is shown, and which glyphs of a page sound or
 * move mouths. The placement checks are plain calls with no shared state. The mouth checks share
 * one RoomCharaData: TalkPageStart prepares it, then one TalkMouth call per glyph advances it and
 * reports what to do.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/chara/talk_window.h"
#include "texttable/sjis.h"

namespace {

TEST(TalkWindowTest, NameWindowSidesAndLanguages) {
  struct Case {
    const char* name;
    bool left, english, talkLine;
    NameWindowPlace want;
  };
  const Case cases[] = {
      {"talk line, left, Japanese", true, false, true, {121, 381, 93, 373, 148, 35}},
      {"talk line, right, Japanese", false, false, true, {747, 381, 719, 373, 148, 35}},
      {"talk line, left, English", true, true, true, {118, 377, 93, 369, 148, 39}},
      {"speaker line, left", true, false, false, {134, 381, 106, 373, 148, 35}},
      {"speaker line, right, English", false, true, false, {731, 377, 706, 369, 148, 39}},
  };
  for (const Case& c : cases) {
    // The expected numbers follow a pattern: the text starts 28 pixels right of the frame in
    // Japanese and 25 in English, and a speaker line's frame sits 13 pixels nearer the middle than
    // a talk line's (93 to 106, 719 to 706).
    const NameWindowPlace p = PlaceNameWindow(c.left, 100, c.english, c.talkLine);
    EXPECT_EQ(p.x, c.want.x) << c.name;
    EXPECT_EQ(p.y, c.want.y) << c.name;
    EXPECT_EQ(p.frameX, c.want.frameX) << c.name;
    EXPECT_EQ(p.frameY, c.want.frameY) << c.name;
    EXPECT_EQ(p.width, c.want.width) << c.name;
    EXPECT_EQ(p.height, c.want.height) << c.name;
  }
  // The flag works in opposite directions: true hides &HERO but shows the first-person name.
  const std::string firstPerson = "&" + texttable::Utf8ToSjis("主観");
  EXPECT_FALSE(ShowsNameWindow("&HERO", true));
  EXPECT_TRUE(ShowsNameWindow("&HERO", false));
  EXPECT_FALSE(ShowsNameWindow(firstPerson.c_str(), false));
  EXPECT_TRUE(ShowsNameWindow(firstPerson.c_str(), true));
  EXPECT_FALSE(ShowsNameWindow("", true));
  EXPECT_TRUE(ShowsNameWindow("&ANNA", true));
}

TEST(TalkWindowTest, WithoutAVoiceTheSoundPlaysEverySecondGlyph) {
  RoomCharaData room{};
  TalkPageStart(room);
  std::vector<int> sounds, mouths;
  // Thirteen glyphs cover two full mouth periods of six (1, 7, 13).
  for (int glyph = 1; glyph <= 13; ++glyph) {
    const TalkReport r = TalkMouth(room, false, false);
    if (r.playSound) sounds.push_back(glyph);
    if (r.startMouths) mouths.push_back(glyph);
    EXPECT_FALSE(r.closeMouths);
  }
  EXPECT_EQ(sounds, (std::vector<int>{1, 3, 5, 7, 9, 11, 13}));
  EXPECT_EQ(mouths, (std::vector<int>{1, 7, 13}));
  EXPECT_TRUE(TalkSoundPlays("SE_TALK"));
  EXPECT_FALSE(TalkSoundPlays("-"));
  EXPECT_FALSE(TalkSoundPlays(""));
  EXPECT_FALSE(TalkSoundPlays(nullptr));
}

TEST(TalkWindowTest, LipSyncStartsMouthsAndClosesThem) {
  RoomCharaData room{};
  TalkPageStart(room);
  TalkReport r = TalkMouth(room, true, false);
  EXPECT_TRUE(r.startMouths);
  EXPECT_FALSE(r.playSound);
  EXPECT_FALSE(r.closeMouths);
  r = TalkMouth(room, true, true);
  EXPECT_TRUE(r.closeMouths);
  room.mouthCounter = 255;  // the counter wrapping to 0 starts nothing
  r = TalkMouth(room, true, false);
  EXPECT_FALSE(r.startMouths);
}

}  // namespace
