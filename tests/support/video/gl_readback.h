// Reads pixels of the current OpenGL read buffer (the back buffer or a bound
// frame buffer) as ARGB words with row 0 at the top, and compares them with
// what a test expects; a mismatch writes the picture as a PNG into the test's
// temporary folder and names the file in the failure message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qdtest {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // rows top to bottom
  uint32_t at(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// glReadPixels of (x, y, width, height) in window coordinates (origin at the
// bottom), returned top row first.
Picture ReadGLPixels(int x, int y, int width, int height);

// Writes a PNG into the test's temporary folder; the path written.
std::string DumpPng(const Picture& picture, const std::string& name);
// Writes a PNG at `path`; false when it could not be written.
bool WritePng(const Picture& picture, const std::string& path);

// Empty when every pixel of `picture` within `tolerance` per channel of
// `expected(x, y)`; otherwise a message with the first difference and the
// PNG dump's path.
template <typename F>
std::string ComparePicture(const Picture& picture, const std::string& name, F expected,
                           int tolerance = 2);

// A hex text of an ARGB colour.
std::string ColourText(uint32_t argb);

}  // namespace qdtest

#include "gl_readback_impl.h"
