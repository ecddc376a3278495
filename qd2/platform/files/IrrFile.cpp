/*
 * Gives stdio-shaped calls over engine files. IrrFileOpen picks the reader or the writer by mode,
 * that class's Open maps the name and asks the shared file system for an engine file, and the new
 * IrrFile holds it until close drops it. Files from IrrFileOpen are also kept in a locked set of
 * addresses, so IrrFileIsOpen can judge a pointer without reading through it. The text functions
 * near the end work through the virtual calls and hold no state between calls.
 */
#include "IrrFile.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "steam/SavePath.h"

namespace {

// Each Open copies this pointer into a local once, so its null test and its use see the same value
// even if another thread changes it. No reference is taken here: whoever sets it must keep the
// object alive while files may be opened.
std::atomic<irr::io::IFileSystem*> g_fileSystem{nullptr};

std::mutex g_openLock;
std::unordered_set<const void*> g_open;

void Register(IrrFile* file) {
  std::lock_guard<std::mutex> hold(g_openLock);
  g_open.insert(file);
}

void Unregister(IrrFile* file) {
  std::lock_guard<std::mutex> hold(g_openLock);
  g_open.erase(file);
}

}  // namespace

std::string SysMapDataName(std::string name) {
  // "data:/a/b.dat" becomes "savedata/a/b.dat". A name shorter than the prefix compares unequal
  // and passes through.
  if (name.compare(0, 6, "data:/") == 0) name.replace(0, 6, "savedata/");
  return name;
}

void SysSetFileSystem(irr::io::IFileSystem* fileSystem) { g_fileSystem = fileSystem; }
irr::io::IFileSystem* SysGetFileSystem() { return g_fileSystem; }

// ---- IrrReadFile ----

IrrReadFile* IrrReadFile::Open(const std::string& name) {
  std::string mapped = SysIsSavePath(name) ? SysMapSavePath(name) : name;
  mapped = SysMapDataName(mapped);
  irr::io::IFileSystem* fs = g_fileSystem;
  if (!fs || mapped.empty()) return nullptr;
  irr::io::IReadFile* file = fs->createAndOpenFile(mapped.c_str());
  return file ? new IrrReadFile(file) : nullptr;
}

void IrrReadFile::close() {
  if (File) File->drop();
  File = nullptr;
}

size_t IrrReadFile::read(void* buffer, size_t bytes) {
  if (!File || bytes == 0) return 0;
  // The engine takes a 32-bit count and answers with a signed one, so a larger request is cut to
  // 0x7FFFFFFF and comes back short.
  irr::s32 n = File->read(buffer, irr::u32(bytes > 0x7FFFFFFF ? 0x7FFFFFFF : bytes));
  return n < 0 ? 0 : size_t(n);
}

int IrrReadFile::seek(long offset, int origin) {
  if (!File) return -1;
  bool ok;
  switch (origin) {
    case SEEK_SET: ok = File->seek(offset); break;
    case SEEK_CUR: ok = File->seek(offset, true); break;
    case SEEK_END: {
      long target;
      // The engine's seek knows only absolute and relative moves, so the target is worked out from
      // the size: size 100 with offset -10 seeks to 90. An overflowing sum fails without moving.
      ok = !__builtin_add_overflow(File->getSize(), offset, &target) && File->seek(target);
      break;
    }
    default: return 0;
  }
  return ok ? 0 : -1;
}

long IrrReadFile::tell() { return File ? File->getPos() : -1; }

int IrrReadFile::getc() {
  unsigned char c;
  return read(&c, 1) == 1 ? c : EOF;
}

int IrrReadFile::ungetc(int c) {
  // Pushing back the end of the file moves nothing (the loader does so after
  // reading a file to its end).
  if (c == EOF || !File) return EOF;
  // Only the position moves; c is not stored, so the next getc reads the byte that is in the file.
  File->seek(-1, true);
  return c;
}

// Compares positions, so it is true as soon as the last byte has been read, with no failed read
// needed first as in C.
int IrrReadFile::eof() { return File && File->getPos() == File->getSize(); }

// ---- IrrWriteFile ----

IrrWriteFile* IrrWriteFile::Open(const std::string& name) {
  std::string mapped = SysMapDataName(name);
  irr::io::IFileSystem* fs = g_fileSystem;
  if (!fs || mapped.empty()) return nullptr;
  irr::io::IWriteFile* file = fs->createAndWriteFile(mapped.c_str(), false);
  return file ? new IrrWriteFile(file) : nullptr;
}

void IrrWriteFile::close() {
  if (File) File->drop();
  File = nullptr;
}

size_t IrrWriteFile::write(const void* buffer, size_t bytes) {
  if (!File || bytes == 0) return 0;
  irr::s32 n = File->write(buffer, irr::u32(bytes > 0x7FFFFFFF ? 0x7FFFFFFF : bytes));
  return n < 0 ? 0 : size_t(n);
}

