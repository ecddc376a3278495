// Pictures through the null driver's texture path, as scripts and the data
// archive reach it: the first input byte picks the file's name (and so the
// loader tried first), the rest is the file; then the loaders are probed by
// content in the driver's order.
#include <cstdint>
#include <string>
#include <vector>

#include "engine_fuzz.h"
#include "picture/picture.h"
#include "support/irrlicht/image_files.h"

namespace {

const char* const kNames[] = {"x.png", "x.jpg", "x.tga", "x.dds", "x.etc", "x.bmp", "x"};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];

std::string Named(std::size_t name, const std::string& bytes) { return std::string(1, static_cast<char>(name)) + bytes; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  irr::IrrlichtDevice* device = qdfuzz::EngineDevice();
  irr::io::IReadFile* file = qdfuzz::InputFile(data + 1, size - 1, kNames[data[0] % kNameCount]);
  if (!file) return 0;
  irr::video::IVideoDriver* driver = device->getVideoDriver();
  if (irr::video::ITexture* texture = driver->getTexture(file)) {
    texture->getSize();
    driver->removeTexture(texture);
  }
  file->drop();
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  irr::IrrlichtDevice* device = qdfuzz::EngineDevice();
  irr::video::IVideoDriver* driver = device->getVideoDriver();
  std::vector<std::string> seeds;

  picturetool::Picture picture(12, 8);
  picture.Gradient(0, 0, 12, 8, {255, 0, 0, 255}, {0, 0, 255, 128});
  picture.Fill(2, 2, 4, 4, {0, 255, 0, 255});
  seeds.push_back(Named(0, picturetool::EncodePng(picture)));
  seeds.push_back(Named(3, picturetool::EncodeDds(picture, picturetool::DdsFormat::kDxt1)));
  seeds.push_back(Named(3, picturetool::EncodeDds(picture, picturetool::DdsFormat::kDxt5)));
  seeds.push_back(Named(4, picturetool::EncodeEtc(picture)));
  seeds.push_back(Named(4, picturetool::EncodeEtc(picture, 32, 1)));

  irr::video::IImage* quarters = qdtest::MakeQuarters(driver, 8, 6);
  seeds.push_back(Named(1, qdtest::WriteEngineImage(device, quarters, "x.jpg")));
  seeds.push_back(Named(2, qdtest::WriteEngineImage(device, quarters, "x.tga")));
  quarters->drop();

  qdtest::TgaFile rle;  // runs and raw chunks
  rle.imageType = 10;
  rle.width = 4;
  rle.height = 2;
  rle.data = std::string("\x82\x10\x20\x30\x01\x40\x50\x60\x70\x80\x90\x83\x01\x02\x03", 15);
  seeds.push_back(Named(2, rle.Bytes()));
  qdtest::TgaFile mapped;  // colour-mapped, 16-bit entries, rows bottom up
  mapped.imageType = 1;
  mapped.depth = 8;
  mapped.descriptor = 0;
  mapped.paletteEntries = 3;
  mapped.paletteEntryBits = 16;
  mapped.palette = std::string("\x00\x7C\xE0\x03\x1F\x00", 6);
  mapped.data = std::string("\x00\x01\x02\x01", 4);
  seeds.push_back(Named(6, mapped.Bytes()));
  qdtest::TgaFile grey;
  grey.imageType = 3;
  grey.depth = 8;
  grey.data = std::string("\x00\x40\x80\xFF", 4);
  seeds.push_back(Named(2, grey.Bytes()));
  seeds.push_back(Named(5, qdtest::BmpFile(4, 2, 1, 4, std::string("\x04\x01\x00\x00\x04\x02\x00\x01", 8))));
  return seeds;
}
