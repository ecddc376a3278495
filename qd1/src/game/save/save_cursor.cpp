/*
 * Moves raw bytes between callers and one image buffer through a file-wide pointer and offset,
 * which the free functions and both adapters share. SaveCursorSet must name an image before any
 * block can move; each read or write then advances the offset by the bytes really copied.
 */
#include "game/save/save_cursor.h"

#include <algorithm>
#include <cstring>

#include "dorvane/epu_links.h"
#include "framework/system/log.h"
#include "game/game_links.h"

namespace {

std::uint8_t* g_image = nullptr;
std::uint32_t g_offset = 0;

struct InterpreterCursor final : IEpuSaveCursor {
  void Write(const void* source, uint32_t size, const char* label) override { SaveDataWrite(source, size, label); }
  bool Read(void* destination, uint32_t size, const char* label) override {
    return SaveDataRead(destination, size, label);
  }
};

struct ModuleCursor final : ISaveCursorLinks {
  // The leading :: picks the free function; without it the method would call itself.
  void SaveDataWrite(const void* source, std::uint32_t size) override { ::SaveDataWrite(source, size); }
  bool SaveDataRead(void* destination, std::uint32_t size, const char* label) override {
    return ::SaveDataRead(destination, size, label);
  }
};

// The subtraction cannot wrap: the offset is clamped to 22016 wherever it is set and grows by at
// most this result.
std::uint32_t Room() { return g_image ? kSaveImageBytes - g_offset : 0; }

}  // namespace

void SaveCursorSet(std::uint8_t* image, std::uint32_t offset) {
  g_image = image;
  g_offset = std::min(offset, kSaveImageBytes);
}

std::uint32_t SaveCursorOffset() { return g_image ? g_offset : 0; }

void SaveCursorSeek(std::uint32_t offset) { g_offset = std::min(offset, kSaveImageBytes); }

void SaveDataWrite(const void* source, std::uint32_t size, const char* label) {
  std::uint32_t n = std::min(size, Room());
  if (n < size) LogPrint("Save block \"%s\" does not fit the save image\n", label ? label : "");
  if (n) std::memcpy(g_image + g_offset, source, n);
  g_offset += n;
}

bool SaveDataRead(void* destination, std::uint32_t size, const char* label) {
  std::uint32_t n = std::min(size, Room());
  if (n) std::memcpy(destination, g_image + g_offset, n);
  if (n < size) {
    // With 10 bytes left, a read of 16 copies 10, zeroes the last 6 and returns false.
    std::memset(static_cast<std::uint8_t*>(destination) + n, 0, size - n);
    LogPrint("Save block \"%s\" lies past the save image's end\n", label ? label : "");
  }
  g_offset += n;
  return n == size;
}

IEpuSaveCursor* SaveCursorForInterpreter() {
  static InterpreterCursor cursor;
  return &cursor;
}

ISaveCursorLinks* SaveCursorForModules() {
  static ModuleCursor cursor;
  return &cursor;
}
