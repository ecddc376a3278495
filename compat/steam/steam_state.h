// The stand-in's shared state, guarded by one mutex.  Internal.
#pragma once

#include <SDL.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "steam/steam.h"
#include "steam/steam_testing.h"

namespace compat::steam::detail {

struct QueuedCallback {
  int id;
  std::vector<unsigned char> payload;
};

struct InjectedController {
  std::map<uint64_t, bool> digital;                   // action handle -> pressed
  std::map<uint64_t, std::pair<float, float>> analog; // action handle -> x, y
};

struct Action {
  std::string name;
  bool analog;
};

struct State {
  std::mutex mutex;

  // Start-up and definition.
  AppDefinition definition;
  bool running = false;
  bool initResult = true;

  // Callbacks.
  std::vector<QueuedCallback> queue;
  std::multimap<int, CallbackReceiver*> receivers;

  // Statistics.
  bool statsLoaded = false;
  std::map<std::string, bool> achieved;    // every defined name
  std::map<std::string, int32_t> stats;    // every defined stat
  std::set<std::string> unlockedSinceStore;
  std::map<std::string, std::string> extraLines;  // unknown entries of the file, kept
  Result requestResult = kResultOk;
  Result storeResult = kResultOk;
  bool storeAccepted = true;
  std::map<std::string, int> setAchievementCalls;
  int storeCalls = 0;

  // Utilities.
  NotificationPosition overlayPosition = NotificationPosition::kBottomRight;
  void (*warningHook)(int, const char*) = nullptr;

  // Controllers.
  bool controllerAvailable = true;
  bool controllerInitResult = true;
  bool controllerStarted = false;
  bool handlesReady = true;
  bool reportSdl = true;
  std::vector<Action> actions;  // handle = index + 1; the set is separate
  uint64_t nextInjected = 1;
  std::map<ControllerHandle, InjectedController> injected;
  std::map<SDL_JoystickID, SDL_GameController*> sdlControllers;
};

State& GetState();

// Runs f(state) under the mutex and answers its result.
template <class F>
auto Locked(F&& f) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  return f(s);
}

// Queues a callback; the caller holds the mutex.
void QueueLocked(State& s, int id, const void* payload, size_t size);
template <class Payload>
void QueueLocked(State& s, const Payload& payload) {
  QueueLocked(s, Payload::kId, &payload, sizeof payload);
}

// The game id the statistics callbacks carry: the app id's low 24 bits.
inline uint64_t GameIdLocked(const State& s) { return s.definition.appId & 0xFFFFFFu; }

// Sends a warning to the hook, if any; the caller holds the mutex.
void WarnLocked(State& s, const std::string& text);

// Per-area parts of start-up, shutdown and reset (the caller holds the mutex).
void StatsResetLocked(State& s);
void ControllerShutdownLocked(State& s);
void ControllerResetLocked(State& s);
// Forgets the crash dumps and their comment (mini_dump.cpp).
void ResetMiniDumps();

// A controller handle for an SDL game controller, and back.
constexpr uint64_t kSdlHandleBase = uint64_t{1} << 32;

}  // namespace compat::steam::detail
