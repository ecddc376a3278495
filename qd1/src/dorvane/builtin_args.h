// Argument readers and the error helper that every built-in function shares.
// A call's argument k lies k slots below the first (EpuCall::Arg); a reader
// that finds the argument missing or of the wrong kind reports
// "60:invalid parameter %s" with the called object's name and still answers
// (0 or none), so the member runs on with what it read.
#pragma once

#include <cstdint>

#include "dorvane/epu_links.h"

// Kinds of the error helper.
enum BuiltinError : int {
  kErrorFunction = 0,   // "59:invalid function %s"
  kErrorParameter = 1,  // "60:invalid parameter %s"
  kErrorOther = 2,      // "61:error %s"; any higher kind: "62:error %s"
};
void ReportBuiltinError(const EpuCall& call, int kind);

// The called object's and member's names ("" for none).
const char* CalledObject(const EpuCall& call);
const char* CalledMember(const EpuCall& call);

// Argument k resolved: a number, flag or object member whose value is a
// number; the number itself (raw) or divided by 1024 toward 0 (int).
std::int32_t RawArgument(const EpuCall& call, int k);
std::int32_t IntArgument(const EpuCall& call, int k);
// Exactly `count` arguments from `first` on into `out` (int or raw); a
// different count reports, and the arguments there are are still read
// (the others read 0).  False when the count differed.
bool IntArguments(const EpuCall& call, int first, int count, std::int32_t* out);
bool RawArguments(const EpuCall& call, int first, int count, std::int32_t* out);

// Argument k as a symbol whose name begins with `kind` ('&', '$', '^', '~',
// ':' or '@'), else none.  For '@' the name "@NONE" answers the room picture
// the first room set shows now.
SymbolId SymbolArgument(const EpuCall& call, int k, char kind);
// The name of such an argument ("" for none) and its text (the name from its
// second character).
const char* NameArgument(const EpuCall& call, int k, char kind);
const char* TextArgument(const EpuCall& call, int k, char kind);

// The result of a member in the function slot.
void SetNumberResult(const EpuCall& call, std::int32_t number);
void SetWideResult(const EpuCall& call, std::int64_t wide);

// Run state of the calling script: running (goes on even where a screen
// replaced the interpreter's state) or running unless an event is pending.
void KeepScriptRunning(const EpuCall& call);
void KeepRunningUnlessEvent(const EpuCall& call);
