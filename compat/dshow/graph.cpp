/*
 * Builds chains of connected filters and drives them as one unit. Rendering starts from an output
 * pin, tries filters already present, then creates a decoder or renderer and recurses into the
 * decoder's outputs. State changes walk the same filter list in data-flow order and derive stream
 * time from one clock, with tStart_ as the clock time of stream time zero. lock_ guards the filter
 * list and transport state and is taken again by nested calls, so it must be recursive. Events use
 * the separate eventMutex_, so filter threads can report while a state change holds lock_.
 */
#include "dshow/graph.h"

#include <algorithm>
#include <chrono>

#include "dshow/clock.h"
#include "dshow/decoder.h"
#include "dshow/file_source.h"
#include "dshow/renderers.h"

namespace dshow {

namespace {

// A renderer here is a filter without output pins, so one with no pins at all also counts.
// ResetCompletion therefore checks the pin count before it uses pin 0.
bool IsRenderer(CBaseFilter* f) {
  for (int i = 0; i < f->GetPinCount(); ++i)
    if (CBasePin* p = f->GetPin(i); p && p->Direction() == PINDIR_OUTPUT) return false;
  return true;
}

bool HasInput(CBaseFilter* f) {
  for (int i = 0; i < f->GetPinCount(); ++i)
    if (CBasePin* p = f->GetPin(i); p && p->Direction() == PINDIR_INPUT) return true;
  return false;
}

// Yields null for a pin that is not built on CBasePin; Render turns that into E_INVALIDARG.
CBasePin* AsBasePin(IPin* pin) { return dynamic_cast<CBasePin*>(pin); }

}  // namespace

CFilterGraph::CFilterGraph(HRESULT* phr) : CUnknown("Filter graph") {
  clock_ = CreateGraphClock();
  if (phr) *phr = S_OK;
}

// Streaming ends before the filters are taken apart. Each RemoveFilter call erases the last entry,
// which is what ends the loop, and the clock goes last because filters were given it in AddFilter.
CFilterGraph::~CFilterGraph() {
  Stop();
  CAutoLock lock(&lock_);
  while (!filters_.empty()) RemoveFilter(filters_.back().filter);
  SafeRelease(clock_);
}

// Each interface is a separate base subobject, so the static_cast picks the right pointer for each
// ID. IID_IFilterGraph can share the IGraphBuilder pointer because that interface derives from
// IFilterGraph.
HRESULT CFilterGraph::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IGraphBuilder || riid == IID_IFilterGraph)
    return GetInterface(static_cast<IGraphBuilder*>(this), ppv);
  if (riid == IID_IMediaControl) return GetInterface(static_cast<IMediaControl*>(this), ppv);
  if (riid == IID_IMediaEvent) return GetInterface(static_cast<IMediaEvent*>(this), ppv);
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  if (riid == IID_IMediaPosition) return GetInterface(static_cast<IMediaPosition*>(this), ppv);
  if (riid == IID_IMediaEventSink) return GetInterface(static_cast<IMediaEventSink*>(this), ppv);
  if (riid == IID_IBasicAudio) return GetInterface(static_cast<IBasicAudio*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Returns 0 when there is no clock, so callers can do their arithmetic without a check.
REFERENCE_TIME CFilterGraph::ClockNow() {
  REFERENCE_TIME now = 0;
  if (clock_) clock_->GetTime(&now);
  return now;
}

// ---- filters -----------------------------------------------------------------

HRESULT CFilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
  // Filters must derive from CBaseFilter, since the graph walks pins through GetPinCount and
  // GetPin, which IBaseFilter does not offer. Adding the same filter twice is refused, but two
  // filters may share a name.
  if (!filter) return E_POINTER;
  CBaseFilter* base = dynamic_cast<CBaseFilter*>(filter);
  if (!base) return E_NOINTERFACE;
  CAutoLock lock(&lock_);
  for (const Entry& e : filters_)
    if (e.filter == filter) return VFW_E_WRONG_STATE;
  std::u16string n = name ? std::u16string(name, WideLength(name)) : std::u16string();
  // The list owns this reference, and RemoveFilter gives it back. The filter is listed before it
  // joins the graph and receives the common clock.
  filter->AddRef();
  filters_.push_back({filter, base, n});
  filter->JoinFilterGraph(this, n.c_str());
  filter->SetSyncSource(clock_);
  return S_OK;
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* filter) {
  CAutoLock lock(&lock_);
  auto it = std::find_if(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.filter == filter; });
  if (it == filters_.end()) return VFW_E_NOT_FOUND;
  CBaseFilter* base = it->base;
  // The filter is stopped before its pins are disconnected, so it is not streaming over a
  // connection that is being undone.
  base->Stop();
  for (int i = 0; i < base->GetPinCount(); ++i) {
    CBasePin* pin = base->GetPin(i);
    if (!pin || !pin->IsConnected()) continue;
    IPin* peer = pin->GetConnected();
    // GetConnected hands back a pointer without a reference of its own, so the peer is held here
    // while both ends let go. Each pin keeps its own side of the connection, hence the two
    // Disconnect calls.
    peer->AddRef();
    peer->Disconnect();
    pin->Disconnect();
    peer->Release();
  }
  // The filter is detached from the graph while the list still holds its reference. The Release
  // comes last because it may destroy the filter.
  filter->JoinFilterGraph(nullptr, nullptr);
  filters_.erase(it);
  filter->Release();
  return S_OK;
}

