/*
 * Turns the text of a replay script into a PadScript, line by line. ParsePadScript splits a line
 * into words, branches on the first one and fills a Step, while a LineParser made for that line
 * checks numbers, buttons, colours and conditions and words the error with the line number. Fixed
 * names are looked up in name/value tables, so a step carries the matching number. Parsing stops
 * at the first fault, and the settings "input" and "limit" have to stand before the first step.
 */
#include "pad_script.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include <SDL.h>

#include "framework/input/pad.h"

namespace qdtest {
namespace replay {
namespace {

struct Named {
  const char* name;
  int value;
};

// Buttons combines these values with OR, so each has to be a mask of its own bits. Lookups are
// case-sensitive: "up" is a button here, while "Up" is a key in kKeys.
constexpr Named kButtons[] = {
    {"A", kPadA},         {"B", kPadB},         {"X", kPadX},         {"Y", kPadY},
    {"L", kPadL},         {"R", kPadR},         {"up", kPadUp},       {"down", kPadDown},
    {"left", kPadLeft},   {"right", kPadRight}, {"start", kPadStart}, {"select", kPadSelect},
};

// SDL scan codes name a position on the keyboard, not the character a layout puts there. "Ctrl"
// means the left control key only.
constexpr Named kKeys[] = {
    {"Return", SDL_SCANCODE_RETURN}, {"Space", SDL_SCANCODE_SPACE},   {"Escape", SDL_SCANCODE_ESCAPE},
    {"C", SDL_SCANCODE_C},           {"Tab", SDL_SCANCODE_TAB},       {"Q", SDL_SCANCODE_Q},
    {"E", SDL_SCANCODE_E},           {"Z", SDL_SCANCODE_Z},           {"X", SDL_SCANCODE_X},
    {"Delete", SDL_SCANCODE_DELETE}, {"Up", SDL_SCANCODE_UP},         {"Down", SDL_SCANCODE_DOWN},
    {"Left", SDL_SCANCODE_LEFT},     {"Right", SDL_SCANCODE_RIGHT},   {"PageUp", SDL_SCANCODE_PAGEUP},
    {"1", SDL_SCANCODE_1},           {"2", SDL_SCANCODE_2},           {"3", SDL_SCANCODE_3},
    {"4", SDL_SCANCODE_4},           {"V", SDL_SCANCODE_V},           {"W", SDL_SCANCODE_W},
    {"A", SDL_SCANCODE_A},           {"S", SDL_SCANCODE_S},           {"D", SDL_SCANCODE_D},
    {"Ctrl", SDL_SCANCODE_LCTRL},
};

// Screen types of the director's screen machine.
constexpr Named kScreens[] = {
    {"none", 0},  {"logo", 1},    {"option", 2},   {"trophy", 3},   {"start", 4},    {"item", 5},
    {"map", 6},   {"file", 7},    {"flow", 8},     {"save", 10},    {"calc", 11},    {"topview", 12},
    {"escape", 13}, {"preview", 14}, {"quit", 16},
};

// Rows of the title menu.
constexpr Named kTitleRows[] = {
    {"new", 0}, {"continue", 1}, {"escape", 3}, {"preview", 4}, {"delete", 5}, {"option", 6},
};

// Entries of the in-game menu.
constexpr Named kMenuEntries[] = {
    {"toggle", 1}, {"file", 2}, {"calc", 3}, {"flow", 4}, {"save", 5}, {"map", 6}, {"read", 7},
};

// The value named `name` in `table`.
template <size_t N>
bool Find(const Named (&table)[N], const std::string& name, int* value) {
  // N is deduced from the array, so a table can grow without a count to update. `*value` stays
  // untouched when no name matches.
  for (const Named& n : table) {
    if (name == n.name) {
      *value = n.value;
      return true;
    }
  }
  return false;
}

// The words of a line: a line whose first word begins with '#' is a
// comment, and so is the rest of a line after a lone "#".
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) {
    // Only the first word is judged by its first character, so the colour in "marker 10 20
    // #ff0000" survives as a word, while "wait title # menu" yields just "wait" and "title".
    if (w == "#" || (words.empty() && w[0] == '#')) break;
    words.push_back(w);
  }
  return words;
}

// Checks the words of one script line. Its methods write the message through Fail and return
// false, so a caller can pass that false straight on. The error string is borrowed, not owned, and
// has to outlive the parser.
class LineParser {
 public:
  LineParser(int number, std::string* error) : number_(number), error_(error) {}

