#include <gtest/gtest.h>

#include <string>

#include "game/novel/debug.h"

namespace {

struct World final : IDebugWorld {
  bool readTextOnly = true, story = false, escape = false, item = false;
  std::int32_t mode = 0;
  std::uint8_t alreadyRead = 0, searchMark = 0, text = 1, latch = 0, screen = 0, option = 1, abort = 0;
  std::uint32_t held = 0, pressed = 0;
  bool pressPosition = false, pointerDown = false;

  bool ReadTextOnlySkip() override { return readTextOnly; }
  bool StoryActive() override { return story; }
  bool EscapeActive() override { return escape; }
  bool ItemScreen() override { return item; }
  std::int32_t ReadMode() override { return mode; }
  std::uint8_t AlreadyRead() override { return alreadyRead; }
  std::uint8_t SearchMark() override { return searchMark; }
  std::uint8_t& TextByte() override { return text; }
  std::uint8_t& SkipLatch() override { return latch; }
  std::uint8_t& ScreenByte() override { return screen; }
  std::uint8_t OptionByte() override { return option; }
  std::uint8_t AbortByte() override { return abort; }
  std::uint32_t Held() override { return held; }
  std::uint32_t Pressed() override { return pressed; }
  void ClearPressed() override { pressed = 0; }
  bool PressPosition() override { return pressPosition; }
  bool PointerDown() override { return pointerDown; }
};

struct Case {
  const char* name;
  void (*set)(World& w, CDebug& d);
  bool skipLine, mayWait, clickAdvance, autoAdvance;
};

TEST(DebugModuleTest, TruthTableOfTheTextAdvanceQuestions) {
  const Case cases[] = {
      {"plain", [](World&, CDebug&) {}, false, true, true, true},
      {"all text may be skipped", [](World& w, CDebug&) { w.readTextOnly = false; }, true, true, true, true},
      {"story, unread line", [](World& w, CDebug&) { w.story = true; }, false, true, true, true},
      {"story, read line", [](World& w, CDebug&) { w.story = true, w.alreadyRead = 1; }, true, true, true, true},
      {"story skipping a read line", [](World& w, CDebug&) { w.story = true, w.alreadyRead = 1, w.mode = 2; },
       true, false, false, true},
      {"skip mode on an unread line", [](World& w, CDebug&) { w.story = true, w.mode = 2; },
       false, true, true, true},
      {"skip mode outside the story", [](World& w, CDebug&) { w.readTextOnly = false, w.mode = 2; },
       true, true, true, true},
      {"escape room, searched", [](World& w, CDebug&) { w.escape = true, w.searchMark = 1; }, true, true, true, true},
      {"item screen, not searched", [](World& w, CDebug&) { w.item = true; }, false, true, true, true},
      {"abort", [](World& w, CDebug&) { w.abort = 1; }, false, false, false, false},
      {"latch, A held", [](World& w, CDebug&) { w.latch = 1, w.held = 0x1; }, false, false, true, true},
      {"latch, L held", [](World& w, CDebug&) { w.latch = 1, w.held = 0x200; }, false, false, true, true},
      {"latch, pointer up", [](World& w, CDebug&) { w.latch = 1; }, false, true, true, true},
      {"latch, pointer down", [](World& w, CDebug&) { w.latch = 1, w.pointerDown = true; }, false, false, true, true},
      {"auto-play", [](World&, CDebug& d) { d.SetAutoPlay(1); }, false, true, false, false},
      {"auto-play, option byte 0", [](World& w, CDebug& d) { d.SetAutoPlay(1), w.option = 0; },
       false, true, false, true},
      {"abort, option byte 0", [](World& w, CDebug&) { w.abort = 1, w.option = 0; }, false, false, false, true},
  };
  for (const Case& c : cases) {
    World w;
    CDebug d(w);
    c.set(w, d);
    EXPECT_EQ(d.CanSkipLine(), c.skipLine) << c.name;
    EXPECT_EQ(d.MayWait(), c.mayWait) << c.name;
    EXPECT_EQ(d.TakeClickAdvance(), c.clickAdvance) << c.name;
    EXPECT_EQ(d.CanAutoAdvance(), c.autoAdvance) << c.name;
  }
}

TEST(DebugModuleTest, AFirstClickOnlyRevealsTheText) {
  for (const bool byPointer : {false, true}) {
    World w;
    CDebug d(w);
    w.text = 0;
    if (byPointer) {
      w.pressPosition = true;
    } else {
      w.pressed = 0x201;
    }
    EXPECT_FALSE(d.TakeClickAdvance());
    EXPECT_EQ(w.text, 1);
    EXPECT_EQ(w.pressed, 0u);
    w.pressPosition = false;
    EXPECT_TRUE(d.TakeClickAdvance());
  }
}

TEST(DebugModuleTest, EachFrameNotesTheScreenAndLatchesPresses) {
  World w;
  CDebug d(w);
  d.NoteFrame();
  EXPECT_EQ(w.screen, 1);
  EXPECT_EQ(w.latch, 0);
  w.pressed = 0x2;  // cancel does not latch
  d.NoteFrame();
  EXPECT_EQ(w.latch, 0);
  w.pressed = 0x200;
  d.NoteFrame();
  EXPECT_EQ(w.latch, 1);
  w.latch = 0;
  w.pressed = 0;
  w.pressPosition = true;
  d.NoteFrame();
  EXPECT_EQ(w.latch, 1);
}

TEST(DebugModuleTest, InitClearsTheSwitchAndTheMarks) {
  World w;
  CDebug d(w);
  d.SetAutoPlay(1);
  d.SetBothMarks();
  EXPECT_TRUE(d.IsAutoPlay());
  EXPECT_EQ(d.marks[1], 1);
  d.SetMark(3);
  EXPECT_EQ(d.marks[0], 3);
  EXPECT_EQ(d.marks[1], 0);
  d.Init();
  EXPECT_FALSE(d.IsAutoPlay());
  EXPECT_EQ(d.marks[0], 0);
}

}  // namespace
