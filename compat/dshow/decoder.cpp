/*
 * Turns a pulled byte stream into timed video and audio samples. Connecting the input pin runs
 * OpenStream, which builds a Media and creates the output pins; disconnecting joins the worker and
 * destroys the Media. The worker reads packets, decodes them and delivers the results on one
 * thread, without taking lock_, so code that changes the Media has to call StopThread first.
 * Stopping also decommits the output allocators, which is why SeekTo is followed by
 * StartStreaming, where they are committed again before a new worker starts. Sample times count
 * from the last seek position.
 */
#include "dshow/decoder.h"

#include <algorithm>
#include <cstring>

#include "dshow/ffmpeg_library.h"

namespace dshow {

namespace {

const CLSID CLSID_StreamDecoder = {0x51d0a0f2u, 0x3d46, 0x4d7b, {0xa1, 0x6d, 0x44, 0x45, 0x43, 0, 0, 0}};
// Sides are limited as well as area: 10000 x 100 is only 1,000,000 pixels but is refused for its
// width.
constexpr int kMaxSide = 8192;
constexpr int64_t kMaxPixels = 2560 * 1600;  // larger pictures are refused, not buffered
constexpr int kIoBuffer = 32 * 1024;
constexpr long kVideoBuffers = 11;  // the renderer's queue plus those in hand
constexpr long kAudioBuffers = 12;

// Converts a timestamp in units of `tb` to 100 ns units: 45000 at 1/90000 becomes 5,000,000, half
// a second.
REFERENCE_TIME ToRef(const ffmpeg::Functions& av, int64_t ts, AVRational tb) {
  return av.av_rescale_q(ts, tb, AVRational{1, 10000000});
}

}  // namespace

// Everything that belongs to one open stream. FFmpeg keeps a pointer to this object for its I/O
// callbacks, so it must stay at one address; moving the unique_ptr that owns it is fine.
struct CStreamDecoder::Media {
  explicit Media(const ffmpeg::Functions& functions) : av(functions) {}
  const ffmpeg::Functions& av;
  IAsyncReader* reader = nullptr;
  // Next byte to read; Read and Seek keep it within 0..total.
  LONGLONG position = 0;
  LONGLONG total = 0;
  AVIOContext* avio = nullptr;
  AVFormatContext* fmt = nullptr;
  int videoIndex = -1;
  int audioIndex = -1;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  REFERENCE_TIME base = 0;  // the container's start time
  int width = 0, height = 0;
  REFERENCE_TIME frameDuration = 0;
  // Start time for a picture that has no timestamp: the end of the one before.
  REFERENCE_TIME nextVideo = 0;
  int rate = 0, channels = 0;
  // Interleaved 16-bit output not yet delivered; pcmStart is the time of its first byte.
  std::vector<uint8_t> pcm;
  std::vector<uint8_t> convert;
  REFERENCE_TIME pcmStart = 0;
  // False after opening or seeking, which makes the next audio frame set pcmStart afresh.
  bool pcmTimed = false;
  // What the resampler was set up for; a damaged or changing stream can hand
  // over frames of another layout, format or rate, which it must not read.
  AVChannelLayout swrLayout{};
  int swrFormat = -1;
  int swrRate = 0;

  // Also runs on a half-built Media, since these FFmpeg calls accept null. The container closes
  // before its I/O context, and the reader goes last because the callbacks use it. The I/O buffer
  // is freed through avio->buffer because FFmpeg may have replaced the one it was given.
  ~Media() {
    av.sws_freeContext(sws);
    av.swr_free(&swr);
    av.av_channel_layout_uninit(&swrLayout);
    av.avcodec_free_context(&video);
    av.avcodec_free_context(&audio);
    av.av_packet_free(&packet);
    av.av_frame_free(&frame);
    av.avformat_close_input(&fmt);
    if (avio) av.av_freep(&avio->buffer);
    av.avio_context_free(&avio);
    SafeRelease(reader);
  }

