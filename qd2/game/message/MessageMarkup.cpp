// Construction, "clear", fonts and the markup parser of both dialects.
#include <luabind/luabind.hpp>

#include "CGraphics.h"
#include "CKinsokuRule.h"
#include "CMessage.h"
#include "CScript.h"
#include "CUnicodeString.h"
#include "ScriptCall.h"

namespace {

// Turns marked-up text into a flat list of commands, each a copy of current with its own type,
// character and font. The constructor fills the font slots and spacing values from script globals,
// Talk parses a text and starts its clock, and Clear empties the list. ParseMarkup adds to that
// list rather than replacing it, then hands the index of its first new command to the layout of
// the active dialect. Tags find their font by slot number, so the key order here matters: three
// sizes per style, plain before bold before italic.
const char* const kFontKeys[CMessage::kFontSlots] = {"SMALL",       "NORMAL", "BIG",       "BOLDSMALL", "BOLD",
                                                     "BOLDBIG",     "ITALICSMALL", "ITALIC", "ITALICBIG"};

// FONT[key]: nil leaves the slot null; anything but a font is a failed
// conversion.
bool ReadFontSlot(const luabind::object& table, const char* key, irr_ptr<CGUITTFont>& slot) {
  luabind::object value = table[key];
  if (luabind::type(value) == LUA_TNIL) return true;
  boost::optional<CGUITTFont*> font = luabind::object_cast_nothrow<CGUITTFont*>(value);
  // An empty optional means the value has another type. The constructor stops at the first such
  // slot, so the later ones stay null.
  if (!font) {
    ScriptConversionFailed(std::string("FONT.") + key + " is not a font");
    return false;
  }
  slot = irr_ptr<CGUITTFont>::share(*font);
  return true;
}

// A boolean or number global; anything else is a failed conversion.
template <class T>
bool ReadGlobalValue(const char* name, T& out, int luaType, const char* expected) {
  luabind::object value;
  if (!CScript::GetGlobal(name, value)) return false;
  if (luabind::type(value) != luaType) {
    ScriptGlobalConversionFailed(name, expected);
    return false;
  }
  out = luabind::object_cast<T>(value);
  return true;
}

// Digits, spaces and '>' are outside the set, so each of them ends a tag name.
bool IsTagUnit(std::uint16_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '=' || c == ':';
}

}  // namespace

CMessage::CMessage() {
  name = "text";
  if (lua_State* L = CScript::State()) {
    luabind::object table = CScript::Global(L, "FONT");
    if (luabind::type(table) != LUA_TTABLE) {
      ScriptGlobalConversionFailed("FONT", "a table");
    } else {
      for (int i = 0; i < kFontSlots; ++i)
        if (!ReadFontSlot(table, kFontKeys[i], fonts[i])) break;
    }
  }
  // Size 1 of style 0 is slot 0 * 3 + 1 = 1, the NORMAL key.
  sizeIndex = 1;
  styleIndex = 0;
  // Has to follow the font loading, because Clear copies the normal slot into current.font.
  Clear();
  plainText = 1;
  replaying = 0;
  replayStopAtWait = 0;
  scale = 1.0f;
  dot_by_dot = 1;
  current.font = fonts[kNormalSlot];
  voiceCut = 0;
  confirmWasHeld = 0;
  maxLines = 0;
  scrolledLines = 0;
  if (CScript::State()) {
    double spacing = 0.0, tab = 0.0, diff = 0.0;
    // The chain stops at the first global that fails. The three numbers are stored only when all
    // four reads succeed, while enableTextSync is written by its own read.
    if (ReadGlobalValue("ENABLE_TEXT_SYNC", enableTextSync, LUA_TBOOLEAN, "a boolean") &&
        ReadGlobalValue("TEXT_END_TIME_DIFF", diff, LUA_TNUMBER, "a number") &&
        ReadGlobalValue("MESSAGE_LINE_SPACING", spacing, LUA_TNUMBER, "a number") &&
        ReadGlobalValue("TAB_WIDTH", tab, LUA_TNUMBER, "a number")) {
      textEndTimeDiff = static_cast<std::int32_t>(diff);
      lineSpacing = static_cast<float>(spacing);
      tabWidth = static_cast<float>(tab);
    }
    CKinsokuRule::Global().Read();
  }
}

