// The director with the real interpreter under test: the place data, the
// palette and the director made over the state modules, and scripts run
// from a test archive through the built-in table, their errors kept.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dorvane/epu.h"
#include "fsb/fsb_assembler.h"
#include "game/game/director.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/state_links.h"
#include "dorvane/builtin_args.h"
#include "dorvane/builtins.h"
#include "game/render/palette.h"
#include "qd1/gamestate/state_rig.h"
#include "qd1/src/framework/archive/Archive.h"
#include "support/archive/archive_fixture.h"

namespace qdtest {

// The game's member dispatcher with members of a test's own on "?System"
// (probes and requests the real table has no member for); the game's
// members are found first.
class TestMemberDispatcher final : public IEpuBuiltins {
 public:
  explicit TestMemberDispatcher(std::vector<BuiltinMember> extra) : extra_(std::move(extra)) {}
  void Dispatch(const EpuCall& call) override {
    if (call.epu && call.fn && std::string(CalledObject(call)) == "?System") {
      const std::string member = CalledMember(call);
      for (const BuiltinMember& m : extra_) {
        if (member == m.name && !InTable(SystemMemberTable(), m.name)) {
          m.run(call);
          return;
        }
      }
    }
    MemberDispatcher()->Dispatch(call);
  }

 private:
  static bool InTable(const BuiltinTable& table, const char* name) {
    for (int i = 0; i < table.count; ++i)
      if (std::string(table.members[i].name) == name) return true;
    return false;
  }
  std::vector<BuiltinMember> extra_;
};

// The interpreter's error texts since the last ClearScriptErrors.
inline std::vector<std::string>& ScriptErrors() {
  static std::vector<std::string> errors;
  return errors;
}

inline std::int32_t NoScriptFrame(std::int32_t) { return 0; }

class DirectorScriptTest : public StateTest {
 protected:
  // The place data, the palette, what `beforeDirector` makes, and the
  // director; `hook` is the game's frame hook meanwhile.
  void StartDirector(FrameFunction hook = &NoScriptFrame, const std::function<void()>& beforeDirector = nullptr) {
    g_pMeta = IMeta::Create();
    g_pPalette = IPalette::Create();
    if (beforeDirector) beforeDirector();
    g_GameFrameHook = hook;
    ASSERT_NE(IRuredGame::Create(), nullptr);
    g_pRuredGame->Initialize();
    ScriptErrors().clear();
  }
  // Takes back the interpreter, the archive, the director with its screen
  // table, the palette and the place data, then the state modules.
  void TearDown() override {
    if (g_pEPU) TaggedHeapDestroy(g_pEPU, "EPU");
    ArchiveClose();
    IRuredGame::Destroy(g_pRuredGame);
    for (int t = 0; t < kScreenTypeCount; ++t) ScreenFactoryFor(t) = ScreenFactory{};
    IPalette::Destroy(g_pPalette);
    IMeta::Destroy(g_pMeta);
    g_GameFrameHook = nullptr;
    StateTest::TearDown();
  }
  // Opens an archive of the named scripts (name without '~', source) and
  // makes the interpreter over the game state and the built-in table.
  void OpenScripts(const std::string& hint, const std::vector<std::pair<std::string, std::string>>& scripts,
                   std::vector<ArchiveWriterEntry> more = {}) {
    for (const auto& s : scripts) more.push_back({"scr/" + s.first + ".fsb", fsbtool::AssembleScript(s.second, "~" + s.first)});
    ASSERT_TRUE(ArchiveOpen(WriteTestArchive(hint, more, Qd1ArchiveOptions()).c_str()));
    EpuLinks links = GameStateEpuLinks();
    links.builtins = MemberDispatcher();
    g_pEPU = IEPU::Create(links);
    ASSERT_NE(g_pEPU, nullptr);
    static_cast<EPU*>(g_pEPU)->SetErrorHook([](const char* text, const char*, int) { ScriptErrors().push_back(text); });
  }
  // Runs "~START.MapIn" made of `body` (after its "frame").
  void RunStart(const std::string& hint, const std::string& body) {
    ASSERT_NO_FATAL_FAILURE(OpenScripts(hint, {{"START", "label ~START.MapIn\n  frame\n" + body + "  ret\n"}}));
    g_pEPU->LoadScriptByName("~START");
    static_cast<CMeta*>(g_pMeta)->SetPlace("~START");
    g_pMeta->RunPlaceEntry(&NoScriptFrame);
  }
};

}  // namespace qdtest
