// The WMI query that tells XInput pads from other game controllers, over
// SDL: the class "Win32_PNPEntity" of the namespace "\\.\root\cimv2" has one
// instance per SDL joystick, whose "DeviceID" is
// "HID\VID_xxxx&PID_xxxx[&IG_00]\<instance>" with "&IG_00" for the pads the
// XInput stand-in serves.  Only the calls the pad code makes exist.
// Tests can make WMI unavailable or add instances with ids of their own.
#pragma once

#include <cstdint>
#include <string>

#include "dinput/dinput.h"
#include "win32/types.h"

using BSTR = wchar_t*;

constexpr HRESULT WBEM_S_NO_ERROR = 0;
constexpr HRESULT WBEM_E_NOT_FOUND = static_cast<HRESULT>(0x80041002u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr long WBEM_FLAG_FORWARD_ONLY = 0x20;
constexpr long WBEM_FLAG_RETURN_IMMEDIATELY = 0x10;
constexpr DWORD RPC_C_AUTHN_WINNT = 10;
constexpr DWORD RPC_C_AUTHZ_NONE = 0;
constexpr DWORD RPC_C_AUTHN_LEVEL_CALL = 3;
constexpr DWORD RPC_C_IMP_LEVEL_IMPERSONATE = 3;
constexpr DWORD EOAC_NONE = 0;

constexpr uint16_t VT_EMPTY = 0;
constexpr uint16_t VT_BSTR = 8;
struct VARIANT {
  uint16_t vt;
  BSTR bstrVal;
};
void VariantInit(VARIANT* value);
HRESULT VariantClear(VARIANT* value);
BSTR SysAllocString(const wchar_t* text);
void SysFreeString(BSTR text);

class IWbemClassObject {
 public:
  virtual HRESULT Get(const wchar_t* name, long flags, VARIANT* value, long* type, long* flavor) = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IWbemClassObject() = default;
};

class IEnumWbemClassObject {
 public:
  // Up to `count` objects; S_FALSE when fewer were left.
  virtual HRESULT Next(long timeoutMs, ULONG count, IWbemClassObject** objects, ULONG* returned) = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IEnumWbemClassObject() = default;
};

class IWbemServices {
 public:
  virtual HRESULT CreateInstanceEnum(const wchar_t* className, long flags, void* context,
                                     IEnumWbemClassObject** out) = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IWbemServices() = default;
};

class IWbemLocator {
 public:
  virtual HRESULT ConnectServer(const wchar_t* nameSpace, const wchar_t* user,
                                const wchar_t* password, const wchar_t* locale, long flags,
                                const wchar_t* authority, void* context, IWbemServices** out) = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IWbemLocator() = default;
};

extern const CLSID CLSID_WbemLocator;
extern const IID IID_IWbemLocator;

HRESULT CoInitialize(void* reserved);
void CoUninitialize();
HRESULT CoCreateInstance(const CLSID& clsid, void* outer, DWORD context, const IID& iid, void** out);
HRESULT CoSetProxyBlanket(void* proxy, DWORD authn, DWORD authz, wchar_t* principal, DWORD level,
                          DWORD impersonation, void* identity, DWORD capabilities);

namespace compat::wmi::testing {
// WMI cannot be reached while set (CoCreateInstance of the locator fails).
void SetAvailable(bool available);
// Extra "Win32_PNPEntity" instances listed before the SDL ones.
void AddEntity(const std::wstring& deviceId);
void Reset();
}  // namespace compat::wmi::testing
