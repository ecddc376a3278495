// The pad module: every input device merged into one button word (SDL game
// controllers, other joysticks, Steam controllers, keyboard and the right
// mouse button), with pressed, auto-repeat and short-release sets derived per
// update, accumulated over the updates of a frame and handed to the game once
// per frame in PadState.  Also the mouse pointer in game-screen positions,
// the wheel, the stick values, the number keys and the mouse cursor's look.
#pragma once

#include <cstdint>

#include "framework/system/link_table.h"

// Button bits.
enum : uint32_t {
  kPadA = 0x1,
  kPadB = 0x2,
  kPadSelect = 0x4,
  kPadStart = 0x8,
  kPadRight = 0x10,
  kPadLeft = 0x20,
  kPadUp = 0x40,
  kPadDown = 0x80,
  kPadR = 0x100,
  kPadL = 0x200,
  kPadX = 0x400,
  kPadY = 0x800,
  kPadLeftStickRight = 0x4000,
  kPadLeftStickLeft = 0x8000,
  kPadLeftStickUp = 0x10000,
  kPadLeftStickDown = 0x20000,
  kPadRightStickRight = 0x40000,
  kPadRightStickLeft = 0x80000,
  kPadRightStickUp = 0x100000,
  kPadRightStickDown = 0x200000,
  kPadDirections = 0xF0,
  kPadStickDirections = 0x3FC000,
};

// Number-key bits: keys 1 to 4 (or the keypad's) and V.
enum : uint32_t { kNumKey1 = 0x1, kNumKey2 = 0x2, kNumKey3 = 0x4, kNumKey4 = 0x8, kNumKeyV = 0x10 };

// Extra event bits: the mouse wheel turned down / up during the frame.
enum : uint32_t { kPadEventWheelDown = 0x4, kPadEventWheelUp = 0x8 };

// The key slots' value while no key code is pressed or held.
constexpr uint16_t kPadNoKey = 0xFFFF;

// The consumed input the game reads.
struct PadStateRecord {
  uint32_t held, triggered, repeat, released;
  uint32_t numberHeld, numberTriggered, numberRepeat;
  // Game-screen positions; -1 while the pointer is not pressed.
  int16_t pointerX, pointerY;
  // The pointer position in the one consume in which a press began.
  int16_t pressX, pressY;
  uint8_t wasPressed;
  int32_t wheelX, wheelY;
  uint32_t wheelTick;
  // -1 .. 1, y positive downwards.
  float leftX, leftY, rightX, rightY;
  // Key codes: keys that are none of the pad's buttons, number keys, stick
  // keys, modifiers or request keys (SDL scan codes).  Pressed: the first
  // one that went down since the last consume (not with Alt or the system
  // key, which belong to the desktop's shortcuts); held: one that is down.
  uint16_t keyPressed = kPadNoKey, keyHeld = kPadNoKey;
  // Extra events of the consumed frame (kPadEvent* bits).
  uint32_t events = 0;
  // Menu requests (Page Up, the menu key) that nobody has served yet; the
  // one who serves them sets the count back to 0.
  int32_t pendingRequests = 0;
};
extern PadStateRecord PadState;

class IPad {
 public:
  virtual ~IPad() = default;
  virtual void Init() = 0;
  // Hands the input accumulated since the last consume to PadState and
  // answers the held word.
  virtual uint32_t Consume() = 0;
  virtual void ClearCurrent() = 0;
  // Samples every device once.
  virtual void Update() = 0;
  // No repeats until the buttons held now are released.
  virtual void SuppressRepeat() = 0;

  // Made in the tagged pool (label "CPad"); null when the pool is full.
  static IPad* Create();
};

// The pad module of the running game (null when there is none).
extern IPad* g_pPad;

// Whether the sticks also drive the direction buttons; "off" lasts 60
// updates, then the switch turns itself back on.
void SetStickDirections(bool on);

// What the pad asks of the rest of the game.  Outside the game (the pad's
// own tests, the picture demo) each may be null: the room and story tests
// then answer false, no timeline scene is active and the clock is SDL's
// millisecond tick.
#define PAD_CONTEXT(X)                                                                 \
  X(roomTest, kLinkRequired, bool (*)(int anyScreen))  /* an escape room runs */      \
  X(storyTest, kLinkRequired, bool (*)(int anyScreen)) /* a story part runs */        \
  X(timelineActive, kLinkRequired, bool (*)())         /* a timeline scene is shown */ \
  X(tickCount, kLinkOptional, uint32_t (*)())          /* null: SDL's tick */
struct PadContext {
  PAD_CONTEXT(LINK_FIELD)
};
LINK_TABLE_VISITORS(PadContext, PAD_CONTEXT)
void SetPadContext(const PadContext& context);
const PadContext& GetPadContext();
// The game's millisecond clock: the context's tick count, else SDL's.
uint32_t PadTickCount();

// The guide bar's pad-driven pointer: a game-screen position that counts as
// a press while both coordinates are >= 0 (-1, -1 withdraws it).
void PadInjectPointer(int16_t x, int16_t y);