HRESULT CFilterGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter) {
  if (!name || !filter) return E_POINTER;
  CAutoLock lock(&lock_);
  const std::u16string wanted(name, WideLength(name));
  // With duplicate names the filter added first wins. GetInterface adds a reference that the
  // caller must release.
  for (const Entry& e : filters_)
    if (e.name == wanted) return GetInterface(e.filter, reinterpret_cast<void**>(filter));
  *filter = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT CFilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) {
  if (!out || !in) return E_POINTER;
  CAutoLock lock(&lock_);
  // Connections may change only while the graph is stopped; Render applies the same rule.
  if (state_ != State_Stopped) return VFW_E_WRONG_STATE;
  return out->Connect(in, mt);
}

HRESULT CFilterGraph::AddNew(CBaseFilter* filter, const char16_t* name) {
  IBaseFilter* f = filter;
  f->AddRef();
  const HRESULT hr = AddFilter(f, name);
  f->Release();
  return hr;
}

// ---- rendering -----------------------------------------------------------------

HRESULT CFilterGraph::RenderPin(CBasePin* out, int depth) {
  // Render starts at depth 0, so depths 0 to 4 are tried and a fifth nested call fails. This
  // bounds the recursion when filters keep offering new outputs.
  if (depth > 4) return VFW_E_CANNOT_RENDER;
  // Filters already in the graph first (a renderer the caller added).
  for (size_t i = 0; i < filters_.size(); ++i) {
    // The pointer is copied out of the entry because the recursion below can add filters and
    // reallocate filters_.
    CBaseFilter* f = filters_[i].base;
    if (f == out->Filter()) continue;
    for (int p = 0; p < f->GetPinCount(); ++p) {
      CBasePin* in = f->GetPin(p);
      if (!in || in->Direction() != PINDIR_INPUT || in->IsConnected() || in == out) continue;
      // A refused connection just moves on to the next input pin. After the first success the
      // filter's free outputs are rendered too, but their results are ignored: the pin asked for
      // is already connected.
      if (FAILED(out->Connect(in, nullptr))) continue;
      for (int q = 0; q < f->GetPinCount(); ++q) {
        CBasePin* next = f->GetPin(q);
        if (next && next->Direction() == PINDIR_OUTPUT && !next->IsConnected()) RenderPin(next, depth + 1);
      }
      return S_OK;
    }
  }
  CMediaType mt;
  // Compared with S_OK rather than tested with SUCCEEDED, because a pin can report "no more types"
  // with a success code. Only the first offered type decides which filter is created.
  if (out->GetMediaType(0, &mt) != S_OK) return VFW_E_CANNOT_RENDER;
  HRESULT hr = S_OK;
  if (mt.majortype == MEDIATYPE_Stream) {
    auto* decoder = new (std::nothrow) CStreamDecoder(&hr);
    if (!decoder) return E_OUTOFMEMORY;
    IBaseFilter* f = decoder;
    // A new filter starts with a count of zero. This local reference keeps it alive through a
    // failed AddFilter or a RemoveFilter; after the final Release the graph's reference is the one
    // that holds it.
    f->AddRef();
    if (SUCCEEDED(hr)) hr = AddFilter(f, u"Stream Decoder");
    if (SUCCEEDED(hr)) {
      hr = out->Connect(decoder->GetPin(0), nullptr);
      if (FAILED(hr)) RemoveFilter(f);
    }
    if (SUCCEEDED(hr)) {
      // Pin 0 is the decoder's input and the outputs start at 1. One rendered output is enough: a
      // stream whose audio fails but whose other output renders still counts as success.
      bool any = false;
      for (int q = 1; q < decoder->GetPinCount(); ++q)
        if (SUCCEEDED(RenderPin(decoder->GetPin(q), depth + 1))) any = true;
      if (!any) hr = VFW_E_CANNOT_RENDER;
    }
    f->Release();
    // Failures other than running out of memory are reported as VFW_E_CANNOT_RENDER.
    return FAILED(hr) ? (hr == E_OUTOFMEMORY ? hr : VFW_E_CANNOT_RENDER) : S_OK;
  }
  if (mt.majortype == MEDIATYPE_Audio) {
    auto* audio = new (std::nothrow) CAudioRenderer(&hr);
    if (audio) {
      IBaseFilter* f = audio;
      f->AddRef();
      if (SUCCEEDED(hr)) hr = AddFilter(f, u"Audio Renderer");
      // Applies the volume remembered by put_Volume, which may have been set before this renderer
      // existed.
      if (SUCCEEDED(hr)) audio->put_Volume(volume_);
      if (SUCCEEDED(hr)) {
        hr = out->Connect(audio->GetPin(0), nullptr);
        if (FAILED(hr)) RemoveFilter(f);
      }
      f->Release();
      // If the audio renderer cannot be created, added or connected, control falls through to the
      // null renderer, so the pin still gets a consumer.
      if (SUCCEEDED(hr)) return S_OK;
    }
  }
  auto* null = new (std::nothrow) CNullRenderer(&hr);
  if (!null) return E_OUTOFMEMORY;
  IBaseFilter* f = null;
  f->AddRef();
  hr = AddFilter(f, u"Null Renderer");
  if (SUCCEEDED(hr)) {
    hr = out->Connect(null->GetPin(0), nullptr);
    if (FAILED(hr)) RemoveFilter(f);
  }
  f->Release();
  return hr;
}