  // Sets the resampler up to turn (layout, format, rate) into 16-bit samples
  // at `rate`/`channels`; false (and no resampler) when it cannot.
  bool ConfigureResampler(const AVChannelLayout& layout, int format, int inRate) {
    // The old setup goes first, so that after any failure below ResamplerFits says no and the next
    // frame tries again.
    av.swr_free(&swr);
    av.av_channel_layout_uninit(&swrLayout);
    swrFormat = -1;
    swrRate = 0;
    if (layout.nb_channels <= 0 || inRate <= 0 || inRate > 384000 || format < 0 ||
        av.av_channel_layout_check(&layout) == 0)
      return false;
    AVChannelLayout out{};
    av.av_channel_layout_default(&out, channels);
    // The layout is copied only once the resampler is initialised; a failure at any of the three
    // steps undoes them all.
    if (av.swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, rate, const_cast<AVChannelLayout*>(&layout),
                               static_cast<AVSampleFormat>(format), inRate, 0, nullptr) < 0 ||
        av.swr_init(swr) < 0 || av.av_channel_layout_copy(&swrLayout, &layout) < 0) {
      av.swr_free(&swr);
      av.av_channel_layout_uninit(&swrLayout);
      return false;
    }
    swrFormat = format;
    swrRate = inRate;
    return true;
  }

  bool ResamplerFits(const AVFrame& f) const {
    // The null test comes first: without a resampler no frame fits.
    return swr && f.format == swrFormat && f.sample_rate == swrRate &&
           av.av_channel_layout_compare(&f.ch_layout, &swrLayout) == 0;
  }

  // FFmpeg's read callback. The last read is cut to what is left: with total 100000 and position
  // 98304, a request for 32768 bytes reads 1696. A SyncRead that returns anything but S_OK, a
  // short read included, becomes an I/O error and leaves the position alone.
  static int Read(void* opaque, uint8_t* buffer, int size) {
    auto* m = static_cast<Media*>(opaque);
    if (m->position >= m->total) return AVERROR_EOF;
    const LONG n = static_cast<LONG>(std::min<LONGLONG>(size, m->total - m->position));
    if (m->reader->SyncRead(m->position, n, buffer) != S_OK) return AVERROR(EIO);
    m->position += n;
    return n;
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* m = static_cast<Media*>(opaque);
    // FFmpeg asks for the size this way; the position must not move.
    if (whence & AVSEEK_SIZE) return m->total;
    whence &= ~AVSEEK_FORCE;
    int64_t to = offset;
    if (whence == SEEK_CUR) to = m->position + offset;
    if (whence == SEEK_END) to = m->total + offset;
    // Seeking exactly to the end is allowed; the next Read then reports end of file.
    if (to < 0 || to > m->total) return AVERROR(EINVAL);
    m->position = to;
    return to;
  }
};

// The pull-model input: accepts any stream and opens it on connection.
class CStreamDecoder::InputPin : public CBasePin {
 public:
  InputPin(CStreamDecoder* filter, CCritSec* lock, HRESULT* phr)
      : CBasePin("Decoder input", filter, lock, phr, u"Input", PINDIR_INPUT), decoder_(filter) {}
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return mt->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The reference from QueryInterface passes to OpenStream, which gives it up on failure or keeps
  // it in the Media, so it is not released here.
  HRESULT CompleteConnect(IPin* connector) override {
    void* reader = nullptr;
    HRESULT hr = connector->QueryInterface(IID_IAsyncReader, &reader);
    if (FAILED(hr)) return VFW_E_NO_TRANSPORT;
    return decoder_->OpenStream(static_cast<IAsyncReader*>(reader));
  }
  // Joins the worker and drops the Media, and with it the reference to the upstream reader.
  HRESULT BreakConnect() override {
    decoder_->CloseStream();
    return S_OK;
  }

 private:
  CStreamDecoder* decoder_;
};

// One decoded stream, offered in one media type, delivered through the
// downstream pin's IMemInputPin with an allocator of its own.
class CStreamDecoder::OutputPin : public CBasePin {
 public:
  OutputPin(CStreamDecoder* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name, const CMediaType& offered,
            long buffers, long bufferSize)
      : CBasePin("Decoder output", filter, lock, phr, name, PINDIR_OUTPUT),
        offered_(offered),
        buffers_(buffers),
        bufferSize_(bufferSize) {}
  ~OutputPin() override { Drop(); }

