// A Lua script draws the sprite classes on the real window device and
// OpenGL driver (SDL offscreen, Mesa); the pixels read back check where
// each one stands, its tint and alpha, the grid reshaping, the capture and
// the letterbox, at 960 x 544 and at 1280 x 800.  The images are written by
// the test with the picture builder; the cursor's three ".etc" images are
// solid-colour ETC1 files.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CGame.h"
#include "CGraphics.h"
#include "Letterbox.h"
#include "display/CCursor.h"
#include "game_fixture.h"
#include "picture/picture.h"
#include "support/video/gl_readback.h"
#include "win32/window.h"

CDisplayObject* ReadDisplayRoot(const char* name);

namespace {

using picturetool::Picture;
using picturetool::Rgba;

const char kScript[] = R"(
ULCD = Layer()
ULCD.align = 9
local function place(o, x, y)
  o.align = 9
  o:setPos(x, y)
  ULCD:Add(o)
  return o
end
-- The letterbox's inside: dark grey.
local back = place(Rect(), 0, 0)
back.color = color(255, 32, 32, 32)
back:setSize(960, 544)
-- A white picture tinted orange.
local tinted = place(Sprite(), 100, 100)
tinted:load("pic/white.png")
tinted.color = color(255, 255, 128, 0)
-- Half transparent through its own alpha, tinted blue.
local faded = place(Sprite(), 300, 100)
faded:load("pic/white.png")
faded.color = color(255, 0, 0, 255)
faded.alpha = 128
-- White at colour alpha 128.
local rect = place(Rect(), 500, 100)
rect:setSize(80, 40)
rect.color = color(128, 255, 255, 255)
-- Green and blue halves stretched to 60 and 20 pixels.
local grid = place(Sprite9(), 100, 300)
grid:load("pic/halves.png")
grid.align = 9
grid:setMeshSize(3, 2)
local us, xs = {0, 16, 32}, {0, 60, 80}
for c = 0, 2 do
  for r = 0, 1 do
    grid:setVertice(c, r, vector2(us[c + 1], r * 32), vector2(xs[c + 1], r * 40))
  end
end
-- A block that the capture copies.
local block = place(Rect(), 0, 150)
block:setSize(300, 150)
block.color = color(255, 160, 32, 224)
-- What has been drawn up to here goes into a texture on the first frame,
-- shown from the second frame on.
local cap = place(Capture(), 0, 0)
cap.depth = 1
local shown = Sprite9()
shown:createTexture(0, 960, 544)
place(shown, 700, 300)
shown.depth = 2
shown:setMeshSize(2, 2)
shown:setVertice(0, 0, vector2(200, 220), vector2(0, 0))
shown:setVertice(1, 0, vector2(240, 220), vector2(40, 0))
shown:setVertice(0, 1, vector2(200, 260), vector2(0, 40))
shown:setVertice(1, 1, vector2(240, 260), vector2(40, 40))
shown:hide()
CURSOR_POSITION_OFFSET = vector2(400, 450)
local frames = 0
function main_thread()
  frames = frames + 1
  if frames == 1 then cap:capture(shown:getTexture()) else shown:show() end
end
)";

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

Picture Solid(int w, int h, Rgba c) {
  Picture p(w, h);
  p.Fill(0, 0, w, h, c);
  return p;
}

