/*
 * Answers a WMI listing of plug and play devices from SDL's joystick list. CoCreateInstance gives
 * a Locator, ConnectServer a Services, CreateInstanceEnum an Enumerator and Next the Entity
 * objects; each is made with new for the caller and deleted by its one Release. The list of ids is
 * taken once, when the enumerator is created, so later changes to the joysticks don't show in it.
 * The testing functions change the availability flag and the extra ids, which g_lock guards.
 */
#include "wmi.h"

#include <SDL.h>

#include <cstdio>
#include <cwchar>
#include <mutex>
#include <vector>

#include "xinput/xinput.h"

const CLSID CLSID_WbemLocator = {0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0, 0xAA, 0, 0x4B, 0x2E, 0x24}};
const IID IID_IWbemLocator = {0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0, 0xAA, 0, 0x4B, 0x2E, 0x24}};

namespace {

std::mutex g_lock;
bool g_available = true;
std::vector<std::wstring> g_extra;

// Copies the extra ids under the lock and lets go of it before calling SDL and the XInput side, so
// no foreign code runs with it held. Without SDL joysticks started, the extras are the whole list.
std::vector<std::wstring> DeviceIds() {
  std::vector<std::wstring> ids;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    ids = g_extra;
  }
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return ids;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    wchar_t text[128];
    // Vendor 0x1234, product 0x5678 and instance 3 give "HID\VID_1234&PID_5678\3", or
    // "HID\VID_1234&PID_5678&IG_00\3" for a served pad.
    std::swprintf(text, 128, L"HID\\VID_%04X&PID_%04X%ls\\%d", SDL_JoystickGetDeviceVendor(i),
                  SDL_JoystickGetDeviceProduct(i),
                  compat::xinput::ServesJoystick(id) ? L"&IG_00" : L"", static_cast<int>(id));
    ids.push_back(text);
  }
  return ids;
}

class Entity final : public IWbemClassObject {
 public:
  explicit Entity(std::wstring id) : id_(std::move(id)) {}
  // The string is a fresh copy that the caller frees, normally through VariantClear. On failure
  // the variant is not touched.
  HRESULT Get(const wchar_t* name, long, VARIANT* value, long*, long*) override {
    if (!name || !value || std::wcscmp(name, L"DeviceID") != 0) return WBEM_E_NOT_FOUND;
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(id_.c_str());
    return WBEM_S_NO_ERROR;
  }
  ULONG Release() override {
    delete this;
    return 0;
  }

 private:
  std::wstring id_;
};

class Enumerator final : public IEnumWbemClassObject {
 public:
  explicit Enumerator(std::vector<std::wstring> ids) : ids_(std::move(ids)) {}
  // Never waits, since the ids are already at hand. With 3 ids left and a count of 5 it stores 3
  // objects and answers S_FALSE; a further call stores none.
  HRESULT Next(long, ULONG count, IWbemClassObject** objects, ULONG* returned) override {
    if (!objects || !returned) return DIERR_INVALIDPARAM;
    ULONG n = 0;
    while (n < count && next_ < ids_.size()) objects[n++] = new Entity(ids_[next_++]);
    *returned = n;
    return n == count ? S_OK : S_FALSE;
  }
  ULONG Release() override {
    delete this;
    return 0;
  }

 private:
  std::vector<std::wstring> ids_;
  size_t next_ = 0;
};

class Services final : public IWbemServices {
 public:
  HRESULT CreateInstanceEnum(const wchar_t* className, long, void*, IEnumWbemClassObject** out) override {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    // The name must match exactly, including case.
    if (!className || std::wcscmp(className, L"Win32_PNPEntity") != 0) return WBEM_E_NOT_FOUND;
    *out = new Enumerator(DeviceIds());
    return WBEM_S_NO_ERROR;
  }
  ULONG Release() override {
    delete this;
    return 0;
  }
};

class Locator final : public IWbemLocator {
 public:
  HRESULT ConnectServer(const wchar_t* nameSpace, const wchar_t*, const wchar_t*, const wchar_t*, long,
                        const wchar_t*, void*, IWbemServices** out) override {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (!nameSpace || std::wcscmp(nameSpace, L"\\\\.\\root\\cimv2") != 0) return WBEM_E_NOT_FOUND;
    *out = new Services;
    return WBEM_S_NO_ERROR;
  }
  ULONG Release() override {
    delete this;
    return 0;
  }
};

}  // namespace

void VariantInit(VARIANT* value) {
  value->vt = VT_EMPTY;
  value->bstrVal = nullptr;
}

// Reads vt first, so the variant must have been through VariantInit or Get. It ends as VT_EMPTY,
// which makes a second clear free nothing.
HRESULT VariantClear(VARIANT* value) {
  if (value->vt == VT_BSTR) SysFreeString(value->bstrVal);
  VariantInit(value);
  return S_OK;
}

// Allocates with new[], to match the delete[] in SysFreeString. No length is stored ahead of the
// text; its end is the terminating zero.
BSTR SysAllocString(const wchar_t* text) {
  if (!text) return nullptr;
  const size_t n = std::wcslen(text);
  auto* copy = new wchar_t[n + 1];
  std::wmemcpy(copy, text, n + 1);
  return copy;
}

void SysFreeString(BSTR text) { delete[] text; }

// The movie stand-in's counting pair wins where a program links both.
__attribute__((weak)) HRESULT CoInitialize(void*) { return S_OK; }
__attribute__((weak)) void CoUninitialize() {}

HRESULT CoCreateInstance(const CLSID& clsid, void*, DWORD, const IID& iid, void** out) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // Unavailable WMI gives the same code as an unknown class.
    if (!g_available) return REGDB_E_CLASSNOTREG;
  }
  if (!(clsid == CLSID_WbemLocator) || !(iid == IID_IWbemLocator)) return REGDB_E_CLASSNOTREG;
  *out = static_cast<IWbemLocator*>(new Locator);
  return S_OK;
}

HRESULT CoSetProxyBlanket(void* proxy, DWORD, DWORD, wchar_t*, DWORD, DWORD, void*, DWORD) {
  return proxy ? S_OK : DIERR_INVALIDPARAM;
}

namespace compat::wmi::testing {
void SetAvailable(bool available) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_available = available;
}
void AddEntity(const std::wstring& deviceId) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_extra.push_back(deviceId);
}
void Reset() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_available = true;
  g_extra.clear();
}
}  // namespace compat::wmi::testing
