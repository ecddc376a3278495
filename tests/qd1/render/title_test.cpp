// The placeholder game of the program: with shader files in the data it
// draws through the render object, and the title picture fades in from black
// through the palette level.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiber/fiber.h"
#include "framework/app/blank_game.h"
#include "framework/app/real_main.h"
#include "framework/fiber/frame_services.h"
#include "framework/fiber/game.h"
#include "framework/system/system.h"
#include "game/render/render.h"
#include "placeholder_run.h"

namespace {

struct TitleProbe {
  int frames = 0;
  std::vector<int> red;  // the window centre's red, per frame
} g_title;

void ProbeTitle() {
  static void* mainFiber = nullptr;
  if (g_title.frames == 0) mainFiber = GetCurrentFiber();
  if (GetCurrentFiber() != mainFiber) return;  // the game fiber samples the pad too
  ++g_title.frames;
  int w = 0, h = 0;
  SDL_GetWindowSize(g_DisplaySettings.window, &w, &h);
  unsigned char p[4] = {};
  glReadPixels(w / 2, h / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  g_title.red.push_back(p[0]);
  if (g_title.frames == 80) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
}

TEST(PlaceholderGame, TitleFadesInFromBlackThroughThePaletteLevel) {
  std::vector<ArchiveWriterEntry> entries = qdtest::ShaderEntries();
  entries.push_back({"bg/title.png", picturetool::EncodePng(qdtest::SolidPicture(960, 544, {240, 200, 40, 255}))});
  const int status = qdtest::RunPlaceholderGame("title", entries, ProbeTitle, "width=480", "height=272");
  EXPECT_EQ(status, 0);
  ASSERT_GE(g_title.red.size(), 70u);
  EXPECT_LE(g_title.red[1], 10) << "starts black";
  int rises = 0;
  for (size_t i = 2; i < 66; ++i) {
    EXPECT_GE(g_title.red[i], g_title.red[i - 1]) << "frame " << i;
    rises += g_title.red[i] > g_title.red[i - 1];
  }
  EXPECT_GT(rises, 20) << "a gradual fade";
  EXPECT_NEAR(g_title.red.back(), 240, 2) << "ends on the picture";
  EXPECT_EQ(g_pRender, nullptr) << "torn down with the host";
}

}  // namespace