HRESULT CFilterGraph::Render(IPin* pin) {
  if (!pin) return E_POINTER;
  CBasePin* out = AsBasePin(pin);
  if (!out || out->Direction() != PINDIR_OUTPUT) return E_INVALIDARG;
  CAutoLock lock(&lock_);
  if (state_ != State_Stopped) return VFW_E_WRONG_STATE;
  if (out->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  return RenderPin(out, 0);
}

HRESULT CFilterGraph::AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) {
  if (!file || !filter) return E_POINTER;
  *filter = nullptr;
  HRESULT hr = S_OK;
  auto* source = new (std::nothrow) CAsyncFileSource(&hr);
  if (!source) return E_OUTOFMEMORY;
  IBaseFilter* f = source;
  // On success this reference passes to the caller, while AddFilter takes a separate one for the
  // graph. On failure the Release destroys the source.
  f->AddRef();
  if (SUCCEEDED(hr)) hr = source->Load(file, nullptr);
  // Without a filter name, the file path serves as the name for FindFilterByName.
  if (SUCCEEDED(hr)) hr = AddFilter(f, filterName ? filterName : file);
  if (FAILED(hr)) {
    f->Release();
    return hr;
  }
  *filter = f;
  return S_OK;
}

HRESULT CFilterGraph::RenderFile(LPCWSTR file, LPCWSTR) {
  IBaseFilter* source = nullptr;
  HRESULT hr = AddSourceFilter(file, u"Source", &source);
  if (FAILED(hr)) return hr;
  IPin* pin = nullptr;
  hr = source->FindPin(u"Output", &pin);
  if (SUCCEEDED(hr)) hr = Render(pin);
  SafeRelease(pin);
  // AddSourceFilter has already put the source into the graph, so a failed render has to take it
  // out again. The Release below drops only the caller's reference.
  if (FAILED(hr)) RemoveFilter(source);
  source->Release();
  return hr;
}

