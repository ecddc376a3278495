/*
 * Serves stream reads either in the background or directly on the caller's thread. Request queues
 * work in m_Work and starts a worker on demand; the worker carries out each read and moves it to
 * m_Done, where WaitForNext collects it. m_Lock guards the queues and flags but is not held during
 * a read, while the stream's own lock keeps reads apart. BeginFlush cancels what is still queued,
 * and EndFlush must follow before new requests are accepted.
 */
#include "sys/fs/arc/movie/DataAsyncReader.h"

#include <chrono>
#include <exception>

namespace sys::fs::arc::movie {

namespace {
void Sleep10() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }
}  // namespace

// The stream lock spans seek and read, so a read on another thread cannot move the position in
// between. Failure of either step stays in status.
void DataRequest::Complete() {
  stream->Lock();
  status = stream->Seek(position);
  if (SUCCEEDED(status)) {
    DWORD actual = 0;
    status = stream->Read(buffer, static_cast<DWORD>(length), &actual, aligned);
    // This success code marks a break in the data: it is passed on to the sample, then turned into
    // a plain success.
    if (status == OLE_S_FIRST) {
      if (context) context->SetDiscontinuity(TRUE);
      status = S_OK;
    }
    if (SUCCEEDED(status)) {
      // A short read still succeeds, with S_FALSE and the real count: 1000 bytes of a requested
      // 4096 set length to 1000.
      if (actual < static_cast<DWORD>(length)) {
        length = static_cast<LONG>(actual);
        status = S_FALSE;
      } else {
        status = S_OK;
      }
    }
  }
  stream->Unlock();
}

CDataAsyncReader::~CDataAsyncReader() { Shutdown(); }

DataRequest CDataAsyncReader::MakeRequest(IMediaSample* context, DWORD_PTR user, LONGLONG position, LONG length,
                                          uint8_t* buffer, bool aligned) {
  DataRequest r;
  r.reader = this;
  r.stream = m_pStream;
  r.buffer = buffer;
  r.context = context;
  r.position = position;
  r.user = user;
  r.length = length;
  r.aligned = aligned ? 1 : 0;
  return r;
}

// Position, length and buffer address must all be multiples of the stream's alignment, which must
// not be 0. With 512, position 1024 passes and 1000 does not.
bool CDataAsyncReader::IsAligned(LONGLONG position, LONG length, const uint8_t* buffer) const {
  const LONGLONG a = m_pStream->GetAlignment();
  return position % a == 0 && length % a == 0 && reinterpret_cast<uintptr_t>(buffer) % static_cast<uintptr_t>(a) == 0;
}

HRESULT CDataAsyncReader::Request(IMediaSample* sample, DWORD_PTR user, LONGLONG position, LONG length,
                                  uint8_t* buffer, bool aligned) {
  if (aligned && !IsAligned(position, length, buffer)) return VFW_E_BADALIGN;
  CAutoLock lock(&m_Lock);
  if (m_Flushing) return VFW_E_WRONG_STATE;
  m_Work.push_back(MakeRequest(sample, user, position, length, buffer, aligned));
  m_WorkPending = true;
  if (!m_Running) {
    // Joining under m_Lock cannot deadlock: the worker clears m_Running in its last locked section
    // and takes the lock no more. Assigning to a thread that is still joinable would end the
    // program.
    if (m_Thread.joinable()) m_Thread.join();  // a worker that ended on the quit flag
    m_Exit = false;
    m_Running = true;
    m_Thread = std::thread([this] { ThreadMain(); });
  }
  return S_OK;
}

void CDataAsyncReader::ThreadMain() {
  const ReaderHooks& hooks = GetReaderHooks();
  if (hooks.threadStart) hooks.threadStart();
  try {
    for (;;) {
      // The program's flag is asked outside the lock: it is none of ours.
      const bool quit = hooks.quitRequested && hooks.quitRequested();
      {
        CAutoLock lock(&m_Lock);
        if (m_Exit || quit) {
          m_Running = false;
          return;
        }
      }
      bool pending;
      {
        CAutoLock lock(&m_Lock);
        pending = m_WorkPending;
      }
      // One request is served each pass, followed by a 10 ms sleep, so 100 queued requests take at
      // least a second.
      if (pending) ServeOne();
      Sleep10();
    }
  } catch (...) {
    if (hooks.fatalError) hooks.fatalError();
    std::terminate();
  }
}

