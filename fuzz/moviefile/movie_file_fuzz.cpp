// Movie files read from disk: with no archive open, the movie manager hands
// the file to the filter graph's file source.  Each input is written to a
// file (an .mpg or an .avi name by its length) that the manager opens, plays
// on a stepped clock to its end or for twenty seconds of movie time, and
// copies frames from.  Nothing may fault, leak or hang.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CMovieManager.h"
#include "dshow/clock.h"
#include "dshow/renderers.h"
#include "tools/movie/clip_builder.h"

namespace {

std::filesystem::path g_folder;

void RemoveFolder() {
  std::error_code e;
  if (!g_folder.empty()) std::filesystem::remove_all(g_folder, e);
}

dshow::CSteppedClock* Clock() {
  static dshow::CSteppedClock* clock = [] {
    auto* c = new dshow::CSteppedClock;
    c->AddRef();
    dshow::SetDefaultClock(c);
    dshow::SetAudioDeviceOpener([] { return alframework::OpenedDevice{}; });  // no sound device
    char folder[] = "/tmp/qdmoviefileXXXXXX";
    if (!mkdtemp(folder)) std::abort();
    g_folder = folder;
    std::atexit(RemoveFolder);
    return c;
  }();
  return clock;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dshow::CSteppedClock* clock = Clock();
  const std::filesystem::path file = g_folder / (size % 2 ? "input.avi" : "input.mpg");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::string narrow = file.string();
  const std::u16string path(narrow.begin(), narrow.end());
  auto* manager = new movie::CMovieManager;
  if (manager->Open(path.c_str(), 0)) {
    std::vector<uint32_t> frame(movie::kFramePixels);
    for (int i = 0; i < 40 && manager->GetState() != 2; ++i) {
      clock->Advance(UNITS / 2);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      manager->CopyFrame(frame.data());
      if (i == 10) manager->Pause(true);
      if (i == 12) manager->Pause(false);
    }
  }
  delete manager;
  std::filesystem::remove(file);
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  std::vector<std::string> seeds;
  for (auto container : {qdtools::ClipContainer::kMpeg1System, qdtools::ClipContainer::kAviMpeg4,
                         qdtools::ClipContainer::kAviRaw}) {
    qdtools::ClipShape shape;
    shape.container = container;
    shape.width = 48;
    shape.height = 32;
    shape.frames = 4;
    shape.sampleRate = 22050;
    std::string bytes;
    if (!qdtools::BuildClip(shape, &bytes, nullptr)) continue;
    // Avi inputs go to an .avi name (odd length), the rest to .mpg.
    const bool avi = container != qdtools::ClipContainer::kMpeg1System;
    if ((bytes.size() % 2 == 1) != avi) bytes += '\0';
    seeds.push_back(bytes);
  }
  return seeds;
}
