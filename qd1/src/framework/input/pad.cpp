/*
 * Merges all input sources into one button word and hands it to the game in PadState. SDL events
 * arrive through an event watch and only record mouse, wheel and key state between samples. Update
 * then polls the devices, joins them with that recorded state, derives the pressed, repeat and
 * short-release sets against the previous update, and ORs the result into an accumulator. Consume
 * publishes the accumulator, empties it and works out the pointer press. Several updates may
 * therefore run before one consume without losing a press, but a consume with no update since the
 * last one reports no buttons.
 */
#include "framework/input/pad.h"

#include <cmath>
#include <cstddef>
#include <new>

#include "framework/display/device.h"
#include "framework/fiber/frame_services.h"
#include "framework/input/cpad.h"
#include "framework/system/system.h"
#include "ruz/tagged_heap.h"
#include "sdl_devices/sdl_devices.h"

// Not written by Consume alone: the event handler sets the wheel fields and counts menu requests
// here directly, and Update writes the stick values and clears the wheel.
PadStateRecord PadState{};
IPad* g_pPad = nullptr;

namespace {

// All hooks are null until SetPadContext is called, so the code below goes through the small
// wrappers, which test for null first.
PadContext g_context;
uint8_t g_stickDirections = 1;
// Updates left before the stick directions switch back on; 0 while nothing is pending.
int g_stickDirectionTimer = 0;
int16_t g_injectedX = -1, g_injectedY = -1;
// The pad the frame loop samples (the one made last and still alive).
CPad* g_framePad = nullptr;

// Measured on the scaled axis: a raw reading of 6554 is the first to count and 16384 the first to
// press a direction.
constexpr float kStickCounts = 0.2f;   // a stick reading counts from here on
constexpr float kStickPressed = 0.5f;  // a stick direction counts as pressed beyond
// Counter values for RepeatStep. A button held without a break repeats on updates 1 and 35, then
// every 12 updates (47, 59 and so on), because the counter runs 35, 36, 25, 26 and up to 35 again.
constexpr int kRepeatFirst = 1, kRepeatSecond = 35, kRepeatWrap = 36, kRepeatBack = 25;
// A release is reported only after a hold of 2 to 11 updates. The counter stops at 100, well above
// that window, so a long hold can neither overflow it nor come back into range.
constexpr int kReleaseMax = 100, kReleaseShortMin = 2, kReleaseShortMax = 11;
constexpr uint32_t kWheelHoldMs = 250;

// Repeat buttons in counter order, and the short-release buttons.
constexpr uint32_t kRepeatBits[14] = {
    kPadDown, kPadUp, kPadRight, kPadLeft, kPadL, kPadR,
    kPadLeftStickRight, kPadLeftStickLeft, kPadLeftStickUp, kPadLeftStickDown,
    kPadRightStickRight, kPadRightStickLeft, kPadRightStickUp, kPadRightStickDown,
};
// The order matches releaseCounters_, and the length must equal kReleaseButtons.
constexpr uint32_t kReleaseBits[3] = {kPadB, kPadR, kPadL};
// These repeat on the update they are pressed whatever their counter says. Only L and R also have
// a counter; A, B, X and Y never auto-repeat while held.
constexpr uint32_t kRepeatOnPress = kPadA | kPadB | kPadL | kPadR | kPadX | kPadY;  // 0xF03

struct ControllerButton {
  SDL_GameControllerButton button;
  uint32_t bit;
};
// Buttons missing from this table are ignored. The triggers are axes in SDL and are not read
// either.
constexpr ControllerButton kControllerButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, kPadA},
    {SDL_CONTROLLER_BUTTON_B, kPadB},
    {SDL_CONTROLLER_BUTTON_X, kPadX},
    {SDL_CONTROLLER_BUTTON_Y, kPadY},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadL},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadR},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadRight},
    {SDL_CONTROLLER_BUTTON_START, kPadStart},
    {SDL_CONTROLLER_BUTTON_BACK, kPadSelect},
};

// Joystick buttons 0-9: a generic joystick, and the "Wireless Controller".
constexpr uint32_t kJoystickButtons[10] = {kPadY, kPadB, kPadA, kPadX, kPadL,
                                           kPadR, kPadL, kPadR, kPadStart, kPadSelect};
// Differs from the generic table only in the first four entries, the face buttons.
constexpr uint32_t kWirelessButtons[10] = {kPadX, kPadA, kPadB, kPadY, kPadL,
                                           kPadR, kPadL, kPadR, kPadStart, kPadSelect};
constexpr char kWirelessName[] = "Wireless Controller";

