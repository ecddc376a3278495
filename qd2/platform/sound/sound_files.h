// The stdio-shaped functions through which sound files are opened and read.
// The default goes to the C runtime on disk; the program plugs in its file
// layer (mounted archives, the data archive, the disk) with the same shape.
#pragma once

#include <cstddef>

namespace sound {

struct SoundFileFunctions {
  // Null when the file cannot be opened.
  void* (*open)(const char* name, const char* mode) = nullptr;
  // Reads size x count bytes; returns the number of bytes read.
  size_t (*read)(void* buffer, size_t size, size_t count, void* file) = nullptr;
  // fseek's origins (SEEK_SET, SEEK_CUR, SEEK_END); 0 on success.
  int (*seek)(void* file, long offset, int origin) = nullptr;
  long (*tell)(void* file) = nullptr;
  int (*close)(void* file) = nullptr;
};

// Files on disk through the C runtime.
SoundFileFunctions StdioSoundFiles();

}  // namespace sound
