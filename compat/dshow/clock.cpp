/*
 * Supplies stream time in 100 ns units, either from the monotonic clock or from a counter that
 * callers advance. A graph gets its clock through a process-wide default slot guarded by one
 * mutex; while that slot is empty, each request makes a new system clock.
 */
#include "dshow/clock.h"

#include <chrono>
#include <mutex>

namespace dshow {

HRESULT CSystemClock::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IReferenceClock) return GetInterface(static_cast<IReferenceClock*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSystemClock::GetTime(REFERENCE_TIME* time) {
  if (!time) return E_POINTER;
  // One millisecond is 1,000,000 ns, which the division by 100 turns into 10,000 units.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  *time = ns / 100;
  return S_OK;
}

HRESULT CSteppedClock::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IReferenceClock) return GetInterface(static_cast<IReferenceClock*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSteppedClock::GetTime(REFERENCE_TIME* time) {
  if (!time) return E_POINTER;
  *time = now_.load();
  return S_OK;
}

namespace {
std::mutex g_clockMutex;
IReferenceClock* g_defaultClock = nullptr;
}  // namespace

IReferenceClock* CreateGraphClock() {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  if (g_defaultClock) {
    g_defaultClock->AddRef();
    return g_defaultClock;
  }
  auto* clock = new CSystemClock;
  IReferenceClock* out = clock;
  // A new object starts at count 0, so this makes the one reference the caller must release.
  out->AddRef();
  return out;
}

void SetDefaultClock(IReferenceClock* clock) {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  // Taken before the old default is released, so setting the same clock again cannot destroy it.
  if (clock) clock->AddRef();
  SafeRelease(g_defaultClock);
  g_defaultClock = clock;
}

}  // namespace dshow
