// The shown characters with their pictures from an archive, on a real
// screen: sprites placed, cross-faded, with their eye parts, saved and
// loaded again.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chara_fixture.h"
#include "dorvane/builtins.h"
#include "dorvane/epu.h"
#include "fsb/fsb_assembler.h"
#include "game/chara/room_chara.h"
#include "game/save/save_cursor.h"
#include "picture/picture.h"
#include "screen_fixture.h"
#include "support/dorvane/member_calls.h"

namespace {

std::string Png(int w, int h, picturetool::Rgba c) { return picturetool::EncodePng(qdtest::SolidPicture(w, h, c)); }

// Origin (10, 20); "eye2" cut from (0, 0) 8 x 4 and drawn at (12, 30).
std::string MetaFile() {
  // After the origin come the pointer to the parts and one part: its name, the cut as x, y, width
  // and height, then the place to draw it. The placement and eye tests repeat these numbers by
  // hand, so a change here must be made there as well.
  return sirtool::AssembleSirBlock("root m\nm:\nzero 24\ni32 10\ni32 20\nptr parts\nparts:\n"
                                   "ptr n\ni32 0\ni32 0\ni32 8\ni32 4\ni32 12\ni32 30\nzero 32\n"
                                   "n:\nstr \"eye2\\n\"\n",
                                   sirtool::SirFormat::kSir0);
}

// Filled by the playSound hook and emptied in SetUp, so each test sees its own sounds.
std::vector<std::string> g_Sounds;

// Builds a screen with an archive of solid pictures, the character tables and a CRoomChara that
// works on those tables. No game loop runs: a test advances time only through Frames, so the frame
// counts in the tests are exact.
class RoomCharaTest : public qdtest::NovelScreenTest {
 protected:
  void SetUp() override {
    OpenScreen("room-chara", {{"cha/anna_a.png", Png(40, 60, {255, 0, 0, 255})},
                              {"cha/anna_a.meta", MetaFile()},
                              {"cha/anna_walk.png", Png(40, 60, {0, 0, 255, 255})},
                              {"cha/anna_walk_00.png", Png(40, 60, {0, 255, 0, 255})}});
    // The pool starts afresh with the screen: the tables come after it.
    tables_ = std::make_unique<qdtest::CharaTablesFixture>();
    room = std::make_unique<CRoomChara>(&total());
    room->playSound = [](const char* name) { g_Sounds.push_back(name); };
    g_Sounds.clear();
  }
  void TearDown() override {
    // The room was given a pointer to the tables' total, so it goes before the tables, and both go
    // before the screen.
    room.reset();
    tables_.reset();
    NovelScreenTest::TearDown();
  }
  CTotalChara& total() { return tables_->total; }
  // One round is one game frame: state first, then the sprites. Entering a character does not call
  // this, so tests run a frame before they look at a sprite.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      room->UpdateAll();
      room->Animate();
    }
  }
  std::unique_ptr<qdtest::CharaTablesFixture> tables_;
  std::unique_ptr<CRoomChara> room;
};

TEST_F(RoomCharaTest, AnEnteredCharacterIsPlacedWithItsOriginAndOffsets) {
  room->InX("&ANNA", 0, 40, 0);
  Frames(1);
  const CSprite1& face = room->Pictures(0).face[room->Slot(0).Front()];
  ASSERT_TRUE(face.visible);
  const std::int32_t noScroll[2] = {0, 0};
  // Positions are kept in 1/256 pixel, hence 40 * 256. The origin 10, 20 is the one in MetaFile; 5
  // and -7 are the offsets expected from the character tables.
  const CharaPlacement at = PlaceCharacter(40 * 256, 0, noScroll, false, 10, 20, 5, -7);
  EXPECT_EQ(face.x, at.x);
  EXPECT_EQ(face.y, at.y);
  EXPECT_EQ(face.width, 40);
  EXPECT_FLOAT_EQ(face.alpha, 1.0f);
  std::int32_t pos[2];
  ASSERT_TRUE(room->GetPosition("&ANNA", pos));
  EXPECT_EQ(pos[0], 40);
  // A character that has not entered has no position, and the answer is false.
  EXPECT_FALSE(room->GetPosition("&HERO", pos));
  // The name side follows the character on screen.
  EXPECT_FALSE(total().IsNameLeft("&ANNA"));
  // The side changes with the call itself, with no frame in between: at x 40 the name is not left,
  // at -5 it is.
  room->InX("&ANNA", 0, -5, 0);
  EXPECT_TRUE(total().IsNameLeft("&ANNA"));
}

