/*
 * Supplies the common behaviour of DirectShow media types, sample buffers, pins and filters, for
 * concrete filters to build on. A connection starts in Connect, which picks media types;
 * AttemptConnection then checks one and offers it to the other pin's ReceiveConnection, and each
 * side finishes with CompleteConnect. Samples circulate: GetBuffer takes one off the allocator's
 * free list and its last Release puts it back. Filter state changes start and stop the pins
 * through Active and Inactive. Pins and filters work under the critical section handed to their
 * constructors, while the allocator has a mutex of its own.
 */
#include "dshow/baseclasses.h"

#include <chrono>
#include <cstdlib>
#include <new>

// ---- wide strings ----------------------------------------------------------

size_t WideLength(LPCWSTR s) {
  // Null counts as an empty string, so Utf8FromWide accepts it as well.
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

// The lead byte decides the length of a sequence. A byte that starts none, or whose sequence would
// run past the end, becomes U+FFFD and is stepped over alone, so the loop moves on with bad input
// too.
std::u16string WideFromUtf8(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 && i + 1 < s.size()) {
      // The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9.
      cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
      len = 2;
    } else if ((c >> 4) == 14 && i + 2 < s.size()) {
      cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      len = 3;
    } else if ((c >> 3) == 30 && i + 3 < s.size()) {
      cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
      len = 4;
    }
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, whose upper bits 0x3D
      // give D83D and whose lower ten bits 0x200 give DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      // The four-byte form can hold values above 0x10FFFF, which UTF-16 can't express; they become
      // U+FFFD.
      out.push_back(static_cast<char16_t>(cp > 0xFFFF ? 0xFFFD : cp));
    }
    i += len;
  }
  return out;
}

std::string Utf8FromWide(LPCWSTR s) {
  std::string out;
  const size_t n = WideLength(s);
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = s[i];
    // Joins a surrogate pair and consumes both halves: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// ---- media types -----------------------------------------------------------

void FreeMediaType(AM_MEDIA_TYPE& mt) {
  if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
  // Forgetting the block keeps a second call, such as the destructor's after Clear, from freeing
  // it again. The structure itself is left to its owner.
  mt.pbFormat = nullptr;
  mt.cbFormat = 0;
  SafeRelease(mt.pUnk);
}

// Gives dst its own format block and its own reference on pUnk. The old contents of dst are
// overwritten without being freed, so a caller must free them first or pass a blank structure.
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src) {
  *dst = *src;
  if (src->cbFormat && src->pbFormat) {
    dst->pbFormat = static_cast<uint8_t*>(CoTaskMemAlloc(src->cbFormat));
    if (!dst->pbFormat) {
      dst->cbFormat = 0;
      return E_OUTOFMEMORY;
    }
    std::memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
  } else {
    dst->pbFormat = nullptr;
    dst->cbFormat = 0;
  }
  if (dst->pUnk) dst->pUnk->AddRef();
  return S_OK;
}

// For a structure that itself came from CoTaskMemAlloc; one on the stack or inside an object needs
// FreeMediaType instead.
void DeleteMediaType(AM_MEDIA_TYPE* mt) {
  if (!mt) return;
  FreeMediaType(*mt);
  CoTaskMemFree(mt);
}

CMediaType::CMediaType() : AM_MEDIA_TYPE{} {
  lSampleSize = 1;
  bFixedSizeSamples = TRUE;
}
CMediaType::CMediaType(const AM_MEDIA_TYPE& other) : AM_MEDIA_TYPE{} { CopyMediaType(this, &other); }
CMediaType::CMediaType(const CMediaType& other) : AM_MEDIA_TYPE{} { CopyMediaType(this, &other); }
CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other) {
  // Freeing first would destroy the source if an object were assigned to itself.
  if (&other != this) {
    FreeMediaType(*this);
    CopyMediaType(this, &other);
  }
  return *this;
}
CMediaType& CMediaType::operator=(const CMediaType& other) { return *this = static_cast<const AM_MEDIA_TYPE&>(other); }
CMediaType::~CMediaType() { FreeMediaType(*this); }

// Zero stands for samples of varying size and leaves lSampleSize as it was.
void CMediaType::SetSampleSize(ULONG size) {
  if (size == 0) {
    bFixedSizeSamples = FALSE;
  } else {
    bFixedSizeSamples = TRUE;
    lSampleSize = size;
  }
}

