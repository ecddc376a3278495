/*
 * Plays a parsed script against a running game and reports the first step that fails, with a
 * picture and the end of the log. Player takes the steps in order: input steps queue their input
 * in the harness and Drain runs frames until it is used up, while checks look at the game's
 * globals, its log or captured frames. The frame limit covers the whole run, and the log position
 * kept between steps decides which messages still count. LoadPadScript reads and parses a script
 * file beforehand, and WholeSaveFile checks a save file on disk.
 */
#include "replay_runner.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "game/game/director.h"
#include "game/game/flag.h"
#include "game/game/meta.h"
#include "game/game/modules.h"
#include "game/game/room_set.h"
#include "game/game/search.h"
#include "game/guide/guide.h"
#include "game/novel/history_view.h"
#include "game/screen/start_screen.h"
#include "game/save/save_cursor.h"
#include "game/save/save_image.h"
#include "game/save/save_slots.h"
#include "dorvane/flash.h"
#include "support/qd1game/novel_reading.h"
#include "support/qd1game/seen_on_screen.h"
#include "support/qd1game/title_steps.h"
#include "support/video/gl_readback.h"

namespace qdtest {
namespace replay {
namespace {

// The text box that waits for a key where a player can see it.
CText* WaitingBox() {
  // The novel box goes first: while it waits, a talk window waiting as well is not reported.
  if (NovelKeyWait()) return NovelBox();
  if (TalkKeyWait()) return TalkBox();
  return nullptr;
}

// Tests a condition once, without running a frame. The game's objects come and go, so the pointers
// read here are tested for null before use.
bool Holds(GameHarness& game, const Step& s, size_t logFrom) {
  switch (s.condition) {
    case Condition::kScreen:
      return ScreenType() == s.number;
    case Condition::kTitle:
      return OnTitle();
    case Condition::kKeyWait:
      return WaitingBox() != nullptr;
    case Condition::kTalkWait:
      // The null test matters: without it, no waiting box and no talk window would compare equal.
      return WaitingBox() != nullptr && WaitingBox() == TalkBox();
    case Condition::kChoice:
      return ChoiceShown();
    case Condition::kTimeline:
      return g_pFlash != nullptr;
    case Condition::kStaffRoll:
      return g_pEnding != nullptr;
    case Condition::kSearch:
      // An open screen rules the condition out even if the search object is at its frame resume
      // point.
      return g_pSearch && g_pSearch->resumePoint == kResumeFrame && CurrentScreen() == nullptr;
    case Condition::kView:
      return g_pRoomSet1 && s.name == RoomSymbolName(g_pRoomSet1->GetView());
    case Condition::kFlag:
      return g_pFlag && g_pFlag->Get(s.name.c_str(), 0) == s.number;
    case Condition::kPlace: {
      if (!g_pMeta) return false;
      char place[128] = {};
      g_pMeta->GetPlaceName(place, sizeof place);
      return s.name == place;
    }
    case Condition::kMenu: {
      auto* guide = static_cast<CGuide*>(g_pGuide);
      // `slide` has to be 0 as well, so a menu that is open but still moving does not count yet.
      return guide && guide->Data().menuOpen == 1 && guide->Data().slide == 0 && guide->Data().menuCursor == s.number;
    }
    case Condition::kTitleRow: {
      // The cast gives null for any other screen, or for none, and the condition is then simply
      // false.
      const auto* title = dynamic_cast<const CStartScreen*>(CurrentScreen());
      return title && title->CursorId() == s.number;
    }
    case Condition::kBacklog:
      return g_pHistoryView != nullptr;
    case Condition::kMessage:
      // The tab before and the newline after make the key match whole: waiting for "SAVE" is not
      // met by a logged "SAVE_OK". The search starts at `logFrom`, so older messages are passed
      // over.
      return game.LogText().find("\tSystem message " + s.name + "\n", logFrom) != std::string::npos;
  }
  return false;
}

// The last `lines` lines of the run's log.
std::string LogTail(GameHarness& game, int lines) {
  const std::string log = game.LogText();
  size_t from = log.size();
  // One search more than `lines`, because the first finds the newline that ends the last line. For
  // "a\nb\nc\nd\n" and 2 lines it stops at 7, 5 and 3, and the text from 4 on is "c\nd\n".
  for (int i = 0; i <= lines && from > 0; ++i) from = log.rfind('\n', from - 1);
  return from == std::string::npos || from == 0 ? log : log.substr(from + 1);
}

// The picture as the PNG writer takes it (rows top to bottom, ARGB).
Picture ToPicture(const FramePicture& frame) {
  Picture p;
  p.width = frame.width;
  p.height = frame.height;
  p.argb.resize(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* c = frame.At(x, y);
      // Alpha is set to opaque: the bytes 0x12, 0x34, 0x56 become 0xFF123456.
      p.argb[static_cast<size_t>(y) * p.width + x] =
          (0xFFu << 24) | (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
    }
  }
  return p;
}

// The pictures are DXT1: colours keep about 5 and 6 bits.
bool SameColour(const std::uint8_t* seen, const std::uint8_t* wanted) {
  for (int i = 0; i < 3; ++i) {
    // Each channel may be off by up to 16: 239 passes for a wanted 255, 238 does not.
    if (std::abs(seen[i] - wanted[i]) > 16) return false;
  }
  return true;
}

// Frames a key wait has to show its line and caret (one second).
constexpr int kKeyWaitGrace = 60;

// Carries one script through one game. It keeps references to both, so they have to outlive it.
// Its step methods return false once a failure has been reported, and Play then stops.
class Player {
 public:
  Player(GameHarness& game, const PadScript& script, std::string name, std::string folder)
      : game_(game), script_(script), name_(std::move(name)), folder_(std::move(folder)) {}