// Steam digital actions (by the system's action index) and their bits.
constexpr uint32_t kSteamBits[kSteamDigitalCount] = {
    kPadUp, kPadDown, kPadLeft, kPadRight, kPadStart, kPadSelect,
    kPadA,  kPadB,    kPadX,    kPadY,     kPadL,     kPadR,
};

struct KeyBit {
  SDL_Scancode code;
  uint32_t bit;
};
// Several keys may share one bit. A key listed here also stops being a key code, since IsKeyCode
// searches this table, so adding one takes it away from keyPressed and keyHeld.
constexpr KeyBit kKeys[] = {
    {SDL_SCANCODE_RETURN, kPadA}, {SDL_SCANCODE_SPACE, kPadA},   {SDL_SCANCODE_ESCAPE, kPadB},
    {SDL_SCANCODE_C, kPadB},      {SDL_SCANCODE_LCTRL, kPadX},   {SDL_SCANCODE_RCTRL, kPadX},
    {SDL_SCANCODE_TAB, kPadY},    {SDL_SCANCODE_Q, kPadL},       {SDL_SCANCODE_E, kPadR},
    {SDL_SCANCODE_UP, kPadUp},    {SDL_SCANCODE_DOWN, kPadDown}, {SDL_SCANCODE_LEFT, kPadLeft},
    {SDL_SCANCODE_RIGHT, kPadRight}, {SDL_SCANCODE_Z, kPadStart}, {SDL_SCANCODE_DELETE, kPadSelect},
    {SDL_SCANCODE_X, kPadSelect},
};
constexpr KeyBit kNumberKeys[] = {
    {SDL_SCANCODE_1, kNumKey1}, {SDL_SCANCODE_KP_1, kNumKey1}, {SDL_SCANCODE_2, kNumKey2},
    {SDL_SCANCODE_KP_2, kNumKey2}, {SDL_SCANCODE_3, kNumKey3}, {SDL_SCANCODE_KP_3, kNumKey3},
    {SDL_SCANCODE_4, kNumKey4}, {SDL_SCANCODE_KP_4, kNumKey4}, {SDL_SCANCODE_V, kNumKeyV},
};

// Keys that are neither pad buttons nor key codes: the keyboard stick, the
// modifiers and locks, and the keys that ask for the menu.
constexpr SDL_Scancode kStickKeys[] = {SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D};
constexpr SDL_Scancode kModifierKeys[] = {
    SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT,   SDL_SCANCODE_LALT,         SDL_SCANCODE_RALT,
    SDL_SCANCODE_LGUI,   SDL_SCANCODE_RGUI,     SDL_SCANCODE_CAPSLOCK,     SDL_SCANCODE_NUMLOCKCLEAR,
    SDL_SCANCODE_SCROLLLOCK, SDL_SCANCODE_MODE,
};
// A press of one of these only raises PadState.pendingRequests; it gives neither a button bit nor
// a key code.
constexpr SDL_Scancode kRequestKeys[] = {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_APPLICATION, SDL_SCANCODE_MENU};

template <size_t N>
bool Listed(const SDL_Scancode (&list)[N], SDL_Scancode code) {
  for (SDL_Scancode entry : list) {
    if (entry == code) return true;
  }
  return false;
}
template <size_t N>
bool Listed(const KeyBit (&list)[N], SDL_Scancode code) {
  for (const KeyBit& entry : list) {
    if (entry.code == code) return true;
  }
  return false;
}

bool RoomTest() { return g_context.roomTest && g_context.roomTest(0); }
bool StoryTest() { return g_context.storyTest && g_context.storyTest(0); }
bool TimelineActive() { return g_context.timelineActive && g_context.timelineActive(); }
uint32_t TickCount() { return g_context.tickCount ? g_context.tickCount() : SDL_GetTicks(); }

float Axis(int16_t value) {
  // SDL axes run from -32768 to 32767, so the lowest value would give slightly less than -1 and is
  // clamped.
  const float v = value / 32767.0f;
  return v < -1.0f ? -1.0f : v;
}

// Tests each axis by itself, not the distance from the centre: (0.15, 0.15) does not count, while
// (0.5, 0.05) does and keeps its small y unchanged.
bool Counts(float x, float y) { return std::fabs(x) >= kStickCounts || std::fabs(y) >= kStickCounts; }

// One repeat counter's step while its button is held: answers whether this
// update repeats.
bool RepeatStep(int16_t& counter) {
  // A negative counter is the mark left by SuppressRepeat. It stays until Update sees the button
  // up and sets the counter back to 0.
  if (counter < 0) return false;
  counter = counter >= kRepeatWrap ? kRepeatBack : static_cast<int16_t>(counter + 1);
  return counter == kRepeatFirst || counter == kRepeatSecond;
}

}  // namespace

