/*
 * Creates SDL windows and checks what creation leaves in g_DisplaySettings, which holds both the
 * request and the result. The fixture resets that global before each test; a test then writes its
 * wishes, such as multiSample, and CreateWindowAndDevice reads them and stores the window, the
 * context and the sample count obtained. DestroyWindowAndDevice has to follow before SDL_Quit. Log
 * lines are read from captured standard output, message boxes through an observer.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "d3d9/standin.h"
#include "framework/display/device.h"
#include "framework/display/display_settings.h"
#include "framework/display/window.h"
#include "win32/message_box.h"
#include "win32/window.h"

namespace {

class OpenGLWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    g_DisplaySettings = DisplaySettings{};
    g_DisplaySettings.direct3d = 0;
    g_DisplaySettings.windowMode = 0;
  }
  // Runs also when a test made no window or has already destroyed it, so DestroyWindowAndDevice
  // has to accept both.
  void TearDown() override {
    DestroyWindowAndDevice();
    SDL_Quit();
  }
};

TEST_F(OpenGLWindow, ContextIsAtLeast21AndBeginFrameClearsToBlack) {
  ASSERT_TRUE(CreateWindowAndDevice("GL Test", 320, 180, 0));
  ASSERT_NE(g_DisplaySettings.glContext, nullptr);
  EXPECT_EQ(SDLWindowFromHandle(g_DisplaySettings.nativeWindow), g_DisplaySettings.window);
  int major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  // std::stod reads only the leading number, so a text starting with "4.6.0" counts as 4.6.
  EXPECT_GE(std::stod(version), 2.1);
  EXPECT_NE(glCreateProgram, nullptr) << "GLEW loaded the 2.x entry points";
  EXPECT_EQ(Direct3DDevice(), nullptr);

  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char before[4] = {};
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, before);
  ASSERT_EQ(before[0], 255);
  // The clear colour is still red here, so black can come only from what this call does itself.
  OpenGLBeginFrame();
  // Nonzero start values tell a read that wrote nothing from black.
  unsigned char after[4] = {9, 9, 9, 9};
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, after);
  EXPECT_EQ(after[0], 0);
  EXPECT_EQ(after[1], 0);
  EXPECT_EQ(after[2], 0);
  PresentOpenGL();
}

TEST_F(OpenGLWindow, MultisampleRequestEndsWithWhatTheContextHas) {
  int obtainedWith4 = 0;
  // 4 comes before 16 because the last check needs what 4 obtained.
  for (int requested : {2, 4, 16}) {
    g_DisplaySettings.multiSample = requested;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(CreateWindowAndDevice("GL Test", 320, 180, 0)) << requested;
    const std::string log = ::testing::internal::GetCapturedStdout();
    // -1 fails both branches below if the query writes nothing.
    int samples = -1;
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
    EXPECT_LE(g_DisplaySettings.multiSample, requested);
    if (g_DisplaySettings.multiSample > 0) {
      EXPECT_GT(samples, 0) << "multisampling kept only when the context has it";
    } else {
      EXPECT_EQ(samples, 0);
    }
    EXPECT_NE(log.find("nMultiSample : "), std::string::npos) << log;
    if (requested == 4) obtainedWith4 = g_DisplaySettings.multiSample;
    if (requested == 16 && obtainedWith4 > 0) {
      EXPECT_GT(g_DisplaySettings.multiSample, 0) << "a request too large is retried with fewer samples\n" << log;
    }
    DestroyWindowAndDevice();
  }
}

TEST_F(OpenGLWindow, Direct3DIsAbsentUnlessTheStandInIsEnabled) {
  d3d9standin::Configure(false);
  EXPECT_FALSE(Direct3DAvailable());
  d3d9standin::Configure(true);
  EXPECT_TRUE(Direct3DAvailable());
  // The switch outlasts the test, so it is put back.
  d3d9standin::Configure(false);
}

}  // namespace

namespace {

TEST_F(OpenGLWindow, NoUsableOpenGLEndsWithAMessageAndNoWindow) {
  std::vector<std::string> boxes;
  compat::win32::SetMessageBoxObserver(
      [&](const char* text, const char* caption, UINT) { boxes.push_back(std::string(caption) + ": " + text); });
  // SDL takes its library paths from these variables, so loading OpenGL fails although SDL_Init
  // has already succeeded.
  setenv("SDL_VIDEO_GL_DRIVER", "/nonexistent/libGL.so.1", 1);
  setenv("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so.1", 1);
  g_DisplaySettings.multiSample = 8;
  ::testing::internal::CaptureStdout();
  const bool created = CreateWindowAndDevice("GL Test", 320, 180, 0);
  const std::string log = ::testing::internal::GetCapturedStdout();
  unsetenv("SDL_VIDEO_GL_DRIVER");
  unsetenv("SDL_VIDEO_EGL_DRIVER");
  // The observer refers to the local boxes and must be gone before they are.
  compat::win32::SetMessageBoxObserver(nullptr);
  EXPECT_FALSE(created);
  EXPECT_EQ(g_DisplaySettings.window, nullptr);
  EXPECT_EQ(g_DisplaySettings.glContext, nullptr);
  EXPECT_EQ(g_DisplaySettings.nativeWindow, nullptr);
  EXPECT_EQ(g_DisplaySettings.multiSample, 0) << "tried with fewer samples down to none\n" << log;
  EXPECT_EQ(boxes, (std::vector<std::string>{"Fatal Error: Could not create the game window."}));
}

}  // namespace