// ---- state ----------------------------------------------------------------

std::vector<CBaseFilter*> CFilterGraph::DownstreamFirst() {
  // Three passes over the list: renderers, then filters with both inputs and outputs, then
  // sources. Source, decoder, audio renderer comes back as audio renderer, decoder, source. Within
  // a group the order of adding is kept.
  std::vector<CBaseFilter*> order;
  for (const Entry& e : filters_)
    if (IsRenderer(e.base)) order.push_back(e.base);
  for (const Entry& e : filters_)
    if (!IsRenderer(e.base) && HasInput(e.base)) order.push_back(e.base);
  for (const Entry& e : filters_)
    if (!IsRenderer(e.base) && !HasInput(e.base)) order.push_back(e.base);
  return order;
}

void CFilterGraph::ResetCompletion() {
  // Expects the caller to hold lock_, since it reads filters_; eventMutex_ is taken inside it.
  // Only renderers whose pin 0 is connected are counted, because an unconnected one would receive
  // no end of stream and completion would wait for it forever.
  std::lock_guard<std::mutex> lock(eventMutex_);
  completed_.clear();
  completeSent_ = false;
  renderersRunning_ = 0;
  for (const Entry& e : filters_)
    if (IsRenderer(e.base) && e.base->GetPinCount() > 0 && e.base->GetPin(0)->IsConnected()) ++renderersRunning_;
}

HRESULT CFilterGraph::Pause() {
  CAutoLock lock(&lock_);
  if (state_ == State_Paused) return S_OK;
  if (state_ == State_Stopped) {
    // Must precede the filters' Pause, which may start data flowing: a completion reported early
    // would otherwise be wiped.
    ResetCompletion();
    pausedAt_ = 0;
  } else {
    pausedAt_ = ClockNow() - tStart_;
  }
  // Downstream filters go first so that they are ready to receive before a source begins to
  // deliver.
  for (CBaseFilter* f : DownstreamFirst()) {
    const HRESULT hr = f->Pause();
    if (FAILED(hr)) {
      lock_.Unlock();
      Stop();
      lock_.Lock();
      return hr;
    }
  }
  state_ = State_Paused;
  return S_OK;
}

HRESULT CFilterGraph::Run() {
  CAutoLock lock(&lock_);
  if (state_ == State_Running) return S_OK;
  if (state_ == State_Stopped) {
    // Starting from stopped passes through Pause, so filters see the same order of states as with
    // an explicit pause. kRunLatency places stream time zero slightly ahead, giving them time to
    // start.
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
    tStart_ = ClockNow() + kRunLatency;
  } else {
    // Shifts the start by the time spent paused. With tStart_ 1000 and a pause at 1500, pausedAt_
    // is 500; running again at 4000 gives tStart_ 3500, so stream time resumes at 500.
    tStart_ = ClockNow() - pausedAt_;
  }
  for (CBaseFilter* f : DownstreamFirst()) f->Run(tStart_);
  state_ = State_Running;
  return S_OK;
}

void CFilterGraph::FlushAll(bool begin) {
  for (const Entry& e : filters_) {
    for (int i = 0; i < e.base->GetPinCount(); ++i) {
      CBasePin* pin = e.base->GetPin(i);
      // Flush calls go to connected input pins only. Each FlushAll(true) must be paired with
      // FlushAll(false).
      if (!pin || pin->Direction() != PINDIR_INPUT || !pin->IsConnected()) continue;
      if (begin)
        pin->BeginFlush();
      else
        pin->EndFlush();
    }
  }
}

