#include "game/game/system_object.h"

#include <cstring>
#include <vector>

#include "dorvane/epu.h"

namespace {

std::vector<SystemMember>& Members() {
  static std::vector<SystemMember> members;
  return members;
}

class SystemBuiltins final : public IEpuBuiltins {
 public:
  void Dispatch(const EpuCall& call) override {
    const char* object = call.epu->SymbolName(call.fn->Symbol());
    if (!object || std::strcmp(object, "?System") != 0) return;
    const char* member = call.epu->SymbolName(call.fn->Member());
    for (const SystemMember& m : Members()) {
      if (member && std::strcmp(m.name, member) == 0) {
        m.run(call);
        return;
      }
    }
    call.epu->ReportError("59:invalid function %s", object);
  }
};

}  // namespace

void AddSystemMembers(const SystemMember* members, int count) {
  for (int i = 0; i < count; ++i) {
    bool replaced = false;
    for (SystemMember& m : Members()) {
      if (std::strcmp(m.name, members[i].name) == 0) {
        m = members[i];
        replaced = true;
      }
    }
    if (!replaced) Members().push_back(members[i]);
  }
}

IEpuBuiltins* SystemObjectBuiltins() {
  static SystemBuiltins builtins;
  return &builtins;
}

std::int32_t IntArgument(const EpuCall& call, int k) {
  if (k >= call.count) {
    call.epu->ReportError("60:invalid parameter %s", call.epu->SymbolName(call.fn->Symbol()));
    return 0;
  }
  const EpuValue v = call.epu->Resolve(call.Arg(k));
  if (v.type != kValueNumber) {
    call.epu->ReportError("60:invalid parameter %s", call.epu->SymbolName(call.fn->Symbol()));
    return 0;
  }
  return v.number / kFixedOne;
}

void KeepScriptRunning(const EpuCall& call) { call.epu->Data().runState = kRunRunning; }