  HRESULT CheckMediaType(const CMediaType* mt) override {
    return mt->majortype == offered_.majortype && mt->subtype == offered_.subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Only position 0 holds a type; the end of the list is a success code, not an error.
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (!mt) return E_POINTER;
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = offered_;
    return S_OK;
  }
  HRESULT CompleteConnect(IPin* receivePin) override {
    void* input = nullptr;
    if (FAILED(receivePin->QueryInterface(IID_IMemInputPin, &input))) return VFW_E_NO_TRANSPORT;
    input_ = static_cast<IMemInputPin*>(input);
    HRESULT hr = S_OK;
    auto* allocator = new (std::nothrow) CMemAllocator("Decoder allocator", nullptr, &hr);
    if (!allocator) return E_OUTOFMEMORY;
    allocator_ = allocator;
    // The pin's own reference, given back by Drop.
    allocator_->AddRef();
    // Buffer count, bytes per buffer, 16-byte alignment and no prefix.
    ALLOCATOR_PROPERTIES want{buffers_, bufferSize_, 16, 0}, got{};
    return allocator_->SetProperties(&want, &got);
  }
  HRESULT BreakConnect() override {
    Drop();
    return S_OK;
  }
  // GetBuffer hands out samples only while the allocator is committed. An unconnected pin has no
  // allocator and succeeds without doing anything.
  HRESULT Active() override { return allocator_ ? allocator_->Commit() : S_OK; }
  HRESULT Inactive() override { return allocator_ ? allocator_->Decommit() : S_OK; }

  IMemAllocator* allocator() const { return allocator_; }
  HRESULT Deliver(IMediaSample* sample) { return input_ ? input_->Receive(sample) : VFW_E_NOT_CONNECTED; }
  void DeliverEndOfStream() {
    if (IPin* peer = GetConnected()) peer->EndOfStream();
  }

 private:
  // Decommitting first makes a GetBuffer that is still waiting fail before the references go.
  void Drop() {
    if (allocator_) allocator_->Decommit();
    SafeRelease(allocator_);
    SafeRelease(input_);
  }
  CMediaType offered_;
  long buffers_;
  long bufferSize_;
  IMemInputPin* input_ = nullptr;
  IMemAllocator* allocator_ = nullptr;
};

// Only the input pin exists at first; output pins appear when OpenStream finds streams to decode.
CStreamDecoder::CStreamDecoder(HRESULT* phr) : CBaseFilter("Stream decoder", nullptr, &lock_, CLSID_StreamDecoder, phr) {
  HRESULT hr = S_OK;
  input_ = new (std::nothrow) InputPin(this, &lock_, &hr);
  if (!input_ && phr) *phr = E_OUTOFMEMORY;
}

// The worker uses the pins and the Media, so it is joined before either is destroyed.
CStreamDecoder::~CStreamDecoder() {
  StopThread();
  for (OutputPin* p : outputs_) delete p;
  delete input_;
  media_.reset();
}

int CStreamDecoder::GetPinCount() { return 1 + static_cast<int>(outputs_.size()); }

// Pin 0 is the input and pin n is outputs_[n - 1]. With both streams present, 1 is video and 2 is
// audio.
CBasePin* CStreamDecoder::GetPin(int n) {
  if (n == 0) return input_;
  if (n > 0 && n <= static_cast<int>(outputs_.size())) return outputs_[static_cast<size_t>(n - 1)];
  return nullptr;
}

