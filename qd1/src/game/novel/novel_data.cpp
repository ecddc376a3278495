/*
 * Bounds the counts and positions of the saved blocks, with completely full arrays accepted; the
 * entries inside, such as ring lines and choice items, are not examined.
 */
#include "game/novel/novel_data.h"

bool NovelViewDataValid(const NovelViewData& data) {
  return data.ringStart >= 0 && data.ringStart < kRingLines && data.ringCount >= 0 &&
         data.ringCount <= kRingLines && data.pageCount >= 0 && data.pageCount <= kPageMessages &&
         data.markerProgress >= 0;
}

bool QuestionDataValid(const QuestionData& data) {
  return data.count >= 0 && data.count <= kChoiceItems && data.active <= 1;
}

bool ChoiceMemoryValid(const ChoiceMemory& data) { return data.count >= 0 && data.count <= kChoicePairs; }
