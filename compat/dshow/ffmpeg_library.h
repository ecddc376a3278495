// FFmpeg's libraries, opened when the first movie needs them instead of at
// program start: libavcodec and libavformat pull in more than a hundred
// shared libraries, whose loading was most of the start-up time of every
// process, most of which never play a movie.
//
// `ffmpeg::Get()` opens libavutil, libswresample, libswscale, libavcodec and
// libavformat (in that order, RTLD_NOW | RTLD_LOCAL) by the sonames of the
// headers we build against, resolves every function listed below into a
// table typed from those headers, and sets FFmpeg's own logging quiet.  This
// happens once per process and is thread-safe.  When a library or a function
// is missing it returns nullptr ever after, and writes one line naming it to
// stderr (`LoadError()` keeps the text).
#pragma once

#include <array>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// X(library, function) for each function used through the table.
#define QD_FFMPEG_FUNCTIONS(X)                    \
  X(kAvutil, av_log_set_level)                    \
  X(kAvutil, av_malloc)                           \
  X(kAvutil, av_free)                             \
  X(kAvutil, av_freep)                            \
  X(kAvutil, av_rescale_q)                        \
  X(kAvutil, av_channel_layout_check)             \
  X(kAvutil, av_channel_layout_compare)           \
  X(kAvutil, av_channel_layout_copy)              \
  X(kAvutil, av_channel_layout_default)           \
  X(kAvutil, av_channel_layout_uninit)            \
  X(kAvutil, av_frame_alloc)                      \
  X(kAvutil, av_frame_free)                       \
  X(kAvutil, av_frame_get_buffer)                 \
  X(kAvutil, av_frame_unref)                      \
  X(kSwresample, swr_alloc_set_opts2)             \
  X(kSwresample, swr_init)                        \
  X(kSwresample, swr_free)                        \
  X(kSwresample, swr_get_out_samples)             \
  X(kSwresample, swr_convert)                     \
  X(kSwscale, sws_getContext)                     \
  X(kSwscale, sws_getCachedContext)               \
  X(kSwscale, sws_freeContext)                    \
  X(kSwscale, sws_scale)                          \
  X(kAvcodec, avcodec_find_encoder)               \
  X(kAvcodec, avcodec_get_name)                   \
  X(kAvcodec, avcodec_alloc_context3)             \
  X(kAvcodec, avcodec_free_context)               \
  X(kAvcodec, avcodec_parameters_to_context)      \
  X(kAvcodec, avcodec_parameters_from_context)    \
  X(kAvcodec, avcodec_open2)                      \
  X(kAvcodec, avcodec_flush_buffers)              \
  X(kAvcodec, avcodec_send_packet)                \
  X(kAvcodec, avcodec_receive_frame)              \
  X(kAvcodec, avcodec_send_frame)                 \
  X(kAvcodec, avcodec_receive_packet)             \
  X(kAvcodec, av_packet_alloc)                    \
  X(kAvcodec, av_packet_free)                     \
  X(kAvcodec, av_packet_unref)                    \
  X(kAvcodec, av_packet_rescale_ts)               \
  X(kAvformat, avio_alloc_context)                \
  X(kAvformat, avio_context_free)                 \
  X(kAvformat, avio_flush)                        \
  X(kAvformat, avformat_alloc_context)            \
  X(kAvformat, avformat_open_input)               \
  X(kAvformat, avformat_find_stream_info)         \
  X(kAvformat, avformat_close_input)              \
  X(kAvformat, av_find_best_stream)               \
  X(kAvformat, av_guess_frame_rate)               \
  X(kAvformat, av_read_frame)                     \
  X(kAvformat, av_seek_frame)                     \
  X(kAvformat, avformat_alloc_output_context2)    \
  X(kAvformat, avformat_free_context)             \
  X(kAvformat, avformat_new_stream)               \
  X(kAvformat, avformat_write_header)             \
  X(kAvformat, av_interleaved_write_frame)        \
  X(kAvformat, av_write_trailer)

namespace ffmpeg {

// In loading order: each needs only those before it.
enum Library { kAvutil, kSwresample, kSwscale, kAvcodec, kAvformat, kLibraryCount };
using LibraryNames = std::array<std::string, kLibraryCount>;

struct Functions {
#define QD_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
  QD_FFMPEG_FUNCTIONS(QD_FFMPEG_MEMBER)
#undef QD_FFMPEG_MEMBER
};

// The table, loading the libraries on the first call; nullptr when they
// cannot be loaded.
const Functions* Get();
// Whether the libraries are loaded (without loading them).
bool Loaded();
// Why the libraries could not be loaded; empty until that happened.
std::string LoadError();
// The sonames Get() opens, e.g. "libavcodec.so.59".
LibraryNames DefaultLibraryNames();

// For tests: the names Get() opens instead of the sonames.  Takes effect
// only before the first Get() of the process; false when too late.
bool SetLibraryNamesForTest(const LibraryNames& names);

}  // namespace ffmpeg
