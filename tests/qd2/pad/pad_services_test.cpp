// The pad devices (WMI ids, DirectInput failures), the cursor, and the
// input services inside the platform start-up, passes and shutdown.
#include "pad_fixture.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "SysCursor.h"
#include "common/archive/ArchiveKeys.h"
#include "qd2/platform/archive/Archive.h"
#include "steam/Log.h"
#include "steam/SavePath.h"
#include "support/services/scoped_env.h"
#include "support/test_env.h"
#include "tools/archive/ArchiveWriter.h"

namespace padtest {
namespace {

// A DirectInput product GUID carries the product id in the high half of Data1 and the vendor id in
// the low half, with "PIDVID" in its tail. So 0x028E045E stands for PID_028E with VID_045E.
GUID Product(uint32_t data1) { return GUID{data1, 0, 0, {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}}; }

// Each row registers one device id and asks whether a product GUID belongs to an XInput pad. A
// match takes both an "IG_" mark in the id and the same vendor and product numbers.
// HID\VID_054C&IG_00, for instance, has no PID_ key, so it matches a product half of 0 and gives
// 0x0000054C.
TEST_F(PadFixture, WmiDeviceIdsTellXInputPadsApart) {
  const struct {
    const wchar_t* deviceId;
    uint32_t product;
    bool xinput;
  } cases[] = {
      {L"USB\\VID_045E&PID_028E&IG_00\\6&1A2B", 0x028E045E, true},
      {L"USB\\VID_045E&PID_028E\\6&1A2B", 0x028E045E, false},          // no "IG_"
      {L"USB\\VID_045E&PID_028E&IG_00\\6&1A2B", 0x045E028E, false},    // ids the other way round
      {L"HID\\IG_01&VID_054C&PID_05C4", 0x05C4054C, true},             // order does not matter
      {L"HID\\VID_054c&PID_05c4&IG_00", 0x05C4054C, true},             // %X reads lower case
      {L"HID\\vid_054C&pid_05C4&IG_00", 0x05C4054C, false},            // the keys are upper case
      {L"HID\\VID_054C&IG_00", 0x0000054C, true},                      // a missing id reads as 0
      {L"HID\\VID_ZZZZ&PID_0001&IG_00", 0x00010000, true},             // so does an unreadable one
  };
  for (const auto& c : cases) {
    // Entities pile up until they are reset, and a matching id left from an earlier row would turn
    // a later false row true.
    compat::wmi::testing::Reset();
    compat::wmi::testing::AddEntity(c.deviceId);
    // The wide id is narrowed character by character for the failure message, which is enough
    // because the ids are plain ASCII.
    EXPECT_EQ(SysIsXInputDevice(Product(c.product)), c.xinput)
        << std::string(c.deviceId, c.deviceId + wcslen(c.deviceId));
  }
  // The first row's id and product matched above, so a false answer here can only come from WMI
  // being unavailable.
  compat::wmi::testing::Reset();
  compat::wmi::testing::AddEntity(L"USB\\VID_045E&PID_028E&IG_00\\6&1A2B");
  compat::wmi::testing::SetAvailable(false);
  EXPECT_FALSE(SysIsXInputDevice(Product(0x028E045E)));
}

// Attaches one SDL game controller and one plain joystick together and checks that each is read
// through one interface: the controller through XInput slot 0, the joystick through DirectInput. A
// different button is held on each device so that the merged state shows where each bit came from.
TEST_F(PadFixture, NoSdlPadIsReadAsBothKinds) {
  SDL_VirtualJoystickDesc d{};
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  d.naxes = SDL_CONTROLLER_AXIS_MAX;
  d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  d.name = "Virtual Pad";
  d.vendor_id = 0x045E;
  d.product_id = 0x028E;
  qdtest::VirtualDevice pad = qdtest::VirtualDevice::Attach(d);
  qdtest::VirtualDevice stick = qdtest::VirtualDevice::Joystick("Plain Stick");
  // The rest of the test depends on SDL itself telling the two devices apart, so a wrong
  // classification stops it here.
  ASSERT_TRUE(SDL_IsGameController(pad.index));
  ASSERT_FALSE(SDL_IsGameController(stick.index));

  EXPECT_TRUE(SysIsXInputDevice(Product(0x028E045E)));
  ASSERT_TRUE(Steam::InitializeInput(window_));
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  stick.Button(1, true);  // B on the DirectInput bindings
  Steam::Update();
  PadState s = State();
  // Equality also rules out extra bits. Button 0 on the DirectInput bindings is X, so a pad read a
  // second time as a joystick could show up as an additional button.
  EXPECT_EQ(s.buttons, (1u << pad::A) | (1u << pad::B));
  const SysXInputBlock& x = SysInputGetXInput();
  EXPECT_TRUE(x.connected[0]);
  EXPECT_FALSE(x.connected[1]);
  EXPECT_EQ(x.pads[0].Gamepad.wButtons, XINPUT_GAMEPAD_A);
  // The joystick is the plain stick, not the pad.
  EXPECT_TRUE(SysInputGetJoystick().valid);
  // DirectInput marks a held button with the high bit of its byte, hence 0x80. Button 0 staying 0
  // shows that the pad's A has not leaked into the joystick's reading.
  EXPECT_EQ(SysInputGetJoystick().state.rgbButtons[1], 0x80);
  EXPECT_EQ(SysInputGetJoystick().state.rgbButtons[0], 0);

  // The pad's stick through XInput: SDL's downward Y is XInput's negative.
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 1.0f);
  Steam::Update();
  EXPECT_EQ(int(State().stickLY), 255);
  EXPECT_TRUE(State().buttons & (1u << pad::STICK_DOWN));
  stick.Detach();
  pad.Detach();
}

// Walks the joystick through its failures in order: the device cannot be created, it is created
// but its input stays lost, it recovers, and then reading its state fails. The stick stays
// attached throughout, so an invalid reading never means that nothing was plugged in.
TEST_F(PadFixture, DirectInputFailuresLeaveTheJoystickAbsentOrInvalid) {
  qdtest::VirtualDevice stick = qdtest::VirtualDevice::Joystick("Plain Stick");
  compat::dinput::testing::FailCreate(true);
  ASSERT_TRUE(Steam::InitializeInput(window_));
  Steam::Update();
  EXPECT_FALSE(SysInputGetJoystick().valid);
  // The failed start is released first, so that the next SysInputInitialize builds the devices
  // anew with creation working again.
  SysInputRelease();

  // Input that stays lost: the re-acquire loops give up after a few tries.
  compat::dinput::testing::FailCreate(false);
  compat::dinput::testing::LoseInput(-1);
  SysInputInitialize(window_);
  // The call count runs on from one call to the next. Initialising uses up one full set of tries
  // and the poll below a second, which gives twice the limit.
  EXPECT_EQ(compat::dinput::testing::AcquireCalls(), kMaxAcquireTries);
  SysInputPoll();
  EXPECT_EQ(compat::dinput::testing::AcquireCalls(), 2 * kMaxAcquireTries);
  EXPECT_FALSE(SysInputGetJoystick().valid);

  // Once input comes back the next poll reads; a failed read is invalid.
  compat::dinput::testing::LoseInput(0);
  SysInputPoll();
  EXPECT_TRUE(SysInputGetJoystick().valid);
  // The joystick was valid just before this, so the next check proves that a failed read clears
  // the flag and does not leave the last good reading marked valid.
  compat::dinput::testing::FailDeviceState(true);
  SysInputPoll();
  EXPECT_FALSE(SysInputGetJoystick().valid);
  stick.Detach();
}

TEST_F(PadFixture, CursorFollowsVisibilityAndImageEveryPass) {
  // Before the cursor object exists the cursor functions do nothing.
  Steam::SetCursorVisible(true);
  EXPECT_FALSE(Steam::IsCursorVisible());
  Steam::SetCursorPressed();

  ASSERT_TRUE(Steam::InitializeCursor(window_));
  // One cursor is the released image, resource 101, and the other the pressed image, resource 102.
  EXPECT_EQ(compat::win32::LiveCursors(), 2);
  int x = 0, y = 0;
  SDL_GetWindowPosition(sdlWindow_, &x, &y);
  // The pointer has to lie inside the client area, because a pass leaves the cursor alone anywhere
  // else.
  compat::win32::testing::SetCursorPos(x + 10, y + 10);
  Steam::Update();
  EXPECT_EQ(compat::win32::CursorResourceId(compat::win32::ShownCursor()), 101);
  Steam::SetCursorPressed();
  Steam::Update();
  EXPECT_EQ(compat::win32::CursorResourceId(compat::win32::ShownCursor()), 102);

  // Hidden: no cursor on every pass, even after another component set one.
  Steam::SetCursorVisible(false);
  EXPECT_FALSE(Steam::IsCursorVisible());
  Steam::Update();
  EXPECT_EQ(compat::win32::ShownCursor(), nullptr);
  // Stands in for a cursor set by some other component. Only a pass that applies the hidden state
  // again, even though visibility has not changed since the last one, brings the shown cursor back
  // to null.
  auto* other = static_cast<HCURSOR>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101),
                                                IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
  SetCursor(other);
  Steam::Update();
  EXPECT_EQ(compat::win32::ShownCursor(), nullptr);
  DestroyCursor(other);

