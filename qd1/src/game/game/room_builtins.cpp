/*
 * Gives room scripts their built-in calls and turns each one into work on the game's global
 * objects. Each table pairs a member name with a function that reads its arguments from the call,
 * acts on globals such as the room sets, scene, guide and search, and writes a result into the
 * call where the script expects one. Most globals are tested for null first, so a call without its
 * object mostly does nothing. View moves share one path that keeps the script running around the
 * move but leaves the state of an event raised on the way. InstallRoomBuiltins must run before a
 * script can use these members.
 */
#include "game/game/room_builtins.h"

#include "dorvane/epu.h"
#include "game/anime/sprite_manager.h"
#include "game/game/director.h"
#include "game/game/flag.h"
#include "game/game/item.h"
#include "game/game/meta.h"
#include "game/game/room_set.h"
#include "game/game/scene.h"
#include "game/game/search.h"
#include "game/game/system_object.h"
#include "game/guide/iguide.h"

// The symbol of argument k ("@view" or "^item"), or none.
SymbolId SymbolArgument(const EpuCall& call, int k) {
  if (k >= call.count) {
    call.epu->ReportError("60:invalid parameter %s", call.epu->SymbolName(call.fn->Symbol()));
    return kSymbolNone;
  }
  // A place or item symbol is the argument itself; a reference is followed.
  EpuValue v = call.Arg(k);
  if (v.type == kValueRef1 || v.type == kValueRef2) v = call.epu->Resolve(v);
  // Any other value, such as a number, gives none without a report; only a missing argument is
  // reported.
  return v.IsSymbolType() ? v.Symbol() : kSymbolNone;
}

