// The room search: the investigation loop of the escape rooms.  A room
// script calls "SearchInit" once and then "Search" over and over; each call
// runs one step from the stored resume point and returns: 0 after raising a
// script event (the label runs before the next call) or after one frame, 1
// when the search has ended.  The resume point is saved with the game, so a
// save made from a screen opened inside the search resumes there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dorvane/epu_data.h"
#include "framework/system/link_table.h"
#include "game/game/base.h"

struct SearchData {
  SymbolId itemSymbol;
  SymbolId afterGetSymbol;
  std::uint16_t resumePoint;
};
static_assert(sizeof(SearchData) == 6 && offsetof(SearchData, resumePoint) == 4, "saved search is 6 bytes");

// The stored resume points (part of the save format).
enum SearchResume : std::uint16_t {
  kResumeStart = 0,
  kResumeViewMapStart = 1392,
  kResumeClearExit = 1396,
  kResumeSnapshot = 1398,
  kResumeAfterRight = 1515,
  kResumeAfterLeft = 1525,
  kResumeAfterDown = 1535,
  kResumeAfterItemClick = 1576,
  kResumeAfterViewClick = 1582,
  kResumeAfterGet = 1601,
  kResumeAfterObject = 1621,
  kResumeAfterPlaceClick = 1643,
  kResumeFrame = 1697,
};

// What the search needs of modules outside the director (the novel view,
// the room characters, the debug module, the carried-item screen).
#define SEARCH_LINKS(X)                                                                                  \
  X(clearLineRing, kLinkRequired, void (*)())                                                            \
  X(closeNovelText, kLinkRequired, void (*)()) /* the novel view's ResetWindow (0) */                    \
  X(clearNovelPage, kLinkRequired, void (*)())                                                           \
  X(charactersClearAll, kLinkRequired, void (*)())                                                       \
  X(charactersOut, kLinkRequired, void (*)()) /* OutAll (0) and the windows hidden */                    \
  X(debugMode, kLinkRequired, bool (*)())     /* the debug module's switch: clicks go uncounted, no file  \
                                                 or top-view screen from the room */                     \
  X(autoPlay, kLinkRequired, bool (*)())                                                                 \
  X(normalReadMode, kLinkRequired, void (*)()) /* the guide bar's read mode back to normal (no auto, no skip) */
struct SearchLinks {
  SEARCH_LINKS(LINK_FIELD)
};
LINK_TABLE_VISITORS(SearchLinks, SEARCH_LINKS)
SearchLinks& GetSearchLinks();

class CSearch final : public CBase, public SearchData {
 public:
  CSearch();
  void Save() override;
  void Load() override;
  std::int32_t SearchInit();
  std::int32_t Search();

  static constexpr std::size_t kLabelBytes = 96;
  // The label of the clicked hit area and the click in room coordinates.
  char label[kLabelBytes] = {};
  std::int32_t clickPoint[2] = {};
  std::uint8_t fileEnabled = 0;

 private:
  // Raises `label`; true (and the resume point stored) when the script has it.
  bool Raise(const char* label, std::uint16_t resume);
  std::int32_t Start();
  std::int32_t Frame();
  std::int32_t Click();
  std::int32_t ItemClick(int from);
  std::int32_t PlaceClick();
  std::int32_t AfterPlaceClick();
  std::int32_t EndCheck();
  std::int32_t Leave();
  void ResetCharacters();
  const char* PlaceName();
  const char* ViewName();
};

// Unlocks the stage-clear achievement when all sixteen stage flags are set.
void CheckStageClear();

extern CSearch* g_pSearch;
