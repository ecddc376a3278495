/*
 * Feeds the pad code with hand-made SDL events, virtual joysticks and controllers, injected Steam
 * controllers and a fake clock, and checks what comes out in the global PadState. Input passes
 * through two stages: Update takes a sample, and Consume hands what the samples have gathered to
 * PadState. Step runs one of each, while tests about several samples per frame call the two
 * themselves. Input has to be set before the Step that should see it, though the wheel value and
 * the cursor already change while the event is being pushed. Clock, mode flags, screen mapping and
 * injected pointer are shared state, which SetUp puts back before a test.
 */
#include "framework/input/pad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/program_resources.h"
#include "framework/display/device.h"
#include "framework/fiber/frame_services.h"
#include "framework/input/cpad.h"
#include "framework/system/system.h"
#include "ruz/tagged_heap.h"
#include "steam/steam_testing.h"
#include "support/archive/archive_fixture.h"
#include "support/services/scoped_env.h"
#include "support/services/virtual_pad.h"
#include "support/test_env.h"
#include "win32/cursor.h"

namespace st = compat::steam::testing;
using qdtest::VirtualDevice;

namespace {

// The pad's clock, read through context.tickCount. It stands still until a test moves it, so time
// limits can be checked to the millisecond.
uint32_t g_ticks = 0;
// These sit at file scope because the lambdas in SetUp capture nothing; a test flips them to
// change what the pad is told about the current mode.
bool g_room = false, g_story = false, g_timeline = false;

// Builds the window, the system and a new pad for one test and takes them down again in TearDown.
class PadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variables have to point into the temporary folder before SystemStartUp runs, so that a
    // lookup of the user's folders there does not reach the real ones.
    const std::string home = qdtest::MakeTempDir("home");
    env_.Set("XDG_DOCUMENTS_DIR", home + "/Documents");
    env_.Set("XDG_DATA_HOME", home + "/data");
    st::Reset();
    st::SetReportSdlControllers(false);
    SetDataArchivePath(qdtest::WriteTestArchive("arc", {{"a.txt", "a", true, false}}, Qd1ArchiveOptions()));
    // The offscreen window never gets the input focus; pads must count anyway.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still runs;
    // that is why pad_ and window_ start out as null.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("pad", 0, 0, 960, 544, 0);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    ASSERT_TRUE(SystemStartUp(false));
    g_ticks = 1000;
    g_room = g_story = g_timeline = false;
    PadContext context;
    // Both mode tests ignore their argument, so the pad gets the same answer whichever number it
    // asks about.
    context.roomTest = [](int) { return g_room; };
    context.storyTest = [](int) { return g_story; };
    context.timelineActive = [] { return g_timeline; };
    context.tickCount = [] { return g_ticks; };
    SetPadContext(context);
    // No offset and a scale of 1: window positions equal game screen positions until a test sets
    // another mapping.
    SetScreenMapping(0, 0, 1, 1);
    // A position of -1, -1 means that no pointer is injected; a position set by an earlier test
    // would otherwise count as a press here.
    PadInjectPointer(-1, -1);
    // The pad is destroyed through TaggedHeapDestroy, so the heap is started before the pad is
    // created.
    TaggedHeapStartUp();
    pad_ = static_cast<CPad*>(IPad::Create());
    ASSERT_NE(pad_, nullptr);
  }
  void TearDown() override {
    IPad* p = pad_;
    // pad_ is null if SetUp stopped early or the test destroyed the pad itself. The pad goes
    // first, while the system, the window and SDL are still there.
    if (p) TaggedHeapDestroy(p, "CPad");
    // Devices have to be detached before SDL_Quit. A test that detaches one itself also takes it
    // off the list, so it is not detached twice.
    for (auto& d : devices_) d.Detach();
    SystemShutDown();
    SetPadContext(PadContext{});
    SetDataArchivePath("");
    SDL_DestroyWindow(window_);
    SDL_Quit();
    st::Reset();
  }

  // SDL calls its event watchers inside SDL_PushEvent, and the pad's reaction shows right after
  // the push, so the queue can be emptied without losing input. SDL_PushEvent returns 1 on
  // success, 0 if a filter dropped the event and a negative number on an error.
  static void Push(SDL_Event e) {
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  // Fills in the scancode and the modifiers but leaves the key symbol at 0. A pushed event does
  // not change SDL's own keyboard state array, so the pad can learn of the key from the event
  // alone.
  static void Key(SDL_Scancode code, bool down, Uint16 mod = KMOD_NONE, bool autoRepeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = autoRepeat ? 1 : 0;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    Push(e);
  }
  // With the normal direction a positive y turns the wheel up, away from the user.
  static void Wheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Push(e);
  }
  // The position is in window pixels, which the screen mapping later turns into game screen
  // positions.
  static void MouseButton(Uint8 button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }
  // The button mask of the motion stays 0, so this is a move with no button reported as down.
  static void MouseMove(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
  }
  // One update handed straight to the game.
  uint32_t Step() {
    // One sample per consume makes the update counts in the tests equal to frames. Consume returns
    // the held bits, so many tests compare the result of Step directly.
    pad_->Update();
    return pad_->Consume();
  }
  // The reference points into the vector and holds only until the next Add or the removal of the
  // device.
  VirtualDevice& Add(VirtualDevice d) {
    devices_.push_back(d);
    return devices_.back();
  }
  // Connects an injected Steam controller (handles first, then the list).
  compat::steam::ControllerHandle SteamPad() {
    const auto h = st::AddController();
    SteamFrame();
    SteamFrame();
    // An ASSERT cannot be used here, since it needs a function that returns void.
    EXPECT_EQ(SteamControllerCount(), 1);
    return h;
  }

  // As a member it lives on until after TearDown, so the variables are still set while
  // SystemShutDown runs.
  qdtest::ScopedEnv env_;
  SDL_Window* window_ = nullptr;
  CPad* pad_ = nullptr;
  std::vector<VirtualDevice> devices_;
};

