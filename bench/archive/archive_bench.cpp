// Data archive: opening a 10,000-entry archive, name lookups, and reading a
// large entry compared with reading the same bytes from a plain file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/archive/ArchiveKeys.h"
#include "common/archive/FileArchive.h"
#include "tools/archive/ArchiveWriter.h"

namespace {

constexpr size_t kLargeEntry = 64u << 20;
// Both read loops step by this and count kLargeEntry bytes per pass, so it has to divide
// kLargeEntry exactly: 64 MiB over 1 MiB gives 64 full reads.
constexpr size_t kChunk = 1u << 20;

struct Fixture {
  std::string dir;
  std::string manyPath;   // 10,000 small entries in 100 folders
  std::string largePath;  // one large scrambled and one large plain entry
  std::string plainPath;  // the large entry's bytes as a plain file
  std::vector<std::string> names;

  Fixture() {
    // The process id keeps two runs at the same time from writing to, or deleting, each other's
    // folder.
    dir = (std::filesystem::temp_directory_path() / ("qd_archive_bench_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    ArchiveWriter many(Qd2ArchiveOptions());
    for (int i = 0; i < 10000; ++i) {
      // Entry i goes to folder i % 100, so entry 1234 is data/folder34/Entry_1234.bin. The name is
      // kept because BM_NameLookup asks for it again.
      names.push_back("data/folder" + std::to_string(i % 100) + "/Entry_" + std::to_string(i) + ".bin");
      // Sizes run from 16 to 79 bytes: entry 1234 gets 16 + 18 = 34 bytes, each holding the low
      // byte of 1234.
      many.Add(names.back(), std::string(16 + i % 64, static_cast<char>(i)));
    }
    manyPath = dir + "/many.bin";
    many.WriteTo(manyPath);

    std::string bytes(kLargeEntry, '\0');
    // The cast keeps bits 24 to 31 of the product, which gives a repeatable but uneven pattern:
    // byte 1 is 0x9E, byte 2 is 0x3C.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 24);
    ArchiveWriter large(Qd2ArchiveOptions());
    large.Add("movie/large.wmv", bytes, true);
    large.Add("movie/plain.wmv", bytes, false);
    largePath = dir + "/large.bin";
    large.WriteTo(largePath);
    plainPath = dir + "/plain.wmv";
    FILE* f = std::fopen(plainPath.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closing flushes the buffered tail, so the file is complete before a benchmark opens it.
    std::fclose(f);
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

// The files are built on the first call and removed at program exit. Benchmarks call this ahead of
// their timed loop, so the building is not measured.
Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

void BM_Open10000Entries(benchmark::State& state) {
  Fixture& d = Data();
  for (auto _ : state) {
    // A new archive object per iteration makes each Open start from nothing; its destruction is
    // timed too.
    CFileArchiveWin32 a;
    if (!a.Open(d.manyPath.c_str(), kQd2ArchiveKeyString)) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(a.EntryCount());
  }
}
BENCHMARK(BM_Open10000Entries)->Unit(benchmark::kMicrosecond);

void BM_NameLookup(benchmark::State& state) {
  Fixture& d = Data();
  CFileArchiveWin32 a;
  a.Open(d.manyPath.c_str(), kQd2ArchiveKeyString);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.GetEntrySize(d.names[i].c_str()));
    // 7919 shares no factor with 10,000, so the walk visits each name once before repeating, in
    // scattered order: 0, 7919, 5838, 3757.
    i = (i + 7919) % d.names.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NameLookup);

void ReadEntryWhole(benchmark::State& state, const char* name) {
  Fixture& d = Data();
  CFileArchiveWin32 a;
  a.Open(d.largePath.c_str(), kQd2ArchiveKeyString);
  char normalized[kArchiveNameBuffer];
  a.NormalizeName(name, normalized);
  // The name is normalized and looked up once, outside the loop, so the timing covers ReadEntry
  // alone.
  const ArchiveEntryRecord* e = a.FindEntry(normalized);
  std::vector<char> buf(kChunk);
  for (auto _ : state) {
    for (uint32_t pos = 0; pos < kLargeEntry; pos += kChunk)
      benchmark::DoNotOptimize(a.ReadEntry(e, buf.data(), buf.size(), pos));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeEntry));
}

void BM_ReadLargeScrambledEntry(benchmark::State& state) { ReadEntryWhole(state, "movie/large.wmv"); }
BENCHMARK(BM_ReadLargeScrambledEntry)->Unit(benchmark::kMillisecond);

void BM_ReadLargePlainEntry(benchmark::State& state) { ReadEntryWhole(state, "movie/plain.wmv"); }
BENCHMARK(BM_ReadLargePlainEntry)->Unit(benchmark::kMillisecond);

void BM_ReadSameBytesFromPlainFile(benchmark::State& state) {
  Fixture& d = Data();
  FILE* f = std::fopen(d.plainPath.c_str(), "rb");
  std::vector<char> buf(kChunk);
  for (auto _ : state) {
    for (size_t pos = 0; pos < kLargeEntry; pos += kChunk) {
      // The explicit seek matches ReadEntry, which is also given a position for each chunk.
      fseeko(f, static_cast<off_t>(pos), SEEK_SET);
      benchmark::DoNotOptimize(std::fread(buf.data(), 1, buf.size(), f));
    }
  }
  std::fclose(f);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeEntry));
}
BENCHMARK(BM_ReadSameBytesFromPlainFile)->Unit(benchmark::kMillisecond);

}  // namespace
