// The engine's DDS image loader, which preload jobs run on images from the
// game's files: every size in the header is checked against the file, so
// damaged or hostile files give no image rather than reads past the data.
#include <irrlicht.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/qd2files/dds_writer.h"

namespace irr {
namespace video {
IImageLoader* createImageLoaderDDS();
}  // namespace video
}  // namespace irr

namespace {

// A read file over the fuzzer's bytes.
class BytesFile : public irr::io::IReadFile {
 public:
  BytesFile(const uint8_t* data, size_t size) : data_(data), size_(long(size)) {}
  irr::s32 read(void* buffer, irr::u32 n) override {
    const long left = size_ - pos_;
    const long count = long(n) < left ? long(n) : left;
    if (count <= 0) return 0;
    std::memcpy(buffer, data_ + pos_, size_t(count));
    pos_ += count;
    return irr::s32(count);
  }
  bool seek(long to, bool relative) override {
    const long target = relative ? pos_ + to : to;
    if (target < 0 || target > size_) return false;
    pos_ = target;
    return true;
  }
  long getSize() const override { return size_; }
  long getPos() const override { return pos_; }
  const irr::io::path& getFileName() const override { return name_; }

 private:
  const uint8_t* data_;
  long size_;
  long pos_ = 0;
  irr::io::path name_ = "fuzz.dds";
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static irr::video::IImageLoader* loader = irr::video::createImageLoaderDDS();
  BytesFile probe(data, size);
  if (!loader->isALoadableFileFormat(&probe)) return 0;
  BytesFile file(data, size);
  if (irr::video::IImage* image = loader->loadImage(&file)) {
    const auto d = image->getDimension();
    if (d.Width > 0 && d.Height > 0) (void)image->getPixel(d.Width - 1, d.Height - 1);
    image->drop();
  }
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  std::string dxt5 = qdtest::WriteDxt1Dds(8, 8, 0x07E0);
  dxt5.replace(84, 4, "DXT5");
  dxt5.append(dxt5.size() - 128, '\x55');  // 16-byte blocks
  std::string argb = qdtest::WriteDxt1Dds(4, 4, 0);
  argb.resize(128);
  qdtest::PutLe32(argb, 80, 0x41);  // RGB with alpha
  qdtest::PutLe32(argb, 88, 32);
  qdtest::PutLe32(argb, 92, 0x00FF0000);
  qdtest::PutLe32(argb, 96, 0x0000FF00);
  qdtest::PutLe32(argb, 100, 0x000000FF);
  qdtest::PutLe32(argb, 104, 0xFF000000);
  argb.append(4 * 4 * 4, '\x7F');
  return {qdtest::WriteDxt1Dds(8, 4, 0xF800), qdtest::WriteDxt1Dds(16, 16, 0x001F), dxt5, argb};
}
