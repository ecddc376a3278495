// The program-wide allocator: one pair of arenas with the sizes of SysMemory.h.
#include "qd2/platform/memory/SysMemory.h"

#include <type_traits>

#include "qd2/platform/memory/SysArenas.h"

namespace {
// Constant-initialised, never destroyed in any way that matters: usable by
// static constructors and destructors alike.
SysArenaPair g_arenas(kSysMainArenaSize, kSysLargeArenaSize);
}  // namespace

static_assert(std::is_trivially_destructible<SysArenaPair>::value, "usable during static destruction");
static_assert(kSysLargeBlockThreshold == kSysLargeArenaSize / 2, "threshold is half the large arena");

void SysAllocatorLockInit() { g_arenas.EnableLock(); }
void* SysMemAlloc(size_t bytes) { return g_arenas.Alloc(bytes); }
void SysMemFree(void* block) { g_arenas.Free(block); }
void* SysMemRealloc(void* block, size_t bytes) { return g_arenas.Realloc(block, bytes); }
bool SysMemOwns(const void* block) { return g_arenas.OwnerOf(block) != SysArenaPair::Owner::kNone; }
long SysMemAllocCount() { return g_arenas.AllocCount(); }
void SysResetMemAllocCount() { g_arenas.ResetAllocCount(); }
bool SysMemMainInfo(MemArenaInfo* info) { return g_arenas.MainInfo(info); }
void SysMemPrintMainStats(FILE* out) { g_arenas.PrintMainStats(out); }
