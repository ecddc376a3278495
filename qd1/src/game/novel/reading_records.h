// The records reading rests on, as operations on the saved blocks: the line
// ring and read-line table (`MarkLine`), the page message list, the choice
// memory, and the choice list of the menu.  No drawing here; the novel view
// and the choice menu call these.
#pragma once

#include <cstdint>

#include "game/novel/novel_data.h"

// Marks line `n` of script `script`: lines below 10000 join the ring (the
// 1001st replaces the oldest), lines below 4000 set their read bit and
// `*alreadyRead` (1 when the bit was set before, else 0).  Answers whether
// the slot image is to be refreshed (n below 10000).  The last line is n.
bool MarkLineIn(NovelViewData& view, ReadLineTable& read, std::uint16_t script, std::int32_t n,
                std::uint8_t* alreadyRead);
// Ring entry k (0 = oldest).
const RingEntry& RingAt(const NovelViewData& view, std::int32_t k);
std::uint16_t LastRingLine(const NovelViewData& view);

// Appends a page message; a 41st drops the oldest.
void AddPageMessageTo(NovelViewData& view, std::uint16_t script, std::uint16_t message);

// The choices taken at `line` (0 when none).
std::uint32_t TakenMask(const ChoiceMemory& memory, std::uint16_t line);
// Records choice `n` at `line`: its pair gets bit n, or a new pair is added;
// a full memory adds no pair (logged once).
void RecordChoice(ChoiceMemory& memory, std::uint16_t line, std::int32_t n);

// The choice list: whether a text ends the list ("∴" anywhere, on character
// boundaries), and adding an item (a 12th is dropped with a log line).
bool EndsChoiceList(const char* text);
void AddChoiceItem(QuestionData& data, std::uint32_t symbol);

// The menu's layout for `count` items whose widest text is `textWidth`.
struct ChoiceLayout {
  std::int32_t rowHeight, width, left, right, top, height;
};
ChoiceLayout LayoutChoices(std::int32_t count, std::int32_t textWidth);
// The row a press at (x, y) hits; -1 for none.
std::int32_t ChoiceRowAt(const ChoiceLayout& layout, std::int32_t count, std::int32_t x, std::int32_t y);
