// Builds small movie clips with FFmpeg's encoders, for tests, benchmarks and
// the sample games: an MPEG-1 system stream (MPEG-1 video, MPEG audio layer
// II) or an AVI (MPEG-4 video or uncompressed BGR video, 16-bit PCM).
// Every frame shows four corner blocks of fixed colours on a grey ground
// and, centred across it (in its middle unless placed higher or lower), its
// own number as a row of eight black or white squares (lowest bit on the
// left); the sound is a sine tone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qdtools {

enum class ClipContainer { kMpeg1System, kAviMpeg4, kAviRaw };

struct ClipShape {
  ClipContainer container = ClipContainer::kMpeg1System;
  int width = 640;
  int height = 360;
  int frames = 25;
  int fps = 25;  // MPEG-1 video takes 24, 25, 30, 50 or 60
  bool audio = true;
  int sampleRate = 44100;
  int channels = 2;  // 1 or 2
  int toneHz = 440;
  float toneLevel = 0.5f;
  int numberTop = -1;  // top of the number row; -1: the middle of the picture
};

struct ClipRgb {
  uint8_t r, g, b;
};

// Corner colours: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
ClipRgb ClipCornerColour(int corner);
ClipRgb ClipGroundColour();
// Side of the corner blocks and of the number squares.
int ClipBlockSize(const ClipShape& shape);
// Top of the row of number squares.
int ClipNumberTop(const ClipShape& shape);

// The RGB picture of frame `index` (rows top-down, 3 bytes a pixel).
std::vector<uint8_t> ClipFramePicture(const ClipShape& shape, int index);
// Reads the frame number back from a picture given by a pixel accessor.
template <class PixelAt>
int ClipReadFrameNumber(const ClipShape& shape, PixelAt pixelAt) {
  const int block = ClipBlockSize(shape);
  const int x0 = shape.width / 2 - 4 * block;
  const int y = ClipNumberTop(shape) + block / 2;
  int n = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const ClipRgb c = pixelAt(x0 + bit * block + block / 2, y);
    if (c.r + c.g + c.b > 3 * 128) n |= 1 << bit;
  }
  return n;
}

// Encodes the clip into `out`; false with `error` set when FFmpeg refuses.
bool BuildClip(const ClipShape& shape, std::string* out, std::string* error);

}  // namespace qdtools