// Holding a repeat button: pressed on the first update, repeated on the
// 1st, the 35th and then every 12th update.
TEST_F(PadTest, HeldDirectionRepeatsOnTheTimingTable) {
  // The first gap is 34 updates and the later ones 12: 1 + 34 = 35, then 47, 59 and 71. The next
  // repeat would be at 83, past the loop's 75 updates.
  const std::vector<int> expected = {1, 35, 47, 59, 71};
  Key(SDL_SCANCODE_DOWN, true);
  std::vector<int> repeats, triggers;
  for (int u = 1; u <= 75; ++u) {
    Step();
    EXPECT_TRUE(PadState.held & kPadDown);
    if (PadState.repeat & kPadDown) repeats.push_back(u);
    if (PadState.triggered & kPadDown) triggers.push_back(u);
  }
  EXPECT_EQ(repeats, expected);
  // triggered marks the press alone; the timed repeats do not show up in it.
  EXPECT_EQ(triggers, std::vector<int>{1});
  Key(SDL_SCANCODE_DOWN, false);
  Step();
  EXPECT_EQ(PadState.held, 0u);
  // Pressed again, the count starts over.
  Key(SDL_SCANCODE_DOWN, true);
  // The first update of the new press repeats and the second does not, just as at the start of the
  // table.
  Step();
  EXPECT_TRUE(PadState.repeat & kPadDown);
  Step();
  EXPECT_FALSE(PadState.repeat & kPadDown);
}

// Takes each key through press, hold and release on its own, so held must equal exactly that key's
// bits.
TEST_F(PadTest, KeyboardMapping) {
  // repeatsOnPress is false for Start and Select: their press arrives in held and triggered but
  // sets no repeat bit.
  const struct { SDL_Scancode key; uint32_t bit; bool repeatsOnPress; } keys[] = {
      {SDL_SCANCODE_RETURN, kPadA, true}, {SDL_SCANCODE_SPACE, kPadA, true},
      {SDL_SCANCODE_ESCAPE, kPadB, true}, {SDL_SCANCODE_C, kPadB, true},
      {SDL_SCANCODE_LCTRL, kPadX, true},  {SDL_SCANCODE_RCTRL, kPadX, true},
      {SDL_SCANCODE_TAB, kPadY, true},    {SDL_SCANCODE_Q, kPadL, true},
      {SDL_SCANCODE_E, kPadR, true},      {SDL_SCANCODE_UP, kPadUp, true},
      {SDL_SCANCODE_DOWN, kPadDown, true}, {SDL_SCANCODE_LEFT, kPadLeft, true},
      {SDL_SCANCODE_RIGHT, kPadRight, true}, {SDL_SCANCODE_Z, kPadStart, false},
      {SDL_SCANCODE_DELETE, kPadSelect, false}, {SDL_SCANCODE_X, kPadSelect, false},
      {SDL_SCANCODE_D, kPadRight | kPadLeftStickRight, true},
      {SDL_SCANCODE_A, kPadLeft | kPadLeftStickLeft, true},
      {SDL_SCANCODE_W, kPadUp | kPadLeftStickUp, true},
      {SDL_SCANCODE_S, kPadDown | kPadLeftStickDown, true},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(SDL_GetScancodeName(k.key));
    Key(k.key, true);
    Step();
    // The keyboard stick's own bits give way to the direction it drives.
    const uint32_t consumed = (k.bit & kPadDirections) ? k.bit & ~kPadStickDirections : k.bit;
    // For D, kPadRight | kPadLeftStickRight comes out as kPadRight; for Return, which has no
    // direction bit, kPadA stays as it is.
    EXPECT_EQ(PadState.held, consumed);
    EXPECT_EQ(PadState.triggered, consumed);
    EXPECT_EQ(PadState.repeat != 0, k.repeatsOnPress);
    // Held on: no new press, and A-like buttons add no further repeats.
    Step();
    EXPECT_EQ(PadState.triggered, 0u);
    // This holds for the directions too, because their next repeat is not due before the 35th
    // update.
    EXPECT_EQ(PadState.repeat, 0u);
    Key(k.key, false);
    Step();
    EXPECT_EQ(PadState.held, 0u);
  }
}