IPad* IPad::Create() { return TaggedHeapCreate<CPad>("CPad"); }

// Off sets the timer to 60. The next 60 updates count it down with the directions off, and the
// update after them finds 0 and turns the switch on before it reads the sticks.
void SetStickDirections(bool on) {
  g_stickDirections = on ? 1 : 0;
  g_stickDirectionTimer = on ? 0 : 60;
}

void SetPadContext(const PadContext& context) { g_context = context; }
const PadContext& GetPadContext() { return g_context; }
uint32_t PadTickCount() { return TickCount(); }

// The position stays in force for every consume until it is replaced or withdrawn. A left mouse
// press takes precedence over it.
void PadInjectPointer(int16_t x, int16_t y) {
  g_injectedX = x;
  g_injectedY = y;
}

// Init does not touch the wheel, so it is cleared here before the event watch can write to it. The
// device counts start at -1, which makes the first CheckDevices take stock of the devices whenever
// the joystick subsystem is running.
CPad::CPad() {
  Init();
  PadState.wheelX = 0;
  PadState.wheelY = 0;
  // The watch holds a raw pointer to this object, so the destructor must remove it with the same
  // function and pointer.
  SDL_AddEventWatch(&CPad::EventWatch, this);
  CheckDevices();
  g_stickDirections = 1;
  g_stickDirectionTimer = 0;
  // The program's cursor resources: 102 normal, 103 while a button is down.
  normalCursor_ = static_cast<HCURSOR>(
      LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(102), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
  pressedCursor_ = static_cast<HCURSOR>(
      LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(103), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
  visible_ = 1;
  UpdateInside();
  ApplyCursor();
  g_framePad = this;
  // The hook looks up g_framePad at each call instead of holding this object, so a pad made later
  // takes over the sampling.
  GetFrameServices().padUpdate = [] {
    if (g_framePad) g_framePad->Update();
  };
}

CPad::~CPad() {
  // Only the pad that owns the hook removes it; destroying an older pad must not stop a newer one
  // from being sampled.
  if (g_framePad == this) {
    g_framePad = nullptr;
    GetFrameServices().padUpdate = nullptr;
  }
  SDL_DelEventWatch(&CPad::EventWatch, this);
  CloseDevices();
  // The cursors were loaded without LR_SHARED, so this object owns them and has to destroy them.
  if (normalCursor_) DestroyCursor(normalCursor_);
  if (pressedCursor_) DestroyCursor(pressedCursor_);
}

// Forgets button history and pending presses, but keeps the open devices, the wheel and the record
// of which keys and mouse buttons are down. A key still held therefore counts as newly pressed at
// the next update.
void CPad::Init() {
  accumulated_ = {};
  current_ = {};
  previous_ = {};
  for (auto& c : releaseCounters_) c = 0;
  for (auto& c : repeatCounters_) c = 0;
  vCounter_ = 0;
  PadState.held = PadState.triggered = PadState.repeat = PadState.released = 0;
  PadState.numberHeld = PadState.numberTriggered = PadState.numberRepeat = 0;
  PadState.pointerX = PadState.pointerY = -1;
  PadState.pressX = PadState.pressY = -1;
  PadState.wasPressed = 0;
  pointerPressed_ = false;
  leftWentDown_ = rightWentDown_ = false;
  PadState.keyPressed = PadState.keyHeld = kPadNoKey;
  PadState.events = 0;
  PadState.pendingRequests = 0;
  keyPressed_ = kPadNoKey;
  events_ = 0;
}

// Blanks what the last consume handed out. Button words accumulated since then, such as held and
// triggered, still reach the next consume, and the pointer, wheel and stick values stay.
void CPad::ClearCurrent() {
  PadState.held = PadState.triggered = PadState.repeat = PadState.released = 0;
  PadState.numberHeld = PadState.numberTriggered = 0;
  accumulated_.numberRepeat = 0;
  PadState.keyPressed = PadState.keyHeld = kPadNoKey;
  PadState.events = 0;
}

void CPad::SuppressRepeat() {
  // Buttons that are up lose the mark at the next update, held ones when they are released. The V
  // key has its own counter and is not affected.
  for (auto& c : repeatCounters_) c = -1;
  PadState.repeat = 0;
  accumulated_.repeat = 0;
  current_.repeat = 0;
}

// --- Events and cursor ------------------------------------------------------

int CPad::EventWatch(void* self, SDL_Event* event) {
  static_cast<CPad*>(self)->OnEvent(*event);
  // SDL ignores the result of an event watch; the event stays in the queue for the program's own
  // loop.
  return 0;
}

void CPad::OnEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      mouseX_ = e.motion.x;
      mouseY_ = e.motion.y;
      // Motion events carry the state of the buttons, which corrects the flags if a press or
      // release was not seen.
      leftDown_ = (e.motion.state & SDL_BUTTON_LMASK) != 0;
      rightDown_ = (e.motion.state & SDL_BUTTON_RMASK) != 0;
      visible_ = 1;
      pressed_ = leftDown_ ? 1 : 0;
      UpdateInside();
      ApplyCursor();
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      mouseX_ = e.button.x;
      mouseY_ = e.button.y;
      if (e.button.button == SDL_BUTTON_LEFT) {
        leftDown_ = down;
        if (down) {
          leftWentDown_ = true;
          // Kept apart from mouseX_ and mouseY_ because the mouse may move on before the next
          // consume, and a finished tap must count where it was made.
          leftPressX_ = e.button.x;
          leftPressY_ = e.button.y;
        }
      }
      if (e.button.button == SDL_BUTTON_RIGHT) {
        rightDown_ = down;
        // Only set here, never cleared, so a release arriving before the next update cannot erase
        // the press.
        rightWentDown_ = rightWentDown_ || down;
      }
      pressed_ = down ? 1 : 0;
      visible_ = 1;
      UpdateInside();
      ApplyCursor();
      break;
    }
    case SDL_MOUSEWHEEL: {
      visible_ = 1;
      UpdateInside();
      ApplyCursor();
      // A flipped wheel reports both axes with the opposite sign; this brings them back to the
      // normal direction.
      const int sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
      PadState.wheelX = e.wheel.x * sign;
      PadState.wheelY = e.wheel.y * sign;
      // Update measures the age of the wheel values from here, so each further wheel event
      // restarts the 250 ms. The event bits below are separate and last until the next consume.
      PadState.wheelTick = TickCount();
      if (PadState.wheelY > 0) events_ |= kPadEventWheelUp;
      if (PadState.wheelY < 0) events_ |= kPadEventWheelDown;
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Scancode code = e.key.keysym.scancode;
      // The scan code indexes keys_, so anything outside the array is dropped first.
      if (code <= SDL_SCANCODE_UNKNOWN || code >= SDL_NUM_SCANCODES) break;
      const bool down = e.type == SDL_KEYDOWN;
      if (!down) {
        // Leaves kKeyWentDown in place. A key tapped between two updates goes from 0x3 to 0x2,
        // still reads as down in the next update and is cleared at its end.
        keys_[code] &= static_cast<uint8_t>(~kKeyIsDown);
        break;
      }
      // Automatic key repeats confirm that the key is down but are not new presses, so they set no
      // went-down bit and leave the handler below.
      keys_[code] |= static_cast<uint8_t>(kKeyIsDown | (e.key.repeat ? 0 : kKeyWentDown));
      if (e.key.repeat) break;
      if (Listed(kRequestKeys, code)) {
        // Consume leaves this count alone; it grows until the request is served or Init resets it.
        ++PadState.pendingRequests;
      } else if (IsKeyCode(code) && !(e.key.keysym.mod & (KMOD_ALT | KMOD_GUI)) && keyPressed_ == kPadNoKey) {
        keyPressed_ = static_cast<uint16_t>(code);
      }
      break;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_ENTER || e.window.event == SDL_WINDOWEVENT_LEAVE) {
        inside_ = e.window.event == SDL_WINDOWEVENT_ENTER ? 1 : 0;
        ApplyCursor();
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Keys released while another window has the focus never report.
        for (auto& k : keys_) k = 0;
      }
      break;
    default:
      break;
  }
}

