// Bounded, repeatable replay of a fuzz target: mutates the target's seed
// inputs with a fixed random seed for a fixed number of runs.  Sanitizer
// reports end the process with a non-zero status, which fails the test.
//
//   <target>_replay [--seed=N] [--runs=N] [--rss-limit-mb=N] [file ...]
//   <target>_replay --write-seeds=DIR
// Files given on the command line are run as they are, before the mutations.
// With --rss-limit-mb, a run after which the process's resident memory is
// past N MB ends the replay with a non-zero status (memory that grows with
// what the inputs do).
// --write-seeds writes the seed inputs into DIR (one file each, named
// seed-<n>) for a fuzzer's corpus, and runs nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
std::vector<std::string> QdFuzzSeeds();

namespace {

void Mutate(std::string& s, std::mt19937& rng) {
  auto pick = [&](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
  static const uint32_t kInteresting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF,
                                          0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 16, 32, 64};
  int rounds = 1 + static_cast<int>(rng() % 4);
  for (int r = 0; r < rounds; ++r) {
    switch (rng() % 8) {
      case 0:  // flip a bit
        if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1:  // random byte
        if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng());
        break;
      case 2: {  // interesting 32-bit little-endian value
        if (s.size() < 4) break;
        uint32_t v = kInteresting[rng() % (sizeof kInteresting / sizeof *kInteresting)];
        size_t at = pick(s.size() - 3);
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
        break;
      }
      case 3:  // truncate
        s.resize(pick(s.size() + 1));
        break;
      case 4: {  // erase a run
        if (s.empty()) break;
        size_t at = pick(s.size());
        s.erase(at, 1 + pick(std::min<size_t>(64, s.size() - at)));
        break;
      }
      case 5: {  // insert random bytes
        size_t at = pick(s.size() + 1);
        std::string ins(1 + pick(16), '\0');
        for (auto& c : ins) c = static_cast<char>(rng());
        s.insert(at, ins);
        break;
      }
      case 6: {  // duplicate a run
        if (s.empty()) break;
        size_t at = pick(s.size());
        std::string run = s.substr(at, 1 + pick(64));
        s.insert(pick(s.size() + 1), run);
        break;
      }
      default: {  // interesting byte
        if (s.empty()) break;
        s[pick(s.size())] = static_cast<char>(kInteresting[rng() % 5]);
        break;
      }
    }
  }
}

bool WriteSeeds(const std::string& dir, const std::vector<std::string>& seeds) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  for (size_t i = 0; i < seeds.size(); ++i) {
    const std::string path = dir + "/seed-" + std::to_string(i);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return false;
    }
  }
  std::printf("%zu seeds written to %s\n", seeds.size(), dir.c_str());
  return true;
}

unsigned long g_rssLimitMb = 0;

// The process's resident memory in MB (0 when unknown).
unsigned long ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0, resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return resident * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

void RunOne(const std::string& s) {
  // A private copy, so a read past the end is a heap overflow ASan sees.
  std::vector<uint8_t> buf(s.begin(), s.end());
  LLVMFuzzerTestOneInput(buf.empty() ? nullptr : buf.data(), buf.size());
  if (g_rssLimitMb) {
    const unsigned long mb = ResidentMb();
    if (mb > g_rssLimitMb) {
      std::fprintf(stderr, "replay: resident memory %lu MB is past the limit of %lu MB after an input of %zu bytes\n",
                   mb, g_rssLimitMb, s.size());
      std::exit(1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long seed = 1, runs = 10000;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--write-seeds=", 14) == 0) return WriteSeeds(argv[i] + 14, QdFuzzSeeds()) ? 0 : 1;
    if (std::strncmp(argv[i], "--seed=", 7) == 0) seed = std::strtoul(argv[i] + 7, nullptr, 10);
    else if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::strtoul(argv[i] + 7, nullptr, 10);
    else if (std::strncmp(argv[i], "--rss-limit-mb=", 15) == 0) g_rssLimitMb = std::strtoul(argv[i] + 15, nullptr, 10);
    else files.push_back(argv[i]);
  }
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    RunOne(ss.str());
  }
  std::vector<std::string> seeds = QdFuzzSeeds();
  if (seeds.empty()) seeds.emplace_back();
  for (const auto& s : seeds) RunOne(s);

  std::mt19937 rng(static_cast<uint32_t>(seed));
  for (unsigned long i = 0; i < runs; ++i) {
    std::string s = seeds[rng() % seeds.size()];
    Mutate(s, rng);
    RunOne(s);
  }
  std::printf("%lu runs over %zu seeds, seed %lu: no fault\n", runs, seeds.size(), seed);
  return 0;
}