// A key pressed and released between two samples (a quick tap inside one
// frame) is held and pressed in the next sample, once; the keyboard stick
// and the number keys likewise.
TEST_F(PadTest, AKeyTappedBetweenTwoSamplesCountsOnce) {
  // D is listed with kPadRight alone, since its stick bit is gone after the consume. The 1 key has
  // no button bit and shows in numberTriggered instead.
  const struct { SDL_Scancode key; uint32_t bit; uint32_t number; } taps[] = {
      {SDL_SCANCODE_RETURN, kPadA, 0},   {SDL_SCANCODE_ESCAPE, kPadB, 0}, {SDL_SCANCODE_DOWN, kPadDown, 0},
      {SDL_SCANCODE_Z, kPadStart, 0},    {SDL_SCANCODE_D, kPadRight, 0},  {SDL_SCANCODE_1, 0, kNumKey1},
  };
  for (const auto& t : taps) {
    SCOPED_TRACE(SDL_GetScancodeName(t.key));
    Key(t.key, true);
    // The key is up again before any sample is taken, so looking at the key's state in Update
    // would find nothing; the press itself has to be remembered.
    Key(t.key, false);
    Step();
    EXPECT_EQ(PadState.held, t.bit);
    EXPECT_EQ(PadState.triggered, t.bit);
    EXPECT_EQ(PadState.numberTriggered, t.number);
    Step();
    EXPECT_EQ(PadState.held, 0u);
    EXPECT_EQ(PadState.triggered, 0u);
    EXPECT_EQ(PadState.numberTriggered, 0u);
  }
  // The system's auto-repeat of a key held down is no new tap.
  Key(SDL_SCANCODE_RETURN, true);
  Step();
  // The first Step has already used up the real press. If this auto-repeat counted as a tap, the
  // Step after the release would report A once more.
  Key(SDL_SCANCODE_RETURN, true, KMOD_NONE, true);
  Key(SDL_SCANCODE_RETURN, false);
  Step();
  EXPECT_EQ(PadState.held, 0u);
  EXPECT_EQ(PadState.triggered, 0u);
}

// Keys outside the pad's tables are key codes: pressed in the one consume
// after they went down, held while down.  Pad buttons, number keys, the
// keyboard stick, modifiers and the request keys are not; a desktop
// shortcut (Alt or the system key) presses none but the key is held.
TEST_F(PadTest, KeyCodesFillThePressedAndHeldSlots) {
  // A new pad starts with both slots at kPadNoKey, before any update.
  EXPECT_EQ(PadState.keyPressed, kPadNoKey);
  EXPECT_EQ(PadState.keyHeld, kPadNoKey);
  // The same key can differ by modifier: K alone or with Shift is pressed and held, while K with
  // Alt is held only.
  const struct { SDL_Scancode key; Uint16 mod; bool pressed, held; } keys[] = {
      {SDL_SCANCODE_K, KMOD_NONE, true, true},       {SDL_SCANCODE_F5, KMOD_NONE, true, true},
      {SDL_SCANCODE_BACKSPACE, KMOD_NONE, true, true}, {SDL_SCANCODE_K, KMOD_LSHIFT, true, true},
      {SDL_SCANCODE_K, KMOD_LALT, false, true},      {SDL_SCANCODE_F4, KMOD_RGUI, false, true},
      {SDL_SCANCODE_RETURN, KMOD_NONE, false, false}, {SDL_SCANCODE_UP, KMOD_NONE, false, false},
      {SDL_SCANCODE_1, KMOD_NONE, false, false},     {SDL_SCANCODE_V, KMOD_NONE, false, false},
      {SDL_SCANCODE_W, KMOD_NONE, false, false},     {SDL_SCANCODE_LSHIFT, KMOD_NONE, false, false},
      {SDL_SCANCODE_RALT, KMOD_NONE, false, false},  {SDL_SCANCODE_PAGEUP, KMOD_NONE, false, false},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(std::string(SDL_GetScancodeName(k.key)) + " mod " + std::to_string(k.mod));
    // The slots carry the SDL scancode itself, as a 16-bit number.
    const uint16_t code = static_cast<uint16_t>(k.key);
    Key(k.key, true, k.mod);
    Step();
    EXPECT_EQ(PadState.keyPressed, k.pressed ? code : kPadNoKey);
    EXPECT_EQ(PadState.keyHeld, k.held ? code : kPadNoKey);
    // Held on, with the system's auto-repeat: no new press.
    Key(k.key, true, k.mod, true);
    Step();
    EXPECT_EQ(PadState.keyPressed, kPadNoKey);
    EXPECT_EQ(PadState.keyHeld, k.held ? code : kPadNoKey);
    Key(k.key, false, k.mod);
    Step();
    EXPECT_EQ(PadState.keyHeld, kPadNoKey);
  }
}

// A tap between two consumes still reaches the game, once; of two keys in
// one frame the first counts; ClearCurrent drops the frame's keys and a lost
// focus the held ones.
TEST_F(PadTest, KeyCodePressesAccumulateUntilConsumed) {
  Key(SDL_SCANCODE_K, true);
  Key(SDL_SCANCODE_K, false);
  // This update picks up the tap and the one after it finds nothing new; the second must not wipe
  // what the first has stored. PadState stays unchanged until Consume.
  pad_->Update();
  EXPECT_EQ(PadState.keyPressed, kPadNoKey) << "not before the consume";
  pad_->Update();
  pad_->Consume();
  EXPECT_EQ(PadState.keyPressed, SDL_SCANCODE_K);
  EXPECT_EQ(PadState.keyHeld, kPadNoKey);
  Step();
  EXPECT_EQ(PadState.keyPressed, kPadNoKey);

  Key(SDL_SCANCODE_J, true);
  Key(SDL_SCANCODE_L, true);
  Step();
  EXPECT_EQ(PadState.keyPressed, SDL_SCANCODE_J);
  // With two keys down the test fixes only the pressed slot; which of them fills the held slot is
  // left open.
  EXPECT_NE(PadState.keyHeld, kPadNoKey);
  pad_->ClearCurrent();
  EXPECT_EQ(PadState.keyPressed, kPadNoKey);
  EXPECT_EQ(PadState.keyHeld, kPadNoKey);
  // J and L have had no key-up event. A window that loses the focus may never get one, so the
  // focus event itself has to let go of them.
  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Push(lost);
  Step();
  EXPECT_EQ(PadState.keyHeld, kPadNoKey);
}

