// The talk window of the room characters on a real screen (SDL offscreen,
// Mesa): lines printed into the message window and the novel view's box,
// the name window's side read back from the drawn screen, the forms of a
// speaker line, and the window rebuilt from the line list after a screen or
// a load.
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/display/device.h"
#include "game/render/draw2d.h"
#include "game/save/save_cursor.h"
#include "game/window/text_rules.h"
#include "support/dorvane/member_calls.h"
#include "talk_fixture.h"

namespace {

using qdtest::Pixel;
using qdtest::ReadPixel;
using wintest::Sjis;

const char kWait[] = "\x81\xA5";
const char kCode[] = "\x87\x53";

std::vector<unsigned char> TextPixels(IText* box) {
  CCanvas* c = static_cast<CText*>(box)->canvas();
  if (!c) return {};
  return qdtest::ReadTexture(c->text.texture->glName(), c->text.texture->allocatedWidth(),
                             c->text.texture->allocatedHeight());
}

int Covered(const std::vector<unsigned char>& p) {
  int n = 0;
  for (std::size_t i = 3; i < p.size(); i += 4) n += p[i] != 0;
  return n;
}

class TalkScreenTest : public qdtest::TalkWindowTest {
 protected:
  void SetUp() override {
    OpenTalkScreen("talk-window");
    Speaker(20, "&ANNA");
    Speaker(21, "&HERO");
    messages.names[30] = Sjis("あいう");
    messages.names[31] = Sjis("かきくけこ");
    Line(1, "L_0101", "Talk", "ANNA", Sjis("あいう"));
    Line(2, "L_0102", "Narration", "", Sjis("かき"));
    Line(3, "L_0103", "Select", "", Sjis("く"));
    Line(4, "L_0104", "Talk", "ANNA", "");
    Line(5, "L_0105", "Talk", "HERO", Sjis("けこ"));
  }
  // The message window and what hangs on it, drawn on a black screen.
  void DrawWindow() {
    OpenGLBeginFrame();
    SetUp2D();
    room->GetMessageWindow()->GetNode()->DrawTree();
    glFinish();
  }
  static bool IsGreen(const Pixel& p) { return qdtest::Near(p, Pixel{0, 255, 0, 255}, 8); }
  static bool IsBlue(const Pixel& p) { return qdtest::Near(p, Pixel{0, 0, 255, 255}, 8); }
  // Pixels of the message window's text area that are not its blue frame.
  int TextOverFrame() {
    DrawWindow();
    int n = 0;
    for (int y = 424; y < 492; y += 2) {
      for (int x = 93; x < 867; x += 2) n += !IsBlue(ReadPixel(x, y));
    }
    return n;
  }
};

TEST_F(TalkScreenTest, ASpokenLinePrintsInTheMessageWindow) {
  EXPECT_FALSE(room->IsWindowShown());
  room->TalkLine(20, 30, &qdtest::PressingHook);
  EXPECT_TRUE(room->IsWindowShown());
  EXPECT_EQ(room->talking, 0);
  EXPECT_STREQ(room->speaker, "&ANNA");
  ASSERT_EQ(room->lineCount, 1);
  EXPECT_EQ(room->lines[0].label, 30);
  EXPECT_EQ(room->lines[0].place, 7);
  // Its backlog form: the speaker symbol's name ("ANNA", 40 pixels) indented
  // to 104, then the text in brackets.
  EXPECT_EQ(std::string(room->BacklogForm()), std::string(kCode) + "x64ANNA" + kCode + "z128" + kCode + "x116" +
                                                  Sjis("「あいう」") + kWait);
  EXPECT_GT(TextOverFrame(), 0);
  EXPECT_TRUE(IsBlue(ReadPixel(80, 500)));  // the frame around the text box
  // The longer line covers more of the window.
  const int shortLine = Covered(TextPixels(room->GetMessageWindow()));
  room->ClearText();
  EXPECT_EQ(room->lineCount, 0);
  EXPECT_EQ(Covered(TextPixels(room->GetMessageWindow())), 0);
  room->TalkLine(20, 31, &qdtest::PressingHook);
  EXPECT_GT(Covered(TextPixels(room->GetMessageWindow())), shortLine);
  // Nothing went to the novel view.
  EXPECT_EQ(view->pageCount, 0);
}

TEST_F(TalkScreenTest, TheNameWindowStandsLeftOrRightAndNotForTheHero) {
  struct Case {
    const char* name;
    SymbolId speaker;
    std::int32_t side;  // of "&HERO", whose side "&ANNA" follows
    bool left, right;   // green name frame at the left / right end
  };
  const Case cases[] = {
      {"left", 20, 1, true, false},
      {"right", 20, 2, false, true},
      {"hero", 21, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    total().SetNameSide("&HERO", c.side);
    room->TalkLine(c.speaker, 30, &qdtest::PressingHook);
    EXPECT_EQ(room->nameShown, c.left || c.right ? 1 : 0);
    DrawWindow();
    EXPECT_EQ(IsGreen(ReadPixel(100, 390)), c.left) << ReadPixel(100, 390);
    EXPECT_EQ(IsGreen(ReadPixel(860, 390)), c.right) << ReadPixel(860, 390);
    EXPECT_TRUE(IsBlue(ReadPixel(80, 500)));
  }
  // Hiding the window takes the name with it; showing it again brings the
  // name back only while one is shown.
  total().SetNameSide("&HERO", 1);
  room->TalkLine(20, 30, &qdtest::PressingHook);
  room->SetWindowVisible(0);
  EXPECT_FALSE(room->IsWindowVisible());
  EXPECT_FALSE(room->NameWindow()->IsVisible());
  room->SetWindowVisible(1);
  EXPECT_TRUE(room->NameWindow()->IsVisible());
  room->TalkLine(21, 30, &qdtest::PressingHook);
  room->SetWindowVisible(0);
  room->SetWindowVisible(1);
  EXPECT_FALSE(room->NameWindow()->IsVisible());
}

TEST_F(TalkScreenTest, TheNameFrameFollowsTheNameWidthAndLanguage) {
  // "Anna": four one-byte glyphs of 10 pixels.
  struct Case {
    std::uint8_t language;
    std::int32_t side;
    float frameX, frameY;
    std::int32_t height;
  };
  const std::int32_t width = 40;
  const Case cases[] = {
      {1, 1, 130 - 24, 373, 35},
      {1, 2, 830 - width - 24, 373, 35},
      {0, 1, 130 - 24, 369, 39},
  };
  const std::uint8_t saved = g_TextLanguage;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frameX);
    g_TextLanguage = c.language;
    total().SetNameSide("&HERO", c.side);
    room->PlayLine(1, &qdtest::PressingHook);
    const CSprite91* frame = room->NameWindow()->GetFrameSprite();
    EXPECT_EQ(frame->x, c.frameX);
    EXPECT_EQ(frame->y, c.frameY);
    EXPECT_EQ(frame->frameWidth, width + 48);
    EXPECT_EQ(frame->frameHeight, c.height);
  }
  g_TextLanguage = saved;
}

