// Input: a ".dds" file.  The checked header must never promise block data
// beyond the file (the DXT1 patches of room pictures: qd1_patch_blocks).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/render/dds_file.h"
#include "picture/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap copy of exactly the file's size, so a read past its end is caught.
  std::vector<uint8_t> file(data, data + size);
  DdsInfo info;
  const DdsCheck check = ReadDdsInfo(file.data(), file.size(), &info);
  if (check != DdsCheck::kOk) return 0;
  if (info.width == 0 || info.height == 0 || info.blockSize == 0) std::abort();
  if (128 + static_cast<size_t>(info.blockBytes) > size) std::abort();
  volatile uint8_t sum = 0;
  for (uint32_t i = 0; i < info.blockBytes; ++i) sum = static_cast<uint8_t>(sum + file[128 + i]);
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  using picturetool::DdsFormat;
  picturetool::Picture p(12, 6);
  p.Gradient(0, 0, 12, 6, {255, 0, 0, 255}, {0, 0, 255, 64});
  return {picturetool::EncodeDds(p, DdsFormat::kDxt1), picturetool::EncodeDds(p, DdsFormat::kDxt3),
          picturetool::EncodeDds(p, DdsFormat::kDxt5)};
}