void CPad::UpdateInside() {
  // SDL knows the window under the mouse; with no window manager (and under
  // the offscreen driver) the game window counts as under it.
  if (SDL_GetMouseFocus()) {
    inside_ = 1;
  } else if (SDL_Window* w = SDL_GetKeyboardFocus()) {
    int width = 0, height = 0;
    SDL_GetWindowSize(w, &width, &height);
    // Without mouse focus the last reported mouse position is tested against the client size of
    // the window with keyboard focus.
    inside_ = (mouseX_ >= 0 && mouseY_ >= 0 && mouseX_ < width && mouseY_ < height) ? 1 : 0;
  } else {
    inside_ = 1;
  }
}

void CPad::ApplyCursor() {
  // While the cursor is visible but outside the window nothing is set, so the shape shown there is
  // left alone.
  if (visible_ && inside_) {
    SetCursor(pressed_ ? pressedCursor_ : normalCursor_);
  } else if (!visible_) {
    SetCursor(nullptr);
  }
}

// --- Devices ------------------------------------------------------------------

void CPad::CloseDevices() {
  // SDL frees the handles when its subsystem quits. After that they may only be forgotten, since
  // closing them would touch freed memory.
  const bool up = SDL_WasInit(SDL_INIT_JOYSTICK) != 0;
  for (auto& j : joysticks_) {
    if (j && up) SDL_JoystickClose(j);
    j = nullptr;
  }
  for (auto& c : controllers_) {
    if (c && SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_GameControllerClose(c);
    c = nullptr;
  }
  for (auto& w : wireless_) w = false;
}

// Runs on every update, so it leaves early unless the set of devices has changed. On a change all
// devices are closed and reopened, which fills the slots from 0 in SDL's order.
void CPad::CheckDevices() {
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) {
    controllerCount_ = joystickCount_ = 0;
    return;
  }
  int controllers = 0, joysticks = 0;
  const int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    // The counts stop at kMaxDevices, so a fifth controller does not look like a change and cause
    // a reopening on every update.
    if (compat::sdl_devices::IsGameController(i)) controllers += controllers < kMaxDevices;
    else joysticks += joysticks < kMaxDevices;
  }
  // A device that went away is noticed even when another took its place.
  bool lost = false;
  for (auto* c : controllers_) lost |= c && !SDL_GameControllerGetAttached(c);
  for (auto* j : joysticks_) lost |= j && !SDL_JoystickGetAttached(j);
  if (!lost && controllers == controllerCount_ && joysticks == joystickCount_) return;

  CloseDevices();
  // Stores how many devices were seen, not how many opened, so a device that fails to open is not
  // retried until something changes.
  controllerCount_ = controllers;
  joystickCount_ = joysticks;
  int nj = 0, nc = 0;
  for (int i = 0; i < n; ++i) {
    if (compat::sdl_devices::IsGameController(i)) {
      if (nc < kMaxDevices && SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
        if (SDL_GameController* c = SDL_GameControllerOpen(i)) controllers_[nc++] = c;
      }
    } else if (nj < kMaxDevices) {
      if (SDL_Joystick* j = SDL_JoystickOpen(i)) {
        const char* name = SDL_JoystickName(j);
        wireless_[nj] = name && SDL_strcmp(name, kWirelessName) == 0;
        joysticks_[nj++] = j;
      }
    }
  }
}

