/*
 * Draws numbered test frames and a sine tone, encodes them with FFmpeg and muxes the result into a
 * string in memory. BuildClip drives this: it sets up the muxer, then the encoders, writes the
 * header, feeds pictures and sound in step, flushes the encoders and writes the trailer, an order
 * FFmpeg depends on. Encoder holds the FFmpeg objects of one run, and its Drain passes finished
 * packets to the muxer, whose bytes land in MemoryFile. The block geometry is shared with the
 * header's frame number reader, so both must change together.
 */
#include "tools/movie/clip_builder.h"

#include <cmath>
#include <cstring>

#include "dshow/ffmpeg_library.h"

namespace qdtools {

ClipRgb ClipCornerColour(int corner) {
  static const ClipRgb kCorners[4] = {{220, 30, 30}, {30, 200, 40}, {40, 50, 220}, {230, 210, 40}};
  return kCorners[corner & 3];
}

ClipRgb ClipGroundColour() { return {110, 110, 110}; }

// An eighth of the shorter side, rounded down to a multiple of 16 once it reaches 32: 640x360
// gives 45, then 32. Smaller values stay unrounded but never drop below 2.
int ClipBlockSize(const ClipShape& shape) {
  const int side = std::min(shape.width, shape.height) / 8;
  return side >= 32 ? side / 16 * 16 : std::max(2, side);
}

// Any negative numberTop selects the middle: for 640x360 that is 180 - 16 = 164.
int ClipNumberTop(const ClipShape& shape) {
  return shape.numberTop >= 0 ? shape.numberTop : shape.height / 2 - ClipBlockSize(shape) / 2;
}

// Only the low 8 bits of index are drawn, so frame 256 looks like frame 0. Index 5 turns squares 0
// and 2 white.
std::vector<uint8_t> ClipFramePicture(const ClipShape& shape, int index) {
  const int w = shape.width, h = shape.height, block = ClipBlockSize(shape);
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  // Clips the rectangle to the picture, so a number row placed partly or wholly outside it writes
  // nothing out of bounds.
  auto fill = [&](int x0, int y0, int bw, int bh, ClipRgb c) {
    for (int y = std::max(0, y0); y < std::min(h, y0 + bh); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x0 + bw); ++x) {
        uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
      }
  };
  fill(0, 0, w, h, ClipGroundColour());
  fill(0, 0, block, block, ClipCornerColour(0));
  fill(w - block, 0, block, block, ClipCornerColour(1));
  fill(0, h - block, block, block, ClipCornerColour(2));
  fill(w - block, h - block, block, block, ClipCornerColour(3));
  // Centres the eight squares: at 640x360 they start at 320 - 128 = 192. They are drawn last and
  // so cover a corner block they overlap. ClipReadFrameNumber computes the same x0.
  const int x0 = w / 2 - 4 * block;
  for (int bit = 0; bit < 8; ++bit) {
    const uint8_t v = (index >> bit) & 1 ? 255 : 0;
    fill(x0 + bit * block, ClipNumberTop(shape), block, block, ClipRgb{v, v, v});
  }
  return rgb;
}

namespace {

// A growable in-memory file that muxers may seek in.
struct MemoryFile {
  std::string bytes;
  int64_t position = 0;

  // Overwrites at the current position and grows the string only when the write passes its end.
  // After a seek beyond the end, resize fills the gap with zero bytes.
  static int Write(void* opaque, uint8_t* buf, int size) {
    auto* f = static_cast<MemoryFile*>(opaque);
    const size_t end = static_cast<size_t>(f->position) + static_cast<size_t>(size);
    if (end > f->bytes.size()) f->bytes.resize(end);
    std::memcpy(&f->bytes[static_cast<size_t>(f->position)], buf, static_cast<size_t>(size));
    f->position = static_cast<int64_t>(end);
    return size;
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(opaque);
    // A size query, not a move: it answers with the length and leaves the position alone.
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(f->bytes.size());
    whence &= ~AVSEEK_FORCE;
    int64_t to = offset;
    if (whence == SEEK_CUR) to += f->position;
    if (whence == SEEK_END) to += static_cast<int64_t>(f->bytes.size());
    if (to < 0) return AVERROR(EINVAL);
    f->position = to;
    return to;
  }
};

// Pointers start null so that the destructor can run after a setup that stopped halfway.
struct Encoder {
  explicit Encoder(const ffmpeg::Functions& functions) : av(functions) {}
  const ffmpeg::Functions& av;
  AVFormatContext* fmt = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* vs = nullptr;
  AVStream* as = nullptr;
  SwsContext* sws = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  MemoryFile file;

  // The streams are not freed here because they belong to fmt. The I/O buffer is freed through
  // io->buffer, since FFmpeg may have replaced the one first allocated, and before its context,
  // which does not free it.
  ~Encoder() {
    av.sws_freeContext(sws);
    av.av_frame_free(&frame);
    av.av_packet_free(&packet);
    av.avcodec_free_context(&video);
    av.avcodec_free_context(&audio);
    av.avformat_free_context(fmt);
    if (io) av.av_freep(&io->buffer);
    av.avio_context_free(&io);
  }

