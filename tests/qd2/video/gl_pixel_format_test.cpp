// The OpenGL driver's pixel-format choice on a scripted context platform:
// the multisample probe, the fallbacks, the stencil warning, the desktop
// depth; and the driver's name from the version text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COpenGLDriver.h"
#include "CLogger.h"
#include "OpenGLPixelFormat.h"
#include "os.h"
#include "support/video/log_capture.h"

using qd2video::GLPixelFormat;

namespace {

// Answers which formats exist: at most `maxSamples` samples, a stencil
// buffer only when `stencil`, depth bits up to `maxDepth`.
class FakeGLPlatform : public qd2video::IGLContextPlatform {
 public:
  int desktopBits = 32;
  int maxSamples = 4;
  bool multisample = true;
  bool stencil = true;
  int maxDepth = 24;
  bool probeWindow = true;
  // Holds each format asked for, in order and with the refused ones, so a test can check the path
  // of the search as well as its result.
  std::vector<GLPixelFormat> probed;

  int desktopBitsPerPixel() override { return desktopBits; }
  bool openProbeWindow(bool, int, int) override { return probeWindow; }
  // Records the format before judging it. All three limits must hold: with the defaults, 8 samples
  // are refused because 8 > 4, while 4 samples with 24 depth bits pass.
  bool probeFormat(const GLPixelFormat& f) override {
    probed.push_back(f);
    return f.samples <= maxSamples && (stencil || f.stencilBits == 0) && f.depthBits <= maxDepth;
  }
  // Together with probeWindow, each flag can make one step of the temporary window and context
  // setup fail.
  bool probeContext = true, activateProbe = true;
  bool createProbeContext() override { return probeContext; }
  bool activateProbeContext() override { return activateProbe; }
  bool hasMultisampleChoice() override { return multisample; }
  void closeProbeWindow() override {}
  // From here down the answers are fixed, and no test in this file sets or checks them.
  bool setWindowFormat(HWND, const GLPixelFormat&) override { return true; }
  void* createContext(HWND, void*) override { return nullptr; }
  bool deleteContext(void*) override { return true; }
  bool makeCurrent(HWND, void*) override { return true; }
  void describeCurrentFormat(int* r, int* a) override { *r = 8; *a = 0; }
  bool setSwapInterval(int) override { return false; }
  bool swapBuffers(HWND) override { return true; }
  void* getProcAddress(const char*) override { return nullptr; }
};

// Routes the engine log into a capture for one test.
class LogRig {
 public:
  LogRig() : logger_(new irr::CLogger(&capture)) {
    // At debug level, lines of low severity reach the capture too and are not filtered out first.
    logger_->setLogLevel(irr::ELL_DEBUG);
    previous_ = irr::os::Printer::Logger;
    irr::os::Printer::Logger = logger_;
  }
  // The previous logger goes back before the drop, so the global pointer does not keep naming a
  // logger this rig has given up. Rigs may nest: a second one in the same scope is destroyed first
  // and hands back the first one's logger.
  ~LogRig() {
    irr::os::Printer::Logger = previous_;
    logger_->drop();
  }
  // Declared before logger_, so it exists when the logger receives its address and is still alive
  // when the destructor drops that logger.
  qdtest::LogCapture capture;

