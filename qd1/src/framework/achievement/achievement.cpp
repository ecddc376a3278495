/*
 * Keeps a local copy of Steam's achievement list and passes unlock requests to Steam from a worker
 * thread. A request only sets a pending mark; the worker's next Step calls SetAchievement and then
 * StoreStats, and Steam's answer arrives in a callback that applies the platinum rule. The
 * callbacks, the worker and the public functions share one object under g_lock. Nothing is
 * unlocked until OnUserStatsReceived has filled the list and set statsValid.
 */
#include "framework/achievement/achievement.h"

#include <atomic>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "framework/system/log.h"

namespace steam = compat::steam;

namespace {

// Indexed by the game's own numbers, which are independent of Steam's indexes: 0 is the platinum
// and 3 is ACH_ZOZI_03.
const char* const kNames[kAchievementNameCount] = {
    kPlatinumAchievement, "ACH_ZOZI_01", "ACH_ZOZI_02", "ACH_ZOZI_03", "ACH_ZOZI_04",
    "ACH_ZOZI_05",        "ACH_ZOZI_06", "ACH_ZOZI_07", "ACH_ZOZI_08",
};

// The highest Steam index the platinum check looks at, plus one.
constexpr int kPlatinumScanEnd = 38;
// The platinum check waits this long at most for the worker to perform it.
constexpr int kPlatinumWaitMs = 1000;

// The lock lives for the whole process, so a call before the start or after
// the stop finds no object instead of a destroyed lock.
std::recursive_mutex g_lock;
// Guarded by g_lock; null means the achievements are not started.
Achievement::CStatsAndAchievements* g_object = nullptr;
std::thread g_worker;
std::atomic<bool> g_running{false};
// g_running is the request to keep going, while this stays true until the worker has left its
// loop, which can also happen through the quit check.
std::atomic<bool> g_workerAlive{false};
std::atomic<bool (*)()> g_quitCheck{nullptr};
std::atomic<void (*)()> g_workerEntry{nullptr};
std::atomic<void (*)()> g_workerFault{nullptr};

bool QuitRequested() {
  // Loaded once, so a concurrent change to null cannot fall between the test and the call.
  auto check = g_quitCheck.load();
  return check && check();
}

void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Output beyond 511 characters is cut off, since vsnprintf keeps room for the terminator.
void DebugPrintf(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  DebugOutput(buf);
}

void WorkerMain() {
  if (auto entry = g_workerEntry.load()) entry();
  while (g_running && !QuitRequested()) {
    try {
      std::lock_guard lock(g_lock);
      if (g_object) g_object->Step();
    } catch (...) {
      auto fault = g_workerFault.load();
      // With no fault handler the exception leaves the thread function, which ends the process
      // through std::terminate.
      if (!fault) throw;
      fault();
    }
    // Sleeps after the guard's scope has closed, so other threads can take g_lock between steps.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  g_workerAlive = false;
}

// Marks the record pending as the game's unlock does; the lock is held.
void MarkPending(Achievement::AchievementRecord& r, Achievement::CStatsAndAchievements& o) {
  r.pending = 1;
  o.storeNeeded = true;
}

}  // namespace

namespace Achievement {

CStatsAndAchievements::CStatsAndAchievements()
    : statsReceived_(this, &CStatsAndAchievements::OnUserStatsReceived),
      statsStored_(this, &CStatsAndAchievements::OnUserStatsStored),
      achievementStored_(this, &CStatsAndAchievements::OnAchievementStored),
      overlay_(this, &CStatsAndAchievements::OnOverlayActivated) {
  // The callbacks compare this value with the one in their data and drop events for another game.
  // Without Utils it stays 0.
  if (steam::Utils* utils = steam::SteamUtils()) gameId = utils->GetAppID() & 0xFFFFFFu;
  user = steam::SteamUser();
  userStats = steam::SteamUserStats();
}

// The receivers go first: a delivery still running on another thread ends
// before any member is destroyed.
CStatsAndAchievements::~CStatsAndAchievements() {
  steam::UnregisterCallback(&statsReceived_);
  steam::UnregisterCallback(&statsStored_);
  steam::UnregisterCallback(&achievementStored_);
  steam::UnregisterCallback(&overlay_);
}

// Searches by the stored index because nameless entries are skipped: if Steam's index 1 has no
// name, index 2 sits at position 1. The pointer holds only until the list is rebuilt, so callers
// keep the lock while using it.
AchievementRecord* CStatsAndAchievements::FindByIndex(int index) {
  for (auto& r : records) {
    if (r.index == index) return &r;
  }
  return nullptr;
}

void CStatsAndAchievements::Step() {
  if (!statsRequested) {
    if (user && userStats) {
      statsRequested = userStats->RequestCurrentStats();
    } else {
      // Without a user or statistics interface there is nothing to ask, so the request counts as
      // made and later steps end at the statsValid test.
      statsRequested = true;
      return;
    }
  }
  // statsValid is set only where userStats was found non-null, so the calls below need no check of
  // their own. Requests made earlier stay pending until then.
  if (!statsValid) return;
  for (auto& r : records) {
    if (!r.pending) continue;
    // An achievement that is already unlocked only loses its pending mark; Steam is not asked to
    // set it again.
    if (!r.achieved) {
      r.achieved = 1;
      userStats->SetAchievement(r.apiName);
      storeNeeded = true;
    }
    r.pending = 0;
  }
  // A refused StoreStats leaves the flag set, so the next step tries again.
  if (storeNeeded) storeNeeded = !userStats->StoreStats();
}

void CStatsAndAchievements::PlatinumRule() {
  AchievementRecord* platinum = nullptr;
  for (auto& r : records) {
    if (std::strcmp(r.apiName, kPlatinumAchievement) == 0) {
      platinum = &r;
    } else if (!r.achieved) {
      // One locked achievement settles the answer. A request that is still pending counts as
      // locked, because only Step sets achieved.
      return;
    }
  }
  if (platinum && !platinum->achieved) MarkPending(*platinum, *this);
}

void CStatsAndAchievements::OnUserStatsReceived(const steam::UserStatsReceived* data) {
  std::lock_guard lock(g_lock);
  if (!userStats || data->gameId != gameId) return;
  if (data->result != steam::kResultOk) {
    DebugPrintf("RequestStats - failed, %d\n", data->result);
    return;
  }
  DebugOutput("Received stats and achievements from Steam\n");
  // The list is rebuilt from scratch, so earlier pointers into it become invalid.
  records.clear();
  const uint32_t n = userStats->GetNumAchievements();
  // Only the n indexes Steam reports are asked; a nameless one is skipped.
  for (uint32_t i = 0; i < n; ++i) {
    const char* name = userStats->GetAchievementName(i);
    if (!name || !*name) continue;
    AchievementRecord r{};
    r.index = static_cast<int32_t>(i);
    std::snprintf(r.apiName, sizeof r.apiName, "%s", name);
    records.push_back(r);
  }
  for (auto& r : records) {
    bool achieved = false;
    userStats->GetAchievement(r.apiName, &achieved);
    r.achieved = achieved ? 1 : 0;
  }
  statsValid = true;
  // Covers a player who already had all the others when the list arrived.
  PlatinumRule();
}

void CStatsAndAchievements::OnUserStatsStored(const steam::UserStatsStored* data) {
  std::lock_guard lock(g_lock);
  if (data->gameId != gameId) return;
  if (data->result == steam::kResultOk) {
    DebugOutput("StoreStats - success\n");
    if (resetPending) {
      if (userStats) userStats->RequestCurrentStats();
      resetPending = false;
    }
    // Each confirmed store may have completed the set. A platinum marked here leads to one more
    // store, after which its achieved flag stops the cycle.
    PlatinumRule();
  } else if (data->result == steam::kResultInvalidParam) {
    DebugOutput("StoreStats - some failed to validate\n");
    const steam::UserStatsReceived reload{gameId, steam::kResultOk, 0};
    // Reloads through the same path as a real delivery. That takes g_lock a second time on this
    // thread, which works because the mutex is recursive.
    OnUserStatsReceived(&reload);
  } else {
    DebugPrintf("StoreStats - failed, %d\n", data->result);
  }
}

void CStatsAndAchievements::OnAchievementStored(const steam::UserAchievementStored* data) {
  std::lock_guard lock(g_lock);
  if (data->gameId != gameId) return;
  // One byte longer than the source and zero-filled, so the name is terminated even if Steam's
  // array is full.
  char name[sizeof data->achievementName + 1] = {};
  std::memcpy(name, data->achievementName, sizeof data->achievementName);
  if (data->maxProgress != 0) {
    DebugPrintf("Achievement '%s' progress callback, (%d,%d)\n", name,
                static_cast<int>(data->curProgress), static_cast<int>(data->maxProgress));
  } else {
    DebugPrintf("Achievement '%s' unlocked!", name);
  }
}

void CStatsAndAchievements::OnOverlayActivated(const steam::GameOverlayActivated* data) {
  std::lock_guard lock(g_lock);
  overlayActive = data->active != 0;
}

}  // namespace Achievement

bool AchievementsStart() {
  std::lock_guard lock(g_lock);
  if (!g_object) g_object = new Achievement::CStatsAndAchievements;
  g_running = true;
  // A second start while the worker runs keeps the one worker.
  if (!g_workerAlive) {
    // A worker that stopped through the quit check is finished but still joinable, and assigning
    // to a joinable std::thread would terminate the process.
    if (g_worker.joinable()) g_worker.join();
    // Set before the thread exists, so AchievementsWorkerRunning answers true as soon as the start
    // returns.
    g_workerAlive = true;
    g_worker = std::thread(WorkerMain);
  }
  return true;
}

bool AchievementsStop() {
  {
    // Released again before the join: the worker needs g_lock to finish its step, so joining while
    // holding it could deadlock.
    std::lock_guard lock(g_lock);
    if (!g_object) return false;
    g_running = false;
  }
  // The worker ends within one step; nothing is freed before it has.
  if (g_worker.joinable()) g_worker.join();
  Achievement::CStatsAndAchievements* object;
  {
    std::lock_guard lock(g_lock);
    object = g_object;
    g_object = nullptr;
  }
  delete object;  // outside the lock: its receivers may be in delivery
  return true;
}

bool AchievementsWorkerRunning() { return g_workerAlive; }

void SetAchievementsQuitCheck(bool (*quitRequested)()) { g_quitCheck = quitRequested; }

void SetAchievementsWorkerGuards(void (*onEntry)(), void (*onFault)()) {
  g_workerEntry = onEntry;
  g_workerFault = onFault;
}

int AchievementIndexByName(const char* apiName) {
  std::lock_guard lock(g_lock);
  if (!g_object) return 0;
  if (!apiName) return -1;
  for (const auto& r : g_object->records) {
    if (std::strcmp(r.apiName, apiName) == 0) return r.index;
  }
  return -1;
}

bool AchievementIsUnlocked(int index) {
  std::lock_guard lock(g_lock);
  if (!g_object || index < 0) return false;
  const auto* r = g_object->FindByIndex(index);
  return r && r->achieved;
}

// A result of 0 means the request was accepted, not that Steam has performed it.
int AchievementUnlock(int index) {
  std::lock_guard lock(g_lock);
  if (!g_object || index < 0) return -1;
  if (auto* r = g_object->FindByIndex(index)) r->pending = 1;
  g_object->storeNeeded = true;
  return 0;
}

void AchievementUnlockChecked(int index) {
  if (index < 0) return;
  AchievementUnlock(index);
  // The request above may still be pending here, in which case PlatinumCheck returns early and
  // PlatinumRule marks the platinum after Steam confirms the store.
  PlatinumCheck();
}

const char* AchievementNameById(int number) {
  if (number < 0 || number >= kAchievementNameCount) return nullptr;
  return kNames[number];
}

const char* AchievementApiNameByIndex(int index) {
  std::lock_guard lock(g_lock);
  if (!g_object) return nullptr;
  const auto* r = g_object->FindByIndex(index);
  return r ? r->apiName : nullptr;
}

void ShowAchievementsStub() {
  // The game has no achievement overview of its own; Steam's overlay shows it.
}

void PlatinumCheck() {
  if (AchievementIsUnlocked(AchievementIndexByName(kPlatinumAchievement))) return;
  // Counts sleeps of one millisecond; the whole set is checked again on each round.
  for (int waited = 0;; ++waited) {
    for (int i = 0; i < kPlatinumScanEnd; ++i) {
      const char* name = AchievementApiNameByIndex(i);
      if (!name || std::strcmp(name, kPlatinumAchievement) == 0) continue;
      if (!AchievementIsUnlocked(i)) return;
    }
    const int p = AchievementIndexByName(kPlatinumAchievement);
    // Also the case while the list is still empty, so the check does not wait for statistics to
    // arrive.
    if (p < 0) return;
    AchievementUnlock(p);
    if (AchievementIsUnlocked(p)) return;
    // The worker performs the unlock within a step or two; without a
    // worker, or when it cannot (no statistics), give up after a while.
    if (!AchievementsWorkerRunning() || waited >= kPlatinumWaitMs) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
