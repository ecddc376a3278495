// Nanoseconds per built-in call through the member dispatcher: "?System"
// "SetMeta" (the first name of the table) and "ShowAchievements" (the last,
// so every name before it is compared), and "?Math" "pow" with the largest
// exponent an argument can carry, beside the bare power for b = 2^31 - 1.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "dorvane/builtin_math.h"
#include "dorvane/builtins.h"
#include "dorvane/epu.h"
#include "fsb/fsb_assembler.h"
#include "ruz/tagged_heap.h"
#include "support/dorvane/epu_fakes.h"

namespace {

std::int32_t NoFrame(std::int32_t) { return 0; }

// The state all these benchmarks share: an EPU wired to fake links, with a tiny script loaded. The
// script does nothing but return; it is there for its symbol list, which names the objects and
// members that Fn looks up.
struct Rig {
  qdtest::EpuFakes fakes;
  EPU* epu = nullptr;
  Rig() {
    TaggedHeapStartUp();
    epu = static_cast<EPU*>(IEPU::Create(fakes.Links()));
    fakes.Attach(epu);
    const std::string image = fsbtool::AssembleScript(
        "label ~B.main\n  frame\n  ret\n  symbol ?System\n  symbol SetMeta\n  symbol ShowAchievements\n"
        "  symbol ?Math\n  symbol pow\n  symbol ~B\n",
        "~B");
    epu->LoadImageBytes(image.data(), image.size(), false);
    epu->LoadScriptByName("~B");
  }
  EpuValue Fn(const char* object, const char* member) {
    return EpuValue::Of(kValueMember, epu->FindSymbol(object), epu->FindSymbol(member));
  }
};

// Built on first use and then kept, so assembling and loading the script is not timed.
Rig& TheRig() {
  static Rig rig;
  return rig;
}

void Call(benchmark::State& state, const char* object, const char* member, std::vector<EpuValue> args) {
  Rig& rig = TheRig();
  // Arguments lie in reverse, and the call gets the address of the last slot: for {a, b} the slots
  // are {b, a} and the pointer is to a, with b just below it.
  std::vector<EpuValue> slots(args.rbegin(), args.rend());
  for (auto _ : state) {
    // Made anew on each pass because CallMember gets a writable pointer to it. The two symbol
    // lookups are therefore part of the measured time.
    EpuValue fn = rig.Fn(object, member);
    CallMember(EpuCall{&fn, static_cast<int>(args.size()), args.empty() ? nullptr : &slots[args.size() - 1], rig.epu,
                       &NoFrame});
    benchmark::DoNotOptimize(fn);
  }
}

void BM_FirstSystemMember(benchmark::State& state) {
  const SymbolId script = TheRig().epu->FindSymbol("~B");
  Call(state, "?System", "SetMeta", {EpuValue::Of(kValueScript, script, kSymbolNone)});
}
BENCHMARK(BM_FirstSystemMember);

void BM_LastSystemMember(benchmark::State& state) { Call(state, "?System", "ShowAchievements", {}); }
BENCHMARK(BM_LastSystemMember);

void BM_PowLargestArgument(benchmark::State& state) {
  Call(state, "?Math", "pow", {EpuValue::Number(3 * 1024), EpuValue::Number(0x7FFFFFFF)});
}
BENCHMARK(BM_PowLargestArgument);

void BM_PowTwoToThe31MinusOne(benchmark::State& state) {
  std::uint32_t a = 3;
  for (auto _ : state) {
    // Makes the compiler assume that a may have changed, so it cannot work out the power once and
    // reuse it.
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(PowWrapped32(a, 0x7FFFFFFF));
  }
}
BENCHMARK(BM_PowTwoToThe31MinusOne);

}  // namespace
