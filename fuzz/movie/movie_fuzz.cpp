// Movie files are outside data: each input is served as an archive entry
// through the movie source filter, read directly through its IAsyncReader,
// then rendered by a filter graph (FFmpeg's demuxers and decoders behind the
// stream decoder, null renderers) and played on a stepped clock to its end.
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dshow/clock.h"
#include "dshow/renderers.h"
#include "sys/fs/arc/movie/FileStreamFilter.h"
#include "tools/movie/clip_builder.h"

namespace {

// Plays one input as a movie in two ways over a single in-memory archive entry. The entry point
// stores the bytes in g_input, loads the source filter by name, and the archive functions below
// answer its opens, reads and seeks from that string. The filter's pin is first read directly
// through IAsyncReader, then the same filter is put into a graph and run. g_input must be filled
// before Load and left unchanged until the filter is released, since each open entry keeps just a
// position and reads the shared string.
std::string g_input;
struct MemoryEntry {
  long position = 0;
};

}  // namespace

// The archive of this program: one entry holding the input, under any name.
namespace sys::fs::arc::movie {
const char* const kArchiveNameEncoding = "UTF-8";
bool ArchiveIsOpen() { return true; }
// The name is ignored, so the .avi and .mpg names both reach the input. Each open gets its own
// position, starting at 0, and ArchiveClose deletes it.
ArchiveEntry* ArchiveOpen(const char*) { return reinterpret_cast<ArchiveEntry*>(new MemoryEntry); }
// Returns bytes, not items, and may return fewer than asked. With a 10-byte input at position 8, a
// request for 4 copies 2 and returns 2, and the next call returns -1. An empty input gives -1 at
// once.
int ArchiveRead(void* dst, size_t size, size_t count, ArchiveEntry* file) {
  auto* e = reinterpret_cast<MemoryEntry*>(file);
  const long total = static_cast<long>(g_input.size());
  if (e->position >= total) return -1;
  const long n = std::min<long>(static_cast<long>(size * count), total - e->position);
  std::memcpy(dst, g_input.data() + e->position, static_cast<size_t>(n));
  e->position += n;
  return static_cast<int>(n);
}
int ArchiveSeek(ArchiveEntry* file, long offset, int origin) {
  // Offsets count from the start of the entry; other origins are refused. A position past the end
  // is accepted here, and the next ArchiveRead then answers -1.
  if (origin != 0 || offset < 0) return -1;
  reinterpret_cast<MemoryEntry*>(file)->position = offset;
  return 0;
}
int ArchiveFileSize(const char*) { return static_cast<int>(g_input.size()); }
bool ArchiveClose(ArchiveEntry* file) {
  delete reinterpret_cast<MemoryEntry*>(file);
  return true;
}
}  // namespace sys::fs::arc::movie

namespace {

using sys::fs::arc::movie::CFileStreamFilter;

void ReadThroughThePin(IAsyncReader* reader) {
  LONGLONG total = 0, available = 0;
  if (reader->Length(&total, &available) != S_OK) return;
  // Two buffers of 4096 bytes with alignment 1, so the aligned read below may start at any byte
  // offset.
  ALLOCATOR_PROPERTIES props{2, 4096, 1, 0};
  IMemAllocator* allocator = nullptr;
  if (reader->RequestAllocator(nullptr, &props, &allocator) != S_OK) return;
  // An allocator hands out samples only once it is committed, so this comes before GetBuffer.
  allocator->Commit();
  std::vector<uint8_t> buffer(4096);
  // Asks for 4096 bytes starting 100 before the end, so the request runs past the end of the data.
  // Inputs of 100 bytes or fewer are read from 0. The result is ignored, as a short or failed read
  // is an acceptable outcome.
  reader->SyncRead(total > 100 ? total - 100 : 0, 4096, buffer.data());
  IMediaSample* sample = nullptr;
  if (allocator->GetBuffer(&sample, nullptr, nullptr, 0) == S_OK) {
    // IAsyncReader takes byte positions as sample times, scaled by UNITS. For 1000 bytes the
    // sample covers bytes 500 to 4596, again beyond the end.
    REFERENCE_TIME start = (total / 2) * UNITS, stop = (total / 2 + 4096) * UNITS;
    sample->SetTime(&start, &stop);
    reader->SyncReadAligned(sample);
    // The sample goes back before the allocator that owns its buffer is released.
    sample->Release();
  }
  allocator->Release();
}

void PlayThroughAGraph(CFileStreamFilter* filter, dshow::CSteppedClock* clock) {
  IGraphBuilder* graph = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&graph))))
    return;
  IBaseFilter* source = filter;
  IPin* pin = nullptr;
  // Each step needs the one before it: the pin is looked up on the filter once it has joined the
  // graph, and Render builds the rest from that pin. If a step fails, as it may for damaged data,
  // playing is skipped and the releases at the end still run.
  if (SUCCEEDED(graph->AddFilter(source, u"File Stream Filter")) && SUCCEEDED(source->FindPin(u"SourceOutput", &pin)) &&
      SUCCEEDED(graph->Render(pin))) {
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    control->Run();
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // At most 40 steps of half a second, so 20 seconds of movie time. This bounds a movie that
    // never reports its end.
    for (int i = 0; i < 40; ++i) {
      clock->Advance(UNITS / 2);
      // Real time for the graph's own threads to act on the new clock time before the next step.
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      // A timeout of 0 makes this a poll that takes at most one event per step.
      if (events->GetEvent(&code, &p1, &p2, 0) == S_OK && code == EC_COMPLETE) break;
    }
    control->Stop();
    control->Release();
    events->Release();
  }
  if (pin) pin->Release();
  graph->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first run and kept for the whole process. The extra reference stops the clock
  // from being destroyed when a graph lets go of it.
  static dshow::CSteppedClock* clock = [] {
    auto* c = new dshow::CSteppedClock;
    c->AddRef();
    dshow::SetDefaultClock(c);
    dshow::SetAudioDeviceOpener([] { return alframework::OpenedDevice{}; });  // no sound device
    return c;
  }();
  g_input.assign(reinterpret_cast<const char*>(data), size);
  HRESULT hr = S_OK;
  auto* filter = new CFileStreamFilter(nullptr, &hr);
  // Holds the filter across loading, reading and playing; the NonDelegatingRelease at the end
  // gives this reference back.
  filter->NonDelegatingAddRef();
  // An input of 5 bytes is named .avi, one of 4 bytes .mpg.
  const char16_t* name = size % 2 ? u"movie/input.avi" : u"movie/input.mpg";
  if (filter->Load(name, nullptr) == S_OK) {
    void* reader = nullptr;
    if (filter->GetPin(0)->NonDelegatingQueryInterface(IID_IAsyncReader, &reader) == S_OK) {
      ReadThroughThePin(static_cast<IAsyncReader*>(reader));
      static_cast<IAsyncReader*>(reader)->Release();
    }
    PlayThroughAGraph(filter, clock);
  }
  filter->NonDelegatingRelease();
  return 0;
}

// One tiny clip per container, four frames of 48 by 32 each; a container that BuildClip cannot
// make is left out.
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
    if (qdtools::BuildClip(shape, &bytes, nullptr)) seeds.push_back(bytes);
  }
  return seeds;
}