TEST_F(TalkScreenTest, PlayLineByKind) {
  // Talk: both boxes print, the label joins the page and the line list.
  room->PlayLine(1, &qdtest::PressingHook);
  EXPECT_EQ(view->pageCount, 1);
  ASSERT_EQ(room->lineCount, 1);
  EXPECT_EQ(room->lines[0].label, 1);
  EXPECT_GT(Covered(TextPixels(room->GetMessageWindow())), 0);
  const int talkInNovel = Covered(TextPixels(view->GetTextBox()));
  EXPECT_GT(talkInNovel, 0);
  EXPECT_EQ(room->talking, 0);

  // Narration: only the novel view prints; the talk list stays.
  room->ClearText();
  room->PlayLine(2, &qdtest::PressingHook);
  EXPECT_EQ(view->pageCount, 2);
  EXPECT_EQ(room->lineCount, 0);
  EXPECT_EQ(Covered(TextPixels(room->GetMessageWindow())), 0);
  EXPECT_GT(Covered(TextPixels(view->GetTextBox())), talkInNovel);

  // Other kinds, empty texts and unknown labels show nothing.
  for (SymbolId s : {3, 4, 9}) {
    room->PlayLine(s, &qdtest::PressingHook);
    EXPECT_EQ(room->lineCount, 0) << s;
    EXPECT_EQ(Covered(TextPixels(room->GetMessageWindow())), 0) << s;
  }
  EXPECT_EQ(view->pageCount, 3);  // the other kind is recorded on the page
}

