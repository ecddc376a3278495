// Loading, symbols, labels, requests, events, messages and the waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dorvane/symbol_ops.h"
#include "epu_rig.h"
#include "texttable/sjis.h"

namespace qdtest {
namespace {

// A label that hands its first argument to "?Test Out".
std::string OutLabel(const std::string& label, const std::string& value) {
  // The value is pasted in as script source, so "2.0" is assembled as a script number. The label
  // has a complete frame, call, pop and return, which lets a test check that the stack is empty
  // afterwards.
  return "label " + label + "\n  frame\n  call ?Test Out, " + value + "\n  pop\n  ret\n";
}

// Each test mounts script and message files, builds the interpreter with Make, and then watches it
// through the fakes. Most load a script by name and drive it with Run or Resume. Built-in calls
// reach the test through the hook that Record installs.
class EpuScriptTest : public EpuTest {
 protected:
  // Installs the hook that sorts built-in calls by member name alone. "Out" is logged in outs, and
  // other members go to onOther. The handler is looked up at each call, so a test may set onOther
  // after Record; while it is empty, those calls do nothing.
  void Record() {
    fakes.builtins.onCall = [this](const EpuCall& c) {
      const std::string member = c.epu->SymbolName(c.fn->Member());
      if (member == "Out") {
        // The argument is resolved first, so an argument that refers to a frame slot logs the
        // slot's value. A call without arguments logs -1.
        outs.push_back(c.count ? c.epu->Resolve(c.Arg(0)).number : -1);
      } else if (onOther) {
        onOther(c, member);
      }
    };
  }
  // Numbers in the interpreter's raw form, in call order. A script's 1.0 is 1024, so 2.5 would be
  // 2560.
  std::vector<int32_t> outs;
  std::function<void(const EpuCall&, const std::string&)> onOther;
};

// "~R" exists only as bg/A/R/action.fsb, a path built from the current place "~A" and the
// requested name, so "~A" has to be loaded first. The second load swaps the code and the current
// script but leaves the place name and the messages alone.
TEST_F(EpuScriptTest, LoadsFromScrThenFromThePlaceFolder) {
  Mount({ScriptFile("~A", OutLabel("~A.main", "1.0")),
         MessageFile("~A", "message ma\ntext from A\n"),
         {"bg/A/R/action.fsb", fsbtool::AssembleScript(OutLabel("~R.main", "2.0"))},
         MessageFile("~R", "message mr\ntext never read\n")});
  Make();
  Record();
  epu->LoadScriptByName("~A");
  EXPECT_EQ(fakes.place.script, "~A");
  ASSERT_NE(epu->FindDat("ma", true), nullptr);
  EXPECT_STREQ(ReadMessageRecord(epu->FindDat("ma", true)).text, "from A");

  epu->LoadScriptByName("~R");
  EXPECT_EQ(fakes.place.script, "~A") << "the place name stays";
  EXPECT_EQ(epu->FindDat("mr", true), nullptr) << "no message file beside a room script";
  EXPECT_NE(epu->FindDat("ma", true), nullptr) << "the previous messages stay";
  ASSERT_TRUE(epu->Run("~R.main", 0, 0, CountFrame));
  EXPECT_EQ(outs, (std::vector<int32_t>{2048}));
  GlobalStringId id;
  epu->CurrentScript(&id);
  EXPECT_STREQ(fakes.strings.TextOf(id), "~R");
}

// The name's first character is not part of the file name. With "~" nothing is left over, and the
// path becomes "scr/.fsb".
TEST_F(EpuScriptTest, OneCharacterNameFormsEmptyFileName) {
  Mount({{"scr/.fsb", fsbtool::AssembleScript(OutLabel("x.main", "3.0"))}});
  Make();
  Record();
  epu->LoadScriptByName("~");
  ASSERT_TRUE(epu->Run("x.main", 0, 0, CountFrame));
  EXPECT_EQ(outs, (std::vector<int32_t>{3072}));
}

// "~Common" sits beside the current script and does not replace it, so CurrentScript still gives
// "~A" after an explicit load of "~Common".
TEST_F(EpuScriptTest, CommonNeverBecomesTheCurrentScript) {
  Mount({ScriptFile("~Common", OutLabel("~Common.x", "1.0")), ScriptFile("~A", OutLabel("~A.main", "1.0"))});
  Make();
  EXPECT_TRUE(epu->HasCommonScript());
  GlobalStringId id;
  epu->CurrentScript(&id);
  EXPECT_EQ(id, kGlobalStringNone);
  epu->LoadScriptByName("~A");
  epu->LoadScriptByName("~Common");
  epu->CurrentScript(&id);
  EXPECT_STREQ(fakes.strings.TextOf(id), "~A");
  // One load during Make for "~Common", one for "~A" and one for the repeated "~Common": loading a
  // script again counts again.
  EXPECT_EQ(fakes.busy.scriptsLoaded, 3);
}

// A refused Run must also leave nothing on the stack, or later runs would start from a shifted
// position.
TEST_F(EpuScriptTest, UnknownLabelOrNoPositionAnswersFalse) {
  Mount({ScriptFile("~A", OutLabel("~A.main", "1.0"))});
  Make();
  epu->LoadScriptByName("~A");
  EXPECT_FALSE(epu->Run("~A.none", 0, 0, CountFrame));
  EXPECT_FALSE(epu->Run("", 0, 0, CountFrame)) << "no label and no code position";
  EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);
}

// The binary search needs the table in ascending byte order. Here the first bytes are 0x21 for
// "!", 0x6D for "m" and 0x82 for the Shift-JIS name. A signed comparison would take 0x82 as
// negative and look for the last name at the wrong end.
TEST_F(EpuScriptTest, FindSymbolBinarySearch) {
  Mount({ScriptFile("~A", "symbol \"!first\"\nsymbol \"mid\"\nsymbol \"\xE3\x81\x82last\"\n"),
         ScriptFile("~B", "symbol \"only\"\n")});
  Make();
  epu->LoadScriptByName("~A");
  const std::string last = texttable::Utf8ToSjis("\xE3\x81\x82last");
  EXPECT_EQ(epu->FindSymbol("!first"), 0);
  EXPECT_EQ(epu->FindSymbol("mid"), 1);
  EXPECT_EQ(epu->FindSymbol(last.c_str()), 2) << "bytes compare unsigned";
  EXPECT_EQ(epu->FindSymbol("zz"), kSymbolNone);
  EXPECT_EQ(epu->FindSymbol(""), kSymbolNone);
  EXPECT_EQ(epu->FindSymbolFrom("mid", 1), 1);
  EXPECT_EQ(epu->FindSymbolFrom("!first", 1), kSymbolNone) << "searches from the start index on";
  // A local symbol id is 0x4000 plus the table index, so 0x4001 names entry 1. The table has three
  // entries, which makes 0x4003 the first id past it; that id gives an empty name and reports an
  // error, so callers need not check for null.
  EXPECT_STREQ(epu->SymbolName(0x4001), "mid");
  EXPECT_STREQ(epu->SymbolName(kSymbolNone), "");
  EXPECT_STREQ(epu->SymbolName(0x4003), "") << "past the table";
  EXPECT_TRUE(HasError("outside the table"));
  // Loading another script replaces the local table, so indexes found earlier no longer name the
  // same symbols.
  epu->LoadScriptByName("~B");
  EXPECT_EQ(epu->FindSymbol("only"), 0);
  EXPECT_EQ(epu->FindSymbol("a"), kSymbolNone);
}

// The built-in only files the request. "~B.go" then runs and logs 9216, and its return resumes
// "~A" after the call, which logs 1024. The flag log shows one push for the call and one pop for
// the return, and the call depth is back at 0.
TEST_F(EpuScriptTest, RequestCallFindsLabelByFifthCharacterAndReturns) {
  Mount({ScriptFile("~A",
                    "label ~A.main\n  frame\n  call ?Test Call\n  pop\n  call ?Test Out, 1.0\n  pop\n  ret\n"),
         ScriptFile("~B", OutLabel("~B.go", "9.0"))});
  Make();
  Record();
  onOther = [](const EpuCall& c, const std::string&) { c.epu->RequestCall("~B", "go"); };
  epu->LoadScriptByName("~A");
  ASSERT_TRUE(epu->Run("~A.main", 0, 0, CountFrame));
  EXPECT_EQ(outs, (std::vector<int32_t>{9216, 1024}));
  EXPECT_EQ(fakes.place.script, "~A");
  EXPECT_EQ(epu->Data().callDepth, 0u);
  EXPECT_EQ(fakes.flags.log, (std::vector<std::string>{"push", "pop"}));
  EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);
  EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
}