namespace {

CMeta* Meta() { return static_cast<CMeta*>(g_pMeta); }

// The run state after a call that may have left an event pending.
void RunningUnlessEvent(const EpuCall& call) {
  // An event raised during the call has set its own run state, and that state has to stay for the
  // event to be served.
  if (call.epu->Data().runState != kRunEvent) KeepScriptRunning(call);
}

const SystemMember kSystemMembers[] = {
    {"EnterRoom",
     [](const EpuCall& call) {
       for (IRoomSet* set : {g_pRoomSet1, g_pRoomSet2})
         if (set) set->ResetColor();
       for (ISpriteManager* m : g_pSpriteManager)
         if (m) m->Clear();
       if (g_pFlag) g_pFlag->ClearLocal();
       // The escape section starts: the search leaves it again (LeaveEscape).
       if (g_pRuredGame) g_pRuredGame->EnterEscape();
       if (g_pCarryItem) {
         g_pCarryItem->Clear();
         g_pCarryItem->SetHidden(1);
       }
       if (g_pTotalItem) g_pTotalItem->LoadPlaceItems();
       if (g_pScene) g_pScene->Clear();
       if (g_pRuredGame) {
         // The mode is saved before it is replaced, so the saved one is the mode from before the
         // room.
         g_pRuredGame->SavePlayMode();
         g_pRuredGame->SetPlayMode(0, 0, 0, 1);
       }
       if (g_pGuide) {
         // Comes after the play mode has changed, so the guide refreshes with the new mode in
         // place.
         g_pGuide->UpdateToggleName();
         g_pGuide->OpenHelp();
       }
       (void)call;
     }},
    // The guide bar's switches.
    {"MoveIcon",
     [](const EpuCall& call) {
       const bool shown =
           g_pGuide && g_pGuide->MoveIcon(IntArgument(call, 0), IntArgument(call, 1), IntArgument(call, 2));
       call.fn->type = kValueNumber;
       // The result is inverted: 0 when MoveIcon returned true, 1024 when it returned false or
       // there is no guide.
       call.fn->number = shown ? 0 : 1024;
     }},
    {"Menu",
     [](const EpuCall& call) {
       if (Meta()) Meta()->run[kRunGuide] = IntArgument(call, 0) != 0 ? 1 : 0;
     }},
    {"ButtonIcon",
     [](const EpuCall& call) {
       if (Meta()) Meta()->run[kRunGuideSwitch] = IntArgument(call, 0) != 0 ? 1 : 0;
       if (g_pGuide) g_pGuide->UpdateToggleName();
     }},
    {"ModeButtonRename",
     [](const EpuCall& call) {
       if (g_pRuredGame) g_pRuredGame->SetScriptByteB(IntArgument(call, 0) != 0 ? 1 : 0);
       if (g_pGuide) g_pGuide->UpdateToggleName();
     }},
    {"SetGuide",
     [](const EpuCall& call) {
       // The count is checked before anything is touched, so a wrong call leaves all the arrows as
       // they were.
       if (call.count != 3) {
         call.epu->ReportError("60:invalid parameter %s", call.epu->SymbolName(call.fn->Symbol()));
         return;
       }
       const std::uint8_t right = IntArgument(call, 0) != 0, left = IntArgument(call, 1) != 0,
                          upDown = IntArgument(call, 2) != 0;
       if (g_pGuide) {
         g_pGuide->SetRightArrow(right);
         g_pGuide->SetLeftArrow(left);
         g_pGuide->SetUpArrow(upDown);
         // The third argument drives both vertical arrows: (1, 0, 1) shows right, up and down and
         // hides left.
         g_pGuide->SetDownArrow(upDown);
       }
       if (g_pRoomSet1) g_pRoomSet1->SetGuideOption(upDown);
     }},
    {"Exit",
     [](const EpuCall&) {
       if (Meta()) Meta()->search[1] = 1;
     }},
    {"JumpScript",
     [](const EpuCall& call) {
       // Runs ahead of the argument check, so the page is cleared even when the call is then
       // refused.
       if (GetSearchLinks().clearNovelPage) GetSearchLinks().clearNovelPage();
       if (call.count == 1 || call.count == 2) {
         // With one argument the jump goes to the label "START" of the named script; a second
         // argument names another label.
         const char* label = call.count == 2 ? call.epu->SymbolName(SymbolArgument(call, 1)) : "START";
         call.epu->RequestJump(call.epu->SymbolName(SymbolArgument(call, 0)), label);
       } else {
         call.epu->ReportError("60:invalid parameter %s", call.epu->SymbolName(call.fn->Symbol()));
       }
     }},
    {"SearchInit",
     [](const EpuCall&) {
       if (g_pSearch) g_pSearch->SearchInit();
     }},
    {"Search",
     [](const EpuCall& call) {
       // Without a search object the result is 1. The value is scaled by kFixedOne because script
       // numbers are fixed point.
       const std::int32_t result = g_pSearch ? g_pSearch->Search() : 1;
       call.fn->type = kValueNumber;
       call.fn->number = result * kFixedOne;
       RunningUnlessEvent(call);
     }},
};

// A view move to @0: the script is kept running during it, and after it
// unless the move raised an event.
void ViewMove(const EpuCall& call, void (*move)(SymbolId)) {
  const SymbolId to = SymbolArgument(call, 0);
  KeepScriptRunning(call);
  move(to);
  RunningUnlessEvent(call);
}

const SystemMember kViewMembers[] = {
    {"Goto",
     [](const EpuCall& call) {
       ViewMove(call, [](SymbolId to) {
         // The start view is read from the room set at the moment of the call, since a move needs
         // both ends to find its frames.
         if (g_pRoomSet1) ViewGoto(g_pRoomSet1->GetView(), to);
       });
     }},
    {"Zoom", [](const EpuCall& call) { ViewMove(call, &ViewZoom); }},
    {"Back",
     [](const EpuCall& call) {
       const std::int32_t frames = IntArgument(call, 0);
       KeepScriptRunning(call);
       ViewBack(frames);
       RunningUnlessEvent(call);
     }},
    {"Warp", [](const EpuCall& call) { ViewMove(call, &ViewWarp); }},
    {"Set",
     [](const EpuCall& call) {
       const SymbolId view = SymbolArgument(call, 0);
       // Changes only the view in the place data; the room set is not told and nothing is drawn
       // here.
       if (Meta()) Meta()->view = view;
     }},
};

// "?BG" "Add": places a room object or item in a view's scene.
const SystemMember kBgMembers[] = {
    {"Add",
     [](const EpuCall& call) {
       const SymbolId view = SymbolArgument(call, 0);
       const SymbolId object = SymbolArgument(call, 1);
       const std::int32_t hidden = IntArgument(call, 2);
       if (g_pScene && view != kSymbolNone && object != kSymbolNone) g_pScene->Add(view, object, hidden);
     }},
};

// "?Item" "Show": shows the carried items ("EnterRoom" hides them).
const SystemMember kItemMembers[] = {
    {"Show",
     [](const EpuCall&) {
       if (g_pCarryItem) g_pCarryItem->SetHidden(0);
     }},
};

}  // namespace

void InstallRoomBuiltins() {
  // The counts come from the array sizes, so a new table entry is registered without a change
  // here.
  AddSystemMembers(kSystemMembers, static_cast<int>(sizeof kSystemMembers / sizeof kSystemMembers[0]));
  AddObjectMembers("?View", kViewMembers, static_cast<int>(sizeof kViewMembers / sizeof kViewMembers[0]));
  AddObjectMembers("?BG", kBgMembers, static_cast<int>(sizeof kBgMembers / sizeof kBgMembers[0]));
  AddObjectMembers("?Item", kItemMembers, static_cast<int>(sizeof kItemMembers / sizeof kItemMembers[0]));
}
