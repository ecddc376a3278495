/*
 * Runs a job's body on one std::thread, with Finished telling Poll when joining will no longer
 * block.
 */
#include "CThread.h"

#include <chrono>

namespace pod {

CThread::~CThread() { Join(); }

void CThread::Start() {
  Join();
  // Must come before the thread exists, or it could overwrite the thread's own true.
  Finished = false;
  Thread = std::thread([this] {
    run();
    Finished = true;
  });
}

bool CThread::Poll() {
  if (!Thread.joinable()) return false;
  if (!Finished) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
  Thread.join();
  return false;
}

void CThread::Join() {
  if (Thread.joinable()) Thread.join();
}

}  // namespace pod