 private:
  irr::CLogger* logger_;
  irr::ILogger* previous_;
};

irr::SIrrlichtCreationParameters Params(irr::u8 antiAlias) {
  irr::SIrrlichtCreationParameters p;
  p.AntiAlias = antiAlias;
  p.Bits = 32;
  p.ZBufferBits = 24;
  p.WindowSize.set(960, 544);
  return p;
}

// The returned count and the chosen format are checked apart because they can differ. A request of
// 40 on an 8-sample platform is first asked as 32 and ends at 8 in both. A request of 4 where no
// samples exist keeps the count 4, yet the chosen format has 0 samples.
TEST(AntiAlias, ProbesFromTheRequestDown) {
  struct Case {
    irr::u8 request;
    int gpuSamples;
    bool multisample;
    irr::u8 result;
    int chosenSamples;
    int firstQuery;  // samples of the first multisample query, 0: none
  } cases[] = {
      {8, 4, true, 4, 4, 8},
      {8, 4, false, 0, 0, 0},
      {40, 64, true, 32, 32, 32},
      {40, 8, true, 8, 8, 32},
      {4, 0, true, 4, 0, 4},  // nothing found: the count stays, the plain format is used
      {1, 4, true, 1, 0, 0},  // below 2: no probe
      {0, 4, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    LogRig log;
    FakeGLPlatform gl;
    gl.maxSamples = c.gpuSamples;
    gl.multisample = c.multisample;
    irr::SIrrlichtCreationParameters p = Params(c.request);
    irr::u8 antiAlias = c.request;
    GLPixelFormat chosen;
    ASSERT_TRUE(qd2video::ChooseGLPixelFormat(p, gl, &antiAlias, &chosen)) << int(c.request);
    EXPECT_EQ(antiAlias, c.result) << int(c.request) << "/" << c.gpuSamples;
    EXPECT_EQ(chosen.samples, c.chosenSamples) << int(c.request) << "/" << c.gpuSamples;
    // Plain formats with 0 samples may be recorded as well, so the loop skips them to find where
    // the multisample search started.
    int first = 0;
    for (const GLPixelFormat& f : gl.probed)
      if (f.samples) {
        first = f.samples;
        break;
      }
    EXPECT_EQ(first, c.firstQuery) << int(c.request) << "/" << c.gpuSamples;
  }
}

// Each row breaks exactly one setup step and leaves the others working, so the logged line can be
// tied to that step.
TEST(AntiAlias, AFailedProbeStepFailsCreationWithItsOwnLine) {
  struct Case {
    bool window, context, activate;
    const char* line;
  } cases[] = {
      {false, true, true, "Cannot create a temporary window."},
      {true, false, true, "Cannot create a temporary GL rendering context."},
      {true, true, false, "Cannot activate a temporary GL rendering context."},
  };
  for (const Case& c : cases) {
    LogRig log;
    FakeGLPlatform gl;
    gl.probeWindow = c.window;
    gl.probeContext = c.context;
    gl.activateProbe = c.activate;
    irr::SIrrlichtCreationParameters p = Params(4);
    irr::u8 antiAlias = 4;
    GLPixelFormat chosen;
    EXPECT_FALSE(qd2video::ChooseGLPixelFormat(p, gl, &antiAlias, &chosen)) << c.line;
    EXPECT_TRUE(log.capture.hasLine(c.line)) << log.capture.all();
    // All three step messages contain this word, so a count of one shows that no other step logged
    // a failure too.
    EXPECT_EQ(log.capture.count("temporary"), 1) << log.capture.all();
    EXPECT_TRUE(log.capture.hasLine("GetPixelFormat() Failed.")) << log.capture.all();
  }
}

// Request 0 runs the plain search alone, and request 4 adds the multisample probe; both must give
// a single warning. The search clears the flag in the caller's parameters, which is why p is read
// afterwards.
TEST(Stencil, WarnedOncePerSearchAndSwitchedOff) {
  for (irr::u8 request : {irr::u8(0), irr::u8(4)}) {
    LogRig log;
    FakeGLPlatform gl;
    gl.stencil = false;
    irr::SIrrlichtCreationParameters p = Params(request);
    p.Stencilbuffer = true;
    irr::u8 antiAlias = request;
    GLPixelFormat chosen;
    ASSERT_TRUE(qd2video::ChooseGLPixelFormat(p, gl, &antiAlias, &chosen));
    EXPECT_FALSE(p.Stencilbuffer);
    EXPECT_EQ(chosen.stencilBits, 0);
    EXPECT_EQ(log.capture.count("Cannot create a GL device with stencil buffer, disabling stencil shadows."),
              1)
        << int(request);
  }
}

TEST(Fallbacks, DepthThenDoubleBuffering) {
  LogRig log;
  FakeGLPlatform gl;
  gl.maxDepth = 16;
  irr::SIrrlichtCreationParameters p = Params(0);
  p.ZBufferBits = 32;
  irr::u8 antiAlias = 0;
  GLPixelFormat chosen;
  ASSERT_TRUE(qd2video::ChooseGLPixelFormat(p, gl, &antiAlias, &chosen));
  EXPECT_EQ(chosen.depthBits, 16);
  // Depths 32 and 24 exceed the limit of 16 and are refused, then 16 is accepted. Exactly three
  // probes means no other setting was varied before the depth was lowered.
  ASSERT_EQ(gl.probed.size(), 3u);  // 32, 24, 16
  EXPECT_EQ(gl.probed[1].depthBits, 24);

  // Nothing at all: the game window's search fails with its message.
  LogRig log2;
  FakeGLPlatform none;
  // Refuses every format that asks for any depth bits at all.
  none.maxDepth = 0;
  irr::SIrrlichtCreationParameters q = Params(0);
  EXPECT_FALSE(qd2video::ChooseGLPixelFormat(q, none, &antiAlias, &chosen));
  EXPECT_TRUE(log2.capture.has("Cannot create a GL device context: No suitable format."));
}

TEST(DesktopDepth, ReplacesTheRequestedDepth) {
  LogRig log;
  FakeGLPlatform gl;
  gl.desktopBits = 16;
  // Every multisample query is refused, so all the search makes end up in the record for the loop
  // below.
  gl.maxSamples = 0;
  irr::SIrrlichtCreationParameters p = Params(4);
  irr::u8 antiAlias = 4;
  GLPixelFormat chosen;
  ASSERT_TRUE(qd2video::ChooseGLPixelFormat(p, gl, &antiAlias, &chosen));
  // Params asked for 32 bits; the search overwrites that with the desktop's 16.
  EXPECT_EQ(p.Bits, 16);
  EXPECT_EQ(gl.probed.front().colourBits, 16);
  // Without this flag the loop would pass unnoticed if no multisample query had been made.
  bool sawQuery = false;
  for (const GLPixelFormat& f : gl.probed) {
    if (!f.samples) continue;
    sawQuery = true;
    // The 16 bits are split into 15 for colour and 1 for alpha.
    EXPECT_EQ(f.colourBits, 15);
    EXPECT_EQ(f.alphaBits, 1);
  }
  EXPECT_TRUE(sawQuery);
  // On a 16-bit desktop the search never asks for 16 depth bits after 24.
  EXPECT_EQ(qd2video::MultisampleQueryFormat(p, 32, 2).colourBits, 24);
  // The depth passed as an argument decides the split, 24 + 8 for 32, although p.Bits is 16 by
  // now.
  EXPECT_EQ(qd2video::MultisampleQueryFormat(p, 32, 2).alphaBits, 8);
}

// A text without a blank, such as "3.3", is kept whole, and an empty one leaves just the prefix
// with its trailing blank.
TEST(DriverName, CutAtTheFirstBlankAfterTheVersion) {
  struct Case {
    const char* version;
    const wchar_t* name;
  } cases[] = {
      {"4.5 (Compatibility Profile) Mesa 23.2.1", L"OpenGL 4.5"},
      {"2.1.2 NVIDIA 310.44", L"OpenGL 2.1.2"},
      {"3.3", L"OpenGL 3.3"},
      {"", L"OpenGL "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(irr::core::stringw(c.name), irr::video::COpenGLDriver::driverNameFromVersion(c.version))
        << c.version;
}

}  // namespace
