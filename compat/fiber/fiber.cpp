/*
 * Runs several stacks on one thread by saving and restoring ucontext records. t_current names the
 * running fiber; SwitchToFiber updates it before swapping, and a new fiber's entry function reads
 * its start routine and parameter from there. A thread must be converted first, because the swap
 * needs a record to save the caller in. Sanitizer builds also report each switch to the
 * sanitizer's runtime.
 */
#include "fiber/fiber.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the __SANITIZE_ macros while Clang answers through __has_feature, which is tested in
// a nested #if because other preprocessors could not parse the call.
#define QD_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QD_FIBER_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define QD_FIBER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QD_FIBER_TSAN 1
#endif
#endif

#ifdef QD_FIBER_TSAN
extern "C" {
void* __tsan_get_current_fiber();
void* __tsan_create_fiber(unsigned flags);
void __tsan_destroy_fiber(void* fiber);
void __tsan_switch_to_fiber(void* fiber, unsigned flags);
}
#endif

#ifdef QD_FIBER_ASAN
extern "C" {
void __sanitizer_start_switch_fiber(void** fake_stack_save, const void* bottom, std::size_t size);
void __sanitizer_finish_switch_fiber(void* fake_stack_save, const void** bottom_old,
                                     std::size_t* size_old);
}
#endif

namespace {

struct Fiber {
  ucontext_t context{};
  void* parameter = nullptr;
  LPFIBER_START_ROUTINE start = nullptr;
  // Created fibers: the whole mapping (guard page first) and the usable stack.
  void* mapping = nullptr;
  std::size_t mappingSize = 0;
  void* stack = nullptr;
  std::size_t stackSize = 0;
  // Set for a converted thread, which runs on its own stack: there is no mapping to free, and
  // DeleteFiber refuses it.
  bool threadFiber = false;
  // The thread sanitizer's own record of this fiber.
  void* tsanFiber = nullptr;
};

thread_local Fiber* t_current = nullptr;
#ifdef QD_FIBER_ASAN
thread_local void* t_fakeStack = nullptr;
#endif
// The fiber that switched to the running one (ASan learns its stack bounds).
thread_local Fiber* t_previous = nullptr;

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "fiber: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

void AfterSwitch() {
#ifdef QD_FIBER_ASAN
  const void* bottom = nullptr;
  std::size_t size = 0;
  __sanitizer_finish_switch_fiber(t_fakeStack, &bottom, &size);
  // A thread fiber's stack bounds are unknown until the first switch away from it. They are stored
  // then, since a switch back has to announce them.
  if (t_previous && t_previous->threadFiber && !t_previous->stack) {
    t_previous->stack = const_cast<void*>(bottom);
    t_previous->stackSize = size;
  }
#endif
}

// First function on a created fiber's stack. It must not return: uc_link is null, so that would
// end the thread. Both ways out of the start routine therefore finish in Die.
void FiberStart() {
  AfterSwitch();
  Fiber* self = t_current;
  try {
    self->start(self->parameter);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fiber: uncaught exception: %s\n", e.what());
    Die("an exception escaped a fiber");
  } catch (...) {
    Die("an exception escaped a fiber");
  }
  Die("a fiber's start routine returned");
}

std::size_t PageSize() {
  long p = sysconf(_SC_PAGESIZE);
  return p > 0 ? static_cast<std::size_t>(p) : 4096;
}

}  // namespace

void* ConvertThreadToFiber(void* parameter) {
  if (t_current) return nullptr;
  auto* f = new (std::nothrow) Fiber;
  if (!f) return nullptr;
  f->parameter = parameter;
  f->threadFiber = true;
#ifdef QD_FIBER_TSAN
  f->tsanFiber = __tsan_get_current_fiber();
#endif
  t_current = f;
  return f;
}

bool ConvertFiberToThread() {
  if (!t_current || !t_current->threadFiber) return false;
  // Frees the thread's record only; created fibers stay allocated until DeleteFiber.
  delete t_current;
  t_current = nullptr;
  return true;
}

void* CreateFiber(std::size_t stackSize, LPFIBER_START_ROUTINE start, void* parameter) {
  if (!start) return nullptr;
  const std::size_t page = PageSize();
  std::size_t size = stackSize < kMinimumFiberStack ? kMinimumFiberStack : stackSize;
  // Rounds up to whole pages: 1500000 bytes with 4096-byte pages become 367 pages, 1503232 bytes,
  // and the guard page comes on top.
  size = (size + page - 1) / page * page;
  const std::size_t total = size + page;
  void* map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                   -1, 0);
  if (map == MAP_FAILED) return nullptr;
  // The stack grows down: the lowest page is the guard.
  if (mprotect(map, page, PROT_NONE) != 0) {
    munmap(map, total);
    return nullptr;
  }
  auto* f = new (std::nothrow) Fiber;
  if (!f) {
    munmap(map, total);
    return nullptr;
  }
  f->parameter = parameter;
  f->start = start;
  f->mapping = map;
  f->mappingSize = total;
  f->stack = static_cast<char*>(map) + page;
  f->stackSize = size;
  // makecontext only alters a context that getcontext has filled in, so this has to come first.
  if (getcontext(&f->context) != 0) {
    munmap(map, total);
    delete f;
    return nullptr;
  }
  f->context.uc_stack.ss_sp = f->stack;
  f->context.uc_stack.ss_size = f->stackSize;
  f->context.uc_link = nullptr;
  // No arguments are passed, as makecontext takes ints and a pointer may not fit; FiberStart finds
  // its fiber through t_current.
  makecontext(&f->context, FiberStart, 0);
#ifdef QD_FIBER_TSAN
  f->tsanFiber = __tsan_create_fiber(0);
#endif
  return f;
}

void SwitchToFiber(void* fiber) {
  Fiber* from = t_current;
  if (!from) Die("SwitchToFiber on a thread that is not a fiber");
  auto* to = static_cast<Fiber*>(fiber);
  if (!to) Die("SwitchToFiber to a null fiber");
  // Returning early leaves t_previous alone and avoids saving and loading the same context.
  if (to == from) return;
  t_current = to;
  t_previous = from;
#ifdef QD_FIBER_ASAN
  __sanitizer_start_switch_fiber(&t_fakeStack, to->stack, to->stackSize);
#endif
#ifdef QD_FIBER_TSAN
  __tsan_switch_to_fiber(to->tsanFiber, 0);
#endif
  // Returns when another fiber switches back to `from`, perhaps much later. AfterSwitch then runs
  // on the resumed stack; a fiber's first entry does the same in FiberStart.
  swapcontext(&from->context, &to->context);
  AfterSwitch();
}

void DeleteFiber(void* fiber) {
  auto* f = static_cast<Fiber*>(fiber);
  // Unmapping the running fiber's stack would pull it from under this call. The test knows the
  // calling thread's fiber only, so the caller must make sure no other thread is running this one.
  if (!f || f == t_current || f->threadFiber) return;
#ifdef QD_FIBER_TSAN
  __tsan_destroy_fiber(f->tsanFiber);
#endif
  munmap(f->mapping, f->mappingSize);
  delete f;
}

void* GetCurrentFiber() { return t_current; }

void* GetFiberData() { return t_current ? t_current->parameter : nullptr; }
