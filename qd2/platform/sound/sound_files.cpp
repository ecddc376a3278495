/*
 * Wraps the C runtime's file calls in functions that take an untyped handle, and hands them out as
 * one table.
 */
#include "sound_files.h"

#include <cstdio>

namespace sound {
namespace {

void* StdioOpen(const char* name, const char* mode) { return std::fopen(name, mode); }
size_t StdioRead(void* buffer, size_t size, size_t count, void* file) {
  // An item size of 1 makes fread count bytes: asking for 100 items of 4 with 250 bytes left
  // returns 250, not 62.
  return std::fread(buffer, 1, size * count, static_cast<std::FILE*>(file));
}
int StdioSeek(void* file, long offset, int origin) {
  return std::fseek(static_cast<std::FILE*>(file), offset, origin);
}
long StdioTell(void* file) { return std::ftell(static_cast<std::FILE*>(file)); }
int StdioClose(void* file) { return std::fclose(static_cast<std::FILE*>(file)); }

}  // namespace

SoundFileFunctions StdioSoundFiles() {
  SoundFileFunctions f;
  f.open = StdioOpen;
  f.read = StdioRead;
  f.seek = StdioSeek;
  f.tell = StdioTell;
  f.close = StdioClose;
  return f;
}

}  // namespace sound