TEST_F(TalkScreenTest, BuildLineTakesTheSpeakerFormsOnlyForANamedSpeaker) {
  const std::string text = Sjis("あい");
  // The novel view's box is at a line start.
  view->GetTextBox()->Clear();
  room->SetSpeaker("&ANNA");
  room->BuildLine(text.c_str(), "ANNA");
  // "Anna" is 40 pixels wide: indent 64.
  EXPECT_EQ(std::string(room->BacklogForm()), std::string(kCode) + "x64Anna" + kCode + "z128" + kCode + "x116" +
                                                  Sjis("「") + text + Sjis("」") + kWait);
  EXPECT_EQ(std::string(room->WindowForm()), text + kWait);
  for (const char* none : {"", "TEXT_NOONE"}) {
    room->BuildLine(text.c_str(), none);
    EXPECT_EQ(std::string(room->BacklogForm()), std::string(kCode) + "z128" + kCode + "x128" + text + kWait) << none;
  }
  // Away from a line start (a line kept open by its N code) the speaker form
  // continues the line.
  view->GetTextBox()->SetText((Sjis("う") + kCode + "N" + kWait).c_str(), 0, -1, 1, 0);
  ASSERT_FALSE(view->GetTextBox()->IsAtLineStart());
  room->BuildLine(text.c_str(), "ANNA");
  EXPECT_EQ(std::string(room->BacklogForm()), std::string(kCode) + "z128" + kCode + "g" + text + Sjis("」") + kWait);
}

TEST_F(TalkScreenTest, ShowWindowsRebuildsTheLastLineAfterAScreen) {
  room->PlayLine(1, &qdtest::PressingHook);
  const std::vector<unsigned char> printed = TextPixels(room->GetMessageWindow());
  ASSERT_GT(Covered(printed), 0);
  room->KeepState(0);
  room->HideWindows(true, false);
  EXPECT_FALSE(room->IsWindowShown());
  EXPECT_EQ(Covered(TextPixels(room->GetMessageWindow())), 0);
  room->ShowWindows();
  EXPECT_TRUE(room->IsWindowShown());
  EXPECT_EQ(TextPixels(room->GetMessageWindow()), printed);
  EXPECT_TRUE(room->NameWindow()->IsVisible());
  // Without keeping the lines the window comes back empty.
  room->HideWindows(false, true);
  EXPECT_EQ(room->lineCount, 0);
  EXPECT_EQ(room->windowColour, 0u);
  room->ShowWindows();
  EXPECT_EQ(Covered(TextPixels(room->GetMessageWindow())), 0);
}

TEST_F(TalkScreenTest, ShowTextPrintsWithoutAName) {
  room->TalkLine(20, 30, &qdtest::PressingHook);
  ASSERT_TRUE(room->NameWindow()->IsVisible());
  room->ClearText();
  room->ShowText((Sjis("かきく") + kWait).c_str(), &qdtest::PressingHook);
  EXPECT_EQ(room->talking, 0);
  EXPECT_FALSE(room->NameWindow()->IsVisible());
  EXPECT_GT(Covered(TextPixels(room->GetMessageWindow())), 0);
  // The kept line list comes back whole.
  room->lineCount = 1;
  room->KeepState(1);
  room->ClearText();
  room->RestoreState(1);
  EXPECT_EQ(room->lineCount, 1);
}

TEST_F(TalkScreenTest, TheLightsPulseOverEightyFrames) {
  struct Case {
    int frames;  // Animate calls before the one read
    float alpha;
  };
  const Case cases[] = {{0, 0.5f}, {20, 1.0f}, {40, 0.5f}, {60, 0.0f}, {80, 0.5f}};
  for (const Case& c : cases) {
    room->SetWindowVisible(1);  // restarts the pulse
    for (int i = 0; i <= c.frames; ++i) room->Animate();
    EXPECT_NEAR(room->Light(0).alpha, c.alpha, 1e-4) << c.frames;
    EXPECT_EQ(room->Light(1).alpha, room->Light(0).alpha);
  }
}

TEST_F(TalkScreenTest, ALineSavedWhilePrintingIsNotRebuiltOnLoad) {
  std::vector<std::uint8_t> finished(kSaveImageBytes, 0), midLine(kSaveImageBytes, 0);
  room->PlayLine(1, &qdtest::PressingHook);
  const std::vector<unsigned char> printed = TextPixels(room->GetMessageWindow());
  SaveCursorSet(finished.data(), 0);
  room->Save();
  // The second line is saved from its first frame, while it prints.
  bool saved = false;
  qdtest::OnFrame() = [&](int) {
    if (saved) return;
    saved = true;
    EXPECT_EQ(room->talking, 1);
    SaveCursorSet(midLine.data(), 0);
    room->Save();
  };
  room->PlayLine(5, &qdtest::PressingHook);
  qdtest::OnFrame() = nullptr;
  room.reset();

  room = std::make_unique<CRoomChara>(&total());
  SaveCursorSet(finished.data(), 0);
  room->Load();
  EXPECT_EQ(room->lineCount, 1);
  EXPECT_EQ(TextPixels(room->GetMessageWindow()), printed);
  EXPECT_TRUE(room->NameWindow()->IsVisible());

  room = std::make_unique<CRoomChara>(&total());
  SaveCursorSet(midLine.data(), 0);
  room->Load();
  EXPECT_EQ(room->lineCount, 0);
  EXPECT_EQ(room->talking, 0);
  EXPECT_EQ(Covered(TextPixels(room->GetMessageWindow())), 0);
}