HRESULT CFilterGraph::Stop() {
  CAutoLock lock(&lock_);
  if (state_ == State_Stopped) return S_OK;
  // Flush first, so no thread stays blocked on a full queue, then stop
  // the upstream filters (which join their threads) before the renderers.
  FlushAll(true);
  std::vector<CBaseFilter*> order = DownstreamFirst();
  for (auto it = order.rbegin(); it != order.rend(); ++it) (*it)->Stop();
  FlushAll(false);
  state_ = State_Stopped;
  return S_OK;
}

// The timeout is ignored; taking lock_ waits for a state change in progress on another thread.
HRESULT CFilterGraph::GetState(long, OAFilterState* state) {
  if (!state) return E_POINTER;
  CAutoLock lock(&lock_);
  *state = state_;
  return S_OK;
}

// ---- events ---------------------------------------------------------------

HRESULT CFilterGraph::Notify(long code, LONG_PTR param1, LONG_PTR param2) {
  std::lock_guard<std::mutex> lock(eventMutex_);
  if (code == EC_COMPLETE) {
    // For EC_COMPLETE, param2 identifies the reporting renderer, and a repeat from the same one is
    // not counted twice. With two running renderers the first report stops at 1 < 2, and the
    // second posts the graph's single EC_COMPLETE.
    if (std::find(completed_.begin(), completed_.end(), param2) != completed_.end()) return S_OK;
    completed_.push_back(param2);
    if (completeSent_ || static_cast<int>(completed_.size()) < renderersRunning_) return S_OK;
    completeSent_ = true;
    events_.push_back({EC_COMPLETE, S_OK, 0});
  } else {
    events_.push_back({code, param1, param2});
  }
  // Wakes every waiter, because GetEvent and WaitForCompletion share this condition variable but
  // wait for different things.
  eventPosted_.notify_all();
  return S_OK;
}

HRESULT CFilterGraph::GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long timeoutMs) {
  if (!code || !param1 || !param2) return E_POINTER;
  std::unique_lock<std::mutex> lock(eventMutex_);
  auto ready = [&] { return !events_.empty(); };
  // A negative timeout waits without limit and zero only polls. The predicate guards against
  // spurious wakeups and against another thread taking the event first.
  if (timeoutMs < 0)
    eventPosted_.wait(lock, ready);
  else
    eventPosted_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
  if (events_.empty()) {
    *code = 0;
    *param1 = *param2 = 0;
    return E_ABORT;
  }
  const Event e = events_.front();
  events_.pop_front();
  *code = e.code;
  *param1 = e.param1;
  *param2 = e.param2;
  return S_OK;
}

// Notify stores the parameters as plain numbers and allocates nothing for them, so there is
// nothing to free.
HRESULT CFilterGraph::FreeEventParams(long, LONG_PTR, LONG_PTR) { return S_OK; }

HRESULT CFilterGraph::WaitForCompletion(long timeoutMs, long* code) {
  if (!code) return E_POINTER;
  std::unique_lock<std::mutex> lock(eventMutex_);
  // Watches the flag rather than the queue, so the EC_COMPLETE event is left for GetEvent. The
  // flag stays set until ResetCompletion, and a later call returns at once.
  auto done = [&] { return completeSent_; };
  if (timeoutMs < 0)
    eventPosted_.wait(lock, done);
  else
    eventPosted_.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
  *code = completeSent_ ? EC_COMPLETE : 0;
  return completeSent_ ? S_OK : E_ABORT;
}

// ---- seeking --------------------------------------------------------------

CSeekableFilter* CFilterGraph::Seekable() {
  // The first seekable filter in order of adding answers for the whole graph.
  for (const Entry& e : filters_)
    if (auto* s = dynamic_cast<CSeekableFilter*>(e.base)) return s;
  return nullptr;
}

HRESULT CFilterGraph::GetDuration(LONGLONG* duration) {
  if (!duration) return E_POINTER;
  CAutoLock lock(&lock_);
  CSeekableFilter* s = Seekable();
  if (!s) return E_NOTIMPL;
  *duration = s->StreamDuration();
  return S_OK;
}

