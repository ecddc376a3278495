/*
 * Runs a credits roll as a state machine stepped once a frame. Take picks the line table; Step
 * then makes the box, resets the counters, notes the start time and rolls. While rolling, the
 * scroll position is worked out from the clock, and table lines are printed as soon as the scroll
 * reaches write_, the row where the next line belongs. Credit text is converted and bounded before
 * printing. A separate fade handles cutting an ending short.
 */
#include "game/novel/staff_roll.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/text/sjis_text.h"

namespace {

constexpr std::uint32_t kCreditBytes = 512;
const char kSeparator[] = "\x87\x40";

// Text without a number gives 0, which an [S] line raises to speed 1 and an [L] line treats as no
// gap.
std::int32_t Number(const char* text) { return static_cast<std::int32_t>(std::strtol(text, nullptr, 10)); }

const char* Argument(const char* line) {
  const char* p = line + 3;
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// The separator's position on a character boundary, or null.
const char* FindSeparator(const char* text) {
  for (const char* p = text; *p;) {
    if (std::strncmp(p, kSeparator, 2) == 0) return p;
    p += IsSjisLead(static_cast<std::uint8_t>(*p)) && p[1] ? 2 : 1;
  }
  return nullptr;
}

}  // namespace

void ConvertCredit(char* out, std::uint32_t size, const char* text, bool commas) {
  if (size == 0) return;
  std::size_t length = std::strlen(text);
  if (text[0] == '"') {
    ++text;
    length = length >= 2 ? length - 2 : 0;
  }
  std::uint32_t o = 0;
  for (std::size_t i = 0; i < length;) {
    const bool lead = IsSjisLead(static_cast<std::uint8_t>(text[i]));
    if (lead && i + 1 >= length) break;  // half a character
    const bool wide = lead;
    if (wide && commas && text[i] == '\x81' && text[i + 1] == '\x43') {
      if (o + 1 >= size) break;
      out[o++] = ',';
    } else if (wide) {
      // Two bytes and the ending zero must fit, so a wide character is written whole or not at
      // all.
      if (o + 2 >= size) break;
      out[o++] = text[i];
      out[o++] = text[i + 1];
    } else {
      if (o + 1 >= size) break;
      out[o++] = text[i];
    }
    i += wide ? 2 : 1;
  }
  out[o] = 0;
}

// Starts from a fresh object, so a failed search leaves table_ null and the roll ends at its first
// line read. The match skips the label's first character: ":BEnding" finds "BEnding".
bool StaffRoll::Take(const void* root, const void* begin, const void* end, const char* label) {
  *this = StaffRoll();
  if (!root || !label || !*label) return false;
  BlockView b(begin, end);
  for (std::size_t i = 0;; ++i) {
    const char* r = b.Record(root, i, 16);
    if (!r || BlockView::Word(r, 0) == 0) return false;
    const char* name = b.Text(r, 0);
    if (name && std::strcmp(name, label + 1) == 0) {
      block_ = b;
      table_ = BlockView::Ref(r, 8);
      return true;
    }
  }
}

const char* StaffRoll::NextLine() {
  if (!table_) return nullptr;
  const char* e = block_.Record(table_, line_, 8);
  if (!e || BlockView::Word(e, 0) == 0) return nullptr;
  const char* text = block_.Text(e, 0);
  if (!text) return nullptr;
  ++line_;
  return text;
}

bool StaffRoll::Step(IRollOutput& out) {
  switch (state_) {
    case kIdle:
      out.MakeBox();
      state_ = kPrepared;
      return false;
    case kPrepared: {
      ended_ = false;
      speed_ = 100;
      scroll_ = 0;
      write_ = 0;
      intScroll_ = 0;
      const char* first = table_ ? block_.Record(table_, line_, 8) : nullptr;
      const char* text = first && BlockView::Word(first, 0) ? block_.Text(first, 0) : nullptr;
      // An [S] line at the head sets the speed before the clock starts and is used up here, so
      // rolling begins with the line after it.
      if (text && std::strncmp(text, "[S]", 3) == 0) {
        const std::int32_t n = Number(Argument(text));
        speed_ = n < 1 ? 1 : n;
        ++line_;
      }
      state_ = kTiming;
      return false;
    }
    case kTiming:
      ended_ = false;
      startTime_ = out.Now();
      state_ = kRolling;
      [[fallthrough]];
    case kRolling:
      // ended_ was set by an earlier frame, so the box goes one frame after the last line is
      // handled. The state is kIdle again, so a further Step would make a new box.
      if (ended_) {
        out.DeleteBox();
        state_ = kIdle;
        return true;
      } else {
        const double old = scroll_;
        const std::int32_t oldInt = intScroll_;
        // Speed 100 for 2 seconds gives 100 x 2 x 60 / 256 = 46.875: 46 whole rows, with 0.875
        // left for the layer offset.
        scroll_ = speed_ * (out.Now() - startTime_) * 60.0 / 256.0;
        if (scroll_ < 0) scroll_ = 0;
        const double limit = 1e9;
        if (scroll_ > limit) scroll_ = limit;
        intScroll_ = static_cast<std::int32_t>(std::floor(scroll_));
        if (intScroll_ != oldInt) out.ScrollBox(intScroll_ - oldInt);
        out.SetLayerOffset(static_cast<float>(-(scroll_ - intScroll_)),
                           static_cast<float>(((scroll_ - old) - (intScroll_ - oldInt)) * 0.5));
        // A late frame may take several lines; a line that leaves write_ in place, such as [S], is
        // followed by the next one at once.
        while (!ended_ && intScroll_ >= write_) {
          const char* line = NextLine();
          if (!line) {
            ended_ = true;
            break;
          }
          ProcessLine(out, line);
        }
      }
      return false;
  }
  return false;
}

void StaffRoll::ProcessLine(IRollOutput& out, const char* line) {
  char credit[kCreditBytes];
  // A line due exactly now lands at 544, the bottom of the screen; one 3 rows late lands at 541,
  // which keeps the spacing.
  const std::int32_t y = write_ - intScroll_ + 544;
  if (std::strncmp(line, "[E]", 3) == 0) {
    ended_ = true;
  } else if (std::strncmp(line, "[L]", 3) == 0) {
    const std::int32_t n = Number(Argument(line));
    write_ += n > 0 ? n : 0;
  } else if (std::strncmp(line, "[S]", 3) == 0) {
    const std::int32_t n = Number(Argument(line));
    speed_ = n < 1 ? 1 : n;
  } else if (std::strncmp(line, "[A]", 3) == 0) {
    ConvertCredit(credit, sizeof credit, Argument(line), true);
    out.Print(true, 520, y, credit);
    write_ += 40;
  } else if (std::strncmp(line, "[C]", 3) == 0) {
    ConvertCredit(credit, sizeof credit, Argument(line), true);
    const std::int32_t half = out.TextWidth(true, credit) / 2;
    // Centres on x = 472: a width of 200 starts at 372, and a half width above 472 starts at 0.
    out.Print(true, half > 472 ? 0 : 472 - half, y, credit);
    write_ += 40;
  } else if (const char* sep = FindSeparator(line)) {
    char role[kCreditBytes];
    // The role is cut at 511 bytes; if that splits a wide character, ConvertCredit drops the half.
    const std::size_t roleBytes = static_cast<std::size_t>(sep - line) < sizeof role - 1
                                      ? static_cast<std::size_t>(sep - line)
                                      : sizeof role - 1;
    std::memcpy(role, line, roleBytes);
    role[roleBytes] = 0;
    ConvertCredit(credit, sizeof credit, role, false);
    out.Print(false, 467 - out.TextWidth(false, credit), y, credit);
    ConvertCredit(credit, sizeof credit, sep + 2, false);
    out.Print(false, 477, y, credit);
    write_ += 30;
  } else {
    ConvertCredit(credit, sizeof credit, line, true);
    out.Print(false, 540, y, credit);
    write_ += 30;
  }
}

bool RollMaySkip(const char* label, bool (*flagSet)(const char* name)) {
  if (!label || (std::strcmp(label, ":BEnding") != 0 && std::strcmp(label, ":CEnding") != 0)) return false;
  return flagSet && (flagSet("$FLOW_OPEN_Bed4_end") || flagSet("$FLOW_OPEN_Ced1_end"));
}

bool EndingFade::Update(bool rollDone, std::uint32_t pressed) {
  bool stopMusic = false;
  // A roll that ends in this frame clears running first, so a press in the same frame starts no
  // fade.
  if (running && rollDone && !fading) running = false;
  if (!fading && skipAllowed && (pressed & 0x3) && running) {
    fading = true;
    stopMusic = true;
  }
  if (fading) {
    opacity += 1.0f / 60.0f;
    if (opacity > 1.0f) opacity = 1.0f;
    if (++fadeCount == 60) finished = true;
  }
  return stopMusic;
}
