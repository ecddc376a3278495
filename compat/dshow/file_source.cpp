/*
 * Serves the bytes of one local file to a downstream reader that pulls them. Load opens the file
 * and fixes its size; the output pin's read calls all end in the filter's ReadAt. Request reads at
 * once and queues the outcome, which WaitForNext hands out in the order the requests were made.
 * The queue has its own mutex, apart from the one that guards the file position.
 */
#include "dshow/file_source.h"

#include <condition_variable>

namespace dshow {

namespace {
const CLSID CLSID_AsyncFileSource = {0x51d0a0f1u, 0x3d46, 0x4d7b, {0xa1, 0x6d, 0x46, 0x49, 0x4c, 0x45, 0, 0}};
}

class CAsyncFileSource::OutputPin : public CBasePin, public IAsyncReader {
 public:
  OutputPin(CAsyncFileSource* filter, CCritSec* lock, HRESULT* phr)
      : CBasePin("File source output", filter, lock, phr, u"Output", PINDIR_OUTPUT), source_(filter) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // The pin itself is the reader, so a connecting filter gets IAsyncReader by asking the pin for
    // it.
    if (riid == IID_IAsyncReader) return GetInterface(static_cast<IAsyncReader*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return mt->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (!mt) return E_POINTER;
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    mt->Clear();
    mt->SetType(&MEDIATYPE_Stream);
    mt->SetSubtype(&MEDIASUBTYPE_NULL);
    // The stream is plain bytes, hence samples of size 1.
    mt->SetSampleSize(1);
    return S_OK;
  }

  // Uses the caller's allocator if it accepts the properties, otherwise creates one. Either way
  // `actual` carries a reference that the caller must release.
  HRESULT RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* props, IMemAllocator** actual) override {
    if (!props || !actual) return E_POINTER;
    ALLOCATOR_PROPERTIES got{};
    if (preferred && SUCCEEDED(preferred->SetProperties(props, &got))) {
      preferred->AddRef();
      *actual = preferred;
      return S_OK;
    }
    HRESULT hr = S_OK;
    auto* a = new (std::nothrow) CMemAllocator("File source allocator", nullptr, &hr);
    if (!a) return E_OUTOFMEMORY;
    IMemAllocator* m = a;
    m->AddRef();
    hr = m->SetProperties(props, &got);
    if (FAILED(hr)) {
      m->Release();
      return hr;
    }
    *actual = m;
    return S_OK;
  }
  // Sample times carry byte positions multiplied by UNITS: a start of 40,960,000,000 means byte
  // 4096. S_OK says only that the request was queued; the result of the read itself comes from
  // WaitForNext.
  HRESULT Request(IMediaSample* sample, DWORD_PTR user) override {
    if (!sample) return E_POINTER;
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT hr = sample->GetTime(&start, &stop);
    if (FAILED(hr)) return hr;
    uint8_t* buffer = nullptr;
    sample->GetPointer(&buffer);
    const LONGLONG position = start / UNITS;
    LONGLONG length = (stop - start) / UNITS;
    // Keeps the read inside the sample's buffer.
    if (length > sample->GetSize()) return E_INVALIDARG;
    // Held during the read, so BeginFlush waits until a request in progress is queued.
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (flushing_) return VFW_E_WRONG_STATE;
    LONG done = 0;
    hr = source_->ReadAt(position, static_cast<LONG>(length), buffer, &done);
    sample->SetActualDataLength(done);
    // The queue's reference; it passes to the caller of WaitForNext, or is released by the
    // destructor.
    sample->AddRef();
    done_.push_back({sample, user, hr});
    changed_.notify_all();
    return S_OK;
  }
  HRESULT WaitForNext(DWORD timeoutMs, IMediaSample** sample, DWORD_PTR* user) override {
    if (!sample || !user) return E_POINTER;
    *sample = nullptr;
    std::unique_lock<std::mutex> lock(queueMutex_);
    auto ready = [&] { return !done_.empty() || flushing_; };
    if (timeoutMs == INFINITE)
      changed_.wait(lock, ready);
    else
      changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    // Finished requests are still handed out during a flush; the flush error is returned only when
    // the queue is empty.
    if (done_.empty()) return flushing_ ? VFW_E_WRONG_STATE : VFW_E_TIMEOUT;
    Done d = done_.front();
    done_.pop_front();
    *sample = d.sample;
    *user = d.user;
    return d.status;
  }
  // Reads directly into the sample without the queue, so a flush does not affect it.
  HRESULT SyncReadAligned(IMediaSample* sample) override {
    if (!sample) return E_POINTER;
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT hr = sample->GetTime(&start, &stop);
    if (FAILED(hr)) return hr;
    uint8_t* buffer = nullptr;
    sample->GetPointer(&buffer);
    const LONGLONG length = (stop - start) / UNITS;
    if (length > sample->GetSize()) return E_INVALIDARG;
    LONG done = 0;
    hr = source_->ReadAt(start / UNITS, static_cast<LONG>(length), buffer, &done);
    sample->SetActualDataLength(done);
    return hr;
  }
  // The byte count is not passed on; a short read shows only as S_FALSE.
  HRESULT SyncRead(LONGLONG position, LONG length, uint8_t* buffer) override {
    LONG done = 0;
    return source_->ReadAt(position, length, buffer, &done);
  }
  HRESULT Length(LONGLONG* total, LONGLONG* available) override {
    if (!total || !available) return E_POINTER;
    *total = *available = source_->size_;
    return S_OK;
  }
  HRESULT BeginFlush() override {
    std::lock_guard<std::mutex> lock(queueMutex_);
    flushing_ = true;
    // Wakes waiting WaitForNext calls, which would otherwise sleep on with an empty queue.
    changed_.notify_all();
    return S_OK;
  }
  HRESULT EndFlush() override {
    std::lock_guard<std::mutex> lock(queueMutex_);
    flushing_ = false;
    return S_OK;
  }

