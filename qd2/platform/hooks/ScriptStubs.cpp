/*
 * Gives scripts fixed answers for the platform calls, so saving, sleep locks, camera, vsync and
 * the info view do nothing here. Only the trophy functions other than isEnableUnlockTrophy reach
 * real state, which Achievement holds.
 */
#include "ScriptStubs.h"

#include "Achievement.h"

namespace ScriptStubs {

void commit_save(int) {}
void sleep_lock() {}
void sleep_unlock() {}
double set_camera(double, double) { return 0.0; }
int SetVSyncWaitCount(int) { return 0; }
void SetMotionSamplingFlag(bool) {}
void setSystemInfoViewFlag(int) {}

int isEnableUnlockTrophy() { return 1; }
int getTrophyCount() { return Achievement::GetCount(); }
const char* getTrophyName(int index) { return Achievement::GetName(index); }
int getTrophyNameToId(const char* apiName) { return Achievement::GetId(apiName); }
bool isUnlockTrophy(int index) { return Achievement::IsUnlocked(index); }
void unlockTrophy(int index) { Achievement::Unlock(index); }
void resetTrophy() { Achievement::ResetAll(); }

}  // namespace ScriptStubs
