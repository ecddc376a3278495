// The DDS loader over arbitrary bytes: every header field, dimension and
// size is bounded against the file; an image's data covers its pixels.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "CImageLoaderDDS.h"
#include "CMemoryFile.h"
#include "IImage.h"
#include "dds_writer.h"

std::vector<std::string> QdFuzzSeeds() {
  // 5 x 6 is no multiple of the 4 x 4 DXT block, so the compressed seeds have partly filled blocks
  // at the right and bottom edges.
  std::vector<uint32_t> pixels(5 * 6);
  // The product wraps at 32 bits, which varies the top byte as well: 0x80402010, then 0x00804020.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x80402010u * uint32_t(i + 1);
  std::vector<std::string> seeds;
  for (qdtools::DdsFormat f : {qdtools::DdsFormat::DXT1, qdtools::DdsFormat::DXT3, qdtools::DdsFormat::DXT5,
                               qdtools::DdsFormat::A8R8G8B8, qdtools::DdsFormat::X8R8G8B8,
                               qdtools::DdsFormat::R8G8B8, qdtools::DdsFormat::R5G6B5,
                               qdtools::DdsFormat::A1R5G5B5})
    seeds.push_back(qdtools::WriteDds(f, 5, 6, pixels));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static irr::video::IImageLoader* loader = irr::video::createImageLoaderDDS();
  // A heap copy of exactly the input's size lets the address sanitizer catch a read past the end.
  std::vector<uint8_t> copy(data, data + size);
  irr::io::CMemoryFile* file = new irr::io::CMemoryFile(copy.data(), (long)copy.size(), "fuzz.dds", false);
  irr::video::IImage* image = loader->loadImage(file);
  file->drop();
  if (image) {
    const irr::u32 need = irr::video::IImage::getDataSizeFromFormat(image->getColorFormat(), image->getDimension());
    if (image->getImageDataSizeInBytes() < need) abort();
    // Volatile keeps the compiler from dropping the unused read below, which touches the last byte
    // the format and dimension call for.
    const volatile uint8_t* bytes = static_cast<const uint8_t*>(image->lock());
    (void)bytes[need - 1];
    image->drop();
  }
  return 0;
}
