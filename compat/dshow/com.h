// A minimal COM: GUIDs, HRESULTs, IUnknown, the delegating CUnknown base,
// CoInitialize, CoCreateInstance (for the classes this stand-in makes) and the
// task allocator.  Interfaces are abstract C++ classes; reference counts are
// atomic, so objects may be shared across threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "win32/com.h"

using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }

using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LONGLONG = int64_t;
using LPVOID = void*;

constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT OLE_S_FIRST = 0x00040000;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

extern const IID IID_IUnknown;

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

// The inner (non-delegating) side of an object that may be aggregated.
class INonDelegatingUnknown {
 public:
  virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG NonDelegatingAddRef() = 0;
  virtual ULONG NonDelegatingRelease() = 0;

 protected:
  virtual ~INonDelegatingUnknown() = default;
};

// Base of every object of the stand-in.  Its owner is the outer object given
// at construction, or itself: the IUnknown methods of derived interfaces
// (DECLARE_IUNKNOWN) go to the owner.
class CUnknown : public INonDelegatingUnknown {
 public:
  explicit CUnknown(const char* name, IUnknown* outer = nullptr);
  ~CUnknown() override = default;
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG NonDelegatingAddRef() override;
  ULONG NonDelegatingRelease() override;

  IUnknown* GetOwner() const { return owner_; }
  // The number of references held (for diagnostics only).
  ULONG RefCount() const { return ref_.load(); }

 private:
  // Forwards IUnknown calls to the non-delegating methods of `self`.
  class Inner final : public IUnknown {
   public:
    explicit Inner(CUnknown* self) : self_(self) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return self_->NonDelegatingQueryInterface(riid, ppv); }
    ULONG AddRef() override { return self_->NonDelegatingAddRef(); }
    ULONG Release() override { return self_->NonDelegatingRelease(); }

   private:
    CUnknown* self_;
  };

  Inner inner_;
  IUnknown* owner_;
  std::atomic<ULONG> ref_{0};
};

// Gives a class deriving from CUnknown and from COM interfaces the IUnknown
// methods of those interfaces, delegated to the owner.
#define DECLARE_IUNKNOWN                                                                              \
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); } \
  ULONG AddRef() override { return GetOwner()->AddRef(); }                                           \
  ULONG Release() override { return GetOwner()->Release(); }

// Stores `p` (with a reference) in `*ppv` and answers S_OK.
HRESULT GetInterface(IUnknown* p, void** ppv);

// COM set-up of the calling thread; counted, so every successful
// CoInitialize needs one CoUninitialize.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

// Makes an object of one of the stand-in's classes (the filter graph, the
// null renderer).  REGDB_E_CLASSNOTREG for any other class.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);

void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* p);

template <class T>
void SafeRelease(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}
