// Fibers: execution contexts that one thread switches between by hand.
//
// The calling thread first becomes a fiber itself (ConvertThreadToFiber);
// then it creates fibers and switches between them.  Switching is strictly
// alternating: exactly one fiber of a thread runs at a time, and a switch
// returns only when some other fiber switches back.  Switching to the fiber
// that is running does nothing.
//
// Every created fiber has its own stack of at least 1 MiB with an
// inaccessible guard page below it, so an overflow faults instead of
// overwriting memory.  Exceptions never cross fibers: one that escapes a
// fiber's start routine ends the process with a message, as does a start
// routine that returns (the routine must switch away for good instead).
#pragma once

#include <cstddef>

using LPFIBER_START_ROUTINE = void (*)(void* parameter);

// Smallest stack a created fiber gets; larger requests are page-rounded.
constexpr std::size_t kMinimumFiberStack = 1u << 20;

// Makes the calling thread a fiber carrying `parameter`.  Null when the
// thread is a fiber already.
void* ConvertThreadToFiber(void* parameter);

// Ends the calling thread's fiber life; only valid on the fiber that
// ConvertThreadToFiber made.  False otherwise.
bool ConvertFiberToThread();

// Creates a fiber that will run `start(parameter)` on the first switch to
// it.  `stackSize` 0 means the default.  Null on failure (no memory, or a
// null start routine).
void* CreateFiber(std::size_t stackSize, LPFIBER_START_ROUTINE start, void* parameter);

// Suspends the running fiber and resumes `fiber`.  Aborts when the thread is
// not a fiber or `fiber` is null.
void SwitchToFiber(void* fiber);

// Frees a created fiber that is not running.  Its stack is released without
// unwinding, so objects on it are not destroyed.  Refuses (does nothing) for
// the running fiber and for a thread's own fiber.
void DeleteFiber(void* fiber);

// The running fiber, or null when the thread is not a fiber.
void* GetCurrentFiber();

// The parameter of the running fiber (null when the thread is not a fiber).
void* GetFiberData();
