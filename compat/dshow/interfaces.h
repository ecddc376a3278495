// The interfaces of the filter-graph stand-in, each with the methods its
// callers use.
#pragma once

#include "dshow/types.h"

// Declares the COM contracts through which filters, pins, buffers and the graph talk to each
// other. A graph controls filters through IBaseFilter and links their pins through IPin. Data then
// moves either by push, with samples from an IMemAllocator handed to IMemInputPin, or by pull
// through IAsyncReader. Filters report back through IMediaEventSink, and applications use the
// graph and media interfaces. Interface pointers returned through output parameters carry a
// reference that the receiver releases.
class IBaseFilter;
class IFilterGraph;
class IMemAllocator;

extern const IID IID_IPin;
extern const IID IID_IBaseFilter;
extern const IID IID_IMediaSample;
extern const IID IID_IMemAllocator;
extern const IID IID_IMemInputPin;
extern const IID IID_IAsyncReader;
extern const IID IID_IFileSourceFilter;
extern const IID IID_IReferenceClock;
extern const IID IID_IMediaEventSink;
extern const IID IID_IFilterGraph;
extern const IID IID_IGraphBuilder;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaEvent;
extern const IID IID_IMediaSeeking;
extern const IID IID_IMediaPosition;
extern const IID IID_IBasicAudio;

// The caller of QueryPinInfo must release pFilter, or the filter leaks.
struct PIN_INFO {
  IBaseFilter* pFilter;  // with a reference
  PIN_DIRECTION dir;
  WCHAR achName[128];
};

// One pin's Connect calls ReceiveConnection on the other, which may refuse the type. Disconnect
// clears only the pin it is called on, so both ends need the call. EndOfStream and the flush calls
// travel downstream, from an output to the connected input.
class IPin : public IUnknown {
 public:
  virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT ConnectedTo(IPin** pin) = 0;
  virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* dir) = 0;
  virtual HRESULT QueryId(LPWSTR* id) = 0;  // CoTaskMemAlloc'd name
  virtual HRESULT EndOfStream() = 0;
  virtual HRESULT BeginFlush() = 0;
  virtual HRESULT EndFlush() = 0;
};

// Readings are useful as differences: the graph subtracts its start time from the current one to
// get stream time.
class IReferenceClock : public IUnknown {
 public:
  virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
};

class IBaseFilter : public IUnknown {
 public:
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  // `start` is the clock time at which stream time is zero, so a sample stamped 200 in a run
  // started at 1000 is due at 1200.
  virtual HRESULT Run(REFERENCE_TIME start) = 0;
  virtual HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) = 0;
  virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
  virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
  virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
};

// GetSize is the capacity of the buffer, while GetActualDataLength is the part that holds valid
// data. SetTime carries the stream times used for presentation; media times are a separate pair.
class IMediaSample : public IUnknown {
 public:
  virtual HRESULT GetPointer(uint8_t** buffer) = 0;
  virtual long GetSize() = 0;
  virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
  virtual HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* stop) = 0;
  virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) = 0;
  virtual HRESULT SetMediaTime(const LONGLONG* start, const LONGLONG* stop) = 0;
  virtual long GetActualDataLength() = 0;
  virtual HRESULT SetActualDataLength(long length) = 0;
  // S_FALSE is a success code too, so test against S_OK and not with SUCCEEDED.
  virtual HRESULT IsDiscontinuity() = 0;  // S_OK when set
  virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
};

// Properties are agreed first, then Commit makes buffers available to GetBuffer. `actual` can
// differ from `request`, so callers should go by what it returns. Decommit also releases threads
// waiting in GetBuffer.
class IMemAllocator : public IUnknown {
 public:
  virtual HRESULT SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
  virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) = 0;
  virtual HRESULT Commit() = 0;
  virtual HRESULT Decommit() = 0;
  // Waits for a free buffer; VFW_E_NOT_COMMITTED when (or once) decommitted.
  virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) = 0;
};

class IMemInputPin : public IUnknown {
 public:
  // May block while the receiver is full, which is why the graph flushes before it stops filters.
  virtual HRESULT Receive(IMediaSample* sample) = 0;
};

// The downstream side asks for the data here, at positions of its own choosing. Request queues a
// read and WaitForNext returns it with the same `user` value, while the SyncRead calls finish
// before they return.
class IAsyncReader : public IUnknown {
 public:
  virtual HRESULT RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* props,
                                   IMemAllocator** actual) = 0;
  virtual HRESULT Request(IMediaSample* sample, DWORD_PTR user) = 0;
  virtual HRESULT WaitForNext(DWORD timeoutMs, IMediaSample** sample, DWORD_PTR* user) = 0;
  virtual HRESULT SyncReadAligned(IMediaSample* sample) = 0;
  virtual HRESULT SyncRead(LONGLONG position, LONG length, uint8_t* buffer) = 0;
  virtual HRESULT Length(LONGLONG* total, LONGLONG* available) = 0;
  virtual HRESULT BeginFlush() = 0;
  virtual HRESULT EndFlush() = 0;
};

// Load must succeed before the source has a file to offer; the graph does this before adding the
// source.
class IFileSourceFilter : public IUnknown {
 public:
  virtual HRESULT Load(LPCWSTR fileName, const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* mt) = 0;
};

// How filters report events to their graph.
class IMediaEventSink : public IUnknown {
 public:
  // Called from filters, possibly on streaming threads. For EC_COMPLETE the graph tells renderers
  // apart by param2.
  virtual HRESULT Notify(long code, LONG_PTR param1, LONG_PTR param2) = 0;
};

class IFilterGraph : public IUnknown {
 public:
  virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
  virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
  virtual HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
  virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) = 0;
};

// Being derived from IFilterGraph, one pointer serves for both interfaces.
class IGraphBuilder : public IFilterGraph {
 public:
  virtual HRESULT Render(IPin* out) = 0;
  virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
  virtual HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) = 0;
};

class IMediaControl : public IUnknown {
 public:
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // OAFilterState is the automation form of the filter state.
  virtual HRESULT GetState(long timeoutMs, OAFilterState* state) = 0;
};

class IMediaEvent : public IUnknown {
 public:
  // E_ABORT when no event came within the timeout (ms).
  virtual HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long timeoutMs) = 0;
  virtual HRESULT FreeEventParams(long code, LONG_PTR param1, LONG_PTR param2) = 0;
  // Reports completion without taking events from the queue; `code` is 0 when the wait times out.
  virtual HRESULT WaitForCompletion(long timeoutMs, long* code) = 0;
};

class IMediaSeeking : public IUnknown {
 public:
  virtual HRESULT GetDuration(LONGLONG* duration) = 0;
  virtual HRESULT GetCurrentPosition(LONGLONG* position) = 0;
  // Each position has its own flags, and the graph acts only on an absolute `current`.
  virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
};

// The same positions as IMediaSeeking, but in seconds as floating point.
class IMediaPosition : public IUnknown {
 public:
  virtual HRESULT get_Duration(REFTIME* length) = 0;
  virtual HRESULT get_CurrentPosition(REFTIME* time) = 0;
  virtual HRESULT put_CurrentPosition(REFTIME time) = 0;
};

class IBasicAudio : public IUnknown {
 public:
  // Hundredths of a decibel, -10000 (silent) to 0 (full); E_INVALIDARG outside.
  virtual HRESULT put_Volume(long volume) = 0;
  // The graph returns the stored volume even with no audio renderer, together with E_NOTIMPL.
  virtual HRESULT get_Volume(long* volume) = 0;
};
