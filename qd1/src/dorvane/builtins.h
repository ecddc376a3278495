// The built-in functions of the scripts: command 36 hands every call to
// CallMember, which decides by the called object's name: "?System"
// (CallSystem), the other built-in objects ("?Call", "?Item", "?View", "?BG",
// "?Sound", "?Chara", "?Sprite", "?Math", "?trace"), the objects of a running
// timeline scene, or a function written in script (an event).  Members of an
// object sit in one name table, compared in order; the first equal name runs.
//
// Built-ins run on the game fiber and may wait frames through the call's hook;
// a GameRestart thrown by one of them passes through untouched.
#pragma once

#include "dorvane/epu_links.h"

struct BuiltinMember {
  const char* name;
  void (*run)(const EpuCall& call);
};
struct BuiltinTable {
  const BuiltinMember* members;
  int count;
};

// The member table of "?System" and of the objects with tables ("?Item",
// "?View", "?BG", "?Sound", "?Chara", "?Sprite", "?Math"); empty for others.
BuiltinTable SystemMemberTable();
BuiltinTable ObjectMemberTable(const char* object);

void CallMember(const EpuCall& call);
void CallSystem(const EpuCall& call);

// The dispatcher for EpuLinks::builtins.
IEpuBuiltins* MemberDispatcher();

// The item screen's refresh after "?Item" "Get" while it is open (set by the
// item screen; null: nothing).
extern void (*g_RefreshItemScreen)();