// The wheel marks the consumed frame's extra events; Page Up and the menu
// keys count up the pending requests until someone serves them.
TEST_F(PadTest, WheelEventsAndPendingRequests) {
  const struct { int y; uint32_t events; } turns[] = {{1, kPadEventWheelUp}, {-1, kPadEventWheelDown}, {0, 0u}};
  for (const auto& t : turns) {
    SCOPED_TRACE(t.y);
    // The row with 0 pushes nothing and checks that a frame without a turn has no wheel event.
    if (t.y) Wheel(t.y);
    Step();
    EXPECT_EQ(PadState.events, t.events);
    Step();
    EXPECT_EQ(PadState.events, 0u) << "one frame only";
  }

  EXPECT_EQ(PadState.pendingRequests, 0);
  // Three keys with one real press each give 3, not 6, because the auto-repeats are not counted.
  for (SDL_Scancode key : {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_APPLICATION, SDL_SCANCODE_MENU}) {
    Key(key, true);
    Key(key, true, KMOD_NONE, true);  // auto-repeat asks nothing more
    Key(key, false);
  }
  Step();
  EXPECT_EQ(PadState.pendingRequests, 3);
  EXPECT_EQ(PadState.keyPressed, kPadNoKey);
  Step();
  EXPECT_EQ(PadState.pendingRequests, 3) << "kept until served";
  // Setting the count to zero is how a request is served; the next press then counts from 0 to 1.
  PadState.pendingRequests = 0;
  Key(SDL_SCANCODE_PAGEUP, true);
  Step();
  EXPECT_EQ(PadState.pendingRequests, 1);
  pad_->Init();
  EXPECT_EQ(PadState.pendingRequests, 0);
}

// released reports a short press at the moment the button comes up. The button must have been down
// for at least 2 and at most 11 updates; the table tests both limits from either side.
TEST_F(PadTest, ShortReleaseOfBRAndL) {
  const struct { SDL_Scancode key; uint32_t bit; } buttons[] = {
      {SDL_SCANCODE_ESCAPE, kPadB}, {SDL_SCANCODE_E, kPadR}, {SDL_SCANCODE_Q, kPadL}};
  const struct { int updates; bool released; } holds[] = {
      {1, false}, {2, true}, {5, true}, {11, true}, {12, false}, {20, false}};
  for (const auto& b : buttons) {
    for (const auto& h : holds) {
      SCOPED_TRACE(std::string(SDL_GetScancodeName(b.key)) + " held " + std::to_string(h.updates));
      Key(b.key, true);
      // With 11 updates, eleven steps see the key down and report nothing, and the twelfth sees
      // the release and sets the bit. One more update of holding and the release stays silent.
      for (int i = 0; i < h.updates; ++i) {
        Step();
        EXPECT_EQ(PadState.released, 0u);
      }
      Key(b.key, false);
      Step();
      EXPECT_EQ(PadState.released, h.released ? b.bit : 0u);
      Step();
      EXPECT_EQ(PadState.released, 0u);
    }
  }
}

TEST_F(PadTest, UpdatesAccumulateUntilConsumed) {
  // A tap that starts and ends between two consumes still arrives.
  Key(SDL_SCANCODE_RETURN, true);
  // One sample sees the key down and the next sees it up, yet the consume still returns A, because
  // the bits of both are gathered.
  pad_->Update();
  Key(SDL_SCANCODE_RETURN, false);
  pad_->Update();
  EXPECT_EQ(pad_->Consume(), kPadA);
  EXPECT_EQ(PadState.triggered, kPadA);
  // Consuming empties what was gathered, so a second call without an update in between gives
  // nothing.
  EXPECT_EQ(pad_->Consume(), 0u);
  EXPECT_EQ(PadState.triggered, 0u);
}

TEST_F(PadTest, SuppressRepeatWaitsForTheRelease) {
  Key(SDL_SCANCODE_LEFT, true);
  Step();
  // Besides stopping later repeats this clears the repeat bit already handed out for the current
  // frame.
  pad_->SuppressRepeat();
  EXPECT_EQ(PadState.repeat, 0u);
  // Sixty updates cover the 35th, 47th and 59th, where a held direction would otherwise repeat.
  for (int u = 2; u <= 60; ++u) {
    Step();
    EXPECT_FALSE(PadState.repeat & kPadLeft) << u;
  }
  Key(SDL_SCANCODE_LEFT, false);
  Step();
  Key(SDL_SCANCODE_LEFT, true);
  Step();
  EXPECT_TRUE(PadState.repeat & kPadLeft);
}

