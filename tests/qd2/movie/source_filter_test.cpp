// The movie source filter over qd2's archive, driven as the downstream pin
// would drive it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/archive/ArchiveKeys.h"
#include "qd2/platform/archive/Archive.h"
#include "support/archive/archive_fixture.h"
#include "support/movie/movie_fixture.h"
#include "support/movie/reader_pull.h"
#include "sys/fs/arc/movie/FileStreamFilter.h"

namespace {

using sys::fs::arc::movie::CFileStreamFilter;

// Loads archive entries into the movie source filter and reads them back through the output pin's
// IAsyncReader, both synchronously and by queued requests. Tests take a filter from NewFilter,
// load it, fetch its reader with Reader, and build samples with Allocator and Sample; a byte range
// travels as the sample's start and stop times, scaled by UNITS. Requested samples come back
// through WaitForNext along with the caller's own value. The flush test also puts a hook into the
// reader's worker thread to fix how far it gets. Load has to come before reading, and the filters
// must be gone before the hooks are restored and the archive is closed.
constexpr int kEntrySize = 50000;

// Owns one reference to each filter made by NewFilter and drops them in TearDown, so tests may
// return early from an ASSERT without leaking a filter or its thread.
class SourceFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = qdtest::PatternBytes(kEntrySize, 7);
    const std::string path = qdtest::WriteTestArchive(
        "movie_source",
        {{"movie/data.mpg", data_, true, false},
         {"movie/noext", "0123456789", true, false},
         {"movie/clip.avi", "x", true, false},
         {"movie/clip.wmv", "x", true, false},
         {"movie/clip.MPEG", "x", true, false},
         {"movie/\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.mpg", "katakana", true, false}},
        Qd2ArchiveOptions());
    ASSERT_TRUE(ArchiveInit(path.c_str(), kQd2ArchiveKeyString));
  }
  void TearDown() override {
    for (CFileStreamFilter* f : filters_) f->NonDelegatingRelease();
    // Reader threads read the hooks while they run: put them back only once
    // the filters (and their threads) are gone.
    if (savedHooks_) sys::fs::arc::movie::SetReaderHooks(*savedHooks_);
    // Comes last, since a filter that is still alive could be reading an entry.
    ArchiveTerm();
  }

  // The base class starts its count at zero, so the explicit AddRef takes the first reference, the
  // one TearDown gives back.
  CFileStreamFilter* NewFilter() {
    HRESULT hr = E_FAIL;
    auto* f = new CFileStreamFilter(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    f->NonDelegatingAddRef();
    filters_.push_back(f);
    return f;
  }
  // A loaded filter and its reader interface (no reference kept).
  IAsyncReader* Reader(CFileStreamFilter* f) {
    void* p = nullptr;
    EXPECT_EQ(f->GetPin(0)->NonDelegatingQueryInterface(IID_IAsyncReader, &p), S_OK);
    auto* r = static_cast<IAsyncReader*>(p);
    // The pin belongs to the filter, so the pointer stays usable after this release for as long as
    // the filter lives.
    r->Release();
    return r;
  }
  // Returns a committed allocator whose reference the caller must release. The alignment goes in
  // as 0 and must come back as 1, the byte alignment of the stream.
  IMemAllocator* Allocator(IAsyncReader* r, long buffers, long size) {
    ALLOCATOR_PROPERTIES props{buffers, size, 0, 0};
    IMemAllocator* a = nullptr;
    EXPECT_EQ(r->RequestAllocator(nullptr, &props, &a), S_OK);
    EXPECT_EQ(props.cbAlign, 1);  // replaced by the stream's alignment
    // GetBuffer fails on an allocator that has not been committed.
    EXPECT_EQ(a->Commit(), S_OK);
    return a;
  }
  // With no flags GetBuffer waits for a free buffer, so a test must not hold more samples than it
  // gave the allocator buffers.
  static IMediaSample* Sample(IMemAllocator* a, LONGLONG position, LONGLONG length) {
    IMediaSample* s = nullptr;
    EXPECT_EQ(a->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    // Position 1024 with length 1024 becomes the times 1024 * UNITS to 2048 * UNITS. The stop is
    // exclusive.
    REFERENCE_TIME start = position * UNITS, stop = (position + length) * UNITS;
    s->SetTime(&start, &stop);
    return s;
  }
  // Goes by the actual data length rather than the buffer size, so a shortened read yields just
  // the bytes that were read.
  static std::string Bytes(IMediaSample* s) {
    uint8_t* p = nullptr;
    s->GetPointer(&p);
    return std::string(reinterpret_cast<char*>(p), static_cast<size_t>(s->GetActualDataLength()));
  }

  std::string data_;
  std::vector<CFileStreamFilter*> filters_;
  // Empty unless a test replaced the hooks, which is how TearDown knows whether there is something
  // to restore.
  std::optional<sys::fs::arc::movie::ReaderHooks> savedHooks_;
};

TEST_F(SourceFilterTest, LoadsOnceAndRefusesMissingEntries) {
  CFileStreamFilter* f = NewFilter();
  LPWSTR name = nullptr;
  EXPECT_EQ(f->GetCurFile(&name, nullptr), E_FAIL);
  EXPECT_EQ(f->Load(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(NewFilter()->Load(u"movie/missing.mpg", nullptr), E_INVALIDARG);
  EXPECT_EQ(f->Load(u"movie/data.mpg", nullptr), S_OK);
  // The entry exists, so the refusal comes from the filter being loaded already. The name read
  // back below shows that the first load is left intact.
  EXPECT_EQ(f->Load(u"movie/noext", nullptr), E_FAIL);
  ASSERT_EQ(f->GetCurFile(&name, nullptr), S_OK);
  EXPECT_EQ(std::u16string(name), u"movie/data.mpg");
  // GetCurFile hands over a task-memory copy of the name, which the caller frees.
  CoTaskMemFree(name);
  // Names longer than the 256-byte conversion buffer convert to nothing.
  EXPECT_EQ(NewFilter()->Load(std::u16string(300, u'a').c_str(), nullptr), E_FAIL);
}

// Both the entry lookup and the extension match ignore case: MOVIE/DATA.MPG finds movie/data.mpg.
// An extension that is absent gives the NULL subtype instead of failing the load.
TEST_F(SourceFilterTest, MediaTypeFollowsTheExtension) {
  struct Case {
    const char16_t* name;
    const GUID* subtype;
  };
  const Case cases[] = {{u"movie/data.mpg", &MEDIASUBTYPE_MPEG1System},
                        {u"MOVIE/DATA.MPG", &MEDIASUBTYPE_MPEG1System},
                        {u"movie/clip.MPEG", &MEDIASUBTYPE_MPEG1System},
                        {u"movie/clip.avi", &MEDIASUBTYPE_Avi},
                        {u"movie/clip.wmv", &MEDIASUBTYPE_Asf},
                        {u"movie/noext", &MEDIASUBTYPE_NULL}};
  for (const Case& c : cases) {
    CFileStreamFilter* f = NewFilter();
    ASSERT_EQ(f->Load(c.name, nullptr), S_OK);
    CMediaType mt;
    CBasePin* pin = f->GetPin(0);
    ASSERT_EQ(pin->GetMediaType(0, &mt), S_OK);
    EXPECT_EQ(mt.majortype, MEDIATYPE_Stream);
    EXPECT_EQ(mt.subtype, *c.subtype) << Utf8FromWide(c.name);
    // A sample size of 1 lets the stream be read at byte granularity.
    EXPECT_EQ(mt.lSampleSize, 1u);
  }
}

TEST_F(SourceFilterTest, PinOffersOneTypeAndChecksAgainstIt) {
  CFileStreamFilter* f = NewFilter();
  ASSERT_EQ(f->Load(u"movie/data.mpg", nullptr), S_OK);
  CBasePin* pin = f->GetPin(0);
  EXPECT_EQ(f->GetPinCount(), 1);
  EXPECT_EQ(f->GetPin(1), nullptr);
  CMediaType mt;
  EXPECT_EQ(pin->GetMediaType(1, &mt), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(pin->GetMediaType(-1, &mt), E_INVALIDARG);
  EXPECT_EQ(pin->GetMediaType(0, nullptr), E_POINTER);
  ASSERT_EQ(pin->GetMediaType(0, &mt), S_OK);
  EXPECT_EQ(pin->CheckMediaType(&mt), S_OK);
  // Changes just the subtype, so the refusal shows that the same major type is not enough. The
  // altered type is used again below.
  mt.SetSubtype(&MEDIASUBTYPE_Avi);
  EXPECT_EQ(pin->CheckMediaType(&mt), VFW_E_TYPE_NOT_ACCEPTED);

  CFileStreamFilter* any = NewFilter();
  ASSERT_EQ(any->Load(u"movie/noext", nullptr), S_OK);
  EXPECT_EQ(any->GetPin(0)->CheckMediaType(&mt), S_OK);  // NULL subtype takes any stream
  // The open subtype does not loosen the major type, which must still be a stream.
  mt.SetType(&MEDIATYPE_Video);
  EXPECT_EQ(any->GetPin(0)->CheckMediaType(&mt), VFW_E_TYPE_NOT_ACCEPTED);

  IPin* found = nullptr;
  ASSERT_EQ(f->FindPin(u"SourceOutput", &found), S_OK);
  EXPECT_EQ(found, static_cast<IPin*>(pin));
  // FindPin adds a reference for the caller.
  found->Release();
}

TEST_F(SourceFilterTest, SyncReadIsByteExactAndRefusesPastTheEnd) {
  CFileStreamFilter* f = NewFilter();
  ASSERT_EQ(f->Load(u"movie/data.mpg", nullptr), S_OK);
  IAsyncReader* r = Reader(f);
  LONGLONG total = 0, available = 0;
  ASSERT_EQ(r->Length(&total, &available), S_OK);
  EXPECT_EQ(total, kEntrySize);
  EXPECT_EQ(available, kEntrySize);
  EXPECT_EQ(r->Length(nullptr, &available), E_POINTER);

  std::string got(kEntrySize, '\0');
  // Twelve full blocks cover 49152 bytes and the last asks for the remaining 848, so this loop
  // never reaches past the end.
  for (int pos = 0; pos < kEntrySize; pos += 4096) {
    const LONG n = std::min(4096, kEntrySize - pos);
    ASSERT_EQ(r->SyncRead(pos, n, reinterpret_cast<uint8_t*>(&got[static_cast<size_t>(pos)])), S_OK) << pos;
  }
  EXPECT_EQ(got, data_);
  uint8_t buffer[64];
  EXPECT_EQ(r->SyncRead(kEntrySize - 10, 64, buffer), S_FALSE);  // short read at the end
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 10), data_.substr(kEntrySize - 10));
  // A read that starts at the end or beyond it has no bytes to give and fails, unlike the short
  // read above, which returns S_FALSE.
  EXPECT_EQ(r->SyncRead(kEntrySize, 16, buffer), E_FAIL);
  EXPECT_EQ(r->SyncRead(kEntrySize + 100, 16, buffer), E_FAIL);
  EXPECT_EQ(r->SyncRead(-1, 16, buffer), E_FAIL);
}

TEST_F(SourceFilterTest, RequestsCompleteByteExactAndTheLastIsShortened) {
  CFileStreamFilter* f = NewFilter();
  ASSERT_EQ(f->Load(u"movie/data.mpg", nullptr), S_OK);
  IAsyncReader* r = Reader(f);
  // Eight buffers are enough for the seven samples held at once below.
  IMemAllocator* a = Allocator(r, 8, 8192);
  std::vector<IMediaSample*> samples;
  // Starts run from 0 to 49152. The last sample asks for bytes up to 57344 and must come back with
  // the 848 that exist.
  for (LONGLONG pos = 0; pos < kEntrySize; pos += 8192) {
    IMediaSample* s = Sample(a, pos, 8192);  // the last runs past the end
    ASSERT_EQ(r->Request(s, static_cast<DWORD_PTR>(pos)), S_OK);
    samples.push_back(s);
  }
  std::string got;
  for (size_t i = 0; i < samples.size(); ++i) {
    IMediaSample* s = nullptr;
    DWORD_PTR user = 0;
    ASSERT_EQ(r->WaitForNext(INFINITE, &s, &user), S_OK);
    // Completion follows the order of the requests, and the caller's value, here the byte
    // position, comes back with its own sample.
    EXPECT_EQ(s, samples[i]);
    EXPECT_EQ(user, i * 8192);
    got += Bytes(s);
  }
  EXPECT_EQ(got, data_);
  REFERENCE_TIME start = 0, stop = 0;
  samples.back()->GetTime(&start, &stop);
  EXPECT_EQ(stop, static_cast<REFERENCE_TIME>(kEntrySize) * UNITS);  // cut to the stream's end
  for (IMediaSample* s : samples) s->Release();
  a->Release();
}

TEST_F(SourceFilterTest, BadRequestsAreRefusedBeforeAnyRead) {
  CFileStreamFilter* f = NewFilter();
  ASSERT_EQ(f->Load(u"movie/data.mpg", nullptr), S_OK);
  IAsyncReader* r = Reader(f);
  IMemAllocator* a = Allocator(r, 2, 1024);
  IMediaSample* s = Sample(a, kEntrySize, 100);
  EXPECT_EQ(r->Request(s, 0), E_FAIL);  // starts at the end
  // The same sample is given new times for the next cases, which works because a refused request
  // does not keep hold of it.
  REFERENCE_TIME start = 10 * UNITS, stop = 5 * UNITS;
  s->SetTime(&start, &stop);
  EXPECT_EQ(r->Request(s, 0), E_FAIL);  // runs backwards
  start = 0;
  // 4096 bytes lie well inside the entry, so the 1024-byte buffer is what makes this range
  // invalid.
  stop = 4096 * UNITS;
  s->SetTime(&start, &stop);
  EXPECT_EQ(r->Request(s, 0), E_INVALIDARG);  // more than the buffer holds
  EXPECT_EQ(r->SyncReadAligned(s), E_INVALIDARG);
  EXPECT_EQ(r->Request(nullptr, 0), E_POINTER);
  IMediaSample* got = nullptr;
  DWORD_PTR user = 0;
  // The short wait runs out instead of returning a sample, which shows that none of the refused
  // requests reached the queue.
  EXPECT_EQ(r->WaitForNext(30, &got, &user), VFW_E_TIMEOUT);  // nothing was queued
  s->Release();
  a->Release();
}

TEST_F(SourceFilterTest, SyncReadAlignedShortensToTheEnd) {
  CFileStreamFilter* f = NewFilter();
  ASSERT_EQ(f->Load(u"movie/data.mpg", nullptr), S_OK);
  IAsyncReader* r = Reader(f);
  IMemAllocator* a = Allocator(r, 1, 4096);
  // Asks for bytes 49900 to 53996. The stop is cut to 50000, so the read of 100 bytes counts as
  // complete and gives S_OK, where SyncRead would give S_FALSE.
  IMediaSample* s = Sample(a, kEntrySize - 100, 4096);
  EXPECT_EQ(r->SyncReadAligned(s), S_OK);  // the range was cut first
  EXPECT_EQ(Bytes(s), data_.substr(kEntrySize - 100));
  LONGLONG ms = 0, me = 0;
  // The media time carries the range after the cut, so its stop is the stream's end and not the
  // one requested.
  ASSERT_EQ(s->GetMediaTime(&ms, &me), S_OK);
  EXPECT_EQ(me, static_cast<LONGLONG>(kEntrySize) * UNITS);
  s->Release();
  a->Release();
}

// Holds the reader's worker between requests: before its first (until all
// are queued) and before its third (until the flush has begun), so exactly
// two requests are read when the flush comes.  The worker asks the quit
// hook once before each request it serves.
struct WorkerGate {
  static inline std::atomic<int> checks{0};
  static inline std::atomic<bool> queued{false}, flushed{false};
  // Returns false throughout, so the worker is held but not told to quit. The waits are bounded at
  // 20 seconds, so a failed test cannot hang the worker for good.
  static bool Check() {
    const int n = ++checks;
    if (n == 1) qdtest::movie::WaitFor([] { return queued.load(); }, 20000);
    if (n == 3) qdtest::movie::WaitFor([] { return flushed.load(); }, 20000);
    return false;
  }
};

TEST_F(SourceFilterTest, FlushReturnsQueuedRequestsAndRefusesNewOnes) {
  // The gate's state is static, so a repeated run in the same process would otherwise start with
  // old counts and open gates.
  WorkerGate::checks = 0;
  WorkerGate::queued = WorkerGate::flushed = false;
  const sys::fs::arc::movie::ReaderHooks saved = sys::fs::arc::movie::GetReaderHooks();
  sys::fs::arc::movie::ReaderHooks hooks = saved;
  hooks.quitRequested = &WorkerGate::Check;
  // Set before the filter exists, so the worker's very first check already goes through the gate.
  sys::fs::arc::movie::SetReaderHooks(hooks);
  savedHooks_ = saved;
  // Opens both gates when the test returns, even early from an ASSERT. TearDown runs later and
  // would otherwise wait on a worker still held in Check.
  struct OpenTheGate {
    ~OpenTheGate() { WorkerGate::queued = WorkerGate::flushed = true; }
  } open;
  CFileStreamFilter* f = NewFilter();
  ASSERT_EQ(f->Load(u"movie/data.mpg", nullptr), S_OK);
  IAsyncReader* r = Reader(f);
  IMemAllocator* a = Allocator(r, 8, 1024);
  std::vector<IMediaSample*> samples;
  for (int i = 0; i < 6; ++i) {
    samples.push_back(Sample(a, i * 1024, 1024));
    ASSERT_EQ(r->Request(samples.back(), static_cast<DWORD_PTR>(i)), S_OK);
  }
  WorkerGate::queued = true;
  ASSERT_TRUE(qdtest::movie::WaitFor([] { return WorkerGate::checks.load() == 3; }));  // two read
  // The worker is parked in its third check here, so the flush finds exactly two requests read and
  // four waiting.
  ASSERT_EQ(r->BeginFlush(), S_OK);
  WorkerGate::flushed = true;
  IMediaSample* extra = Sample(a, 0, 16);
  EXPECT_EQ(r->Request(extra, 99), VFW_E_WRONG_STATE);
  // Everything comes back at once: read requests first, then the cancelled.
  int completed = 0, cancelled = 0;
  for (int i = 0; i < 6; ++i) {
    IMediaSample* s = nullptr;
    DWORD_PTR user = 0;
    // A timeout of zero is enough, since BeginFlush has made the read and the cancelled requests
    // available by the time it returns.
    const HRESULT hr = r->WaitForNext(0, &s, &user);
    ASSERT_EQ(s, samples[static_cast<size_t>(i)]);
    if (hr == S_OK) {
      EXPECT_EQ(cancelled, 0) << "a read request after a cancelled one";
      EXPECT_EQ(Bytes(s), data_.substr(static_cast<size_t>(i) * 1024, 1024));
      ++completed;
    } else {
      // A cancelled request reports a timeout but still hands back its sample, so the caller can
      // tell it from an empty queue by the sample pointer.
      EXPECT_EQ(hr, VFW_E_TIMEOUT);
      ++cancelled;
    }
  }
  EXPECT_EQ(completed, 2);
  EXPECT_EQ(cancelled, 4);
  IMediaSample* none = nullptr;
  DWORD_PTR user = 0;
  // Even an infinite wait returns at once while flushing; blocking here would lock up a pin that
  // is trying to stop.
  EXPECT_EQ(r->WaitForNext(INFINITE, &none, &user), VFW_E_WRONG_STATE);  // flushing, nothing left
  ASSERT_EQ(r->EndFlush(), S_OK);
  // The sample refused during the flush is accepted once the flush has ended.
  ASSERT_EQ(r->Request(extra, 7), S_OK);
  ASSERT_EQ(r->WaitForNext(INFINITE, &none, &user), S_OK);
  EXPECT_EQ(user, 7u);
  for (IMediaSample* s : samples) s->Release();
  extra->Release();
  a->Release();
}

TEST_F(SourceFilterTest, NamesConvertToUtf8) {
  CFileStreamFilter* f = NewFilter();
  // The UTF-16 name must become the same bytes as the entry's: U+30C6, for instance, is E3 83 86.
  ASSERT_EQ(f->Load(u"movie/\u30c6\u30b9\u30c8.mpg", nullptr), S_OK);
  EXPECT_EQ(qdtest::movie::PullByRequests(Reader(f), 3), "katakana");
  EXPECT_EQ(qdtest::movie::PullBySyncRead(Reader(f), 5), "katakana");
}

TEST_F(SourceFilterTest, DestructionJoinsTheWorker) {
  const int before = qdtest::movie::ThreadCount();
  HRESULT hr = E_FAIL;
  // Made without NewFilter, because the last reference must be dropped inside the test and
  // TearDown would release it a second time.
  auto* f = new CFileStreamFilter(nullptr, &hr);
  f->NonDelegatingAddRef();
  ASSERT_EQ(f->Load(u"movie/data.mpg", nullptr), S_OK);
  IAsyncReader* r = Reader(f);
  IMemAllocator* a = Allocator(r, 4, 1024);
  IMediaSample* s = Sample(a, 0, 1024);
  ASSERT_EQ(r->Request(s, 0), S_OK);  // starts the worker
  EXPECT_EQ(qdtest::movie::ThreadCount(), before + 1);
  for (int i = 1; i < 4; ++i) {
    IMediaSample* more = Sample(a, i * 1024, 1024);
    r->Request(more, 0);
    more->Release();  // the allocator keeps them
  }
  // Drops the last reference while requests may still be queued. The destructor has to stop and
  // join the worker before it returns, or the count below would be one too high.
  f->NonDelegatingRelease();  // mid-queue
  EXPECT_EQ(qdtest::movie::ThreadCount(), before);
  // The sample and the allocator have references of their own, so they are still valid after the
  // filter is gone.
  s->Release();
  a->Release();
}

}  // namespace
