// Input: a ".png" picture as the textures load it from the data archive
// (SDL_image's decoder, then the conversion to the device's pixel order).
// The first byte chooses the Direct3D order (odd) or the OpenGL one; the
// rest is the entry.  A picture that loads has the size of its pixels, all
// of which can be read.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>

#include "framework/archive/Archive.h"
#include "framework/display/display_settings.h"
#include "game/render/texture.h"
#include "picture/picture.h"
#include "ruz/tagged_heap.h"
#include "tools/archive/ArchiveWriter.h"

namespace {

const std::string& ArchivePath() {
  static const std::string path = [] {
    TaggedHeapStartUp();
    char pattern[] = "/tmp/png_picture_fuzz_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    return std::string(made) + "/data.bin";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 18)) return 0;
  g_DisplaySettings.direct3d = data[0] & 1;
  const std::string png(reinterpret_cast<const char*>(data + 1), size - 1);
  ArchiveClose();
  ArchiveWriter writer(Qd1ArchiveOptions());
  std::string error;
  if (!writer.Add({"pic/in.png", png}, &error) || !writer.WriteTo(ArchivePath(), &error) ||
      !ArchiveOpen(ArchivePath().c_str())) {
    std::abort();
  }
  CTexture texture;
  texture.LoadAndCreate("pic/in.dat", false);
  SDL_Surface* image = texture.image();
  if (!image) {
    if (texture.HasPicture() || texture.width() != 0 || texture.height() != 0) std::abort();
    return 0;
  }
  if (image->w != texture.width() || image->h != texture.height() || image->format->BytesPerPixel != 4) std::abort();
  volatile uint8_t sum = 0;
  const auto* pixels = static_cast<const uint8_t*>(image->pixels);
  for (int y = 0; y < image->h; ++y) {
    sum = static_cast<uint8_t>(sum + pixels[static_cast<size_t>(y) * image->pitch] +
                               pixels[static_cast<size_t>(y) * image->pitch + image->w * 4 - 1]);
  }
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  picturetool::Picture p(9, 5);
  p.Gradient(0, 0, 9, 5, {255, 0, 0, 255}, {0, 0, 255, 64});
  picturetool::Picture q(1, 1);
  q.Fill(0, 0, 1, 1, {10, 20, 30, 40});
  const std::string a = picturetool::EncodePng(p), b = picturetool::EncodePng(q);
  return {std::string(1, '\0') + a, std::string(1, '\1') + a, std::string(1, '\0') + b};
}