TEST_F(EpuScriptTest, RequestJumpFindsGotoMarkerInsideALabel) {
  Mount({ScriptFile("~A", "label ~A.main\n  frame\n  call ?Test Jump\n  pop\n  call ?Test Out, 1.0\n  ret\n"),
         ScriptFile("~B",
                    "label ~B.entry\n  frame\n  call ?Test Out, 5.0\n  pop\n  target there\n"
                    "  call ?Test Out, 4.0\n  pop\n  ret\n")});
  Make();
  Record();
  std::string label = "there";
  // The label is captured by reference, so the second half of the test can change the target
  // without installing a new handler.
  onOther = [&](const EpuCall& c, const std::string&) { c.epu->RequestJump("~B", label.c_str()); };
  epu->LoadScriptByName("~A");
  ASSERT_TRUE(epu->Run("~A.main", 0, 0, CountFrame));
  EXPECT_EQ(outs, (std::vector<int32_t>{4096}));
  EXPECT_EQ(fakes.flags.log, (std::vector<std::string>{"clear"}));
  EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);
  EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());

  label = "nowhere";
  epu->LoadScriptByName("~A");
  outs.clear();
  epu->Run("~A.main", 0, 0, CountFrame);
  EXPECT_TRUE(HasError("3:undefined label 'nowhere'"));
}

// "goto skip" finds the label "~A.skip" of the same script. The first block never reaches its own
// return, yet its frame must be gone at the end, which the empty stack confirms.
TEST_F(EpuScriptTest, LocalGotoLeavesTheBlock) {
  Mount({ScriptFile("~A",
                    "label ~A.main\n  frame\n  goto skip\n  call ?Test Out, 1.0\n  ret\n"
                    "label ~A.skip\n  frame\n  call ?Test Out, 2.0\n  pop\n  ret\n")});
  Make();
  Record();
  epu->LoadScriptByName("~A");
  ASSERT_TRUE(epu->Run("~A.main", 0, 0, CountFrame));
  EXPECT_EQ(outs, (std::vector<int32_t>{2048}));
  EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);
}