HRESULT CStreamDecoder::OpenStream(IAsyncReader* reader) {
  // The first movie of the process loads FFmpeg; without it none plays.
  const ffmpeg::Functions* functions = ffmpeg::Get();
  // No Media owns the reader yet, so it is released by hand.
  if (!functions) {
    reader->Release();
    return VFW_E_UNSUPPORTED_STREAM;
  }
  const ffmpeg::Functions& av = *functions;
  // From here on an early return frees what was built so far through ~Media.
  auto m = std::make_unique<Media>(av);
  m->reader = reader;  // takes the reference
  LONGLONG available = 0;
  if (FAILED(reader->Length(&m->total, &available)) || m->total <= 0) return VFW_E_UNSUPPORTED_STREAM;
  auto* buffer = static_cast<uint8_t*>(av.av_malloc(kIoBuffer));
  if (!buffer) return E_OUTOFMEMORY;
  // Read-only: no write callback. The context takes over `buffer` only on success, so the failure
  // branch must free it.
  m->avio = av.avio_alloc_context(buffer, kIoBuffer, 0, m.get(), &Media::Read, nullptr, &Media::Seek);
  if (!m->avio) {
    av.av_free(buffer);
    return E_OUTOFMEMORY;
  }
  m->fmt = av.avformat_alloc_context();
  if (!m->fmt) return E_OUTOFMEMORY;
  m->fmt->pb = m->avio;
  // Keeps FFmpeg from closing the I/O context along with the container; ~Media frees it.
  m->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure FFmpeg frees the context and sets m->fmt to null, so ~Media does not close it
  // twice.
  if (av.avformat_open_input(&m->fmt, nullptr, nullptr, nullptr) < 0) return VFW_E_UNSUPPORTED_STREAM;
  if (av.avformat_find_stream_info(m->fmt, nullptr) < 0) return VFW_E_UNSUPPORTED_STREAM;
  // Some containers do not start at zero. A start_time of 1,400,000 microseconds gives a base of
  // 14,000,000, which is later subtracted from each timestamp.
  if (m->fmt->start_time != AV_NOPTS_VALUE) m->base = ToRef(av, m->fmt->start_time, AVRational{1, AV_TIME_BASE});

  // Opens a decoder for the best stream of a type. The index is written only on success, so after
  // a failure it stays -1 and matches no packet.
  auto open = [&](AVMediaType type, int* index) -> AVCodecContext* {
    const AVCodec* codec = nullptr;
    const int i = av.av_find_best_stream(m->fmt, type, -1, -1, &codec, 0);
    if (i < 0 || !codec) return nullptr;
    AVCodecContext* ctx = av.avcodec_alloc_context3(codec);
    if (!ctx) return nullptr;
    if (av.avcodec_parameters_to_context(ctx, m->fmt->streams[i]->codecpar) < 0) {
      av.avcodec_free_context(&ctx);
      return nullptr;
    }
    ctx->thread_count = 1;
    if (av.avcodec_open2(ctx, codec, nullptr) < 0) {
      av.avcodec_free_context(&ctx);
      return nullptr;
    }
    *index = i;
    return ctx;
  };
  m->video = open(AVMEDIA_TYPE_VIDEO, &m->videoIndex);
  // A picture size out of range drops only the video; the audio can still play. The limits also
  // keep width * height * 4 at or below 16,384,000, well inside an int.
  if (m->video && (m->video->width <= 0 || m->video->height <= 0 || m->video->width > kMaxSide ||
                   m->video->height > kMaxSide ||
                   static_cast<int64_t>(m->video->width) * m->video->height > kMaxPixels)) {
    av.avcodec_free_context(&m->video);
    m->videoIndex = -1;
  }
  m->audio = open(AVMEDIA_TYPE_AUDIO, &m->audioIndex);
  if (m->audio) {
    const int ch = m->audio->ch_layout.nb_channels;
    const int rate = m->audio->sample_rate;
    // The resampler mixes down to at most stereo: six channels become 2, one stays 1. Both
    // channels and rate must be set before ConfigureResampler, which reads them as its output
    // format.
    m->channels = ch >= 2 ? 2 : 1;
    m->rate = rate;
    if (ch <= 0 || rate <= 0 || rate > 384000 ||
        !m->ConfigureResampler(m->audio->ch_layout, m->audio->sample_fmt, rate)) {
      m->rate = 0;
      av.avcodec_free_context(&m->audio);
      m->audioIndex = -1;
    }
  }
  if (!m->video && !m->audio) return VFW_E_UNSUPPORTED_STREAM;
  m->packet = av.av_packet_alloc();
  m->frame = av.av_frame_alloc();
  if (!m->packet || !m->frame) return E_OUTOFMEMORY;

  HRESULT hr = S_OK;
  if (m->video) {
    m->width = m->video->width;
    m->height = m->video->height;
    AVRational rate = av.av_guess_frame_rate(m->fmt, m->fmt->streams[m->videoIndex], nullptr);
    // The duration is the inverse of the rate: 30000/1001 gives 333,667 units. An unknown rate
    // counts as 25 pictures a second, 400,000 units.
    m->frameDuration = rate.num > 0 && rate.den > 0 ? ToRef(av, 1, AVRational{rate.den, rate.num}) : UNITS / 25;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_RGB32);
    mt.SetFormatType(&FORMAT_VideoInfo);
    mt.SetSampleSize(static_cast<ULONG>(m->width) * m->height * 4);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih) return E_OUTOFMEMORY;
    vih->AvgTimePerFrame = m->frameDuration;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = m->width;
    vih->bmiHeader.biHeight = m->height;  // bottom-up
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 32;
    vih->bmiHeader.biCompression = BI_RGB;
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(m->width) * m->height * 4;
    // Each buffer holds exactly one picture, 1,228,800 bytes at 640 x 480.
    video_ = new OutputPin(this, &lock_, &hr, u"Video", mt, kVideoBuffers, m->width * m->height * 4);
    outputs_.push_back(video_);
  }
  if (m->audio) {
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (!wf) return E_OUTOFMEMORY;
    wf->wFormatTag = WAVE_FORMAT_PCM;
    wf->nChannels = static_cast<uint16_t>(m->channels);
    wf->nSamplesPerSec = static_cast<DWORD>(m->rate);
    wf->wBitsPerSample = 16;
    wf->nBlockAlign = static_cast<uint16_t>(m->channels * 2);
    wf->nAvgBytesPerSec = wf->nSamplesPerSec * wf->nBlockAlign;
    // One tenth of a second: 44100 Hz stereo gives 4410 * 2 * 2 = 17,640 bytes. DeliverAudio
    // computes the same size and copies that much into a buffer, so the two must change together.
    const long chunk = std::max(1, m->rate / 10) * m->channels * 2;
    audio_ = new OutputPin(this, &lock_, &hr, u"Audio", mt, kAudioBuffers, chunk);
    outputs_.push_back(audio_);
  }
  // Published last: while media_ is null, StartThread and SeekTo do nothing with the stream.
  media_ = std::move(m);
  return S_OK;
}

