/*
 * Presents the joysticks SDL lists as DirectInput 8 game controllers. DirectInput8Create hands out
 * a DirectInput object; its EnumDevices describes the joysticks and its CreateDevice opens the one
 * whose SDL instance id is packed into the GUID. A Device needs SetDataFormat before Acquire can
 * succeed, and Acquire before Poll or GetDeviceState gives anything. The atomics at the top are
 * shared by all objects, so the testing functions at the end can inject failures into objects that
 * already exist.
 */
#include "dinput.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

// SetDataFormat compares the address of this object, so a copy with equal contents is refused.
const DIDATAFORMAT c_dfDIJoystick = {sizeof(DIJOYSTATE)};
const GUID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};

namespace {

std::atomic<bool> g_failCreate{false};
// A positive value drops by one per Acquire, a negative one stays and fails each call, and zero
// lets Acquire go on.
std::atomic<int> g_loseInput{0};
std::atomic<bool> g_failState{false};
std::atomic<int> g_acquireCalls{0};

constexpr int kAxes = 6;
// Marks instance GUIDs of this stand-in; Data1 is the SDL instance id.
constexpr uint16_t kInstanceMark = 0x5D1;

GUID InstanceGuid(SDL_JoystickID id) {
  return {static_cast<uint32_t>(id), kInstanceMark, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
}

// Vendor 0x1234 and product 0x5678 give a first field of 0x56781234. The product is widened before
// the shift so that ids from 0x8000 up don't reach a sign bit.
GUID ProductGuid(uint16_t vendor, uint16_t product) {
  return {(uint32_t(product) << 16) | vendor, 0, 0, {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}};
}

// The index is only a place in SDL's current list and can shift when a joystick is plugged or
// pulled, so the GUID carries the instance id instead.
DIDEVICEINSTANCEA InstanceOf(int index) {
  DIDEVICEINSTANCEA d{};
  d.dwSize = sizeof d;
  d.guidInstance = InstanceGuid(SDL_JoystickGetDeviceInstanceID(index));
  d.guidProduct = ProductGuid(SDL_JoystickGetDeviceVendor(index), SDL_JoystickGetDeviceProduct(index));
  d.dwDevType = 0x14;  // game controller
  // SDL may have no name for a joystick and answer null, which must not reach "%s".
  const char* name = SDL_JoystickNameForIndex(index);
  std::snprintf(d.tszInstanceName, sizeof d.tszInstanceName, "%s", name ? name : "");
  std::snprintf(d.tszProductName, sizeof d.tszProductName, "%s", name ? name : "");
  return d;
}

DWORD HatAngle(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    // A centred hat can't be 0, since that means up.
    default: return 0xFFFFFFFFu;
  }
}

// Owns the opened SDL joystick. There is no reference count: a single Release closes the joystick
// and deletes the object.
class Device final : public IDirectInputDevice8A {
 public:
  explicit Device(SDL_Joystick* joystick) : joystick_(joystick) {
    for (auto& r : ranges_) r = {0, 65535};
  }

