// The base kit filters are written against: locks, media types, samples and
// their allocator, pins, filters, and the renderer base whose streaming
// thread hands samples to DoRenderSample when the graph clock reaches their
// start time.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dshow/interfaces.h"

class CCritSec {
 public:
  void Lock() { m_.lock(); }
  void Unlock() { m_.unlock(); }
  std::recursive_mutex& native() { return m_; }

 private:
  std::recursive_mutex m_;
};

class CAutoLock {
 public:
  explicit CAutoLock(CCritSec* lock) : lock_(lock) { lock_->Lock(); }
  ~CAutoLock() { lock_->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* lock_;
};

// Wide-string helpers (UTF-16 in this stand-in).
size_t WideLength(LPCWSTR s);
std::u16string WideFromUtf8(const std::string& s);
std::string Utf8FromWide(LPCWSTR s);

void FreeMediaType(AM_MEDIA_TYPE& mt);
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);
void DeleteMediaType(AM_MEDIA_TYPE* mt);  // frees the format and the CoTaskMemAlloc'd record

// An AM_MEDIA_TYPE that owns its format block.
class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  CMediaType(const AM_MEDIA_TYPE& other);  // NOLINT: copies like the original kit
  CMediaType(const CMediaType& other);
  CMediaType& operator=(const AM_MEDIA_TYPE& other);
  CMediaType& operator=(const CMediaType& other);
  ~CMediaType();

  const GUID* Type() const { return &majortype; }
  const GUID* Subtype() const { return &subtype; }
  const GUID* FormatType() const { return &formattype; }
  uint8_t* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  void SetType(const GUID* t) { majortype = *t; }
  void SetSubtype(const GUID* t) { subtype = *t; }
  void SetFormatType(const GUID* t) { formattype = *t; }
  void SetSampleSize(ULONG size);
  void SetTemporalCompression(BOOL b) { bTemporalCompression = b; }
  // A zeroed format block of `length` bytes (replacing the old one); null
  // when memory runs out.
  uint8_t* AllocFormatBuffer(ULONG length);
  bool IsValid() const { return majortype != GUID_NULL; }
  bool MatchesPartial(const CMediaType* partial) const;
  void Clear();
};

class CMemAllocator;

// One buffer of a CMemAllocator; its last Release hands it back.
class CMediaSample : public IMediaSample {
 public:
  CMediaSample(CMemAllocator* allocator, uint8_t* buffer, long size);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetPointer(uint8_t** buffer) override;
  long GetSize() override { return size_; }
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* stop) override;
  HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
  HRESULT SetMediaTime(const LONGLONG* start, const LONGLONG* stop) override;
  long GetActualDataLength() override { return actual_; }
  HRESULT SetActualDataLength(long length) override;
  HRESULT IsDiscontinuity() override { return discontinuity_ ? S_OK : S_FALSE; }
  HRESULT SetDiscontinuity(BOOL d) override {
    discontinuity_ = d != 0;
    return S_OK;
  }

  void Reset();

 private:
  friend class CMemAllocator;
  CMemAllocator* allocator_;
  uint8_t* buffer_;
  long size_;
  long actual_ = 0;
  std::atomic<ULONG> ref_{0};
  bool hasTime_ = false;
  bool hasStop_ = false;
  bool hasMediaTime_ = false;
  bool discontinuity_ = false;
  REFERENCE_TIME start_ = 0, stop_ = 0;
  LONGLONG mediaStart_ = 0, mediaStop_ = 0;
};

// Fixed buffers in one block of memory.  Buffers exist between Commit and
// the return of the last sample after Decommit.
class CMemAllocator : public CUnknown, public IMemAllocator {
 public:
  CMemAllocator(const char* name, IUnknown* outer, HRESULT* phr);
  ~CMemAllocator() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override;
  HRESULT Commit() override;
  HRESULT Decommit() override;
  HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override;

 private:
  friend class CMediaSample;
  void ReturnSample(CMediaSample* sample);
  void FreeIfIdle();  // with mutex_ held

  std::mutex mutex_;
  std::condition_variable freed_;
  ALLOCATOR_PROPERTIES props_{};
  bool committed_ = false;
  bool decommitPending_ = false;
  uint8_t* memory_ = nullptr;
  std::vector<CMediaSample*> all_;
  std::vector<CMediaSample*> free_;
};

class CBaseFilter;

