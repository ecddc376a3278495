// What the engine reader targets share: one null device for the whole run,
// and memory files over fuzz input or over the bytes a writer makes.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/irrlicht/null_device.h"

namespace qdfuzz {

inline irr::IrrlichtDevice* EngineDevice() {
  static irr::IrrlichtDevice* device = qdtest::CreateNullDevice();
  return device;
}

// A read file over the input (null for an empty one).
inline irr::io::IReadFile* InputFile(const std::uint8_t* data, std::size_t size, const char* name) {
  return EngineDevice()->getFileSystem()->createMemoryReadFile(const_cast<std::uint8_t*>(data),
                                                               static_cast<irr::s32>(size), name, false);
}

// What `write` puts into a memory write file (at most 1 MiB).
template <typename Write>
std::string WrittenBytes(Write write) {
  std::vector<char> memory(1 << 20);
  irr::io::IWriteFile* file = EngineDevice()->getFileSystem()->createMemoryWriteFile(
      memory.data(), static_cast<irr::s32>(memory.size()), "seed", false);
  write(file);
  const long size = file->getPos();
  file->drop();
  return std::string(memory.data(), static_cast<std::size_t>(size > 0 ? size : 0));
}

}  // namespace qdfuzz