void CDataAsyncReader::ServeOne() {
  DataRequest r;
  {
    CAutoLock lock(&m_Lock);
    if (m_Work.empty() || m_Flushing) {
      m_WorkPending = false;
      return;
    }
    r = m_Work.front();
    m_Work.pop_front();
    if (m_Work.empty()) m_WorkPending = false;
    // Raised under the same lock as the removal, so BeginFlush finds each request either queued or
    // counted as being read.
    ++m_ItemsOut;
  }
  r.Complete();
  CAutoLock lock(&m_Lock);
  m_Done.push_back(r);
  m_DoneAvailable = true;
  --m_ItemsOut;
  if (m_ItemsOut == 0 && m_Waiting) m_AllDone = true;
}

// The caller must hold m_Lock.
bool CDataAsyncReader::TakeDone(DataRequest* done) {
  if (m_Done.empty()) return false;
  *done = m_Done.front();
  m_Done.pop_front();
  if (m_Done.empty() && m_Work.empty() && (!m_Flushing || m_Waiting)) m_DoneAvailable = false;
  return true;
}

HRESULT CDataAsyncReader::WaitForNext(DWORD timeoutMs, DataRequest* done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      CAutoLock lock(&m_Lock);
      // Tried before the deadline check, so a timeout of 0 still collects a finished request, and
      // finished ones are handed out even during a flush.
      if (TakeDone(done)) return S_OK;
      if (m_Flushing && !m_Waiting) return VFW_E_WRONG_STATE;
    }
    if (timeoutMs != INFINITE && std::chrono::steady_clock::now() >= deadline) return VFW_E_TIMEOUT;
    Sleep10();
  }
}

// Bypasses the queue and the flush state, and blocks until the read is over. *actual is left unset
// when the alignment is wrong.
HRESULT CDataAsyncReader::SyncReadAligned(LONGLONG position, LONG length, uint8_t* buffer, LONG* actual,
                                          IMediaSample* context) {
  if (!IsAligned(position, length, buffer)) return VFW_E_BADALIGN;
  DataRequest r = MakeRequest(context, 0, position, length, buffer, true);
  r.Complete();
  *actual = r.length;
  return r.status;
}

HRESULT CDataAsyncReader::SyncRead(LONGLONG position, LONG length, uint8_t* buffer) {
  // With an alignment of 1 every request counts as aligned.
  DataRequest r = MakeRequest(nullptr, 0, position, length, buffer, true);
  r.Complete();
  return r.status;
}

HRESULT CDataAsyncReader::BeginFlush() {
  // No request is taken from now on; the one being read completes first, so
  // every read request comes back before the cancelled ones, in the order
  // they were made.
  {
    CAutoLock lock(&m_Lock);
    m_Flushing = true;
    m_WorkPending = false;
    m_Waiting = m_ItemsOut != 0;
    m_AllDone = false;
  }
  for (;;) {
    {
      CAutoLock lock(&m_Lock);
      // The worker finishes its read before looking at the quit flag again, so this wait ends even
      // if the program is quitting.
      if (m_ItemsOut == 0) {
        while (!m_Work.empty()) {
          m_Done.push_back(m_Work.front());  // keeps VFW_E_TIMEOUT
          m_Work.pop_front();
        }
        m_Waiting = false;
        m_DoneAvailable = true;
        return S_OK;
      }
    }
    Sleep10();
  }
}

// Cancelled requests not yet collected stay in m_Done for WaitForNext.
HRESULT CDataAsyncReader::EndFlush() {
  CAutoLock lock(&m_Lock);
  m_Flushing = false;
  m_DoneAvailable = !m_Done.empty();
  return S_OK;
}

void CDataAsyncReader::Shutdown() {
  BeginFlush();
  {
    CAutoLock lock(&m_Lock);
    m_Exit = true;
  }
  // Joined without m_Lock, which the worker needs to see m_Exit. m_Flushing stays set, so Request
  // refuses new work and cannot start another worker; a second Shutdown finds nothing to join.
  if (m_Thread.joinable()) m_Thread.join();
  CAutoLock lock(&m_Lock);
  m_Running = false;
  m_Work.clear();
  m_Done.clear();
}

}  // namespace sys::fs::arc::movie
