// The reader's answer for a save file's bytes (kept apart from the file
// access so the fuzz target checks it alone).
#include "SaveCrc16.h"
#include "SaveFile.h"

std::string ParseSaveFile(const char* data, size_t size) {
  if (size < 4) return kSaveError;
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  const uint32_t stored = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
  if (stored != SaveCrc16(data + 4, size - 4)) return kSaveError;
  return std::string(data + 4, size - 4);
}