// Each block pushes the outer call first, runs an inner event, and passes the event's result on as
// the argument of "Out". An event finds its first argument in frame slot ?0 and leaves its result
// in slot ?4. For "~A.twice" that is 3.0 times 2.0, or 6.0, logged as 6144.
TEST_F(EpuScriptTest, EventsReturnValuesToTheCall) {
  Mount({ScriptFile("~Common", "label ~Common.ev\n  frame\n  return 5.0\n"),
         ScriptFile("~A",
                    "label ~A.main\n  frame\n"
                    "  push ?Test Out\n  argmark\n  call ?Call ~A.twice, 3.0\n  callf\n  pop\n"
                    "  push ?Test Out\n  argmark\n  call ?Call ~Common.ev\n  callf\n  pop\n"
                    "  push ?Test Out\n  argmark\n  call ?Call ~A.text\n  callf\n  pop\n"
                    "  ret\n"
                    "label ~A.twice\n  frame\n  push ?4\n  push ?0\n  push 2.0\n  mul\n  set\n  pop\n  ret\n"
                    "label ~A.text\n  frame\n  push ?4\n  push 7.0\n  set\n  pop\n  call ?Test String4\n"
                    "  pop\n  ret\n")});
  Make();
  Record();
  onOther = [](const EpuCall& c, const std::string& member) {
    if (member == "String4") {
      EPU_DATA& d = c.epu->Data();
      // This is the slot that scripts write as ?4, so the string overwrites the 7.0 that "~A.text"
      // has just stored there.
      d.stack[d.regs.frameIndex + 4] = EpuValue::Of(kValueString, 0x4000, kSymbolNone);
    }
  };
  epu->LoadScriptByName("~A");
  ASSERT_TRUE(epu->Run("~A.main", 0, 0, CountFrame));
  // 3.0 doubled; 5.0 from "~Common" (marker 5, back to local code); a string result gives 0.
  EXPECT_EQ(outs, (std::vector<int32_t>{6144, 5120, 0}));
  EXPECT_EQ(epu->CodeSelector(), 0);
  EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);
  EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
}

// The label is built from a format and its arguments, and it must exist before anything changes. A
// refused request leaves the state idle. An accepted one only stores the label and sets kRunEvent;
// the code itself runs at the next Resume.
TEST_F(EpuScriptTest, RequestEventOnlyForExistingLabels) {
  Mount({ScriptFile("~A", OutLabel("@room.MapIn", "1.0"))});
  Make();
  Record();
  epu->LoadScriptByName("~A");
  EXPECT_FALSE(epu->RequestEvent("%s.%s", "@room", "Click"));
  EXPECT_EQ(epu->Data().runState, kRunIdle);
  // A 300-character label is refused with false, like a label that does not exist.
  const std::string tooLong(300, 'x');
  EXPECT_FALSE(epu->RequestEvent("%s", tooLong.c_str()));
  ASSERT_TRUE(epu->RequestEvent("%s.MapIn", "@room"));
  EXPECT_EQ(epu->Data().runState, kRunEvent);
  EXPECT_STREQ(epu->Data().eventLabel, "@room.MapIn");
  epu->Data().regs.codePos = 0;  // where the event returns to
  EXPECT_TRUE(epu->Resume(CountFrame));
  EXPECT_EQ(outs, (std::vector<int32_t>{1024}));
  EXPECT_EQ(epu->Data().runState, kRunIdle) << "an event from outside script code ends with it";
  EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);
}

// The "stop" command acts differently under the two drivers. Run treats it as the end of the run:
// the state returns to idle and the stack is empty. Resume leaves the script parked in
// kRunStopped. The 2.0 after "stop" is not logged in either case.
TEST_F(EpuScriptTest, StopEndsResumeButReturnsUnderRun) {
  Mount({ScriptFile("~A",
                    "label ~A.main\n  frame\n  call ?Test Out, 1.0\n  pop\n  stop\n  call ?Test Out, 2.0\n"
                    "  pop\n  ret\n")});
  Make();
  Record();
  epu->LoadScriptByName("~A");
  ASSERT_TRUE(epu->Run("~A.main", 0, 0, CountFrame));
  EXPECT_EQ(outs, (std::vector<int32_t>{1024}));
  EXPECT_EQ(epu->Data().runState, kRunIdle);
  EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);

  // Resumed, the script stops at "stop" and keeps its frame; a second Resume answers at once.
  outs.clear();
  ASSERT_TRUE(epu->RequestEvent("~A.main"));
  EXPECT_TRUE(epu->Resume(CountFrame));
  EXPECT_EQ(outs, (std::vector<int32_t>{1024}));
  EXPECT_EQ(epu->Data().runState, kRunStopped);
  // The stack grows downwards from kStackEmpty, so a smaller index means that something is still
  // on it, here the frame of the stopped script.
  EXPECT_LT(epu->Data().regs.stackIndex, kStackEmpty);
  EXPECT_TRUE(epu->Resume(CountFrame));
  EXPECT_EQ(outs.size(), 1u);
}

