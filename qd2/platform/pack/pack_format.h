// The two LZF containers of the game data, without any engine types:
//  - "PACC" pack archives: a directory of named entries, each stored plain or
//    as a u32 unpacked size followed by LZF data;
//  - "COMP" single files: magic, u32 decoded size, LZF data.
// Every size, offset and name read from a file is checked against the data
// before it is used; a damaged container is refused, never half-decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pack {

// Random access to the bytes of a pack file (an engine file, a memory buffer).
class PackSource {
 public:
  virtual ~PackSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly `size` bytes at `offset`; false when they are not there.
  virtual bool ReadAt(uint64_t offset, void* dst, uint32_t size) = 0;
};

// A pack held in memory (not owned).
class MemorySource : public PackSource {
 public:
  MemorySource(const void* data, uint64_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* dst, uint32_t size) override;

 private:
  const uint8_t* data_;
  uint64_t size_;
};

struct PackEntry {
  std::string name;
  uint32_t storedSize = 0;  // bytes kept in the pack
  uint32_t offset = 0;      // file offset of the stored bytes
  bool compressed = false;
};

// Fixed fields of the pack header: magic and header size.
constexpr char kPackMagic[4] = {'P', 'A', 'C', 'C'};
constexpr char kCompMagic[4] = {'C', 'O', 'M', 'P'};
constexpr uint32_t kCompHeaderSize = 8;

// Reads and checks the directory.  On success `entries` holds one entry per
// directory record in directory order.  Fails (entries emptied) when the magic
// is wrong, the header size does not fit the file, a record runs past the
// directory, or an entry's data runs past the end of the file.
bool ReadPackDirectory(PackSource& source, std::vector<PackEntry>& entries);

// Largest size that `packedSize` bytes of LZF data can decode to.  Used to
// refuse announced sizes no stream of that length can produce.
uint64_t LzfMaxDecodedSize(uint64_t packedSize);

// Decodes exactly `decodedSize` bytes of LZF data into `out`.  False when the
// size is impossible for the input, the data are damaged or decode to another
// length.
bool LzfDecode(const uint8_t* packed, size_t packedSize, uint32_t decodedSize,
               std::vector<uint8_t>& out);

// Turns the stored bytes of one entry into its content: copies a plain entry,
// decodes a compressed one (u32 unpacked size + LZF data).  False for a
// damaged entry.
bool UnpackEntry(const uint8_t* stored, size_t storedSize, bool compressed,
                 std::vector<uint8_t>& out);

enum class CompResult {
  NotComp,  // not a compressed file: use the bytes as they are
  Decoded,  // `out` holds the decoded content
  Damaged,  // begins like a compressed file but cannot be decoded
};

// Checks for the "COMP" header (at least 8 bytes) and decodes.
CompResult DecodeComp(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

// True when a file name's extension is "packs" (case-insensitive): streamed
// packs are read entry by entry and never whole.  A name ending in "." counts
// too, as the engine's extension test answers so.
bool IsStreamedPackName(const std::string& name);
// True for the extensions "pack" and "packs" (and a name ending in ".").
bool IsPackName(const std::string& name);

inline uint32_t ReadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace pack
