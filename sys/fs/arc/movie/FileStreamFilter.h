// The movie source filter: a movie stored in the data archive offered to a
// filter graph through IAsyncReader on its one output pin "SourceOutput".
// Both programs build it over their own archive (MovieArchive.h).  Make it
// with new (no outer object), Load the entry name through IFileSourceFilter,
// add its IBaseFilter to a graph and render the pin.
#pragma once

#include "sys/fs/arc/movie/DataAsyncReader.h"

namespace sys::fs::arc::movie {

extern const CLSID CLSID_DataSourceReader;

class CDataSourceReader;

class CDataSourceOutputPin : public CBasePin, public IAsyncReader {
 public:
  CDataSourceOutputPin(HRESULT* phr, CDataSourceReader* filter, CDataAsyncReader* reader, CCritSec* lock);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receivePin) override;

  HRESULT RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* props, IMemAllocator** actual) override;
  HRESULT Request(IMediaSample* sample, DWORD_PTR user) override;
  HRESULT WaitForNext(DWORD timeoutMs, IMediaSample** sample, DWORD_PTR* user) override;
  HRESULT SyncReadAligned(IMediaSample* sample) override;
  HRESULT SyncRead(LONGLONG position, LONG length, uint8_t* buffer) override;
  HRESULT Length(LONGLONG* total, LONGLONG* available) override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  // Position and length of a sample's byte range, cut to the stream's end
  // (the sample's time then says so too).
  HRESULT SampleRange(IMediaSample* sample, LONGLONG* position, LONG* length, bool* shortened);

  CDataSourceReader* m_pFilter;
  CDataAsyncReader* m_pReader;
  bool m_bQueriedForAsyncReader = false;
};

class CDataSourceReader : public CBaseFilter {
 public:
  CDataSourceReader(const char* name, IUnknown* outer, IDataStream* stream, HRESULT* phr);
  ~CDataSourceReader() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  const CMediaType* LoadType() const { return &m_mt; }
  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt);

 protected:
  // Ends the reader's worker before the stream goes away.
  void ShutdownReader() { m_Io.Shutdown(); }

  CCritSec m_csFilter;
  CDataAsyncReader m_Io;
  CDataSourceOutputPin* m_OutputPin = nullptr;
  CMediaType m_mt;
};

class CFileStreamFilter : public CDataSourceReader, public IFileSourceFilter {
 public:
  CFileStreamFilter(IUnknown* outer, HRESULT* phr);
  ~CFileStreamFilter() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT Load(LPCWSTR fileName, const AM_MEDIA_TYPE* mt) override;
  HRESULT GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* mt) override;

 private:
  ArchiveEntry* m_pFile = nullptr;
  LPWSTR m_pFileName = nullptr;
  CFileStream m_Stream;
};

}  // namespace sys::fs::arc::movie
