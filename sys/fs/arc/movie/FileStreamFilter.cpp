/*
 * Serves a stream to a filter graph in pull mode: the downstream filter asks the output pin for
 * bytes, and the pin checks the range and hands it to the filter's reader, m_Io. Load has to come
 * before connecting, since it opens the entry and fills m_mt, the type the pin offers.
 * Asynchronous reads go in through Request and come back through WaitForNext, while the
 * synchronous calls return with the data. Sample times carry byte positions multiplied by UNITS,
 * not clock times.
 */
#include "sys/fs/arc/movie/FileStreamFilter.h"

#include <cstring>

namespace sys::fs::arc::movie {

const CLSID CLSID_DataSourceReader = {0xE20239DDu, 0x3D46, 0x4D7B, {0xA1, 0x6D, 0xEB, 0xAF, 0x7C, 0x27, 0x2C, 0x51}};

namespace {
ReaderHooks g_hooks;
}

// The hooks are shared by the whole process and copied without a lock, so they must be set before
// a reader thread runs.
void SetReaderHooks(const ReaderHooks& hooks) { g_hooks = hooks; }
const ReaderHooks& GetReaderHooks() { return g_hooks; }

// ---- pin ---------------------------------------------------------------------

CDataSourceOutputPin::CDataSourceOutputPin(HRESULT* phr, CDataSourceReader* filter, CDataAsyncReader* reader,
                                           CCritSec* lock)
    : CBasePin("Data source output pin", filter, lock, phr, u"SourceOutput", PINDIR_OUTPUT),
      m_pFilter(filter),
      m_pReader(reader) {}

// Asking for IAsyncReader leaves a mark that CompleteConnect looks for; the other interfaces go to
// the base pin.
HRESULT CDataSourceOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAsyncReader) {
    m_bQueriedForAsyncReader = true;
    return GetInterface(static_cast<IAsyncReader*>(this), ppv);
  }
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CDataSourceOutputPin::CheckMediaType(const CMediaType* mt) {
  const CMediaType* offered = m_pFilter->LoadType();
  // An offered subtype of MEDIASUBTYPE_NULL means the format is unknown, so a request with the
  // same major type passes whatever its subtype.
  if (mt->majortype == offered->majortype &&
      (offered->subtype == MEDIASUBTYPE_NULL || offered->subtype == mt->subtype))
    return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CDataSourceOutputPin::GetMediaType(int position, CMediaType* mt) {
  if (!mt) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!m_pFilter) return E_UNEXPECTED;
  *mt = *m_pFilter->LoadType();
  return S_OK;
}

HRESULT CDataSourceOutputPin::CheckConnect(IPin* pin) {
  // Cleared at the start of each attempt, so that a query left over from an earlier connection
  // cannot satisfy CompleteConnect.
  m_bQueriedForAsyncReader = false;
  return CBasePin::CheckConnect(pin);
}

HRESULT CDataSourceOutputPin::BreakConnect() {
  m_bQueriedForAsyncReader = false;
  return S_OK;
}

HRESULT CDataSourceOutputPin::CompleteConnect(IPin* receivePin) {
  // The pin pushes no data itself. A receiver that never asked for IAsyncReader could not get any,
  // so the connection is refused.
  if (!m_bQueriedForAsyncReader) return VFW_E_NO_TRANSPORT;
  return CBasePin::CompleteConnect(receivePin);
}

HRESULT CDataSourceOutputPin::RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* props,
                                               IMemAllocator** actual) {
  if (!props || !actual) return E_POINTER;
  *actual = nullptr;
  const long align = static_cast<long>(m_pReader->Stream()->GetAlignment());
  // A caller's alignment is kept when it is a multiple of the stream's. With a stream alignment of
  // 512, 1024 stays, while 0 and 700 become 512.
  if (props->cbAlign == 0 || props->cbAlign % align != 0) props->cbAlign = align;
  ALLOCATOR_PROPERTIES got{};
  HRESULT hr;
  if (preferred) {
    // The caller's allocator is used only if it accepts the properties and the alignment it really
    // grants still fits; otherwise the pin makes its own.
    hr = preferred->SetProperties(props, &got);
    if (SUCCEEDED(hr) && got.cbAlign % align == 0) {
      preferred->AddRef();
      *actual = preferred;
      return S_OK;
    }
  }
  auto* allocator = new (std::nothrow) CMemAllocator("Data source allocator", nullptr, &hr);
  if (!allocator) return E_OUTOFMEMORY;
  IMemAllocator* a = allocator;
  // This reference is the one handed to the caller on success; on failure the Release below drops
  // it and so frees the allocator.
  a->AddRef();
  hr = a->SetProperties(props, &got);
  if (SUCCEEDED(hr) && got.cbAlign % align == 0) {
    *actual = a;
    return S_OK;
  }
  a->Release();
  return FAILED(hr) ? hr : VFW_E_BADALIGN;
}