// Any set bit counts, so a key already released since its press still reads as down for one
// sample.
bool CPad::KeyDown(const uint8_t* keys, SDL_Scancode code) { return keys[code] != 0; }

uint32_t CPad::KeyboardWord() const {
  uint32_t word = 0;
  for (const auto& k : kKeys) {
    if (KeyDown(keys_, k.code)) word |= k.bit;
  }
  // These masks apply to the keyboard alone: the Up arrow is dropped in a story part and E in an
  // escape room, except during a timeline scene. Controllers keep both buttons.
  if (StoryTest() && !TimelineActive()) word &= ~kPadUp;
  if (RoomTest() && !TimelineActive()) word &= ~kPadR;
  return word;
}

bool CPad::IsKeyCode(SDL_Scancode code) {
  return code > SDL_SCANCODE_UNKNOWN && code < SDL_NUM_SCANCODES && !Listed(kKeys, code) &&
         !Listed(kNumberKeys, code) && !Listed(kStickKeys, code) && !Listed(kModifierKeys, code) &&
         !Listed(kRequestKeys, code);
}

uint16_t CPad::HeldKeyCode() const {
  // With several key codes down, the lowest scan code wins.
  for (int code = SDL_SCANCODE_UNKNOWN + 1; code < SDL_NUM_SCANCODES; ++code) {
    if (keys_[code] && IsKeyCode(static_cast<SDL_Scancode>(code))) return static_cast<uint16_t>(code);
  }
  return kPadNoKey;
}

uint32_t CPad::NumberKeyWord() const {
  uint32_t word = 0;
  for (const auto& k : kNumberKeys) {
    if (KeyDown(keys_, k.code)) word |= k.bit;
  }
  return word;
}

