// The platform queries that scripts call by these Lua names.  Most answer a
// constant on this platform; the trophy functions forward to the
// achievements one to one.
#pragma once

namespace ScriptStubs {

void commit_save(int mode);
void sleep_lock();
void sleep_unlock();
double set_camera(double x, double y);
int SetVSyncWaitCount(int count);
void SetMotionSamplingFlag(bool flag);
void setSystemInfoViewFlag(int flag);
// "get_usable_size" is the allocator's own (get_usable_size in
// qd2/platform/memory/SysMemInfo.h).

int isEnableUnlockTrophy();
int getTrophyCount();
// The API name of an achievement index; null for an unknown index.
const char* getTrophyName(int index);
int getTrophyNameToId(const char* apiName);
bool isUnlockTrophy(int index);
void unlockTrophy(int index);
void resetTrophy();

}  // namespace ScriptStubs