TEST_F(PadTest, NumberKeysAndTheRepeatOfV) {
  // The digit row and the keypad share one bit per number.
  const struct { SDL_Scancode key; uint32_t bit; } keys[] = {
      {SDL_SCANCODE_1, kNumKey1}, {SDL_SCANCODE_KP_1, kNumKey1}, {SDL_SCANCODE_2, kNumKey2},
      {SDL_SCANCODE_KP_2, kNumKey2}, {SDL_SCANCODE_3, kNumKey3}, {SDL_SCANCODE_KP_3, kNumKey3},
      {SDL_SCANCODE_4, kNumKey4}, {SDL_SCANCODE_KP_4, kNumKey4}};
  for (const auto& k : keys) {
    SCOPED_TRACE(SDL_GetScancodeName(k.key));
    Key(k.key, true);
    Step();
    EXPECT_EQ(PadState.numberHeld, k.bit);
    EXPECT_EQ(PadState.numberTriggered, k.bit);
    EXPECT_EQ(PadState.numberRepeat, k.bit);
    Step();
    EXPECT_EQ(PadState.numberTriggered, 0u);
    EXPECT_EQ(PadState.numberRepeat, 0u);
    EXPECT_EQ(PadState.held, 0u) << "number keys are no buttons";
    Key(k.key, false);
    Step();
  }
  // V reports through the number fields and follows the timing of the directions: 1, 35, 47 and 59
  // fall within the 60 updates, 71 does not.
  Key(SDL_SCANCODE_V, true);
  std::vector<int> repeats;
  for (int u = 1; u <= 60; ++u) {
    Step();
    if (PadState.numberRepeat & kNumKeyV) repeats.push_back(u);
  }
  EXPECT_EQ(repeats, (std::vector<int>{1, 35, 47, 59}));
  // ClearCurrent drops what the game was handed.
  pad_->ClearCurrent();
  // V is still down at this point; the call clears PadState whatever the keys are doing.
  EXPECT_EQ(PadState.numberHeld, 0u);
  EXPECT_EQ(PadState.held, 0u);
}

TEST_F(PadTest, GameControllerButtonsAndSticks) {
  auto& pad = Add(VirtualDevice::Controller());
  const struct { SDL_GameControllerButton button; uint32_t bit; } buttons[] = {
      {SDL_CONTROLLER_BUTTON_A, kPadA}, {SDL_CONTROLLER_BUTTON_B, kPadB},
      {SDL_CONTROLLER_BUTTON_X, kPadX}, {SDL_CONTROLLER_BUTTON_Y, kPadY},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadL}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadR},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadUp}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadLeft}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadRight},
      {SDL_CONTROLLER_BUTTON_START, kPadStart}, {SDL_CONTROLLER_BUTTON_BACK, kPadSelect},
  };
  for (const auto& b : buttons) {
    pad.Button(b.button, true);
    // Comparing the whole value also shows that the button sets no bit besides its own.
    EXPECT_EQ(Step(), b.bit) << SDL_GameControllerGetStringForButton(b.button);
    pad.Button(b.button, false);
    EXPECT_EQ(Step(), 0u);
  }
  // SDL's y axes grow downwards, so -0.9 is a push upwards.
  pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, -0.9f);
  EXPECT_EQ(Step(), kPadUp);  // the stick bit gives way to the direction it drives
  EXPECT_EQ(PadState.held, kPadUp);
  // SDL stores an axis as a 16-bit integer, so the value comes back slightly rounded.
  EXPECT_NEAR(PadState.rightY, -0.9f, 0.001f);
  EXPECT_EQ(PadState.leftX, 0.0f);
  SetStickDirections(false);
  // With the directions switched off the stick drives none, so its own bit stays.
  EXPECT_EQ(Step(), kPadRightStickUp);
  SetStickDirections(true);
  // Below 0.2 on both axes a stick reads as centred.
  pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, 0.15f);
  EXPECT_EQ(Step(), 0u);
  EXPECT_EQ(PadState.rightY, 0.0f);
}

TEST_F(PadTest, StickDrivesTheDirectionsOnlyWhenAllowed) {
  auto& pad = Add(VirtualDevice::Controller());
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0.8f);
  pad_->Update();
  pad_->Consume();
  EXPECT_EQ(PadState.held, kPadRight) << "RIGHT held (the stick bit gives way in the consume)";
  EXPECT_NEAR(PadState.leftX, 0.8f, 0.001f);

  SetStickDirections(false);
  // The switch-off lasts for 60 updates and then ends by itself, so a caller that wants it for
  // longer has to repeat the call. The stick stays at 0.8 all the while.
  for (int u = 1; u <= 60; ++u) ASSERT_EQ(Step(), kPadLeftStickRight) << u;
  EXPECT_EQ(Step(), kPadRight) << "the 61st update has the switch on again";

  // The director's room or story mode keeps the stick to its own bits.
  for (bool* mode : {&g_room, &g_story}) {
    *mode = true;
    EXPECT_EQ(Step(), kPadLeftStickRight);
    *mode = false;
  }
}

// The stick is pushed left and the D-pad right; the D-pad's direction stays and the stick's bits
// drop out of held, triggered and repeat.
TEST_F(PadTest, DpadWinsOverTheSticks) {
  auto& pad = Add(VirtualDevice::Controller());
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -0.9f);
  pad.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  const uint32_t held = Step();
  EXPECT_TRUE(held & kPadRight);
  EXPECT_FALSE(held & kPadLeftStickLeft);
  EXPECT_FALSE(PadState.triggered & kPadStickDirections);
  EXPECT_FALSE(PadState.repeat & kPadStickDirections);
}

