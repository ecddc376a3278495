// What the scene's script does with the player: object lookup, properties,
// scene variables and methods.
#include <cstring>

#include "dorvane/builtin_args.h"
#include "dorvane/epu.h"
#include "dorvane/flash_player.h"
#include "dorvane/flash_scene.h"
#include "game/game/module_pointers.h"

namespace {

// Without the script engine every name is empty, so name tests fail and lookups fall through to
// their defaults.
const char* Name(SymbolId id) { return g_pEPU ? g_pEPU->SymbolName(id) : ""; }
bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
bool BeginsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }
// The -1 for kSymbolNone makes Direct refuse it, which keeps a missing symbol out of the index
// tables.
int TableIndex(SymbolId id) { return id == kSymbolNone ? -1 : id & kSymbolIndexMask; }
bool Direct(int index) { return index >= 0 && index < kFlashNameTable; }
constexpr std::int64_t kTurn = 92160;  // 360 degrees in 1/256 degree

}  // namespace

// Resolves "?this" to the instance whose script is running, and "?s_" names to an instance built
// from the scene. Other names give null, which sends the callers on to scene variables.
FlashInstance* CFlash::FindInstance(SymbolId object) {
  const char* name = Name(object);
  if (name[0] != '?') return nullptr;
  if (Is(name, "?this")) return current_;
  if (!BeginsWith(name, "?s_")) return nullptr;
  const int index = TableIndex(object);
  // A cached pointer is returned without comparing names again, so it holds good only while
  // instances_ keeps the same elements at the same addresses.
  if (Direct(index) && nameCache_[index]) return nameCache_[index];
  for (FlashInstance& in : instances_) {
    // Compares the text, not the ids. If two instances share a name, the one built first wins.
    if (in.name == kSymbolNone || !Is(Name(in.name), name)) continue;
    if (Direct(index)) nameCache_[index] = &in;
    return &in;
  }
  return nullptr;
}

SymbolId CFlash::CurrentName() { return current_ ? current_->name : kSymbolNone; }

// Splits a script reference into an instance and a property name. With an empty member the object
// itself is the property of the current instance: "?_x" alone means "_x" on current_. Otherwise
// the member is the property and the object names the instance. The property is set even when the
// result is null.
FlashInstance* CFlash::InstanceFor(SymbolId object, SymbolId member, const char** property) {
  const char* m = Name(member);
  if (!*m) {
    const char* o = Name(object);
    *property = *o ? o + 1 : o;
    return current_;
  }
  *property = m;
  return FindInstance(object);
}

const FlashDefinition* CFlash::DefinitionOf(std::int32_t placementId) const {
  if (!sceneRoot_) return nullptr;
  // An instance keeps only the low 16 bits of its placement id, so both sides are cut to 16 bits:
  // id -2 is stored as 65534 and still matches.
  for (const FlashDefinition* d = sceneRoot_->definitions.get(); d->id != kFlashListEnd; ++d)
    if (static_cast<std::uint16_t>(d->id) == static_cast<std::uint16_t>(placementId)) return d;
  return nullptr;
}

// Looks first at instance properties, then at the two bare loop names, then at scene variables. A
// property name therefore hides a variable of the same name while an instance is found, and an
// unknown property is read as a variable.
EpuValue CFlash::ReadMember(SymbolId object, SymbolId member) {
  const char* property = "";
  FlashInstance* in = nullptr;
  if (!*Name(member)) {
    in = InstanceFor(object, member, &property);
  } else if (Is(Name(object), "?_root")) {
    in = &root_;
    property = Name(member);
  } else {
    in = InstanceFor(object, member, &property);
  }
  if (in) {
    const char* p = property;
    if (Is(p, "i")) return EpuValue::Number(in->i);
    if (Is(p, "i1")) return EpuValue::Number(in->i1);
    if (Is(p, "i2")) return EpuValue::Number(in->i2);
    if (Is(p, "i3")) return EpuValue::Number(in->i3);
    // Script numbers carry 1024 to the unit, so an x of 100 is returned as 102400. The product is
    // taken unsigned so that it wraps instead of overflowing. i to i3 are stored already scaled
    // and go out as they are.
    if (Is(p, "_x")) return EpuValue::Number(static_cast<std::int32_t>(static_cast<std::uint32_t>(in->localX) * 1024u));
    if (Is(p, "_y")) return EpuValue::Number(static_cast<std::int32_t>(static_cast<std::uint32_t>(in->localY) * 1024u));
    if (Is(p, "_alpha"))
      return EpuValue::Number(static_cast<std::int32_t>(static_cast<std::uint32_t>(in->localAlpha) * 1024u));
    if (Is(p, "_width") || Is(p, "_height")) {
      const FlashDefinition* d = DefinitionOf(in->placementId);
      const std::int32_t v = d ? (Is(p, "_width") ? d->width : d->height) : 0;
      return EpuValue::Number(static_cast<std::int32_t>(static_cast<std::uint32_t>(v) * 1024u));
    }
    if (Is(p, "_currentframe")) return EpuValue::Number(std::int32_t{in->frame} * 1024);
    if (Is(p, "_xmouse")) return EpuValue::Number(static_cast<std::int32_t>(static_cast<std::uint32_t>(lastX_) * 1024u));
    if (Is(p, "_ymouse")) return EpuValue::Number(static_cast<std::int32_t>(static_cast<std::uint32_t>(lastY_) * 1024u));
    if (Is(p, "_rotation")) {
      // Folds the angle into -180 to 180 degrees, at 256 per degree. 270 degrees is 69120; less
      // one turn that is -23040, and times 4 it becomes -92160, which is -90 at 1024 per degree.
      std::int64_t r = in->localRotation;
      if (r > 46080 || r < -46080) {
        r %= kTurn;
        if (r > 46080) r -= kTurn;
        if (r < -46080) r += kTurn;
      }
      return EpuValue::Number(static_cast<std::int32_t>(r * 4));
    }
    if (Is(p, "_name")) return EpuValue::Of(kValueString, in->name, kSymbolNone);
  }
  if (!*Name(member)) {
    if (Is(Name(object), "?li")) return EpuValue::Number(li_);
    if (Is(Name(object), "?lj")) return EpuValue::Number(lj_);
  }
  return ReadVariable(object, member);
}

