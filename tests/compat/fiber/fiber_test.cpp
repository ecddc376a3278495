/*
 * Checks the fiber calls by switching between a test's own thread fiber and worker fibers, then
 * reading what the workers left in the struct passed to them. The fixture turns the thread into a
 * fiber before each test and back afterwards, deleting the workers made through its helper. A
 * worker that must survive hands control back by switching to the main fiber, since returning from
 * a start routine ends the process. The death tests create their fibers directly, because the
 * process that enters them is expected to die.
 */
#include "fiber/fiber.h"

#include <gtest/gtest.h>

#include <alloca.h>
#include <cstdio>
#include <vector>
#include <stdexcept>
#include <string>

namespace {

// Each test runs on a thread fiber made by the fixture and removed after.
class FiberTest : public ::testing::Test {
 protected:
  void SetUp() override { main_ = ConvertThreadToFiber(&mainTag_); ASSERT_NE(main_, nullptr); }
  // Workers are deleted while the thread is still a fiber. The test bodies end on the main fiber,
  // so no deleted worker is the running one.
  void TearDown() override {
    for (void* f : created_) DeleteFiber(f);
    EXPECT_TRUE(ConvertFiberToThread());
  }
  // A null result goes back to the caller but is not recorded, so teardown deletes only fibers
  // that were really created.
  void* Make(LPFIBER_START_ROUTINE start, void* param, std::size_t stack = 0) {
    void* f = CreateFiber(stack, start, param);
    if (f) created_.push_back(f);
    return f;
  }
  int mainTag_ = 0;
  void* main_ = nullptr;
  std::vector<void*> created_;
};

// A worker that appends to a trace each time it runs, then yields back.
struct PingPong {
  void* main = nullptr;
  std::string trace;
  int steps = 0;
};

void PingPongRoutine(void* p) {
  auto* s = static_cast<PingPong*>(p);
  for (;;) {
    EXPECT_EQ(GetFiberData(), p);
    s->trace += 'f';
    ++s->steps;
    // The next switch to this fiber continues after this call, with its locals intact, and loops
    // round for one more step.
    SwitchToFiber(s->main);
  }
}

TEST_F(FiberTest, SwitchesAlternateStrictlyAndResumeWhereTheyStopped) {
  PingPong s;
  s.main = main_;
  void* f = Make(PingPongRoutine, &s);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(s.steps, 0) << "a created fiber must not run before the first switch";
  // A pass adds one 'm' here and one 'f' in the worker before control comes back, so five passes
  // give ten alternating letters.
  for (int i = 0; i < 5; ++i) {
    s.trace += 'm';
    SwitchToFiber(f);
    EXPECT_EQ(GetCurrentFiber(), main_);
    EXPECT_EQ(GetFiberData(), &mainTag_);
  }
  EXPECT_EQ(s.trace, "mfmfmfmfmf");
}

TEST_F(FiberTest, SwitchingToTheRunningFiberDoesNothing) {
  SwitchToFiber(main_);
  EXPECT_EQ(GetCurrentFiber(), main_);
  struct Self {
    void* main;
    int rounds = 0;
  } s{main_};
  void* f = Make(
      [](void* p) {
        auto* self = static_cast<Self*>(p);
        for (;;) {
          SwitchToFiber(GetCurrentFiber());  // must return at once
          ++self->rounds;
          SwitchToFiber(self->main);
        }
      },
      &s);
  // The first switch enters the routine and leaves rounds at 1; the second resumes after the
  // switch to main, loops, and makes it 2.
  SwitchToFiber(f);
  SwitchToFiber(f);
  EXPECT_EQ(s.rounds, 2);
}

TEST_F(FiberTest, ThreadFiberAndBadRequestsAreRefused) {
  EXPECT_EQ(ConvertThreadToFiber(nullptr), nullptr) << "already a fiber";
  EXPECT_EQ(CreateFiber(0, nullptr, nullptr), nullptr);
  DeleteFiber(main_);  // refused: the thread's own fiber
  DeleteFiber(GetCurrentFiber());
  EXPECT_EQ(GetCurrentFiber(), main_);
}

// The stack holds at least the documented minimum, whatever was asked for.
struct DeepUse {
  void* main;
  std::size_t bytes;
  bool done = false;
};

void UseStack(void* p) {
  auto* d = static_cast<DeepUse*>(p);
  volatile char* buf = static_cast<volatile char*>(alloca(d->bytes));
  // Steps of 512 bytes touch every page of the buffer, and the volatile writes can't be optimized
  // away.
  for (std::size_t i = 0; i < d->bytes; i += 512) buf[i] = static_cast<char>(i);
  d->done = buf[0] == 0;
  SwitchToFiber(d->main);
  for (;;) SwitchToFiber(d->main);
}

TEST_F(FiberTest, SmallStackRequestsStillGetTheMinimum) {
  for (std::size_t requested : {std::size_t{0}, std::size_t{4096}, std::size_t{64 * 1024}}) {
    // The buffer stays 128 * 1024 = 131072 bytes below the minimum, leaving room for the other
    // frames. Each worker is entered once, so its pointer to this pass's d is not used after the
    // pass.
    DeepUse d{main_, kMinimumFiberStack - 128 * 1024};
    void* f = Make(UseStack, &d, requested);
    ASSERT_NE(f, nullptr);
    SwitchToFiber(f);
    EXPECT_TRUE(d.done) << "requested " << requested;
  }
}

TEST_F(FiberTest, ExceptionsStayInsideTheirFiber) {
  struct Catch {
    void* main;
    std::string caught;
  } c{main_};
  void* f = Make(
      [](void* p) {
        auto* self = static_cast<Catch*>(p);
        try {
          SwitchToFiber(self->main);  // a switch inside a try block
          throw std::runtime_error("inner");
        } catch (const std::exception& e) {
          self->caught = e.what();
        }
        for (;;) SwitchToFiber(self->main);
      },
      &c);
  // This parks the worker inside its try block; the main fiber then throws and catches, and the
  // second switch lets the worker throw its own.
  SwitchToFiber(f);
  try {
    throw std::logic_error("outer");  // main fiber's own exception in between
  } catch (const std::logic_error&) {
  }
  SwitchToFiber(f);
  EXPECT_EQ(c.caught, "inner");
}

using FiberDeathTest = FiberTest;

TEST_F(FiberDeathTest, EscapingExceptionEndsTheProcessInsteadOfCrossingFibers) {
  EXPECT_DEATH(
      {
        void* f = CreateFiber(0, [](void*) { throw std::runtime_error("boom"); }, nullptr);
        try {
          SwitchToFiber(f);
        } catch (...) {
          std::fprintf(stderr, "crossed\n");
        }
      },
      "exception escaped a fiber");
}

TEST_F(FiberDeathTest, ReturningStartRoutineEndsTheProcess) {
  EXPECT_DEATH(SwitchToFiber(CreateFiber(0, [](void*) {}, nullptr)), "start routine returned");
}

int Recurse(int n) {
  volatile char pad[4096];
  pad[0] = static_cast<char>(n);
  // Adding after the inner call keeps each frame alive, so 1 << 20 levels of 4096 bytes would need
  // 4 GiB of stack.
  return n <= 0 ? pad[0] : Recurse(n - 1) + pad[0];
}

TEST_F(FiberDeathTest, StackOverflowHitsTheGuardPage) {
  EXPECT_DEATH(SwitchToFiber(CreateFiber(0, [](void*) { std::printf("%d", Recurse(1 << 20)); }, nullptr)),
               "");
}

}  // namespace