// The old format is dropped, not carried over, and the new block starts zeroed. It belongs to the
// media type, so callers fill it but don't free it.
uint8_t* CMediaType::AllocFormatBuffer(ULONG length) {
  FreeMediaType(*this);
  pbFormat = static_cast<uint8_t*>(CoTaskMemAlloc(length));
  if (!pbFormat) return nullptr;
  std::memset(pbFormat, 0, length);
  cbFormat = length;
  return pbFormat;
}

// GUID_NULL in the partial type matches anything. The format blocks are compared only when a
// format type is given, and their sizes must agree before memcmp reads both.
bool CMediaType::MatchesPartial(const CMediaType* partial) const {
  if (partial->majortype != GUID_NULL && partial->majortype != majortype) return false;
  if (partial->subtype != GUID_NULL && partial->subtype != subtype) return false;
  if (partial->formattype != GUID_NULL) {
    if (partial->formattype != formattype || partial->cbFormat != cbFormat) return false;
    if (cbFormat && std::memcmp(partial->pbFormat, pbFormat, cbFormat) != 0) return false;
  }
  return true;
}

void CMediaType::Clear() {
  FreeMediaType(*this);
  static_cast<AM_MEDIA_TYPE&>(*this) = AM_MEDIA_TYPE{};
}

// ---- samples and allocator -------------------------------------------------

CMediaSample::CMediaSample(CMemAllocator* allocator, uint8_t* buffer, long size)
    : allocator_(allocator), buffer_(buffer), size_(size) {}

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMediaSample) return GetInterface(this, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() { return ++ref_; }

ULONG CMediaSample::Release() {
  // The last release hands the sample back instead of deleting it. ReturnSample may still delete
  // it if a decommit is pending, so the count is kept in a local and no member is read afterwards.
  const ULONG left = --ref_;
  if (left == 0) allocator_->ReturnSample(this);
  return left;
}

HRESULT CMediaSample::GetPointer(uint8_t** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = buffer_;
  return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (!start || !stop) return E_POINTER;
  // A start without a stop is still a success: a start of 100 is reported as 100 to 101 with
  // VFW_S_NO_MORE_ITEMS.
  if (!hasTime_) return VFW_E_WRONG_STATE;  // no time set
  *start = start_;
  *stop = hasStop_ ? stop_ : start_ + 1;
  return hasStop_ ? S_OK : VFW_S_NO_MORE_ITEMS;
}

// A null start clears the time altogether, and a stop given without a start doesn't count.
HRESULT CMediaSample::SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* stop) {
  hasTime_ = start != nullptr;
  hasStop_ = start && stop;
  if (start) start_ = *start;
  if (stop) stop_ = *stop;
  return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* stop) {
  if (!start || !stop) return E_POINTER;
  if (!hasMediaTime_) return VFW_E_WRONG_STATE;
  *start = mediaStart_;
  *stop = mediaStop_;
  return S_OK;
}

HRESULT CMediaSample::SetMediaTime(const LONGLONG* start, const LONGLONG* stop) {
  // Media times are kept only as a pair; leaving out either one clears them.
  hasMediaTime_ = start && stop;
  if (hasMediaTime_) {
    mediaStart_ = *start;
    mediaStop_ = *stop;
  }
  return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(long length) {
  if (length < 0 || length > size_) return E_INVALIDARG;
  actual_ = length;
  return S_OK;
}

// Run by GetBuffer so that a reused sample shows nothing of its previous use.
void CMediaSample::Reset() {
  actual_ = 0;
  hasTime_ = hasStop_ = hasMediaTime_ = discontinuity_ = false;
}

CMemAllocator::CMemAllocator(const char* name, IUnknown* outer, HRESULT* phr) : CUnknown(name, outer) {
  if (phr) *phr = S_OK;
}

// An allocator that was never decommitted still has its samples and memory here. Samples in use
// hold a reference on it, so normally none is out at this point.
CMemAllocator::~CMemAllocator() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (CMediaSample* s : all_) delete s;
  std::free(memory_);
}

