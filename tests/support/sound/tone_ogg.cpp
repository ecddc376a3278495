/*
 * Synthesises or copies samples in chunks, feeds them to a libvorbis encoder and collects the Ogg
 * pages in a string. Both builders take the same path: Start writes the headers, each chunk is
 * submitted and drained, and Finish marks the end and flushes the rest. The encoder state lives in
 * one object per file, so it is released on a throw too. The remaining functions work on finished
 * bytes, locating pages and damaging one on purpose.
 */
#include "support/sound/tone_ogg.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qdtest {
namespace sound {
namespace {

void AppendPage(std::string& out, const ogg_page& page) {
  out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
  out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

// Owns the libvorbis and libogg encoder state of one file.
struct Encoder {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  // Set once Start has initialised dsp, block and stream. If the settings are refused before that,
  // the destructor must leave those three alone.
  bool dspReady = false;

  Encoder() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~Encoder() {
    if (dspReady) {
      // Torn down in reverse order of set-up; info goes last because dsp refers to it.
      ogg_stream_clear(&stream);
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }

  // Drains every finished block into pages appended to `out`.
  void Drain(std::string& out) {
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      // The null packet sends the block through the bitrate manager, which then hands out finished
      // packets through vorbis_bitrate_flushpacket.
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        // Pageout yields a page only when enough data has gathered, so some packets may stay in
        // the stream until Finish flushes them.
        ogg_page page;
        while (ogg_stream_pageout(&stream, &page)) AppendPage(out, page);
      }
    }
  }

  // Sets the stream up and writes its three header packets to `out`.
  void Start(int rate, int channels, float quality, const std::vector<std::string>& comments, std::string& out) {
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0)
      throw std::runtime_error("vorbisenc refused the stream settings");
    vorbis_comment_add_tag(&comment, "ENCODER", "qd test tone builder");
    for (const std::string& c : comments) vorbis_comment_add(&comment, c.c_str());
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    // A fixed serial number keeps the output repeatable.
    ogg_stream_init(&stream, 0x51d0);
    dspReady = true;
    ogg_packet id, comm, code;
    vorbis_analysis_headerout(&dsp, &comment, &id, &comm, &code);
    ogg_stream_packetin(&stream, &id);
    ogg_stream_packetin(&stream, &comm);
    ogg_stream_packetin(&stream, &code);
    // Flushing forces the headers out now, so that the first audio packet begins on a fresh page,
    // as Vorbis in Ogg requires.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page)) AppendPage(out, page);
  }

  // Ends the stream and writes what is left.
  void Finish(std::string& out) {
    // A count of 0 tells libvorbis that the input has ended; the Drain after it then gets the last
    // blocks, including the one marked as end of stream.
    vorbis_analysis_wrote(&dsp, 0);
    Drain(out);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page)) AppendPage(out, page);
  }
};

}  // namespace

std::string BuildToneOgg(const OggTone& tone) {
  Encoder enc;
  std::string out;
  enc.Start(tone.rate, tone.channels, tone.quality, tone.comments, out);

  const int kChunk = 4096;
  // Set once per file, not per run, so successive noisy runs get different noise while the whole
  // file stays repeatable.
  uint32_t seed = 0x2545F491u;
  for (const ToneRun& run : tone.runs) {
    // The phase restarts with each run, so a run's first sample is 0.
    int64_t done = 0;
    while (done < run.frames) {
      const int n = static_cast<int>(std::min<int64_t>(kChunk, run.frames - done));
      float** buffer = vorbis_analysis_buffer(&enc.dsp, n);
      for (int i = 0; i < n; ++i) {
        // Time counts from the start of the run, not of the chunk, so the sine goes on smoothly
        // across chunk borders.
        const double t = static_cast<double>(done + i) / tone.rate;
        double v = run.frequency > 0 ? run.amplitude * std::sin(2 * M_PI * run.frequency * t) : 0.0;
        if (run.noise > 0) {
          // The product wraps modulo 2^32 by design of the generator. The top 24 bits then map to
          // -1 up to just under 1: 12582912 / 8388608 - 1 = 0.5.
          seed = seed * 1664525u + 1013904223u;
          v += run.noise * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
        }
        for (int c = 0; c < tone.channels; ++c) {
          const size_t ci = static_cast<size_t>(c);
          const double gain = ci < tone.channelGains.size() ? tone.channelGains[ci] : 1.0;
          buffer[c][i] = static_cast<float>(v * gain);
        }
      }
      vorbis_analysis_wrote(&enc.dsp, n);
      enc.Drain(out);
      done += n;
    }
  }
  enc.Finish(out);
  return out;
}

std::string BuildPcmOgg(const std::vector<float>& samples, int rate, float quality) {
  Encoder enc;
  std::string out;
  enc.Start(rate, 1, quality, {}, out);
  const size_t kChunk = 4096;
  // 10000 samples go in as 4096, 4096 and 1808. Empty input skips the loop, which matters because
  // a submitted count of 0 would end the stream.
  for (size_t done = 0; done < samples.size(); done += kChunk) {
    const size_t n = std::min(kChunk, samples.size() - done);
    float** buffer = vorbis_analysis_buffer(&enc.dsp, static_cast<int>(n));
    std::copy(samples.begin() + static_cast<std::ptrdiff_t>(done),
              samples.begin() + static_cast<std::ptrdiff_t>(done + n), buffer[0]);
    vorbis_analysis_wrote(&enc.dsp, static_cast<int>(n));
    enc.Drain(out);
  }
  enc.Finish(out);
  return out;
}

OggTone ToneSteps(int rate, int channels, const std::vector<double>& frequencies,
                  double secondsEach) {
  OggTone tone;
  tone.rate = rate;
  tone.channels = channels;
  // Rounded to whole frames: 0.5 s at 44100 Hz gives 22050, at amplitude 0.5.
  for (double f : frequencies)
    tone.runs.push_back({static_cast<int64_t>(std::llround(secondsEach * rate)), f, 0.5});
  return tone;
}

std::vector<size_t> OggPageOffsets(const std::string& bytes) {
  std::vector<size_t> pages;
  // Searching on from i + 1 steps past the match just found.
  for (size_t i = bytes.find("OggS"); i != std::string::npos; i = bytes.find("OggS", i + 1))
    pages.push_back(i);
  return pages;
}

size_t OggPageBody(const std::string& bytes, size_t offset) {
  // A page header has 27 fixed bytes, the last being the number of segment table entries that
  // follow. At offset 100 with 3 segments the body starts at 130. A header cut short yields the
  // end of the data.
  if (offset + 27 > bytes.size()) return bytes.size();
  const size_t segments = static_cast<unsigned char>(bytes[offset + 26]);
  return std::min(bytes.size(), offset + 27 + segments);
}

std::string WithDamagedMiddlePage(std::string bytes) {
  const std::vector<size_t> pages = OggPageOffsets(bytes);
  // Keeps the damage away from the header pages at the front, and guarantees that a page follows
  // the middle one, as the next lines need.
  if (pages.size() < 5) return bytes;
  const size_t middle = pages.size() / 2;
  // Aims halfway between the body's start and the next page: 130 and 530 give byte 330. XOR with a
  // nonzero value is sure to change the byte, so the page's checksum no longer matches and libogg
  // drops the page.
  bytes[(OggPageBody(bytes, pages[middle]) + pages[middle + 1]) / 2] ^= 0x5a;
  return bytes;
}

}  // namespace sound
}  // namespace qdtest
