// The built-ins run by the real interpreter from assembled scripts over the
// real game-state modules: place data, flags, director, guide bar, both room
// sets, scene, item table and carried items, palette.  Each test assembles
// "~START.MapIn" (plus any further scripts) into a test archive and runs it
// with a frame hook that counts frames and may look at the modules.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dorvane/builtins.h"
#include "dorvane/flash.h"
#include "dorvane/epu.h"
#include "fsb/fsb_assembler.h"
#include "game/game/director.h"
#include "game/game/item.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/room_set.h"
#include "game/game/scene.h"
#include "game/game/state_links.h"
#include "game/guide/guide.h"
#include "game/render/palette.h"
#include "game/screen/screen_builtins.h"
#include "qd1/gamestate/state_rig.h"
#include "qd1/src/framework/archive/Archive.h"
#include "sir/sir_source.h"
#include "support/archive/archive_fixture.h"

namespace qdtest {

// The scene's names through the interpreter's symbols.
struct EpuSceneSymbols final : ISceneSymbols {
  const char* SymbolName(SymbolId id) override { return g_pEPU ? g_pEPU->SymbolName(id) : ""; }
};

class BuiltinsTest : public StateTest {
 protected:
  void SetUp() override {
    LoadStrings({"~START", "~A10", "~B11", "~B32", "~Common", "$FLASH_RESULT", "$FLASH_ANSWER_PATTERN",
                 "$NOVEL_SKIP_FIC", "$PLAY_MODE_NOVEL", "$SEEN", "$IN_START", "$IN_SIDE", "$SUM", "$FOURTH", "$GOT",
                 "$HAND", "$FOUND", "$NOTFOUND", "$PUT", "$HAND_AFTER", "$AFTER_SUCCESS", "$R1", "$R0", "$RN", "$R9",
                 "$W", "$THIRD", "~MiniGame", "~puzzle", "~A51_final", "~calculator", "$PRESS_A", "$PRESS_B",
                 "$RELEASE_A", "$TICKS", "$ENTER"});
    MakeFlags();
    g_pMeta = IMeta::Create();
    g_pPalette = IPalette::Create();
    g_pRoomSet1 = IRoomSet::Create();
    g_pRoomSet2 = IRoomSet::Create();
    g_pSceneRoomSet1 = static_cast<CRoomSet*>(g_pRoomSet1)->ForScene();
    g_pScene = IScene::Create(&sceneSymbols_);
    g_GameFrameHook = &CountFrame;
    ASSERT_NE(IRuredGame::Create(), nullptr);
    g_pRuredGame->Initialize();
    ASSERT_NE(IGuide::Create(), nullptr);
    items_ = std::make_unique<RelocatedBlock>(sirtool::AssembleSirBlock(ItemSource(), sirtool::SirFormat::kSir0));
    g_pTotalItem = TaggedHeapCreate<CTotalItem>("CTotalItem");
    g_pCarryItem = TaggedHeapCreate<CCarryItem>("CCarryItem");
    ASSERT_TRUE(g_pTotalItem->TakeTable(items_->root(), items_->begin(), items_->end()));
    SetRoomSymbols(nullptr);
    Errors().clear();
    Frames() = 0;
    OnFrame() = nullptr;
  }
  void TearDown() override {
    if (g_pEPU) TaggedHeapDestroy(g_pEPU, "EPU");
    ArchiveClose();
    TaggedHeapDestroy(g_pCarryItem, "CCarryItem");
    TaggedHeapDestroy(g_pTotalItem, "CTotalItem");
    IGuide::Destroy(g_pGuide);
    IRuredGame::Destroy(g_pRuredGame);
    for (int t = 0; t < kScreenTypeCount; ++t) ScreenFactoryFor(t) = ScreenFactory{};
    IRoomSet::Destroy(g_pRoomSet1);
    IRoomSet::Destroy(g_pRoomSet2);
    IPalette::Destroy(g_pPalette);
    IMeta::Destroy(g_pMeta);
    g_GameFrameHook = nullptr;
    g_DebugAutoMode = nullptr;
    OnFrame() = nullptr;
    StateTest::TearDown();
  }

  // Items "^I1" .. "^I4" of the place "A10".
  static std::string ItemSource() {
    std::string s = "root t\nt:\nptr p\nptr l\nnull\nnull\nl:\n";
    for (int i = 1; i <= 4; ++i) {
      const std::string n = std::to_string(i);
      s += "ptr k" + n + "\nptr k" + n + "\nptr m" + n + "\nzero 16\n";
    }
    s += "null\nnull\nnull\nzero 16\np:\nstr \"A10\"\n";
    for (int i = 1; i <= 4; ++i) {
      const std::string n = std::to_string(i);
      s += "k" + n + ":\nstr \"^I" + n + "\"\nm" + n + ":\nstr \"-\"\n";
    }
    return s;
  }

