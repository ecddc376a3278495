/*
 * Checks the staff roll's timing, layout and endings, and the fade that lets a player leave it,
 * without a screen. StaffSource writes a table as assembler text, the fixture's Load assembles it
 * into a memory block, and Take picks one roll from it by label. RollRig then steps that roll with
 * its own clock and records each print with the frame it came in, which the tests compare with
 * positions and times worked out by hand. Load has to come before Take, since Take reads the block
 * that Load made.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chara_fixture.h"
#include "game/novel/staff_roll.h"
#include "sir/sir_source.h"

namespace {

// A staff table with the given rolls (name, lines); a line list without
// "[E]" simply ends.
std::string StaffSource(const std::vector<std::pair<std::string, std::vector<std::string>>>& rolls) {
  // The root is a list of pointer pairs, name then line list, closed by 16 zero bytes. Each line
  // list is closed by 8 zero bytes, so a roll without "[E]" still has an end to find.
  std::string s = "root r\nr:\n";
  for (std::size_t i = 0; i < rolls.size(); ++i) s += "ptr n" + std::to_string(i) + "\nptr t" + std::to_string(i) + "\n";
  s += "zero 16\n";
  for (std::size_t i = 0; i < rolls.size(); ++i) {
    s += "t" + std::to_string(i) + ":\n";
    for (std::size_t j = 0; j < rolls[i].second.size(); ++j) s += "ptr l" + std::to_string(i) + "_" + std::to_string(j) + "\n";
    s += "zero 8\nn" + std::to_string(i) + ":\nstr \"" + rolls[i].first + "\"\n";
    for (std::size_t j = 0; j < rolls[i].second.size(); ++j) {
      s += "l" + std::to_string(i) + "_" + std::to_string(j) + ":\nstr \"";
      for (char c : rolls[i].second[j]) {
        char b[8];
        // Each byte goes out as an escape, so quotes and Shift-JIS bytes can't break the quoted
        // string. Without the cast a negative char would print as eight hex digits and be cut off
        // by the buffer.
        std::snprintf(b, sizeof b, "\\x%02X", static_cast<unsigned char>(c));
        s += b;
      }
      s += "\"\n";
    }
  }
  return s;
}

struct Printed {
  bool small;
  std::int32_t x, y;
  std::string text;
  int frame;
  // Leaves out `frame`, so two runs are equal when they print the same things in the same places,
  // whenever that was.
  bool operator==(const Printed& o) const {
    return small == o.small && x == o.x && y == o.y && text == o.text;
  }
};

// A fake clock at 60 frames a second and a box that records prints.
class RollRig : public IRollOutput {
 public:
  double Now() override { return now; }
  // Goes back to 0 only if every box made was also deleted.
  void MakeBox() override { ++boxes; }
  void DeleteBox() override { --boxes; }
  void ScrollBox(std::int32_t rows) override { scrolled += rows; }
  void SetLayerOffset(float, float) override {}
  std::int32_t TextWidth(bool, const char* text) override { return 10 * static_cast<std::int32_t>(std::strlen(text)); }
  void Print(bool small, std::int32_t x, std::int32_t y, const char* text) override {
    printed.push_back(Printed{small, x, y, text, frame});
  }
  // Runs the roll to its end (at most `limit` frames); answers the frames.
  int Run(StaffRoll& roll, int limit = 100000, int suspendAt = -1, double suspendFor = 0) {
    // The suspension falls between two steps, and the clock jumps while the roll is suspended. The
    // default suspendAt of -1 never matches a frame. An answer of -1 means that the roll was still
    // running at the limit.
    for (frame = 0; frame < limit; ++frame) {
      if (frame == suspendAt) {
        roll.Suspend(now);
        now += suspendFor;
        roll.Resume(now);
      }
      if (roll.Step(*this)) return frame;
      now += 1.0 / 60;
    }
    return -1;
  }
  const Printed* Find(const std::string& text) const {
    for (const Printed& p : printed) {
      if (p.text == text) return &p;
    }
    return nullptr;
  }
  double now = 1000.0;
  int frame = 0;
  int boxes = 0;
  std::int32_t scrolled = 0;
  std::vector<Printed> printed;
};

class StaffRollTest : public ::testing::Test {
 protected:
  void Load(const std::vector<std::pair<std::string, std::vector<std::string>>>& rolls) {
    block = qdtest::Assemble(StaffSource(rolls));
    ASSERT_NE(block->root(), nullptr);
  }
  bool Take(StaffRoll& roll, const char* label) { return roll.Take(block->root(), block->begin(), block->end(), label); }
  std::unique_ptr<qdtest::RelocatedCopy> block;
};

TEST_F(StaffRollTest, SpeedTwoHundredScrollsTwiceAsFast) {
  Load({{"Slow", {"[L] 300", "X", "[L] 600", "[E]"}}, {"Fast", {"[S] 200", "[L] 300", "X", "[L] 600", "[E]"}}});
  StaffRoll slow, fast;
  ASSERT_TRUE(Take(slow, ":Slow"));
  ASSERT_TRUE(Take(fast, ":Fast"));
  RollRig a, b;
  const int slowEnd = a.Run(slow);
  const int fastEnd = b.Run(fast);
  EXPECT_EQ(slow.Speed(), 100);
  EXPECT_EQ(fast.Speed(), 200);
  ASSERT_TRUE(a.Find("X") && b.Find("X"));
  // 300 pixels at 23.4375 pixels a second take 12.8 s: frame 768 (+ 2 set-up frames).
  EXPECT_NEAR(a.Find("X")->frame, 770, 1);
  EXPECT_NEAR(b.Find("X")->frame, 386, 1);
  // The two set-up frames don't depend on the speed, so they come off both counts before the
  // doubling.
  EXPECT_NEAR(slowEnd - 2, 2 * (fastEnd - 2), 2);
  EXPECT_EQ(a.boxes, 0);
  EXPECT_NEAR(a.scrolled, 930, 1);  // up to the "[E]" line: 300 + 30 for "X" + 600
}

TEST_F(StaffRollTest, SuspendAndResumeSkipNoCredit) {
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) lines.push_back("Credit " + std::to_string(i));
  lines.push_back("[E]");
  Load({{"Roll", lines}});
  StaffRoll plain, paused;
  ASSERT_TRUE(Take(plain, ":Roll"));
  ASSERT_TRUE(Take(paused, ":Roll"));
  RollRig a, b;
  const int plainEnd = a.Run(plain);
  // Frame 300 is 5 seconds in, with credits already on their way. Counted as roll time, the 120
  // seconds would scroll about 2812 pixels, more than the 40 lines of 30 pixels together.
  const int pausedEnd = b.Run(paused, 100000, 300, 120.0);
  ASSERT_EQ(a.printed.size(), 40u);
  EXPECT_EQ(b.printed, a.printed);
  EXPECT_NEAR(pausedEnd, plainEnd, 1);
  for (const Printed& p : b.printed) EXPECT_EQ(p.y, 544) << p.text;  // every credit enters at the bottom
}

TEST_F(StaffRollTest, CreditsTakeTheirColumnsFontsAndConversions) {
  Load({{"Roll",
         {"[A] Cast", "Role\x87\x40Name", "Solo", "[C] Mid", "[C] " + std::string(100, 'w'), "[A] a\x81\x43" "b",
          "\"Quoted\"", "\x81\x87\x40", "[E]"}}});
  StaffRoll roll;
  ASSERT_TRUE(Take(roll, ":Roll"));
  RollRig rig;
  rig.Run(roll);
  // "Mid" is 30 pixels wide and centred on 472. The 100 letters are 1000 wide and would start at
  // 472 - 500 = -28, so x is held at 0. The full-width comma prints as a plain one, and the outer
  // quotes are dropped.
  const std::vector<Printed> want = {
      {true, 520, 544, "Cast", 0},
      {false, 467 - 40, 544, "Role", 0},
      {false, 477, 544, "Name", 0},
      {false, 540, 544, "Solo", 0},
      {true, 472 - 15, 544, "Mid", 0},
      {true, 0, 544, std::string(100, 'w'), 0},
      {true, 520, 544, "a,b", 0},
      {false, 540, 544, "Quoted", 0},
      {false, 540, 544, "\x81\x87\x40", 0},  // the separator's bytes straddle two characters
  };
  ASSERT_EQ(rig.printed.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Printed& got = rig.printed[i];
    EXPECT_EQ(got.text, want[i].text) << i;
    EXPECT_EQ(got.x, want[i].x) << i;
    EXPECT_EQ(got.small, want[i].small) << i;
    // Each line prints when the scroll reaches it: at the bottom edge.
    EXPECT_EQ(got.y, 544) << i;
  }
}

TEST_F(StaffRollTest, DamagedOrMissingRollsEnd) {
  Load({{"NoEnd", {"A", "B"}}, {"Zero", {"[S] 0", "A", "[E]"}}});
  struct Case {
    const char* label;
    bool found;
    std::size_t prints;
  };
  // A missing label makes Take fail, yet stepping that roll must still end, with no print. Speed 0
  // must not leave the roll standing still: "A" prints and the end is reached.
  const Case cases[] = {{":NoEnd", true, 2}, {":Missing", false, 0}, {":Zero", true, 1}};
  for (const Case& c : cases) {
    StaffRoll roll;
    EXPECT_EQ(Take(roll, c.label), c.found) << c.label;
    RollRig rig;
    EXPECT_GE(rig.Run(roll, 200000), 0) << c.label;
    EXPECT_EQ(rig.printed.size(), c.prints) << c.label;
    EXPECT_EQ(rig.boxes, 0) << c.label;
  }
}

TEST(EndingFadeTest, DecideFadesOnlyWhenTheRollMaySkip) {
  // Static, so that the lambda can read them without a capture and still convert to a plain
  // function pointer.
  static bool bed4, ced1;
  auto flags = [](const char* name) {
    return (bed4 && std::strcmp(name, "$FLOW_OPEN_Bed4_end") == 0) ||
           (ced1 && std::strcmp(name, "$FLOW_OPEN_Ced1_end") == 0);
  };
  struct Case {
    const char* label;
    bool bed4, ced1, skip;
  };
  // The fourth row has only the Ced1 flag set and still lets ":BEnding" be skipped; ":AEnding"
  // can't be skipped even with both flags.
  const Case cases[] = {{":BEnding", true, false, true},  {":BEnding", false, false, false},
                        {":CEnding", false, true, true},  {":BEnding", false, true, true},
                        {":AEnding", true, true, false}};
  for (const Case& c : cases) {
    bed4 = c.bed4;
    ced1 = c.ced1;
    EXPECT_EQ(RollMaySkip(c.label, flags), c.skip) << c.label << c.bed4 << c.ced1;
  }

  EndingFade fade;
  fade.skipAllowed = true;
  int stops = 0, frames = 0;
  // The button is held from frame 10 on, and the fade takes 60 updates: 10 + 60 = 70 frames.
  // Update answers true just once, although the button stays down.
  for (; frames < 200 && fade.Busy(); ++frames) {
    if (fade.Update(false, frames >= 10 ? 0x1 : 0)) ++stops;
  }
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(frames, 70);
  EXPECT_NEAR(fade.opacity, 1.0f, 1e-4);

  // With skipAllowed left at its default, buttons do nothing; a true first argument ends the wait
  // at once, without a button.
  EndingFade locked;
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(locked.Update(false, 0x3));
  EXPECT_TRUE(locked.Busy());
  EXPECT_FLOAT_EQ(locked.opacity, 0.0f);
  locked.Update(true, 0);
  EXPECT_FALSE(locked.Busy());
}

}  // namespace
