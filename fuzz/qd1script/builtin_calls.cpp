/*
 * Turns input bytes into up to 16 calls of built-in members, each with an object, a member and up
 * to eight typed arguments. The game modules behind the calls are set up once and keep their state
 * from run to run, while each run has its own EPU. A small generated script is loaded into that
 * EPU before any name is looked up, since its symbol table is what gives the names their ids.
 * Calls that run too many frames or restart the game are ended by exceptions caught here.
 */
#include "builtin_calls.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dorvane/builtins.h"
#include "dorvane/epu.h"
#include "framework/app/options.h"
#include "framework/file/sir_block.h"
#include "fsb/fsb_assembler.h"
#include "game/game/director.h"
#include "game/game/flag.h"
#include "game/game/global_string.h"
#include "game/game/item.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/room_set.h"
#include "game/game/scene.h"
#include "game/game_restart.h"
#include "game/render/palette.h"
#include "dorvane/flash.h"
#include "globalstring/global_string_table.h"
#include "ruz/tagged_heap.h"
#include "support/dorvane/epu_fakes.h"
#include "support/qd1builtins/recording_modules.h"

namespace {

// Input bytes and the seed pick objects by position, so reordering this list changes what existing
// inputs call.
const char* const kObjects[] = {"?System", "?Call", "?Item", "?View", "?BG", "?Sound", "?Chara", "?Sprite",
                                "?Math", "?trace", "?this", "?_root", "?getNextHighestDepth", "?Helper", "?Nobody"};

// Names that arguments take: every prefix kind, the texts the members test
// for, frame slots.
const char* const kNames[] = {
    "~A10", "~A51_anagram", "~B11", ":NORMAL", ":NOVEL", ":ODD", ":success", ":failed", ":set:12", ":set:",
    ":sound:SE_SYS_OK", ":sound:SE_X", ":sound:", ":soundstop:30SE_X", ":soundstop:", ":soundstop:99999999999x",
    ":youfoundit_010", ":bg_room", "@hall", "@NONE", "^I1", "^I2", "&ANNA", "$FLASH_RESULT", "$NOVEL_SKIP_FIC",
    "?0", "?1", "?3", "?4", "?5", ""};

// Frames one call may run: the 41st throws FrameLimit, which ends a member that would otherwise
// wait forever for something no frame brings.
constexpr int kFrameLimit = 40;
struct FrameLimit {};
int g_frames = 0;
std::int32_t LimitedFrame(std::int32_t) {
  if (++g_frames > kFrameLimit) throw FrameLimit{};
  return 0;
}

// The members of "?System" come first, so a low index means one of them whatever object is called.
// The two names added last stand for an unknown member and an overlong one.
std::vector<std::string> MemberNames() {
  std::vector<std::string> names;
  const BuiltinTable s = SystemMemberTable();
  for (int i = 0; i < s.count; ++i) names.push_back(s.members[i].name);
  for (const char* o : {"?Item", "?View", "?BG", "?Sound", "?Chara", "?Sprite", "?Math"}) {
    const BuiltinTable t = ObjectMemberTable(o);
    for (int i = 0; i < t.count; ++i) names.push_back(t.members[i].name);
  }
  names.push_back("Unknown");
  names.push_back(std::string(120, 'm'));
  return names;
}

const std::vector<std::string>& Members() {
  static const std::vector<std::string> members = MemberNames();
  return members;
}

// The script whose symbol table holds every name.
const std::string& NamesImage() {
  static const std::string image = [] {
    std::string src = "label ~F.main\n  frame\n  ret\n";
    for (const char* o : kObjects) src += "  symbol " + fsbtool::QuoteName(o) + "\n";
    for (const std::string& m : Members()) src += "  symbol " + fsbtool::QuoteName(m) + "\n";
    for (const char* n : kNames)
      if (n[0]) src += "  symbol " + fsbtool::QuoteName(n) + "\n";
    return fsbtool::AssembleScript(src, "~F");
  }();
  return image;
}

// Owns the modules and points the globals at them. The recorders are members of this object, so
// their globals are cleared before it goes away; the rest is destroyed in reverse order of
// creation.
struct Modules {
  qdtest::RecordingSound sound;
  qdtest::RecordingBG bg;
  void* strings = nullptr;
  Modules() {
    const std::string table = globalstring::WriteGlobalStringTable(globalstring::AssignGlobalStrings(
        {"~START", "~A10", "~B11", "$FLASH_RESULT", "$FLASH_ANSWER_PATTERN", "$NOVEL_SKIP_FIC"}));
    size_t capacity = SirRelocatedSize(table.data(), table.size());
    if (capacity < table.size()) capacity = table.size();
    strings = TaggedHeapAlloc(capacity + 1, kTagFile, "fuzz strings");
    std::memcpy(strings, table.data(), table.size());
    const void* root = RelocateSirBlock(strings, table.size(), capacity);
    g_pGlobalString = IGlobalString::Create();
    static_cast<CGlobalString*>(g_pGlobalString)
        ->LoadTable(root, strings, static_cast<char*>(strings) + capacity);
    g_pFlag = IFlag::Create(nullptr);
    g_pMeta = IMeta::Create();
    g_pPalette = IPalette::Create();
    g_pRoomSet1 = IRoomSet::Create();
    g_pRoomSet2 = IRoomSet::Create();
    g_pScene = IScene::Create(nullptr);
    if (IRuredGame::Create()) g_pRuredGame->Initialize();
    g_pTotalItem = TaggedHeapCreate<CTotalItem>("CTotalItem");
    g_pCarryItem = TaggedHeapCreate<CCarryItem>("CCarryItem");
    g_pSound = &sound;
    g_pBG = &bg;
    g_GameFrameHook = &LimitedFrame;
  }
  ~Modules() {
    g_pSound = nullptr;
    g_pBG = nullptr;
    g_GameFrameHook = nullptr;
    TaggedHeapDestroy(g_pCarryItem, "CCarryItem");
    TaggedHeapDestroy(g_pTotalItem, "CTotalItem");
    IRuredGame::Destroy(g_pRuredGame);
    IScene::Destroy(g_pScene);
    IRoomSet::Destroy(g_pRoomSet2);
    IRoomSet::Destroy(g_pRoomSet1);
    IPalette::Destroy(g_pPalette);
    IMeta::Destroy(g_pMeta);
    IFlag::Destroy(g_pFlag);
    IGlobalString::Destroy(g_pGlobalString);
    // Freed last, after the global strings whose table was loaded from this block.
    if (strings) TaggedHeapFree(strings);
  }
  // A copy would free the same block and modules a second time.
  Modules(const Modules&) = delete;
  Modules& operator=(const Modules&) = delete;
};

EpuValue ValueOf(std::uint8_t type, std::uint32_t raw, EPU& epu) {
  EpuValue v{};
  // The high bit is read from the byte before the remainder is taken. The seed's 0x89 is 137, so
  // the type is 137 % 14 = 11 with the bit set, and for a symbol type a raw value of 6 then picks
  // ":success".
  v.type = type % 14;  // a few types beyond the last one
  v.number = static_cast<std::int32_t>(raw);
  v.high = static_cast<std::int8_t>(raw >> 24);
  // Symbol types mostly name one of the known names.
  if (v.IsSymbolType() && (type & 0x80)) {
    const char* name = kNames[(raw & 0xFF) % (sizeof kNames / sizeof kNames[0])];
    const SymbolId id = name[0] ? epu.FindSymbol(name) : kSymbolNone;
    // A found id is rebuilt as its table index with the local mark; kSymbolNone, which the empty
    // name gives, passes unchanged.
    v.SetSymbols(id < kSymbolNone ? static_cast<SymbolId>((id & kSymbolIndexMask) | kSymbolLocal) : id, kSymbolNone);
  }
  return v;
}

}  // namespace

