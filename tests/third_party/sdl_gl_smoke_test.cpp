// SDL's offscreen driver gives a window with an OpenGL context on Mesa, and a
// cleared colour reads back.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>

namespace {

TEST(SdlGlSmoke, OffscreenWindowClearsAndReadsBack) {
  // SDL picks its video driver from this variable during SDL_Init, so it has to be set before the
  // test starts.
  ASSERT_STREQ(SDL_getenv("SDL_VIDEODRIVER"), "offscreen");
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // The version attributes apply to contexts created later, so they come before the window and
  // context.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_Window* w = SDL_CreateWindow("smoke", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  ASSERT_NE(ctx, nullptr) << SDL_GetError();
  ASSERT_EQ(SDL_GL_MakeCurrent(w, ctx), 0);

  glViewport(0, 0, 64, 48);
  glClearColor(0.25f, 0.5f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  unsigned char px[4] = {};
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  // 0.25 * 255 is 63.75 and 0.5 * 255 is 127.5, so rounding may differ by one; 1.0 gives exactly
  // 255.
  EXPECT_NEAR(px[0], 64, 1);
  EXPECT_NEAR(px[1], 128, 1);
  EXPECT_EQ(px[2], 255);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  SDL_GL_DeleteContext(ctx);
  SDL_DestroyWindow(w);
  SDL_Quit();
}

}  // namespace