void CFlash::WriteNumber(SymbolId object, SymbolId member, std::int32_t v) {
  const char* p = "";
  FlashInstance* in = InstanceFor(object, member, &p);
  if (in) {
    if (Is(p, "i")) return void(in->i = v);
    if (Is(p, "i1")) return void(in->i1 = v);
    if (Is(p, "i2")) return void(in->i2 = v);
    if (Is(p, "i3")) return void(in->i3 = v);
    // The division drops the fraction towards zero: 1536 is stored as 1 and -1536 as -1.
    if (Is(p, "_x")) return void(in->localX = v / 1024);
    if (Is(p, "_y")) return void(in->localY = v / 1024);
    // Clamped before scaling, so the stored value stays within 0 to 100.
    if (Is(p, "_alpha")) return void(in->localAlpha = (v < 0 ? 0 : v > 102400 ? 102400 : v) / 1024);
    // The product is formed in 64 bits, since v * 256 can exceed 32. 90 degrees arrives as 92160
    // and is stored as 23040.
    if (Is(p, "_rotation")) return void(in->localRotation = static_cast<std::int32_t>(std::int64_t{v} * 256 / 1024));
    // Any number written here, not just 0, removes the handler.
    if (Is(p, "onEnterFrame")) return void(in->onEnterFrame = FlashHandler{});
    // There is no return here, so the number also reaches the scene variable. ReadMember has no
    // such property and reads the value back from there.
    if (Is(p, "topFlg")) in->topFlag = v / 1024;
  }
  if (!*Name(member)) {
    if (Is(Name(object), "?li")) return void(li_ = v);
    if (Is(Name(object), "?lj")) return void(lj_ = v);
  }
  WriteVariableNumber(object, member, v);
}

void CFlash::WriteText(SymbolId object, SymbolId member, SymbolId s1, SymbolId s2) {
  const char* p = "";
  if (FlashInstance* in = InstanceFor(object, member, &p)) {
    // The two symbols are only stored; RunHandler later joins them into the label to run.
    FlashHandler* h = Is(p, "onPress")        ? &in->onPress
                      : Is(p, "onRelease")    ? &in->onRelease
                      : Is(p, "onEnterFrame") ? &in->onEnterFrame
                      : Is(p, "onMouseUp")    ? &in->onMouseUp
                                              : nullptr;
    if (h) {
      h->object = s1;
      h->member = s2;
      return;
    }
  }
  WriteVariableText(object, member, s1, s2);
}

void CFlash::WriteWide(SymbolId object, SymbolId member, std::int64_t value) { WriteVariableWide(object, member, value); }

// Scene variables.

SymbolId CFlash::ThisReplaced(SymbolId object) { return Is(Name(object), "?this") ? CurrentName() : object; }

// A bare name within the table is looked up in direct_ alone, and null there means the variable
// does not exist. Other names go through the map, keyed by the texts of object and member.
FlashVariable* CFlash::FindVariable(SymbolId object, SymbolId member) {
  object = ThisReplaced(object);
  const char* m = Name(member);
  const int index = TableIndex(object);
  if (!*m && Direct(index)) return direct_[index];
  auto found = variables_.find({Name(object), m});
  return found == variables_.end() ? nullptr : &found->second;
}