  bool Fail(const std::string& what) {
    *error_ = "line " + std::to_string(number_) + ": " + what;
    return false;
  }
  // Both `low` and `high` are allowed values, and `*out` is written only on success.
  bool Int(const std::string& word, int low, int high, int* out, const char* what) {
    // strtol reports overflow through errno but does not clear it on success, so an ERANGE left
    // from earlier would reject a good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 10);
    // `*end` has to be the terminator, so "12x" is refused instead of being read as 12. An empty
    // word passes that test and needs its own.
    if (word.empty() || *end != '\0' || errno == ERANGE || v < low || v > high)
      return Fail(std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
                  std::to_string(high) + ", not \"" + word + "\"");
    *out = static_cast<int>(v);
    return true;
  }
  // "L+A" is cut at the plus into "L" and "A", and their masks are joined. An empty name matches
  // no entry, so "A+", "+A" and "A++B" fail; naming a button twice changes nothing.
  bool Buttons(const std::string& word, std::uint32_t* out) {
    *out = 0;
    std::string rest = word;
    while (true) {
      const size_t plus = rest.find('+');
      // With no plus left, `plus` is npos and substr takes the whole rest.
      const std::string name = rest.substr(0, plus);
      bool found = false;
      for (const Named& b : kButtons) {
        if (name == b.name) {
          *out |= static_cast<std::uint32_t>(b.value);
          found = true;
        }
      }
      if (!found) return Fail("unknown button \"" + name + "\" (A B X Y L R up down left right start select)");
      if (plus == std::string::npos) return true;
      rest = rest.substr(plus + 1);
    }
  }
  bool Colour(const std::string& word, std::uint8_t rgb[3]) {
    // The length test comes first, so the three pairs cut out below are always two characters
    // long.
    if (word.size() != 7 || word[0] != '#') return Fail("a colour is written #rrggbb, not \"" + word + "\"");
    for (int i = 0; i < 3; ++i) {
      // The pairs start at 1, 3 and 5: "#ff8000" gives 255, 128 and 0.
      const std::string pair = word.substr(1 + 2 * i, 2);
      char* end = nullptr;
      const long v = std::strtol(pair.c_str(), &end, 16);
      // strtol would take a sign, as in "+f", so the first character has to be a hex digit itself;
      // the `*end` test catches a bad second one, as in "f-".
      if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(pair[0])))
        return Fail("a colour is written #rrggbb, not \"" + word + "\"");
      rgb[i] = static_cast<std::uint8_t>(v);
    }
    return true;
  }
  // The condition at words[1..]; `used` is how many words it took.
  bool ConditionAt(const std::vector<std::string>& w, Step* s, size_t* used) {
    // `w` holds at least the verb here, because the caller skips lines without words.
    if (w.size() < 2) return Fail("\"" + w[0] + "\" needs a condition");
    const std::string& c = w[1];
    *used = 2;
    // Takes the third word as the condition's argument and moves `*used` past it, so the caller
    // looks for options behind it.
    auto argument = [&](const char* what) -> bool {
      if (w.size() < 3) return Fail("the condition \"" + c + "\" needs " + what);
      s->name = w[2];
      *used = 3;
      return true;
    };
    // Conditions without an argument run on to the final return with `*used` still 2.
    if (c == "keywait") s->condition = Condition::kKeyWait;
    else if (c == "talkwait") s->condition = Condition::kTalkWait;
    else if (c == "choice") s->condition = Condition::kChoice;
    else if (c == "timeline") s->condition = Condition::kTimeline;
    else if (c == "staffroll") s->condition = Condition::kStaffRoll;
    else if (c == "search") s->condition = Condition::kSearch;
    else if (c == "backlog") s->condition = Condition::kBacklog;
    else if (c == "title") s->condition = Condition::kTitle;
    else if (c == "screen") {
      s->condition = Condition::kScreen;
      if (!argument("a screen name")) return false;
      // A word that is not in the table has to be a number from 0 to 31, which also reaches screen
      // types without a name here, such as 9.
      for (const Named& n : kScreens) {
        if (s->name == n.name) {
          s->number = n.value;
          return true;
        }
      }
      return Int(s->name, 0, 31, &s->number, "a screen");
    } else if (c == "view") {
      s->condition = Condition::kView;
      if (!argument("a view name")) return false;
      if (s->name[0] != '@') return Fail("a view name begins with '@', not \"" + s->name + "\"");
    } else if (c == "flag") {
      s->condition = Condition::kFlag;
      if (!argument("a flag name and a value")) return false;
      if (s->name[0] != '$') return Fail("a flag name begins with '$', not \"" + s->name + "\"");
      if (w.size() < 4) return Fail("the condition \"flag\" needs a value");
      *used = 4;
      return Int(w[3], INT_MIN, INT_MAX, &s->number, "a flag value");
    } else if (c == "menu") {
      s->condition = Condition::kMenu;
      if (!argument("an entry")) return false;
      if (Find(kMenuEntries, s->name, &s->number)) return true;
      return Fail("a menu entry must be toggle, file, calc, flow, save, map or read, not \"" + s->name + "\"");
    } else if (c == "row") {
      s->condition = Condition::kTitleRow;
      if (!argument("a row")) return false;
      if (Find(kTitleRows, s->name, &s->number)) return true;
      return Fail("a title row must be new, continue, escape, preview, delete or option, not \"" + s->name + "\"");
    } else if (c == "message") {
      s->condition = Condition::kMessage;
      return argument("a message key");
    } else if (c == "place") {
      s->condition = Condition::kPlace;
      // The place text runs to "within", "row" or the end of the line.
      size_t i = 2;
      std::string text;
      // "wait place Old Mill within 300" joins words 2 and 3 to "Old Mill" and leaves `*used` at
      // 4, the index of "within". The words are joined by one space however many the script has.
      for (; i < w.size() && w[i] != "within" && w[i] != "row"; ++i) text += (text.empty() ? "" : " ") + w[i];
      if (text.empty()) return Fail("the condition \"place\" needs the place's text");
      s->name = text;
      *used = i;
    } else {
      return Fail("unknown condition \"" + c + "\"");
    }
    return true;
  }

 private:
  int number_;
  std::string* error_;
};

}  // namespace

