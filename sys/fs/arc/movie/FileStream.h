// The byte stream of one archive entry behind the movie source filter.
#pragma once

#include "dshow/dshow.h"
#include "sys/fs/arc/movie/MovieArchive.h"

namespace sys::fs::arc::movie {

// Converts a UTF-16 name to the archive's encoding into `out` (`size`
// bytes with the terminator).  False when nothing converts or it does not fit.
bool ConvertArchiveName(LPCWSTR name, char* out, size_t size);
constexpr size_t kArchiveNameBytes = 256;

class CLockableItem {
 public:
  CLockableItem() = default;
  virtual ~CLockableItem() = default;

 protected:
  CCritSec m_Lock;
};

class IDataStream {
 public:
  virtual ~IDataStream() = default;
  virtual void InitMediaType(CMediaType* mt, const AM_MEDIA_TYPE* given) = 0;
  virtual HRESULT Seek(LONGLONG position) = 0;
  virtual HRESULT Read(uint8_t* buffer, DWORD count, DWORD* actual, BOOL aligned) = 0;
  virtual bool GetSize(LONGLONG* total, LONGLONG* available) = 0;
  virtual DWORD GetAlignment() = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

class CFileStream : public IDataStream {
 public:
  CFileStream() = default;

  bool Init(LPCWSTR name, ArchiveEntry* file);
  void InitMediaType(CMediaType* mt, const AM_MEDIA_TYPE* given) override;
  HRESULT Seek(LONGLONG position) override;
  HRESULT Read(uint8_t* buffer, DWORD count, DWORD* actual, BOOL aligned) override;
  bool GetSize(LONGLONG* total, LONGLONG* available) override;
  DWORD GetAlignment() override { return 1; }
  void Lock() override { m_Lock.Lock(); }
  void Unlock() override { m_Lock.Unlock(); }

  // Forgets the file (the owner closes it).
  void Detach() { m_pFile = nullptr; }

 private:
  ArchiveEntry* m_pFile = nullptr;
  WCHAR m_Extension[16] = {};
  LONGLONG m_Length = 0;
  CCritSec m_Lock;
};

}  // namespace sys::fs::arc::movie