// "JumpScript" closes the talk window and clears the novel view's page; with
// a wrong count it only reports.
TEST_F(TalkScreenTest, JumpScriptClosesTheWindowAndAWrongCountLeavesIt) {
  qdtest::MemberCalls calls;
  ASSERT_TRUE(calls.Load({"?System", "JumpScript", "~D", ":x", ":y"}));
  g_pRoomChara = room.get();
  g_pNovelView = view.get();
  room->TalkLine(20, 30, &qdtest::PressingHook);
  ASSERT_TRUE(room->IsWindowShown());
  calls.Call("?System", "JumpScript",
             {calls.Of(kValueString, "~D"), calls.Of(kValueString, ":x"), calls.Of(kValueString, ":y")});
  EXPECT_TRUE(room->IsWindowShown()) << "three arguments: nothing but the report";
  ASSERT_EQ(qdtest::MemberCalls::Errors().size(), 1u);
  EXPECT_NE(qdtest::MemberCalls::Errors()[0].find("60:invalid parameter ?System"), std::string::npos);
  calls.Call("?System", "JumpScript", {calls.Of(kValueString, "~D")});
  EXPECT_FALSE(room->IsWindowShown()) << "the jump closes the window";
  EXPECT_EQ(room->lineCount, 0);
  EXPECT_EQ(calls.epu().Data().runState, kRunJump);
  g_pNovelView = nullptr;
  calls.Release();
}

// The brightest red in a region of the screen as drawn: light text over the
// blue frame or the black ground shows its alpha there.
int MaxRed(int x, int y, int w, int h) {
  std::vector<unsigned char> p(static_cast<std::size_t>(w) * h * 4);
  glReadPixels(x, 544 - (y + h), w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  int red = 0;
  for (std::size_t i = 0; i < p.size(); i += 4) red = std::max(red, static_cast<int>(p[i]));
  return red;
}

// "FadeWin": mode 0 fades the message window's text, mode 1 the novel
// view's (its channel), mode 3 both, each over its frames, drawn at each
// step; then the window closes (0, 3) and the page is cleared (1, 3).
TEST_F(TalkScreenTest, FadeWinFadesTheWindowsAndTheNovelViewsText) {
  // The message window's text, then the novel view's box alone on black.
  struct Drawn {
    int window, novel;
  };
  static std::remove_pointer_t<decltype(this)>* self = nullptr;
  static std::vector<Drawn> seen;
  self = this;
  static const auto draw = [] {
    self->DrawWindow();
    const int window = MaxRed(93, 424, 774, 68);
    OpenGLBeginFrame();
    SetUp2D();
    self->view->GetTextBox()->GetNode()->DrawTree();
    glFinish();
    return Drawn{window, MaxRed(0, 0, 960, 544)};
  };
  struct Case {
    int mode;
    bool windowFades, novelFades;
  };
  for (const Case& c : {Case{0, true, false}, Case{1, false, true}, Case{3, true, true}}) {
    SCOPED_TRACE(c.mode);
    TearDown();
    SetUp();
    self = this;
    seen.clear();
    qdtest::MemberCalls calls;
    ASSERT_TRUE(calls.Load({"?System", "FadeWin"}));
    g_pRoomChara = room.get();
    g_pNovelView = view.get();
    room->PlayLine(1, &qdtest::PressingHook);
    const Drawn full = draw();
    ASSERT_GT(full.window, 100) << "light text in the window";
    ASSERT_GT(full.novel, 100) << "and in the novel view";
    calls.Call("?System", "FadeWin", {qdtest::MemberCalls::N(c.mode), qdtest::MemberCalls::N(5)},
               [](std::int32_t) {
                 seen.push_back(draw());
                 return 0;
               });
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_NEAR(seen[0].window, full.window, 8) << "full at the first step";
    EXPECT_NEAR(seen[0].novel, full.novel, 8);
    EXPECT_NEAR(seen[2].window, c.windowFades ? full.window / 2 : full.window, 12) << "the middle step";
    EXPECT_NEAR(seen[2].novel, c.novelFades ? full.novel / 2 : full.novel, 12);
    EXPECT_EQ(room->IsWindowShown(), !c.windowFades) << "the window closes after its fade";
    EXPECT_EQ(view->pageCount == 0, c.novelFades) << "the page is cleared after its fade";
    g_pNovelView = nullptr;
    calls.Release();
  }
}

}  // namespace
