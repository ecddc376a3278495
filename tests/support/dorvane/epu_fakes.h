// Recording stand-ins for the modules the interpreter calls (EpuLinks), for
// the interpreter's tests, its fuzz target and its benchmark.  Header only;
// link qd1_dorvane.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dorvane/epu.h"

namespace qdtest {

// Ids are indexes into `names` in order of first request, so a test can predict them: the first
// new name gets 0, the next 1, and asking again returns the same id.
struct FakeStrings : IEpuStrings {
  std::vector<std::string> names;
  GlobalStringId IdOf(const char* name) override {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return static_cast<GlobalStringId>(i);
    }
    names.push_back(name);
    return static_cast<GlobalStringId>(names.size() - 1);
  }
  // An unknown id yields an empty text, not null. The pointer is into `names`, so don't keep it
  // across an IdOf that adds a name: growth can move the strings.
  const char* TextOf(GlobalStringId id) override { return id < names.size() ? names[id].c_str() : ""; }
};

struct FakeFlags : IEpuFlags {
  std::map<std::string, uint16_t> values;
  std::vector<std::string> log;  // "set NAME VALUE", "push", "pop", "clear"
  std::string refuse;            // Set fails for names containing this
  uint16_t Get(const char* name, uint16_t fallback) override {
    auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
  }
  bool Set(const char* name, int32_t value) override {
    // The empty check matters because strstr finds an empty string in every name, which would
    // refuse every Set. A refused Set changes neither `values` nor `log`.
    if (!refuse.empty() && std::strstr(name, refuse.c_str())) return false;
    // Only the low 16 bits are stored, while the log keeps the full number: setting 65537 reads
    // back as 1 but logs 65537, and -1 reads back as 65535.
    values[name] = static_cast<uint16_t>(value);
    log.push_back("set " + std::string(name) + " " + std::to_string(value));
    return true;
  }
  void ClearLocal() override {
    log.push_back("clear");
    // Drops names whose second character is '_', such as "A_X", and keeps "AX". The iterator
    // advances through erase's result, since the erased one is no longer valid.
    for (auto it = values.begin(); it != values.end();) {
      it = it->first.size() > 1 && it->first[1] == '_' ? values.erase(it) : std::next(it);
    }
  }
  // Frames are only logged; `values` is neither saved here nor restored by PopFrame.
  void PushFrame() override { log.push_back("push"); }
  void PopFrame() override { log.push_back("pop"); }
};

struct FakePlace : IEpuPlace {
  std::string script;
  uint8_t abort = 0;
  const char* ScriptName() override { return script.c_str(); }
  void SetScriptName(const char* name) override { script = name; }
  uint8_t AbortByte() override { return abort; }
};

struct FakeDirector : IEpuDirector {
  int resets = 0;
  void ResetAfterAbort() override { ++resets; }
};

struct FakeText : IEpuText {
  EPU* epu = nullptr;  // for names in the log
  std::vector<std::string> log;
  int choose = -1;  // AddChoice answers true with this index when >= 0
  // Without an interpreter the log shows the bare id, so this fake also works before
  // EpuFakes::Attach.
  std::string Name(SymbolId id) { return epu ? epu->SymbolName(id) : std::to_string(id); }
  void PrintNovel(SymbolId text) override { log.push_back("novel " + Name(text)); }
  void PrintSpoken(SymbolId speaker, SymbolId text, const int32_t p[4]) override {
    log.push_back("say " + Name(speaker) + " " + Name(text) + " " + std::to_string(p[0]) + "," +
                  std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]));
  }
  void ClearChoices() override { log.push_back("clear choices"); }
  // The text is logged whatever the answer. With `choose` negative, `*chosen` is left untouched.
  bool AddChoice(const char* text, int32_t* chosen) override {
    log.push_back(std::string("choice ") + text);
    if (choose < 0) return false;
    *chosen = choose;
    return true;
  }
  void MarkLine(uint16_t line) override { log.push_back("line " + std::to_string(line)); }
  void AddBacklogEntry(SymbolId speaker, SymbolId text) override {
    log.push_back("entry " + Name(speaker) + " " + Name(text));
  }
  void AddBacklogBreak() override { log.push_back("break"); }
};

struct FakeBusy : IEpuBusy {
  int busyFrames = 0;      // Busy answers true this many times
  int textBusyFrames = 0;  // TextBusy likewise
  int scriptsLoaded = 0;
  bool autoMode = false;
  // The test before the decrement stops the count at 0; without it the count would go negative and
  // answer true again. With `busyFrames` 2 the answers are true, true, false.
  bool Busy() override { return busyFrames > 0 && busyFrames--; }
  bool TextBusy() override { return textBusyFrames > 0 && textBusyFrames--; }
  void ScriptLoaded() override { ++scriptsLoaded; }
  bool AutoMode() override { return autoMode; }
};

