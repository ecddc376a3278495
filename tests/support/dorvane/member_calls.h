// An interpreter over the recording fakes (epu_fakes.h) that holds a script
// of the given symbols, and calls of object members through the game's
// member dispatcher with their arguments as a script's code pushes them.
// For tests of modules that the built-ins reach; link qd1_builtins.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorvane/builtins.h"
#include "dorvane/epu.h"
#include "fsb/fsb_assembler.h"
#include "ruz/tagged_heap.h"
#include "support/dorvane/epu_fakes.h"

namespace qdtest {

class MemberCalls {
 public:
  // A script "~C" that names `symbols`; false when it does not load.
  bool Load(const std::vector<std::string>& symbols) {
    made_ = IEPU::Create(fakes_.Links());
    if (!made_) return false;
    std::string source = "label ~C.main\n  frame\n  ret\n";
    for (const std::string& s : symbols) source += "  symbol " + s + "\n";
    const std::string image = fsbtool::AssembleScript(source, "~C");
    if (!epu().LoadImageBytes(image.data(), image.size(), false)) return false;
    epu().LoadScriptByName("~C");
    Errors().clear();
    epu().SetErrorHook([](const char* text, const char*, int) { Errors().push_back(text); });
    return true;
  }
  ~MemberCalls() { Release(); }
  // Takes the interpreter back (before the pool it lives in goes).
  void Release() {
    if (made_) TaggedHeapDestroy(made_, "EPU");
  }
  EPU& epu() { return *static_cast<EPU*>(made_); }
  SymbolId Sym(const char* name) { return epu().FindSymbol(name); }
  // A symbol argument of the value type `type`.
  EpuValue Of(std::uint8_t type, const char* name) { return EpuValue::Of(type, Sym(name), kSymbolNone); }
  static EpuValue N(int v) { return EpuValue::Number(v * 1024); }
  // `object`.`member` (args): the function slot afterwards.
  EpuValue Call(const char* object, const char* member, std::vector<EpuValue> args, FrameFunction hook = nullptr) {
    EpuValue fn = EpuValue::Of(kValueMember, Sym(object), Sym(member));
    std::vector<EpuValue> slots(args.rbegin(), args.rend());
    CallMember(EpuCall{&fn, static_cast<int>(args.size()), args.empty() ? nullptr : &slots[args.size() - 1], &epu(), hook});
    return fn;
  }
  // The interpreter's error texts since Load.
  static std::vector<std::string>& Errors() {
    static std::vector<std::string> errors;
    return errors;
  }

 private:
  EpuFakes fakes_;
  IEPU* made_ = nullptr;
};

}  // namespace qdtest
