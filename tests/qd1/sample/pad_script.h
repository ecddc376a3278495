// Pad scripts of the sample game's replay tests: a text file of steps, one a
// line, that play the game the way a player would and check what it shows.
// Steps wait for conditions (never for frame numbers), so how long a voice
// lasts on the null sound device cannot change where a step lands.
//
//   limit 40000                  frame limit of the whole run (once, first)
//   wait <condition> [within N]  frames until the condition holds (600)
//   read <condition> [within N] [row R]
//                                the same, answering every text key wait with
//                                A and every choice menu with its row R (0)
//   press <buttons>              held one frame, then released one frame
//   hold <buttons> <frames>      held for that many frames
//   idle <frames>                no input
//   click <x> <y>                left click at a game-screen point
//   key <name> [frames]          a keyboard key held one frame (or that
//                                many), then released one frame
//   tap <name>                   a keyboard key pressed and released
//                                before one frame runs, then one idle frame
//   wheel <notches>              the mouse wheel turned (up > 0)
//   input keys                   (once, first) the run uses the keyboard
//                                and the mouse only: "press" and "hold"
//                                are refused, and "read" answers with
//                                Return and Down
//   marker <x> <y> #rrggbb [within N]
//                                the pixel there shows that colour in the
//                                next frame (or one of the next N)
//   chara <&key> [within N]      the character stands on screen and most of
//                                its picture shows in the next frame (or
//                                one of the next N)
//   save <file>                  a whole save file (magic, CRC) exists now
//
// Buttons: A B X Y L R up down left right start select, joined by '+'.
// Keys: Return Space Escape C Tab Q E Z X Delete Up Down Left Right PageUp
// 1 2 3 4 V W A S D Ctrl.
// Conditions: "screen <name>" (none logo option start item map file flow
// save calc topview escape preview quit, or a number), "title" (the title
// menu runs), "keywait" (the novel view or the talk window, shown, waits
// for a key), "talkwait" (the talk window, shown, waits for a key),
// "choice", "timeline", "staffroll", "search" (the room waits for a
// click), "backlog" (the backlog is open),
// "row <name>" (the title's cursor is on that row: new continue escape
// preview delete option), "view <@name>", "flag <$name> <value>", "place <text>" (the
// place name), "menu <entry>" (the in-game menu slid in with its cursor on
// the entry: toggle file calc flow save map read), "message <KEY>" (a
// system message shown since the last wait or read step ended, so one
// shown while keys were pressed counts).
// Every key wait of a text box that a step reaches ("wait keywait", "wait
// talkwait", and each one "read" answers) is also checked on screen: the
// frame shows the box's letters where the box drew them and its caret, so a
// line hidden under a picture fails the step.
// A line that begins with '#' is a comment, and so is what follows a lone
// "#" on a line.  A parse error names the line and what is wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qdtest {
namespace replay {

enum class StepKind { kWait, kRead, kPress, kHold, kIdle, kClick, kMarker, kSave, kKey, kWheel, kTap, kChara };
enum class Condition {
  kScreen, kTitle, kKeyWait, kTalkWait, kChoice, kTimeline, kStaffRoll, kSearch, kView, kFlag, kPlace, kMenu, kMessage,
  kBacklog, kTitleRow
};

struct Step {
  int line = 0;           // line number in the script, from 1
  std::string text;       // the line as written, for failure messages
  StepKind kind = StepKind::kIdle;
  // kWait / kRead
  Condition condition = Condition::kKeyWait;
  int number = 0;         // screen type, flag value, menu entry
  std::string name;       // view, flag, place text, message key; save file; character
  int within = 600;
  int row = 0;            // kRead: the choice row taken
  // kPress / kHold / kIdle / kKey
  std::uint32_t buttons = 0;
  int frames = 0;
  int key = 0;            // kKey, kTap: the SDL scan code
  int notches = 0;        // kWheel
  // kClick / kMarker
  int x = 0, y = 0;
  std::uint8_t rgb[3] = {0, 0, 0};
};

struct PadScript {
  int frameLimit = 0;
  bool keysOnly = false;  // "input keys"
  std::vector<Step> steps;
};

// Parses `text`; false with `error` set ("line N: ...") on the first fault.
bool ParsePadScript(const std::string& text, PadScript* out, std::string* error);

}  // namespace replay
}  // namespace qdtest