HRESULT CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMemAllocator::SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  // The buffers are laid out from these properties, so they can't change while committed or while
  // samples from an earlier commit are still out.
  if (committed_ || !all_.empty()) return VFW_E_WRONG_STATE;
  if (request->cBuffers <= 0 || request->cbBuffer <= 0 || request->cbPrefix < 0 || request->cbAlign < 0)
    return E_INVALIDARG;
  long align = request->cbAlign ? request->cbAlign : 1;
  // A power of two shares no bits with the number below it: 16 & 15 is 0, but 12 & 11 is 8.
  if ((align & (align - 1)) != 0) return VFW_E_BADALIGN;
  props_ = *request;
  props_.cbAlign = align;
  // Rounds the size up to the alignment: 1000 bytes at 16 become 1015 / 16 * 16 = 1008.
  props_.cbBuffer = (request->cbBuffer + align - 1) / align * align;
  *actual = props_;
  return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
  if (!props) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *props = props_;
  return S_OK;
}

HRESULT CMemAllocator::Commit() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (props_.cBuffers <= 0) return VFW_E_WRONG_STATE;  // no properties yet
  // Cancels a decommit that is still waiting for samples. In that case all_ is not empty and the
  // existing buffers are used again.
  decommitPending_ = false;
  if (committed_) return S_OK;
  if (all_.empty()) {
    // All buffers share one block, each with its prefix ahead of the data. With 1008 bytes and a
    // prefix of 16 the stride is 1024, and the data of buffer 1 starts at 1024 + 16 = 1040.
    const size_t stride = static_cast<size_t>(props_.cbBuffer) + static_cast<size_t>(props_.cbPrefix);
    const size_t align = static_cast<size_t>(props_.cbAlign);
    void* block = nullptr;
    // posix_memalign refuses alignments smaller than a pointer, so the default of 1 is raised.
    if (posix_memalign(&block, align < sizeof(void*) ? sizeof(void*) : align,
                       stride * static_cast<size_t>(props_.cBuffers)) != 0)
      return E_OUTOFMEMORY;
    memory_ = static_cast<uint8_t*>(block);
    for (long i = 0; i < props_.cBuffers; ++i) {
      auto* s = new CMediaSample(this, memory_ + stride * static_cast<size_t>(i) + props_.cbPrefix, props_.cbBuffer);
      all_.push_back(s);
      free_.push_back(s);
    }
  }
  committed_ = true;
  return S_OK;
}

HRESULT CMemAllocator::Decommit() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!committed_) return S_OK;
  committed_ = false;
  // Samples still in use keep the memory alive; the last one to come back frees it through
  // FreeIfIdle.
  decommitPending_ = true;
  FreeIfIdle();
  // Wakes threads blocked in GetBuffer, which then give up with VFW_E_NOT_COMMITTED.
  freed_.notify_all();
  return S_OK;
}

// Must be called with mutex_ held. It frees only once each sample is back on the free list, since
// they all point into the one block.
void CMemAllocator::FreeIfIdle() {
  if (!decommitPending_ || free_.size() != all_.size()) return;
  for (CMediaSample* s : all_) delete s;
  all_.clear();
  free_.clear();
  std::free(memory_);
  memory_ = nullptr;
  decommitPending_ = false;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  std::unique_lock<std::mutex> lock(mutex_);
  // Blocks until a sample comes back or the allocator is decommitted. The time and flag arguments
  // have no effect, so a caller can't ask for an immediate answer.
  freed_.wait(lock, [&] { return !committed_ || !free_.empty(); });
  if (!committed_) return VFW_E_NOT_COMMITTED;
  CMediaSample* s = free_.back();
  free_.pop_back();
  s->Reset();
  s->ref_ = 1;
  *sample = s;
  NonDelegatingAddRef();  // an outstanding sample keeps the allocator alive
  return S_OK;
}

// Called by a sample whose count reached zero; it undoes the reference GetBuffer took.
void CMemAllocator::ReturnSample(CMediaSample* sample) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(sample);
    FreeIfIdle();
    freed_.notify_all();
  }
  // This may delete the allocator, so it has to come after the block that holds its mutex.
  NonDelegatingRelease();
}

// ---- pins --------------------------------------------------------------------

CBasePin::CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName,
                   PIN_DIRECTION dir)
    : CUnknown(objectName, nullptr), m_pFilter(filter), m_pLock(lock), m_dir(dir) {
  if (pinName) m_pName.assign(pinName, WideLength(pinName));
  if (phr) *phr = S_OK;
}

