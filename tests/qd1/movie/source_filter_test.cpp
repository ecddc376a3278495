// The movie source filter built over qd1's archive: entries pulled byte for
// byte both ways, names converted to code page 932.
#include <gtest/gtest.h>

#include "qd1/src/framework/archive/Archive.h"
#include "support/archive/archive_fixture.h"
#include "support/movie/reader_pull.h"
#include "sys/fs/arc/movie/FileStreamFilter.h"

namespace {

// Reads each entry through the filter's output pin, by queued requests and by synchronous reads,
// and compares the whole content.
TEST(Qd1MovieSource, PullsEntriesByteExactUnderCodePage932Names) {
  // 30001 is a multiple of neither read size, so both ways end on a short read: 7 x 4096 leaves
  // 1329 bytes and 30 x 1000 leaves one.
  const std::string data = qdtest::PatternBytes(30001, 5);
  // "movie/" + katakana TE SU TO in code page 932 + ".avi"
  const std::string sjisName = "movie/\x83\x65\x83\x58\x83\x67.avi";
  ASSERT_TRUE(ArchiveOpen(qdtest::WriteTestArchive("qd1source", {{"movie/a.avi", data, true, false},
                                                                  {sjisName, "katakana", true, false}},
                                                   Qd1ArchiveOptions())
                              .c_str()));
  // Load takes UTF-16, while the archive holds the second name as code page 932 bytes; it is found
  // only if the conversion gives exactly those bytes.
  for (const char16_t* name : {u"movie/a.avi", u"movie/\u30c6\u30b9\u30c8.avi"}) {
    HRESULT hr = S_OK;
    auto* filter = new sys::fs::arc::movie::CFileStreamFilter(nullptr, &hr);
    filter->NonDelegatingAddRef();
    ASSERT_EQ(filter->Load(name, nullptr), S_OK);
    void* p = nullptr;
    ASSERT_EQ(filter->GetPin(0)->NonDelegatingQueryInterface(IID_IAsyncReader, &p), S_OK);
    auto* reader = static_cast<IAsyncReader*>(p);
    // Index 6 is the first character after "movie/", which tells the two names apart.
    const std::string want = name[6] == u'a' ? data : "katakana";
    EXPECT_EQ(qdtest::movie::PullByRequests(reader, 4096), want);
    EXPECT_EQ(qdtest::movie::PullBySyncRead(reader, 1000), want);
    CMediaType mt;
    filter->GetPin(0)->GetMediaType(0, &mt);
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_Avi);
    reader->Release();
    filter->NonDelegatingRelease();
  }
  ArchiveClose();
}

}  // namespace