TEST_F(RoomCharaTest, ACrossFadeMidpointShowsBothPoses) {
  room->InX("&ANNA", 0, 40, 0);
  Frames(1);
  // Each slot has two picture buffers, and a new pose goes into the other one. The old index must
  // be noted before the call, because Front changes with it.
  const int oldFront = room->Slot(0).Front();
  room->InX("&ANNA", 1, 40, 5);
  Frames(3);  // counters 0, 1, 2 of 5: alpha 127 of 255
  const CharaPictures& p = room->Pictures(0);
  const int front = room->Slot(0).Front();
  ASSERT_NE(front, oldFront);
  ASSERT_TRUE(p.face[front].visible && p.face[oldFront].visible);
  // The alpha goes by frames - 1, so the last counter reaches 255: 2 * 255 / 4 = 127 in whole
  // numbers. The old pose has the remainder, 255 - 127 = 128.
  EXPECT_NEAR(p.face[front].alpha, 127.0f / 255, 1e-3);
  EXPECT_NEAR(p.face[oldFront].alpha, 128.0f / 255, 1e-3);
  EXPECT_GT(p.face[front].drawOrder, p.face[oldFront].drawOrder);
  // Counters 3 and 4 finish the fade, and the old buffer is hidden.
  Frames(2);
  EXPECT_FALSE(room->IsBusy());
  EXPECT_FALSE(p.face[oldFront].visible);
  // Entering with the pose already shown only moves the character.
  room->InX("&ANNA", 1, 60, 5);
  EXPECT_FALSE(room->IsBusy());
  Frames(1);
  // The slot holds 1/256 pixel, while InX and GetPosition use whole pixels.
  EXPECT_EQ(room->Slot(0).d.x, 60 * 256);
}

TEST_F(RoomCharaTest, TheEyePartIsDrawnOverTheFace) {
  room->InX("&ANNA", 0, 40, 0);
  Frames(2);  // the eye sequence starts at once and takes frame 2
  const CharaPictures& p = room->Pictures(0);
  const int f = room->Slot(0).Front();
  const CSprite1& eye = p.eye[f];
  ASSERT_TRUE(eye.visible);
  // The part's place is given in the same coordinates as the origin, so the origin is taken off:
  // the eye lies 2 right of and 10 below the face's corner.
  EXPECT_EQ(eye.x, p.face[f].x + 12 - 10);
  EXPECT_EQ(eye.y, p.face[f].y + 30 - 20);
  EXPECT_EQ(eye.sourceWidth, 8);
  EXPECT_EQ(eye.sourceHeight, 4);
  EXPECT_GT(eye.drawOrder, p.face[f].drawOrder);
  // The eye is cut out of the face's own picture, so both sprites share one texture and differ in
  // the source rectangle.
  EXPECT_EQ(eye.texture, p.face[f].texture);
  EXPECT_FALSE(p.mouth[f].visible);  // no mouth parts in this picture
}

