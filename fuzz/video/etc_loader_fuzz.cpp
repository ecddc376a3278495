// The ETC loader over arbitrary bytes: the payload is bounded against the
// file, a refused file leaves no payload block behind, and an image's data
// covers its blocks, which the textures' decoder then turns into pixels.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "CImageLoaderETC.h"
#include "EtcDecoder.h"
#include "CMemoryFile.h"
#include "IImage.h"
#include "qd2/platform/memory/SysMemory.h"

namespace {

std::string Etc(unsigned payload, unsigned w, unsigned h, int bits, int format) {
  std::string s;
  auto put16 = [&s](unsigned v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
  };
  put16(payload & 0xFFFF);
  put16(payload >> 16);
  put16(7);
  put16(w);
  put16(h);
  put16(w);
  put16(h);
  s.push_back(char(bits));
  s.push_back(char(format));
  for (unsigned i = 0; i < payload; ++i) s.push_back(char(i * 13));
  return s;
}

}  // namespace

std::vector<std::string> QdFuzzSeeds() {
  return {Etc(32, 8, 8, 24, 0), Etc(64, 8, 8, 32, 1), Etc(8, 3, 2, 24, 1), Etc(16, 4, 4, 32, 0)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static irr::video::IImageLoader* loader = irr::video::createImageLoaderETC();
  std::vector<uint8_t> copy(data, data + size);
  irr::io::CMemoryFile* file = new irr::io::CMemoryFile(copy.data(), (long)copy.size(), "fuzz.etc", false);
  const long before = SysDevBufferCount();
  irr::video::IImage* image = loader->loadImage(file);
  file->drop();
  if (image) {
    // Counted in 64 bits, so a block count past 4 GiB cannot wrap to a small need.
    const irr::core::dimension2du size = image->getDimension();
    const uint64_t need = uint64_t((size.Width + 3) / 4) * ((size.Height + 3) / 4) *
                          irr::video::IImage::getBlockBytesFromFormat(image->getColorFormat());
    if (image->getImageDataSizeInBytes() < need) abort();
    const volatile uint8_t* bytes = static_cast<const uint8_t*>(image->lock());
    (void)bytes[image->getImageDataSizeInBytes() - 1];
    // Decoded as the texture classes decode it, for images of a sane size.
    const irr::video::ECOLOR_FORMAT f = image->getColorFormat();
    const bool alpha = f == irr::video::ECF_ETC_RGBA || f == irr::video::ECF_A8R8G8B8_DMP;
    if (uint64_t(size.Width) * size.Height <= (1u << 20)) {
      std::vector<uint32_t> pixels(size_t(size.Width) * size.Height);
      if (!qd2video::DecodeEtc(static_cast<const uint8_t*>(image->lock()), image->getImageDataSizeInBytes(),
                               size.Width, size.Height, alpha, pixels.data()))
        abort();
    }
    image->drop();
  }
  if (SysDevBufferCount() != before) abort();
  return 0;
}