// Both scripts share one body whose first built-in sets the abort byte. In "~A" the block ends
// before the next call, so nothing is logged and the director is reset once. In "~START" the same
// byte does not cut the block short, and 1.0 is logged.
TEST_F(EpuScriptTest, AbortByteEndsBlocksOutsideStart) {
  const std::string body =
      "  frame\n  call ?Test Abort\n  pop\n  call ?Test Out, 1.0\n  pop\n  ret\n";
  Mount({ScriptFile("~A", "label ~A.main\n" + body), ScriptFile("~START", "label ~START.main\n" + body)});
  Make();
  Record();
  onOther = [this](const EpuCall&, const std::string&) { fakes.place.abort = 1; };
  epu->LoadScriptByName("~A");
  ASSERT_TRUE(epu->Run("~A.main", 0, 0, CountFrame));
  EXPECT_TRUE(outs.empty());
  EXPECT_EQ(fakes.director.resets, 1);
  EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);

  // The byte and the counter are cleared by hand, so the expectations below count only what the
  // "~START" run does.
  fakes.place.abort = 0;
  fakes.director.resets = 0;
  epu->LoadScriptByName("~START");
  ASSERT_TRUE(epu->Run("~START.main", 0, 0, CountFrame));
  EXPECT_EQ(outs, (std::vector<int32_t>{1024})) << "\"~START\" runs on";
  EXPECT_EQ(fakes.director.resets, 2) << "the marker-2 reset and the \"~START\" reset";
}

// Quitting to the title in a story part of "~START" that then jumps into a
// room's script: the jump drops the run's frame, so the room's first
// command ends the run at the bottom of the stack; the game is still reset
// for the title (before, the abort byte stayed set and the title flow
// never ran again).
TEST_F(EpuScriptTest, AnAbortThatJumpsOutOfStartStillResets) {
  Mount({ScriptFile("~START", "label ~START.main\n  frame\n  call ?Test Jump\n  pop\n  ret\n"),
         ScriptFile("~A", OutLabel("~A.START", "1.0"))});
  Make();
  Record();
  // The abort byte is set and the jump requested within one built-in call, so both are pending
  // when the interpreter takes control again.
  onOther = [this](const EpuCall& c, const std::string&) {
    fakes.place.abort = 1;
    c.epu->RequestJump("~A", "START");
  };
  epu->LoadScriptByName("~START");
  ASSERT_TRUE(epu->Run("~START.main", 0, 0, CountFrame));
  // The room's label was reached by the jump, but its "Out" call must not run.
  EXPECT_TRUE(outs.empty());
  EXPECT_EQ(fakes.director.resets, 1);
  EXPECT_EQ(epu->Data().runState, kRunIdle);
  EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);
}

// The current speaker decides where a message goes: &NOVEL to the novel text, &Q to the choice
// list, and another name such as &Kid to speech. The choice list is cleared once, before its first
// entry, and not again for the second.
TEST_F(EpuScriptTest, MessagesGoToSpeakersNovelAndChoices) {
  Mount({ScriptFile("~A",
                    "label ~A.main\n  frame\n"
                    "  speaker &NOVEL\n  msg :n1\n"
                    "  call ?Call ~A.say, 2.5, 3.0\n  pop\n"
                    "  speaker &Q\n  msg :yes\n  msg :no\n"
                    "  lmark 7\n  ret\n"
                    "label ~A.say\n  frame\n  speaker &Kid\n  msg :k1\n  ret\n")});
  Make();
  fakes.text.choose = 1;
  epu->LoadScriptByName("~A");
  ASSERT_TRUE(epu->Run("~A.main", 0, 0, CountFrame));
  // The call's arguments 2.5 and 3.0 reach the speech as whole numbers, 2 and 3, so the fraction
  // is dropped.
  EXPECT_EQ(fakes.text.log, (std::vector<std::string>{"novel :n1", "say &Kid :k1 0,2,3,0", "clear choices",
                                                     "choice :yes", "choice :no", "line 7"}));
  // The answer picked by the fake, 1, ends up in the flag "$___r", where a script can read it.
  EXPECT_EQ(fakes.flags.Get("$___r", 99), 1);
  // Novel lines, speech and choices all count: :n1, :k1, :yes and :no make 4.
  EXPECT_EQ(epu->MessageCount(), 4u);
  EXPECT_EQ(epu->Data().inCall, 0);
}