TEST_F(RoomCharaTest, SavedCharactersLoadTheirPicturesAgain) {
  room->InX("&ANNA", 0, 40, 0);
  const std::int32_t at[2] = {10, 4};
  room->InAt("&HERO", 0, at, 0);
  Frames(1);
  std::vector<std::uint8_t> image(kSaveImageBytes, 0);
  // The cursor is shared and moves with each save or load, so it is set back to the start of the
  // image before every Save and Load here.
  SaveCursorSet(image.data(), 0);
  room->Save();
  // The block takes 288 + 560 = 848 bytes, whatever number of characters is shown. A change in its
  // size would shift all that is saved after it.
  EXPECT_EQ(SaveCursorOffset(), 288u + 5 * 112);

  CRoomChara loaded(&total());
  SaveCursorSet(image.data(), 0);
  loaded.Load();
  // Animate alone is enough to place the sprites after a load. UpdateAll is left out, so no
  // counter advances and the state can be compared with the saved one.
  loaded.Animate();
  ASSERT_TRUE(loaded.IsShown("&ANNA"));
  const int f = loaded.Slot(0).Front();
  // The buffer in use is part of the saved state; the picture is expected in that same buffer,
  // with its texture loaded again.
  EXPECT_EQ(f, room->Slot(0).Front());
  EXPECT_TRUE(loaded.Slot(0).buf[f].active && loaded.Slot(0).buf[f].shown);
  EXPECT_TRUE(loaded.Pictures(0).face[f].texture != nullptr);
  EXPECT_TRUE(loaded.Pictures(0).face[f].visible);
  EXPECT_EQ(loaded.Pictures(0).face[f].x, room->Pictures(0).face[room->Slot(0).Front()].x);
  std::int32_t pos[2];
  ASSERT_TRUE(loaded.GetPosition("&HERO", pos));
  EXPECT_EQ(pos[1], 4);

  // A damaged run is not restored.
  image[288 + 112 * 2] = 99;  // a character index past the table
  // The changed byte lies at 288 + 224 = 512, and one bad index refuses the whole block: Anna is
  // not restored either.
  CRoomChara refused(&total());
  SaveCursorSet(image.data(), 0);
  refused.Load();
  EXPECT_FALSE(refused.IsShown("&ANNA"));
}

TEST_F(RoomCharaTest, TalkSoundsEverySecondGlyphOfTheSpeaker) {
  room->SetSpeaker("&ANNA");
  room->PageStart();
  // Five glyphs sound at the first, third and fifth, which makes three sounds.
  for (int i = 0; i < 5; ++i) room->Mouth(0, 0);
  EXPECT_EQ(g_Sounds, (std::vector<std::string>{"SE_TALK", "SE_TALK", "SE_TALK"}));
  g_Sounds.clear();
  room->SetSpeaker("&HERO");  // its sound is "-"
  room->PageStart();
  for (int i = 0; i < 5; ++i) room->Mouth(0, 0);
  EXPECT_TRUE(g_Sounds.empty());
  // The speaker key is cut at a character boundary.
  room->SetSpeaker("&\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0");
  // The key is 17 bytes long and the speaker field keeps 15: the & and seven whole pairs.
  EXPECT_EQ(std::string(room->speaker).size(), 15u);
}

// "?Chara" through the member dispatcher, its arguments as a script pushes
// them.
class RoomCharaScriptTest : public RoomCharaTest {
 protected:
  // The base goes first, because the globals take the room and tables it creates. Load gets every
  // name the calls use: objects, members and the character.
  void SetUp() override {
    RoomCharaTest::SetUp();
    ASSERT_TRUE(calls_.Load({"?Chara", "?Item", "In", "Out", "Dance", "&ANNA", "Slide", "SlideXY", "Scroll",
                             "ScrollXY", "Wink", "Name", "Out_All", "AnimeStop"}));
    g_pRoomChara = room.get();
    g_pTotalChara = &total();
  }
  void TearDown() override {
    // The globals are cleared before the base destroys what they point to.
    g_pRoomChara = nullptr;
    g_pTotalChara = nullptr;
    calls_.Release();
    RoomCharaTest::TearDown();
  }
  void Call(const char* object, const char* member, std::vector<EpuValue> args, FrameFunction hook = nullptr) {
    calls_.Call(object, member, std::move(args), hook);
  }
  static EpuValue N(int v) { return qdtest::MemberCalls::N(v); }
  EpuValue Anna() { return calls_.Of(kValueChara, "&ANNA"); }
  std::vector<int> Position() {
    // Starts from a place no test uses, so a position that was not filled in does not pass for a
    // real one.
    std::int32_t pos[2] = {-999, -999};
    room->GetPosition("&ANNA", pos);
    return {pos[0], pos[1]};
  }

