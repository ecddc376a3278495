// Reference clocks: the system clock (a monotonic clock in 100 ns units) and
// a stepped clock that moves only when told to, for tests.  New graphs take
// the process-wide default clock, which tests may replace.
#pragma once

#include <atomic>

#include "dshow/baseclasses.h"

namespace dshow {

class CSystemClock : public CUnknown, public IReferenceClock {
 public:
  CSystemClock() : CUnknown("System clock") {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT GetTime(REFERENCE_TIME* time) override;
};

class CSteppedClock : public CUnknown, public IReferenceClock {
 public:
  CSteppedClock() : CUnknown("Stepped clock") {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT GetTime(REFERENCE_TIME* time) override;

  void Advance(REFERENCE_TIME by) { now_ += by; }
  void AdvanceMs(long ms) { Advance(ms * MILLISECONDS); }
  REFERENCE_TIME Now() const { return now_.load(); }

 private:
  std::atomic<REFERENCE_TIME> now_{0};
};

// The clock a new graph uses (with a reference); the system clock unless a
// default was set.
IReferenceClock* CreateGraphClock();
// Makes `clock` the default for graphs created later (null: the system
// clock again).  The default holds a reference.
void SetDefaultClock(IReferenceClock* clock);

// How long after Run from the stopped state the stream time 0 falls.
constexpr REFERENCE_TIME kRunLatency = 10 * MILLISECONDS;

}  // namespace dshow
