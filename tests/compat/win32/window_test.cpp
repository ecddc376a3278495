/*
 * Checks Win32 window, screen and locale calls carried out over SDL and the environment. The
 * fixture registers a hidden SDL window under a class name, and the handle it gets back is what
 * lookup and foreground calls must return. Focus changes and display-change notices travel as SDL
 * events, while a front request comes in through the rendezvous of instance.h.
 */
#include "win32/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "win32/instance.h"
#include "win32/locale.h"

namespace {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    sdl_ = SDL_CreateWindow("Window Test", 0, 0, 320, 200, SDL_WINDOW_HIDDEN);
    ASSERT_NE(sdl_, nullptr);
    hwnd_ = RegisterSDLWindow(sdl_, "TestWindowClass");
    ASSERT_NE(hwnd_, nullptr);
  }
  // Undoes SetUp in reverse: the handle goes while its SDL window still exists, and the window
  // before SDL shuts down.
  void TearDown() override {
    UnregisterSDLWindow(hwnd_);
    SDL_DestroyWindow(sdl_);
    SDL_Quit();
  }
  // The queue is flushed right after the push and nobody polls, so the foreground state must pick
  // the event up while it is being pushed, as an SDL event watch does.
  void PushFocus(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.windowID = SDL_GetWindowID(sdl_);
    SDL_PushEvent(&e);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  SDL_Window* sdl_ = nullptr;
  HWND hwnd_ = nullptr;
};

TEST_F(WindowTest, RegisteredWindowHasOneHandle) {
  EXPECT_EQ(RegisterSDLWindow(sdl_, "TestWindowClass"), hwnd_);
  EXPECT_EQ(SDLWindowFromHandle(hwnd_), sdl_);
  EXPECT_EQ(GetActiveWindow(), hwnd_);
  EXPECT_EQ(FindWindowA("TestWindowClass", "Window Test"), hwnd_);
  EXPECT_EQ(FindWindowA("TestWindowClass", "Window test"), nullptr) << "titles match exactly";
  EXPECT_EQ(FindWindowA("OtherClass", "Window Test"), nullptr);
}

TEST_F(WindowTest, ForegroundFollowsFocusEventsAndCountsWhenNoneArrive) {
  EXPECT_EQ(GetForegroundWindow(), hwnd_) << "offscreen: the window counts as foreground";
  PushFocus(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  PushFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_EQ(GetForegroundWindow(), hwnd_);
  PushFocus(SDL_WINDOWEVENT_FOCUS_LOST);
  // No focus event is pushed after the loss, so this call itself has to bring the foreground state
  // back.
  EXPECT_EQ(SetForegroundWindow(hwnd_), TRUE);
  EXPECT_EQ(GetForegroundWindow(), hwnd_);
}

// The test opens no Beacon of its own, so registering the window in SetUp must already have made
// it reachable by class and title.
TEST_F(WindowTest, FrontRequestFromAnotherProgramBringsTheWindowForward) {
  PushFocus(SDL_WINDOWEVENT_FOCUS_LOST);
  ASSERT_EQ(GetForegroundWindow(), nullptr);
  // What a second program does: find the window by class and title, ask.
  ASSERT_TRUE(compat::instance::AskWindowToFront("TestWindowClass", "Window Test"));
  EXPECT_EQ(compat::win32::FrontRequestsReceived(hwnd_), 1u);
  EXPECT_EQ(GetForegroundWindow(), hwnd_);
}

TEST_F(WindowTest, DisplayChangeNoticeCarriesTheNewSize) {
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  compat::win32::NotifyDisplayChange(1280, 1024);
  SDL_Event e;
  bool found = false;
  // Other events may share the queue, so the notice is searched for, and found catches a loop that
  // never met it.
  while (SDL_PollEvent(&e)) {
    int w = 0, h = 0;
    if (compat::win32::ReadDisplayChange(e, &w, &h)) {
      found = true;
      EXPECT_EQ(w, 1280);
      EXPECT_EQ(h, 1024);
    }
  }
  EXPECT_TRUE(found);
  SDL_Event other{};
  other.type = SDL_KEYDOWN;
  int w, h;
  EXPECT_FALSE(compat::win32::ReadDisplayChange(other, &w, &h));
}

TEST_F(WindowTest, ScreenSizeAndCaptionedFrame) {
  SDL_DisplayMode mode;
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), mode.w);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), mode.h);
  compat::win32::OverrideScreenSize(1920, 1080);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  // A size of 0 by 0 ends the override, and the desktop's own width is reported again.
  compat::win32::OverrideScreenSize(0, 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), mode.w);

  RECT r{0, 0, 640, 480};
  AdjustWindowRectEx(&r, WS_CAPTION, FALSE, WS_EX_WINDOWEDGE);
  EXPECT_GT(r.right - r.left, 640);
  EXPECT_GT(r.bottom - r.top, 480);
  // The rectangle grows outwards from 0, so both edges are negative: a left of -4 with a top of
  // -24 would pass.
  EXPECT_LT(r.top, r.left) << "the caption makes the top larger than the sides";
  RECT plain{0, 0, 640, 480};
  AdjustWindowRectEx(&plain, 0, FALSE, 0);
  EXPECT_EQ(plain.right - plain.left, 640);
}

TEST(Locale, CodesFollowTheSystemLocale) {
  const struct {
    const char* lang;
    const char* country;
    const char* language;
  } cases[] = {{"ja_JP.UTF-8", "81", "0411"}, {"en_US.UTF-8", "1", "0409"}, {"C", "1", "0409"}};
  // LC_ALL and LC_MESSAGES take precedence over LANG, so they must be unset for the cases to
  // count.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const auto& c : cases) {
    setenv("LANG", c.lang, 1);
    char text[8];
    ASSERT_GT(GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, text, sizeof text), 0);
    EXPECT_STREQ(text, c.country) << c.lang;
    ASSERT_GT(GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_ILANGUAGE, text, sizeof text), 0);
    EXPECT_STREQ(text, c.language) << c.lang;
  }
  char small[2];
  // "0409" needs five bytes with its ending null, so a buffer of two makes the call return 0.
  EXPECT_EQ(GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_ILANGUAGE, small, sizeof small), 0);
  EXPECT_EQ(GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, 0x1234, small, sizeof small), 0);
  unsetenv("LANG");
}

}  // namespace