  bool Play() {
    // The harness may have run frames before this script, so the limit is counted from here.
    start_ = game_.FrameCount();
    for (const Step& s : script_.steps) {
      if (!RunStep(s)) return false;
    }
    return true;
  }

 private:
  // With a limit of 40000, a start at frame 120 and the game now at 620, 39500 frames are left.
  int FramesLeft() const { return script_.frameLimit - (game_.FrameCount() - start_); }

  // A failure naming the step, with the frame shown now written as a PNG.
  bool Fail(const Step& s, const std::string& what, const FramePicture* shown = nullptr) {
    std::string png = "(no frame: the program has ended)";
    FramePicture last;
    // A caller that judged a certain frame passes it in, so the PNG shows what was judged.
    // Otherwise a new one is captured, which needs a running game; if there is none, the width
    // stays 0 and no file is written.
    if (!shown && game_.Running()) last = game_.CaptureFrame();
    if (!shown) shown = &last;
    if (shown->width > 0) {
      png = folder_ + "/" + name_ + "-line" + std::to_string(s.line) + ".png";
      if (!WritePng(ToPicture(*shown), png)) png += " (not written)";
    }
    ADD_FAILURE() << name_ << " line " << s.line << " \"" << s.text << "\": " << what << " (frame "
                  << game_.FrameCount() << "); last frame: " << png << "\nthe log's last lines:\n" << LogTail(game_, 8);
    return false;
  }

  // Runs the queued input out.
  bool Drain(const Step& s) {
    // An empty queue returns at once without running a frame.
    while (!game_.ScriptDone()) {
      if (FramesLeft() <= 0) return Fail(s, "the run's frame limit of " + std::to_string(script_.frameLimit) + " passed");
      if (!game_.Frame()) return Fail(s, "the program ended");
    }
    return true;
  }

