/*
 * Keeps the record of lines read and choices taken in structs that the caller owns. Marking a line
 * feeds two records at once: a ring of recent lines and a table of read bits. The page list,
 * choice memory and choice list are arrays with a count, which the functions check against the
 * array size before they add. The menu layout is computed from item count and text width, and the
 * hit test works on that result.
 */
#include "game/novel/reading_records.h"

#include "framework/system/log.h"
#include "game/text/sjis_text.h"

bool MarkLineIn(NovelViewData& view, ReadLineTable& read, std::uint16_t script, std::int32_t n,
                std::uint8_t* alreadyRead) {
  if (n >= 0 && n < kRingLineLimit) {
    // With 1000 entries stored the offset wraps to ringStart, so this slot is the oldest one;
    // moving the start below makes the second oldest the new first.
    const std::int32_t slot = (view.ringStart + view.ringCount) % kRingLines;
    view.ring[slot] = RingEntry{script, static_cast<std::uint16_t>(n)};
    if (view.ringCount >= kRingLines) {
      view.ringStart = (view.ringStart + 1) % kRingLines;
    } else {
      ++view.ringCount;
    }
  }
  if (n >= 0 && n < kReadLineLimit) {
    std::uint16_t& word = read.words[n / 8];
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << (n % 8));
    if (word & bit) {
      *alreadyRead = 1;
    } else {
      word = static_cast<std::uint16_t>(word | bit);
      *alreadyRead = 0;
    }
  }
  view.lastLine = static_cast<std::uint16_t>(n);
  return n >= 0 && n < kRingLineLimit;
}

const RingEntry& RingAt(const NovelViewData& view, std::int32_t k) {
  return view.ring[(view.ringStart + k) % kRingLines];
}

std::uint16_t LastRingLine(const NovelViewData& view) {
  return view.ringCount > 0 ? RingAt(view, view.ringCount - 1).line : 0;
}

void AddPageMessageTo(NovelViewData& view, std::uint16_t script, std::uint16_t message) {
  if (view.pageCount < 0) view.pageCount = 0;
  if (view.pageCount >= kPageMessages) {
    for (int i = 1; i < kPageMessages; ++i) view.page[i - 1] = view.page[i];
    view.pageCount = kPageMessages - 1;
  }
  view.page[view.pageCount++] = PageMessage{script, message, 0};
}

std::uint32_t TakenMask(const ChoiceMemory& memory, std::uint16_t line) {
  const std::int32_t count = memory.count < kChoicePairs ? memory.count : kChoicePairs;
  for (std::int32_t i = 0; i < count; ++i) {
    if (memory.pairs[i].line == line) return memory.pairs[i].mask;
  }
  return 0;
}

void RecordChoice(ChoiceMemory& memory, std::uint16_t line, std::int32_t n) {
  // The mask has 16 bits, so a choice outside 0 to 15 has no place in it.
  if (n < 0 || n >= 16) return;
  const std::uint16_t bit = static_cast<std::uint16_t>(1u << n);
  if (memory.count < 0) memory.count = 0;
  for (std::int32_t i = 0; i < memory.count && i < kChoicePairs; ++i) {
    if (memory.pairs[i].line == line) {
      memory.pairs[i].mask = static_cast<std::uint16_t>(memory.pairs[i].mask | bit);
      return;
    }
  }
  if (memory.count >= kChoicePairs) {
    static bool logged = false;
    if (!logged) LogPrint("choice memory full: line %u not recorded\n", static_cast<unsigned>(line));
    logged = true;
    return;
  }
  memory.pairs[memory.count++] = ChoicePair{line, bit};
}

bool EndsChoiceList(const char* text) {
  for (const char* p = text; *p;) {
    if (p[0] == '\x81' && p[1] == '\x88') return true;
    // Steps over both bytes of a wide character, so that a trail byte is not taken for a lead;
    // p[1] keeps a lone lead byte from stepping over the ending zero.
    p += IsSjisLead(static_cast<std::uint8_t>(*p)) && p[1] ? 2 : 1;
  }
  return false;
}

void AddChoiceItem(QuestionData& data, std::uint32_t symbol) {
  if (data.count < 0) data.count = 0;
  if (data.count >= kChoiceItems) {
    LogPrint("choice list full: item %d dropped\n", data.count + 1);
    return;
  }
  data.items[data.count++] = symbol;
}

ChoiceLayout LayoutChoices(std::int32_t count, std::int32_t textWidth) {
  ChoiceLayout l{};
  // Long lists get lower rows: 8 x 35 = 280 and 7 x 41 = 287, where 43 would give 344 and 301.
  l.rowHeight = count == 8 ? 35 : count == 7 ? 41 : 43;
  l.width = textWidth + 40 > 480 ? textWidth + 40 : 480;
  l.left = 480 - l.width / 2;
  l.right = 480 + l.width / 2;
  l.height = count * l.rowHeight;
  l.top = 250 - l.height / 2;
  return l;
}

std::int32_t ChoiceRowAt(const ChoiceLayout& layout, std::int32_t count, std::int32_t x, std::int32_t y) {
  // y is tested before the division: -1 / 43 truncates to 0, so a press just above the list would
  // hit row 0.
  if (x < layout.left || x >= layout.left + layout.width || y < layout.top) return -1;
  const std::int32_t row = (y - layout.top) / layout.rowHeight;
  return row < count ? row : -1;
}
