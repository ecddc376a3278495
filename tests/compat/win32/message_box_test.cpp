/*
 * Checks that a message box without a display turns into text on standard error and a call to the
 * observer, and that environment variables decide whether a real box may appear. Observer and
 * environment belong to the whole process, so the tests change them only for their own length.
 */
#include "win32/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(MessageBox, HeadlessRunWritesToStandardErrorAndDoesNotBlock) {
  // Fatal on purpose: with a real display the MessageBoxA call below could wait for a click.
  ASSERT_FALSE(compat::win32::CanShowMessageBox()) << "tests run on the offscreen driver";
  std::string seen;
  compat::win32::SetMessageBoxObserver(
      [&](const char* text, const char* caption, UINT type) { seen = std::string(caption) + "|" + text + "|" + std::to_string(type); });
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "Data file open error.\n", "Fatal Error", MB_OK | MB_ICONERROR), IDOK);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The observer refers to the local string seen, so it must be removed before the test returns.
  compat::win32::SetMessageBoxObserver(nullptr);
  EXPECT_NE(err.find("Fatal Error"), std::string::npos);
  EXPECT_NE(err.find("Data file open error."), std::string::npos);
  // MB_OK is 0 and MB_ICONERROR is 0x10, so the type reads 16 in decimal.
  EXPECT_EQ(seen, "Fatal Error|Data file open error.\n|16");
}

TEST(MessageBox, ShownOnlyWithARealDisplay) {
  const struct {
    const char* driver;
    const char* display;
    const char* suppress;
    bool shown;
  } cases[] = {
      {"offscreen", ":0", nullptr, false}, {"dummy", ":0", nullptr, false}, {nullptr, nullptr, nullptr, false},
      {nullptr, ":0", nullptr, true},      {"x11", ":0", "1", false},
  };
  const std::string savedDriver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
  for (const auto& c : cases) {
    c.driver ? setenv("SDL_VIDEODRIVER", c.driver, 1) : unsetenv("SDL_VIDEODRIVER");
    c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
    c.suppress ? setenv("QD_NO_MESSAGE_BOX", c.suppress, 1) : unsetenv("QD_NO_MESSAGE_BOX");
    EXPECT_EQ(compat::win32::CanShowMessageBox(), c.shown) << (c.driver ? c.driver : "-") << " " << (c.display ? c.display : "-");
  }
  setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("QD_NO_MESSAGE_BOX");
}

}  // namespace
