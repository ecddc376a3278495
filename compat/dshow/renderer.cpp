// The renderer base: input pin, sample queue and the pacing thread.
#include <algorithm>
#include <chrono>
#include <vector>

#include "dshow/baseclasses.h"
#include "dshow/clock.h"

namespace {
// Renderers with a streaming thread; a renderer leaves before its thread ends.
std::mutex g_renderersMutex;
// Holds the renderers whose pacing thread runs. g_renderersMutex is taken before a renderer's
// queueMutex_ (RenderersCaughtUp calls CaughtUp while holding it), so code that holds queueMutex_
// must not lock this list.
std::vector<CBaseRenderer*> g_renderers;
}  // namespace

// Tells whether the clock may move on without leaving a renderer behind. One with due work makes
// it false at once; one that is merely empty counts as starved. For example, audio at kQueueLimit
// with its front item not yet due and video empty before its end of stream give starved and full
// both true, so the answer is true; with audio below the limit it is false.
bool dshow::RenderersCaughtUp() {
  std::lock_guard<std::mutex> lock(g_renderersMutex);
  // A renderer with nothing queued may wait on a stream held up behind
  // another renderer's full queue: then only the clock moves things on.
  bool starved = false, full = false;
  for (CBaseRenderer* r : g_renderers) {
    if (!r->GetPin(0)->IsConnected()) continue;
    bool empty = false, atLimit = false;
    if (!r->CaughtUp(&empty, &atLimit)) {
      if (!empty) return false;
      starved = true;
    }
    full = full || atLimit;
  }
  return !starved || full;
}

class CBaseRenderer::InputPin : public CBaseInputPin {
 public:
  InputPin(CBaseRenderer* renderer, CCritSec* lock, HRESULT* phr)
      : CBaseInputPin("Renderer input pin", renderer, lock, phr, u"In"), renderer_(renderer) {}

  HRESULT CheckMediaType(const CMediaType* mt) override { return renderer_->CheckMediaType(mt); }
  HRESULT SetMediaType(const CMediaType* mt) override {
    // The renderer goes first, so a type it refuses leaves the base pin's record of the type
    // unchanged.
    const HRESULT hr = renderer_->SetMediaType(mt);
    if (FAILED(hr)) return hr;
    return CBasePin::SetMediaType(mt);
  }
  HRESULT Receive(IMediaSample* sample) override {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    return renderer_->Receive(sample);
  }
  HRESULT EndOfStream() override { return renderer_->EndOfStream(); }
  HRESULT BeginFlush() override {
    CBaseInputPin::BeginFlush();
    return renderer_->BeginFlush();
  }
  HRESULT EndFlush() override {
    CBaseInputPin::EndFlush();
    return renderer_->EndFlush();
  }

 private:
  CBaseRenderer* renderer_;
};

CBaseRenderer::CBaseRenderer(REFCLSID clsid, const char* name, IUnknown* outer, HRESULT* phr)
    : CBaseFilter(name, outer, &m_Lock, clsid, phr) {
  HRESULT hr = S_OK;
  m_pInputPin = new (std::nothrow) InputPin(this, &m_Lock, &hr);
  if (!m_pInputPin) hr = E_OUTOFMEMORY;
  // Written on failure alone, so an error already stored by the base constructor is not
  // overwritten by success.
  if (phr && FAILED(hr)) *phr = hr;
}

CBaseRenderer::~CBaseRenderer() {
  StopThread();
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    DropQueue();
  }
  delete m_pInputPin;
}

CBasePin* CBaseRenderer::GetPin(int n) { return n == 0 ? m_pInputPin : nullptr; }

void CBaseRenderer::StartThread() {
  if (thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    // StopThread leaves exit_ set, and a new thread that found it so would return at once.
    // Clearing eosSeen_ lets Receive take samples again after a restart.
    exit_ = false;
    eosSeen_ = false;
  }
  thread_ = std::thread([this] { ThreadMain(); });
  std::lock_guard<std::mutex> lock(g_renderersMutex);
  g_renderers.push_back(this);
}

