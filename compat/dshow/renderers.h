// The renderers the graph adds by itself: a null renderer for streams no
// filter takes, and the audio renderer, which plays 16-bit PCM on a device
// of its own through OpenAL with a context current only on the threads that
// call it (so the programs' sound managers keep theirs).
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <alframework.h>

#include <vector>

#include "dshow/baseclasses.h"

namespace dshow {

class CNullRenderer : public CBaseRenderer {
 public:
  explicit CNullRenderer(HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* mt) override { return mt ? S_OK : E_POINTER; }
  HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
};

class CAudioRenderer : public CBaseRenderer, public IBasicAudio {
 public:
  explicit CAudioRenderer(HRESULT* phr);
  ~CAudioRenderer() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT SetMediaType(const CMediaType* mt) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;
  REFERENCE_TIME RenderLead() const override { return 400 * MILLISECONDS; }
  void OnStateChange(FILTER_STATE from, FILTER_STATE to) override;
  void OnFlush() override;

  HRESULT put_Volume(long volume) override;
  HRESULT get_Volume(long* volume) override;

  // Whether a device is open (without one, samples are taken and dropped).
  bool HasDevice() const { return context_ != nullptr; }

 private:
  class ScopedContext;
  void StopSource();  // with lock_ held and the context current
  void QueueBuffer(const void* data, long length);  // likewise

  std::mutex lock_;
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  ALuint source_ = 0;
  std::vector<ALuint> freeBuffers_;
  std::vector<ALuint> allBuffers_;
  ALenum format_ = 0;
  int rate_ = 0;
  long volume_ = 0;
  bool running_ = false;
};

// The device an audio renderer created later opens (an empty opener: the
// first listed device).  Tests hand in a loopback device this way.
void SetAudioDeviceOpener(alframework::DeviceOpener opener);

// The attenuation of IBasicAudio (hundredths of a decibel) as a linear gain;
// -10000 and below are silence.
float GainFromVolume(long volume);

}  // namespace dshow