  qdtest::MemberCalls calls_;
};

TEST_F(RoomCharaScriptTest, ScriptBuiltinsEnterAndLeave) {
  // The number of arguments picks the form: four are character, pose, x and fade frames; five, as
  // further down, have y after x.
  Call("?Chara", "In", {Anna(), N(0), N(40), N(0)});
  Frames(1);
  std::int32_t pos[2];
  ASSERT_TRUE(room->GetPosition("&ANNA", pos));
  EXPECT_EQ(pos[0], 40);
  EXPECT_EQ(pos[1], 0);
  Call("?Chara", "In", {Anna(), N(0), N(20), N(6), N(0)});
  ASSERT_TRUE(room->GetPosition("&ANNA", pos));
  EXPECT_EQ(pos[0], 20);
  EXPECT_EQ(pos[1], 6);
  Call("?Chara", "Out", {Anna(), N(2)});
  Frames(2);
  EXPECT_FALSE(room->IsShown("&ANNA"));
  // An unknown "?Chara" member changes nothing; "In" is no "?Item" member.
  Call("?Chara", "Dance", {Anna(), N(2)});
  // Anna has left by now, so an "In" wrongly accepted for "?Item" would show her again.
  Call("?Item", "In", {Anna(), N(0), N(40), N(0)});
  EXPECT_FALSE(room->IsShown("&ANNA"));
}

// The member and its argument count together choose the kind of slide. The first number is the
// pose. The frame count comes last, except in the longest form, where it stands between the two
// points: 10, 5, then 4 frames, then 90, 30.
TEST_F(RoomCharaScriptTest, ScriptBuiltinsSlideAlongTheirArgumentForms) {
  struct Case {
    const char* member;
    std::vector<int> args;  // after the character
    std::vector<int> start, end;  // position after one frame and at the end
  };
  const std::vector<Case> cases = {
      {"Slide", {0, 80, 4}, {40, 0}, {80, 0}},             // to x, from where it stands
      {"Slide", {0, -20, 60, 4}, {-20, 0}, {60, 0}},       // from x to x
      {"SlideXY", {0, 70, 12, 4}, {40, 0}, {70, 12}},      // to (x, y)
      {"SlideXY", {0, 10, 5, 4, 90, 30}, {10, 5}, {90, 30}},  // from (x, y) to (x2, y2)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " with " + std::to_string(c.args.size() + 1));
    room->ClearAll();
    // Entering at 40 gives the forms without a start point a known place to slide from.
    Call("?Chara", "In", {Anna(), N(0), N(40), N(0)});
    Frames(1);
    std::vector<EpuValue> args = {Anna()};
    for (int v : c.args) args.push_back(N(v));
    Call("?Chara", c.member, args);
    // Read straight after the call, before another frame runs: the forms with a start point have
    // already moved her there, while the others leave her at 40.
    EXPECT_EQ(Position(), c.start);
    // The slides last 4 frames; the 2 to spare show that she stays at the end point.
    Frames(6);
    EXPECT_EQ(Position(), c.end);
  }
}

