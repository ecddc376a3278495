/*
 * Serves reads from a window of a shared buffer. Pos stays between 0 and Length, which lets read
 * subtract the two without wrapping.
 */
#include "MemoryReadFile.h"

#include <cstring>

namespace irr {
namespace io {

// Length comes from Data because buffer has been moved from; this relies on Data being declared
// before Length.
CSharedMemoryReadFile::CSharedMemoryReadFile(Buffer buffer, const io::path& name)
    : Data(std::move(buffer)), Offset(0), Length(Data->size()), Name(name) {}

CSharedMemoryReadFile::CSharedMemoryReadFile(Buffer buffer, size_t offset, size_t length,
                                             const io::path& name)
    : Data(std::move(buffer)), Offset(offset), Length(length), Name(name) {}

s32 CSharedMemoryReadFile::read(void* buffer, u32 sizeToRead) {
  size_t n = sizeToRead;
  // With Length 10 and Pos 8, a request for 5 gives 2; at the end it gives 0.
  if (n > Length - Pos) n = Length - Pos;
  if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
  if (n) std::memcpy(buffer, data() + Pos, n);
  Pos += n;
  return s32(n);
}

bool CSharedMemoryReadFile::seek(long finalPos, bool relativeMovement) {
  long target = finalPos;
  if (relativeMovement && __builtin_add_overflow(long(Pos), finalPos, &target)) return false;
  if (target < 0 || size_t(target) > Length) return false;
  Pos = size_t(target);
  return true;
}

}  // namespace io
}  // namespace irr