// A pin answers its own interfaces and counts its references on its filter.
class CBasePin : public CUnknown, public IPin {
 public:
  CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName,
           PIN_DIRECTION dir);
  ~CBasePin() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG NonDelegatingAddRef() override;
  ULONG NonDelegatingRelease() override;

  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
  HRESULT QueryPinInfo(PIN_INFO* info) override;
  HRESULT QueryDirection(PIN_DIRECTION* dir) override;
  HRESULT QueryId(LPWSTR* id) override;
  HRESULT EndOfStream() override { return S_OK; }
  HRESULT BeginFlush() override { return S_OK; }
  HRESULT EndFlush() override { return S_OK; }

  virtual HRESULT CheckMediaType(const CMediaType* mt) = 0;
  virtual HRESULT GetMediaType(int position, CMediaType* mt);
  virtual HRESULT SetMediaType(const CMediaType* mt);
  virtual HRESULT CheckConnect(IPin* pin);
  virtual HRESULT BreakConnect() { return S_OK; }
  virtual HRESULT CompleteConnect(IPin* receivePin) { return S_OK; }
  // Called by the owning filter on its state changes.
  virtual HRESULT Active() { return S_OK; }
  virtual HRESULT Inactive() { return S_OK; }

  bool IsConnected() const { return m_Connected != nullptr; }
  IPin* GetConnected() const { return m_Connected; }
  const std::u16string& Name() const { return m_pName; }
  PIN_DIRECTION Direction() const { return m_dir; }
  CBaseFilter* Filter() const { return m_pFilter; }
  const CMediaType& CurrentMediaType() const { return m_mt; }

 protected:
  HRESULT AttemptConnection(IPin* receivePin, const CMediaType* mt);

  CBaseFilter* m_pFilter;
  CCritSec* m_pLock;
  std::u16string m_pName;
  PIN_DIRECTION m_dir;
  IPin* m_Connected = nullptr;
  CMediaType m_mt;
};

// An input pin that takes samples pushed from upstream.
class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT Receive(IMediaSample* sample) override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  bool IsFlushing() const { return m_bFlushing.load(); }

 protected:
  std::atomic<bool> m_bFlushing{false};
};

class CBaseFilter : public CUnknown, public IBaseFilter {
 public:
  CBaseFilter(const char* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid, HRESULT* phr = nullptr);
  ~CBaseFilter() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) override;
  HRESULT SetSyncSource(IReferenceClock* clock) override;
  HRESULT FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;

  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;

  HRESULT GetClassID(CLSID* clsid) const;
  // Passes an event to the graph (S_FALSE when not in a graph).
  HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);
  // Clock time minus the run start (E_FAIL without a clock).
  HRESULT StreamTime(REFERENCE_TIME& time);
  FILTER_STATE State() const { return m_State; }
  IFilterGraph* Graph() const { return m_pGraph; }
  const std::u16string& FilterName() const { return m_pName; }

 protected:
  CCritSec* m_pLock;
  CLSID m_clsid;
  std::atomic<FILTER_STATE> m_State{State_Stopped};  // read by streaming threads
  IReferenceClock* m_pClock = nullptr;
  REFERENCE_TIME m_tStart = 0;
  IFilterGraph* m_pGraph = nullptr;  // no reference: the graph owns the filter
  IMediaEventSink* m_pSink = nullptr;  // likewise
  std::u16string m_pName;
};

// A renderer with one input pin "In".  Received samples queue up (a few at a
// time) for the renderer's streaming thread, which hands each to
// DoRenderSample once the graph clock reaches its start time less the
// renderer's lead, and reports EC_COMPLETE after the end of the stream.
class CBaseRenderer : public CBaseFilter {
 public:
  CBaseRenderer(REFCLSID clsid, const char* name, IUnknown* outer, HRESULT* phr);
  ~CBaseRenderer() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;

  virtual HRESULT CheckMediaType(const CMediaType* mt) = 0;
  virtual HRESULT SetMediaType(const CMediaType* mt) { return S_OK; }
  virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
  // How long before its start time a sample is rendered.
  virtual REFERENCE_TIME RenderLead() const { return 0; }
  // Hooks of the state changes and flushes, on the caller's thread.
  virtual void OnStateChange(FILTER_STATE from, FILTER_STATE to) {}
  virtual void OnFlush() {}

  HRESULT Receive(IMediaSample* sample);
  HRESULT EndOfStream();
  HRESULT BeginFlush();
  HRESULT EndFlush();

  // Whether the renderer has done all its clock asks for now: not running,
  // the end of the stream handed on, or the next sample at hand and not yet
  // due (so none due is still upstream).
  // `starved` (when given) tells whether nothing is queued or in hand, and
  // `full` whether the queue is at its limit (upstream then waits).
  bool CaughtUp(bool* starved = nullptr, bool* full = nullptr);

 protected:
  // The stream time now (clock time less the run start); false without a
  // clock or while not running.  Safe on the renderer's thread.
  bool RunningStreamTime(REFERENCE_TIME* time);

  static constexpr size_t kQueueLimit = 8;

 private:
  class InputPin;
  struct Item {
    IMediaSample* sample;  // null: end of stream
    REFERENCE_TIME start;
    bool timed;
  };
  void StartThread();
  void StopThread();
  void ThreadMain();
  void DropQueue();  // with queueMutex_ held

  CCritSec m_Lock;
  InputPin* m_pInputPin = nullptr;
  std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<Item> queue_;
  bool flushing_ = false;
  bool exit_ = false;
  bool eosSeen_ = false;
  bool rendering_ = false;  // a taken item is being handed on
  REFERENCE_TIME lastStop_ = 0;
  std::thread thread_;
};

namespace dshow {
// Whether every renderer with a streaming thread and a connected input is
// caught up with its clock (see CBaseRenderer::CaughtUp); one with nothing
// queued counts when another's full queue holds the stream up.  Tests stepping a clock wait on it.
bool RenderersCaughtUp();
}  // namespace dshow

class CBaseVideoRenderer : public CBaseRenderer {
 public:
  CBaseVideoRenderer(REFCLSID clsid, const char* name, IUnknown* outer, HRESULT* phr)
      : CBaseRenderer(clsid, name, outer, phr) {}
};