// A slide from a point with another pose cross-fades the new pose in over
// 10 frames while it slides (a shown character from its old pose, one not
// shown from nothing).
TEST_F(RoomCharaScriptTest, ASlideFromAPointCrossFadesANewPose) {
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "not shown");
    room->ClearAll();
    if (shown) {
      Call("?Chara", "In", {Anna(), N(0), N(40), N(0)});
      Frames(1);
    }
    const int oldFront = room->Slot(0).Front();
    // Pose 1, from x 40 to x 60 in 20 frames. The slide is longer than the fade, so the two can be
    // checked apart.
    Call("?Chara", "Slide", {Anna(), N(1), N(40), N(60), N(20)});
    Frames(4);  // counters 0..3 of 10: alpha 3 x 255 / 9
    const CharaPictures& p = room->Pictures(0);
    const int front = room->Slot(0).Front();
    ASSERT_TRUE(p.face[front].visible);
    EXPECT_NEAR(p.face[front].alpha, 85.0f / 255, 1e-3);
    if (shown) {
      ASSERT_NE(front, oldFront);
      EXPECT_TRUE(p.face[oldFront].visible) << "the old pose shows under the new one";
    }
    // Four of 20 frames have passed, so she must be strictly between the ends.
    EXPECT_GT(Position()[0], 40);
    EXPECT_LT(Position()[0], 60);
    // This makes ten frames in all: counter 9 gives 9 * 255 / 9 = 255, the full alpha, while the
    // slide still runs.
    Frames(6);
    EXPECT_FLOAT_EQ(p.face[front].alpha, 1.0f);
    // The two buffers have the indices 0 and 1, so ^ 1 gives the other one.
    EXPECT_FALSE(p.face[front ^ 1].visible);
    // 22 frames in all, past the end of the 20-frame slide.
    Frames(12);
    EXPECT_EQ(Position(), (std::vector<int>{60, 0}));
    EXPECT_FALSE(room->IsBusy());
  }
}

TEST_F(RoomCharaScriptTest, ScriptBuiltinsScrollWinkNameAndLeaveAll) {
  Call("?Chara", "In", {Anna(), N(0), N(40), N(0)});
  Frames(1);
  // The frame count comes first here, unlike in a slide: 4 frames, 16 pixels. ScrollXY likewise
  // takes frames, x, y.
  Call("?Chara", "Scroll", {N(4), N(16)});
  Frames(6);
  // The stored scroll is in 1/256 pixel and has the opposite sign of the argument.
  EXPECT_EQ(room->scroll[0], -16 * 256) << "the characters scroll left by 16";
  EXPECT_EQ(room->scroll[1], 0);
  Call("?Chara", "ScrollXY", {N(2), N(0), N(8)});
  Frames(4);
  EXPECT_EQ(room->scroll[1], -8 * 256);
  const int anna = total().FindIndex("&ANNA");
  Call("?Chara", "Wink", {Anna(), N(0)});
  EXPECT_EQ(total().GetBlink(anna), 0);
  Call("?Chara", "Wink", {Anna(), N(3)});
  // Any value but 0 would do if it is treated as a switch; here 3 is stored as 1.
  EXPECT_EQ(total().GetBlink(anna), 1);
  Call("?Chara", "Name", {Anna(), N(2)});
  EXPECT_FALSE(total().IsNameLeft("&ANNA"));
  Call("?Chara", "Out_All", {N(2)});
  Frames(3);
  EXPECT_FALSE(room->IsShown("&ANNA"));
}

TEST_F(RoomCharaScriptTest, AnimeStopWaitsWhileTheAnimationRuns) {
  // Pose 51 plays pose 1's three frames once; the wait passes frames until
  // it stands.
  Call("?Chara", "In", {Anna(), N(51), N(40), N(0)});
  Frames(1);
  // The hook is a plain function pointer, so its lambda cannot capture; it reaches the counter and
  // the room through statics, which are set again before use.
  static int frames = 0;
  static CRoomChara* r = nullptr;
  frames = 0;
  r = room.get();
  const FrameFunction hook = [](std::int32_t) -> std::int32_t {
    // Ends a wait that would otherwise hang the test.
    if (++frames > 100) throw std::runtime_error("AnimeStop never ended");
    // The wait only calls the hook, so the hook has to advance the animation itself, or it would
    // not reach its end.
    r->UpdateAll();
    r->Animate();
    return 0;
  };
  Call("?Chara", "AnimeStop", {Anna(), N(1)}, hook);
  EXPECT_GT(frames, 0) << "it waited";
  // AnimeStop answers whether the animation still runs, so false means that it stands.
  EXPECT_FALSE(room->AnimeStop("&ANNA", 1)) << "until the animation stopped";
  frames = 0;
  Call("?Chara", "AnimeStop", {Anna(), N(1)}, hook);
  EXPECT_EQ(frames, 0) << "a stopped animation does not wait";
}

}  // namespace
