/*
 * Opens, polls and releases the raw input devices and keeps their latest readings in one shared
 * DeviceState. Initialising enumerates the attached game controllers, and the callback keeps the
 * first usable one that WMI does not identify as an XInput pad. Each poll then refreshes both
 * blocks, which the pad code reads through the two getters. Polling does nothing until
 * initialising has finished, and releasing returns to that state.
 */
#include "PadDevices.h"

#include <cstring>
#include <cwchar>

#include "PadState.h"
#include "dinput/wmi.h"
#include "win32/window.h"

namespace {

struct DeviceState {
  bool initialised = false;
  HWND window = nullptr;
  IDirectInput8A* directInput = nullptr;
  IDirectInputDevice8A* joystick = nullptr;
  SysXInputBlock xinput{};
  SysJoystickBlock joystickBlock{};
};
DeviceState g_devices;

// Acquire again while input is reported lost, a bounded number of times.
void Reacquire(IDirectInputDevice8A* device) {
  // Any result other than DIERR_INPUTLOST, another failure included, ends the loop, so the caller
  // must still check whether the device can be read.
  for (int i = 0; i < kMaxAcquireTries; ++i) {
    if (device->Acquire() != DIERR_INPUTLOST) return;
  }
}

// Enumeration callback; ref is the DeviceState. A device that cannot be created or queried is
// passed over and the search goes on; the first good one ends it.
BOOL OnGameController(const DIDEVICEINSTANCEA* instance, void* ref) {
  auto* state = static_cast<DeviceState*>(ref);
  if (state->joystick) return DIENUM_STOP;
  // XInput pads also show up in DirectInput. Taking one here would count its buttons and sticks
  // twice in the pad state.
  if (SysIsXInputDevice(instance->guidProduct)) return DIENUM_CONTINUE;
  IDirectInputDevice8A* device = nullptr;
  if (FAILED(state->directInput->CreateDevice(instance->guidInstance, &device, nullptr)) || !device)
    return DIENUM_CONTINUE;
  DIDEVCAPS caps{};
  // DirectInput checks dwSize and refuses the structure when it is not filled in.
  caps.dwSize = sizeof caps;
  if (FAILED(device->GetCapabilities(&caps))) {
    device->Release();
    return DIENUM_CONTINUE;
  }
  device->SetDataFormat(&c_dfDIJoystick);
  // The reference now belongs to the state and is given up in SysInputRelease.
  state->joystick = device;
  return DIENUM_STOP;
}

// Called once per axis. The 0 to 255 range is what the thresholds 64 and 192 and the centre of 128
// in the pad state code rely on.
BOOL OnAxis(const DIDEVICEOBJECTINSTANCEA* object, void* ref) {
  auto* device = static_cast<IDirectInputDevice8A*>(ref);
  DIPROPRANGE range{};
  range.diph.dwSize = sizeof range;
  range.diph.dwHeaderSize = sizeof range.diph;
  // With DIPH_BYID, dwObj names a single object, so the range is set on this axis alone.
  range.diph.dwHow = DIPH_BYID;
  range.diph.dwObj = object->dwType;
  range.lMin = 0;
  range.lMax = 255;
  device->SetProperty(DIPROP_RANGE, &range.diph);
  return DIENUM_CONTINUE;
}

// The ids after "VID_" and "PID_" ("%4X"), 0 when absent or unreadable.
unsigned HexAfter(const wchar_t* text, const wchar_t* key) {
  // "%4X" stops after four hex digits, so "VID_1234&PID_5678" gives 0x1234 for the key "VID_".
  const wchar_t* at = std::wcsstr(text, key);
  unsigned value = 0;
  if (at && std::swscanf(at + std::wcslen(key), L"%4X", &value) != 1) value = 0;
  return value;
}

}  // namespace

void SysInputInitialize(HWND window) {
  DeviceState& d = g_devices;
  // A second call keeps the first window, even if another is passed, until SysInputRelease has
  // run.
  if (d.initialised) return;
  d.window = window;
  d.xinput = SysXInputBlock{};
  d.joystickBlock = SysJoystickBlock{};
  d.xinput.enabled = 1;
  d.joystickBlock.enabled = 1;

  void* created = nullptr;
  if (SUCCEEDED(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &created, nullptr)))
    d.directInput = static_cast<IDirectInput8A*>(created);
  if (d.directInput)
    d.directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, OnGameController, &d, DIEDFL_ATTACHEDONLY);

  if (IDirectInputDevice8A* joystick = d.joystick) {
    // Foreground access is lost whenever the window loses focus, which is why polling has to be
    // ready to acquire again.
    joystick->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    joystick->EnumObjects(OnAxis, joystick, DIDFT_AXIS);
    DIDEVICEINSTANCEA info{};
    info.dwSize = sizeof info;
    // The name must match exactly. The flag changes the button order in DirectInputConditions and
    // makes the joystick give way to Steam controllers.
    if (SUCCEEDED(joystick->GetDeviceInfo(&info)) &&
        std::strcmp(info.tszInstanceName, "Wireless Controller") == 0)
      d.joystickBlock.wireless = 1;
    // Nothing has acquired the device so far; a failing Poll leads to the first Acquire.
    if (FAILED(joystick->Poll())) Reacquire(joystick);
  }
  // Set even when DirectInput or the joystick is missing, so that the XInput pads are still
  // polled.
  d.initialised = true;
}

