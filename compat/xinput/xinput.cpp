/*
 * Answers XInput pad queries from SDL game controllers, with injected states taking precedence
 * over hardware. A query checks the injected slot, then turns the slot into an SDL device index,
 * opens or reuses that controller, and converts its buttons and axes to XInput's layout. The
 * injected pads, the packet counter and the open controllers are shared, and are touched only with
 * g_lock held.
 */
#include "xinput.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "sdl_devices/sdl_devices.h"

namespace {

std::mutex g_lock;
// An empty optional leaves the slot to SDL.
std::optional<XINPUT_GAMEPAD> g_injected[XUSER_MAX_COUNT];
// One counter for all slots, raised on each successful read, so the number changes even when the
// pad's state has not.
DWORD g_packet = 0;
// Controllers stay open while attached: opening a device every pass would
// be slow on real hardware.
std::map<SDL_JoystickID, SDL_GameController*> g_open;

// The open controller at SDL device `index`; detached ones are closed.
SDL_GameController* OpenController(int index) {
  // Call with g_lock held. Detached entries go first, so the lookup below cannot return one of
  // them.
  for (auto it = g_open.begin(); it != g_open.end();) {
    if (!SDL_GameControllerGetAttached(it->second)) {
      SDL_GameControllerClose(it->second);
      it = g_open.erase(it);
    } else {
      ++it;
    }
  }
  // Keyed by instance ID because device indexes shift as devices come and go.
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
  auto it = g_open.find(id);
  if (it != g_open.end()) return it->second;
  SDL_GameController* gc = SDL_GameControllerOpen(index);
  // A failed open is not stored, so the next query tries again.
  if (gc) g_open[id] = gc;
  return gc;
}

// SDL device indexes of the first four game controllers.
int ControllerIndexOfSlot(DWORD slot) {
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return -1;
  DWORD seen = 0;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!compat::sdl_devices::IsGameController(i)) continue;
    // Only game controllers advance the count: with a plain joystick at index 0 and pads at 1 and
    // 2, slot 1 gives index 2.
    if (seen++ == slot) return i;
  }
  return -1;
}

// SDL's Y axis grows downwards, XInput's upwards. Negating -32768 gives 32768, which int16_t
// cannot hold, hence the cap at 32767.
int16_t UpAxis(int16_t sdlDown) { return static_cast<int16_t>(std::min(32767, -int(sdlDown))); }

// Scales 0..32767 to 0..255: 16384 >> 7 is 128 and 32767 >> 7 is 255. Negative values become 0.
uint8_t Trigger(int16_t sdl) { return static_cast<uint8_t>(std::max(0, int(sdl)) >> 7); }

XINPUT_GAMEPAD ReadController(SDL_GameController* gc) {
  static const struct {
    SDL_GameControllerButton button;
    uint16_t bit;
  } kButtons[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
      {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
      {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
      {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
      {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
      {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
      {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
  };
  XINPUT_GAMEPAD pad{};
  for (const auto& b : kButtons)
    if (SDL_GameControllerGetButton(gc, b.button)) pad.wButtons |= b.bit;
  pad.bLeftTrigger = Trigger(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  pad.bRightTrigger = Trigger(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  pad.sThumbLX = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTX);
  pad.sThumbLY = UpAxis(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTY));
  pad.sThumbRX = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_RIGHTX);
  pad.sThumbRY = UpAxis(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_RIGHTY));
  return pad;
}

}  // namespace

DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state) {
  if (userIndex >= XUSER_MAX_COUNT || !state) return ERROR_DEVICE_NOT_CONNECTED;
  {
    // The inner scope releases g_lock before it is taken again below; std::mutex is not recursive.
    // An injected pad is returned without SDL being initialised.
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_injected[userIndex]) {
      state->dwPacketNumber = ++g_packet;
      state->Gamepad = *g_injected[userIndex];
      return ERROR_SUCCESS;
    }
  }
  const int index = ControllerIndexOfSlot(userIndex);
  if (index < 0) return ERROR_DEVICE_NOT_CONNECTED;
  std::lock_guard<std::mutex> hold(g_lock);
  SDL_GameController* gc = OpenController(index);
  if (!gc) return ERROR_DEVICE_NOT_CONNECTED;
  // Refreshes SDL's cached controller state, which the reads in ReadController return.
  SDL_GameControllerUpdate();
  state->Gamepad = ReadController(gc);
  state->dwPacketNumber = ++g_packet;
  return ERROR_SUCCESS;
}

namespace compat::xinput {

bool ServesJoystick(SDL_JoystickID id) {
  for (DWORD slot = 0; slot < XUSER_MAX_COUNT; ++slot) {
    const int index = ControllerIndexOfSlot(slot);
    // Compares instance IDs, since an index is only a position in the current device list.
    // Injected pads play no part here.
    if (index >= 0 && SDL_JoystickGetDeviceInstanceID(index) == id) return true;
  }
  return false;
}

namespace testing {

void Inject(DWORD index, const XINPUT_GAMEPAD* pad) {
  if (index >= XUSER_MAX_COUNT) return;
  std::lock_guard<std::mutex> hold(g_lock);
  // The state is copied, so the caller's pad need not outlive the call.
  if (pad) g_injected[index] = *pad; else g_injected[index].reset();
}

void Reset() {
  std::lock_guard<std::mutex> hold(g_lock);
  for (auto& slot : g_injected) slot.reset();
  // With the subsystem down, the pointers are only forgotten, not passed to SDL. The packet
  // counter keeps its value.
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
    for (auto& [id, gc] : g_open) SDL_GameControllerClose(gc);
  g_open.clear();
}

}  // namespace testing
}  // namespace compat::xinput
