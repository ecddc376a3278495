// Engine files in memory for format tests: what a writer wrote, as bytes,
// and bytes as a file to read.
#pragma once

#include <irrlicht.h>

#include <functional>
#include <string>
#include <vector>

namespace qdtest {

// Runs write on a memory file; the bytes written, and whether write said
// it succeeded.
inline std::string CaptureWrite(irr::io::IFileSystem* fs, const std::function<bool(irr::io::IWriteFile*)>& write,
                                bool* ok = nullptr, size_t capacity = 1 << 20) {
  std::vector<char> memory(capacity);
  irr::io::IWriteFile* file = fs->createMemoryWriteFile(memory.data(), irr::s32(memory.size()), "out");
  const bool result = write(file);
  const long length = file->getPos();
  file->drop();
  if (ok) *ok = result;
  return std::string(memory.data(), size_t(length));
}

// Runs read on a memory file holding a copy of bytes.
template <class Result>
Result ReadBytes(irr::io::IFileSystem* fs, const std::string& bytes, const char* name,
                 const std::function<Result(irr::io::IReadFile*)>& read) {
  std::string copy = bytes.empty() ? std::string(1, '\0') : bytes;
  irr::io::IReadFile* file = fs->createMemoryReadFile(&copy[0], irr::s32(bytes.size()), name);
  Result r = read(file);
  file->drop();
  return r;
}

}  // namespace qdtest