HRESULT CDataSourceOutputPin::SampleRange(IMediaSample* sample, LONGLONG* position, LONG* length, bool* shortened) {
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT hr = sample->GetTime(&start, &stop);
  if (FAILED(hr)) return hr;
  // Dividing by UNITS turns the times back into bytes: start 196 * UNITS and stop 204 * UNITS give
  // position 196 and length 8.
  LONGLONG pos = start / UNITS;
  LONGLONG len = (stop - start) / UNITS;
  LONGLONG total = 0, available = 0;
  if (!m_pReader->Stream()->GetSize(&total, &available)) return E_FAIL;
  // A range starting at or past the end, or running backwards, reads nothing.
  if (pos < 0 || len < 0 || pos >= total) return E_FAIL;
  *shortened = false;
  // The end is first rounded up to the alignment, so an aligned read of the last block is not cut.
  // With 1000 bytes and alignment 512 the limit is 1024: 512 bytes at 512 pass whole, 1024 bytes
  // there are cut to 512. With alignment 1 the limit is the exact size.
  if (pos + len > total) {
    const LONGLONG align = m_pReader->Stream()->GetAlignment();
    total = (total + align - 1) / align * align;
    if (pos + len > total) {
      len = total - pos;
      *shortened = true;
    }
  }
  // Checked after the cut, so a range that is too long only because it runs past the end can still
  // fit the buffer.
  if (len > sample->GetSize()) return E_INVALIDARG;  // the buffer cannot take it
  *position = pos;
  *length = static_cast<LONG>(len);
  if (*shortened) {
    const REFERENCE_TIME newStart = pos * UNITS, newStop = (pos + len) * UNITS;
    sample->SetTime(&newStart, &newStop);
  }
  return S_OK;
}

HRESULT CDataSourceOutputPin::Request(IMediaSample* sample, DWORD_PTR user) {
  if (!sample) return E_POINTER;
  LONGLONG position = 0;
  LONG length = 0;
  bool shortened = false;
  HRESULT hr = SampleRange(sample, &position, &length, &shortened);
  if (FAILED(hr)) return hr;
  uint8_t* buffer = nullptr;
  hr = sample->GetPointer(&buffer);
  if (FAILED(hr)) return hr;
  // The buffer belongs to the sample, so the sample must stay valid until WaitForNext gives it
  // back.
  return m_pReader->Request(sample, user, position, length, buffer, true);
}

HRESULT CDataSourceOutputPin::WaitForNext(DWORD timeoutMs, IMediaSample** sample, DWORD_PTR* user) {
  if (!sample || !user) return E_POINTER;
  *sample = nullptr;
  *user = 0;
  DataRequest done;
  HRESULT hr = m_pReader->WaitForNext(timeoutMs, &done);
  // Here the wait itself failed and no request was taken, so both outputs stay null and zero.
  if (FAILED(hr)) return hr;
  hr = done.status;
  // S_FALSE counts as success only when the delivered bytes end exactly at the stream's end. In a
  // 200-byte stream, 4 bytes from position 196 give S_OK and 3 bytes give E_FAIL.
  if (hr == S_FALSE) {
    LONGLONG total = 0, available = 0;
    m_pReader->Stream()->GetSize(&total, &available);
    hr = done.position + done.length == total ? S_OK : E_FAIL;
  }
  *sample = done.context;
  *user = done.user;
  // The sample and user value are returned even when the read failed, so the caller can reclaim
  // the sample; its data length is set on success only.
  if (SUCCEEDED(hr) && done.context) done.context->SetActualDataLength(done.length);
  return hr;
}

HRESULT CDataSourceOutputPin::SyncReadAligned(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  LONGLONG position = 0;
  LONG length = 0;
  bool shortened = false;
  HRESULT hr = SampleRange(sample, &position, &length, &shortened);
  if (FAILED(hr)) return hr;
  if (shortened) {
    const REFERENCE_TIME start = position * UNITS, stop = (position + length) * UNITS;
    sample->SetMediaTime(&start, &stop);
  }
  uint8_t* buffer = nullptr;
  hr = sample->GetPointer(&buffer);
  if (FAILED(hr)) return hr;
  LONG actual = 0;
  hr = m_pReader->SyncReadAligned(position, length, buffer, &actual, sample);
  sample->SetActualDataLength(actual);
  return hr;
}

