// The Steam achievements of the game.  Game code only marks an achievement
// as pending; a worker thread, running every millisecond, sets it in Steam
// and stores the statistics.  Every function below serialises on one lock
// and answers the value in brackets while the achievements are not started.
#pragma once

#include <cstdint>
#include <vector>

#include "steam/steam.h"

namespace Achievement {

struct AchievementRecord {
  int32_t index;       // the achievement's index in Steam's list
  char apiName[128];   // Steam API name
  uint8_t achieved;    // unlocked in Steam (or by the worker)
  uint8_t pending;     // unlock requested, not yet performed
};

// The list fetched from Steam and the work still to do.  Its members are
// guarded by the achievements lock.
class CStatsAndAchievements {
 public:
  CStatsAndAchievements();
  ~CStatsAndAchievements();
  CStatsAndAchievements(const CStatsAndAchievements&) = delete;
  CStatsAndAchievements& operator=(const CStatsAndAchievements&) = delete;

  // One pass of the worker.
  void Step();
  // Marks the platinum pending once every other achievement is unlocked.
  void PlatinumRule();

  void OnUserStatsReceived(const compat::steam::UserStatsReceived* data);
  void OnUserStatsStored(const compat::steam::UserStatsStored* data);
  void OnAchievementStored(const compat::steam::UserAchievementStored* data);
  void OnOverlayActivated(const compat::steam::GameOverlayActivated* data);

  AchievementRecord* FindByIndex(int index);

 private:
  compat::steam::Callback<CStatsAndAchievements, compat::steam::UserStatsReceived> statsReceived_;
  compat::steam::Callback<CStatsAndAchievements, compat::steam::UserStatsStored> statsStored_;
  compat::steam::Callback<CStatsAndAchievements, compat::steam::UserAchievementStored>
      achievementStored_;
  compat::steam::Callback<CStatsAndAchievements, compat::steam::GameOverlayActivated> overlay_;

 public:
  std::vector<AchievementRecord> records;
  uint64_t gameId = 0;
  compat::steam::User* user = nullptr;
  compat::steam::UserStats* userStats = nullptr;
  bool statsRequested = false;
  bool statsValid = false;
  bool storeNeeded = false;
  bool overlayActive = false;
  bool resetPending = false;
};

}  // namespace Achievement

// Number of achievement names of the game (numbers 0 to 8).
constexpr int kAchievementNameCount = 9;
// The collection's platinum achievement.
constexpr const char kPlatinumAchievement[] = "ACH_ZOZI_AND_DRQ2_PLATINUM";

bool AchievementsStart();
bool AchievementsStop();                           // [false]
int AchievementIndexByName(const char* apiName);   // [0]; -1 for an unknown name
bool AchievementIsUnlocked(int index);             // [false]
int AchievementUnlock(int index);                  // [-1]
void AchievementUnlockChecked(int index);
const char* AchievementNameById(int number);       // null outside 0-8
const char* AchievementApiNameByIndex(int index);  // [null]
void ShowAchievementsStub();
void PlatinumCheck();

// Whether the worker thread is running (tests and shutdown checks).
bool AchievementsWorkerRunning();

// The worker also stops once `quitRequested` answers true (the program's quit
// flag, set on a fatal error).  Null: only AchievementsStop stops it.
void SetAchievementsQuitCheck(bool (*quitRequested)());

// What the worker thread runs first (the program installs its crash
// translator there), and what an exception escaping a worker step calls
// (the program's fatal-error end).  Either may be null.
void SetAchievementsWorkerGuards(void (*onEntry)(), void (*onFault)());