  HRESULT GetCapabilities(DIDEVCAPS* caps) override {
    if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
    caps->dwDevType = 0x14;
    caps->dwAxes = static_cast<DWORD>(std::min(kAxes, SDL_JoystickNumAxes(joystick_)));
    caps->dwButtons = static_cast<DWORD>(std::min(32, SDL_JoystickNumButtons(joystick_)));
    caps->dwPOVs = static_cast<DWORD>(std::min(4, SDL_JoystickNumHats(joystick_)));
    return DI_OK;
  }
  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    if (format != &c_dfDIJoystick) return DIERR_INVALIDPARAM;
    formatSet_ = true;
    return DI_OK;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD) override { return DI_OK; }
  HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags) override {
    if (!callback) return DIERR_INVALIDPARAM;
    if (!(flags & DIDFT_AXIS)) return DI_OK;
    const int axes = std::min(kAxes, SDL_JoystickNumAxes(joystick_));
    for (int a = 0; a < axes; ++a) {
      DIDEVICEOBJECTINSTANCEA o{};
      o.dwSize = sizeof o;
      // The offset follows the order of the six leading LONGs of DIJOYSTATE. Axis 2 gets offset 8
      // and id 0x203, and SetProperty shifts that id right by 8 to get the 2 back.
      o.dwOfs = static_cast<DWORD>(a * sizeof(LONG));
      o.dwType = DIDFT_AXIS | (static_cast<DWORD>(a) << 8);
      std::snprintf(o.tszName, sizeof o.tszName, "Axis %d", a);
      if (callback(&o, ref) == DIENUM_STOP) break;
    }
    return DI_OK;
  }
  HRESULT SetProperty(int property, const DIPROPHEADER* header) override {
    if (property != DIPROP_RANGE || !header || header->dwHow != DIPH_BYID) return DIERR_INVALIDPARAM;
    const DWORD axis = header->dwObj >> 8;
    if ((header->dwObj & DIDFT_AXIS) == 0 || axis >= kAxes) return DIERR_INVALIDPARAM;
    // The cast relies on the header being the first member of DIPROPRANGE.
    const auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
    // Keeps the span used by GetDeviceState positive.
    if (range->lMin >= range->lMax) return DIERR_INVALIDPARAM;
    ranges_[axis] = {range->lMin, range->lMax};
    return DI_OK;
  }
  HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* instance) override {
    if (!instance || instance->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
    // Searches by instance id because the joystick's index may have changed since it was opened.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == SDL_JoystickInstanceID(joystick_)) {
        *instance = InstanceOf(i);
        return DI_OK;
      }
    }
    return DIERR_INPUTLOST;
  }
  HRESULT Poll() override {
    if (!acquired_) return DIERR_NOTACQUIRED;
    if (!SDL_JoystickGetAttached(joystick_)) {
      // After a detach, further polls answer DIERR_NOTACQUIRED until an Acquire succeeds.
      acquired_ = false;
      return DIERR_INPUTLOST;
    }
    SDL_JoystickUpdate();
    return DI_NOEFFECT;
  }
  HRESULT Acquire() override {
    // Failed attempts count too.
    ++g_acquireCalls;
    const int lose = g_loseInput;
    if (lose != 0) {
      if (lose > 0) --g_loseInput;
      return DIERR_INPUTLOST;
    }
    if (!formatSet_ || !SDL_JoystickGetAttached(joystick_)) return DIERR_INPUTLOST;
    acquired_ = true;
    return DI_OK;
  }
  HRESULT Unacquire() override {
    acquired_ = false;
    return DI_OK;
  }
  // Fills a local state and copies it out at the end, so the caller's buffer is untouched on
  // failure.
  HRESULT GetDeviceState(DWORD size, void* data) override {
    if (size != sizeof(DIJOYSTATE) || !data) return DIERR_INVALIDPARAM;
    if (!acquired_) return DIERR_NOTACQUIRED;
    if (g_failState || !SDL_JoystickGetAttached(joystick_)) return DIERR_INPUTLOST;
    DIJOYSTATE s{};
    LONG* axes[kAxes] = {&s.lX, &s.lY, &s.lZ, &s.lRx, &s.lRy, &s.lRz};
    const int axisCount = std::min(kAxes, SDL_JoystickNumAxes(joystick_));
    for (int a = 0; a < kAxes; ++a) {
      const int64_t v = a < axisCount ? SDL_JoystickGetAxis(joystick_, a) : 0;
      // Maps -32768..32767 onto the axis range, rounding to nearest; 64 bits hold the product for
      // the widest range. With a range of -1000 to 1000, v = 0 gives (32768 * 2000 + 32767) /
      // 65535 = 1000, so the axis reads 0. An axis the joystick lacks takes v = 0 and rests at the
      // middle.
      const int64_t span = int64_t(ranges_[a].max) - ranges_[a].min;
      *axes[a] = static_cast<LONG>(ranges_[a].min + ((v + 32768) * span + 32767) / 65535);
    }
    for (int h = 0; h < 4; ++h)
      s.rgdwPOV[h] = h < SDL_JoystickNumHats(joystick_) ? HatAngle(SDL_JoystickGetHat(joystick_, h))
                                                         : 0xFFFFFFFFu;
    const int buttons = std::min(32, SDL_JoystickNumButtons(joystick_));
    for (int b = 0; b < buttons; ++b) s.rgbButtons[b] = SDL_JoystickGetButton(joystick_, b) ? 0x80 : 0;
    std::memcpy(data, &s, sizeof s);
    return DI_OK;
  }
  ULONG Release() override {
    SDL_JoystickClose(joystick_);
    delete this;
    return 0;
  }

 private:
  struct Range {
    LONG min, max;
  };
  SDL_Joystick* joystick_;
  Range ranges_[kAxes];
  bool formatSet_ = false;
  bool acquired_ = false;
};

class DirectInput final : public IDirectInput8A {
 public:
  HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD) override {
    if (!callback) return DIERR_INVALIDPARAM;
    // Another device class or an SDL without joysticks started looks like an empty list, not an
    // error.
    if (deviceClass != DI8DEVCLASS_GAMECTRL || !SDL_WasInit(SDL_INIT_JOYSTICK)) return DI_OK;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      const DIDEVICEINSTANCEA d = InstanceOf(i);
      if (callback(&d, ref) == DIENUM_STOP) break;
    }
    return DI_OK;
  }
  HRESULT CreateDevice(const GUID& instance, IDirectInputDevice8A** device, void*) override {
    if (!device) return DIERR_INVALIDPARAM;
    *device = nullptr;
    // Turns away GUIDs that InstanceGuid did not make, whose first field would not be an SDL id.
    if (instance.Data2 != kInstanceMark) return DIERR_DEVICENOTREG;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (static_cast<uint32_t>(SDL_JoystickGetDeviceInstanceID(i)) != instance.Data1) continue;
      SDL_Joystick* joystick = SDL_JoystickOpen(i);
      if (!joystick) return DIERR_DEVICENOTREG;
      *device = new Device(joystick);
      return DI_OK;
    }
    return DIERR_DEVICENOTREG;
  }
  ULONG Release() override {
    delete this;
    return 0;
  }
};

}  // namespace

// Clears the output before the checks, so a failed call leaves the caller with null.
HRESULT DirectInput8Create(void*, DWORD version, const GUID& iid, void** out, void*) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (g_failCreate || version != DIRECTINPUT_VERSION || !(iid == IID_IDirectInput8A))
    return DIERR_GENERIC;
  *out = static_cast<IDirectInput8A*>(new DirectInput);
  return DI_OK;
}

namespace compat::dinput::testing {
void FailCreate(bool fail) { g_failCreate = fail; }
void LoseInput(int times) { g_loseInput = times; }
void FailDeviceState(bool fail) { g_failState = fail; }
int AcquireCalls() { return g_acquireCalls; }
void Reset() {
  g_failCreate = false;
  g_loseInput = 0;
  g_failState = false;
  g_acquireCalls = 0;
}
}  // namespace compat::dinput::testing