uint32_t CPad::DirectionBits(const Sticks& s) const {
  uint32_t bits = 0;
  // The sticks act as direction buttons only when the switch is on and neither an escape room nor
  // a story part runs. The stick bits further down are set regardless.
  if (g_stickDirections && !RoomTest() && !StoryTest()) {
    for (const auto& [x, y] : {std::pair{s.lx, s.ly}, std::pair{s.rx, s.ry}}) {
      if (x < -kStickPressed) bits |= kPadLeft;
      if (x > kStickPressed) bits |= kPadRight;
      if (y < -kStickPressed) bits |= kPadUp;
      if (y > kStickPressed) bits |= kPadDown;
    }
  }
  // A left stick at (0.6, -0.7) gives kPadLeftStickRight and kPadLeftStickUp, 0x14000, and with
  // the directions above also kPadRight and kPadUp, 0x50.
  if (s.lx < -kStickPressed) bits |= kPadLeftStickLeft;
  if (s.lx > kStickPressed) bits |= kPadLeftStickRight;
  if (s.ly < -kStickPressed) bits |= kPadLeftStickUp;
  if (s.ly > kStickPressed) bits |= kPadLeftStickDown;
  if (s.rx < -kStickPressed) bits |= kPadRightStickLeft;
  if (s.rx > kStickPressed) bits |= kPadRightStickRight;
  if (s.ry < -kStickPressed) bits |= kPadRightStickUp;
  if (s.ry > kStickPressed) bits |= kPadRightStickDown;
  return bits;
}

// Reads every source.  Each source's own stick values (the first of its
// devices whose stick counts) go into its direction bits; the answer is the
// pair of sticks the game sees: per stick, the first source whose reading
// counts.
CPad::Sticks CPad::ReadSticks(uint32_t* sdlHeld, uint32_t* joyHeld, uint32_t* steamHeld,
                              Sticks* keyboard) const {
  const bool steamConnected = SteamControllerCount() > 0;
  struct Pair {
    float x = 0, y = 0;
    bool set = false;
    void Offer(float nx, float ny) {
      // The first reading that counts is kept and later ones are ignored. If none counts, the pair
      // stays at 0, so the drift of a resting stick never reaches the game.
      if (!set && Counts(nx, ny)) x = nx, y = ny, set = true;
    }
  };

  // SDL game controllers.
  Pair cl, cr;
  *sdlHeld = 0;
  for (auto* c : controllers_) {
    if (!c || !SDL_GameControllerGetAttached(c)) continue;
    for (const auto& b : kControllerButtons) {
      if (SDL_GameControllerGetButton(c, b.button)) *sdlHeld |= b.bit;
    }
    // Buttons of all controllers are combined, but each stick comes from the first controller that
    // moves it.
    cl.Offer(Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX)),
             Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY)));
    cr.Offer(Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX)),
             Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY)));
  }
  const Sticks sdl{cl.x, cl.y, cr.x, cr.y};
  if (*sdlHeld || cl.set || cr.set || controllers_[0]) *sdlHeld |= DirectionBits(sdl);

  // Other joysticks; the buttons of the last usable one.
  Pair jl, jr;
  *joyHeld = 0;
  bool anyJoystick = false;
  for (int i = 0; i < kMaxDevices; ++i) {
    SDL_Joystick* j = joysticks_[i];
    // A joystick with the wireless name is left out while Steam reports any controller.
    if (!j || !SDL_JoystickGetAttached(j) || (wireless_[i] && steamConnected)) continue;
    anyJoystick = true;
    const int axes = SDL_JoystickNumAxes(j);
    // An axis the joystick does not have reads as centred.
    auto axis = [&](int a) { return a < axes ? Axis(SDL_JoystickGetAxis(j, a)) : 0.0f; };
    jl.Offer(axis(0), axis(1));
    if (wireless_[i]) jr.Offer(axis(2), axis(5));
    else jr.Offer(axis(2), axis(3));
    uint32_t word = 0;
    const uint32_t* table = wireless_[i] ? kWirelessButtons : kJoystickButtons;
    const int buttons = SDL_JoystickNumButtons(j);
    for (int b = 0; b < 10 && b < buttons; ++b) {
      if (SDL_JoystickGetButton(j, b)) word |= table[b];
    }
    for (int h = 0, hats = SDL_JoystickNumHats(j); h < hats; ++h) {
      const Uint8 hat = SDL_JoystickGetHat(j, h);
      if (hat & SDL_HAT_UP) word |= kPadUp;
      if (hat & SDL_HAT_DOWN) word |= kPadDown;
      if (hat & SDL_HAT_LEFT) word |= kPadLeft;
      if (hat & SDL_HAT_RIGHT) word |= kPadRight;
    }
    *joyHeld = word;
  }
  const Sticks joy{jl.x, jl.y, jr.x, jr.y};
  if (anyJoystick) *joyHeld |= DirectionBits(joy);

  // Steam controllers (their y grows upwards).
  Pair sl, sr;
  *steamHeld = 0;
  const int steamCount = SteamControllerCount();
  for (int c = 0; c < steamCount; ++c) {
    for (int a = 0; a < kSteamDigitalCount; ++a) {
      if (SteamDigitalAction(c, a)) *steamHeld |= kSteamBits[a];
    }
    float x, y;
    SteamAnalogAction(c, kSteamStickL, &x, &y);
    // Negated so that y grows downwards, as for the other sources.
    sl.Offer(x, -y);
    SteamAnalogAction(c, kSteamStickR, &x, &y);
    sr.Offer(x, -y);
  }
  const Sticks steamSticks{sl.x, sl.y, sr.x, sr.y};
  if (steamCount > 0) *steamHeld |= DirectionBits(steamSticks);

  // The keyboard stick: W, A, S and D.
  Pair kl;
  // With both keys down, D wins over A, and S over W below.
  const float kx = KeyDown(keys_, SDL_SCANCODE_D) ? 1.0f : KeyDown(keys_, SDL_SCANCODE_A) ? -1.0f : 0.0f;
  const float ky = KeyDown(keys_, SDL_SCANCODE_S) ? 1.0f : KeyDown(keys_, SDL_SCANCODE_W) ? -1.0f : 0.0f;
  kl.Offer(kx, ky);
  *keyboard = Sticks{kx, ky, 0, 0};

  // Left and right are chosen separately and may come from different sources. With the
  // controller's left stick at 0.1 and D held, the left stick seen is (1, 0) from the keyboard. A
  // source passed over here has still added its direction bits to its own held word.
  Sticks seen{};
  for (const Pair* p : {&cl, &jl, &sl, &kl}) {
    if (p->set) {
      seen.lx = p->x, seen.ly = p->y;
      break;
    }
  }
  for (const Pair* p : {&cr, &jr, &sr}) {
    if (p->set) {
      seen.rx = p->x, seen.ry = p->y;
      break;
    }
  }
  return seen;
}