// The second argument selects the matching rule. With true the name must match exactly. With false
// the name must carry the two bytes 81 A5 at its end, and the record is looked up without them.
// Each form therefore fails under the other rule, and a null name gives null.
TEST_F(EpuScriptTest, FindDatExactAndWithMarkSuffix) {
  Mount({ScriptFile("~Common", ""), MessageFile("~Common", "message same\ntext common\n"),
         ScriptFile("~A", ""),
         MessageFile("~A", "message same\ntext local\nmessage m1\nkind Talk\nspeaker KID\ntext hi\n")});
  Make();
  epu->LoadScriptByName("~A");
  const uint8_t* r = epu->FindDat("m1", true);
  ASSERT_NE(r, nullptr);
  const MessageRecordView v = ReadMessageRecord(r);
  EXPECT_STREQ(v.kind, "Talk");
  EXPECT_STREQ(v.speaker, "KID");
  EXPECT_STREQ(v.text, "hi");
  // Both files define "same", so a local message cannot override a common one of the same name.
  EXPECT_STREQ(ReadMessageRecord(epu->FindDat("same", true)).text, "common") << "common records first";
  EXPECT_EQ(epu->FindDat("m1", false), nullptr);
  EXPECT_EQ(epu->FindDat("m1\x81\xA5", false), r);
  EXPECT_EQ(epu->FindDat("m1\x81\xA5", true), nullptr);
  EXPECT_EQ(epu->FindDat(nullptr, false), nullptr);
  const std::string longName(120, 'm');
  EXPECT_EQ(epu->FindDat((longName + "\x81\xA5").c_str(), false), nullptr);
}

// Waiting is done by running the frame callback while the fakes report busy, so the frame count
// shows exactly how long the script was held.
TEST_F(EpuScriptTest, WaitIdleCountsFramesWhileBusy) {
  Mount({ScriptFile("~A", "label ~A.main\n  frame\n  call ?Test Out, 1.0\n  pop\n  waittext\n  nowait\n"
                          "  call ?Test Out, 2.0\n  pop\n  ret\n")});
  Make();
  Record();
  epu->LoadScriptByName("~A");
  fakes.busy.busyFrames = 3;
  fakes.busy.textBusyFrames = 2;
  ASSERT_TRUE(epu->Run("~A.main", 0, 0, CountFrame));
  // 3 busy frames after the first call, 2 text frames at "waittext"; "nowait" turns the rest off.
  EXPECT_EQ(Frames(), 5);
  EXPECT_EQ(epu->Data().waitsEnabled, 0);
  EXPECT_FALSE(epu->ShouldWait(1));
  EXPECT_TRUE(epu->ShouldWait(0)) << "below the message counter";
  // "nowait" stays in force after the run has ended, so waits must be switched on again before
  // WaitIdle is tested directly. The 4 busy frames then bring the count from 5 to 9.
  epu->EnableWaits();
  fakes.busy.busyFrames = 4;
  epu->WaitIdle(CountFrame);
  EXPECT_EQ(Frames(), 9);
}

// The scan rereads the code of page 2 without running it. It needs the speaker set before "lmark
// 2", keeps speech and novel lines, leaves out the &Q message and ends at "lmark 3". The two brk
// commands yield a single break.
TEST_F(EpuScriptTest, ScanPageFeedsTheBacklog) {
  Mount({ScriptFile("~A",
                    "label ~A.a\n  frame\n  lmark 1\n  speaker &Kid\n  msg :k0\n  ret\n"
                    "label ~A.b\n  frame\n  speaker &Kid\n  lmark 2\n  msg :k1\n  brk 1\n  brk 2\n"
                    "  speaker &Q\n  msg :q\n  speaker &NOVEL\n  msg :n1\n  lmark 3\n  msg :k3\n  ret\n")});
  Make();
  epu->LoadScriptByName("~A");
  epu->Data().regs.codePos = 77;
  epu->ScanPage(2, false);
  EXPECT_EQ(fakes.text.log,
            (std::vector<std::string>{"entry &Kid :k1", "break", "entry &NOVEL :n1"}));
  // The scan uses the interpreter's own registers while it walks, so position and speaker must be
  // put back; otherwise a script that is under way would go on from the wrong place.
  EXPECT_EQ(epu->Data().regs.codePos, 77);
  EXPECT_EQ(epu->Data().regs.speaker, kSymbolNone);
}

// Only the first push after the frame, line and source commands is compared. "?Sys Go" is the
// second push, so asking for it gives false. The check is a pure look-ahead and leaves the code
// position where it was.
TEST_F(EpuScriptTest, IsCallAtLooksPastLineAndNameCommands) {
  Mount({ScriptFile("~A", "label ~A.a\n  frame\n  line 4\n  source f\n  push ?Sys Wait\n  push ?Sys Go\n")});
  Make();
  epu->LoadScriptByName("~A");
  epu->Data().regs.codePos = 16;  // the frame command
  EXPECT_TRUE(epu->IsCallAt("?Sys", "Wait"));
  EXPECT_FALSE(epu->IsCallAt("?Sys", "Go"));
  EXPECT_EQ(epu->Data().regs.codePos, 16);
  epu->Data().regs.codePos = 200;
  EXPECT_FALSE(epu->IsCallAt("?Sys", "Wait")) << "past the image";
}