// The worker holds a plain reference to *media_, so it must be joined before the reset.
void CStreamDecoder::CloseStream() {
  StopThread();
  media_.reset();
}

// An unknown or negative duration is reported as 0.
REFERENCE_TIME CStreamDecoder::StreamDuration() {
  CAutoLock lock(&lock_);
  if (!media_ || media_->fmt->duration == AV_NOPTS_VALUE || media_->fmt->duration < 0) return 0;
  const ffmpeg::Functions& av = media_->av;
  return ToRef(av, media_->fmt->duration, AVRational{1, AV_TIME_BASE});
}

HRESULT CStreamDecoder::Pause() {
  CAutoLock lock(&lock_);
  // Read before the base class changes the state. Only leaving Stopped starts the worker; going
  // from running to paused leaves it as it is.
  const FILTER_STATE from = m_State;
  const HRESULT hr = CBaseFilter::Pause();
  if (SUCCEEDED(hr) && from == State_Stopped) StartThread();
  return hr;
}

HRESULT CStreamDecoder::Stop() {
  CAutoLock lock(&lock_);
  // The worker is joined with lock_ held, so code that runs on the worker must not take lock_.
  StopThread();
  return CBaseFilter::Stop();
}

// Moves the stream to `position`, counted from the start of the movie, and leaves the worker
// stopped; StartStreaming sets it going again.
HRESULT CStreamDecoder::SeekTo(REFERENCE_TIME position) {
  CAutoLock lock(&lock_);
  if (!media_) return E_UNEXPECTED;
  StopThread();
  Media& m = *media_;
  const ffmpeg::Functions& av = m.av;
  // Back to the container's own clock, so the base that the deliveries subtract is added here.
  const int64_t ts = av.av_rescale_q(position + m.base, AVRational{1, 10000000}, AVRational{1, AV_TIME_BASE});
  // BACKWARD lands on a point at or before the target, so decoding can begin before it. When a
  // rewind to 0 cannot be done by time, the file is read again from its first byte.
  if (av.av_seek_frame(m.fmt, -1, ts, AVSEEK_FLAG_BACKWARD) < 0 && position == 0)
    av.av_seek_frame(m.fmt, -1, 0, AVSEEK_FLAG_BYTE);
  // Drops pictures and sound held from the old position. A decoder drained at the end of the
  // stream also takes packets again only after this.
  if (m.video) av.avcodec_flush_buffers(m.video);
  if (m.audio) av.avcodec_flush_buffers(m.audio);
  m.pcm.clear();
  m.pcmTimed = false;
  m.nextVideo = 0;
  // Deliveries subtract this, so samples at the target start at time 0. Starting from a key frame
  // one second before it, the first picture is stamped -10,000,000.
  segmentStart_ = position;
  return S_OK;
}

void CStreamDecoder::StartStreaming() {
  CAutoLock lock(&lock_);
  if (m_State == State_Stopped || !media_) return;
  // StopThread decommitted these allocators; without a new commit the worker's first GetBuffer
  // would fail and end it.
  for (OutputPin* p : outputs_)
    if (p->IsConnected()) p->Active();
  StartThread();
}