struct WindowCase {
  const char* name;
  int width, height;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class SpritesOnOpenGL : public qdtest::GameFixture, public testing::WithParamInterface<WindowCase> {};
using GameTitleOnOpenGL = qdtest::GameFixture;

TEST_P(SpritesOnOpenGL, ScriptDrawsEveryClassInPlace) {
  const WindowCase& window = GetParam();
  WriteFile(folder / "pic" / "white.png", picturetool::EncodePng(Solid(64, 32, {255, 255, 255, 255})));
  Picture halves(32, 32);
  halves.Fill(0, 0, 16, 32, {0, 255, 0, 255});
  halves.Fill(16, 0, 16, 32, {0, 0, 255, 255});
  WriteFile(folder / "pic" / "halves.png", picturetool::EncodePng(halves));
  WriteFile(folder / "pic" / "wait" / "6.etc", picturetool::EncodeEtc(Solid(48, 48, {255, 255, 0, 255})));
  WriteFile(folder / "pic" / "wait" / "7.etc", picturetool::EncodeEtc(Solid(32, 32, {0, 255, 255, 255})));
  WriteFile(folder / "pic" / "wait" / "2.etc", picturetool::EncodeEtc(Solid(16, 16, {255, 0, 255, 255})));
  WriteMain(kScript);
  // The 2D renderer's shader files, as the sample data holds them.
  std::filesystem::copy(QD2_DEMO_SHADERS, folder / "shaders");

  // A desktop the window fits in (the offscreen driver reports 1024 x 768).
  compat::win32::OverrideScreenSize(1920, 1080);
  MakeOpenGLGame(window.width, window.height);
  if (HasFatalFailure()) return;
  game->RunFrame();
  game->RunFrame();
  // The message object's way: made, then attached.  After two thirds of a
  // second the parts stand at 180, -180 and 270 degrees.
  CCursor* cursor = new CCursor;
  cursor->align = ALIGN_LEFT | ALIGN_TOP;
  ASSERT_TRUE(cursor->AttachTo(ReadDisplayRoot("ULCD")));
  cursor->drop();
  cursor->elapsed = 2000.0f / 3.0f;
  game->DrawFrame();
  compat::win32::OverrideScreenSize(0, 0);
  ASSERT_EQ(g_VideoDriver->getScreenSize(), irr::core::dimension2du(window.width, window.height));

  const qdtest::Picture picture = qdtest::ReadGLPixels(0, 0, window.width, window.height);
  const Letterbox box = ComputeLetterbox(window.width, window.height);
  auto at = [&](float lx, float ly) {
    return picture.at(box.x + static_cast<int>(lx * box.scale), box.y + static_cast<int>(ly * box.scale));
  };
  struct Probe {
    const char* what;
    float x, y;
    std::uint32_t colour;
  } probes[] = {
      {"background", 900, 500, 0xFF202020},
      {"tinted sprite", 132, 116, 0xFFFF8000},
      {"left of the tinted sprite", 96, 116, 0xFF202020},
      {"faded sprite", 332, 116, 0xFF101090},
      {"rectangle at alpha 127", 540, 120, 0xFF8F8F8F},
      {"grid, green part", 120, 320, 0xFF00FF00},
      {"grid, blue part", 175, 320, 0xFF0000FF},
      {"right of the grid", 190, 320, 0xFF202020},
      {"captured block", 720, 320, 0xFFA020E0},
      {"block", 150, 200, 0xFFA020E0},
      {"cursor part turned 180 degrees", 360, 410, 0xFFFFFF00},
      {"cursor part turned -180 degrees", 384, 434, 0xFF00FFFF},
      {"cursor part turned 270 degrees", 408, 442, 0xFFFF00FF},
  };
  for (const Probe& p : probes) {
    const std::uint32_t got = at(p.x, p.y);
    for (int shift = 0; shift < 24; shift += 8)
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((p.colour >> shift) & 0xFF), 5)
          << p.what << ": " << qdtest::ColourText(got) << "; picture in "
          << qdtest::DumpPng(picture, std::string("sprites_") + window.name);
  }
  // Outside the letterbox the clear colour stays.
  if (box.y > 0) {
    EXPECT_EQ(picture.at(window.width / 2, box.y / 2) & 0xFFFFFF, 0u);
    EXPECT_EQ(picture.at(window.width / 2, window.height - 1 - box.y / 2) & 0xFFFFFF, 0u);
  }
  EXPECT_EQ(picture.at(box.x + 1, box.y + 1) & 0xFFFFFF, 0x202020u);
}

// The sample game's title screen: its picture, and a start button that
// lights up and says so when clicked and goes when released.
TEST_F(GameTitleOnOpenGL, StartButtonAnswersTheClick) {
  std::filesystem::remove_all(folder / "script");
  std::filesystem::copy_file(QD2_DEMO_SCRIPTS, folder / "script.zip");
  std::filesystem::create_directories(folder / "pic");
  std::filesystem::copy(QD2_DEMO_PICTURES, folder / "pic" / "title");
  std::filesystem::copy(QD2_DEMO_SHADERS, folder / "shaders");
  MakeOpenGLGame();
  if (HasFatalFailure()) return;
  game->RunFrame();
  auto pixel = [](int x, int y) { return qdtest::ReadGLPixels(0, 0, 960, 544).at(x, y); };
  // Within the error of the picture's ETC1 blocks.
  auto near = [](std::uint32_t got, int r, int g, int b) {
    return std::abs(static_cast<int>((got >> 16) & 0xFF) - r) <= 6 &&
           std::abs(static_cast<int>((got >> 8) & 0xFF) - g) <= 6 && std::abs(static_cast<int>(got & 0xFF) - b) <= 6;
  };
  EXPECT_TRUE(near(pixel(340, 180), 160, 40, 44)) << "the banner: " << qdtest::ColourText(pixel(340, 180));
  EXPECT_TRUE(near(pixel(400, 420), 72, 48, 96)) << "the start button: " << qdtest::ColourText(pixel(400, 420));

  SGameEvent press;
  press.type = GAME_EVENT_POINTER_PRESS;
  press.x = 400;
  press.y = 420;
  testing::internal::CaptureStdout();
  game->PostEvent(press);
  game->RunFrame();
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("start: pressed 1 (at 40, 12)"), std::string::npos) << said;
  EXPECT_TRUE(near(pixel(400, 420), 72, 48 * 240 / 255, 96 * 160 / 255)) << "lit: " << qdtest::ColourText(pixel(400, 420));

  SGameEvent release = press;
  release.type = GAME_EVENT_POINTER_RELEASE;
  game->PostEvent(release);
  game->RunFrame();
  // Released, the button goes and the story begins.
  EXPECT_FALSE(near(pixel(400, 420), 72, 48, 96)) << "the button is gone: " << qdtest::ColourText(pixel(400, 420));
  // A press beside the button is not a click.
  press.x = 200;
  testing::internal::CaptureStdout();
  game->PostEvent(press);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("start: pressed"), std::string::npos);
}

const WindowCase kWindows[] = {{"Window960x544", 960, 544}, {"Window1280x800", 1280, 800}};

INSTANTIATE_TEST_SUITE_P(Windows, SpritesOnOpenGL, testing::ValuesIn(kWindows),
                         [](const testing::TestParamInfo<WindowCase>& i) { return std::string(i.param.name); });

}  // namespace