// Ten frames fit. The eleventh push is refused with an error and must not move the stack, or the
// ten pops that follow would read the wrong entries. A pop with no frame left changes nothing.
TEST_F(EpuScriptTest, ScriptCallStackHoldsTen) {
  Mount({ScriptFile("~A", OutLabel("~A.main", "1.0"))});
  Make();
  epu->LoadScriptByName("~A");
  epu->Data().regs.codePos = 20;
  for (int i = 0; i < 10; ++i) epu->PushScriptFrame();
  EXPECT_EQ(epu->Data().callDepth, 10u);
  const uint8_t sp = epu->Data().regs.stackIndex;
  epu->PushScriptFrame();
  EXPECT_EQ(epu->Data().callDepth, 10u);
  EXPECT_EQ(epu->Data().regs.stackIndex, sp);
  EXPECT_TRUE(HasError("script call stack full"));
  GlobalStringId caller;
  // While frames are held, the caller is the script that was current when they were pushed. Once
  // the last one is popped there is no caller.
  epu->CallerScript(&caller);
  EXPECT_STREQ(fakes.strings.TextOf(caller), "~A");
  for (int i = 0; i < 10; ++i) epu->PopScriptFrame();
  EXPECT_EQ(epu->Data().callDepth, 0u);
  EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);
  epu->PopScriptFrame();
  EXPECT_EQ(epu->Data().callDepth, 0u);
  EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);
  epu->CallerScript(&caller);
  EXPECT_EQ(caller, kGlobalStringNone);
}

// Suspending saves the context in nine stack entries. "~B" runs below them and must give back all
// it pushes, since RestoreContext takes the entries from the top of the stack. Restoring brings
// back the code position and also the script, so the place is "~A" again.
TEST_F(EpuScriptTest, SuspendAndRestoreContext) {
  Mount({ScriptFile("~A", OutLabel("~A.main", "1.0")), ScriptFile("~B", OutLabel("~B.main", "2.0"))});
  Make();
  Record();
  epu->LoadScriptByName("~A");
  epu->Data().regs.codePos = 21;
  epu->SuspendContext();
  EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty - 9);
  epu->LoadScriptByName("~B");
  ASSERT_TRUE(epu->Run("~B.main", 0, 0, CountFrame));
  epu->RestoreContext();
  EXPECT_EQ(epu->Data().regs.codePos, 21);
  EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);
  EXPECT_EQ(fakes.place.script, "~A");
  EXPECT_EQ(outs, (std::vector<int32_t>{2048}));
}

// The script calls itself from its own built-in. The first run and ten nested ones each make a
// request; ten are accepted and the eleventh is refused with one message. The refused caller
// carries on after its call, and each level then logs once while unwinding, which makes 11.
TEST_F(EpuScriptTest, EleventhScriptCallIsRefusedAndTheCallerGoesOn) {
  Mount({ScriptFile("~A", "label ~A.main\n  frame\n  call ?Test Call\n  pop\n  call ?Test Out, 1.0\n  pop\n"
                          "  ret\n")});
  Make();
  Record();
  onOther = [](const EpuCall& c, const std::string&) { c.epu->RequestCall("~A", "main"); };
  epu->LoadScriptByName("~A");
  ASSERT_TRUE(epu->Run("~A.main", 0, 0, CountFrame));
  EXPECT_EQ(outs.size(), 11u) << "ten nested calls and the first script";
  EXPECT_EQ(Messages(), (std::vector<std::string>{"script call stack full"}));
  EXPECT_EQ(epu->Data().callDepth, 0u);
  EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);
}

// Here a built-in writes kRunStopped itself. Run ends before the next call and keeps that state,
// unlike the "stop" command, which leaves Run idle.
TEST_F(EpuScriptTest, RunEndsOnAStoppedState) {
  Mount({ScriptFile("~A", "label ~A.main\n  frame\n  call ?Test Stop\n  pop\n  call ?Test Out, 1.0\n  ret\n")});
  Make();
  Record();
  onOther = [](const EpuCall& c, const std::string&) { c.epu->Data().runState = kRunStopped; };
  epu->LoadScriptByName("~A");
  ASSERT_TRUE(epu->Run("~A.main", 0, 0, CountFrame));
  EXPECT_TRUE(outs.empty());
  EXPECT_EQ(epu->Data().runState, kRunStopped);
}

// The handler causes a fault and then asks for "~A.main" again. If that request were honoured, the
// script would fault and restart forever, so the fault has to win and Run has to return.
TEST_F(EpuScriptTest, FaultInsideABuiltInEndsTheRunWhateverItRequests) {
  Mount({ScriptFile("~A", "label ~A.main\n  frame\n  call ?Test Bad, ?9\n  pop\n  ret\n")});
  Make();
  Record();
  onOther = [](const EpuCall& c, const std::string&) {
    c.epu->Resolve(c.Arg(0));  // frame slot +9 lies outside the stack: a fault
    std::snprintf(c.epu->Data().eventLabel, sizeof c.epu->Data().eventLabel, "~A.main");
    c.epu->Data().runState = kRunEvent;
  };
  epu->LoadScriptByName("~A");
  ASSERT_TRUE(epu->Run("~A.main", 0, 0, CountFrame));
  EXPECT_TRUE(HasError("frame slot"));
  // Setting the state again from outside checks that Resume also comes back instead of looping.
  epu->Data().runState = kRunEvent;
  EXPECT_TRUE(epu->Resume(CountFrame));
}

