// "data_compress" and "data_decompress" on a script-like 1 MiB string, with
// zlib at its default level beside them.  Bytes per second are of the
// original string; the "ratio" counter is compressed size / original size.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>

#include "LzmaString.h"

namespace {

// Built once, on the first call, and shared by reference, so the benchmarks compress identical
// bytes. Row i=5 reads save.flags[5], hall5, seen = true, count = 35. The index, room, flag and
// count repeat with different periods (211, 17, 3 and 1000), which gives text that is repetitive
// but not one repeated block.
const std::string& ScriptLike() {
  static const std::string s = [] {
    std::string t;
    for (int i = 0; t.size() < (1u << 20); ++i) {
      t += "save.flags[" + std::to_string(i % 211) + "] = { room = \"hall" +
           std::to_string(i % 17) + "\", seen = " + (i % 3 ? "true" : "false") +
           ", count = " + std::to_string(i * 7 % 1000) + " }\n";
    }
    // The loop stops only after passing 1 MiB, so this cuts the overshoot, possibly in the middle
    // of a row.
    t.resize(1u << 20);
    return t;
  }();
  return s;
}

std::string ZlibCompress(const std::string& s) {
  // The size goes in as the buffer's capacity, the worst case for this input, and comes back as
  // the compressed length, which the resize below trims to.
  uLongf size = compressBound(s.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(s.data()),
            s.size(), Z_DEFAULT_COMPRESSION);
  out.resize(size);
  return out;
}

void BM_DataCompress(benchmark::State& state) {
  const std::string& s = ScriptLike();
  // Keeps the last iteration's size; the input never changes, so it serves for the ratio.
  size_t packed = 0;
  for (auto _ : state) packed = DataCompress(s).size();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
  state.counters["ratio"] = double(packed) / double(s.size());
}

void BM_DataDecompress(benchmark::State& state) {
  const std::string packed = DataCompress(ScriptLike());
  for (auto _ : state) benchmark::DoNotOptimize(DataDecompress(packed));
  // Counts unpacked bytes, so the rate compares directly with the compression benchmarks.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ScriptLike().size()));
}

void BM_ZlibCompress(benchmark::State& state) {
  const std::string& s = ScriptLike();
  size_t packed = 0;
  for (auto _ : state) packed = ZlibCompress(s).size();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
  state.counters["ratio"] = double(packed) / double(s.size());
}

void BM_ZlibDecompress(benchmark::State& state) {
  const std::string& s = ScriptLike();
  const std::string packed = ZlibCompress(s);
  // Allocated once outside the loop, so the timing leaves this buffer's allocation out.
  std::string out(s.size(), '\0');
  for (auto _ : state) {
    // Set again each round because uncompress reads it as the capacity and overwrites it with the
    // length produced.
    uLongf size = out.size();
    uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
               reinterpret_cast<const Bytef*>(packed.data()), packed.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}

}  // namespace

BENCHMARK(BM_DataCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDecompress)->Unit(benchmark::kMillisecond);
