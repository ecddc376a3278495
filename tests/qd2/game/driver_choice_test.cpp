// render=0 asks for Direct3D 9 and falls back to OpenGL, with one line,
// where the system has none (the stand-in switched off, as in a normal run).
#include <gtest/gtest.h>

#include <string>

#include "CGraphics.h"
#include "d3d9/standin.h"
#include "win32/cursor.h"

namespace {

TEST(DriverChoice, RenderZeroFallsBackToOpenGLWithOneLine) {
  const struct {
    bool standIn;
    int render;
    irr::video::E_DRIVER_TYPE want;
    size_t lines;
  } cases[] = {{false, 0, irr::video::EDT_OPENGL, 1},
               {true, 0, irr::video::EDT_DIRECT3D9, 0},
               {false, 1, irr::video::EDT_OPENGL, 0},
               {true, 1, irr::video::EDT_OPENGL, 0}};
  for (const auto& c : cases) {
    d3d9standin::Configure(c.standIn);
    LaunchSettings s;
    s.render = c.render;
    ::testing::internal::CaptureStderr();
    // Stderr is captured around this call alone, so the count below sees nothing printed by the
    // setup or the checks.
    const irr::SIrrlichtCreationParameters p = MakeCreationParameters(s);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.DriverType, c.want) << c.standIn << " " << c.render;
    EXPECT_TRUE(p.DriverMultithreaded) << "the game asks for a multithreaded device";
    // Starting from 0 makes the 16 * 16 check fail if no size is filled in.
    int w = 0, h = 0;
    EXPECT_NE(compat::win32::IconPixels(static_cast<HICON>(p.WindowIcon), &w, &h), nullptr) << "the icon resource";
    EXPECT_EQ(w * h, 16 * 16);
    size_t lines = 0;
    // Resuming at + 1 steps past the match just found; a line printed twice counts 2 and fails.
    for (size_t at = err.find(kNoDirect3D9Line); at != std::string::npos; at = err.find(kNoDirect3D9Line, at + 1))
      ++lines;
    EXPECT_EQ(lines, c.lines) << err;
    EXPECT_EQ(d3d9standin::GetStats().objectsAlive, 0) << "the probe keeps nothing";
  }
  // Reached even after a failed check, since EXPECT macros do not leave the test.
  d3d9standin::UseEnvironment();
}

}  // namespace