TEST_F(EpuScriptTest, AnUndefinedRequestLabelRunsOnFromTheLastLabelTried) {
  // The marker scan walks every label to its return (dropping the frame it
  // set up there); after "undefined label" the code runs on from the start
  // of the last label entry tried, in a frame of its own.
  struct Case {
    const char* name;
    // Source of "~A.main". The loop appends "~A.last" to it, so the last label tried for a local
    // goto logs 3.0.
    const char* main;
    // Expected log. The local goto ends in "~A.last" with 3072; jump and call end in "~B.last"
    // with 4096, not in "~B.first". Only the call returns to "~A", which adds 1024.
    std::vector<int32_t> outs;
  };
  const Case cases[] = {
      {"local goto", "label ~A.main\n  frame\n  goto nowhere\n  call ?Test Out, 1.0\n  pop\n  ret\n", {3072}},
      {"jump", "label ~A.main\n  frame\n  call ?Test Jump\n  pop\n  call ?Test Out, 1.0\n  pop\n  ret\n", {4096}},
      {"call", "label ~A.main\n  frame\n  call ?Test Call\n  pop\n  call ?Test Out, 1.0\n  pop\n  ret\n",
       {4096, 1024}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mount({ScriptFile("~A", std::string(c.main) + OutLabel("~A.last", "3.0")),
           ScriptFile("~B", OutLabel("~B.first", "5.0") + OutLabel("~B.last", "4.0"))});
    Make();
    Record();
    onOther = [](const EpuCall& call, const std::string& member) {
      if (member == "Jump") call.epu->RequestJump("~B", "nowhere");
      if (member == "Call") call.epu->RequestCall("~B", "nowhere");
    };
    epu->LoadScriptByName("~A");
    ASSERT_TRUE(epu->Run("~A.main", 0, 0, CountFrame));
    EXPECT_EQ(outs, c.outs);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"3:undefined label 'nowhere'"}));
    EXPECT_EQ(epu->Data().runState, kRunIdle);
    EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);
    EXPECT_EQ(epu->Data().callDepth, 0u);
    // Both logs are compared as whole lists, so leftovers from one case would fail the next.
    outs.clear();
    Errors().clear();
  }
}

// Byte 39 is no command, and 0d f3 is a push of an unknown object kind. A walk reports such bytes
// and steps on, so it still finds what comes after them: "lmark 5" in the page scan and the marker
// "t" in the jump.
TEST_F(EpuScriptTest, WalksReportBadBytesAndStopAtTheImageEnd) {
  // "~A.b" has no return: the walks run into the end of the image.
  Mount({ScriptFile("~A", "label ~A.a\n  frame\n  bytes 39 0d f3\n  lmark 1\n  msg :m\n  ret\n"
                          "label ~A.b\n  frame\n  bytes 39\n  speaker &Kid\n  lmark 5\n  msg :m\n"),
         ScriptFile("~B", "label ~B.x\n  frame\n  bytes 39 0d f3\n  target t\n  ret\n")});
  Make();
  epu->LoadScriptByName("~A");
  epu->ScanPage(5, false);
  EXPECT_EQ(fakes.text.log, (std::vector<std::string>{"entry &Kid :m"}));
  EXPECT_TRUE(HasError("16:undefined opecode 39"));
  EXPECT_TRUE(HasError("19:undefined object f3"));
  Errors().clear();
  epu->RequestJump("~B", "t");
  EXPECT_TRUE(epu->Resume(CountFrame));
  // The marker search words its report differently from the page scan for the same byte 39.
  EXPECT_TRUE(HasError("16:undefined symbol or label 39"));
  EXPECT_FALSE(HasError("undefined label"));
  EXPECT_EQ(epu->Data().runState, kRunIdle);
  EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);
}

// A walk must not read or step beyond the 16-bit range of code positions, even when the last
// command there is cut off.
TEST_F(EpuScriptTest, WalksStopAtTheEndOfTheCodeWindow) {
  // A push that starts 4 bytes before 0xFFFF and would reach past it.
  std::string filler;
  // Code starts at offset 16, so 65516 filler bytes bring the next byte to 0xFFFC. They are
  // written 64 to a line: 1023 full lines and a last one of 44, which is why the inner loop takes
  // the smaller of the two.
  for (int n = 0xFFFC - 16; n > 0; n -= 64) {
    filler += "bytes";
    for (int i = 0; i < std::min(n, 64); ++i) filler += " 2d";
    filler += "\n";
  }
  Mount({ScriptFile("~A", filler + "label ~A.x\n  bytes 0d f4\n")});
  Make();
  epu->LoadScriptByName("~A");
  ASSERT_TRUE(epu->HasLocalScript());
  epu->ScanPage(1, false);
  epu->RequestJump("~A", "nowhere");
  // After an undefined label the code runs on from the last label, here the cut-off push. The
  // budget counts from the commands already run and so caps the Resume below at 100 more.
  epu->SetCommandBudget(epu->CommandsRun() + 100);
  EXPECT_TRUE(epu->Resume(CountFrame));
  EXPECT_TRUE(HasError("3:undefined label 'nowhere'"));
}