void CStreamDecoder::StartThread() {
  // A worker that ran to the end of the stream is still joinable, so a new one starts only after
  // StopThread has joined it.
  if (thread_.joinable() || !media_) return;
  stop_ = false;
  thread_ = std::thread([this] { ThreadMain(); });
}

// Must not be called on the worker itself, which cannot join itself. The flag is set before the
// pins are decommitted, so a worker woken from GetBuffer already sees it.
void CStreamDecoder::StopThread() {
  if (!thread_.joinable()) return;
  stop_ = true;
  for (OutputPin* p : outputs_) p->Inactive();  // wakes a wait for a buffer
  thread_.join();
}

// Converts the decoded frame in m.frame and sends it on. False tells the worker to end; a skipped
// picture returns true.
bool CStreamDecoder::DeliverVideo() {
  Media& m = *media_;
  const ffmpeg::Functions& av = m.av;
  AVFrame* f = m.frame;
  // The buffers and the offered type fit only the size found at opening, so a frame of another
  // size is skipped.
  if (!video_->IsConnected() || f->width != m.width || f->height != m.height) return true;
  REFERENCE_TIME start = m.nextVideo;
  // With a frame at 120,000,000, a base of 14,000,000 and a seek to 100,000,000, the picture
  // starts at 6,000,000, or 0.6 s.
  if (f->best_effort_timestamp != AV_NOPTS_VALUE)
    start = ToRef(av, f->best_effort_timestamp, m.fmt->streams[m.videoIndex]->time_base) - m.base - segmentStart_;
  m.nextVideo = start + m.frameDuration;
  IMediaSample* sample = nullptr;
  // Waits while all buffers are in use downstream, which keeps decoding from running far ahead. It
  // fails once the allocator is decommitted.
  if (video_->allocator()->GetBuffer(&sample, nullptr, nullptr, 0) != S_OK) return false;
  uint8_t* data = nullptr;
  sample->GetPointer(&data);
  const int pitch = m.width * 4;
  // Reuses the converter while the parameters stay the same and replaces it when the frame's pixel
  // format changes.
  m.sws = av.sws_getCachedContext(m.sws, m.width, m.height, static_cast<AVPixelFormat>(f->format), m.width, m.height,
                                  AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (m.sws) {
    // Starts at the last row and steps backwards, so the top line of the picture ends up last in
    // memory. For 640 x 480 the pitch is 2560 and the first row written is at byte 1,226,240.
    uint8_t* dst[4] = {data + static_cast<size_t>(m.height - 1) * pitch, nullptr, nullptr, nullptr};
    int dstStride[4] = {-pitch, 0, 0, 0};  // bottom-up rows
    av.sws_scale(m.sws, f->data, f->linesize, 0, m.height, dst, dstStride);
    REFERENCE_TIME stop = m.nextVideo;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(pitch * m.height);
    video_->Deliver(sample);
  }
  sample->Release();
  return !stop_;
}

// Cuts m.pcm into pieces of a tenth of a second. Of 25,000 bytes at 44100 Hz stereo, 17,640 go out
// and 7,360 wait for more sound, or go out as a short sample when `flush` is set. False means the
// worker should end.
bool CStreamDecoder::DeliverAudio(bool flush) {
  Media& m = *media_;
  const size_t frameBytes = static_cast<size_t>(m.channels) * 2;
  // The minimum of one sample keeps the chunk above zero; with a zero chunk the loop would never
  // finish.
  const size_t chunk = static_cast<size_t>(std::max(1, m.rate / 10)) * frameBytes;
  while (m.pcm.size() >= chunk || (flush && !m.pcm.empty())) {
    const size_t n = std::min(chunk, m.pcm.size());
    IMediaSample* sample = nullptr;
    if (audio_->allocator()->GetBuffer(&sample, nullptr, nullptr, 0) != S_OK) return false;
    uint8_t* data = nullptr;
    sample->GetPointer(&data);
    std::memcpy(data, m.pcm.data(), n);
    REFERENCE_TIME start = m.pcmStart;
    // Multiplies before dividing to keep precision: 4410 samples at 44100 Hz last exactly
    // 1,000,000 units.
    REFERENCE_TIME stop = start + static_cast<REFERENCE_TIME>(n / frameBytes) * UNITS / m.rate;
    // The next piece begins where this one stops, so the times within buffered sound have no gaps.
    m.pcmStart = stop;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(static_cast<long>(n));
    audio_->Deliver(sample);
    sample->Release();
    m.pcm.erase(m.pcm.begin(), m.pcm.begin() + static_cast<std::ptrdiff_t>(n));
    if (stop_) return false;
  }
  return true;
}

// Feeds one packet to its decoder and delivers each frame that comes out. A null packet drains the
// decoder at the end of the stream. False means stop reading.
bool CStreamDecoder::DecodePacket(int stream, const void* packet) {
  Media& m = *media_;
  const ffmpeg::Functions& av = m.av;
  AVCodecContext* ctx = stream == m.videoIndex ? m.video : m.audio;
  // A packet the decoder rejects is skipped and reading goes on. When draining, the frames are
  // collected whatever this call returned.
  if (av.avcodec_send_packet(ctx, static_cast<const AVPacket*>(packet)) < 0 && packet) return !stop_;
  // One packet can yield no frame or several; taking them all leaves the decoder ready for the
  // next packet.
  while (!stop_ && av.avcodec_receive_frame(ctx, m.frame) == 0) {
    bool ok = true;
    if (ctx == m.video) {
      ok = DeliverVideo();
    } else if (audio_->IsConnected() && m.frame->nb_samples > 0) {
      // Takes a new time only when nothing is buffered. Leftover bytes come before this frame, so
      // pcmStart must go on describing them.
      if (!m.pcmTimed || m.pcm.empty()) {
        if (m.frame->best_effort_timestamp != AV_NOPTS_VALUE)
          m.pcmStart = ToRef(av, m.frame->best_effort_timestamp, m.fmt->streams[m.audioIndex]->time_base) - m.base -
                       segmentStart_;
        m.pcmTimed = true;
      }
      // A frame the resampler was not set up for is converted after setting
      // it up again, or dropped when that fails.
      if (!m.ResamplerFits(*m.frame) &&
          !m.ConfigureResampler(m.frame->ch_layout, m.frame->format, m.frame->sample_rate)) {
        av.av_frame_unref(m.frame);
        continue;
      }
      // An upper bound that includes samples the resampler still holds; the convert call may
      // return fewer.
      const int outSamples = av.swr_get_out_samples(m.swr, m.frame->nb_samples);
      if (outSamples > 0) {
        m.convert.resize(static_cast<size_t>(outSamples) * m.channels * 2);
        uint8_t* out[1] = {m.convert.data()};
        const int got = av.swr_convert(m.swr, out, outSamples, const_cast<const uint8_t**>(m.frame->extended_data),
                                       m.frame->nb_samples);
        // `got` counts samples per channel, so the byte count is got * channels * 2.
        if (got > 0) m.pcm.insert(m.pcm.end(), m.convert.begin(), m.convert.begin() + got * m.channels * 2);
      }
      ok = DeliverAudio(false);
    }
    av.av_frame_unref(m.frame);
    if (!ok) return false;
  }
  return !stop_;
}

// The worker: reads packets until the input ends, drains both decoders, sends the remaining sound
// and then signals the end on the output pins.
void CStreamDecoder::ThreadMain() {
  Media& m = *media_;
  const ffmpeg::Functions& av = m.av;
  bool ended = true;
  while (!stop_) {
    // A read error is handled like the end of the file: what was decoded so far still goes out.
    if (av.av_read_frame(m.fmt, m.packet) < 0) break;
    const int index = m.packet->stream_index;
    bool ok = true;
    // Packets of other streams, such as subtitles, or of a stream that was not opened are dropped.
    if ((index == m.videoIndex && m.video) || (index == m.audioIndex && m.audio)) ok = DecodePacket(index, m.packet);
    av.av_packet_unref(m.packet);
    if (!ok) {
      // A delivery failed, so no end of stream may follow.
      ended = false;
      break;
    }
  }
  if (stop_ || !ended) return;
  if (m.video) DecodePacket(m.videoIndex, nullptr);
  if (m.audio) {
    DecodePacket(m.audioIndex, nullptr);
    // Sends the last piece, shorter than a tenth of a second.
    if (!stop_) DeliverAudio(true);
  }
  // A stop for a seek must not look like the end of the movie downstream.
  if (stop_) return;
  for (OutputPin* p : outputs_) p->DeliverEndOfStream();
}

}  // namespace dshow
