#include "game/screen/chart_screens.h"

#include "dorvane/epu.h"
#include "game/game/director.h"
#include "game/game/flag.h"
#include "game/game/module_pointers.h"
#include "game/game/system_object.h"
#include "game/screen/calc_screen.h"
#include "game/screen/file_screen.h"
#include "game/screen/flow_screen.h"
#include "game/screen/map_screen.h"
#include "game/screen/topview_screen.h"

namespace {

const SystemMember kMembers[] = {
    // Takes the jump request a restart at a chart node left: the flags go
    // back to their snapshot, the kept play mode is set and the node's
    // script is called; 1 (as 1024) when a request was pending, else 0.
    {"FlowScript",
     [](const EpuCall& call) {
       // The answer is a number (a symbol pair would read 1024 as a symbol).
       call.fn->type = kValueNumber;
       if (!g_FlowChartBytes[0]) {
         call.fn->number = 0;
         return;
       }
       g_FlowChartBytes[0] = 0;
       if (g_pFlag) g_pFlag->RestoreSnapshot();
       if (g_pRuredGame) g_pRuredGame->SetPlayMode(g_FlowJump.playMode, 0, 0, 1);
       if (g_pEPU) g_pEPU->RequestCall(g_FlowJump.script, g_FlowJump.label);
       call.fn->number = kFixedOne;
     }},
};

}  // namespace

void InstallChartScreens() {
  ScreenFactoryFor(kTypeFileView) = ScreenFactory{"CFileScreen", &CFileScreen::Create, &CFileScreen::Destroy};
  ScreenFactoryFor(kTypeFlowChart) = ScreenFactory{"CFlowScreen", &CFlowScreen::Create, &CFlowScreen::Destroy};
  ScreenFactoryFor(kTypeMapView) = ScreenFactory{"CMapScreen", &CMapScreen::Create, &CMapScreen::Destroy};
  ScreenFactoryFor(kTypeCalculator) = ScreenFactory{"CCalcScreen", &CCalcScreen::Create, &CCalcScreen::Destroy};
  ScreenFactoryFor(kTypeTopView) =
      ScreenFactory{"CTopViewScreen", &CTopViewScreen::Create, &CTopViewScreen::Destroy};
  AddSystemMembers(kMembers, static_cast<int>(sizeof kMembers / sizeof kMembers[0]));
}