// The data range and the symbol tag both follow the script whose code is running. Before the run,
// "~A" gives 5 and 9; inside the event, "~Common" gives 7 and 8.
TEST_F(EpuScriptTest, DataRangeAndCommonTags) {
  Mount({ScriptFile("~Common", "datarange 7 8\nsymbol x\nlabel ~Common.ev\n  frame\n  call ?Test Tag\n  ret\n"),
         ScriptFile("~A", "datarange 5 9\nlabel ~A.main\n  frame\n  call ?Call ~Common.ev\n  pop\n  ret\n")});
  Make();
  epu->LoadScriptByName("~A");
  uint32_t range[2];
  epu->DatRange(range);
  EXPECT_EQ(range[0], 5u);
  EXPECT_EQ(range[1], 9u);
  EpuValue tagged{};
  uint32_t commonRange[2] = {0, 0};
  Record();
  onOther = [&](const EpuCall& c, const std::string&) {
    tagged = EpuValue::Of(kValueString, 1, 2);
    // A bare index does not say which table it belongs to. While common code runs, the tag 0x8000
    // is added to both parts: 1 becomes 0x8001 and 2 becomes 0x8002.
    c.epu->TagValue(&tagged);
    c.epu->DatRange(commonRange);
  };
  ASSERT_TRUE(epu->Run("~A.main", 0, 0, CountFrame));
  EXPECT_EQ(tagged.Symbol(), 0x8001) << "while \"~Common\" runs";
  EXPECT_EQ(tagged.Member(), 0x8002);
  EXPECT_EQ(commonRange[0], 7u);
  EXPECT_EQ(epu->CodeSelector(), 0);
}

// The skip flag is used up by the first call it suppresses, so 1.0 is missing, 2.0 is logged and
// the flag reads 0 afterwards. Run's second argument is kept as runKind.
TEST_F(EpuScriptTest, SkipCallSkipsOnlyTheNextCall) {
  Mount({ScriptFile("~A", "label ~A.main\n  frame\n  call ?Test Out, 1.0\n  pop\n  call ?Test Out, 2.0\n  pop\n"
                          "  ret\n")});
  Make();
  Record();
  epu->LoadScriptByName("~A");
  epu->SetSkipCall(1);
  ASSERT_TRUE(epu->Run("~A.main", 7, 0, CountFrame));
  EXPECT_EQ(outs, (std::vector<int32_t>{2048}));
  EXPECT_EQ(epu->Data().runKind, 7u);
  EXPECT_EQ(epu->Data().skipNextCall, 0);
}

// The type already in the destination decides whether the value may be stored. A number slot
// accepts the flag's value, 3, as 3072. A flag as destination is refused with an error and keeps
// its type.
TEST_F(EpuScriptTest, ResolveIntoNeedsANumberOrStringSlot) {
  Mount({ScriptFile("~A", "symbol $f\n")});
  Make();
  epu->LoadScriptByName("~A");
  fakes.flags.values["$f"] = 3;
  EpuValue number = EpuValue::Number(0);
  EXPECT_TRUE(epu->ResolveInto(&number, EpuValue::Of(kValueFlag, 0x4000, kSymbolNone)));
  EXPECT_EQ(number.number, 3072);
  EpuValue flag = EpuValue::Of(kValueFlag, 0x4000, kSymbolNone);
  EXPECT_FALSE(epu->ResolveInto(&flag, EpuValue::Number(5)));
  EXPECT_EQ(flag.type, kValueFlag);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"37:object error"}));
}

// These helpers take tagged ids: 0x4000 and up for the local table, 0x8000 and up for the common
// one. kSymbolNone is accepted too; it counts as empty, and adding an index to it leaves it
// unchanged instead of producing a false id.
TEST_F(EpuScriptTest, SymbolOperationsOfOtherModules) {
  Mount({ScriptFile("~Common", "symbol ?Room\n"), ScriptFile("~A", "symbol \"\"\nsymbol @room1\nsymbol @room2\n")});
  Make();
  epu->LoadScriptByName("~A");
  const SymbolId room1 = 0x4001;
  EXPECT_TRUE(SymbolEquals(*epu, room1, "@room1"));
  EXPECT_TRUE(SymbolDiffers(*epu, room1, "@room2"));
  EXPECT_TRUE(SymbolBeginsWith(*epu, room1, "@room"));
  EXPECT_FALSE(SymbolBeginsWith(*epu, room1, "@room11"));
  EXPECT_EQ(SymbolLength(*epu, room1), 6u);
  EXPECT_TRUE(SymbolIsEmpty(*epu, 0x4000));
  EXPECT_TRUE(SymbolIsEmpty(*epu, kSymbolNone));
  EXPECT_STREQ(SymbolText(*epu, 0x8000), "?Room") << "the common table";
  EXPECT_EQ(SymbolAddIndex(room1, 1), 0x4002);
  EXPECT_EQ(SymbolAddIndex(kSymbolNone, 1), kSymbolNone);
  SymbolId id = room1;
  SymbolSetNone(&id);
  EXPECT_EQ(id, kSymbolNone);
  // Code positions are offsets from CodeBase, and kCodeNone has no address, so callers get null
  // for it.
  EXPECT_EQ(CodeAddress(*epu, kCodeNone), nullptr);
  EXPECT_EQ(CodeAddress(*epu, 16), epu->CodeBase() + 16);
  EpuValue v = EpuValue::Of(kValueFlag, 2, kSymbolNone);
  // Outside common code the local tag is used, so index 2 becomes 0x4002. A part that is
  // kSymbolNone must stay as it is and not receive a tag.
  epu->TagValue(&v);
  EXPECT_EQ(v.Symbol(), 0x4002);
  EXPECT_EQ(v.Member(), kSymbolNone);
}

}  // namespace
}  // namespace qdtest
