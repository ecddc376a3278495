// The system messages of "etc/sysmes.dat": a relocatable block holding an
// array of records {key, reserved, window x, y, width, height, lines,
// reserved} ended by a record whose key is null; `lines` points at entries
// {text, reserved} ended by a null text.  Every record, line list and text
// must end inside the block; a damaged file is refused whole.  A key the
// file lacks shows the key itself (logged).
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/file/sir_ptr.h"
#include "game/text/file_buffer.h"

struct SysMesLine {
  SirPtr<const char> text;
  std::uint32_t reserved;
};
static_assert(sizeof(SysMesLine) == 12, "relocated line entry");

struct SysMesRecord {
  SirPtr<const char> key;
  std::uint32_t reserved0;
  std::int32_t x, y, width, height;
  SirPtr<const SysMesLine> lines;
  std::uint32_t reserved1;
};
static_assert(sizeof(SysMesRecord) == 40, "relocated message record");

constexpr int kSysMesMaxLines = 16;

// One message: its window rectangle and its lines.
struct SystemMessage {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  const char* lines[kSysMesMaxLines] = {};
  int lineCount = 0;
  bool found = false;  // false: the key itself stands as the only line
};

// Checks a relocated table lying in [begin, end); the number of records
// before the terminator, or -1 when anything runs outside the block or a
// message has more than kSysMesMaxLines lines.
int CheckSystemMessages(const void* root, const void* begin, const void* end);
// The message of `key` in a checked table; a missing key gives the key
// itself as the message (`found` false).
SystemMessage FindSystemMessage(const void* root, const char* key);

class SystemMessageFile {
 public:
  // Loads and checks "etc/sysmes.dat"; false (logged) when it is missing or
  // damaged, after which every key shows itself.
  bool Load(const char* path = "etc/sysmes.dat");
  SystemMessage Find(const char* key) const;

 private:
  FileBuffer file_;
  const void* root_ = nullptr;
};
