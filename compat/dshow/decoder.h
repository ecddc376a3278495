// The stream decoder the graph puts behind a source: FFmpeg's libavformat
// reads the container through the source's IAsyncReader (SyncRead), and its
// single-threaded decoders feed two output pins: "Video" as bottom-up RGB32
// frames (VIDEOINFOHEADER) and "Audio" as 16-bit PCM in 100 ms samples
// (WAVEFORMATEX, at most two channels).  Pictures above 2560 x 1600 pixels
// are not taken.  Connecting the input fails when
// FFmpeg's libraries cannot be loaded (the first connection loads them:
// ffmpeg_library.h), or the data cannot be parsed or holds no stream a
// decoder exists for.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "dshow/graph.h"

namespace dshow {

class CStreamDecoder : public CBaseFilter, public CSeekableFilter {
 public:
  explicit CStreamDecoder(HRESULT* phr);
  ~CStreamDecoder() override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  HRESULT Stop() override;
  HRESULT Pause() override;

  REFERENCE_TIME StreamDuration() override;
  HRESULT SeekTo(REFERENCE_TIME position) override;
  void StartStreaming() override;

 private:
  class InputPin;
  class OutputPin;
  struct Media;
  friend class InputPin;

  HRESULT OpenStream(IAsyncReader* reader);
  void CloseStream();
  void StartThread();
  void StopThread();
  void ThreadMain();
  bool DeliverVideo();
  bool DeliverAudio(bool flush);
  bool DecodePacket(int stream, const void* packet);

  CCritSec lock_;
  InputPin* input_ = nullptr;
  std::vector<OutputPin*> outputs_;
  OutputPin* video_ = nullptr;
  OutputPin* audio_ = nullptr;
  std::unique_ptr<Media> media_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  REFERENCE_TIME segmentStart_ = 0;
};

}  // namespace dshow
