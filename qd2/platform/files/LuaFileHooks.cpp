// Lua's file calls, sent to IrrFile for the files Lua opened and to the C
// runtime for its standard streams (and files such as io.tmpfile's).
#include <cstdio>

#include "EngineFiles.h"
#include "IrrFile.h"
#include "hooks/SysHooks.h"

extern "C" {
#include "lfilehooks.h"
}

namespace {

// The functions used below for a FILE* that is not an open IrrFile.
const lua_FileHooks& Stdio() { return *lua_stdiofilehooks(); }

// The open set is asked before the cast, so a C runtime stream is never used as an IrrFile. A
// closed IrrFile is no longer in the set and would be passed on to the C runtime, so a FILE* must
// not be used after Close.
IrrFile* AsIrr(FILE* f) { return IrrFileIsOpen(f) ? reinterpret_cast<IrrFile*>(f) : nullptr; }
FILE* AsFile(IrrFile* f) { return reinterpret_cast<FILE*>(f); }

FILE* Open(const char* name, const char* mode) { return AsFile(IrrFileOpen(name, mode)); }

FILE* Reopen(const char* name, const char* mode, FILE* f) {
  // A file stays with the side that opened it: an IrrFile is closed and opened anew as an IrrFile,
  // a C runtime stream is reopened by the runtime.
  if (IrrFile* irr = AsIrr(f)) return AsFile(IrrFileReopen(name, mode, irr));
  return Stdio().reopen(name, mode, f);
}

int Close(FILE* f) {
  if (IrrFile* irr = AsIrr(f)) return IrrFileClose(irr);
  return Stdio().close(f);
}

size_t Read(void* p, size_t size, size_t n, FILE* f) {
  if (IrrFile* irr = AsIrr(f)) return IrrFileRead(p, size, n, irr);
  return Stdio().read(p, size, n, f);
}

size_t Write(const void* p, size_t size, size_t n, FILE* f) {
  if (IrrFile* irr = AsIrr(f)) return IrrFileWrite(p, size, n, irr);
  return Stdio().write(p, size, n, f);
}

int Seek(FILE* f, long offset, int origin) {
  if (IrrFile* irr = AsIrr(f)) return IrrFileSeek(irr, offset, origin);
  return Stdio().seek(f, offset, origin);
}

long Tell(FILE* f) {
  if (IrrFile* irr = AsIrr(f)) return IrrFileTell(irr);
  return Stdio().tell(f);
}

int Getch(FILE* f) {
  if (IrrFile* irr = AsIrr(f)) return IrrFileGetc(irr);
  return Stdio().getch(f);
}

int Ungetch(int c, FILE* f) {
  if (IrrFile* irr = AsIrr(f)) return IrrFileUngetc(c, irr);
  return Stdio().ungetch(c, f);
}

int Eof(FILE* f) {
  if (IrrFile* irr = AsIrr(f)) return IrrFileEof(irr);
  return Stdio().eof(f);
}

// An IrrFile keeps no error flag, so it reports none and ClearError has nothing to do for it.
int Error(FILE* f) { return AsIrr(f) ? 0 : Stdio().error(f); }

void ClearError(FILE* f) {
  if (!AsIrr(f)) Stdio().clearerror(f);
}

// A null f goes on to the C runtime's flush rather than being looked up in the open set.
int Flush(FILE* f) { return f && AsIrr(f) ? 0 : Stdio().flush(f); }

char* ReadLine(char* s, int n, FILE* f) {
  if (IrrFile* irr = AsIrr(f)) return IrrFileGets(s, n, irr);
  return Stdio().readline(s, n, f);
}

int WriteString(const char* s, FILE* f) {
  // Only this call turns stdout aside; Write and VFormat on stdout still reach the C runtime.
  if (f == stdout) {
    SysDebugPuts(s);
    return 0;
  }
  if (IrrFile* irr = AsIrr(f)) return IrrFilePuts(s, irr);
  return Stdio().writestring(s, f);
}

int VFormat(FILE* f, const char* fmt, va_list ap) {
  if (IrrFile* irr = AsIrr(f)) return IrrFileVPrintf(irr, fmt, ap);
  return Stdio().vformat(f, fmt, ap);
}

int ScanNumber(FILE* f, lua_Number* d) {
  if (IrrFile* irr = AsIrr(f)) return IrrFileScanNumber(irr, d);
  return Stdio().scannumber(f, d);
}

int SetBuffer(FILE* f, char* buf, int mode, size_t size) {
  return AsIrr(f) ? 0 : Stdio().setbuffer(f, buf, mode, size);
}

// Filled by position, so the order must match the members of lua_FileHooks. Getch, Eof, Error and
// Flush share one signature, and swapping them would still compile.
const lua_FileHooks kHooks = {Open,  Reopen, Close,  Read,     Write,       Seek,
                              Tell,  Getch,  Ungetch, Eof,     Error,       ClearError,
                              Flush, ReadLine, WriteString, VFormat, ScanNumber, SetBuffer};

}  // namespace

void InstallLuaFileHooks() { lua_setfilehooks(&kHooks); }
void RemoveLuaFileHooks() { lua_setfilehooks(nullptr); }

void SysInstallFileLayer(irr::io::IFileSystem* fileSystem) {
  if (fileSystem) {
    irr::io::installFileLayerHooks();
    // Set before Lua's hooks go in, so the first open that comes through them already finds a file
    // system.
    SysSetFileSystem(fileSystem);
    InstallLuaFileHooks();
  } else {
    SysSetFileSystem(nullptr);
    irr::io::setFileHooks(nullptr, nullptr);
  }
}