void SysInputPoll() {
  DeviceState& d = g_devices;
  if (!d.initialised) return;

  // Cleared first, so a window in the background leaves all four pads disconnected. The pads array
  // keeps old readings; check connected before using one.
  std::memset(d.xinput.connected, 0, sizeof d.xinput.connected);
  if (GetForegroundWindow() == d.window) {
    for (DWORD i = 0; i < 4; ++i)
      d.xinput.connected[i] = XInputGetState(i, &d.xinput.pads[i]) == ERROR_SUCCESS;
  }

  d.joystickBlock.valid = 0;
  if (!d.joystickBlock.enabled || !d.joystick) return;
  // The count dates from the previous pass, because the update callback polls the devices before
  // it refreshes the Steam controllers.
  if (d.joystickBlock.wireless && Steam::GetControllerCount() > 0) return;
  // After a failed Poll the read is still tried; its result alone decides whether the state counts
  // as valid.
  if (FAILED(d.joystick->Poll())) Reacquire(d.joystick);
  d.joystickBlock.valid =
      SUCCEEDED(d.joystick->GetDeviceState(sizeof(DIJOYSTATE), &d.joystickBlock.state));
}

// The joystick goes before the DirectInput object that created it. Pointers are nulled, so a
// repeated call does no harm, and initialising may follow again.
void SysInputRelease() {
  DeviceState& d = g_devices;
  if (d.joystick) {
    d.joystick->Unacquire();
    d.joystick->Release();
    d.joystick = nullptr;
  }
  if (d.directInput) {
    d.directInput->Release();
    d.directInput = nullptr;
  }
  d.window = nullptr;
  d.initialised = false;
  d.joystickBlock.valid = 0;
  std::memset(d.xinput.connected, 0, sizeof d.xinput.connected);
}

// Both getters return the live blocks, whose contents change with the next poll.
const SysXInputBlock& SysInputGetXInput() { return g_devices.xinput; }
const SysJoystickBlock& SysInputGetJoystick() { return g_devices.joystickBlock; }

bool SysIsXInputDevice(const GUID& product) {
  // CoInitialize also succeeds when COM is already running on this thread, and each success needs
  // its own CoUninitialize. A failure must not be balanced.
  const bool comStarted = SUCCEEDED(CoInitialize(nullptr));
  bool found = false;
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  IEnumWbemClassObject* entities = nullptr;
  void* created = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                 &created)))
    locator = static_cast<IWbemLocator*>(created);
  // Each step needs the one before it; the first failure skips the search and found stays false.
  if (locator && SUCCEEDED(locator->ConnectServer(L"\\\\.\\root\\cimv2", nullptr, nullptr, nullptr, 0,
                                                  nullptr, nullptr, &services)) &&
      SUCCEEDED(CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                  RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                  EOAC_NONE)) &&
      SUCCEEDED(services->CreateInstanceEnum(L"Win32_PNPEntity", 0, nullptr, &entities))) {
    for (;;) {
      IWbemClassObject* batch[20] = {};
      ULONG returned = 0;
      // Waits up to ten seconds for at most 20 objects. A last, shorter batch is still handled,
      // and an empty one ends the loop.
      if (FAILED(entities->Next(10000, 20, batch, &returned)) || returned == 0) break;
      for (ULONG i = 0; i < returned; ++i) {
        VARIANT id;
        VariantInit(&id);
        // After a match the rest of the batch skips the comparison but still gets cleared and
        // released.
        if (!found && SUCCEEDED(batch[i]->Get(L"DeviceID", 0, &id, nullptr, nullptr)) &&
            id.vt == VT_BSTR && id.bstrVal && std::wcsstr(id.bstrVal, L"IG_")) {
          const unsigned vid = HexAfter(id.bstrVal, L"VID_");
          const unsigned pid = HexAfter(id.bstrVal, L"PID_");
          // Vendor 0x1234 and product 0x5678 give 0x56781234, the layout of Data1 in the product
          // GUID.
          if (((pid << 16) | vid) == product.Data1) found = true;
        }
        VariantClear(&id);
        batch[i]->Release();
      }
      if (found) break;
    }
  }
  // All interfaces must be released before COM is shut down below.
  if (entities) entities->Release();
  if (services) services->Release();
  if (locator) locator->Release();
  if (comStarted) CoUninitialize();
  return found;
}
