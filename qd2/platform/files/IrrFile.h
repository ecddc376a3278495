// The script level of the file layer: stdio-shaped files over engine files,
// used by Lua's io library and chunk loader, the save code and the Ogg
// reader.  Opening maps the save names ("savedata0:" into the save folder,
// "data:/" to "savedata/") and asks the engine's file system, so mounted
// archives, the data archive and the disk are reached through one path.
#pragma once

#include <irrlicht.h>

#include <cstdarg>
#include <cstddef>
#include <string>

// "data:/" names live in the "savedata" folder under the working folder:
// the name with that prefix replaced by "savedata/"; others unchanged.
std::string SysMapDataName(std::string name);

// The file system every IrrFile is opened through (the graphics object sets
// it when the device exists; null closes the door).
void SysSetFileSystem(irr::io::IFileSystem* fileSystem);
irr::io::IFileSystem* SysGetFileSystem();

class IrrFile {
 public:
  virtual ~IrrFile() = default;
  virtual bool isValid() const { return true; }
  virtual void close() = 0;
  virtual size_t read(void* buffer, size_t bytes) = 0;
  virtual size_t write(const void* buffer, size_t bytes) = 0;
  virtual int seek(long offset, int origin) = 0;
  virtual long tell() = 0;
  virtual int getc() = 0;
  virtual int ungetc(int c) = 0;
  virtual int eof() = 0;
};

class IrrReadFile : public IrrFile {
 public:
  // Maps the save names, then opens through the engine's file system.
  static IrrReadFile* Open(const std::string& name);
  explicit IrrReadFile(irr::io::IReadFile* file) : File(file) {}
  ~IrrReadFile() override { close(); }

  void close() override;
  size_t read(void* buffer, size_t bytes) override;
  size_t write(const void*, size_t) override { return 0; }
  int seek(long offset, int origin) override;
  long tell() override;
  int getc() override;
  int ungetc(int c) override;
  int eof() override;

 private:
  irr::io::IReadFile* File;
};

class IrrWriteFile : public IrrFile {
 public:
  // Maps "data:/" only (save code maps its names itself), then creates the
  // file on the disk through the engine's file system.
  static IrrWriteFile* Open(const std::string& name);
  explicit IrrWriteFile(irr::io::IWriteFile* file) : File(file) {}
  ~IrrWriteFile() override { close(); }

  void close() override;
  size_t read(void*, size_t) override { return 0; }
  size_t write(const void* buffer, size_t bytes) override;
  int seek(long, int) override { return 0; }
  long tell() override;
  int getc() override { return 0; }
  int ungetc(int) override { return 0; }
  int eof() override { return 0; }

 private:
  irr::io::IWriteFile* File;
};

// Strips a leading "./" or ".\\"; "r"/"rb" read, "w"/"wb" write; any other
// mode, or nothing to open: null.
IrrFile* IrrFileOpen(const char* name, const char* mode);
// Closes `file` when given, then opens the name.
IrrFile* IrrFileReopen(const char* name, const char* mode, IrrFile* file);
int IrrFileClose(IrrFile* file);
// Bytes read (not items).
size_t IrrFileRead(void* buffer, size_t size, size_t count, IrrFile* file);
// Items written: bytes written / size; 0 when size x count is 0.
size_t IrrFileWrite(const void* buffer, size_t size, size_t count, IrrFile* file);
int IrrFileSeek(IrrFile* file, long offset, int origin);
long IrrFileTell(IrrFile* file);
int IrrFileGetc(IrrFile* file);
int IrrFileUngetc(int c, IrrFile* file);
int IrrFileEof(IrrFile* file);
// Formatted and character output written through the file itself.
int IrrFilePrintf(IrrFile* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
int IrrFileVPrintf(IrrFile* file, const char* format, va_list args);
int IrrFilePutc(int c, IrrFile* file);
int IrrFilePuts(const char* text, IrrFile* file);
// One line (up to and with its '\n', at most size - 1 bytes); null at the end.
char* IrrFileGets(char* buffer, int size, IrrFile* file);
// A number as "%lf" reads it; 1 when one was read.
int IrrFileScanNumber(IrrFile* file, double* value);

// Whether a pointer is an IrrFile that is open now (the Lua hooks tell these
// from C runtime streams).
bool IrrFileIsOpen(const void* file);

// Sends Lua's io library, chunk loader, print and require's searcher through
// the IrrFile functions; the standard streams and any other C runtime file
// still go to the C runtime, and print's text goes to the debug output.
void InstallLuaFileHooks();
void RemoveLuaFileHooks();

// The whole file layer for one engine file system: the engine's opener and
// exists test, the IrrFile file system and Lua's hooks.  Null takes the
// engine side down; Lua's hooks stay, so files a Lua state still holds close
// through IrrFile (new opens then find nothing).
void SysInstallFileLayer(irr::io::IFileSystem* fileSystem);