// Returns the existing entry if the key is already there. Bare names must also be entered in
// direct_, or FindVariable would not see them. The pointer kept there needs map elements that stay
// at one address.
FlashVariable* CFlash::NewVariable(SymbolId object, SymbolId member) {
  object = ThisReplaced(object);
  FlashVariable* v = &variables_[{Name(object), Name(member)}];
  const int index = TableIndex(object);
  if (!*Name(member) && Direct(index)) direct_[index] = v;
  return v;
}

EpuValue CFlash::ReadVariable(SymbolId object, SymbolId member) {
  if (const FlashVariable* v = FindVariable(object, member)) {
    switch (v->kind) {
      case FlashVariable::kNumber: return EpuValue::Number(v->number);
      case FlashVariable::kText: return EpuValue::Of(kValueString, v->text[0], v->text[1]);
      case FlashVariable::kWide: return EpuValue::Wide(v->wide);
    }
  }
  // A variable that was never written reads as zero, wide for "?f_" names and a plain number for
  // others. Reading does not create it.
  return BeginsWith(Name(ThisReplaced(object)), "?f_") ? EpuValue::Wide(0) : EpuValue::Number(0);
}

// The first write fixes a variable's kind, and later writes adapt to it. A wide variable takes
// whole units, so 5120 is stored as 5; a text variable is emptied by 0 and ignores other numbers.
void CFlash::WriteVariableNumber(SymbolId object, SymbolId member, std::int32_t v) {
  if (FlashVariable* var = FindVariable(object, member)) {
    if (var->kind == FlashVariable::kNumber) var->number = v;
    else if (var->kind == FlashVariable::kText && v == 0) var->text[0] = var->text[1] = kSymbolNone;
    else if (var->kind == FlashVariable::kWide) var->wide = std::int64_t{v} / 1024;
    return;
  }
  const bool wide = BeginsWith(Name(ThisReplaced(object)), "?f_");
  FlashVariable* var = NewVariable(object, member);
  var->kind = wide ? FlashVariable::kWide : FlashVariable::kNumber;
  if (wide) var->wide = std::int64_t{v} / 1024;
  else var->number = v;
}

void CFlash::WriteVariableText(SymbolId object, SymbolId member, SymbolId s1, SymbolId s2) {
  FlashVariable* var = FindVariable(object, member);
  // Text never replaces a number or wide value; the write is dropped.
  if (var && var->kind != FlashVariable::kText) return;
  if (!var) {
    var = NewVariable(object, member);
    var->kind = FlashVariable::kText;
  }
  var->text[0] = s1;
  var->text[1] = s2;
}

void CFlash::WriteVariableWide(SymbolId object, SymbolId member, std::int64_t w) {
  if (FlashVariable* var = FindVariable(object, member)) {
    if (var->kind == FlashVariable::kWide) var->wide = w;
    else if (var->kind == FlashVariable::kNumber)
      var->number = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(w) * 1024u));
    return;
  }
  FlashVariable* var = NewVariable(object, member);
  var->kind = FlashVariable::kWide;
  var->wide = w;
}

// Methods.

bool CFlash::CallMethod(SymbolId object, SymbolId member, const EpuCall& call) {
  const char* o = Name(object);
  // Calls on the root count as handled whatever the method, and only getNextHighestDepth sets a
  // result: 1024, which is 1 in script units.
  if (Is(o, "?_root")) {
    if (Is(Name(member), "getNextHighestDepth")) *call.fn = EpuValue::Number(1024);
    return true;
  }
  const char* method = "";
  FlashInstance* in = InstanceFor(object, member, &method);
  // False, with the result slot untouched, means that no instance answers to the object. Past this
  // point an unknown method still returns true, with the result 0.
  if (!in) return false;
  *call.fn = EpuValue::Number(0);
  if (Is(method, "gotoAndStop")) {
    // previousFrame is left alone, so Walk sees the jump as a changed frame. With playing at 0,
    // pass 1 no longer advances it.
    in->frame = static_cast<std::uint16_t>(IntArgument(call, 0));
    in->playing = 0;
  } else if (Is(method, "gotoAndPlay")) {
    in->frame = static_cast<std::uint16_t>(IntArgument(call, 0));
  } else if (Is(method, "stop")) {
    in->playing = 0;
  } else if (Is(method, "getDepth")) {
    *call.fn = EpuValue::Number(std::int32_t{in->depth} * 1024);
  } else if (Is(method, "swapDepths")) {
    in->depth = static_cast<std::uint16_t>(IntArgument(call, 0));
  } else if (Is(method, "hitTest")) {
    *call.fn = EpuValue::Number(1024);
  }
  return true;
}