HRESULT CDataSourceOutputPin::SyncRead(LONGLONG position, LONG length, uint8_t* buffer) {
  if (!buffer) return E_POINTER;
  LONGLONG total = 0, available = 0;
  if (!m_pReader->Stream()->GetSize(&total, &available)) return E_FAIL;
  // An empty read is let through at or past the end; a read of one byte or more must start before
  // it.
  if (position < 0 || length < 0 || (length > 0 && position >= total)) return E_FAIL;
  return m_pReader->SyncRead(position, length, buffer);
}

HRESULT CDataSourceOutputPin::Length(LONGLONG* total, LONGLONG* available) {
  if (!total) return E_POINTER;
  LONGLONG t = 0, a = 0;
  if (!m_pReader->Stream()->GetSize(&t, &a)) return E_FAIL;
  *total = t;
  if (available) *available = a;
  return S_OK;
}

HRESULT CDataSourceOutputPin::BeginFlush() { return m_pReader->BeginFlush(); }
HRESULT CDataSourceOutputPin::EndFlush() { return m_pReader->EndFlush(); }

// ---- filter -----------------------------------------------------------------------

CDataSourceReader::CDataSourceReader(const char* name, IUnknown* outer, IDataStream* stream, HRESULT* phr)
    : CBaseFilter(name, outer, &m_csFilter, CLSID_DataSourceReader, phr), m_Io(stream) {
  HRESULT hr = S_OK;
  m_OutputPin = new (std::nothrow) CDataSourceOutputPin(&hr, this, &m_Io, &m_csFilter);
  if (!m_OutputPin) hr = E_OUTOFMEMORY;
  // *phr is written on failure only, so an error already stored by a base constructor is not
  // replaced by S_OK.
  if (phr && FAILED(hr)) *phr = hr;
}

CDataSourceReader::~CDataSourceReader() {
  delete m_OutputPin;
  m_Io.Shutdown();
}

CBasePin* CDataSourceReader::GetPin(int n) { return n == 0 ? m_OutputPin : nullptr; }

HRESULT CDataSourceReader::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) {
  return m_OutputPin->CBasePin::Connect(receivePin, mt);
}

// m_Stream is not constructed yet when its address is passed on. The base may store the pointer
// but must not call through it in its constructor.
CFileStreamFilter::CFileStreamFilter(IUnknown* outer, HRESULT* phr)
    : CDataSourceReader(nullptr, outer, &m_Stream, phr) {}

// m_Stream is destroyed before the base destructor runs, so the Shutdown there would come too late
// for this class.
CFileStreamFilter::~CFileStreamFilter() {
  // The worker may still be reading through the stream: end it first.
  ShutdownReader();
  CoTaskMemFree(m_pFileName);
  m_Stream.Detach();
  if (m_pFile) ArchiveClose(m_pFile);
}

HRESULT CFileStreamFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  return CDataSourceReader::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CFileStreamFilter::Load(LPCWSTR fileName, const AM_MEDIA_TYPE* mt) {
  if (!fileName) return E_POINTER;
  if (m_pFileName) return E_FAIL;  // one load per filter
  const size_t length = WideLength(fileName);
  m_pFileName = static_cast<LPWSTR>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
  if (!m_pFileName) return E_OUTOFMEMORY;
  std::memcpy(m_pFileName, fileName, (length + 1) * sizeof(WCHAR));
  CAutoLock lock(&m_csFilter);
  char name[kArchiveNameBytes];
  if (!ConvertArchiveName(fileName, name, sizeof name)) return E_FAIL;
  ArchiveEntry* file = ArchiveOpen(name);
  if (!file) return E_INVALIDARG;
  m_pFile = file;
  // The result can be ignored: the same name has just converted, and a name without a dot fails
  // only after the length and entry are set. The extension then stays empty and, unless the caller
  // gave a type, the subtype is MEDIASUBTYPE_NULL.
  m_Stream.Init(fileName, file);
  m_Stream.InitMediaType(&m_mt, mt);
  return S_OK;
}

HRESULT CFileStreamFilter::GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* mt) {
  if (!m_pFileName) return E_FAIL;
  if (!fileName) return E_POINTER;
  // The caller gets its own copy, terminator included, and frees it with CoTaskMemFree.
  const size_t length = WideLength(m_pFileName);
  *fileName = static_cast<LPWSTR>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
  if (!*fileName) return E_OUTOFMEMORY;
  std::memcpy(*fileName, m_pFileName, (length + 1) * sizeof(WCHAR));
  if (mt) CopyMediaType(mt, &m_mt);
  return S_OK;
}

}  // namespace sys::fs::arc::movie