void RunBuiltinCalls(const std::uint8_t* data, std::size_t size) {
  static Modules modules;
  qdtest::EpuFakes fakes;
  IEPU* made = IEPU::Create(fakes.Links());
  if (!made) std::abort();
  EPU& epu = *static_cast<EPU*>(made);
  epu.SetErrorHook(nullptr);
  fakes.Attach(&epu);
  g_pEPU = made;
  const std::string& image = NamesImage();
  if (!epu.LoadImageBytes(image.data(), image.size(), false)) std::abort();
  epu.LoadScriptByName("~F");
  const std::uint8_t language = g_TextLanguage;
  std::size_t at = 0;
  // A record is three bytes, for object, member and argument count, then five for each argument:
  // the type and a 32-bit number.
  for (int calls = 0; calls < 16 && at + 3 <= size; ++calls) {
    const char* object = kObjects[data[at] % (sizeof kObjects / sizeof kObjects[0])];
    const std::string& member = Members()[data[at + 1] % Members().size()];
    const int count = data[at + 2] % 9;
    at += 3;
    std::vector<EpuValue> slots(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i < count; ++i) {
      std::uint32_t raw = 0;
      std::uint8_t type = 0;
      // When the input runs out, the remaining arguments are type 0 with value 0.
      if (at + 5 <= size) {
        type = data[at];
        std::memcpy(&raw, data + at + 1, 4);
        at += 5;
      }
      // Arguments lie downwards in memory and the call gets the address of the first: of three,
      // argument 0 is in slots[2] and argument 2 in slots[0].
      slots[static_cast<std::size_t>(count - 1 - i)] = ValueOf(type, raw, epu);
    }
    const SymbolId o = epu.FindSymbol(object);
    // The last byte consumed decides whether the member is looked up. After the seed's -1536 it is
    // 0xFF, which is odd, so it is; after a small positive number it is 0 and the member stays
    // kSymbolNone. The overlong name is never looked up.
    const SymbolId m = (data[at - 1] & 1) && member.size() < 100 ? epu.FindSymbol(member.c_str()) : kSymbolNone;
    EpuValue fn = EpuValue::Of(kValueMember, o, m);
    // Each call has its own frame allowance.
    g_frames = 0;
    try {
      CallMember(EpuCall{&fn, count, count ? &slots[static_cast<std::size_t>(count - 1)] : nullptr, &epu,
                         &LimitedFrame});
    } catch (const FrameLimit&) {
    } catch (const GameRestart&) {
    }
    // A call may change the language or leave a flash behind; neither may carry over to the next
    // call.
    g_TextLanguage = language;
    IFlash::Destroy(g_pFlash);
  }
  // The recorders outlive the run, so their lists would grow with every input.
  modules.sound.calls.clear();
  modules.bg.calls.clear();
  g_pEPU = nullptr;
  TaggedHeapDestroy(made, "EPU");
}

std::string BuiltinCallSeed() {
  std::string s;
  // Writes one record in the layout RunBuiltinCalls reads, numbers low byte first. More than eight
  // arguments would not survive the remainder by 9 taken there.
  auto record = [&s](int object, int member, std::initializer_list<std::pair<std::uint8_t, std::uint32_t>> args) {
    s += static_cast<char>(object);
    s += static_cast<char>(member);
    s += static_cast<char>(args.size());
    for (const auto& a : args) {
      s += static_cast<char>(a.first);
      for (int i = 0; i < 4; ++i) s += static_cast<char>((a.second >> (8 * i)) & 0xFF);
    }
  };
  record(0, 10, {{0, 100 * 1024}, {0, 50 * 1024}, {0, 2 * 1024}});  // "?System" "MoveIcon"
  record(8, 0, {{0, static_cast<std::uint32_t>(-1536)}});           // "?Math" member 0 with one number
  record(9, 0, {{0x89, 6}});                                       // "?trace" ":success"-like text
  record(1, 3, {{0, 1024}, {0, 2048}, {0, 3072}, {0, 4096}, {0, 5120}});
  return s;
}
