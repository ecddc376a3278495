// qdmovie: writes a test clip.
//   qdmovie [--format mpg|avi|avi-raw] [--size WxH] [--frames N] [--fps N]
//           [--tone HZ] [--no-audio] [--number-top Y] OUTPUT
// --number-top puts the row of frame-number squares at Y (default: the middle).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/movie/clip_builder.h"

// Exits with 2 for bad arguments, 1 when encoding or writing fails and 0 on success. Later options
// override earlier ones.
int main(int argc, char** argv) {
  qdtools::ClipShape shape;
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Null for the last argument, so an option lacking its value matches no branch and ends up as
    // an unknown argument.
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--format" && next) {
      const std::string f = argv[++i];
      if (f == "mpg") shape.container = qdtools::ClipContainer::kMpeg1System;
      else if (f == "avi") shape.container = qdtools::ClipContainer::kAviMpeg4;
      else if (f == "avi-raw") shape.container = qdtools::ClipContainer::kAviRaw;
      else { std::fprintf(stderr, "qdmovie: unknown format %s\n", f.c_str()); return 2; }
    } else if (a == "--size" && next) {
      if (std::sscanf(argv[++i], "%dx%d", &shape.width, &shape.height) != 2) return 2;
    } else if (a == "--frames" && next) {
      // atoi turns text that is not a number into 0, which BuildClip then rejects for frames and
      // fps.
      shape.frames = std::atoi(argv[++i]);
    } else if (a == "--fps" && next) {
      shape.fps = std::atoi(argv[++i]);
    } else if (a == "--tone" && next) {
      shape.toneHz = std::atoi(argv[++i]);
    } else if (a == "--number-top" && next) {
      shape.numberTop = std::atoi(argv[++i]);
      // Negative values are refused here because ClipShape uses them to mean the middle.
      if (shape.numberTop < 0) return 2;
    } else if (a == "--no-audio") {
      shape.audio = false;
    } else if (!output && a[0] != '-') {
      // Points into argv rather than at a, which is gone after this pass of the loop. A second
      // plain argument is reported as unknown.
      output = argv[i];
    } else {
      std::fprintf(stderr, "qdmovie: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (!output) {
    std::fprintf(stderr, "usage: qdmovie [--format mpg|avi|avi-raw] [--size WxH] [--frames N] [--fps N] [--tone HZ] [--no-audio] [--number-top Y] OUTPUT\n");
    return 2;
  }
  std::string bytes, error;
  // The whole clip is built in memory before the output is opened, so a failed encode leaves an
  // existing file untouched.
  if (!qdtools::BuildClip(shape, &bytes, &error)) {
    std::fprintf(stderr, "qdmovie: %s\n", error.c_str());
    return 1;
  }
  FILE* f = std::fopen(output, "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::fprintf(stderr, "qdmovie: cannot write %s\n", output);
    if (f) std::fclose(f);
    return 1;
  }
  std::fclose(f);
  return 0;
}
