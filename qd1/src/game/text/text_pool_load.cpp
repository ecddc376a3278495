/*
 * Opens the named file in a temporary buffer and lets LoadText parse its bytes.
 */
#include "game/text/file_buffer.h"
#include "game/text/text_pool.h"

bool CTextPool::Load(int entryCapacity, int textCapacity, const char* fileName, int /*reserved*/) {
  FileBuffer file(fileName);
  return LoadText(entryCapacity, textCapacity, static_cast<const char*>(file.Data()), file.Size());
}