  // Outside the client area (right and bottom edges exclusive) nothing is set.
  Steam::SetCursorVisible(true);
  // The pressed image was chosen earlier, so it is put back to released for the final check to
  // expect 101.
  Steam::SetCursorReleased();
  // The client area is 320 by 200, so x + 320 is the first column past the right edge, y + 200 the
  // first row past the bottom and x - 1 the last column before the left edge.
  for (auto [px, py] : {std::pair{x + 320, y + 10}, std::pair{x + 10, y + 200}, std::pair{x - 1, y}}) {
    compat::win32::testing::SetCursorPos(px, py);
    // Counting calls also catches a pass that sets the same cursor again, which comparing the
    // shown cursor would miss.
    const int calls = compat::win32::SetCursorCalls();
    Steam::Update();
    EXPECT_EQ(compat::win32::SetCursorCalls(), calls) << px << "," << py;
  }
  // The last pixel inside both exclusive edges, where the cursor must be set again.
  compat::win32::testing::SetCursorPos(x + 319, y + 199);
  Steam::Update();
  EXPECT_EQ(compat::win32::CursorResourceId(compat::win32::ShownCursor()), 101);
}

// Adds to the pad fixture what the full platform start-up needs: a temporary working directory
// with a small archive, and document and data folders inside it. Tests call Steam::Initialize
// themselves, after SetUp has put all of this in place.
class PlatformWithInputTest : public PadFixture {
 protected:
  void SetUp() override {
    PadFixture::SetUp();
    dir_ = qdtest::MakeTempDir("pad-platform");
    ASSERT_NE(getcwd(oldCwd_, sizeof oldCwd_), nullptr);
    // The archive below is written under a relative name, so the directory change has to come
    // before it.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    env_.Set("XDG_DOCUMENTS_DIR", dir_ + "/docs");
    env_.Set("XDG_DATA_HOME", dir_ + "/data");
    ArchiveWriter writer(Qd2ArchiveOptions());
    ASSERT_TRUE(writer.Add("script/main.lua", "return 1\n"));
    ASSERT_TRUE(writer.WriteTo("qd2_data_en_us.bin"));
    ASSERT_TRUE(SysMakeDirs(dir_ + "/docs/My Games/Brindlecove/KTW/english"));
    compat::steam::testing::SetReportSdlControllers(false);
  }
  // Googletest runs this even when an assertion in SetUp or in the test has failed. The working
  // directory belongs to the whole process, so it must be restored for the tests that follow.
  void TearDown() override {
    Steam::OpenLog(false);
    Steam::ResetSaveFolder();
    ArchiveTerm();
    EXPECT_EQ(chdir(oldCwd_), 0);
    PadFixture::TearDown();
  }