TEST_F(PadTest, KeyboardUpAndRGiveWayToTheDirector) {
  // Story mode takes away Up and room mode takes away R. An active timeline lifts both, so the
  // last row lets both keys through although the two modes are on.
  const struct { bool story, room, timeline; uint32_t expected; } cases[] = {
      {false, false, false, kPadUp | kPadR},
      {true, false, false, kPadR},
      {false, true, false, kPadUp},
      {true, true, true, kPadUp | kPadR},
  };
  // The keys go down once and stay down through all the cases, so the modes must act on held keys
  // at each update and not just at the press.
  Key(SDL_SCANCODE_UP, true);
  Key(SDL_SCANCODE_E, true);
  for (const auto& c : cases) {
    g_story = c.story, g_room = c.room, g_timeline = c.timeline;
    EXPECT_EQ(Step(), c.expected) << c.story << c.room << c.timeline;
  }
}

TEST_F(PadTest, JoysticksByTheirTables) {
  // The index is the joystick's button number: button 1 is B in the first table and A in the
  // second, while 4 and 6 are both L and 5 and 7 both R.
  const uint32_t generic[10] = {kPadY, kPadB, kPadA, kPadX, kPadL, kPadR, kPadL, kPadR, kPadStart, kPadSelect};
  const uint32_t wireless[10] = {kPadX, kPadA, kPadB, kPadY, kPadL, kPadR, kPadL, kPadR, kPadStart, kPadSelect};
  for (const char* name : {"Generic Stick", "Wireless Controller"}) {
    SCOPED_TRACE(name);
    const bool isWireless = std::string(name) == "Wireless Controller";
    auto& joy = Add(VirtualDevice::Joystick(name));
    // If SDL knew the device as a game controller, the test would not be exercising the plain
    // joystick tables.
    ASSERT_FALSE(SDL_IsGameController(joy.index));
    const uint32_t* table = isWireless ? wireless : generic;
    for (int b = 0; b < 10; ++b) {
      joy.Button(b, true);
      EXPECT_EQ(Step(), table[b]) << b;
      // No step is needed after the release, since the next press comes before the next sample,
      // which then sees one button only.
      joy.Button(b, false);
    }
    const struct { Uint8 hat; uint32_t bits; } hats[] = {
        {SDL_HAT_UP, kPadUp}, {SDL_HAT_RIGHTDOWN, kPadRight | kPadDown}, {SDL_HAT_LEFT, kPadLeft}};
    for (const auto& h : hats) {
      // A hat has one position at a time, so setting the next one replaces the last. Right-down
      // gives two direction bits at once.
      joy.Hat(h.hat);
      EXPECT_EQ(Step(), h.bits);
    }
    joy.Hat(SDL_HAT_CENTERED);
    // Right stick: axes 2 and 3, or 2 and 5 for the "Wireless Controller".
    SetStickDirections(false);
    joy.Axis(isWireless ? 5 : 3, 0.7f);
    EXPECT_EQ(Step(), kPadRightStickDown);
    joy.Axis(isWireless ? 5 : 3, 0.0f);
    SetStickDirections(true);
    // The joystick is gone before the next name is tried, so the two tables cannot mix.
    joy.Detach();
    devices_.pop_back();
    EXPECT_EQ(Step(), 0u);
  }
}

TEST_F(PadTest, SteamControllersAndTheWirelessController) {
  auto& joy = Add(VirtualDevice::Joystick("Wireless Controller"));
  joy.Button(1, true);  // A on that controller
  EXPECT_EQ(Step(), kPadA);

  const auto steamPad = SteamPad();
  st::SetDigital(steamPad, "BUTTON_X", true);
  st::SetAnalog(steamPad, "Stick_L", 0.0f, 0.9f);  // Steam's y grows upwards
  // Button 1 of the joystick is still down, so the absence of A from the result shows that the
  // joystick no longer counts.
  EXPECT_EQ(Step(), kPadX | kPadUp) << "the wireless one is ignored now";
  // The pad turns Steam's y round to match SDL, so 0.9 comes out as -0.9.
  EXPECT_NEAR(PadState.leftY, -0.9f, 0.001f);

  const struct { const char* action; uint32_t bit; } actions[] = {
      {"BUTTON_A", kPadA}, {"BUTTON_B", kPadB}, {"BUTTON_Y", kPadY}, {"L1", kPadL}, {"R1", kPadR},
      {"DPAD_UP", kPadUp}, {"DPAD_DOWN", kPadDown}, {"DPAD_LEFT", kPadLeft},
      {"DPAD_RIGHT", kPadRight}, {"START", kPadStart}, {"SELECT", kPadSelect}};
  // X and the stick are let go so that each action below has to give exactly its own bit.
  st::SetDigital(steamPad, "BUTTON_X", false);
  st::SetAnalog(steamPad, "Stick_L", 0.0f, 0.0f);
  for (const auto& a : actions) {
    st::SetDigital(steamPad, a.action, true);
    EXPECT_EQ(Step(), a.bit) << a.action;
    st::SetDigital(steamPad, a.action, false);
  }
}

