// The rules of the background module that need no screen: picture names to
// file names, the shared linear step, and the place data's records of the
// commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/bg/bg.h"
#include "game/bg/file_manager.h"
#include "game/bg/interpolate_step.h"
#include "game/game_links.h"
#include "support/picture_links.h"

namespace {

using qdtest::FakeFlow;
using qdtest::FakeScript;

std::string Resolve(const char* name) {
  CFileManager manager;
  char out[kPictureNameSize];
  std::int32_t flag = 7;
  const bool ok = manager.Resolve(name, out, &flag);
  EXPECT_EQ(flag, 0);
  return ok ? std::string(out) : std::string("(refused)");
}

TEST(FileManager, NamesResolveToArchiveFiles) {
  FakeScript script;
  FakeFlow flow;
  qdtest::ScopedLinks links(&script, nullptr, nullptr, &flow);
  struct Case {
    const char* name;
    const char* script;
    bool replay;
    const char* want;
  } cases[] = {
      {":A10\x81\xCBroom_010", "", false, "bg/A10/room_010.dat"},
      {":title", "", false, "bg/novel/title.dat"},
      {"#title", "", false, "bg/novel/title.dat"},
      {"./bg/x", "", false, "bg/x.dat"},
      {".\\bg\\x", "", false, "bg\\x.dat"},
      {":A10/room_010", "", false, "bg/A10/room_010.dat"},
      {":\x82\xA0/b", "", false, "bg/\x82\xA0/b.dat"},
      // A trail byte that looks like '/' belongs to its lead byte.
      {":\x81/x", "", false, "bg/novel/\x81/x.dat"},
      // Room views: unchanged when the calling script is of that room or a
      // replay runs, else a file named after the view.
      {":#A10view", "@A10", false, ":#A10view"},
      {":#A10view", "@B20", false, "bg/A10view.dat"},
      {":#A10view", "@B20", true, ":#A10view"},
      {":#A1", "@A1", false, ":#A1"},
      {":#A1", "", false, "bg/A1.dat"},
  };
  for (const Case& c : cases) {
    script.calling = c.script;
    flow.replay = c.replay ? 1 : 0;
    EXPECT_EQ(Resolve(c.name), c.want) << c.name;
  }
}

TEST(FileManager, NamesTooLongForTheFileNameAreRefused) {
  const std::string fits = ":" + std::string(241, 'a');  // "bg/novel/" + 241 + ".dat" = 254
  EXPECT_EQ(Resolve(fits.c_str()).size(), 254u);
  const std::string tooLong = ":" + std::string(243, 'a');
  EXPECT_EQ(Resolve(tooLong.c_str()), "(refused)");
  EXPECT_EQ(Resolve(("./" + std::string(300, 'b')).c_str()), "(refused)");
  char small[12];
  EXPECT_FALSE(MakePicturePath(":A10/room_010", small, sizeof small));
  EXPECT_STREQ(small, "");
}

TEST(InterpolateStepTest, LinearStepsReachTheTargetAtTheLastStep) {
  struct Case {
    int from, to, steps, step, want;
  } cases[] = {
      {100, 0, 30, 0, 100}, {100, 0, 30, 1, 96},  {100, 0, 30, 28, 3}, {100, 0, 30, 29, 0},
      {100, 0, 30, 40, 0},  {0, 255, 5, 2, 127},  {7, 9, 1, 0, 9},     {7, 9, 0, 0, 9},
      {-50, 50, 3, 1, 0},   {0, 128, 4, 3, 128},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InterpolateStep(c.from, c.to, c.steps, c.step), c.want)
        << c.from << "->" << c.to << " " << c.step << "/" << c.steps;
  }
}

BackgroundRecord Picture(const char* name, int slide) {
  BackgroundRecord r{};
  std::snprintf(r.name, sizeof r.name, "%s", name);
  r.fade = 1;
  r.slide = slide;
  r.order = 2;
  return r;
}

TEST(BackgroundRecords, ChannelsEightNineAndTenShareTwoRecords) {
  BackgroundRecord rec[2] = {};
  ASSERT_TRUE(RecordBackgroundCommand(rec, 10, BgRecordKind::kPicture, Picture(":both", 5)));
  EXPECT_EQ(rec[0].channel, 10);
  EXPECT_STREQ(rec[0].name, ":both");
  EXPECT_EQ(rec[1].channel, 24) << "record 1 follows record 0";

  BackgroundRecord slide{};
  slide.slide = 77;
  RecordBackgroundCommand(rec, 10, BgRecordKind::kSlide, slide);
  EXPECT_EQ(rec[0].slide, 77);
  EXPECT_EQ(rec[1].slide, 77);

  // Channel 8 while record 0 holds 10: record 0 is first copied to record 1
  // (as channel 9).
  ASSERT_TRUE(RecordBackgroundCommand(rec, 8, BgRecordKind::kPicture, Picture(":main", 3)));
  EXPECT_EQ(rec[0].channel, 8);
  EXPECT_STREQ(rec[0].name, ":main");
  EXPECT_EQ(rec[1].channel, 9);
  EXPECT_STREQ(rec[1].name, ":both");
  EXPECT_EQ(rec[1].slide, 77);

  // Channel 9 while record 0 holds 10: record 0 becomes channel 8.
  RecordBackgroundCommand(rec, 10, BgRecordKind::kPicture, Picture(":both", 0));
  BackgroundRecord fill{};
  fill.colour = 0x7C00;
  fill.fade = 1;
  fill.order = 1;
  RecordBackgroundCommand(rec, 9, BgRecordKind::kFill, fill);
  EXPECT_EQ(rec[0].channel, 8);
  EXPECT_EQ(rec[1].channel, 9);
  EXPECT_EQ(rec[1].fill, 1);
  EXPECT_EQ(rec[1].colour, 0x7C00);
  EXPECT_EQ(rec[1].order, 1);

  // The saved bytes: fill flag, padding, channel at 4, name at 8, fade at
  // 104, slide at 108, order at 112, colour at 116.
  unsigned char bytes[120];
  std::memcpy(bytes, &rec[1], sizeof bytes);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[4], 9);
  EXPECT_EQ(bytes[8], ':');
  EXPECT_EQ(bytes[104], 1);
  EXPECT_EQ(bytes[112], 1);
  EXPECT_EQ(bytes[116] | (bytes[117] << 8), 0x7C00);

  BackgroundRecord unterminated{};
  std::memset(unterminated.name, 'x', sizeof unterminated.name);
  const BackgroundRecord before = rec[0];
  EXPECT_FALSE(RecordBackgroundCommand(rec, 8, BgRecordKind::kPicture, unterminated));
  EXPECT_EQ(std::memcmp(&before, &rec[0], sizeof before), 0) << "nothing written";
}

}  // namespace
