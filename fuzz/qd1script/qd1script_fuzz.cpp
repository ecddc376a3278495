// Input: one mode byte, then
//   0: a script image for the local buffer; every label runs, is resumed and
//      scanned, with a fixed "~Common" image beside it;
//   1: a message block, then looked up;
//   2: a saved state, loaded and continued;
//   3: a script file for the disassembler, whose text must assemble into a
//      file that dumps to the same text;
//   4: call records through the real member dispatcher (builtin_calls.h).
// Every run has a command budget, so a looping script ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "builtin_calls.h"
#include "found_inputs.h"
#include "dorvane/epu.h"
#include "fsb/fsb_assembler.h"
#include "ruz/tagged_heap.h"
#include "support/dorvane/epu_fakes.h"

namespace {

constexpr uint64_t kBudget = 3000;
constexpr size_t kMaxLabels = 24;

const char kCommonSource[] =
    "script ~Common\n"
    "label ~Common.ev\n  frame\n  push ?4\n  push ?0\n  set\n  pop\n  ret\n";

const std::string& CommonImage() {
  static const std::string image = fsbtool::AssembleScript(kCommonSource, "~Common");
  return image;
}

int32_t NoFrame(int32_t) { return 0; }

void RunAll(EPU& epu) {
  const size_t labels = epu.LabelCount();
  std::vector<std::string> names;
  for (size_t i = 0; i < labels && i < kMaxLabels; ++i) names.push_back(epu.LabelName(i));
  for (const std::string& name : names) {
    epu.SetCommandBudget(epu.CommandsRun() + kBudget);
    epu.Run(name.c_str(), 0, 0, NoFrame);
    epu.SetCommandBudget(epu.CommandsRun() + kBudget);
    if (epu.RequestEvent("%s", name.c_str())) epu.Resume(NoFrame);
    epu.ScanPage(1, true);
    epu.IsCallAt("?Sys", "Wait");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (TaggedHeapStartUp(), true);
  (void)started;
  if (size < 1) return 0;
  if (data[0] % 5 == 4) {
    RunBuiltinCalls(data + 1, size - 1);
    return 0;
  }
  if (data[0] % 5 == 3) {
    const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string dump, again;
    try {
      dump = fsbtool::DisassembleScript(file);
      again = fsbtool::DisassembleScript(fsbtool::AssembleScript(dump));
    } catch (const std::runtime_error&) {
      return 0;
    }
    if (again != dump) {
      std::fprintf(stderr, "dump:\n%s\ndump of its assembly:\n%s\n", dump.c_str(), again.c_str());
      std::abort();
    }
    return 0;
  }
  qdtest::EpuFakes fakes;
  fakes.place.script = "~F";
  fakes.busy.busyFrames = 5;  // a few waits, each a bounded count of frames
  fakes.builtins.onCall = [](const EpuCall& c) {
    for (int i = 0; i < c.count; ++i) c.epu->Resolve(c.Arg(i));
  };
  IEPU* made = IEPU::Create(fakes.Links());
  if (!made) std::abort();
  EPU& epu = *static_cast<EPU*>(made);
  epu.SetErrorHook(nullptr);
  fakes.Attach(&epu);
  const std::string& common = CommonImage();
  epu.LoadImageBytes(common.data(), common.size(), true);
  switch (data[0] % 5) {
    case 0:
      if (epu.LoadImageBytes(data + 1, size - 1, false)) {
        epu.LoadScriptByName("~F");  // not in any archive: keeps the image, makes it current
        RunAll(epu);
      }
      break;
    case 1:
      if (epu.LoadMessageBytes(data + 1, size - 1, false)) {
        for (const char* name : {"m1", "m1\x81\xA5", "", "x"}) {
          if (const uint8_t* r = epu.FindDat(name, name[0] == 'x')) ReadMessageRecord(r);
        }
      }
      break;
    case 2:
      fakes.save.image.assign(reinterpret_cast<const char*>(data + 1), size - 1);
      epu.Load();
      epu.SetCommandBudget(epu.CommandsRun() + kBudget);
      epu.Run("", 0, 0, NoFrame);
      break;
  }
  TaggedHeapDestroy(made, "EPU");
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  const std::string script = fsbtool::AssembleScript(
      "label ~F.main\n  frame\n  line 2\n  source f\n  push $v\n  push 1.5\n  addset\n  pop\n"
      "top:\n  push $v\n  postinc\n  push 9.0\n  lt\n  jt top\n"
      "  push :a\n  push 2.0\n  add\n  push :b m\n  add\n  pop\n"
      "  speaker &Kid\n  msg :k\n  speaker &Q\n  msg :q\n  lmark 1\n  brk 1\n"
      "  call ?Call ~Common.ev, 2.0\n  pop\n  call ?Sys Wait, 1.0, $v\n  pop\n"
      "  push ?TL big\n  push 2.0\n  mul\n  pop\n  push $arr\n  push 1.0\n  index\n  pop\n"
      "  goto there\n  ret\n"
      "label ~F.other\n  frame\n  target there\n  stop\n  return 3.0\n"
      "label ~F.loop\n  frame\nagain:\n  jmp again\n");
  const std::string messages =
      fsbtool::BuildMessages("message m1\nkind Talk\nspeaker KID\ntext hi\nmessage m2\ntext x\n");
  EPU_DATA state{};
  state.regs = {kCodeNone, kStackEmpty, 0, kStackEmpty, 0, 0, kSymbolNone};
  state.currentScript = kGlobalStringNone;
  state.savedSelector = 0;
  std::vector<std::string> seeds;
  seeds.push_back('\0' + script);
  seeds.push_back('\1' + messages);
  seeds.push_back('\2' + std::string(reinterpret_cast<const char*>(&state), sizeof state));
  seeds.push_back('\3' + script);
  seeds.push_back('\4' + BuiltinCallSeed());
  seeds.push_back(PoolObjectsInput());
  return seeds;
}
