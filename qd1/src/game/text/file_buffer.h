// A whole file read from the data archive (through FileReader: "us/" first
// in English, relocatable blocks relocated) into one block of the tagged
// pool, kept until released.
#pragma once

#include <cstdint>

#include "framework/file/file_reader.h"

class FileBuffer {
 public:
  FileBuffer() = default;
  explicit FileBuffer(const char* name) { Load(name); }
  ~FileBuffer() { Release(); }
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;

  // Releases any previous block, then reads `name` into a pool block (tag
  // 1, the name as label) and returns the data: the block itself, or the
  // root of a relocated block.  A "SIR0" block gets a block large enough for
  // its relocated form.  The file's bytes are followed by a 0 byte, so a
  // text can be read as a C string.  Null (and size 0) when the file cannot
  // be opened or read, or is a damaged relocatable block.
  void* Load(const char* name);
  // The file's bytes as they stand, never relocated: data that is no block
  // (a voice's lip-sync loudness, whose first bytes may read "SIR0").  Null
  // (and size 0) when the file cannot be opened or read, or is empty.
  void* LoadBytes(const char* name);
  // Frees the block and closes the reader.
  void Release();

  void* Data() const { return data_; }
  // The file's size in bytes.
  uint32_t Size() const { return size_; }
  // The bytes of the block that hold the data from Block() on: the file's
  // size, or more for a "SIR0" block expanded by its relocation.
  uint32_t Capacity() const { return capacity_; }
  // The pool block that holds the file.
  void* Block() const { return block_; }

 private:
  void* Read(const char* name, bool relocate);

  void* block_ = nullptr;
  void* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  FileReader reader_;
};
