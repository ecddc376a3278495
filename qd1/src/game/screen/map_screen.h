// Screen type 6: the deck maps found so far.  A deck picture scrolls
// sideways between fixed stops (Left/Right), Up/Down change decks, each room
// whose pass flag is set shows its picture panel, and a click on a room of
// the deck on show tints it red, names it and shows its top-view picture
// until any input.  B (the "search" button) leaves.
#pragma once

#include <cstdint>

#include "game/game/director.h"
#include "game/render/sprite.h"
#include "game/screen/screen_draw_step.h"
#include "game/screen/sprite_part.h"
#include "game/window/text.h"

constexpr int kMapDecks = 4;
constexpr int kMapStops = 5;
constexpr int kMapRooms = 8;
constexpr std::int32_t kMapStopEnd = 65535;

struct MapRoom {
  const char* japanese;  // also names the room's pictures
  const char* english;
  const char* passFlag;
};

struct MapDeck {
  const char* name;
  const char* ownershipFlag;
  std::int32_t stops[kMapStops];  // the used ones ended by kMapStopEnd
  const char* picture;
  MapRoom rooms[kMapRooms];       // the used ones ended by a null name
};

// The program's deck table, in listing order.
const MapDeck* MapDecks();

// The number of used stops of a deck.
std::int32_t MapStopCount(const MapDeck& deck);
// The stop a deck change lands on for the target x: the i with
// stop i <= x < stop i + 1 (the last stop at or past it), 0 below the first.
std::int32_t MapStopFor(const MapDeck& deck, std::int32_t targetX);
// One easing step toward a remaining distance `d` (1/256 units): d / divisor
// toward zero, at least 64 and at most 16384 in size, never past d.
std::int32_t MapEaseStep(std::int32_t d, std::int32_t divisor);

class CMapScreen final : public IGameScreen, public ITextRes {
 public:
  CMapScreen();
  ~CMapScreen() override;
  std::int32_t Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) override;
  void Draw() override;
  // 0 while a room view is shown: the guide bar's pad pointer takes no
  // click then.
  std::int32_t Running() const override { return running_; }

  static IGameScreen* Create();
  static void Destroy(IGameScreen* screen);

  // What a test looks at.
  std::int32_t ListedCount() const { return listed_; }
  const MapDeck* Listed(int i) const { return decks_[i]; }
  std::int32_t Deck() const { return deck_; }
  std::int32_t Stop() const { return stop_; }
  std::int32_t TargetX() const { return targetX_; }
  std::int32_t TargetY() const { return targetY_; }
  std::int32_t PositionX() const { return posX_; }
  std::int32_t PositionY() const { return posY_; }
  const ButtonPart& Button(int i) const { return buttons_[i]; }  // right, left, up, down, search
  const SpritePart& Panel(int bank, int i) const { return panels_[bank][i]; }
  std::int32_t BankDeck(int bank) const { return bankDeck_[bank]; }
  std::int32_t SelectedDeck() const { return selectedDeck_; }
  std::int32_t SelectedPanel() const { return selectedPanel_; }
  const char* Caption() const { return caption_; }

 private:
  enum { kRight, kLeft, kUp, kDown, kSearch, kButtons };

  void FillPanels(std::int32_t deck);
  void ClearTints();
  bool InputStep(FrameFunction hook);
  void ChangeDeck(std::int32_t deck);
  void RoomView(FrameFunction hook, const char* picture);

  const MapDeck* decks_[kMapDecks] = {};
  std::int32_t listed_ = 0;
  std::int32_t deck_ = 0;
  std::int32_t stop_ = 0;
  std::int32_t posX_ = 0, posY_ = 0;
  std::int32_t targetX_ = 0, targetY_ = 0;
  bool movingX_ = false, movingY_ = false, moving_ = false;
  std::uint32_t directions_ = 0;
  IText* title_ = nullptr;
  SpritePart background_;
  SpritePart frame_;
  SpritePart deckTitle_;
  ButtonPart buttons_[kButtons];
  SpritePart panels_[2][kMapRooms];
  CSprite1 overlay_;
  CSprite1 picture_;
  std::int32_t selectedDeck_ = -1, selectedPanel_ = -1;
  std::int32_t bankDeck_[2] = {-1, -1};
  std::uint8_t done_ = 0;
  std::int32_t running_ = 1;
  char caption_[64] = {};
  ScreenDrawStep drawStep_{kScreenMap, this};
};