  ~OutputPin() override {
    for (Done& d : done_) d.sample->Release();
  }

 private:
  struct Done {
    IMediaSample* sample;
    DWORD_PTR user;
    HRESULT status;
  };
  CAsyncFileSource* source_;
  std::mutex queueMutex_;
  std::condition_variable changed_;
  std::deque<Done> done_;
  bool flushing_ = false;
};

CAsyncFileSource::CAsyncFileSource(HRESULT* phr)
    : CBaseFilter("File source", nullptr, &lock_, CLSID_AsyncFileSource, phr) {
  HRESULT hr = S_OK;
  pin_ = new (std::nothrow) OutputPin(this, &lock_, &hr);
  if (!pin_ && phr) *phr = E_OUTOFMEMORY;
}

CAsyncFileSource::~CAsyncFileSource() {
  delete pin_;
  if (file_) std::fclose(file_);
}

HRESULT CAsyncFileSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CAsyncFileSource::GetPin(int n) { return n == 0 ? pin_ : nullptr; }

HRESULT CAsyncFileSource::Load(LPCWSTR fileName, const AM_MEDIA_TYPE*) {
  if (!fileName) return E_POINTER;
  CAutoLock lock(&lock_);
  // A filter takes one file in its life; a second Load is refused.
  if (file_) return E_FAIL;
  const std::string path = Utf8FromWide(fileName);
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return VFW_E_NOT_FOUND;
  std::fseek(file_, 0, SEEK_END);
  size_ = std::ftell(file_);
  // A failed ftell returns -1, which becomes an empty file.
  if (size_ < 0) size_ = 0;
  name_.assign(fileName, WideLength(fileName));
  return S_OK;
}

HRESULT CAsyncFileSource::GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* mt) {
  if (!fileName) return E_POINTER;
  CAutoLock lock(&lock_);
  if (!file_) return E_FAIL;
  *fileName = static_cast<LPWSTR>(CoTaskMemAlloc((name_.size() + 1) * sizeof(WCHAR)));
  if (!*fileName) return E_OUTOFMEMORY;
  std::memcpy(*fileName, name_.c_str(), (name_.size() + 1) * sizeof(WCHAR));
  if (mt) {
    *mt = AM_MEDIA_TYPE{};
    mt->majortype = MEDIATYPE_Stream;
    mt->subtype = MEDIASUBTYPE_NULL;
    mt->bFixedSizeSamples = TRUE;
    mt->lSampleSize = 1;
  }
  return S_OK;
}

// Returns S_OK for a full read and S_FALSE for a short one, with the count in `done`. In a file of
// 1000 bytes, 200 bytes from position 900 give 100 and S_FALSE.
HRESULT CAsyncFileSource::ReadAt(LONGLONG position, LONG length, uint8_t* buffer, LONG* done) {
  *done = 0;
  if (!buffer) return E_POINTER;
  // A position equal to the size is valid and reads nothing.
  if (position < 0 || length < 0 || position > size_) return E_FAIL;
  // Seek and read share one file position, so no other read may come between them.
  std::lock_guard<std::mutex> lock(fileMutex_);
  if (!file_ || std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) return E_FAIL;
  *done = static_cast<LONG>(std::fread(buffer, 1, static_cast<size_t>(length), file_));
  return *done == length ? S_OK : S_FALSE;
}

}  // namespace dshow