TEST_F(PadTest, OverlaySilencesEverything) {
  auto& pad = Add(VirtualDevice::Controller());
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 1.0f);
  Key(SDL_SCANCODE_1, true);
  Key(SDL_SCANCODE_RETURN, true);
  Step();
  EXPECT_EQ(PadState.numberHeld, kNumKey1);
  st::SetOverlayActive(true);
  SteamFrame();
  EXPECT_EQ(Step(), 0u);
  EXPECT_EQ(PadState.leftX, 0.0f);
  EXPECT_EQ(PadState.numberHeld, 0u);
  st::SetOverlayActive(false);
  SteamFrame();
  // The stick and both keys stayed down under the overlay; they come back without any new event.
  EXPECT_EQ(Step(), kPadA | kPadRight);
  EXPECT_EQ(PadState.numberHeld, kNumKey1);
}

TEST_F(PadTest, MousePointerInGameScreenPositions) {
  SetScreenMapping(60, 0, 2, 2);  // a 2040 x 1088 window
  // Here x is 60 + 960 = 1020, and (1020 - 60) / 2 = 480; y is 544 / 2 = 272.
  MouseButton(SDL_BUTTON_LEFT, true, 60 + 2 * 480, 2 * 272);
  Step();
  EXPECT_EQ(PadState.pointerX, 480);
  EXPECT_EQ(PadState.pointerY, 272);
  EXPECT_EQ(PadState.pressX, 480);
  EXPECT_EQ(PadState.pressY, 272);
  // wasPressed tells the left button's state in the consume before this one, so it is 0 on the
  // first frame of a press.
  EXPECT_EQ(PadState.wasPressed, 0);
  EXPECT_EQ(PadState.held, 0u) << "the left button is no pad button";

  // Built by hand because MouseMove leaves the button mask at 0, and this move is a drag with the
  // left button down.
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.x = 60 + 2 * 959;
  // An odd pixel is rounded down: 1087 / 2 gives 543, still the last row of the 544.
  move.motion.y = 2 * 543 + 1;
  move.motion.state = SDL_BUTTON_LMASK;
  Push(move);
  Step();
  EXPECT_EQ(PadState.pointerX, 959);
  EXPECT_EQ(PadState.pointerY, 543);
  EXPECT_EQ(PadState.pressX, -1) << "the press began earlier";
  EXPECT_EQ(PadState.wasPressed, 1);

  MouseButton(SDL_BUTTON_LEFT, false, 0, 0);
  Step();
  // pointerX and pointerY follow the left button, not the mouse: once it is up they are -1.
  EXPECT_EQ(PadState.pointerX, -1);
  EXPECT_EQ(PadState.pointerY, -1);

  // The guide bar's pointer counts as a press while it is set.
  PadInjectPointer(100, 200);
  Step();
  // An injected position is already in game screen units, so 100, 200 comes through unchanged
  // although the offset of 60 and the scale of 2 still apply.
  EXPECT_EQ(PadState.pressX, 100);
  EXPECT_EQ(PadState.pressY, 200);
  PadInjectPointer(-1, -1);
  Step();
  EXPECT_EQ(PadState.pointerX, -1);
}

TEST_F(PadTest, RightClickIsB) {
  MouseButton(SDL_BUTTON_RIGHT, true, 10, 10);
  // Unlike the left button, the right one is turned into a pad bit.
  EXPECT_EQ(Step(), kPadB);
  EXPECT_EQ(PadState.triggered, kPadB);
  MouseButton(SDL_BUTTON_RIGHT, false, 10, 10);
  EXPECT_EQ(Step(), 0u);
}

// A click whose press and release arrive together (a touchpad's tap)
// counts once: the left button is pressed at the press's position in the
// next consume and released in the one after; the right button is B held
// and pressed in one sample.
TEST_F(PadTest, AClickReleasedBeforeTheSampleCountsOnce) {
  SetScreenMapping(60, 0, 2, 2);
  // The press is at 60 + 600 = 660 and 400, which maps to 300, 200. That position has to be kept
  // from the press, as the pointer is at 5, 5 by the time of the sample.
  MouseButton(SDL_BUTTON_LEFT, true, 60 + 2 * 300, 2 * 200);
  MouseButton(SDL_BUTTON_LEFT, false, 60 + 2 * 300, 2 * 200);
  MouseMove(5, 5);  // the pointer moved on before the frame
  Step();
  EXPECT_EQ(PadState.pointerX, 300);
  EXPECT_EQ(PadState.pointerY, 200);
  EXPECT_EQ(PadState.pressX, 300);
  EXPECT_EQ(PadState.pressY, 200);
  EXPECT_EQ(PadState.wasPressed, 0);
  Step();
  EXPECT_EQ(PadState.pointerX, -1) << "released in the next consume";
  EXPECT_EQ(PadState.pressX, -1);
  EXPECT_EQ(PadState.wasPressed, 1);
  Step();
  // Over the three steps wasPressed runs 0, 1, 0, one consume behind the button.
  EXPECT_EQ(PadState.wasPressed, 0);

  MouseButton(SDL_BUTTON_RIGHT, true, 10, 10);
  MouseButton(SDL_BUTTON_RIGHT, false, 10, 10);
  EXPECT_EQ(Step(), kPadB);
  EXPECT_EQ(PadState.triggered, kPadB);
  EXPECT_EQ(Step(), 0u);
  EXPECT_EQ(PadState.triggered, 0u);
}

