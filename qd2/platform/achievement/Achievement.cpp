/*
 * Keeps a local list of the game's Steam achievements and sends unlocks to Steam from a worker
 * thread that calls Update about every millisecond. Initialize creates the shared object and
 * starts the worker; Update requests the stats, HandleStatsReceived fills Records, and from then
 * on Unlock marks a record that a later Update passes to SetAchievement and StoreStats. A
 * successful store leads to the platinum check, which may queue one more unlock. Most state is
 * shared under g_lock, which the methods named Locked expect to be held already.
 */
#include "Achievement.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "hooks/SysHooks.h"
#include "win32/message_box.h"

namespace Achievement {
namespace {

using namespace compat::steam;

// The module: the object, its lock and the worker.  The lock is recursive so
// that a handler may run another (a refused store rebuilds the list).
std::recursive_mutex g_lock;
std::atomic<CStatsAndAchievements*> g_object{nullptr};
std::thread g_worker;
std::atomic<bool> g_run{false};
std::function<bool(const char*, const char*)> g_confirm;
WorkerHooks g_workerHooks;

void Debug(const char* text) { SysOutputDebugString(text); }

void CopyCut(char* dst, size_t size, const char* src) {
  std::snprintf(dst, size, "%s", src ? src : "");
}

bool AskUser(const char* text, const char* caption) {
  if (g_confirm) return g_confirm(text, caption);
  return MessageBoxA(nullptr, text, caption, MB_YESNO) == IDYES;
}

void Tell(const char* text, const char* caption) { MessageBoxA(nullptr, text, caption, MB_OK); }

void WorkerLoop(WorkerHooks hooks) {
  if (hooks.threadStart) hooks.threadStart();
  // A quit request ends the loop without clearing g_run, and the thread stays joinable until
  // Finalize joins it, so Initialize does not start another before that.
  while (g_run.load() && !(hooks.quitRequested && hooks.quitRequested())) {
    try {
      Update();
    } catch (...) {
      if (hooks.fatalError) hooks.fatalError();
      std::terminate();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

CStatsAndAchievements::CStatsAndAchievements() {
  SteamUser = compat::steam::SteamUser();
  SteamUserStats = compat::steam::SteamUserStats();
  // Only the low 24 bits, the app id part of a Steam game id, are kept; the handlers compare them
  // with the gameId of a notification.
  if (Utils* utils = SteamUtils()) GameId = utils->GetAppID() & 0xFFFFFFu;
  OnStatsReceived = std::make_unique<Callback<CStatsAndAchievements, UserStatsReceived>>(
      this, &CStatsAndAchievements::HandleStatsReceived);
  OnStatsStored = std::make_unique<Callback<CStatsAndAchievements, UserStatsStored>>(
      this, &CStatsAndAchievements::HandleStatsStored);
  OnAchievementStored = std::make_unique<Callback<CStatsAndAchievements, UserAchievementStored>>(
      this, &CStatsAndAchievements::HandleAchievementStored);
  OnOverlayActivated = std::make_unique<Callback<CStatsAndAchievements, GameOverlayActivated>>(
      this, &CStatsAndAchievements::HandleOverlayActivated);
}

CStatsAndAchievements::~CStatsAndAchievements() {
  // Unregister first: a delivery in progress ends before any state goes.
  OnStatsReceived.reset();
  OnStatsStored.reset();
  OnAchievementStored.reset();
  OnOverlayActivated.reset();
}

void CStatsAndAchievements::HandleStatsReceived(const UserStatsReceived* n) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  // ReceiveLocked uses SteamUserStats without testing it, so the test belongs here.
  if (!SteamUserStats || n->gameId != GameId) return;
  ReceiveLocked(n->result);
}

void CStatsAndAchievements::ReceiveLocked(int32_t result) {
  if (result != kResultOk) {
    char text[128];
    std::snprintf(text, sizeof text, "RequestStats - failed, %d\n", result);
    Debug(text);
    return;
  }
  Debug("Received stats and achievements from Steam\n");
  Records.clear();
  // Only the indices Steam counted are asked for: a null or empty name is
  // skipped, and the list may then hold fewer records than the count.
  const uint32_t count = SteamUserStats->GetNumAchievements();
  for (uint32_t index = 0; index < count; ++index) {
    const char* name = SteamUserStats->GetAchievementName(index);
    if (!name || !*name) continue;
    Record r{};
    // The id is Steam's index, not the position in Records. If index 1 of 3 has no name, the ids
    // are 0 and 2 and GetCount gives 2, so look records up with FindLocked.
    r.id = int32_t(index);
    CopyCut(r.apiName, sizeof r.apiName, name);
    Records.push_back(r);
  }
  for (Record& r : Records) {
    SteamUserStats->GetAchievement(r.apiName, &r.achieved);
    CopyCut(r.displayName, sizeof r.displayName,
            SteamUserStats->GetAchievementDisplayAttribute(r.apiName, "name"));
    CopyCut(r.description, sizeof r.description,
            SteamUserStats->GetAchievementDisplayAttribute(r.apiName, "desc"));
  }
  StatsReceived = true;
  PlatinumCheckLocked();
}

void CStatsAndAchievements::HandleStatsStored(const UserStatsStored* n) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  if (n->gameId != GameId) return;
  if (n->result == kResultOk) {
    Debug("StoreStats - success\n");
    // After ResetAll the local records still show the old state, so they are requested afresh once
    // Steam has taken the store.
    if (RequestAgain && SteamUserStats) {
      SteamUserStats->RequestCurrentStats();
      RequestAgain = false;
    }
    PlatinumCheckLocked();
  } else if (n->result == kResultInvalidParam) {
    Debug("StoreStats - some failed to validate\n");
    // Reuses the receive path with a made-up success notification to reload the records from
    // Steam; it takes g_lock a second time on this thread.
    UserStatsReceived again{GameId, kResultOk, 0};
    HandleStatsReceived(&again);
  } else {
    char text[128];
    std::snprintf(text, sizeof text, "StoreStats - failed, %d\n", n->result);
    Debug(text);
  }
}

void CStatsAndAchievements::HandleAchievementStored(const UserAchievementStored* n) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  if (n->gameId != GameId) return;
  char text[256];
  if (n->maxProgress != 0)
    std::snprintf(text, sizeof text, "Achievement '%s' progress callback, (%d,%d)\n",
                  n->achievementName, int(n->curProgress), int(n->maxProgress));
  else
    std::snprintf(text, sizeof text, "Achievement '%s' unlocked!", n->achievementName);
  Debug(text);
}

void CStatsAndAchievements::HandleOverlayActivated(const GameOverlayActivated* n) {
  OverlayActive = n->active != 0;
}

void CStatsAndAchievements::PlatinumCheckLocked() {
  bool seen = false;
  for (const Record& r : Records) {
    if (std::strcmp(r.apiName, kPlatinumName) == 0) {
      // This return also ends a cycle: queueing sets StorePending, the store succeeds, and its
      // notification runs this check again. Without it, an achieved platinum would be stored over
      // and over.
      if (r.achieved) return;
      seen = true;
    } else if (!r.achieved) {
      return;
    }
  }
  if (!seen) return;
  for (const Record& r : Records) {
    if (std::strcmp(r.apiName, kPlatinumName) == 0) {
      QueueUnlockLocked(r.id);
      return;
    }
  }
}

Record* CStatsAndAchievements::FindLocked(int32_t id) {
  for (Record& r : Records) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

void CStatsAndAchievements::QueueUnlockLocked(int32_t id) {
  // An id without a record is ignored, which includes every id while the list is still empty.
  if (Record* r = FindLocked(id)) {
    r->unlockPending = true;
    StorePending = true;
  }
}

bool Initialize() {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  if (!g_object) g_object = new CStatsAndAchievements();
  if (!g_worker.joinable()) {
    // Set before the thread starts, or the loop could see false and end at once. The worker gets
    // its own copy of the hooks, so SetWorkerHooks has an effect only before a start.
    g_run = true;
    g_worker = std::thread(WorkerLoop, g_workerHooks);
  }
  return true;
}

bool Finalize() {
  // The worker ends before anything it uses goes away.
  g_run = false;
  // Joined without g_lock, since the worker may be waiting for it inside Update. Calling Finalize
  // from a worker hook would make the thread join itself.
  if (g_worker.joinable()) g_worker.join();
  CStatsAndAchievements* object;
  {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    object = g_object.exchange(nullptr);
  }
  // Deleted outside the lock: the destructor waits for a running handler, and that handler may
  // need g_lock to finish.
  delete object;
  return object != nullptr;
}

int GetCount() {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  return g_object ? int(g_object.load()->Records.size()) : 0;
}

const char* GetName(int id) {
  if (id < 0) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  Record* r = g_object ? g_object.load()->FindLocked(id) : nullptr;
  // Points into the record, so it is valid only until Records is rebuilt or Finalize deletes the
  // object.
  return r ? r->apiName : nullptr;
}

int GetId(const char* apiName) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  if (!g_object || !apiName) return -1;
  for (const Record& r : g_object.load()->Records) {
    if (std::strcmp(r.apiName, apiName) == 0) return r.id;
  }
  return -1;
}

bool IsUnlocked(int id) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  Record* r = (g_object && id >= 0) ? g_object.load()->FindLocked(id) : nullptr;
  // Local state: it turns true when Update handles the unlock, before Steam confirms the store.
  return r && r->achieved;
}

int Unlock(int id) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  if (id < 0 || !g_object) return -1;
  g_object.load()->QueueUnlockLocked(id);
  return 0;
}

