// The saved blocks of the novel view, the choice menu and the debug module,
// and the two reading tables the flag store saves for the novel view (the
// read-line bits and the choice memory).  Plain records copied byte for byte
// into a saved game; their checks say whether a block read from a slot file
// can be restored.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kRingLines = 1000;
constexpr int kPageMessages = 40;
constexpr int kChoiceItems = 11;
constexpr int kChoicePairs = 128;
constexpr int kReadLineLimit = 4000;
constexpr int kRingLineLimit = 10000;

struct RingEntry {
  std::uint16_t script;  // GlobalStringId
  std::uint16_t line;
};

struct PageMessage {
  std::uint16_t script;   // GlobalStringId
  std::uint16_t message;  // SymbolId
  std::uint16_t reserved;
};

struct NovelViewData {
  std::int32_t rect[4];
  std::int32_t ringStart;
  std::int32_t ringCount;
  RingEntry ring[kRingLines];
  std::int32_t reserved0;
  PageMessage page[kPageMessages];
  std::int32_t pageCount;
  std::uint8_t printing;
  std::uint8_t padding0[3];
  std::int32_t markerProgress;
  std::int32_t reserved1;
  std::uint16_t lastLine;
  std::uint8_t padding1[2];
  std::int32_t textColour;
};
static_assert(sizeof(NovelViewData) == 4292, "saved novel view");
static_assert(offsetof(NovelViewData, ringStart) == 16 && offsetof(NovelViewData, ring) == 24 &&
                  offsetof(NovelViewData, reserved0) == 4024 && offsetof(NovelViewData, page) == 4028 &&
                  offsetof(NovelViewData, pageCount) == 4268 && offsetof(NovelViewData, printing) == 4272 &&
                  offsetof(NovelViewData, markerProgress) == 4276 && offsetof(NovelViewData, lastLine) == 4284 &&
                  offsetof(NovelViewData, textColour) == 4288,
              "saved novel view layout");

// Items hold the message symbol of each choice; its text is looked up when
// the menu draws, so a reloaded game shows the same texts.
struct QuestionData {
  std::int32_t count;
  std::uint32_t items[kChoiceItems];
  std::uint8_t active;
  std::uint8_t padding[3];
  std::uint32_t takenMask;
};
static_assert(sizeof(QuestionData) == 56 && offsetof(QuestionData, items) == 4 &&
                  offsetof(QuestionData, active) == 48 && offsetof(QuestionData, takenMask) == 52,
              "saved choice menu");

struct DebugData {
  std::uint8_t autoPlay;
  std::uint8_t marks[2];  // not saved
};

// The read-line table: line n (below 4000) is bit n mod 8 of word n / 8.
struct ReadLineTable {
  std::uint16_t words[kReadLineLimit / 8];
};
static_assert(sizeof(ReadLineTable) == 1000, "saved read-line table");

struct ChoicePair {
  std::uint16_t line;
  std::uint16_t mask;  // bit i: choice i was taken
};
struct ChoiceMemory {
  ChoicePair pairs[kChoicePairs];
  std::int32_t count;
};
static_assert(sizeof(ChoiceMemory) == 516 && offsetof(ChoiceMemory, count) == 512, "saved choice memory");

bool NovelViewDataValid(const NovelViewData& data);
bool QuestionDataValid(const QuestionData& data);
bool ChoiceMemoryValid(const ChoiceMemory& data);
