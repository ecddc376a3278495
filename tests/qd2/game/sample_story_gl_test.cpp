// The sample game's story on the real window device and OpenGL driver (SDL
// offscreen): its own scripts, title pictures, shaders and glyph cache.
// After the start button the message window speaks its first line; the
// frame read back and the script's screen capture both show the line, and
// Enter, pumped through the window device into the game's input object,
// ends the key wait.  The story's 3D stage shows the sample's character lit
// and waving.
#include <SDL.h>

#include <luabind/luabind.hpp>

#include <filesystem>
#include <string>

#include "CGame.h"
#include "CGraphics.h"
#include "game_fixture.h"
#include "message/CMessage.h"
#include "support/test_env.h"
#include "support/video/gl_readback.h"

namespace {

namespace fs = std::filesystem;

class SampleStoryOnOpenGL : public qdtest::GameFixture {
 protected:
  // The sample's data beside its script archive, as the data archive holds
  // it.
  void CopySample() {
    fs::remove_all(folder / "script");
    fs::copy_file(QD2_DEMO_SCRIPTS, folder / "script.zip");
    fs::create_directories(folder / "pic");
    fs::copy(QD2_DEMO_PICTURES, folder / "pic" / "title");
    fs::copy(QD2_DEMO_WAIT_PICTURES, folder / "pic" / "wait");
    fs::copy(QD2_DEMO_SHADERS, folder / "shaders");
    fs::create_directories(folder / "font");
    fs::copy_file(QD2_DEMO_FONT, folder / "font" / fs::path(QD2_DEMO_FONT).filename());
    fs::create_directories(folder / "model");
    fs::copy_file(QD2_DEMO_MODEL, folder / "model" / "character.xml");
    fs::copy_file(QD2_DEMO_MOTION, folder / "model" / "character.anim");
  }
  // The start button's click and release, one frame each, and the frame
  // that enters the message scene; what the scripts printed meanwhile.
  std::string PressStart() {
    testing::internal::CaptureStdout();
    for (std::int32_t type : {GAME_EVENT_POINTER_PRESS, GAME_EVENT_POINTER_RELEASE}) {
      game->PostEvent(SGameEvent{type, "", 400.0f, 420.0f});
      Frame();
    }
    Frame();
    return testing::internal::GetCapturedStdout();
  }
  // One frame at a fixed step of the stopped engine clock.
  void Frame(irr::u32 ms = 16) {
    g_Timer->setTime(g_Timer->getTime() + ms);
    game->RunFrame();
  }
  void PushKey(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    ASSERT_TRUE(game->GetGraphics()->GetDevice()->run());
  }
  CMessage* Message() {
    luabind::object m = luabind::globals(CScript::State())["MESSAGE"];
    return m ? luabind::object_cast<CMessage*>(m) : nullptr;
  }
  // Light pixels (the glyphs are white on the title's darker colours) in
  // the rectangle x0..x1, y0..y1 of a picture.
  static int LightPixels(const qdtest::Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::uint32_t c = p.at(x, y);
        if (((c >> 16) & 0xFF) > 230 && ((c >> 8) & 0xFF) > 230 && (c & 0xFF) > 230) ++n;
      }
    return n;
  }
};