// --- Update and consume -------------------------------------------------------

void CPad::Update() {
  if (visible_ && inside_) ApplyCursor();
  if (g_stickDirectionTimer > 0) --g_stickDirectionTimer;
  else g_stickDirections = 1;

  const bool overlay = IsOverlayActive();
  // Must come before current_ is refilled: presses are measured against the last update, not the
  // last consume.
  previous_ = current_;
  CheckDevices();

  uint32_t sdlHeld = 0, joyHeld = 0, steamHeld = 0;
  Sticks keyboard{};
  Sticks sticks = ReadSticks(&sdlHeld, &joyHeld, &steamHeld, &keyboard);
  uint32_t held = sdlHeld | joyHeld | steamHeld | KeyboardWord() | DirectionBits(keyboard);
  // With the overlay up, sticks and device buttons read as idle, so input meant for the overlay
  // does not reach the game.
  if (overlay) {
    sticks = Sticks{};
    held = 0;
  }
  PadState.leftX = sticks.lx;
  PadState.leftY = sticks.ly;
  PadState.rightX = sticks.rx;
  PadState.rightY = sticks.ry;

  // Any change, a release included, hides the mouse cursor until the next mouse event. Stick
  // readings too small to count arrive here as 0, so drift does not hide it.
  if (held != lastHeld_ || sticks.lx != lastSticks_.lx || sticks.ly != lastSticks_.ly ||
      sticks.rx != lastSticks_.rx || sticks.ry != lastSticks_.ry) {
    visible_ = 0;
    UpdateInside();
    ApplyCursor();
    lastHeld_ = held;
    lastSticks_ = sticks;
  }

  // Added after the comparison above, so that a right click acts as B without hiding the cursor.
  if (rightDown_ || rightWentDown_) held |= kPadB;
  rightWentDown_ = false;
  current_.held = held;
  // Bits down now but not last time: held 0x11 after 0x10 gives 0x1.
  current_.triggered = held & ~previous_.held;

  current_.numberHeld = current_.numberTriggered = current_.numberRepeat = 0;
  if (!overlay) {
    current_.numberHeld = NumberKeyWord();
    current_.numberTriggered = current_.numberHeld & ~previous_.numberHeld;
    current_.numberRepeat = 0;
    if (current_.numberHeld & kNumKeyV) {
      if (RepeatStep(vCounter_)) current_.numberRepeat |= kNumKeyV;
    } else {
      vCounter_ = 0;
    }
    // Keys 1 to 4 repeat only on their press; V is the only number key with a counter.
    current_.numberRepeat |= current_.numberTriggered & 0xF;
  }

  current_.repeat = 0;
  for (int i = 0; i < kRepeatButtons; ++i) {
    if (held & kRepeatBits[i]) {
      if (RepeatStep(repeatCounters_[i])) current_.repeat |= kRepeatBits[i];
    } else {
      // Going back to 0 makes the next press repeat at once and also lifts the mark from
      // SuppressRepeat.
      repeatCounters_[i] = 0;
    }
  }
  current_.repeat |= current_.triggered & kRepeatOnPress;

  current_.released = 0;
  for (int i = 0; i < kReleaseButtons; ++i) {
    int16_t& counter = releaseCounters_[i];
    if (held & kReleaseBits[i]) {
      if (counter < kReleaseMax) ++counter;
    } else {
      // For B, a hold of 5 updates reports a release here, while one of 1 or 12 updates reports
      // none. The bit is set only in the first update after the button goes up.
      if (counter >= kReleaseShortMin && counter <= kReleaseShortMax) current_.released |= kReleaseBits[i];
      counter = 0;
    }
  }

  accumulated_.held |= current_.held;
  accumulated_.triggered |= current_.triggered;
  accumulated_.repeat |= current_.repeat;
  accumulated_.released |= current_.released;
  accumulated_.numberHeld |= current_.numberHeld;
  accumulated_.numberTriggered |= current_.numberTriggered;
  accumulated_.numberRepeat |= current_.numberRepeat;

  // A key released since its press has now been seen down once.
  for (auto& k : keys_) k &= kKeyIsDown;

  // The unsigned subtraction stays right when the tick count wraps: 0x10 minus 0xFFFFFFF0 is 32
  // ms.
  if ((PadState.wheelX || PadState.wheelY) && TickCount() - PadState.wheelTick >= kWheelHoldMs) {
    PadState.wheelX = 0;
    PadState.wheelY = 0;
  }
}