struct FakeTimeline : IEpuTimeline {
  EPU* epu = nullptr;
  std::map<std::string, EpuValue> members;  // "object.member"
  std::vector<std::string> log;
  // Needs `epu` set, as there is no fallback to numbers here: call EpuFakes::Attach before members
  // are read or written.
  std::string Key(SymbolId o, SymbolId m) { return std::string(epu->SymbolName(o)) + "." + epu->SymbolName(m); }
  // Answers come from what the test put in `members`. The writes below only log, so a value
  // written is not read back, and a member not listed reads as 0.
  EpuValue ReadMember(SymbolId o, SymbolId m) override {
    auto it = members.find(Key(o, m));
    return it == members.end() ? EpuValue::Number(0) : it->second;
  }
  void WriteNumber(SymbolId o, SymbolId m, int32_t v) override {
    log.push_back("number " + Key(o, m) + " " + std::to_string(v));
  }
  void WriteText(SymbolId o, SymbolId m, SymbolId ts, SymbolId) override {
    log.push_back("text " + Key(o, m) + " " + epu->SymbolName(ts));
  }
  void WriteWide(SymbolId o, SymbolId m, int64_t v) override {
    log.push_back("wide " + Key(o, m) + " " + std::to_string(v));
  }
};

// Built-ins: "?Call" members (and objects without a member) become events as
// the game's dispatcher makes them; anything else goes to `onCall`.
struct FakeBuiltins : IEpuBuiltins {
  // May stay empty; calls are then just recorded.
  std::function<void(const EpuCall&)> onCall;
  // One "object.member/argument count" entry per dispatch, including those that become events.
  std::vector<std::string> calls;
  void Dispatch(const EpuCall& c) override {
    const std::string object = c.epu->SymbolName(c.fn->Symbol());
    const std::string member = c.epu->SymbolName(c.fn->Member());
    calls.push_back(object + "." + member + "/" + std::to_string(c.count));
    if (object == "?Call" || member.empty()) {
      EPU_DATA& d = c.epu->Data();
      // All four slots are written, so no argument of an earlier event lingers: a call with 2
      // arguments leaves slots 2 and 3 at 0. Arguments past the fourth are dropped.
      for (int i = 0; i < 4; ++i) {
        d.requestArgs[i] = i < c.count ? c.epu->Resolve(c.Arg(i)) : EpuValue::Number(0);
      }
      // "?Call" X raises "~Common.X" (a member that is already a label name
      // is taken as it is); a script function raises its own name.
      const std::string label = object == "?Call" ? (member[0] == '~' ? member : "~Common." + member)
                                : object.empty()  ? object
                                                  : object.substr(1);
      // With "?Call", member "Open" gives "~Common.Open" and "~C.main" stays as it is; an object
      // "?Foo" without a member gives "Foo". A label too long for the buffer is cut and still
      // terminated.
      std::snprintf(d.eventLabel, sizeof d.eventLabel, "%s", label.c_str());
      d.runState = kRunEvent;
      *c.fn = EpuValue::Number(0);
      return;
    }
    // Unlike the event path, the function slot is not reset here, so a result is whatever `onCall`
    // stores in it.
    if (onCall) onCall(c);
  }
};

// Writes append to `image` and leave `cursor` alone, so reading starts at the first byte written
// unless a test moves the cursor.
struct FakeSaveCursor : IEpuSaveCursor {
  std::string image;
  size_t cursor = 0;
  void Write(const void* source, uint32_t size, const char*) override {
    image.append(static_cast<const char*>(source), size);
  }
  bool Read(void* destination, uint32_t size, const char*) override {
    // A read that does not fit fails whole, with destination and cursor unchanged: at cursor 8 of
    // 10 bytes, reading 4 fails, but reading 2 then succeeds.
    if (cursor + size > image.size()) return false;
    std::memcpy(destination, image.data() + cursor, size);
    cursor += size;
    return true;
  }
};

// Every fake, wired into one EpuLinks.
struct EpuFakes {
  FakeStrings strings;
  FakeFlags flags;
  FakePlace place;
  FakeDirector director;
  FakeText text;
  FakeBusy busy;
  FakeTimeline timeline;
  FakeBuiltins builtins;
  FakeSaveCursor save;
  // The links point into this object, so it must outlive the interpreter and stay in place.
  // Passing false leaves the timeline link null.
  EpuLinks Links(bool withTimeline = true) {
    EpuLinks l;
    l.strings = &strings;
    l.flags = &flags;
    l.place = &place;
    l.director = &director;
    l.text = &text;
    l.busy = &busy;
    l.timeline = withTimeline ? &timeline : nullptr;
    l.builtins = &builtins;
    l.save = &save;
    return l;
  }
  // A separate step because the interpreter is created from Links() and so exists only afterwards.
  void Attach(EPU* epu) {
    text.epu = epu;
    timeline.epu = epu;
  }
};

}  // namespace qdtest
