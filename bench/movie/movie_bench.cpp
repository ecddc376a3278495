// The cost of one 960 x 544 movie frame on its way to the screen: libavcodec
// decoding, libswscale's conversion to bottom-up RGB32, the renderer's copy
// into the frame buffer and the player's copy into the sprite canvas.  The
// counter "of_60Hz_frame" is the time per frame as a fraction of 1/60 s;
// BM_DecodeOnly is the peer: libavcodec decoding alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "dshow/dshow.h"
#include "dshow/video_frame.h"
#include "framework/movie/movie.h"
#include "tools/movie/clip_builder.h"

namespace {

constexpr int kWidth = 960, kHeight = 544;

// Builds the clip for a container on first use and keeps it for the life of the process, so
// encoding stays outside the timed loops. The container's value is the index, and an empty string
// marks a clip not yet built. The returned reference stays valid, which MemoryDecoder relies on.
const std::string& ClipBytes(qdtools::ClipContainer container) {
  static std::string clips[3];
  std::string& bytes = clips[static_cast<int>(container)];
  if (bytes.empty()) {
    qdtools::ClipShape shape;
    shape.container = container;
    shape.width = kWidth;
    shape.height = kHeight;
    shape.frames = 48;
    shape.audio = false;
    qdtools::BuildClip(shape, &bytes, nullptr);
  }
  return bytes;
}

// Decodes a clip held in memory, frame after frame, over and over.
class MemoryDecoder {
 public:
  explicit MemoryDecoder(const std::string& bytes) : bytes_(bytes) {
    // The buffer must come from av_malloc, because libavformat may free it and put another in its
    // place. For the same reason the destructor frees io_->buffer and not this pointer.
    auto* buffer = static_cast<uint8_t*>(av_malloc(32768));
    io_ = avio_alloc_context(buffer, 32768, 0, this, &Read, nullptr, &Seek);
    fmt_ = avformat_alloc_context();
    // Set before the open call, so that libavformat reads through Read and Seek; that is why the
    // open call can take a null file name.
    fmt_->pb = io_;
    avformat_open_input(&fmt_, nullptr, nullptr, nullptr);
    avformat_find_stream_info(fmt_, nullptr);
    const AVCodec* codec = nullptr;
    index_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    ctx_ = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx_, fmt_->streams[index_]->codecpar);
    // One thread, so that the figure is the decoding work itself and not how well it spreads over
    // cores.
    ctx_->thread_count = 1;
    avcodec_open2(ctx_, codec, nullptr);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
  }
  ~MemoryDecoder() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&ctx_);
    avformat_close_input(&fmt_);
    // Closing the input leaves a caller's own I/O context alone, so the buffer and then the
    // context are freed here, after the last code that could read through them.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  // The next decoded frame (the clip starts again at its end).
  const AVFrame* Next() {
    // Asks the decoder for a frame first and feeds it a packet only when it has none ready, since
    // one packet need not yield exactly one frame. The frame returned is reused, so it is valid
    // only until the next call.
    for (;;) {
      av_frame_unref(frame_);
      if (avcodec_receive_frame(ctx_, frame_) == 0) return frame_;
      if (av_read_frame(fmt_, packet_) < 0) {
        av_seek_frame(fmt_, index_, 0, AVSEEK_FLAG_BACKWARD);
        // After the jump back the decoder must drop its reference frames, or the first pictures
        // would be predicted from the end of the clip.
        avcodec_flush_buffers(ctx_);
        continue;
      }
      if (packet_->stream_index == index_) avcodec_send_packet(ctx_, packet_);
      av_packet_unref(packet_);
    }
  }

 private:
  static int Read(void* opaque, uint8_t* buf, int size) {
    auto* d = static_cast<MemoryDecoder*>(opaque);
    const int64_t left = static_cast<int64_t>(d->bytes_.size()) - d->position_;
    // libavformat expects the end of the data as AVERROR_EOF, not as a count of 0.
    if (left <= 0) return AVERROR_EOF;
    const int n = static_cast<int>(std::min<int64_t>(size, left));
    std::memcpy(buf, d->bytes_.data() + d->position_, static_cast<size_t>(n));
    d->position_ += n;
    return n;
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* d = static_cast<MemoryDecoder*>(opaque);
    // A query for the total size, which must not move the position.
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(d->bytes_.size());
    // AVSEEK_FORCE may be combined with the origin as an extra bit, so it is masked off before
    // each comparison.
    d->position_ = (whence & ~AVSEEK_FORCE) == SEEK_CUR ? d->position_ + offset
                   : (whence & ~AVSEEK_FORCE) == SEEK_END ? static_cast<int64_t>(d->bytes_.size()) + offset
                                                           : offset;
    return d->position_;
  }

  // Held by reference, so the string must outlive the decoder.
  const std::string& bytes_;
  int64_t position_ = 0;
  AVIOContext* io_ = nullptr;
  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* ctx_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int index_ = -1;
};

