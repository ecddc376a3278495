#include "wave_file.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace sound {
namespace {

// vorbisfile's callbacks over the sound file functions; the data source is
// the wave file's environment and file, packed in the file slot below.
struct CallbackSource {
  const SoundFileFunctions* files;
  void* file;
};

size_t ReadCallback(void* ptr, size_t size, size_t nmemb, void* source) {
  auto* s = static_cast<CallbackSource*>(source);
  if (size == 0) return 0;
  return s->files->read(ptr, 1, size * nmemb, s->file) / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence) {
  auto* s = static_cast<CallbackSource*>(source);
  if (!s->files->seek || offset > LONG_MAX || offset < LONG_MIN) return -1;
  return s->files->seek(s->file, static_cast<long>(offset), whence) == 0 ? 0 : -1;
}

int CloseCallback(void* source) {
  auto* s = static_cast<CallbackSource*>(source);
  const int r = s->file ? s->files->close(s->file) : 0;
  delete s;
  return r;
}

long TellCallback(void* source) {
  auto* s = static_cast<CallbackSource*>(source);
  return s->files->tell ? s->files->tell(s->file) : -1;
}

bool StartsWith(const char* text, int length, const char* prefix) {
  const int n = static_cast<int>(std::strlen(prefix));
  return length >= n && std::strncmp(text, prefix, static_cast<size_t>(n)) == 0;
}

// The decimal number after a "key=" prefix, as the C runtime's atoi reads it
// (leading blanks, a sign, digits; 0 when none).
int64_t NumberAfter(const char* text, int length, int prefixLength) {
  std::string value(text + prefixLength, static_cast<size_t>(length - prefixLength));
  return std::strtoll(value.c_str(), nullptr, 10);
}

}  // namespace

CWaveFileOgg::CWaveFileOgg(SoundEnvPtr env) : env_(std::move(env)) {}

CWaveFileOgg::~CWaveFileOgg() {
  if (opened_) ov_clear(&vf_);  // closes the file through CloseCallback
}

bool CWaveFileOgg::open(const char* name) {
  if (opened_ || !name || !env_->files.open) return false;
  name_ = name;
  void* file = env_->files.open(name, "rb");
  if (!file) return false;

  auto* source = new CallbackSource{&env_->files, file};
  ov_callbacks callbacks{ReadCallback, SeekCallback, CloseCallback, TellCallback};
  if (ov_open_callbacks(source, &vf_, nullptr, 0, callbacks) != 0) {
    // vorbisfile leaves the data source to us when it refuses the stream.
    env_->files.close(file);
    delete source;
    env_->Log("sound: " + name_ + " is not an Ogg Vorbis stream");
    return false;
  }
  opened_ = true;
  const vorbis_info* info = ov_info(&vf_, -1);
  if (!info) {
    Fail("no stream information");
    return false;
  }
  channels_ = info->channels;
  rate_ = static_cast<int>(info->rate);
  bytePosition_ = 0;
  looping_ = false;
  ReadComments();
  const double total = ov_time_total(&vf_, -1);
  totalTime_ = total > 0 ? static_cast<float>(total) : 0.0f;
  return true;
}

void CWaveFileOgg::ReadComments() {
  const vorbis_comment* comment = ov_comment(&vf_, -1);
  if (!comment) return;
  for (int i = 0; i < comment->comments; ++i) {
    const char* text = comment->user_comments[i];
    const int length = comment->comment_lengths[i];
    if (!text || length <= 0) continue;
    if (StartsWith(text, length, "start=")) {
      loopStart_ = NumberAfter(text, length, 6);
      hasStart_ = true;
    } else if (StartsWith(text, length, "end=")) {
      loopEnd_ = NumberAfter(text, length, 4);
      hasEnd_ = true;
    }
  }
  if (!hasStart_) return;
  // A loop needs an end after its start inside a stream we can seek in;
  // anything else would never advance, so such a file plays once.
  const ogg_int64_t samples = ov_pcm_total(&vf_, -1);
  if (!hasEnd_ || loopStart_ < 0 || loopEnd_ <= loopStart_ || !ov_seekable(&vf_) ||
      samples <= 0 || loopStart_ >= samples) {
    env_->Log("sound: " + name_ + ": loop start=" + std::to_string(loopStart_) +
              (hasEnd_ ? " end=" + std::to_string(loopEnd_) : std::string(" without end=")) +
              " is not a usable loop; playing once");
    return;
  }
  // An end beyond the stream loops at the stream's end; holding it there
  // keeps the byte arithmetic of read() inside 64 bits for any number.
  if (loopEnd_ > samples) loopEnd_ = samples;
  looping_ = true;
}

void CWaveFileOgg::Fail(const std::string& why) {
  if (!failed_) env_->Log("sound: damaged Ogg data in " + name_ + " (" + why + "); voice stopped");
  failed_ = true;
}

int CWaveFileOgg::read(void* buffer, int bytes) {
  if (!buffer || bytes <= 0) return 0;
  char* out = static_cast<char*>(buffer);
  int total = 0;
  if (opened_ && !failed_) {
    bool seekedWithoutData = false;
    while (total < bytes) {
      int64_t request = bytes - total;
      if (looping_) {
        const int64_t limit = FrameBytes() * loopEnd_ - bytePosition_;
        if (limit <= request) request = limit;
      }
      long r = 0;
      if (request > 0) {
        int stream = 0;
        r = ov_read(&vf_, out + total, static_cast<int>(request), 0, 2, 1, &stream);
        if (r > 0 && stream != bitstream_) {
          const vorbis_info* info = ov_info(&vf_, stream);
          bitstream_ = stream;
          if (!info || info->channels != channels_) {
            Fail("the channel count changes inside the stream");
            break;
          }
        }
      }
      if (r < 0) {
        Fail("decoder error " + std::to_string(r));
        break;
      }
      if (r == 0) {
        if (!looping_) break;
        if (seekedWithoutData) {
          // The loop start gives nothing to read: stop looping.
          Fail("nothing to read at the loop start");
          break;
        }
        if (ov_pcm_seek(&vf_, loopStart_) != 0) {
          Fail("cannot seek to the loop start");
          break;
        }
        bytePosition_ = FrameBytes() * loopStart_;
        seekedWithoutData = true;
        continue;
      }
      seekedWithoutData = false;
      bytePosition_ += r;
      total += static_cast<int>(r);
    }
  }
  if (total < bytes) std::memset(out + total, 0, static_cast<size_t>(bytes - total));
  return total;
}

}  // namespace sound
