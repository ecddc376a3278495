// The program's allocator.
//
// Ordinary allocations (operator new, the engine's buffers, Lua, the archive
// index, decoded files) go through SysMemAlloc/SysMemFree/SysMemRealloc: two
// arenas taken from the C heap once, at the first allocation.  Blocks of
// kSysLargeBlockThreshold bytes or more are placed in the large-block arena
// first, everything else in the main arena first; every block is 16-byte
// aligned.  A lock serialises the arenas once SysAllocatorLockInit has run.
//
// Device-side buffers (vertex, index and image data) come from the C heap
// through SysDevAlloc/SysDevFree, counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct MemArenaInfo;

// Region sizes of the two arenas.  They are twice the sizes a 32-bit build
// needs, since pointers and most engine structures doubled in size.
constexpr size_t kSysMainArenaSize = size_t{2} * 115343360;   // 220 MiB
constexpr size_t kSysLargeArenaSize = size_t{2} * 7500000;    // ~14.3 MiB
// Requests of this many bytes or more try the large-block arena first.
constexpr size_t kSysLargeBlockThreshold = kSysLargeArenaSize / 2;
// Alignment of every block SysMemAlloc returns.
constexpr size_t kSysMemAlignment = 16;

// Turns on the allocator lock for good.  The application main calls it first;
// allocations made before it (static initialisers) run unlocked.
void SysAllocatorLockInit();

// A 16-byte aligned block of `bytes` bytes, or null when neither arena has
// room.  SysMemAlloc(0) returns a unique minimal block.
void* SysMemAlloc(size_t bytes);
// Frees a block of SysMemAlloc.  Null is ignored; a pointer neither arena owns
// goes back to the C heap (free), never into an arena.
void SysMemFree(void* block);
// Resizes `block` (not null) inside its own arena.  Null when the arena cannot
// satisfy the size; the old block then stays valid and unchanged.  A block
// neither arena owns is resized by the C heap (realloc).
void* SysMemRealloc(void* block, size_t bytes);
// True when `block` lies inside one of the two arenas.
bool SysMemOwns(const void* block);

// Device-side buffers: C heap, counted.  SysDevAlloc(0) returns null.
void* SysDevAlloc(size_t bytes);
void SysDevFree(void* block);
// Notes that the CPU rewrote a device buffer (statistics only here).
void SysDevTouch(void* block);

// The debug counter that SysDevAlloc/SysDevFree report to, as (tag, +1/-1)
// with the tag "Dev".  The debug object installs it; null removes it.
using SysDebugCounter = void (*)(const char* tag, int delta);
void SysSetDebugCounter(SysDebugCounter counter);

// Statistics.
long SysMemAllocCount();      // SysMemAlloc calls minus SysMemFree calls of non-null blocks
void SysResetMemAllocCount(); // counts on from 0
long SysDevBufferCount();     // live device buffers
long SysDevTouchCount();      // SysDevTouch calls
// The statistics counters by index (0 device buffers, 1 allocations, 2 none,
// 3 device touches): Reset sets one to 0 (counting goes on from there); an
// index outside 0..3, or 2, changes nothing.
void SysResetStatCounter(int index);
// The main arena's statistics record; false before the first allocation.
bool SysMemMainInfo(MemArenaInfo* info);
// Prints the main arena's statistics.
void SysMemPrintMainStats(FILE* out);