TEST_F(PadTest, WheelLastsAQuarterSecond) {
  // A flipped wheel has its sign turned back, so 1 becomes -1, and a turn of more than one notch
  // keeps its size.
  const struct { Uint32 direction; int y, expected; } turns[] = {
      {SDL_MOUSEWHEEL_NORMAL, 1, 1}, {SDL_MOUSEWHEEL_FLIPPED, 1, -1}, {SDL_MOUSEWHEEL_NORMAL, -2, -2}};
  for (const auto& t : turns) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = t.y;
    e.wheel.direction = t.direction;
    Push(e);
    // The value is there before any Step, set while the event was pushed.
    EXPECT_EQ(PadState.wheelY, t.expected);
    // At 249 ms the value still stands; one more brings it to 250, and the update clears it.
    g_ticks += 249;
    Step();
    EXPECT_EQ(PadState.wheelY, t.expected);
    g_ticks += 1;
    Step();
    EXPECT_EQ(PadState.wheelY, 0);
  }
}

TEST_F(PadTest, KeysHideTheCursorAndTheMouseShowsIt) {
  EXPECT_TRUE(pad_->CursorVisible());
  Key(SDL_SCANCODE_SPACE, true);
  Step();
  EXPECT_FALSE(pad_->CursorVisible());
  MouseMove(5, 5);
  // The mouse shows the cursor as soon as the event arrives, while the key above is checked after
  // an update.
  EXPECT_TRUE(pad_->CursorVisible());
  Step();
  EXPECT_TRUE(pad_->CursorVisible()) << "an unchanged key is no new use";
  MouseButton(SDL_BUTTON_LEFT, true, 5, 5);
  EXPECT_TRUE(pad_->CursorPressed());
  MouseButton(SDL_BUTTON_LEFT, false, 5, 5);
  EXPECT_FALSE(pad_->CursorPressed());
}

// The pointer shows the program's cursor resources: 102, 103 while the
// left button is down, none after a key (SetCursor with null hides it).
TEST_F(PadTest, TheProgramsCursorsShowAndKeysHideThem) {
  // A pad made once the program's resources are there.
  IPad* old = pad_;
  // The pad from SetUp was made before the cursor resources were registered, so the test replaces
  // it with a new one.
  TaggedHeapDestroy(old, "CPad");
  RegisterProgramResources();
  // Counted with no pad alive, so that the differences below belong to the new pad alone.
  const int live = compat::win32::LiveCursors();
  pad_ = static_cast<CPad*>(IPad::Create());
  ASSERT_NE(pad_, nullptr);
  EXPECT_EQ(compat::win32::LiveCursors(), live + 2) << "both resources loaded";
  const auto shown = [] { return compat::win32::CursorResourceId(compat::win32::ShownCursor()); };
  EXPECT_EQ(shown(), 102);
  MouseButton(SDL_BUTTON_LEFT, true, 5, 5);
  EXPECT_EQ(shown(), 103) << "pressed";
  MouseButton(SDL_BUTTON_LEFT, false, 5, 5);
  EXPECT_EQ(shown(), 102);
  Key(SDL_SCANCODE_SPACE, true);
  Step();
  EXPECT_EQ(compat::win32::ShownCursor(), nullptr) << "hidden while keys are used";
  MouseMove(6, 6);
  EXPECT_EQ(shown(), 102) << "the mouse shows it again";
  IPad* p = pad_;
  TaggedHeapDestroy(p, "CPad");
  // Tells TearDown that the pad is already gone.
  pad_ = nullptr;
  EXPECT_EQ(compat::win32::LiveCursors(), live) << "both destroyed with the pad";
}

TEST_F(PadTest, ControllerPluggedInLaterIsPickedUp) {
  // A sample with nothing plugged in comes first, so a device list made at the start would not be
  // enough.
  EXPECT_EQ(Step(), 0u);
  auto& pad = Add(VirtualDevice::Controller());
  pad.Button(SDL_CONTROLLER_BUTTON_START, true);
  EXPECT_EQ(Step(), kPadStart);
  pad.Detach();
  devices_.pop_back();
  // Start was still down when the controller was detached, so its button must go with it.
  EXPECT_EQ(Step(), 0u);
}

TEST_F(PadTest, TheFrameLoopSamplesThePadWhileItExists) {
  // The hook is there as soon as a pad exists; creating the pad has set it.
  ASSERT_NE(GetFrameServices().padUpdate, nullptr);
  Key(SDL_SCANCODE_RETURN, true);
  GetFrameServices().padUpdate();  // the main fiber's sample
  pad_->Update();                  // the game fiber's sample
  EXPECT_EQ(pad_->Consume(), kPadA);
  // The press is new in the first sample only, so the second adds nothing to it.
  EXPECT_EQ(PadState.repeat, kPadA) << "pressed once over both samples";
  IPad* p = pad_;
  TaggedHeapDestroy(p, "CPad");
  pad_ = nullptr;
  // The pad has to take its hook away with it, or the frame loop would go on sampling a destroyed
  // object.
  EXPECT_EQ(GetFrameServices().padUpdate, nullptr);
}

}  // namespace