uint32_t CPad::Consume() {
  PadState.held = accumulated_.held;
  PadState.triggered = accumulated_.triggered;
  PadState.repeat = accumulated_.repeat;
  PadState.released = accumulated_.released;
  PadState.numberHeld = accumulated_.numberHeld;
  PadState.numberTriggered = accumulated_.numberTriggered;
  PadState.numberRepeat = accumulated_.numberRepeat;
  accumulated_ = {};
  const bool overlay = IsOverlayActive();
  // The pending key is cleared below in either case, so one pressed under the overlay is dropped,
  // not delivered later.
  PadState.keyPressed = overlay ? kPadNoKey : keyPressed_;
  PadState.keyHeld = overlay ? kPadNoKey : HeldKeyCode();
  PadState.events = events_;
  keyPressed_ = kPadNoKey;
  events_ = 0;

  // Has to be read before pointerPressed_ is updated, since it describes the previous consume.
  PadState.wasPressed = pointerPressed_ ? 1 : 0;
  int x = -1, y = -1;
  if (leftDown_ || leftWentDown_) {
    // A press already released counts where it was made, for this consume.
    x = leftDown_ ? mouseX_ : leftPressX_;
    y = leftDown_ ? mouseY_ : leftPressY_;
    WindowToScreen(&x, &y);
    pointerPressed_ = true;
  } else if (g_injectedX >= 0 && g_injectedY >= 0) {
    x = g_injectedX;
    y = g_injectedY;
    pointerPressed_ = true;
  } else {
    pointerPressed_ = false;
  }
  // Ends a finished tap: it gives a pointer position in this consume only, and the next one
  // reports -1 unless there is another press.
  leftWentDown_ = false;
  PadState.pointerX = static_cast<int16_t>(x);
  PadState.pointerY = static_cast<int16_t>(y);
  // True only in the first consume of a press. Holding the button or keeping an injected position
  // leaves pressX and pressY at -1 afterwards.
  const bool began = pointerPressed_ && !PadState.wasPressed;
  PadState.pressX = began ? PadState.pointerX : -1;
  PadState.pressY = began ? PadState.pointerY : -1;

  // When a plain direction is held, the stick bits are removed so that one movement is not
  // reported twice: 0x14050 becomes 0x50. With no plain direction held, the stick bits go through.
  if (PadState.held & kPadDirections) {
    PadState.held &= ~kPadStickDirections;
    PadState.triggered &= ~kPadStickDirections;
    PadState.repeat &= ~kPadStickDirections;
  }
  return PadState.held;
}
