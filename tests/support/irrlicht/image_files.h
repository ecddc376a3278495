// Image files for the engine's image loaders: whole files from the engine's
// own writers (by the name's extension: "x.tga", "x.jpg", "x.png"), and
// Targa and Windows bitmap files put together field by field, so that tests
// and fuzz seeds can damage exactly the field they mean.
#pragma once

#include <irrlicht.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qdtest {

// A w x h picture of four coloured quarters (red, green, blue, white), so
// that every channel and both halves of each axis differ.
inline irr::video::IImage* MakeQuarters(irr::video::IVideoDriver* driver, irr::u32 w, irr::u32 h) {
  irr::video::IImage* image = driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(w, h));
  for (irr::u32 y = 0; y < h; ++y)
    for (irr::u32 x = 0; x < w; ++x) {
      const bool right = x >= w / 2, low = y >= h / 2;
      const irr::u32 argb = !right && !low ? 0xFFFF0000u : right && !low ? 0xFF00FF00u : !right ? 0xFF0000FFu : 0xFFFFFFFFu;
      image->setPixel(x, y, irr::video::SColor(argb));
    }
  return image;
}

// The bytes the engine's image writer for `name`'s extension makes of
// `image`; empty when no writer takes it.  Files of up to 1 MiB.
inline std::string WriteEngineImage(irr::IrrlichtDevice* device, irr::video::IImage* image, const char* name) {
  std::vector<char> memory(1 << 20);
  irr::io::IWriteFile* file = device->getFileSystem()->createMemoryWriteFile(
      memory.data(), static_cast<irr::s32>(memory.size()), name, false);
  if (!file) return "";
  const bool ok = device->getVideoDriver()->writeImageToFile(image, file);
  const long size = file->getPos();
  file->drop();
  return ok && size > 0 ? std::string(memory.data(), static_cast<std::size_t>(size)) : std::string();
}

inline void PutLe(std::string* out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A Targa file: the 18-byte header (no id field), `palette` (ready-made
// colour-map entries of `paletteEntryBits` each; a colour map is declared
// when it is not empty or `paletteEntries` is set), `data` as given, and the
// footer with the signature the loader's content test looks for.
struct TgaFile {
  std::uint8_t imageType = 2;  // 1 colour-mapped, 2 RGB, 3 grey, 10 RLE RGB
  std::uint16_t width = 2, height = 2;
  std::uint8_t depth = 24;
  std::uint8_t descriptor = 0x20;  // rows top to bottom
  std::uint16_t paletteEntries = 0;
  std::uint8_t paletteEntryBits = 24;
  std::string palette;
  std::string data;
  bool footer = true;

  std::string Bytes() const {
    std::string f;
    f.push_back(0);                                                // id length
    f.push_back(paletteEntries || !palette.empty() ? 1 : 0);       // colour map type
    f.push_back(static_cast<char>(imageType));
    PutLe(&f, 0, 2);                                               // first entry
    PutLe(&f, paletteEntries, 2);
    f.push_back(static_cast<char>(paletteEntryBits));
    PutLe(&f, 0, 4);                                               // origin
    PutLe(&f, width, 2);
    PutLe(&f, height, 2);
    f.push_back(static_cast<char>(depth));
    f.push_back(static_cast<char>(descriptor));
    f += palette + data;
    if (footer) {
      PutLe(&f, 0, 8);
      f += std::string("TRUEVISION-XFILE.\0", 18);
    }
    return f;
  }
};

// A Windows bitmap of 8 bits a pixel: the file and info headers, a palette
// of `colours` grey entries and `data` as given (compression 1 is RLE8).
inline std::string BmpFile(std::int32_t width, std::int32_t height, std::uint32_t compression, std::uint32_t colours,
                           const std::string& data) {
  const std::uint32_t offset = 14 + 40 + 4 * colours;
  std::string f = "BM";
  PutLe(&f, offset + static_cast<std::uint32_t>(data.size()), 4);
  PutLe(&f, 0, 4);
  PutLe(&f, offset, 4);
  PutLe(&f, 40, 4);
  PutLe(&f, static_cast<std::uint32_t>(width), 4);
  PutLe(&f, static_cast<std::uint32_t>(height), 4);
  PutLe(&f, 1, 2);  // planes
  PutLe(&f, 8, 2);  // bits a pixel
  PutLe(&f, compression, 4);
  PutLe(&f, static_cast<std::uint32_t>(data.size()), 4);
  PutLe(&f, 0, 8);  // pixels a metre
  PutLe(&f, colours, 4);
  PutLe(&f, 0, 4);
  for (std::uint32_t i = 0; i < colours; ++i) PutLe(&f, i * 0x010101u, 4);
  return f + data;
}

inline void PutBe(std::string* out, std::uint32_t value) {
  for (int i = 3; i >= 0; --i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A PNG file of 8-bit RGBA pixels: the signature, the header chunk with the
// given size, one data chunk holding `rows` (each row's filter byte and
// pixels) deflated, and the end chunk, each chunk with its checksum.
inline std::string PngFile(std::uint32_t width, std::uint32_t height, const std::string& rows) {
  const auto chunk = [](const char* type, const std::string& data) {
    std::string c;
    PutBe(&c, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    c += body;
    PutBe(&c, static_cast<std::uint32_t>(
                  crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    return c;
  };
  std::string header;
  PutBe(&header, width);
  PutBe(&header, height);
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no interlace
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
           static_cast<uLong>(rows.size()));
  packed.resize(packedSize);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

}  // namespace qdtest