long IrrWriteFile::tell() { return File ? File->getPos() : -1; }

// ---- stdio-shaped functions ----

IrrFile* IrrFileOpen(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  if ((name[0] == '.' && (name[1] == '/' || name[1] == '\\'))) name += 2;
  IrrFile* file = nullptr;
  if (!std::strcmp(mode, "r") || !std::strcmp(mode, "rb"))
    file = IrrReadFile::Open(name);
  else if (!std::strcmp(mode, "w") || !std::strcmp(mode, "wb"))
    file = IrrWriteFile::Open(name);
  if (file) Register(file);
  return file;
}

IrrFile* IrrFileReopen(const char* name, const char* mode, IrrFile* file) {
  if (file) IrrFileClose(file);
  return IrrFileOpen(name, mode);
}

int IrrFileClose(IrrFile* file) {
  // Taken out of the set before the delete: once the memory is free, another thread's open could
  // get the same address, and a late erase would remove that new file's entry.
  Unregister(file);
  file->close();
  delete file;
  return 0;
}

size_t IrrFileRead(void* buffer, size_t size, size_t count, IrrFile* file) {
  return file->read(buffer, size * count);
}

size_t IrrFileWrite(const void* buffer, size_t size, size_t count, IrrFile* file) {
  if (size * count == 0) return 0;
  // Counts whole items: 10 bytes written at size 4 answer 2. The zero test above also keeps this
  // division from dividing by 0.
  return file->write(buffer, size * count) / size;
}

int IrrFileSeek(IrrFile* file, long offset, int origin) { return file->seek(offset, origin); }
long IrrFileTell(IrrFile* file) { return file->tell(); }
int IrrFileGetc(IrrFile* file) { return file->getc(); }
int IrrFileUngetc(int c, IrrFile* file) { return file->ungetc(c); }
int IrrFileEof(IrrFile* file) { return file->eof(); }

int IrrFileVPrintf(IrrFile* file, const char* format, va_list args) {
  char small[256];
  va_list again;
  // The first vsnprintf uses up args, so a second pass over long text needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  if (n < 0) {
    va_end(again);
    return n;
  }
  const char* text = small;
  std::vector<char> large;
  // n leaves out the terminator: 255 characters still fit in small, while 256 need the larger
  // buffer of 257 bytes.
  if (size_t(n) >= sizeof small) {
    large.resize(size_t(n) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    text = large.data();
  }
  va_end(again);
  return file->write(text, size_t(n)) == size_t(n) ? n : -1;
}

int IrrFilePrintf(IrrFile* file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = IrrFileVPrintf(file, format, args);
  va_end(args);
  return n;
}

int IrrFilePutc(int c, IrrFile* file) {
  unsigned char byte = static_cast<unsigned char>(c);
  return file->write(&byte, 1) == 1 ? byte : EOF;
}

int IrrFilePuts(const char* text, IrrFile* file) {
  size_t n = std::strlen(text);
  return file->write(text, n) == n ? 0 : EOF;
}

char* IrrFileGets(char* buffer, int size, IrrFile* file) {
  if (size <= 0) return nullptr;
  int used = 0;
  // Leaves room for the terminator, so a size of 1 reads nothing and answers null.
  while (used < size - 1) {
    int c = file->getc();
    if (c == EOF) break;
    buffer[used++] = char(c);
    if (c == '\n') break;
  }
  if (used == 0) return nullptr;
  buffer[used] = 0;
  return buffer;
}

int IrrFileScanNumber(IrrFile* file, double* value) {
  int c;
  do c = file->getc();
  while (c != EOF && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'));
  if (c == EOF) return EOF;
  // Gather what can belong to a number, let strtod take the longest number,
  // and give back the rest.
  std::string text;
  while (c != EOF && text.size() < 256 && (std::strchr("0123456789+-.eExXpPabcdefABCDEFinftyINFTY", c))) {
    text.push_back(char(c));
    c = file->getc();
  }
  // The character that ended the gathering is given back first, so the position lies just after
  // text when the unused part is counted back.
  if (c != EOF) file->ungetc(c);
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  size_t used = size_t(end - text.c_str());
  // For "12abz" the loop gathers "12ab" and strtod takes "12"; moving back 2 bytes makes "ab" the
  // next thing read.
  if (used < text.size()) file->seek(-long(text.size() - used), SEEK_CUR);
  // No number found: all gathered characters have been given back, but the white space before them
  // stays skipped, and value is left untouched.
  if (used == 0) return 0;
  *value = v;
  return 1;
}

bool IrrFileIsOpen(const void* file) {
  std::lock_guard<std::mutex> hold(g_openLock);
  return g_open.count(file) != 0;
}