  bool Wait(const Step& s) {
    // Reached moves logMark_, so the start of the search is fixed here for the whole step.
    const size_t logFrom = logMark_;
    const bool keyWait = s.condition == Condition::kKeyWait || s.condition == Condition::kTalkWait;
    for (int i = 0;; ++i) {
      // Tested before any frame runs and before any answer is sent, so "read choice" stops at the
      // menu and leaves it unanswered. A key wait must also show its text to count as reached.
      if (Holds(game_, s, logFrom)) return (!keyWait || KeyWaitSeen(s)) && Reached();
      // With "within 1" the condition is tested, one frame runs, and it is tested once more before
      // this fails.
      if (i >= s.within) return Fail(s, "not within " + std::to_string(s.within) + " frames");
      if (FramesLeft() <= 0) return Fail(s, "the run's frame limit of " + std::to_string(script_.frameLimit) + " passed");
      // A new answer waits until the last one has been played out; otherwise every pass would
      // queue another key.
      if (s.kind == StepKind::kRead && game_.ScriptDone()) {
        if (ChoiceShown()) {
          game_.Idle(10);
          // With row 2 and the cursor on 0, Down is sent in one pass after another until the
          // cursor has arrived, and only then the confirming key. The ten idle frames are queued
          // ahead of each key.
          const bool there = static_cast<CQuestion*>(g_pQuestion)->CurrentRow() >= s.row;
          if (script_.keysOnly) game_.TapKey(there ? SDL_SCANCODE_RETURN : SDL_SCANCODE_DOWN);
          else game_.Tap(there ? kPadA : kPadDown);
        } else if (WaitingBox()) {
          // A player reads the line before the key: it must be there to read.
          if (!KeyWaitSeen(s)) return false;
          // The box may have gone on while its text was being checked, and a key sent now would
          // hit whatever came next.
          if (!WaitingBox()) continue;  // it went on by itself (auto or skip reading)
          if (script_.keysOnly) game_.TapKey(SDL_SCANCODE_RETURN);
          else game_.Tap(kPadA);
        }
      }
      if (!game_.Frame()) {
        // The last frame may have brought the condition about, so it is tested once more before
        // the end of the program counts as a failure.
        if (Holds(game_, s, logFrom)) return Reached();
        return Fail(s, "the program ended first");
      }
    }
  }

  // At a key wait of the novel box or the talk window: within a second the
  // frames show the box's letters and its caret (a fade may still cover
  // them for some frames).  A wait that ends by itself meanwhile (auto or
  // skip reading) has nothing left to show.
  bool KeyWaitSeen(const Step& s) {
    FramePicture shown;
    TextOnScreen seen;
    bool novel = true;
    for (int i = 0; i < kKeyWaitGrace; ++i) {
      shown = game_.CaptureFrame();
      // Looked up anew for each capture, since the wait can end or pass to the other box in
      // between.
      CText* box = WaitingBox();
      if (!box) return true;
      novel = box == NovelBox();
      seen = ReadTextOnScreen(shown, *box);
      if (seen.Seen()) return true;
    }
    return Fail(s,
                std::string("the ") + (novel ? "novel box" : "talk window") + " waits for a key after line " +
                    std::to_string(NovelLastLine()) + " but its text is not on screen: " + seen.Describe(),
                &shown);
  }

  // The character's picture in each next frame until most of it shows (at
  // most `within` frames).
  bool Chara(const Step& s) {
    FramePicture shown;
    CharaOnScreen seen;
    // The parser allows no `within` below 1, so at least one frame is captured and `seen`
    // describes a real one.
    for (int i = 0; i < s.within; ++i) {
      if (FramesLeft() <= 0) return Fail(s, "the run's frame limit of " + std::to_string(script_.frameLimit) + " passed");
      shown = game_.CaptureFrame();
      seen = ReadCharaOnScreen(shown, s.name.c_str());
      if (seen.Seen()) return true;
    }
    return Fail(s, s.name + ": " + seen.Describe(), &shown);
  }

  // A wait reached its condition: later messages count from here.
  bool Reached() {
    // A message that met this wait lies before the new mark and cannot meet a later one.
    logMark_ = game_.LogText().size();
    return true;
  }