CBasePin::~CBasePin() { SafeRelease(m_Connected); }

// A pin has no lifetime of its own: references to it count on its filter, so whoever holds a pin
// keeps the whole filter alive.
ULONG CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }
ULONG CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Offers no types by default, so Connect without a full type fails unless a derived pin overrides
// this.
HRESULT CBasePin::GetMediaType(int position, CMediaType*) {
  return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::SetMediaType(const CMediaType* mt) {
  m_mt = *mt;
  return S_OK;
}

// Only pins of opposite directions can be joined.
HRESULT CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION dir;
  if (FAILED(pin->QueryDirection(&dir))) return E_FAIL;
  return dir == m_dir ? VFW_E_INVALIDMEDIATYPE : S_OK;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* mt) {
  HRESULT hr = CheckConnect(receivePin);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(mt);
  // Only S_OK accepts the type; S_FALSE is a refusal too and is turned into an error code.
  if (hr != S_OK) {
    BreakConnect();
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The peer and the type are stored before ReceiveConnection, so this pin can already answer
  // questions about them if the other side asks during the call.
  m_Connected = receivePin;
  m_Connected->AddRef();
  SetMediaType(mt);
  hr = receivePin->ReceiveConnection(this, mt);
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(receivePin);
    if (SUCCEEDED(hr)) return S_OK;
    // The other pin has accepted by now and holds a reference to this one, so it must be told to
    // let go before this side is undone.
    receivePin->Disconnect();
  }
  SafeRelease(m_Connected);
  m_mt.Clear();
  BreakConnect();
  return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) {
  if (!receivePin) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  CMediaType partial;
  if (pmt) partial = *pmt;
  // A type with all three GUIDs set is tried alone. Otherwise this pin's own types are tried in
  // order, with pmt acting as a filter if given.
  const bool full = pmt && partial.majortype != GUID_NULL && partial.subtype != GUID_NULL &&
                    partial.formattype != GUID_NULL;
  if (full) return AttemptConnection(receivePin, &partial);
  // Returned if no type was even tried; after that the error of the latest attempt takes its
  // place.
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int i = 0;; ++i) {
    CMediaType mt;
    if (GetMediaType(i, &mt) != S_OK) break;
    if (pmt && !mt.MatchesPartial(&partial)) continue;
    const HRESULT hr = AttemptConnection(receivePin, &mt);
    if (SUCCEEDED(hr)) return hr;
    last = hr;
  }
  return last;
}

// The answering half of AttemptConnection. It makes the same checks from this side but never calls
// the connector's ReceiveConnection, and on failure it leaves this pin unconnected.
HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) {
  if (!connector || !pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  CMediaType mt(*pmt);
  hr = CheckMediaType(&mt);
  if (hr != S_OK) {
    BreakConnect();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  m_Connected = connector;
  m_Connected->AddRef();
  hr = SetMediaType(&mt);
  if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
  if (FAILED(hr)) {
    SafeRelease(m_Connected);
    m_mt.Clear();
    BreakConnect();
  }
  return hr;
}

// Ends this side only; the other pin needs a Disconnect of its own. BreakConnect runs while
// m_Connected is still set, so an override can still use the peer.
HRESULT CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!m_Connected) return S_FALSE;
  BreakConnect();
  SafeRelease(m_Connected);
  m_mt.Clear();
  return S_OK;
}

// The caller receives a reference and must release it; an unconnected pin stores null.
HRESULT CBasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pin = m_Connected;
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  m_Connected->AddRef();
  return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_Connected) {
    *mt = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  // The caller owns the copy and frees its contents with FreeMediaType.
  return CopyMediaType(mt, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = m_pFilter;
  // This reference belongs to the caller, who releases info->pFilter.
  m_pFilter->AddRef();
  info->dir = m_dir;
  // Longer names are cut to 127 characters to leave room for the terminating zero.
  const size_t n = std::min<size_t>(m_pName.size(), 127);
  std::memcpy(info->achName, m_pName.data(), n * sizeof(WCHAR));
  info->achName[n] = 0;
  return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* dir) {
  if (!dir) return E_POINTER;
  *dir = m_dir;
  return S_OK;
}

// The id is the pin's name, the same string FindPin looks for. The caller frees it with
// CoTaskMemFree.
HRESULT CBasePin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  *id = static_cast<LPWSTR>(CoTaskMemAlloc((m_pName.size() + 1) * sizeof(WCHAR)));
  if (!*id) return E_OUTOFMEMORY;
  std::memcpy(*id, m_pName.c_str(), (m_pName.size() + 1) * sizeof(WCHAR));
  return S_OK;
}