  // Call after each send and after a flush. Receiving normally stops with EAGAIN, when the encoder
  // wants more input, or with end of file after a flush.
  bool Drain(AVCodecContext* ctx, AVStream* st, std::string* error) {
    while (av.avcodec_receive_packet(ctx, packet) == 0) {
      // The muxer may choose its own time base when the header is written. From 1/25 to 1/90000,
      // for example, a timestamp of 1 becomes 3600.
      av.av_packet_rescale_ts(packet, ctx->time_base, st->time_base);
      packet->stream_index = st->index;
      if (av.av_interleaved_write_frame(fmt, packet) < 0) {
        *error = "cannot write a packet";
        return false;
      }
    }
    return true;
  }
};

// Needs e.fmt to be set already, because the muxer decides on global headers. setUp is a plain
// function pointer, so the lambdas passed to it cannot capture and get the shape as an argument.
// Returns null with error set on failure.
AVCodecContext* OpenEncoder(AVCodecID id, Encoder& e, std::string* error,
                            void (*setUp)(AVCodecContext*, const ClipShape&, const ffmpeg::Functions&),
                            const ClipShape& shape) {
  const ffmpeg::Functions& av = e.av;
  const AVCodec* codec = av.avcodec_find_encoder(id);
  if (!codec) {
    *error = std::string("no encoder ") + av.avcodec_get_name(id);
    return nullptr;
  }
  AVCodecContext* ctx = av.avcodec_alloc_context3(codec);
  setUp(ctx, shape, av);
  ctx->thread_count = 1;
  // Has to be set before the encoder opens, which is when it produces the header data that such
  // containers store apart from the packets.
  if (e.fmt->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (av.avcodec_open2(ctx, codec, nullptr) < 0) {
    *error = std::string("cannot open encoder ") + av.avcodec_get_name(id);
    av.avcodec_free_context(&ctx);
  }
  return ctx;
}

}  // namespace

// Changes out only on success; error may be null.
bool BuildClip(const ClipShape& shape, std::string* out, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  if (shape.width <= 0 || shape.height <= 0 || shape.frames <= 0 || shape.fps <= 0) {
    *error = "bad clip size";
    return false;
  }
  const ffmpeg::Functions* functions = ffmpeg::Get();
  if (!functions) {
    *error = "FFmpeg: " + ffmpeg::LoadError();
    return false;
  }
  const ffmpeg::Functions& av = *functions;
  Encoder e(av);
  const bool mpeg = shape.container == ClipContainer::kMpeg1System;
  if (av.avformat_alloc_output_context2(&e.fmt, nullptr, mpeg ? "mpeg" : "avi", nullptr) < 0 || !e.fmt) {
    *error = "no muxer";
    return false;
  }
  // FFmpeg may free or reallocate this buffer, so it has to come from its own allocator. The
  // context keeps a pointer to e.file, so e must stay in place while it is in use.
  auto* buffer = static_cast<uint8_t*>(av.av_malloc(65536));
  e.io = av.avio_alloc_context(buffer, 65536, 1, &e.file, nullptr, &MemoryFile::Write, &MemoryFile::Seek);
  e.fmt->pb = e.io;
  e.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;

  const AVCodecID videoId = mpeg ? AV_CODEC_ID_MPEG1VIDEO
                                 : shape.container == ClipContainer::kAviMpeg4 ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_RAWVIDEO;
  e.video = OpenEncoder(
      videoId, e, error,
      [](AVCodecContext* c, const ClipShape& s, const ffmpeg::Functions&) {
        c->width = s.width;
        c->height = s.height;
        // One tick is one frame, which lets the loop below use the frame index as the timestamp.
        c->time_base = AVRational{1, s.fps};
        c->framerate = AVRational{s.fps, 1};
        c->pix_fmt = c->codec_id == AV_CODEC_ID_RAWVIDEO ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_YUV420P;
        c->gop_size = 12;
        // Without B-frames, packets leave the encoder in display order.
        c->max_b_frames = 0;
        // Six bits a pixel each second, whatever the frame rate: 640x360 gives 1,382,400 bits per
        // second.
        c->bit_rate = static_cast<int64_t>(s.width) * s.height * 6;
        c->qmax = 8;
      },
      shape);
  if (!e.video) return false;
  e.vs = av.avformat_new_stream(e.fmt, nullptr);
  av.avcodec_parameters_from_context(e.vs->codecpar, e.video);
  e.vs->time_base = e.video->time_base;

  if (shape.audio) {
    e.audio = OpenEncoder(
        mpeg ? AV_CODEC_ID_MP2 : AV_CODEC_ID_PCM_S16LE, e, error,
        [](AVCodecContext* c, const ClipShape& s, const ffmpeg::Functions& av) {
          c->sample_rate = s.sampleRate;
          c->sample_fmt = AV_SAMPLE_FMT_S16;
          av.av_channel_layout_default(&c->ch_layout, s.channels == 1 ? 1 : 2);
          // One tick is one sample, so audioDone serves directly as the timestamp.
          c->time_base = AVRational{1, s.sampleRate};
          c->bit_rate = 128000;
        },
        shape);
    if (!e.audio) return false;
    e.as = av.avformat_new_stream(e.fmt, nullptr);
    av.avcodec_parameters_from_context(e.as->codecpar, e.audio);
    e.as->time_base = e.audio->time_base;
  }
  // Both streams must exist with their parameters filled in before this call.
  if (av.avformat_write_header(e.fmt, nullptr) < 0) {
    *error = "cannot write the header";
    return false;
  }
  e.frame = av.av_frame_alloc();
  e.packet = av.av_packet_alloc();

  // Video frames.
  e.sws = av.sws_getContext(shape.width, shape.height, AV_PIX_FMT_RGB24, shape.width, shape.height, e.video->pix_fmt,
                            SWS_BILINEAR, nullptr, nullptr, nullptr);
  int64_t audioDone = 0;
  // The default shape gives 25 * 44100 / 25 = 44100 samples. Encoders that report no fixed frame
  // size, such as PCM, are fed 1024 at a time.
  const int64_t audioTotal = static_cast<int64_t>(shape.frames) * shape.sampleRate / shape.fps;
  const int audioChunk = e.audio && e.audio->frame_size > 0 ? e.audio->frame_size : 1024;
  for (int i = 0; i < shape.frames; ++i) {
    std::vector<uint8_t> rgb = ClipFramePicture(shape, i);
    AVFrame* f = e.frame;
    // The one frame serves pictures and sound in turn. Unreferencing drops its buffer and resets
    // its fields, so format, size and a new buffer must be set each time.
    av.av_frame_unref(f);
    f->format = e.video->pix_fmt;
    f->width = shape.width;
    f->height = shape.height;
    av.av_frame_get_buffer(f, 0);
    const uint8_t* src[1] = {rgb.data()};
    const int srcStride[1] = {shape.width * 3};
    av.sws_scale(e.sws, src, srcStride, 0, shape.height, f->data, f->linesize);
    f->pts = i;
    if (av.avcodec_send_frame(e.video, f) < 0 || !e.Drain(e.video, e.vs, error)) return false;
    // Sound up to the end of this frame.
    const int64_t audioUntil = static_cast<int64_t>(i + 1) * shape.sampleRate / shape.fps;
    // Sound runs until it covers the picture just sent. At the defaults frame 0 ends at sample
    // 1764, so two chunks of 1024 go out and the next frame continues from 2048.
    while (e.audio && audioDone < audioUntil) {
      const int n = static_cast<int>(std::min<int64_t>(audioChunk, audioTotal - audioDone));
      if (n <= 0) break;
      if (n < audioChunk && e.audio->frame_size > 0 &&
          !(e.audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && audioDone + audioChunk <= audioTotal)
        break;
      AVFrame* a = e.frame;
      av.av_frame_unref(a);
      a->format = AV_SAMPLE_FMT_S16;
      av.av_channel_layout_copy(&a->ch_layout, &e.audio->ch_layout);
      a->sample_rate = shape.sampleRate;
      // A fixed-size encoder gets a full chunk even at the end; samples from n onwards are written
      // as silence below.
      a->nb_samples = e.audio->frame_size > 0 ? audioChunk : n;
      av.av_frame_get_buffer(a, 0);
      auto* pcm = reinterpret_cast<int16_t*>(a->data[0]);
      for (int s = 0; s < a->nb_samples; ++s) {
        // Time counts from the start of the clip, not of the chunk, so the sine has no jump
        // between chunks. A toneLevel of 0.5 peaks near 16384; it must not exceed 1, or the value
        // no longer fits 16 bits.
        const double t = static_cast<double>(audioDone + s) / shape.sampleRate;
        const auto v = static_cast<int16_t>(std::lround(32767.0 * shape.toneLevel * std::sin(2 * M_PI * shape.toneHz * t)));
        const int ch = a->ch_layout.nb_channels;
        for (int c = 0; c < ch; ++c) pcm[ch * s + c] = s < n ? v : 0;
      }
      a->pts = audioDone;
      audioDone += a->nb_samples;
      if (av.avcodec_send_frame(e.audio, a) < 0 || !e.Drain(e.audio, e.as, error)) return false;
    }
  }
  // A null frame tells the encoder to release what it still holds; those packets must reach the
  // muxer before the trailer.
  av.avcodec_send_frame(e.video, nullptr);
  if (!e.Drain(e.video, e.vs, error)) return false;
  if (e.audio) {
    av.avcodec_send_frame(e.audio, nullptr);
    if (!e.Drain(e.audio, e.as, error)) return false;
  }
  if (av.av_write_trailer(e.fmt) < 0) {
    *error = "cannot write the trailer";
    return false;
  }
  // Pushes bytes still in the I/O buffer into MemoryFile before its string is moved out.
  av.avio_flush(e.io);
  *out = std::move(e.file.bytes);
  return true;
}

}  // namespace qdtools