  // The pixel of each next frame until it shows the colour (at most
  // `within` frames).
  bool Marker(const Step& s) {
    FramePicture shown;
    const std::uint8_t* c = nullptr;
    for (int i = 0; i < s.within; ++i) {
      if (FramesLeft() <= 0) return Fail(s, "the run's frame limit of " + std::to_string(script_.frameLimit) + " passed");
      shown = game_.CaptureFrame();
      // Keeps the read below inside the picture, and also catches an empty one.
      if (shown.width <= s.x || shown.height <= s.y) return Fail(s, "no frame to read", &shown);
      c = shown.At(s.x, s.y);
      if (SameColour(c, s.rgb)) return true;
    }
    // `c` was set by the loop, which runs at least once because `within` is 1 or more. The text
    // takes 8 bytes with its terminator.
    char seen[16];
    std::snprintf(seen, sizeof seen, "#%02x%02x%02x", c[0], c[1], c[2]);
    return Fail(s, std::string("the pixel is ") + seen, &shown);
  }

  bool RunStep(const Step& s) {
    switch (s.kind) {
      case StepKind::kWait:
      case StepKind::kRead:
        // A "read" step can end with its last answer still queued. Those frames run out here and
        // are not counted against `within`.
        if (!Drain(s)) return false;
        return Wait(s);
      case StepKind::kPress:
        game_.Tap(s.buttons);
        return Drain(s);
      case StepKind::kHold:
        game_.Hold(s.buttons, s.frames);
        return Drain(s);
      case StepKind::kIdle:
        game_.Idle(s.frames);
        return Drain(s);
      case StepKind::kClick:
        game_.Click(s.x, s.y);
        return Drain(s);
      case StepKind::kKey:
        game_.TapKey(static_cast<SDL_Scancode>(s.key), s.frames);
        return Drain(s);
      case StepKind::kTap:
        game_.TapKeyWithinFrame(static_cast<SDL_Scancode>(s.key));
        return Drain(s);
      case StepKind::kWheel:
        game_.Wheel(s.notches);
        return Drain(s);
      case StepKind::kMarker:
        return Drain(s) && Marker(s);
      case StepKind::kChara:
        return Drain(s) && Chara(s);
      // No frame runs here: the file has to be complete already, so an earlier step must have
      // waited for the save to finish.
      case StepKind::kSave: {
        const ::testing::AssertionResult whole = WholeSaveFile(game_.SavePath(s.name));
        return whole ? true : Fail(s, whole.message());
      }
    }
    return Fail(s, "unknown step");
  }

  GameHarness& game_;
  const PadScript& script_;
  std::string name_, folder_;
  int start_ = 0;
  size_t logMark_ = 0;  // "message" conditions look at the log from here
};

}  // namespace

::testing::AssertionResult LoadPadScript(const std::string& path, PadScript* out) {
  // Binary mode leaves line ends as they are; the parser strips a carriage return itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) return ::testing::AssertionFailure() << "cannot read the pad script " << path;
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  if (!ParsePadScript(text.str(), out, &error)) return ::testing::AssertionFailure() << path << ": " << error;
  return ::testing::AssertionSuccess();
}

// `name` marks the failure messages and begins the names of the PNG files, which go to
// `stallFolder`. The result is true only if every step passed.
bool PlayPadScript(GameHarness& game, const PadScript& script, const std::string& name,
                   const std::string& stallFolder) {
  return Player(game, script, name, stallFolder).Play();
}

::testing::AssertionResult WholeSaveFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return ::testing::AssertionFailure() << "no save file " << path;
  std::stringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();
  // The size comes first, because SaveImageCrc gets a pointer without a length and relies on a
  // full image behind it.
  if (bytes.size() != kSaveImageBytes)
    return ::testing::AssertionFailure() << path << " holds " << bytes.size() << " bytes, not " << kSaveImageBytes;
  SaveImageHeader h;
  // Copied out rather than cast, since the string's bytes need not be aligned for the header.
  std::memcpy(&h, bytes.data(), sizeof h);
  if (std::memcmp(h.magic, kSaveMagic, sizeof h.magic) != 0)
    return ::testing::AssertionFailure() << path << " lacks the save magic";
  if (h.crc != SaveImageCrc(reinterpret_cast<const std::uint8_t*>(bytes.data())))
    return ::testing::AssertionFailure() << path << " has a wrong CRC";
  return ::testing::AssertionSuccess();
}

}  // namespace replay
}  // namespace qdtest