bool ResetAll() {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  if (!g_object) return false;
  if (AskUser("[Alert] Do you RESET All Achievement?", "Alert")) {
    CStatsAndAchievements& o = *g_object.load();
    if (o.SteamUserStats) o.SteamUserStats->ResetAllStats(true);
    o.StorePending = true;
    o.RequestAgain = true;
    Tell("Completed RESET All Achievement.", "Complete");
  }
  return true;
}

bool IsOverlayActive() {
  CStatsAndAchievements* o = g_object;
  return o && o->OverlayActive.load();
}

bool Update() {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  if (!g_object) return false;
  CStatsAndAchievements& o = *g_object.load();
  if (!o.StatsRequested) {
    if (o.SteamUser && o.SteamUserStats) {
      // A refused request leaves the flag false and is repeated on the next call.
      o.StatsRequested = o.SteamUserStats->RequestCurrentStats();
    } else {
      // Without the Steam interfaces there is nothing to ask; the flag ends the attempts, and
      // later calls stop at the StatsReceived test.
      o.StatsRequested = true;
      return true;
    }
  }
  if (!o.StatsReceived) return true;
  for (Record& r : o.Records) {
    if (!r.unlockPending) continue;
    if (!r.achieved) {
      r.achieved = true;
      o.SteamUserStats->SetAchievement(r.apiName);
      o.StorePending = true;
    }
    r.unlockPending = false;
  }
  // A store Steam does not accept stays pending and is tried again on the next call. Several
  // unlocks in one pass share one store.
  if (o.StorePending) o.StorePending = !o.SteamUserStats->StoreStats();
  return true;
}

void SetWorkerHooks(WorkerHooks hooks) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  g_workerHooks = std::move(hooks);
}

void SetConfirmation(std::function<bool(const char*, const char*)> confirm) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  g_confirm = std::move(confirm);
}

}  // namespace Achievement
