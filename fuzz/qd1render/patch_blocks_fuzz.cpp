// Input: the patch of a room picture as CSprite1::PatchBlocks gets it.  The
// first 16 bytes are the area (x, y, width, height, little-endian), the next
// byte says whether the ".dds" file that follows is the patch (even) or the
// room picture (odd); the other picture is a DXT1 picture of the builder.
// Both are read from a data archive through the textures' own loading, and
// the patch must stay inside both pictures' blocks.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/archive/Archive.h"
#include "game/render/sprite.h"
#include "game/render/texture.h"
#include "picture/picture.h"
#include "ruz/tagged_heap.h"
#include "tools/archive/ArchiveWriter.h"

namespace {

std::string BuiltDds(int w, int h, picturetool::DdsFormat format) {
  picturetool::Picture p(w, h);
  p.Gradient(0, 0, w, h, {255, 0, 0, 255}, {0, 0, 255, 255});
  p.Fill(0, 0, w / 2, h / 2, {0, 255, 0, 255});
  return picturetool::EncodeDds(p, format);
}

const std::string& ArchivePath() {
  static const std::string path = [] {
    TaggedHeapStartUp();
    char pattern[] = "/tmp/patch_blocks_fuzz_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    return std::string(made) + "/data.bin";
  }();
  return path;
}

std::string Input(const int32_t area[4], bool patchIsInput, const std::string& dds) {
  std::string s(reinterpret_cast<const char*>(area), 16);
  s += patchIsInput ? '\0' : '\1';
  return s + dds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 17 || size > (1 << 18)) return 0;
  int32_t area[4];
  std::memcpy(area, data, 16);
  const bool patchIsInput = (data[16] & 1) == 0;
  const std::string input(reinterpret_cast<const char*>(data + 17), size - 17);
  static const std::string builtRoom = BuiltDds(64, 32, picturetool::DdsFormat::kDxt1);
  static const std::string patchOf = BuiltDds(12, 20, picturetool::DdsFormat::kDxt1);
  const std::string& other = patchIsInput ? builtRoom : patchOf;

  ArchiveClose();
  ArchiveWriter writer(Qd1ArchiveOptions());
  std::string error;
  if (!writer.Add({"pic/room.dds", patchIsInput ? other : input}, &error) ||
      !writer.Add({"pic/patch.dds", patchIsInput ? input : other}, &error) ||
      !writer.WriteTo(ArchivePath(), &error) || !ArchiveOpen(ArchivePath().c_str())) {
    std::abort();
  }
  CSprite1 room, patch;
  room.texture = std::make_shared<CTexture>();
  room.texture->LoadAndCreate("pic/room.dat", false);
  patch.texture = std::make_shared<CTexture>();
  patch.texture->LoadAndCreate("pic/patch.dat", false);
  // The room's blocks beyond its picture, which no patch may touch.
  const CTexture& t = *room.texture;
  std::vector<uint8_t> after;
  size_t blocks = 0;
  if (t.compressedFile()) {
    blocks = static_cast<size_t>((t.width() + 3) / 4) * ((t.height() + 3) / 4) * t.blockSize();
    if (blocks > t.compressedBlockBytes()) std::abort();
    after.assign(t.compressedFile() + CTexture::kDdsHeaderBytes + blocks,
                 t.compressedFile() + CTexture::kDdsHeaderBytes + t.compressedBlockBytes());
  }
  room.PatchBlocks(patch, area);
  if (!after.empty() &&
      std::memcmp(after.data(), t.compressedFile() + CTexture::kDdsHeaderBytes + blocks, after.size()) != 0) {
    std::abort();
  }
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  using picturetool::DdsFormat;
  const int32_t inside[4] = {8, 4, 16, 8}, clipped[4] = {56, 28, 64, 64}, negative[4] = {-8, -4, 40, 40};
  const std::string patch = BuiltDds(12, 20, DdsFormat::kDxt1);
  const std::string room = BuiltDds(64, 32, DdsFormat::kDxt1);
  return {Input(inside, true, patch), Input(clipped, true, patch), Input(negative, false, room),
          Input(inside, true, BuiltDds(8, 8, DdsFormat::kDxt5))};
}
