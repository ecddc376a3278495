// The request queue of the movie source filter: asynchronous reads wait in
// a work list until the reader's worker thread (one request every 10 ms)
// completes them into the done list; synchronous reads complete at once on
// the caller's thread.  Waits poll every 10 ms.
#pragma once

#include <deque>
#include <thread>

#include "sys/fs/arc/movie/FileStream.h"

namespace sys::fs::arc::movie {

class CDataAsyncReader;

struct DataRequest {
  CDataAsyncReader* reader = nullptr;
  IDataStream* stream = nullptr;
  uint8_t* buffer = nullptr;
  IMediaSample* context = nullptr;  // the sample of an asynchronous request
  LONGLONG position = 0;
  DWORD_PTR user = 0;
  LONG length = 0;  // the actual count once completed
  int aligned = 0;
  HRESULT status = VFW_E_TIMEOUT;

  // Reads the request's bytes under the stream's lock.
  void Complete();
};

class CDataAsyncReader : public CLockableItem {
 public:
  explicit CDataAsyncReader(IDataStream* stream) : m_pStream(stream) {}
  ~CDataAsyncReader() override;

  HRESULT Request(IMediaSample* sample, DWORD_PTR user, LONGLONG position, LONG length, uint8_t* buffer, bool aligned);
  // Takes the next completed request; VFW_E_TIMEOUT when none came within
  // `timeoutMs` (INFINITE waits), VFW_E_WRONG_STATE while flushing.
  HRESULT WaitForNext(DWORD timeoutMs, DataRequest* done);
  HRESULT SyncReadAligned(LONGLONG position, LONG length, uint8_t* buffer, LONG* actual, IMediaSample* context);
  HRESULT SyncRead(LONGLONG position, LONG length, uint8_t* buffer);
  HRESULT BeginFlush();
  HRESULT EndFlush();
  // Flushes and ends the worker thread; the reader takes no more requests
  // that would start it again until the next Request.
  void Shutdown();

  IDataStream* Stream() const { return m_pStream; }
  bool IsAligned(LONGLONG position, LONG length, const uint8_t* buffer) const;

 private:
  DataRequest MakeRequest(IMediaSample* context, DWORD_PTR user, LONGLONG position, LONG length, uint8_t* buffer,
                          bool aligned);
  void ThreadMain();
  void ServeOne();
  bool TakeDone(DataRequest* done);  // with m_Lock held

  IDataStream* m_pStream;
  std::deque<DataRequest> m_Work;
  std::deque<DataRequest> m_Done;
  bool m_WorkPending = false;
  bool m_DoneAvailable = false;
  bool m_AllDone = false;
  bool m_Flushing = false;
  bool m_Waiting = false;
  int m_ItemsOut = 0;
  bool m_Exit = false;
  bool m_Running = false;
  std::thread m_Thread;
};

}  // namespace sys::fs::arc::movie
