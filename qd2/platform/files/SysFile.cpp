/*
 * Sends C-style file calls either to the data archive or to the C runtime. SysOpenFile makes the
 * choice when a file is opened, and the later calls find it again by asking ArchiveIsHandle.
 */
#include "SysFile.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "qd2/platform/archive/Archive.h"
#include "steam/SavePath.h"

const char* SysArchiveLookupName(const char* path) {
  // "x/winfiles/a.bin" gives "/a.bin"; a path without the folder is looked up as it stands.
  const char* at = std::strstr(path, "winfiles");
  return at ? at + 8 : path;
}

FILE* SysOpenFile(const char* path, const char* mode) {
  const char* name = SysArchiveLookupName(path);
  // Only the exact mode "rb" tries the archive; the disk gets the full path, not the shortened
  // name.
  if (std::strcmp(mode, "rb") == 0 && ArchiveExists(name)) return ArchiveOpen(name);
  return std::fopen(path, mode);
}

int SysReadFile(void* buffer, size_t size, size_t count, FILE* file) {
  if (ArchiveIsHandle(file)) return ArchiveRead(buffer, size, count, file);
  return int(std::fread(buffer, size, count, file));
}

int SysSeekFile(FILE* file, long offset, int origin) {
  if (ArchiveIsHandle(file)) return ArchiveSeek(file, offset, origin);
  return std::fseek(file, offset, origin);
}

long SysTellFile(FILE* file) {
  if (ArchiveIsHandle(file)) return ArchiveTell(file);
  return std::ftell(file);
}

int SysCloseFile(FILE* file) {
  if (ArchiveIsHandle(file)) return ArchiveClose(file) ? 1 : 0;
  return std::fclose(file);
}

int SysAccess(const char* path, int mode) {
  if (ArchiveExists(path)) return 1;
  return access(path, mode);
}

bool SysDeleteFile(const char* name) {
  std::string path = SysMapSavePath(name);
  if (!path.empty()) std::remove(path.c_str());
  return true;
}