HRESULT CFilterGraph::GetCurrentPosition(LONGLONG* position) {
  if (!position) return E_POINTER;
  CAutoLock lock(&lock_);
  CSeekableFilter* s = Seekable();
  if (!s) return E_NOTIMPL;
  REFERENCE_TIME t = 0;
  if (state_ == State_Running) t = ClockNow() - tStart_;
  if (state_ == State_Paused) t = pausedAt_;
  // Just after Run the clock is still before tStart_, so the negative stream time is raised to 0.
  // Stream time restarts at each seek, so segmentStart_ is added: 3 s after a seek to 60 s reads
  // as 63 s, capped at the duration.
  t = std::max<REFERENCE_TIME>(t, 0) + segmentStart_;
  *position = std::min<REFERENCE_TIME>(t, s->StreamDuration());
  return S_OK;
}

HRESULT CFilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD) {
  // Without the absolute flag the call succeeds and changes nothing. The stop position is ignored.
  if ((currentFlags & AM_SEEKING_AbsolutePositioning) == 0) return S_OK;
  if (!current) return E_POINTER;
  CAutoLock lock(&lock_);
  CSeekableFilter* s = Seekable();
  if (!s) return E_NOTIMPL;
  const REFERENCE_TIME position = std::max<REFERENCE_TIME>(0, *current);
  // Flushing discards queued data and frees blocked threads before the filter seeks. The flush has
  // to end before StartStreaming, or the new data would meet pins that are still flushing.
  FlushAll(true);
  const HRESULT hr = s->SeekTo(position);
  FlushAll(false);
  segmentStart_ = position;
  ResetCompletion();
  if (state_ == State_Running) {
    // Samples count from zero again after a seek, so running filters get a new start time. When
    // not running, pausedAt_ becomes 0 so that a later Run begins at the new position.
    tStart_ = ClockNow() + kRunLatency;
    for (CBaseFilter* f : DownstreamFirst()) f->Run(tStart_);
  } else {
    pausedAt_ = 0;
  }
  s->StartStreaming();
  return hr;
}

HRESULT CFilterGraph::get_Duration(REFTIME* length) {
  if (!length) return E_POINTER;
  // Stays 0 if the query fails, so the output is written either way. Dividing by UNITS turns
  // reference time into seconds.
  LONGLONG d = 0;
  const HRESULT hr = GetDuration(&d);
  *length = static_cast<double>(d) / UNITS;
  return hr;
}

HRESULT CFilterGraph::get_CurrentPosition(REFTIME* time) {
  if (!time) return E_POINTER;
  LONGLONG p = 0;
  const HRESULT hr = GetCurrentPosition(&p);
  *time = static_cast<double>(p) / UNITS;
  return hr;
}

HRESULT CFilterGraph::put_CurrentPosition(REFTIME time) {
  // The fraction below one unit is cut off. A negative time is raised to 0 by SetPositions.
  LONGLONG p = static_cast<LONGLONG>(time * UNITS);
  return SetPositions(&p, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

// ---- audio ----------------------------------------------------------------

bool CFilterGraph::HasAudioRenderer() {
  CAutoLock lock(&lock_);
  for (const Entry& e : filters_)
    if (dynamic_cast<CAudioRenderer*>(e.base)) return true;
  return false;
}

HRESULT CFilterGraph::put_Volume(long volume) {
  if (volume < -10000 || volume > 0) return E_INVALIDARG;
  CAutoLock lock(&lock_);
  volume_ = volume;  // also for an audio renderer added later
  // Stays E_NOTIMPL when no audio renderer is present, although volume_ has been stored. With
  // several renderers the last one's result is returned.
  HRESULT hr = E_NOTIMPL;
  for (const Entry& e : filters_)
    if (auto* a = dynamic_cast<CAudioRenderer*>(e.base)) hr = a->put_Volume(volume);
  return hr;
}

HRESULT CFilterGraph::get_Volume(long* volume) {
  if (!volume) return E_POINTER;
  CAutoLock lock(&lock_);
  *volume = volume_;
  // The stored volume is written even when the result is E_NOTIMPL.
  return HasAudioRenderer() ? S_OK : E_NOTIMPL;
}

}  // namespace dshow
