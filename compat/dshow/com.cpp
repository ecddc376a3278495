/*
 * Implements reference counting, interface lookup and object creation for the COM layer. Interface
 * calls go to an object's owner, which is an outer object or its own inner IUnknown; the inner one
 * reaches the count kept here. Objects start at count 0, so whoever creates one must take a
 * reference before using it.
 */
#include "dshow/com.h"

#include <cstdlib>
#include <mutex>

#include "dshow/graph.h"
#include "dshow/renderers.h"

// Identifiers of the stand-in.  Only their distinctness matters.
#define QD_GUID(name, n) const GUID name = {0x51d0a000u + (n), 0x3d46, 0x4d7b, {0xa1, 0x6d, 0x51, 0x44, 0x53, 0x48, 0x4f, 0x57}}

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// The number only changes the first field (10 gives 0x51d0a00a), so two names sharing a number
// would compare equal.
QD_GUID(IID_IPin, 1);
QD_GUID(IID_IBaseFilter, 2);
QD_GUID(IID_IMediaSample, 3);
QD_GUID(IID_IMemAllocator, 4);
QD_GUID(IID_IMemInputPin, 5);
QD_GUID(IID_IAsyncReader, 6);
QD_GUID(IID_IFileSourceFilter, 7);
QD_GUID(IID_IReferenceClock, 8);
QD_GUID(IID_IMediaEventSink, 9);
QD_GUID(IID_IFilterGraph, 10);
QD_GUID(IID_IGraphBuilder, 11);
QD_GUID(IID_IMediaControl, 12);
QD_GUID(IID_IMediaEvent, 13);
QD_GUID(IID_IMediaSeeking, 14);
QD_GUID(IID_IMediaPosition, 15);
QD_GUID(IID_IBasicAudio, 16);
QD_GUID(MEDIATYPE_Stream, 32);
QD_GUID(MEDIATYPE_Video, 33);
QD_GUID(MEDIATYPE_Audio, 34);
QD_GUID(MEDIASUBTYPE_MPEG1System, 35);
QD_GUID(MEDIASUBTYPE_Asf, 36);
QD_GUID(MEDIASUBTYPE_Avi, 37);
QD_GUID(MEDIASUBTYPE_RGB32, 38);
QD_GUID(MEDIASUBTYPE_PCM, 39);
QD_GUID(FORMAT_None, 40);
QD_GUID(FORMAT_VideoInfo, 41);
QD_GUID(FORMAT_WaveFormatEx, 42);
QD_GUID(CLSID_FilterGraph, 64);
QD_GUID(CLSID_NullRenderer, 65);
const GUID MEDIASUBTYPE_NULL = GUID_NULL;

// The outer object is stored without a reference.
CUnknown::CUnknown(const char* /*name*/, IUnknown* outer) : inner_(this), owner_(outer ? outer : &inner_) {}

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Answers with the inner IUnknown and counts here, not on the owner, so an outer object can
  // control this one's lifetime.
  if (riid == IID_IUnknown) {
    *ppv = &inner_;
    NonDelegatingAddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() { return ++ref_; }

ULONG CUnknown::NonDelegatingRelease() {
  // Kept in a local because the member is gone after the delete.
  const ULONG left = --ref_;
  if (left == 0) {
    ref_ = 1;  // guards against a re-entrant release while destroying
    delete this;
  }
  return left;
}

// The reference is taken through `p`, so for DECLARE_IUNKNOWN classes it lands on the owner.
HRESULT GetInterface(IUnknown* p, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = p;
  p->AddRef();
  return S_OK;
}

namespace {
thread_local int t_comInit = 0;
}

// Later calls on the same thread return S_FALSE, which is still a success and still counts.
HRESULT CoInitialize(void*) { return t_comInit++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (t_comInit > 0) --t_comInit;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  CUnknown* object = nullptr;
  HRESULT hr = S_OK;
  if (clsid == CLSID_FilterGraph) {
    object = new (std::nothrow) dshow::CFilterGraph(&hr);
  } else if (clsid == CLSID_NullRenderer) {
    object = new (std::nothrow) dshow::CNullRenderer(&hr);
  } else {
    return REGDB_E_CLASSNOTREG;
  }
  if (!object) return E_OUTOFMEMORY;
  // Holds the object during the query: the count goes 0, 1, 2 and back to 1 on success, while a
  // failure drops it to 0 and deletes the object.
  object->NonDelegatingAddRef();
  if (SUCCEEDED(hr)) hr = object->NonDelegatingQueryInterface(riid, ppv);
  object->NonDelegatingRelease();
  return hr;
}

// malloc(0) may return null, so one byte is requested and null only means out of memory.
void* CoTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(void* p) { std::free(p); }
