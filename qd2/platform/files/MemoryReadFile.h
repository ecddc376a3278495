// An engine read file over a window of a shared, immutable byte buffer.  The
// file keeps the buffer alive, so entries served in place from an in-memory
// pack stay valid however long their reader holds them.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace irr {
namespace io {

class CSharedMemoryReadFile : public IReadFile {
 public:
  using Buffer = std::shared_ptr<const std::vector<uint8_t>>;

  // The whole buffer.
  CSharedMemoryReadFile(Buffer buffer, const io::path& name);
  // `length` bytes from `offset`; the window must lie inside the buffer.
  CSharedMemoryReadFile(Buffer buffer, size_t offset, size_t length, const io::path& name);

  s32 read(void* buffer, u32 sizeToRead) override;
  bool seek(long finalPos, bool relativeMovement = false) override;
  long getSize() const override { return long(Length); }
  long getPos() const override { return long(Pos); }
  const io::path& getFileName() const override { return Name; }

  const Buffer& buffer() const { return Data; }
  // Where the file's first byte lies in the buffer.
  size_t offset() const { return Offset; }
  const uint8_t* data() const { return Data->data() + Offset; }

 private:
  Buffer Data;
  size_t Offset;
  size_t Length;
  size_t Pos = 0;
  io::path Name;
};

}  // namespace io
}  // namespace irr