void CBaseRenderer::StopThread() {
  if (!thread_.joinable()) return;
  {
    // Leaving the list first means no RenderersCaughtUp call can still be using this pointer once
    // the lock is released, which matters when the destructor is the caller.
    std::lock_guard<std::mutex> lock(g_renderersMutex);
    g_renderers.erase(std::remove(g_renderers.begin(), g_renderers.end(), this), g_renderers.end());
  }
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    exit_ = true;
    queueChanged_.notify_all();
  }
  // Joined with queueMutex_ released, because ThreadMain has to lock it again before it can see
  // exit_.
  thread_.join();
}

// Call with queueMutex_ held. Each queued sample carries the reference Receive took, given back
// here; the end-of-stream marker has a null sample. An item ThreadMain has already popped is not
// touched, as that thread releases it itself.
void CBaseRenderer::DropQueue() {
  for (Item& item : queue_)
    if (item.sample) item.sample->Release();
  queue_.clear();
  queueChanged_.notify_all();
}

HRESULT CBaseRenderer::Stop() {
  FILTER_STATE from;
  {
    CAutoLock lock(&m_Lock);
    from = m_State;
    // Receive and ThreadMain read m_State under queueMutex_, so state changes happen under it too,
    // taken after m_Lock. The notify then frees a Receive blocked on a full queue.
    std::lock_guard<std::mutex> q(queueMutex_);
    CBaseFilter::Stop();
    queueChanged_.notify_all();
  }
  StopThread();
  {
    std::lock_guard<std::mutex> q(queueMutex_);
    DropQueue();
  }
  // Reported after the thread has been joined and the queue emptied, so no DoRenderSample from the
  // pacing thread runs beside this call.
  if (from != State_Stopped) OnStateChange(from, State_Stopped);
  return S_OK;
}

HRESULT CBaseRenderer::Pause() {
  CAutoLock lock(&m_Lock);
  const FILTER_STATE from = m_State;
  {
    std::lock_guard<std::mutex> q(queueMutex_);
    const HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr)) return hr;
    queueChanged_.notify_all();
  }
  // Only a stopped renderer needs a thread; pausing from running keeps the existing one, which
  // idles while m_State is not State_Running.
  if (from == State_Stopped) StartThread();
  if (from != State_Paused) OnStateChange(from, State_Paused);
  return S_OK;
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME start) {
  CAutoLock lock(&m_Lock);
  const FILTER_STATE from = m_State;
  if (from == State_Stopped) {
    // Goes through Pause to start the thread and report stopped to paused, so the call below
    // reports paused to running. m_Lock is taken a second time here and must be re-entrant.
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  {
    std::lock_guard<std::mutex> q(queueMutex_);
    CBaseFilter::Run(start);
    queueChanged_.notify_all();
  }
  OnStateChange(from == State_Stopped ? State_Paused : from, State_Running);
  return S_OK;
}

// Queues a sample for the pacing thread, blocking while the queue holds kQueueLimit items. While
// paused nothing is taken out, so a full queue holds the caller until Run, Stop or a flush. A
// flush or an end of stream already seen yields S_FALSE, a stopped renderer an error; in these
// cases no reference is taken.
HRESULT CBaseRenderer::Receive(IMediaSample* sample) {
  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
  std::unique_lock<std::mutex> lock(queueMutex_);
  queueChanged_.wait(lock, [&] {
    return flushing_ || exit_ || m_State == State_Stopped || queue_.size() < kQueueLimit;
  });
  if (flushing_) return S_FALSE;
  if (exit_ || m_State == State_Stopped) return VFW_E_WRONG_STATE;
  if (eosSeen_) return S_FALSE;
  sample->AddRef();
  queue_.push_back({sample, start, timed});
  if (timed) lastStop_ = stop;
  queueChanged_.notify_all();
  return S_OK;
}

HRESULT CBaseRenderer::EndOfStream() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  if (flushing_ || m_State == State_Stopped || eosSeen_) return S_OK;
  eosSeen_ = true;
  // The end is queued as a null sample due at the stop time of the last timed sample, so
  // EC_COMPLETE is sent when that sample has run out and not when its rendering starts.
  queue_.push_back({nullptr, lastStop_, true});
  queueChanged_.notify_all();
  return S_OK;
}

