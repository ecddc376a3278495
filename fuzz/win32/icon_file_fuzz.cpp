// Icon files over arbitrary bytes: a decoded image is 1..256 pixels a side
// and its pixels fill exactly width x height.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "icon_writer.h"
#include "win32/icon_file.h"

std::vector<std::string> QdFuzzSeeds() {
  std::vector<uint32_t> pixels(5 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x40302010u * uint32_t(i + 1);
  return {qdtools::WriteIcon(5, 3, pixels, 32), qdtools::WriteIcon(5, 3, pixels, 24),
          qdtools::WriteIcon(1, 1, {0xFF00FF00u}, 32)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  int w = 0, h = 0;
  std::vector<uint32_t> argb;
  if (compat::win32::DecodeIconFile(copy.data(), copy.size(), &w, &h, &argb)) {
    if (w < 1 || w > 256 || h < 1 || h > 256 || argb.size() != (size_t)w * h) abort();
  }
  return 0;
}