  // Splits the log at each newline and drops the two header lines, whose content varies. Text
  // after the last newline is not returned: "a\nb\nc\nd" gives only "c".
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    const std::string text = qdtest::ReadFile(Steam::LogPath());
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(text.substr(start, nl - start));
    if (lines.size() >= 2) lines.erase(lines.begin(), lines.begin() + 2);  // banner and time
    return lines;
  }

  qdtest::ScopedEnv env_;
  std::string dir_;
  // If the path does not fit, getcwd returns null and SetUp stops before changing directory.
  char oldCwd_[4096] = {};
};

// Feeds a button from a Steam controller and another from an XInput pad through the whole
// platform, then checks the merged state, the cursor and, after shutdown, the exact log. The log
// pins the order of release: cursor and input go first, Steam last.
TEST_F(PlatformWithInputTest, StartUpPassesAndShutdownWithTheServicesFilled) {
  ASSERT_TRUE(Steam::Initialize(true));
  ASSERT_TRUE(Steam::InitializeInput(window_));
  ASSERT_TRUE(Steam::InitializeCursor(window_));
  const compat::steam::ControllerHandle h = compat::steam::testing::AddController();
  compat::steam::testing::SetDigital(h, "START", true);
  XINPUT_GAMEPAD a{XINPUT_GAMEPAD_A, 0, 0, 0, 0, 0, 0};
  compat::xinput::testing::Inject(0, &a);
  int x = 0, y = 0;
  SDL_GetWindowPosition(sdlWindow_, &x, &y);
  compat::win32::testing::SetCursorPos(x + 1, y + 1);
  // The Steam action handles and the controller list are picked up over earlier passes, so a
  // single pass is not relied on to show the controller's button.
  for (int i = 0; i < 3; ++i) Steam::Update();
  EXPECT_EQ(State().buttons, (1u << pad::A) | (1u << pad::START));
  EXPECT_EQ(Steam::GetControllerCount(), 1);
  EXPECT_EQ(compat::win32::CursorResourceId(compat::win32::ShownCursor()), 101);

  Steam::Finalize();
  EXPECT_EQ(compat::win32::LiveCursors(), 0);
  EXPECT_FALSE(Steam::IsCursorVisible());
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "Start Steam::Initialize", "\tInitArchive", "\tStart InitSteam",
                            "End Steam::Initialize", "Start Steam::InitializeInput",
                            "End Steam::InitializeInput", "Start Steam::InitializeCursor",
                            "End Steam::InitializeCursor", "Start Steam::Finalize", "\tRelease Cursor",
                            "\tRelease Input", "\tRelease Archivement", "\tRelease Archive",
                            "\tRelease Steam", "End Steam::Finalize"}));
}

// InitializeCursor is left out on purpose. Shutdown must cope with the absent cursor object and
// still log its release step in the usual place.
TEST_F(PlatformWithInputTest, FinalizeWithoutACursorObject) {
  ASSERT_TRUE(Steam::Initialize(true));
  ASSERT_TRUE(Steam::InitializeInput(window_));
  Steam::Update();
  Steam::Finalize();
  const std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 7, lines.end()),
            (std::vector<std::string>{"Start Steam::Finalize", "\tRelease Cursor", "\tRelease Input",
                                      "\tRelease Archivement", "\tRelease Archive", "\tRelease Steam",
                                      "End Steam::Finalize"}));
  EXPECT_FALSE(SysInputGetJoystick().valid);
}

}  // namespace
}  // namespace padtest