HRESULT CBaseRenderer::BeginFlush() {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    flushing_ = true;
    DropQueue();
  }
  // Called without queueMutex_: the audio renderer takes its own lock_ here, and elsewhere it
  // calls RunningStreamTime, which locks queueMutex_, with lock_ held. The opposite order could
  // deadlock.
  OnFlush();
  return S_OK;
}

HRESULT CBaseRenderer::EndFlush() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  flushing_ = false;
  eosSeen_ = false;
  lastStop_ = 0;
  queueChanged_.notify_all();
  return S_OK;
}

// True when nothing is due at the present clock time, or when the renderer is not pacing at all
// (not running, flushing, exiting or without a clock). Both out values are filled in whatever the
// result. An empty queue counts as caught up only after the end of stream.
bool CBaseRenderer::CaughtUp(bool* starved, bool* full) {
  std::lock_guard<std::mutex> lock(queueMutex_);
  if (starved) *starved = queue_.empty() && !rendering_;
  if (full) *full = queue_.size() >= kQueueLimit;
  if (m_State != State_Running || exit_ || flushing_ || !m_pClock) return true;
  if (rendering_) return false;
  if (queue_.empty()) return eosSeen_;
  const Item& item = queue_.front();
  if (!item.timed) return false;
  REFERENCE_TIME now = 0;
  m_pClock->GetTime(&now);
  // The same due time as in ThreadMain. With m_tStart 1000000, a start of 5000000 and a lead of
  // 4000000 the item is due at 2000000: true at 1999999, false from 2000000 on. The end marker
  // gets no lead.
  return now < m_tStart + item.start - (item.sample ? RenderLead() : 0);
}

// Stream time is the clock time less m_tStart. On false, `*time` is left as it was.
bool CBaseRenderer::RunningStreamTime(REFERENCE_TIME* time) {
  std::lock_guard<std::mutex> lock(queueMutex_);
  if (!m_pClock || m_State != State_Running) return false;
  REFERENCE_TIME now = 0;
  m_pClock->GetTime(&now);
  *time = now - m_tStart;
  return true;
}

void CBaseRenderer::ThreadMain() {
  const bool steadyClock = dynamic_cast<dshow::CSystemClock*>(m_pClock) != nullptr;
  std::unique_lock<std::mutex> lock(queueMutex_);
  for (;;) {
    if (exit_) return;
    // The timeout bounds the wait, so queue and state are looked at again within about 5 ms even
    // without a notification.
    if (queue_.empty() || m_State != State_Running) {
      queueChanged_.wait_for(lock, std::chrono::milliseconds(5));
      continue;
    }
    Item item = queue_.front();
    if (item.timed && m_pClock) {
      REFERENCE_TIME now = 0;
      m_pClock->GetTime(&now);
      const REFERENCE_TIME due = m_tStart + item.start - (item.sample ? RenderLead() : 0);
      if (now < due) {
        // The system clock runs by itself: sleep until the sample is due (a
        // state change or flush wakes the thread).  Any other clock may be
        // stepped from outside: look again soon.
        const REFERENCE_TIME most = steadyClock ? 100 * MILLISECONDS : 2 * MILLISECONDS;
        const REFERENCE_TIME wait = std::min<REFERENCE_TIME>(due - now, most);
        // Ten 100 ns units make a microsecond; the added 1 keeps a remainder below ten units from
        // becoming a zero wait. Going round the loop reads the front item afresh, since a flush
        // may have dropped it meanwhile.
        queueChanged_.wait_for(lock, std::chrono::microseconds(wait / 10 + 1));
        continue;
      }
    }
    queue_.pop_front();
    // Once popped, the item no longer shows in the queue; this flag keeps CaughtUp from reporting
    // true while it is being rendered. The lock is released for the rendering so Receive and
    // flushes can go on.
    rendering_ = true;
    queueChanged_.notify_all();
    lock.unlock();
    if (item.sample) {
      DoRenderSample(item.sample);
      item.sample->Release();
    } else {
      NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
    }
    lock.lock();
    rendering_ = false;
  }
}
