// The game's achievements: a mirror of the Steam achievement list, unlocks
// that scripts ask for (sent to Steam by a worker thread every millisecond),
// the platinum that follows once every other achievement is achieved, and
// the overlay flag.
//
// Steam answers through callbacks that the platform's per-pass update pumps
// on the main thread.  Every function below takes the achievements lock
// (except IsOverlayActive) and answers its "no object" value before
// Initialize and after Finalize.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "steam/steam.h"

namespace Achievement {

// The one achievement whose unlock the program queues by itself.
constexpr char kPlatinumName[] = "ACH_ZOZI_AND_DRQ2_PLATINUM";

struct Record {
  int32_t id;
  char apiName[128];
  char displayName[128];
  char description[256];
  bool achieved;
  bool unlockPending;
};

class CStatsAndAchievements {
 public:
  CStatsAndAchievements();
  virtual ~CStatsAndAchievements();
  CStatsAndAchievements(const CStatsAndAchievements&) = delete;
  CStatsAndAchievements& operator=(const CStatsAndAchievements&) = delete;

  // Steam's notifications (each takes the achievements lock).
  void HandleStatsReceived(const compat::steam::UserStatsReceived* notification);
  void HandleStatsStored(const compat::steam::UserStatsStored* notification);
  void HandleAchievementStored(const compat::steam::UserAchievementStored* notification);
  void HandleOverlayActivated(const compat::steam::GameOverlayActivated* notification);

  // The following run with the achievements lock held.
  void ReceiveLocked(int32_t result);
  void PlatinumCheckLocked();
  // Marks the record's unlock pending and asks for a store.
  void QueueUnlockLocked(int32_t id);
  Record* FindLocked(int32_t id);

  // State shared by the main thread and the worker, under the lock (the
  // overlay flag is read without it).
  std::vector<Record> Records;
  uint64_t GameId = 0;
  compat::steam::User* SteamUser = nullptr;
  compat::steam::UserStats* SteamUserStats = nullptr;
  bool StatsRequested = false;
  bool StatsReceived = false;
  bool StorePending = false;
  std::atomic<bool> OverlayActive{false};
  bool RequestAgain = false;

 private:
  template <class Payload>
  using Receiver = std::unique_ptr<compat::steam::Callback<CStatsAndAchievements, Payload>>;
  Receiver<compat::steam::UserStatsReceived> OnStatsReceived;
  Receiver<compat::steam::UserStatsStored> OnStatsStored;
  Receiver<compat::steam::UserAchievementStored> OnAchievementStored;
  Receiver<compat::steam::GameOverlayActivated> OnOverlayActivated;
};

bool Initialize();
bool Finalize();
int GetCount();
// The record's API name; null for an id no record has.  Valid until the list
// is rebuilt.
const char* GetName(int id);
int GetId(const char* apiName);
bool IsUnlocked(int id);
// -1 for a negative id or without the object, else 0.
int Unlock(int id);
// Asks for confirmation, then resets every statistic and achievement.
bool ResetAll();
bool IsOverlayActive();
// One worker step.
bool Update();

// What the program's entry gives the worker thread: a start step (installs
// the crash-dump translator), the global quit flag, and the fatal-error exit
// for an exception escaping a step.  Set before Initialize; empty functions
// are skipped (an escaping exception then ends the process).
struct WorkerHooks {
  std::function<void()> threadStart;
  std::function<bool()> quitRequested;
  std::function<void()> fatalError;
};
void SetWorkerHooks(WorkerHooks hooks);

// The question ResetAll asks: true to go ahead.  By default a yes/no message
// box (declined where no box can be shown); tests answer for the user.  An empty function restores the default.
void SetConfirmation(std::function<bool(const char* text, const char* caption)> confirm);

}  // namespace Achievement
