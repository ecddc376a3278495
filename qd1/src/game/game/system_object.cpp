/*
 * Routes the interpreter's built-in calls to functions that other modules register by name.
 * AddSystemMembers and AddObjectMembers fill two tables, and Dispatch searches one of them by the
 * called object's name and runs the match. IntArgument and KeepScriptRunning are helpers for the
 * registered functions.
 */
#include "game/game/system_object.h"

#include <cstring>
#include <vector>

#include "dorvane/epu.h"

namespace {

// Built on first use, so a module may register members even while static objects are still being
// initialised.
std::vector<SystemMember>& Members() {
  static std::vector<SystemMember> members;
  return members;
}

// Members of the other built-in objects, by object name.
struct ObjectMember {
  const char* object;
  SystemMember member;
};
std::vector<ObjectMember>& ObjectMembers() {
  static std::vector<ObjectMember> members;
  return members;
}

class SystemBuiltins final : public IEpuBuiltins {
 public:
  void Dispatch(const EpuCall& call) override {
    const char* object = call.epu->SymbolName(call.fn->Symbol());
    if (!object) return;
    const char* member = call.epu->SymbolName(call.fn->Member());
    if (std::strcmp(object, "?System") != 0) {
      // Object and member must both match by text; a call with no match ends silently, unlike one
      // on "?System".
      for (const ObjectMember& m : ObjectMembers()) {
        if (member && std::strcmp(m.object, object) == 0 && std::strcmp(m.member.name, member) == 0) {
          m.member.run(call);
          return;
        }
      }
      return;
    }
    for (const SystemMember& m : Members()) {
      if (member && std::strcmp(m.name, member) == 0) {
        m.run(call);
        // Returning right after the call also means the loop never goes on over a table that the
        // member itself may have extended.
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
        // The later registration wins in place: adding "A" twice leaves one entry, which runs the
        // second function.
        m = members[i];
        replaced = true;
      }
    }
    if (!replaced) Members().push_back(members[i]);
  }
}

void AddObjectMembers(const char* object, const SystemMember* members, int count) {
  for (int i = 0; i < count; ++i) {
    bool replaced = false;
    for (ObjectMember& m : ObjectMembers()) {
      if (std::strcmp(m.object, object) == 0 && std::strcmp(m.member.name, members[i].name) == 0) {
        m.member = members[i];
        replaced = true;
      }
    }
    if (!replaced) ObjectMembers().push_back(ObjectMember{object, members[i]});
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
  // For example, 2560 gives 2 and -1536 gives -1.
  return v.number / kFixedOne;
}

void KeepScriptRunning(const EpuCall& call) { call.epu->Data().runState = kRunRunning; }