// On failure `*out` keeps the settings and steps read so far, so it is complete only after true.
// `*error` is not touched on success.
bool ParsePadScript(const std::string& text, PadScript* out, std::string* error) {
  *out = PadScript{};
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    // Counted before blank and comment lines are skipped, so the number matches the line in the
    // file.
    ++number;
    // getline splits at the newline only; a carriage return left by a CRLF file would end up in
    // s.text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    LineParser p(number, error);
    Step s;
    s.line = number;
    // `w` is not empty, so the line has a character to find and the position cannot be npos.
    s.text = line.substr(line.find_first_not_of(" \t"));
    const std::string& verb = w[0];
    // `n` counts the verb too, and the message takes it off again: count(3) asks for two
    // arguments.
    auto count = [&](size_t n) {
      return w.size() == n ? true : p.Fail("\"" + verb + "\" takes " + std::to_string(n - 1) + " argument(s)");
    };
    if (verb == "input") {
      if (out->keysOnly) return p.Fail("a second \"input\"");
      // keysOnly is consulted while later "press" and "hold" lines are parsed, so it has to be
      // settled before any step.
      if (!out->steps.empty()) return p.Fail("\"input\" comes before the first step");
      if (!count(2)) return false;
      if (w[1] != "keys") return p.Fail("the input must be \"keys\", not \"" + w[1] + "\"");
      out->keysOnly = true;
      continue;
    } else if (verb == "limit") {
      // 0 means that no limit was given yet; the range below starts at 1, so a given limit can't
      // look unset.
      if (out->frameLimit != 0) return p.Fail("a second \"limit\"");
      if (!out->steps.empty()) return p.Fail("\"limit\" comes before the first step");
      if (!count(2) || !p.Int(w[1], 1, 10000000, &out->frameLimit, "the frame limit")) return false;
      continue;
    } else if (verb == "wait" || verb == "read") {
      s.kind = verb == "wait" ? StepKind::kWait : StepKind::kRead;
      size_t i = 0;
      if (!p.ConditionAt(w, &s, &i)) return false;
      // Options are pairs of a word and a number, in any order. A repeated one overwrites the
      // earlier value.
      while (i < w.size()) {
        const std::string& option = w[i];
        if (i + 1 >= w.size()) return p.Fail("\"" + option + "\" needs a number");
        if (option == "within") {
          if (!p.Int(w[i + 1], 1, 10000000, &s.within, "\"within\"")) return false;
        } else if (option == "row" && s.kind == StepKind::kRead) {
          if (!p.Int(w[i + 1], 0, 11, &s.row, "the choice row")) return false;
        } else {
          return p.Fail("unexpected \"" + option + "\" after the condition");
        }
        i += 2;
      }
    } else if ((verb == "press" || verb == "hold") && out->keysOnly) {
      // This test has to stay ahead of the "press" and "hold" branches below, which would
      // otherwise accept the step.
      return p.Fail("\"" + verb + "\" uses the pad, and this run has keys and the mouse only");
    } else if (verb == "key") {
      s.kind = StepKind::kKey;
      s.frames = 1;
      // Two words keep the single frame set above. Any other length has to be three.
      if (w.size() != 2 && !count(3)) return false;
      if (!Find(kKeys, w[1], &s.key)) return p.Fail("unknown key \"" + w[1] + "\"");
      if (w.size() == 3 && !p.Int(w[2], 1, 100000, &s.frames, "the frame count")) return false;
    } else if (verb == "tap") {
      // Pressed and released before one frame runs.
      s.kind = StepKind::kTap;
      if (!count(2)) return false;
      if (!Find(kKeys, w[1], &s.key)) return p.Fail("unknown key \"" + w[1] + "\"");
    } else if (verb == "wheel") {
      s.kind = StepKind::kWheel;
      if (!count(2) || !p.Int(w[1], -20, 20, &s.notches, "the wheel's notches")) return false;
      if (s.notches == 0) return p.Fail("the wheel turns by at least one notch");
    } else if (verb == "press") {
      s.kind = StepKind::kPress;
      if (!count(2) || !p.Buttons(w[1], &s.buttons)) return false;
    } else if (verb == "hold") {
      s.kind = StepKind::kHold;
      if (!count(3) || !p.Buttons(w[1], &s.buttons) || !p.Int(w[2], 1, 100000, &s.frames, "the frame count"))
        return false;
    } else if (verb == "idle") {
      s.kind = StepKind::kIdle;
      if (!count(2) || !p.Int(w[1], 1, 100000, &s.frames, "the frame count")) return false;
    } else if (verb == "click" || verb == "marker") {
      s.kind = verb == "click" ? StepKind::kClick : StepKind::kMarker;
      const bool marker = s.kind == StepKind::kMarker;
      // Replaces the default of 600: without "within" only one frame is looked at.
      s.within = 1;
      // The long form is six words, as in "marker 10 20 #ff0000 within 30". Every other marker
      // line needs exactly four words and a click three.
      if (marker && w.size() == 6 && w[4] == "within") {
        if (!p.Int(w[5], 1, 10000000, &s.within, "\"within\"")) return false;
      } else if (!count(marker ? 4 : 3)) {
        return false;
      }
      // The point has to lie on a screen of 960 by 544, counted from 0.
      if (!p.Int(w[1], 0, 959, &s.x, "x") || !p.Int(w[2], 0, 543, &s.y, "y")) return false;
      if (marker && !p.Colour(w[3], s.rgb)) return false;
    } else if (verb == "chara") {
      s.kind = StepKind::kChara;
      s.within = 1;
      if (w.size() == 4 && w[2] == "within") {
        if (!p.Int(w[3], 1, 10000000, &s.within, "\"within\"")) return false;
      } else if (!count(2)) {
        return false;
      }
      s.name = w[1];
      if (s.name[0] != '&') return p.Fail("a character's key begins with '&', not \"" + s.name + "\"");
    } else if (verb == "save") {
      s.kind = StepKind::kSave;
      if (!count(2)) return false;
      s.name = w[1];
      if (s.name.find('/') != std::string::npos) return p.Fail("a save file is named without a folder");
    } else {
      return p.Fail("unknown step \"" + verb + "\"");
    }
    // Only steps get here; the two settings leave the loop body early with continue.
    out->steps.push_back(s);
  }
  // Known only once the whole text is read, so this message has no line number.
  if (out->frameLimit == 0) {
    *error = "the script has no \"limit\"";
    return false;
  }
  return true;
}

}  // namespace replay
}  // namespace qdtest
