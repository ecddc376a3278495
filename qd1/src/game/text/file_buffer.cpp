#include "game/text/file_buffer.h"

#include <cstring>

#include "framework/file/sir_block.h"
#include "ruz/tagged_heap.h"

void* FileBuffer::Load(const char* name) { return Read(name, true); }

void* FileBuffer::LoadBytes(const char* name) { return Read(name, false); }

void* FileBuffer::Read(const char* name, bool relocate) {
  Release();
  if (!reader_.Open(name)) {
    reader_.Close();
    return nullptr;
  }
  const uint32_t size = reader_.Size();
  // One byte more than the file: texts end with a 0 byte, as the text
  // readers expect.
  void* block = TaggedHeapAlloc(size_t{size} + 1, kTagFile, name);
  if (!block) {
    reader_.Close();
    return nullptr;
  }
  const uint32_t got = reader_.ReadRaw(block, size);
  static_cast<char*>(block)[got] = '\0';
  if (!relocate) {
    if (got == 0) {
      TaggedHeapFree(block);
      return nullptr;
    }
    block_ = data_ = block;
    size_ = capacity_ = got;
    return data_;
  }
  const size_t need = got ? SirRelocatedSize(block, got) : 0;
  if (need > size) {
    // A "SIR0" block grows when relocated: move it to a block that holds
    // the expanded form.
    void* larger = TaggedHeapAlloc(need + 1, kTagFile, name);
    if (larger) std::memcpy(larger, block, size_t{got} + 1);
    TaggedHeapFree(block);
    block = larger;
  }
  void* data = block && need ? RelocateSirBlock(block, got, need > size ? need : size) : nullptr;
  if (!data) {
    if (block) TaggedHeapFree(block);
    return nullptr;
  }
  block_ = block;
  data_ = data;
  size_ = size;
  capacity_ = static_cast<uint32_t>(need > size ? need : size);
  return data_;
}

void FileBuffer::Release() {
  if (block_) TaggedHeapFree(block_);
  block_ = nullptr;
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  reader_.Close();
}
