/*
 * Turns timed PCM samples into sound by copying each into an OpenAL buffer queued on one source,
 * and also provides a renderer that discards its input. The pacing thread of the base class calls
 * DoRenderSample, which first takes back played buffers, then queues new data and starts the
 * source if the filter is running. State changes, flushes and volume calls may come from other
 * threads, so lock_ guards the source, the buffer lists and the format. Each OpenAL use is wrapped
 * in a ScopedContext, and without a usable context the samples are accepted and dropped.
 */
#include "dshow/renderers.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace dshow {

namespace {
std::mutex g_openerMutex;
alframework::DeviceOpener g_opener;

using SetThreadContextFn = ALCboolean (*)(ALCcontext*);
using GetThreadContextFn = ALCcontext* (*)();

SetThreadContextFn SetThreadContext() {
  // Looked up once and kept. It is null when the OpenAL library lacks thread-local contexts, and
  // callers test for that.
  static auto fn = reinterpret_cast<SetThreadContextFn>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
  return fn;
}
GetThreadContextFn GetThreadContext() {
  static auto fn = reinterpret_cast<GetThreadContextFn>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
  return fn;
}
const CLSID CLSID_AudioRendererStandIn = {0x51d0a0f0u, 0x3d46, 0x4d7b, {0xa1, 0x6d, 0x41, 0x55, 0x44, 0x49, 0x4f, 0}};
}  // namespace

void SetAudioDeviceOpener(alframework::DeviceOpener opener) {
  std::lock_guard<std::mutex> lock(g_openerMutex);
  g_opener = std::move(opener);
}

// 2000 steps (20 dB) are a factor of ten in amplitude: 0 gives 1.0, -2000 gives 0.1 and -4000
// gives 0.01.
float GainFromVolume(long volume) {
  if (volume <= -10000) return 0.0f;
  return std::pow(10.0f, static_cast<float>(volume) / 2000.0f);
}

CNullRenderer::CNullRenderer(HRESULT* phr) : CBaseRenderer(CLSID_NullRenderer, "Null Renderer", nullptr, phr) {}

// Makes the renderer's context current on this thread for the scope.
class CAudioRenderer::ScopedContext {
 public:
  explicit ScopedContext(ALCcontext* context) {
    // ok_ stays false here, and callers must test ok() before any OpenAL call, or they would act
    // on whatever context is current.
    if (!context || !SetThreadContext()) return;
    // May be null when the thread had no context of its own; the destructor then sets null again.
    previous_ = GetThreadContext() ? GetThreadContext()() : nullptr;
    ok_ = SetThreadContext()(context) == ALC_TRUE;
  }
  ~ScopedContext() {
    if (ok_) SetThreadContext()(previous_);
  }
  bool ok() const { return ok_; }

 private:
  ALCcontext* previous_ = nullptr;
  bool ok_ = false;
};

CAudioRenderer::CAudioRenderer(HRESULT* phr)
    : CBaseRenderer(CLSID_AudioRendererStandIn, "Audio Renderer", nullptr, phr) {
  alframework::DeviceOpener opener;
  {
    std::lock_guard<std::mutex> lock(g_openerMutex);
    // Copied so that the opener runs without g_openerMutex held and may itself call
    // SetAudioDeviceOpener.
    opener = g_opener;
  }
  if (!SetThreadContext()) return;  // plays silently
  alframework::OpenedDevice opened = opener ? opener() : alframework::OpenFirstListedDevice();
  if (!opened.device) return;
  std::vector<ALCint> attributes = opened.attributes;
  // OpenAL expects a zero after the last attribute pair; with no attributes a null pointer asks
  // for the defaults.
  if (!attributes.empty()) attributes.push_back(0);
  device_ = opened.device;
  context_ = alcCreateContext(device_, attributes.empty() ? nullptr : attributes.data());
  if (!context_) {
    alcCloseDevice(device_);
    device_ = nullptr;
    return;
  }
  ScopedContext scope(context_);
  alGenSources(1, &source_);
  // Zero stands for no source: DoRenderSample then drops its samples although HasDevice is true.
  if (alGetError() != AL_NO_ERROR) source_ = 0;
}

CAudioRenderer::~CAudioRenderer() {
  // The pacing thread must end while this class's DoRenderSample and members still exist; the base
  // destructor would join it too late.
  Stop();
  if (context_) {
    {
      ScopedContext scope(context_);
      if (source_) {
        alSourceStop(source_);
        // A buffer still attached to a source cannot be deleted, so the source is stopped,
        // detached and deleted before the buffers.
        alSourcei(source_, AL_BUFFER, 0);
        alDeleteSources(1, &source_);
      }
      if (!allBuffers_.empty()) alDeleteBuffers(static_cast<ALsizei>(allBuffers_.size()), allBuffers_.data());
    }
    // Destroyed after the scope has closed, so the context is no longer current on this thread,
    // and before its device is closed.
    alcDestroyContext(context_);
  }
  if (device_) alcCloseDevice(device_);
}

