// DirectInput 8 over SDL joysticks, shaped after the calls the pad code
// makes: every SDL joystick is an attached game controller, its product
// GUID carries the vendor and product ids (product << 16 | vendor in the
// first field), and its DIJOYSTATE holds the axes (in the range set per
// axis, 0 to 65535 by default), hat 0 in hundredths of a degree and the
// buttons (0x80 when pressed).  A device reads nothing until acquired.
// Tests can make creation fail, have Acquire report lost input, or make
// state reads fail.
#pragma once

#include <cstdint>

#include "win32/com.h"

constexpr HRESULT DI_OK = 0;
constexpr HRESULT DI_NOEFFECT = 1;
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_GENERIC = static_cast<HRESULT>(0x80004005u);

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;
constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
constexpr DWORD DIEDFL_ATTACHEDONLY = 0x1;
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
constexpr DWORD DISCL_FOREGROUND = 0x4;
constexpr DWORD DIDFT_AXIS = 0x3;
constexpr DWORD DIPH_BYID = 2;
// Property ids (the platform passes them as small GUID pointers).
constexpr int DIPROP_RANGE = 4;

struct DIDEVICEINSTANCEA {
  DWORD dwSize;
  GUID guidInstance;
  GUID guidProduct;
  DWORD dwDevType;
  char tszInstanceName[260];
  char tszProductName[260];
  GUID guidFFDriver;
  uint16_t wUsagePage;
  uint16_t wUsage;
};

struct DIDEVCAPS {
  DWORD dwSize, dwFlags, dwDevType, dwAxes, dwButtons, dwPOVs, dwFFSamplePeriod,
      dwFFMinTimeResolution, dwFirmwareRevision, dwHardwareRevision, dwFFDriverVersion;
};

struct DIDEVICEOBJECTINSTANCEA {
  DWORD dwSize;
  GUID guidType;
  DWORD dwOfs;
  DWORD dwType;  // the object id SetProperty takes with DIPH_BYID
  DWORD dwFlags;
  char tszName[260];
};

struct DIPROPHEADER {
  DWORD dwSize, dwHeaderSize, dwObj, dwHow;
};
struct DIPROPRANGE {
  DIPROPHEADER diph;
  LONG lMin, lMax;
};

struct DIJOYSTATE {
  LONG lX, lY, lZ, lRx, lRy, lRz;
  LONG rglSlider[2];
  DWORD rgdwPOV[4];
  uint8_t rgbButtons[32];
};
static_assert(sizeof(DIJOYSTATE) == 80, "the joystick state is 80 bytes");

struct DIDATAFORMAT {
  DWORD dwSize;
};
extern const DIDATAFORMAT c_dfDIJoystick;

using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* instance, void* ref);
using LPDIENUMDEVICEOBJECTSCALLBACKA = BOOL (*)(const DIDEVICEOBJECTINSTANCEA* object, void* ref);

class IDirectInputDevice8A {
 public:
  virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags) = 0;
  virtual HRESULT SetProperty(int property, const DIPROPHEADER* header) = 0;
  virtual HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* instance) = 0;
  virtual HRESULT Poll() = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IDirectInputDevice8A() = default;
};

class IDirectInput8A {
 public:
  virtual HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* ref,
                              DWORD flags) = 0;
  virtual HRESULT CreateDevice(const GUID& instance, IDirectInputDevice8A** device, void* outer) = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IDirectInput8A() = default;
};

extern const GUID IID_IDirectInput8A;

HRESULT DirectInput8Create(void* instance, DWORD version, const GUID& iid, void** out, void* outer);

namespace compat::dinput::testing {
// DirectInput8Create fails while set.
void FailCreate(bool fail);
// The next `times` Acquire calls answer DIERR_INPUTLOST (-1: all of them).
void LoseInput(int times);
// GetDeviceState fails while set.
void FailDeviceState(bool fail);
// Devices' calls to Acquire so far.
int AcquireCalls();
void Reset();
}  // namespace compat::dinput::testing
