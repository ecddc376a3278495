// Runs the program's pump (the Steam stand-in's callbacks) until a condition
// holds, so that the stand-in's worker can deliver meanwhile.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "steam/steam.h"

namespace qdtest {

// True as soon as `done` holds; false when `budget` of real time passed first.
inline bool PumpSteamUntil(const std::function<bool()>& done,
                           std::chrono::milliseconds budget = std::chrono::seconds(2)) {
  const auto end = std::chrono::steady_clock::now() + budget;
  while (std::chrono::steady_clock::now() < end) {
    compat::steam::RunCallbacks();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

}  // namespace qdtest