HRESULT CAudioRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IBasicAudio) return GetInterface(static_cast<IBasicAudio*>(this), ppv);
  return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAudioRenderer::CheckMediaType(const CMediaType* mt) {
  if (!mt) return E_POINTER;
  if (mt->majortype != MEDIATYPE_Audio || mt->subtype != MEDIASUBTYPE_PCM) return E_FAIL;
  if (mt->formattype != FORMAT_WaveFormatEx || mt->cbFormat < sizeof(WAVEFORMATEX) || !mt->pbFormat)
    return E_INVALIDARG;
  const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
  if (wf->wBitsPerSample != 16 || (wf->nChannels != 1 && wf->nChannels != 2) || wf->nSamplesPerSec == 0 ||
      wf->nSamplesPerSec > static_cast<DWORD>(alframework::kMaxStreamRate))
    return E_FAIL;
  return S_OK;
}

// Reads the format block unchecked, so the type must have passed CheckMediaType. Until this call
// format_ is 0 and DoRenderSample drops its input.
HRESULT CAudioRenderer::SetMediaType(const CMediaType* mt) {
  const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
  std::lock_guard<std::mutex> lock(lock_);
  format_ = wf->nChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  rate_ = static_cast<int>(wf->nSamplesPerSec);
  return S_OK;
}

HRESULT CAudioRenderer::DoRenderSample(IMediaSample* sample) {
  std::lock_guard<std::mutex> lock(lock_);
  ScopedContext scope(context_);
  if (!scope.ok() || !source_ || !format_) return S_OK;
  ALint processed = 0;
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  // Played buffers go to the free list for QueueBuffer. Doing this first also makes the queued
  // count below reach 0 when the source has run dry.
  while (processed-- > 0) {
    ALuint b = 0;
    alSourceUnqueueBuffers(source_, 1, &b);
    if (b) freeBuffers_.push_back(b);
  }
  uint8_t* data = nullptr;
  sample->GetPointer(&data);
  const long length = sample->GetActualDataLength();
  if (!data || length <= 0) return S_OK;
  ALint queued = 0;
  alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
  REFERENCE_TIME start = 0, stop = 0, now = 0;
  // RunningStreamTime locks queueMutex_ while lock_ is held, which sets the order of the two
  // locks.
  if (queued == 0 && SUCCEEDED(sample->GetTime(&start, &stop)) && RunningStreamTime(&now) && start > now) {
    // The sound starts from nothing ahead of its time (samples are rendered
    // early): silence fills the gap, so the sample plays when it is due.
    const int channels = format_ == AL_FORMAT_MONO16 ? 1 : 2;
    // The gap is capped at one second. A gap of 4000000 (400 ms) at 44100 Hz gives 17640 frames,
    // so 35280 values for stereo.
    const REFERENCE_TIME gap = std::min<REFERENCE_TIME>(start - now, UNITS);
    std::vector<int16_t> silence(static_cast<size_t>(gap * rate_ / UNITS) * static_cast<size_t>(channels), 0);
    if (!silence.empty()) QueueBuffer(silence.data(), static_cast<long>(silence.size() * sizeof(int16_t)));
  }
  QueueBuffer(data, length);
  ALint state = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  // Also restarts a source that stopped after running out of buffers. When not running, the data
  // stays queued and OnStateChange starts it.
  if (running_ && state != AL_PLAYING) alSourcePlay(source_);
  return S_OK;
}

// Reuses a played buffer before making a new one. allBuffers_ records each one made, for the
// destructor; when none can be made the data is dropped. alBufferData copies, so the caller may
// free `data` on return.
void CAudioRenderer::QueueBuffer(const void* data, long length) {
  ALuint buffer = 0;
  if (!freeBuffers_.empty()) {
    buffer = freeBuffers_.back();
    freeBuffers_.pop_back();
  } else {
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return;
    allBuffers_.push_back(buffer);
  }
  alBufferData(buffer, format_, data, static_cast<ALsizei>(length), rate_);
  alSourceQueueBuffers(source_, 1, &buffer);
}

void CAudioRenderer::StopSource() {
  if (!source_) return;
  // Stopping marks all queued buffers as processed; buffers still pending could not be unqueued.
  alSourceStop(source_);
  ALint queued = 0;
  alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
  while (queued-- > 0) {
    ALuint b = 0;
    alSourceUnqueueBuffers(source_, 1, &b);
    if (b) freeBuffers_.push_back(b);
  }
}

void CAudioRenderer::OnStateChange(FILTER_STATE, FILTER_STATE to) {
  std::lock_guard<std::mutex> lock(lock_);
  // Set before the device check, under the lock_ that DoRenderSample holds when it decides whether
  // to start the source.
  running_ = to == State_Running;
  ScopedContext scope(context_);
  if (!scope.ok() || !source_) return;
  if (to == State_Running) {
    ALint queued = 0;
    alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
    if (queued > 0) alSourcePlay(source_);
  } else if (to == State_Paused) {
    alSourcePause(source_);
  } else {
    StopSource();
  }
}

void CAudioRenderer::OnFlush() {
  std::lock_guard<std::mutex> lock(lock_);
  ScopedContext scope(context_);
  if (scope.ok()) StopSource();
}

HRESULT CAudioRenderer::put_Volume(long volume) {
  if (volume < -10000 || volume > 0) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(lock_);
  // Kept even without a device, so get_Volume returns what was set.
  volume_ = volume;
  ScopedContext scope(context_);
  if (scope.ok() && source_) alSourcef(source_, AL_GAIN, GainFromVolume(volume));
  return S_OK;
}

HRESULT CAudioRenderer::get_Volume(long* volume) {
  if (!volume) return E_POINTER;
  std::lock_guard<std::mutex> lock(lock_);
  *volume = volume_;
  return S_OK;
}

}  // namespace dshow