TEST_F(SampleStoryOnOpenGL, FirstLineShowsAndEnterEndsItsKeyWait) {
  CopySample();
  MakeOpenGLGame();
  if (HasFatalFailure()) return;
  g_Timer->stop();
  Frame();
  const std::string said = PressStart();
  ASSERT_NE(said.find("scene: message"), std::string::npos) << said;
  CMessage* m = Message();
  ASSERT_NE(m, nullptr);

  // The first line plays up to its key wait, where it stays while the
  // clock stands (the sample's own advance comes after a second).
  for (int i = 0; i < 400 && m->resumePoint != CMessage::RP_KEY_PLAYER; ++i) Frame();
  ASSERT_EQ(m->resumePoint, CMessage::RP_KEY_PLAYER);
  const std::uint32_t atWait = m->cursor;
  ASSERT_EQ(m->Commands()[atWait - 1].type, EMCT_KEY_WAIT);
  Frame(100);
  EXPECT_EQ(m->cursor, atWait);

  // The line's glyphs on screen: the window's first line (from x 120, rows
  // 24 to 60) is full of white; above the window there is none (a window
  // centred on its position would put the line there, mostly off screen).
  const qdtest::Picture frame = qdtest::ReadGLPixels(0, 0, 960, 544);
  EXPECT_GT(LightPixels(frame, 120, 24, 840, 60), 500) << qdtest::DumpPng(frame, "sample_story_line");
  EXPECT_EQ(LightPixels(frame, 0, 0, 960, 20), 0) << qdtest::DumpPng(frame, "sample_story_line");
  // The key-wait icon stands at the caret.
  ASSERT_NE(m->KeyWaitIcon(), nullptr);
  EXPECT_TRUE(m->KeyWaitIcon()->visible);
  EXPECT_EQ(m->KeyWaitIcon()->pos, irr::core::vector2df(m->caretX, m->caretY));
  // Its amber plate turns about its own middle, half a line right of the
  // caret on screen: the disc the plate always covers shows mostly amber
  // (the other two parts circle over part of it).
  const irr::core::vector2df middle = m->KeyWaitIcon()->abs_pos + irr::core::vector2df(18, 15);
  int amber = 0, disc = 0;
  for (int y = -14; y <= 14; ++y)
    for (int x = -14; x <= 14; ++x) {
      if (x * x + y * y > 14 * 14) continue;
      ++disc;
      const std::uint32_t c = frame.at(static_cast<int>(middle.X) + x, static_cast<int>(middle.Y) + y);
      if (((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 120 && ((c >> 8) & 0xFF) < 200 && (c & 0xFF) < 80)
        ++amber;
    }
  EXPECT_GT(amber, disc / 3) << "icon middle (" << middle.X << ", " << middle.Y << "); "
                             << qdtest::DumpPng(frame, "sample_story_icon");

  // The script's capture: the frame turned, its top rows at the right.
  ASSERT_EQ(Eval("writeCaptureToFile('shot.tga')"), "true");
  const std::string shot = qdtest::ReadFile((folder / "shot.tga").string());
  ASSERT_EQ(shot.size(), 18u + 800u * 480u * 4u + 26u);
  int captured = 0;
  for (int r = 0; r < 480; ++r)      // screen column 959 - r
    for (int c = 739; c < 776; ++c) {  // screen row 799 - c: rows 24 to 60
      const std::size_t at = 18 + (static_cast<std::size_t>(r) * 800 + c) * 4;
      if (static_cast<unsigned char>(shot[at]) > 230 && static_cast<unsigned char>(shot[at + 1]) > 230 &&
          static_cast<unsigned char>(shot[at + 2]) > 230)
        ++captured;
    }
  EXPECT_EQ(captured, LightPixels(frame, 480, 24, 960, 61));
  EXPECT_GT(captured, 100);

  // Enter through the window device and the input object ends the wait.
  PushKey(SDLK_RETURN, true);
  ASSERT_TRUE(game->GetInput()->Press(1));
  Frame();
  // A fresh press also puts the next line up to its key wait at once.
  EXPECT_GT(m->cursor, atWait + 1);
  EXPECT_EQ(m->Commands()[m->cursor - 1].type, EMCT_KEY_WAIT);
  EXPECT_EQ(m->resumePoint, CMessage::RP_KEY_PLAYER);
  // Held, the key is no new press: the next wait stays.
  const std::uint32_t atNextWait = m->cursor;
  Frame(100);
  EXPECT_EQ(m->cursor, atNextWait);
  PushKey(SDLK_RETURN, false);
  Frame();
}

// The story's stage (its scene entered directly): the sample's skinned
// character stands under the sample's camera, its blue cloth (0.3, 0.45, 0.7)
// lit by the stage's diffuse light (0.5, 0.45, 0.4) and by its warm lamp
// (1, 0.9, 0.8) at an angle and a distance, and waves its arms
// while its torso stays; where it is not, the title shows as before, except
// for the generated floor below it.
TEST_F(SampleStoryOnOpenGL, StageCharacterStandsLitAndWaves) {
  CopySample();
  MakeOpenGLGame();
  if (HasFatalFailure()) return;
  g_Timer->stop();
  Frame();
  const qdtest::Picture title = qdtest::ReadGLPixels(0, 0, 960, 544);
  ASSERT_EQ(Eval("enter_scene('stage') == nil"), "true");
  testing::internal::CaptureStdout();
  Frame();
  const std::string said = testing::internal::GetCapturedStdout();
  ASSERT_NE(said.find("stage: the character waves"), std::string::npos) << said;
  const qdtest::Picture first = qdtest::ReadGLPixels(0, 0, 960, 544);
  for (int i = 0; i < 15; ++i) Frame();  // a quarter of a second on
  const qdtest::Picture later = qdtest::ReadGLPixels(0, 0, 960, 544);

  // Each channel is the cloth times (the diffuse light + k times the
  // lamp's colour), with one k for all three: the lamp's share of its light
  // by angle and distance.
  const std::uint32_t torso = first.at(480, 420);
  const double cloth[3] = {0.3, 0.45, 0.7}, diffuse[3] = {0.5, 0.45, 0.4}, lamp[3] = {1, 0.9, 0.8};
  double k[3];
  for (int c = 0; c < 3; ++c)
    k[c] = (((torso >> (16 - 8 * c)) & 0xFF) / 255.0 / cloth[c] - diffuse[c]) / lamp[c];
  EXPECT_GT(k[0], 0.3) << qdtest::ColourText(torso) << "; " << qdtest::DumpPng(first, "stage_first");
  EXPECT_LT(k[0], 1.0) << qdtest::ColourText(torso);
  EXPECT_NEAR(k[1], k[0], 0.03) << qdtest::ColourText(torso);
  EXPECT_NEAR(k[2], k[0], 0.03) << qdtest::ColourText(torso);
  EXPECT_EQ(later.at(480, 420), torso) << "the torso stays";
  EXPECT_EQ(first.at(100, 450), title.at(100, 450)) << "the stage clears no colour";
  int moved = 0;
  for (int y = 150; y < 340; ++y)
    for (int x = 200; x < 400; ++x) moved += first.at(x, y) != later.at(x, y);
  EXPECT_GT(moved, 3000) << "the left arm rose; " << qdtest::DumpPng(later, "stage_later");
  // The generated floor (unlit, its vertex colour) lies below the torso,
  // where the title showed before.
  int floor = 0, floorAbove = 0;
  for (int y = 0; y < 544; ++y)
    for (int x = 0; x < 960; ++x)
      if (first.at(x, y) == 0xFF5A5046u && title.at(x, y) != 0xFF5A5046u) (y > 420 ? floor : floorAbove) += 1;
  EXPECT_GT(floor, 2000) << qdtest::DumpPng(first, "stage_floor");
  EXPECT_EQ(floorAbove, 0);
}

}  // namespace
