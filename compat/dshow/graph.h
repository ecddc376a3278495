// The filter graph: holds filters, connects and renders pins (adding the
// stream decoder, the audio renderer or a null renderer as needed), runs,
// pauses and stops them together on one reference clock, collects their
// events and seeks.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "dshow/baseclasses.h"

namespace dshow {

// A filter that knows the length of its stream and can move within it.
class CSeekableFilter {
 public:
  virtual ~CSeekableFilter() = default;
  virtual REFERENCE_TIME StreamDuration() = 0;
  // Stops streaming and moves to `position`; sample times afterwards count
  // from there.  Streaming starts again with StartStreaming, which the graph
  // calls once the downstream filters have ended their flush.
  virtual HRESULT SeekTo(REFERENCE_TIME position) = 0;
  virtual void StartStreaming() = 0;
};

class CFilterGraph : public CUnknown,
                     public IGraphBuilder,
                     public IMediaControl,
                     public IMediaEvent,
                     public IMediaSeeking,
                     public IMediaPosition,
                     public IBasicAudio,
                     public IMediaEventSink {
 public:
  explicit CFilterGraph(HRESULT* phr);
  ~CFilterGraph() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IFilterGraph, IGraphBuilder
  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
  HRESULT RemoveFilter(IBaseFilter* filter) override;
  HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
  HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override;
  HRESULT Render(IPin* out) override;
  HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) override;
  HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) override;

  // IMediaControl
  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT GetState(long timeoutMs, OAFilterState* state) override;

  // IMediaEvent
  HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long timeoutMs) override;
  HRESULT FreeEventParams(long code, LONG_PTR param1, LONG_PTR param2) override;
  HRESULT WaitForCompletion(long timeoutMs, long* code) override;

  // IMediaSeeking
  HRESULT GetDuration(LONGLONG* duration) override;
  HRESULT GetCurrentPosition(LONGLONG* position) override;
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;

  // IMediaPosition
  HRESULT get_Duration(REFTIME* length) override;
  HRESULT get_CurrentPosition(REFTIME* time) override;
  HRESULT put_CurrentPosition(REFTIME time) override;

  // IBasicAudio: the volume of every audio renderer in the graph, now and
  // later; E_NOTIMPL while there is none (the volume is kept).
  HRESULT put_Volume(long volume) override;
  HRESULT get_Volume(long* volume) override;

  // IMediaEventSink
  HRESULT Notify(long code, LONG_PTR param1, LONG_PTR param2) override;

 private:
  struct Entry {
    IBaseFilter* filter;
    CBaseFilter* base;
    std::u16string name;
  };
  struct Event {
    long code;
    LONG_PTR param1, param2;
  };
  // Filters ordered renderers first, sources last.
  std::vector<CBaseFilter*> DownstreamFirst();
  HRESULT RenderPin(CBasePin* out, int depth);
  HRESULT AddNew(CBaseFilter* filter, const char16_t* name);  // takes the new filter
  bool HasAudioRenderer();
  CSeekableFilter* Seekable();
  void FlushAll(bool begin);
  void ResetCompletion();
  REFERENCE_TIME ClockNow();

  CCritSec lock_;
  std::vector<Entry> filters_;
  IReferenceClock* clock_ = nullptr;
  FILTER_STATE state_ = State_Stopped;
  REFERENCE_TIME tStart_ = 0;
  REFERENCE_TIME pausedAt_ = 0;  // stream time while paused
  REFERENCE_TIME segmentStart_ = 0;

  std::mutex eventMutex_;
  std::condition_variable eventPosted_;
  std::deque<Event> events_;
  std::vector<LONG_PTR> completed_;  // renderers that reported the end
  int renderersRunning_ = 0;
  bool completeSent_ = false;
  long volume_ = 0;
};

}  // namespace dshow