  // Runs "~START.MapIn" made of `body`; `more` are further script files
  // (name, source).
  // `files0` are further archive entries.
  void Run(const std::string& body, const std::vector<std::pair<std::string, std::string>>& more = {},
           const std::vector<ArchiveWriterEntry>& files0 = {}) {
    const std::string source = "label ~START.MapIn\n  frame\n" + body + "  ret\n";
    std::vector<ArchiveWriterEntry> files = files0;
    files.push_back({"scr/START.fsb", fsbtool::AssembleScript(source, "~START")});
    for (const auto& m : more)
      files.push_back({"scr/" + m.first.substr(1) + ".fsb", fsbtool::AssembleScript(m.second, m.first)});
    files.insert(files.end(), archiveExtras.begin(), archiveExtras.end());
    ASSERT_TRUE(ArchiveOpen(WriteTestArchive("builtins", files, Qd1ArchiveOptions()).c_str()));
    if (archiveOpened) archiveOpened();
    EpuLinks links = GameStateEpuLinks();
    links.builtins = MemberDispatcher();
    links.timeline = FlashTimelineLink();
    links.frameHook = &CountFrame;
    g_pEPU = IEPU::Create(links);
    ASSERT_NE(g_pEPU, nullptr);
    static_cast<EPU*>(g_pEPU)->SetErrorHook([](const char* text, const char*, int) { Errors().push_back(text); });
    for (const auto& m : more)
      if (m.first == "~Common") g_pEPU->LoadScriptByName("~Common");
    g_pEPU->LoadScriptByName("~START");
    Meta().SetPlace("~START");
    g_pMeta->RunPlaceEntry(&CountFrame);
  }

  // A run that passes this many frames is a hang: the test fails there.
  static constexpr int kFrameLimit = 3000;
  // Further files of the test archive (pictures, movies ...).
  std::vector<ArchiveWriterEntry> archiveExtras;
  // Runs once the test archive is open, before the scripts load.
  std::function<void()> archiveOpened;
  static std::int32_t CountFrame(std::int32_t) {
    if (++Frames() > kFrameLimit) throw std::runtime_error("frame limit: the script did not return");
    // The renderer's director step: channel effects and the noise run on.
    if (g_pRuredGame) static_cast<CGame*>(g_pRuredGame)->NoiseAndChannelStep();
    if (OnFrame()) OnFrame()(Frames());
    return 0;
  }

 public:
  // Frames passed at the hook since the test began.
  static int& Frames() {
    static int frames = 0;
    return frames;
  }
 protected:
  static std::function<void(int)>& OnFrame() {
    static std::function<void(int)> f;
    return f;
  }
  static std::vector<std::string>& Errors() {
    static std::vector<std::string> errors;
    return errors;
  }
  static std::string AllErrors() {
    std::string s;
    for (const std::string& e : Errors()) s += e + "\n";
    return s;
  }
  static CMeta& Meta() { return *static_cast<CMeta*>(g_pMeta); }
  static CGame& Game() { return *static_cast<CGame*>(g_pRuredGame); }
  static CGuide& Guide() { return *static_cast<CGuide*>(g_pGuide); }
  // A symbol of the running script as its code pushes it (tagged local).
  static SymbolId Sym(const char* name) {
    const SymbolId id = g_pEPU->FindSymbol(name);
    return id >= kSymbolNone ? id : static_cast<SymbolId>((id & kSymbolIndexMask) | kSymbolLocal);
  }
  // Runs a further label of "~START" with the counting hook.
  static void RunLabel(const char* label) { g_pEPU->Run(label, 0, 0, &CountFrame); }
  // Calls `object`.`member` through the dispatcher with the given argument
  // values (the symbols must be in the running script) and answers the
  // function slot afterwards.
  static EpuValue CallDirect(const char* object, const char* member, std::vector<EpuValue> args) {
    EpuValue fn = EpuValue::Of(kValueMember, Sym(object), member[0] ? Sym(member) : kSymbolNone);
    std::vector<EpuValue> stack(args.rbegin(), args.rend());
    const EpuCall call{&fn, static_cast<int>(args.size()), args.empty() ? nullptr : &stack[args.size() - 1],
                       static_cast<EPU*>(g_pEPU), &CountFrame};
    CallMember(call);
    return fn;
  }
  // The flag's value (0 when unset).
  static int Flag(const char* name) { return g_pFlag->Get(name, 0); }

 private:
  EpuSceneSymbols sceneSymbols_;
  std::unique_ptr<RelocatedBlock> items_;
};

}  // namespace qdtest
