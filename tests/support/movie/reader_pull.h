// Reads a whole stream through IAsyncReader the two ways a downstream pin
// can: queued requests in `chunk`-byte samples (the last running past the
// end), or synchronous reads.  An empty string when any step fails.
#pragma once

#include <string>
#include <vector>

#include "dshow/dshow.h"

namespace qdtest::movie {

// Both pulls ask the reader for its length, then rebuild the stream in order from the pieces. This
// one queues its requests before waiting for the first, so completion order is checked too; the
// other has one read open at a time.
inline std::string PullByRequests(IAsyncReader* reader, long chunk) {
  LONGLONG total = 0, available = 0;
  if (reader->Length(&total, &available) != S_OK) return {};
  // Rounded up: 10 bytes in chunks of 4 give 3 requests, the last spanning 8 to 12.
  const long count = static_cast<long>((total + chunk - 1) / chunk);
  // One buffer per request: samples are released only at the end, and GetBuffer would otherwise
  // wait for a free one.
  ALLOCATOR_PROPERTIES props{count, chunk, 1, 0};
  IMemAllocator* allocator = nullptr;
  if (reader->RequestAllocator(nullptr, &props, &allocator) != S_OK) return {};
  allocator->Commit();
  std::vector<IMediaSample*> samples;
  bool ok = true;
  for (long i = 0; i < count && ok; ++i) {
    IMediaSample* s = nullptr;
    ok = allocator->GetBuffer(&s, nullptr, nullptr, 0) == S_OK;
    if (!ok) break;
    // IAsyncReader takes byte positions as sample times, scaled by UNITS.
    REFERENCE_TIME start = static_cast<REFERENCE_TIME>(i) * chunk * UNITS, stop = start + chunk * UNITS;
    s->SetTime(&start, &stop);
    samples.push_back(s);
    ok = reader->Request(s, static_cast<DWORD_PTR>(i)) == S_OK;
  }
  std::string bytes;
  for (size_t i = 0; i < samples.size() && ok; ++i) {
    IMediaSample* s = nullptr;
    DWORD_PTR user = 0;
    // Completions must arrive in request order, each with its own sample and index.
    ok = reader->WaitForNext(INFINITE, &s, &user) == S_OK && s == samples[i] && user == i;
    uint8_t* p = nullptr;
    if (ok) s->GetPointer(&p);
    if (ok) bytes.append(reinterpret_cast<char*>(p), static_cast<size_t>(s->GetActualDataLength()));
  }
  for (IMediaSample* s : samples) s->Release();
  allocator->Release();
  return ok ? bytes : std::string();
}

inline std::string PullBySyncRead(IAsyncReader* reader, long chunk) {
  LONGLONG total = 0, available = 0;
  if (reader->Length(&total, &available) != S_OK) return {};
  std::string bytes(static_cast<size_t>(total), '\0');
  for (LONGLONG at = 0; at < total; at += chunk) {
    // Cut at the end: 10 bytes in chunks of 4 read 4, 4 and 2.
    const LONG n = static_cast<LONG>(std::min<LONGLONG>(chunk, total - at));
    if (reader->SyncRead(at, n, reinterpret_cast<uint8_t*>(&bytes[static_cast<size_t>(at)])) != S_OK) return {};
  }
  return bytes;
}

}  // namespace qdtest::movie
