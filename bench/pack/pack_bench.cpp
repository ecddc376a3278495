// Reading game data out of the LZF containers: decoding "COMP" files, and
// opening entries of an in-memory pack (served in place or decoded) and of a
// streamed pack through the engine's file system.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <irrlicht.h>

#include "CLzoReader.h"
#include "IrrFile.h"
#include "pack_format.h"
#include "pack_writer.h"

namespace {

std::string Text(size_t bytes) {
  std::string s;
  for (int i = 0; s.size() < bytes; ++i) s += "line " + std::to_string(i % 977) + " of some script text\n";
  s.resize(bytes);
  return s;
}

void BM_CompDecode(benchmark::State& state) {
  const std::string file = packtool::WriteComp(Text(size_t(state.range(0))));
  std::vector<uint8_t> out;
  for (auto _ : state) {
    auto r = pack::DecodeComp(reinterpret_cast<const uint8_t*>(file.data()), file.size(), out);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CompDecode)->Arg(64 << 10)->Arg(1 << 20);

// A pack of 256 entries of 4 KiB, all stored or all compressed, mounted in
// memory (".pack") or streamed from a disk file (".packs").
void BM_OpenPackEntry(benchmark::State& state) {
  const bool compressed = state.range(0) != 0;
  const bool streamed = state.range(1) != 0;
  std::vector<packtool::PackInput> inputs;
  for (int i = 0; i < 256; ++i) inputs.push_back({"e" + std::to_string(i) + ".txt", Text(4096), compressed});
  const std::string name = std::string("/tmp/qd_pack_bench_") + std::to_string(::getpid()) +
                           (streamed ? ".packs" : ".pack");
  if (std::FILE* f = std::fopen(name.c_str(), "wb")) {
    const std::string bytes = packtool::WritePack(inputs);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
  irr::io::IFileSystem* fs = device->getFileSystem();
  irr::io::addPackArchiveLoader(fs);
  SysInstallFileLayer(fs);
  if (!fs->addFileArchive(name.c_str())) state.SkipWithError("pack did not mount");
  int i = 0;
  char buffer[4096];
  for (auto _ : state) {
    irr::io::IReadFile* file = fs->createAndOpenFile(inputs[size_t(i++ & 255)].name.c_str());
    benchmark::DoNotOptimize(file->read(buffer, sizeof buffer));
    file->drop();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
  SysInstallFileLayer(nullptr);
  device->drop();
  std::remove(name.c_str());
}
BENCHMARK(BM_OpenPackEntry)
    ->ArgNames({"compressed", "streamed"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1});

}  // namespace
