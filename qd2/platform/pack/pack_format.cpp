/*
 * Reads the directory of a pack and decodes LZF data, both for pack entries and for single blocks
 * that start with kCompMagic. The directory is read through PackSource, so the same checks serve
 * packs in memory and on file. Both kinds of compressed data state their decoded size in four
 * bytes, and LzfDecode tests that figure for plausibility before allocating.
 */
#include "pack_format.h"

#include <cstring>

extern "C" {
#include <lzf.h>
}

namespace pack {
namespace {

// Extension after the last '.', or nullptr when the name has no '.'.
const char* Extension(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? nullptr : name.c_str() + dot + 1;
}

bool EqualsIgnoreCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  // Both must end together: "pack" against "packs" leaves an 's' over and is unequal.
  return *a == 0 && *b == 0;
}

}  // namespace

bool MemorySource::ReadAt(uint64_t offset, void* dst, uint32_t size) {
  // Subtracting avoids the overflow that offset + size could have. With 100 bytes and offset 90, a
  // size of 10 passes and 11 fails.
  if (offset > size_ || size > size_ - offset) return false;
  if (size) std::memcpy(dst, data_ + offset, size);
  return true;
}

bool IsStreamedPackName(const std::string& name) {
  const char* ext = Extension(name);
  // A name that ends in '.' has an empty extension and counts as a streamed pack.
  return ext && (*ext == 0 || EqualsIgnoreCase(ext, "packs"));
}

bool IsPackName(const std::string& name) {
  const char* ext = Extension(name);
  return ext && (*ext == 0 || EqualsIgnoreCase(ext, "pack") || EqualsIgnoreCase(ext, "packs"));
}

bool ReadPackDirectory(PackSource& source, std::vector<PackEntry>& entries) {
  entries.clear();
  const uint64_t fileSize = source.Size();
  uint8_t head[8];
  if (fileSize < 12 || !source.ReadAt(0, head, 8) || std::memcmp(head, kPackMagic, 4) != 0)
    return false;
  const uint32_t headerSize = ReadLE32(head + 4);
  // The directory holds at least its entry count.
  if (headerSize < 12 || headerSize > fileSize) return false;
  // headerSize counts from the start of the file, including the 8 bytes already read. The minimum
  // of 12 leaves 4 bytes here, just the count.
  std::vector<uint8_t> dir(headerSize - 8);
  if (!source.ReadAt(8, dir.data(), uint32_t(dir.size()))) return false;

  const uint8_t* p = dir.data();
  const uint8_t* end = p + dir.size();
  const uint32_t count = ReadLE32(p);
  p += 4;
  // Each record takes at least 6 bytes: refuse counts the directory cannot hold
  // before reserving anything.
  if (count > size_t(end - p) / 6) return false;
  entries.reserve(count);
  // Offsets are not stored: the data follows the header back to back. After a 100-byte header,
  // entries of 30 and 50 bytes start at 100 and 130.
  uint64_t offset = headerSize;
  for (uint32_t i = 0; i < count; ++i) {
    if (end - p < 6) break;
    PackEntry e;
    e.storedSize = ReadLE32(p);
    e.compressed = p[4] != 0;
    const uint8_t nameLength = p[5];
    p += 6;
    if (size_t(end - p) < nameLength) break;
    e.name.assign(reinterpret_cast<const char*>(p), nameLength);
    p += nameLength;
    if (offset + e.storedSize > fileSize) break;
    // A compressed entry starts with its 4-byte decoded size.
    if (e.compressed && e.storedSize < 4) break;
    e.offset = uint32_t(offset);
    offset += e.storedSize;
    entries.push_back(std::move(e));
  }
  // Each break above ends up here, so one bad record refuses the whole directory.
  if (entries.size() != count) {
    entries.clear();
    return false;
  }
  return true;
}

uint64_t LzfMaxDecodedSize(uint64_t packedSize) {
  // The longest LZF item is a 3-byte back reference that copies 264 bytes.
  return packedSize * 88;
}

bool LzfDecode(const uint8_t* packed, size_t packedSize, uint32_t decodedSize,
               std::vector<uint8_t>& out) {
  out.clear();
  if (decodedSize == 0) return packedSize == 0;
  // Bounds the allocation below: 10 packed bytes can give at most 880, so a larger claim is
  // refused.
  if (packedSize == 0 || decodedSize > LzfMaxDecodedSize(packedSize)) return false;
  out.resize(decodedSize);
  unsigned int got = lzf_decompress(packed, unsigned(packedSize), out.data(), decodedSize);
  // lzf_decompress returns 0 on error, so this catches bad data as well as output that is too
  // short.
  if (got != decodedSize) {
    out.clear();
    out.shrink_to_fit();
    return false;
  }
  return true;
}

bool UnpackEntry(const uint8_t* stored, size_t storedSize, bool compressed,
                 std::vector<uint8_t>& out) {
  if (!compressed) {
    out.assign(stored, stored + storedSize);
    return true;
  }
  if (storedSize < 4) return false;
  return LzfDecode(stored + 4, storedSize - 4, ReadLE32(stored), out);
}

CompResult DecodeComp(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  // `out` is left untouched when the data is not of this kind, but is emptied when it is damaged.
  if (size < kCompHeaderSize || std::memcmp(data, kCompMagic, 4) != 0) return CompResult::NotComp;
  return LzfDecode(data + kCompHeaderSize, size - kCompHeaderSize, ReadLE32(data + 4), out)
             ? CompResult::Decoded
             : CompResult::Damaged;
}

}  // namespace pack
