#include <cstdio>
#include <cstring>

#include "paths/paths.h"
#include "steam/steam_state.h"

namespace compat::steam {
namespace detail {

State& GetState() {
  static State* state = new State;  // outlives static destructors of callers
  return *state;
}

namespace {
// Held while callbacks are delivered, so that unregistering a receiver on
// another thread waits for a delivery in progress.
std::recursive_mutex& DeliveryMutex() {
  static auto* m = new std::recursive_mutex;
  return *m;
}
}  // namespace

void QueueLocked(State& s, int id, const void* payload, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(payload);
  s.queue.push_back({id, std::vector<unsigned char>(bytes, bytes + size)});
}

void WarnLocked(State& s, const std::string& text) {
  if (s.warningHook) s.warningHook(1, text.c_str());
}

}  // namespace detail

using detail::GetState;
using detail::State;

void SetAppDefinition(const AppDefinition& definition) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.definition = definition;
  detail::StatsResetLocked(s);
  PrepareMiniDumps(definition.storageName);
}

bool Init() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  if (!s.initResult) return false;
  s.running = true;
  return true;
}

void Shutdown() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  detail::ControllerShutdownLocked(s);
  s.running = false;
  s.queue.clear();
  detail::StatsResetLocked(s);
}

bool IsRunning() {
  return detail::Locked([](State& s) { return s.running; });
}

void RunCallbacks() {
  State& s = GetState();
  std::lock_guard delivery(detail::DeliveryMutex());
  std::vector<detail::QueuedCallback> queue;
  {
    std::lock_guard lock(s.mutex);
    if (!s.running) return;
    queue.swap(s.queue);
  }
  for (const auto& cb : queue) {
    // Receivers may register or unregister while they run: take the current
    // receivers of this id one at a time.
    std::vector<CallbackReceiver*> targets;
    {
      std::lock_guard lock(s.mutex);
      auto [b, e] = s.receivers.equal_range(cb.id);
      for (auto it = b; it != e; ++it) targets.push_back(it->second);
    }
    for (CallbackReceiver* r : targets) {
      bool stillThere = false;
      {
        std::lock_guard lock(s.mutex);
        auto [b, e] = s.receivers.equal_range(cb.id);
        for (auto it = b; it != e; ++it) stillThere |= it->second == r;
      }
      if (stillThere) r->Deliver(cb.payload.data());
    }
  }
}

void RegisterCallback(CallbackReceiver* receiver, int id) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.receivers.emplace(id, receiver);
}

void UnregisterCallback(CallbackReceiver* receiver) {
  State& s = GetState();
  std::lock_guard delivery(detail::DeliveryMutex());
  std::lock_guard lock(s.mutex);
  for (auto it = s.receivers.begin(); it != s.receivers.end();) {
    it = it->second == receiver ? s.receivers.erase(it) : std::next(it);
  }
}

// --- User and utilities ---------------------------------------------------

uint64_t User::GetSteamID() { return 0x0110000100000001ull; }

bool User::LoggedOn() { return IsRunning(); }

uint32_t Utils::GetAppID() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  return s.definition.appId;
}

void Utils::SetOverlayNotificationPosition(NotificationPosition position) {
  detail::Locked([&](State& s) { s.overlayPosition = position; });
}

NotificationPosition Utils::GetOverlayNotificationPosition() {
  return detail::Locked([](State& s) { return s.overlayPosition; });
}

void Utils::SetWarningMessageHook(void (*hook)(int, const char*)) {
  detail::Locked([&](State& s) { s.warningHook = hook; });
}

namespace {
UserStats g_userStats;
User g_user;
Utils g_utils;
}  // namespace

UserStats* SteamUserStats() { return IsRunning() ? &g_userStats : nullptr; }
User* SteamUser() { return IsRunning() ? &g_user : nullptr; }
Utils* SteamUtils() { return IsRunning() ? &g_utils : nullptr; }

// --- Test seams -----------------------------------------------------------

namespace testing {

void Reset() {
  Shutdown();
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.definition = AppDefinition{};
  s.initResult = true;
  s.requestResult = kResultOk;
  s.storeResult = kResultOk;
  s.storeAccepted = true;
  s.setAchievementCalls.clear();
  s.storeCalls = 0;
  s.overlayPosition = NotificationPosition::kBottomRight;
  s.warningHook = nullptr;
  detail::ResetMiniDumps();
  s.queue.clear();
  detail::StatsResetLocked(s);
  detail::ControllerResetLocked(s);
}

void SetInitResult(bool ok) {
  detail::Locked([&](State& s) { s.initResult = ok; });
}

void SetRequestResult(Result result) {
  detail::Locked([&](State& s) { s.requestResult = result; });
}

void SetStoreResult(Result result) {
  detail::Locked([&](State& s) { s.storeResult = result; });
}

void SetStoreAccepted(bool accepted) {
  detail::Locked([&](State& s) { s.storeAccepted = accepted; });
}

void SetOverlayActive(bool active) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  detail::QueueLocked(s, GameOverlayActivated{static_cast<uint8_t>(active ? 1 : 0)});
}

void QueueCallback(int id, const void* payload, size_t size) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  detail::QueueLocked(s, id, payload, size);
}

int SetAchievementCalls(const std::string& name) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  auto it = s.setAchievementCalls.find(name);
  return it == s.setAchievementCalls.end() ? 0 : it->second;
}

int StoreStatsCalls() {
  return detail::Locked([](State& s) { return s.storeCalls; });
}

int PendingCallbacks() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  return static_cast<int>(s.queue.size());
}

}  // namespace testing
}  // namespace compat::steam