CBaseInputPin::CBaseInputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                             LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_INPUT) {}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

// Makes only the common checks and does nothing with the data. S_FALSE during a flush is not a
// failure code, so an override should compare with S_OK before using the sample.
HRESULT CBaseInputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  if (m_bFlushing) return S_FALSE;
  if (m_pFilter->State() == State_Stopped) return VFW_E_WRONG_STATE;
  return S_OK;
}

HRESULT CBaseInputPin::BeginFlush() {
  m_bFlushing = true;
  return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
  m_bFlushing = false;
  return S_OK;
}

// ---- filters -------------------------------------------------------------------

CBaseFilter::CBaseFilter(const char* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid, HRESULT* phr)
    : CUnknown(name, outer), m_pLock(lock), m_clsid(clsid) {
  if (phr) *phr = S_OK;
}

CBaseFilter::~CBaseFilter() { SafeRelease(m_pClock); }

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IBaseFilter) return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::Stop() {
  CAutoLock lock(m_pLock);
  // Pins are told only on leaving a running or paused state, so a repeated Stop doesn't reach them
  // again.
  if (m_State != State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i)
      if (CBasePin* pin = GetPin(i)) pin->Inactive();
  }
  m_State = State_Stopped;
  return S_OK;
}

HRESULT CBaseFilter::Pause() {
  CAutoLock lock(m_pLock);
  // Only a stopped filter activates its pins; coming from running just changes the state. If a pin
  // fails, the filter stays stopped and the error is passed on.
  if (m_State == State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        const HRESULT hr = pin->Active();
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Paused;
  return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start) {
  CAutoLock lock(m_pLock);
  m_tStart = start;
  if (m_State == State_Stopped) {
    // Starting from stopped goes through Pause so that the pins become active first. Pause takes
    // m_pLock again while it is held here, so the lock must allow the same thread to enter twice.
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  m_State = State_Running;
  return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = m_State;
  return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock) {
  CAutoLock lock(m_pLock);
  // Taking the new reference before dropping the old one keeps the clock alive when the same one
  // is set again.
  if (clock) clock->AddRef();
  SafeRelease(m_pClock);
  m_pClock = clock;
  return S_OK;
}

HRESULT CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  *pin = nullptr;
  CAutoLock lock(m_pLock);
  // Copied so that the comparison covers whole names, by length and content.
  const std::u16string wanted(id, WideLength(id));
  for (int i = 0; i < GetPinCount(); ++i) {
    CBasePin* p = GetPin(i);
    if (p && p->Name() == wanted) return GetInterface(static_cast<IPin*>(p), reinterpret_cast<void**>(pin));
  }
  return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  CAutoLock lock(m_pLock);
  // The graph is kept without a reference, so it must call this with null before it goes away;
  // that clears both the graph and the sink.
  m_pGraph = graph;
  m_pSink = nullptr;
  if (graph) {
    void* sink = nullptr;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, &sink))) {
      m_pSink = static_cast<IMediaEventSink*>(sink);
      m_pSink->Release();  // kept without a reference, like the graph
    }
  }
  if (name) m_pName.assign(name, WideLength(name));
  return S_OK;
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) const {
  if (!clsid) return E_POINTER;
  *clsid = m_clsid;
  return S_OK;
}

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
  // A filter outside a graph, or in one without an event sink, drops the event and answers
  // S_FALSE.
  IMediaEventSink* sink = m_pSink;
  return sink ? sink->Notify(code, param1, param2) : S_FALSE;
}

// Time since the start value given to Run: a clock at 5000000 with a start of 3000000 gives
// 2000000, which is 0.2 seconds in units of 100 ns. Without a clock it fails and leaves the
// argument alone.
HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& time) {
  if (!m_pClock) return E_FAIL;
  REFERENCE_TIME now = 0;
  m_pClock->GetTime(&now);
  time = now - m_tStart;
  return S_OK;
}
