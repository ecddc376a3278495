/*
 * Holds two independent atomic flags; once set, the block flag is cleared only by ResetSaveFlags.
 */
#include "SaveFlags.h"

#include <atomic>

namespace {
std::atomic<bool> g_saving{false};
std::atomic<bool> g_blocked{false};
}  // namespace

void SaveLock() { g_saving = true; }
void SaveUnlock() { g_saving = false; }
bool IsSaving() { return g_saving; }

bool IsSaveBlocked() { return g_blocked; }
void SetSaveBlocked() { g_blocked = true; }

void ResetSaveFlags() {
  g_saving = false;
  g_blocked = false;
}