// Must run after the timed loop, when the iteration count is final. The rate is (iterations / 60)
// / seconds, and inverting it gives 60 * seconds / iterations: at 4 ms a frame the counter reads
// 0.24.
void SetFrameCounter(benchmark::State& state) {
  state.counters["of_60Hz_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate |
                                                                             benchmark::Counter::kInvert);
}

void BM_DecodeOnly(benchmark::State& state) {
  MemoryDecoder decoder(ClipBytes(static_cast<qdtools::ClipContainer>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(decoder.Next());
  SetFrameCounter(state);
}

// A sample of the decoder's output size, as the renderer receives it.
class FrameSample : public CMediaSample {
 public:
  explicit FrameSample(std::vector<uint8_t>& bytes)
      : CMediaSample(nullptr, bytes.data(), static_cast<long>(bytes.size())) {
    SetActualDataLength(static_cast<long>(bytes.size()));
  }
};

void BM_DecodeConvertCopy(benchmark::State& state) {
  MemoryDecoder decoder(ClipBytes(static_cast<qdtools::ClipContainer>(state.range(0))));
  const int pitch = kWidth * 4;
  std::vector<uint8_t> sampleBytes(static_cast<size_t>(pitch) * kHeight);
  FrameSample sample(sampleBytes);
  std::vector<uint32_t> frameBuffer(static_cast<size_t>(kWidth) * kHeight);
  std::vector<uint8_t> canvas(static_cast<size_t>(kWidth) * kHeight * 4);
  SwsContext* sws = nullptr;
  const dshow::Rgb32Picture picture{kWidth, kHeight, pitch};
  for (auto _ : state) {
    const AVFrame* f = decoder.Next();
    // Returns the same context while sizes and formats stay the same, so set-up is paid once. The
    // result must be stored back, because a change frees the old context.
    sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), kWidth, kHeight,
                               AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // Starts at the last row, byte 543 * 3840 = 2085120, and steps backwards with the negative
    // stride, so the top line of the picture ends up last in memory.
    uint8_t* dst[4] = {sampleBytes.data() + static_cast<size_t>(kHeight - 1) * pitch};
    int dstStride[4] = {-pitch};
    sws_scale(sws, f->data, f->linesize, 0, kHeight, dst, dstStride);
    dshow::CopyBottomUpFrame(&sample, picture, frameBuffer.data(), kWidth, kHeight);
    CopyMovieFrame(frameBuffer.data(), kWidth, kHeight, canvas.data(), kWidth * 4, false);
    benchmark::DoNotOptimize(canvas.data());
  }
  sws_freeContext(sws);
  SetFrameCounter(state);
}

}  // namespace

// 0: MPEG-1 system stream (qd2's movies), 1: AVI with MPEG-4 video (qd1's).
BENCHMARK(BM_DecodeOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeConvertCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