CMessage::~CMessage() = default;

void CMessage::Clear() {
  commands.clear();
  scrolledLines = 0;
  cursor = 0;
  meshedCount = 0;
  hiddenCount = 0;
  penX = penY = 0.0f;
  dirty = 1;
  syncSegments.clear();
  textSize = irr::core::dimension2df(0.0f, 0.0f);
  batches.clear();
  current.font = fonts[kNormalSlot];
}

void CMessage::SetFont(CGUITTFont* font) {
  fonts[kNormalSlot] = irr_ptr<CGUITTFont>::share(font);
  dirty = 1;
}

void CMessage::Talk(const std::string& text) {
  ParseMarkup(text);
  talking = 1;
  plainText = 0;
  // Time pacing compares the time since this moment with paceCount, so the two restart together.
  talkStart = g_Timer ? g_Timer->getTime() : 0;
  paceCount = 0;
}

void CMessage::ParseMarkup(const std::string& text) {
  const bool japanese = CKinsokuRule::Global().Japanese();
  source = text;
  // The previous end command goes; the new text's layout appends one.  A
  // position past it moves back with it (one that has not passed it stays).
  for (std::size_t i = commands.size(); i-- > 0;) {
    // Walking backwards keeps the indexes still to be visited valid after an erase. If the end was
    // the last command, at 5, a cursor of 6 becomes 5, the index of the first new command.
    if (commands[i].type != EMCT_END) continue;
    commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(i));
    if (cursor > i) --cursor;
    if (meshedCount > i) --meshedCount;
    if (hiddenCount > i) --hiddenCount;
  }
  CUnicodeString wide;
  wide.appendUTF8(text);
  if (!japanese) {
    sizeIndex = 1;
    styleIndex = 0;
  }
  std::vector<SMessageCommand> stack;
  const std::uint32_t first = static_cast<std::uint32_t>(commands.size());
  const std::uint16_t* units = wide.c_str();
  const std::uint32_t n = wide.size();
  auto append = [this](std::int32_t type) {
    current.type = type;
    commands.push_back(current);
  };
  for (std::uint32_t p = 0; p < n;) {
    const std::uint16_t c = units[p];
    if (c == '<') {
      // Saved before the tag takes effect, so that a later '>' can bring back the font used before
      // it.
      stack.push_back(current);
      std::uint32_t q = p + 1;
      while (q < n && IsTagUnit(units[q])) ++q;
      std::string tag;
      for (std::uint32_t k = p + 1; k < q; ++k) tag.push_back(static_cast<char>(units[k]));
      // In "<F:B abc>" the space ends the name and is dropped, abc gets the big font and '>'
      // restores the former one. In "<K>" the '>' itself ends the name.
      p = q < n ? q + 1 : q;  // the unit that ended the name goes with it
      if (tag == "K") {
        append(EMCT_KEY_WAIT);
      } else if (tag == "E") {
        append(EMCT_END);
      } else if (tag == "P") {
        append(EMCT_PAGE);
      } else if (tag == "N") {
        append(EMCT_NEWLINE);
      } else if (japanese) {
        if (tag == "F:B") current.font = fonts[2];
        else if (tag == "F:S") current.font = fonts[0];
      } else if (tag == "F:B" || tag == "F:S" || tag == "F:N") {
        sizeIndex = tag == "F:B" ? 2 : (tag == "F:S" ? 0 : 1);
        // Size and style combine: after S:B, the tag F:B gives 1 * 3 + 2 = 5, the BOLDBIG key.
        current.font = fonts[styleIndex * 3 + sizeIndex];
      } else if (tag == "S:B" || tag == "S:I" || tag == "S:N") {
        styleIndex = tag == "S:B" ? 1 : (tag == "S:I" ? 2 : 0);
        current.font = fonts[styleIndex * 3 + sizeIndex];
      }
      continue;
    }
    if (c == '>' && !stack.empty()) {
      current = stack.back();
      stack.pop_back();
    } else {
      current.ch = c;
      append(EMCT_GLYPH);
    }
    ++p;
  }
  // Sends the next update straight to the next command instead of back into a wait of the previous
  // text.
  resumePoint = RP_START;
  if (japanese)
    LayoutJapanese(first);
  else
    LayoutEnglish(first);
}
