// One worker thread per job object.  Start runs the object's `run` on a new
// thread; Poll, called once per frame on the main thread, answers true while
// the thread runs and forgets the thread once it has ended.
//
// The rule for derived classes: a class that overrides `run` calls Join()
// in its own destructor, so the thread never runs on a half-destroyed
// object (the base destructor would be too late).
#pragma once

#include <atomic>
#include <thread>

namespace pod {

class CThread {
 public:
  CThread() = default;
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;
  // Waits for a running thread, without limit.
  virtual ~CThread();

  // The thread body; empty here.
  virtual void run() {}

  // Starts a new thread on `run`.  A thread still held from an earlier start
  // is waited for first, so one object never has two threads.
  void Start();
  // True (after sleeping 1 ms) while the thread runs; once it has ended the
  // thread is forgotten and the answer is false.  False without a thread.
  bool Poll();
  // Whether a thread is held (started and not yet seen ended by Poll).
  bool IsHeld() const { return Thread.joinable(); }

 protected:
  // Waits for the held thread, if any, and forgets it.
  void Join();

 private:
  std::thread Thread;
  std::atomic<bool> Finished{true};
};

}  // namespace pod
