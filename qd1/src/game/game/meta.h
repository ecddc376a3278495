// The place data: where the story stands (the current place, whose script
// the interpreter runs), the two background layer records a saved game
// rebuilds the picture from, the run bytes the text box, the search and the
// screens share, and the header texts a save slot shows.  Place keys become
// display texts through "etc/place.dat" (a relocatable array of records:
// display text, an unused field, key text, an unused field; ended by a null
// display text).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dorvane/epu_data.h"
#include "framework/fiber/frame_wait.h"
#include "framework/file/sir_ptr.h"
#include "game/game/base.h"
#include "game/game_links.h"
#include "game/save/save_image.h"
#include "game/text/file_buffer.h"

// The run bytes, in saved order.
enum MetaRunByte {
  kRunText,
  kRunSkipLatch,
  kRunScreen,
  kRunOption,
  kRunRoomView,
  kRunGuide,
  kRunSaved,
  kRunAbort,
  kRunGuideSwitch,
  kRunByteCount
};

struct MetaData {
  GlobalStringId place;
  SymbolId view;
  std::uint16_t values[4];
  std::uint8_t search[4];  // [3]: the room-redraw hold byte
  std::uint8_t switches[4];
  std::uint8_t reserved0;
  std::uint8_t alreadyRead;
  std::uint8_t reserved1[2];
  std::int32_t escape[2];
  std::uint8_t searchMark;
  std::uint8_t reserved2[3];
  std::uint8_t run[kRunByteCount];
  // The message box's reveal and continue-done bytes (game/window/text_flow.h).
  std::uint8_t textReveal;
  std::uint8_t textContinueDone;
  std::uint8_t reserved3;
  BackgroundRecord layers[2];  // layer 8, layer 9
};
static_assert(sizeof(MetaData) == 288, "saved place data is 288 bytes");
static_assert(offsetof(MetaData, values) == 4 && offsetof(MetaData, search) == 12, "place data layout");
static_assert(offsetof(MetaData, switches) == 16 && offsetof(MetaData, alreadyRead) == 21, "place data layout");
static_assert(offsetof(MetaData, escape) == 24 && offsetof(MetaData, searchMark) == 32, "place data layout");
static_assert(offsetof(MetaData, run) == 36 && offsetof(MetaData, layers) == 48, "place data layout");
static_assert(offsetof(BackgroundRecord, channel) == 4 && offsetof(BackgroundRecord, name) == 8 &&
                  offsetof(BackgroundRecord, fade) == 104 && offsetof(BackgroundRecord, colour) == 116,
              "layer record layout");

// True when a saved block's picture names end inside their fields.
bool MetaDataValid(const MetaData& data);

// A record of the relocated place table.
struct PlaceRecord {
  SirPtr<const char> display;
  std::uint32_t unused0;
  SirPtr<const char> key;
  std::uint32_t unused1;
};
static_assert(sizeof(PlaceRecord) == 24, "relocated place record");

constexpr std::size_t kLabelBytes = 96;

class IMeta : public CBase {
 public:
  virtual void RunPlaceEntry(FrameFunction hook) = 0;
  virtual void RunClick(const char* name, FrameFunction hook) = 0;
  // "%M" stands for the current place name; the rest follows printf.
  virtual void RunFormatted(const char* format, ...) = 0;
  virtual void GetPlaceName(char* out, std::size_t size) = 0;
  virtual void SetAbort(std::uint8_t value) = 0;
  virtual void SetHeaderTexts(const char* key2, const char* key1) = 0;

  static IMeta* Create();
  static void Destroy(IMeta*& meta);
};

class CMeta final : public IMeta, public MetaData {
 public:
  CMeta();
  ~CMeta() override;

  void Save() override;
  void Load() override;
  void RunPlaceEntry(FrameFunction hook) override;
  void RunClick(const char* name, FrameFunction hook) override;
  void RunFormatted(const char* format, ...) override;
  void GetPlaceName(char* out, std::size_t size) override;
  void SetAbort(std::uint8_t value) override;
  void SetHeaderTexts(const char* key2, const char* key1) override;

  // "NONE" for "NONE", the key's display text, or "???".
  const char* FindPlaceText(const char* key);
  // Reads the place table; false (logged) when missing or damaged.
  bool LoadPlaces(const char* path);
  // Takes a relocated table in [begin, end); false when a record or text
  // does not end inside it.
  bool TakePlaceTable(const void* root, const void* begin, const void* end);
  void SetPlace(const char* name);
  MetaData& Data() { return *this; }

  // Copies that the fades take of the layer records.
  BackgroundRecord layerCopies[4] = {};
  char header1[kHeaderTextBytes] = {};
  char header2[kHeaderTextBytes] = {};
  char lastHeader1[kHeaderTextBytes] = {};
  char lastHeader2[kHeaderTextBytes] = {};
  std::uint8_t endings[kEndingFlags] = {};
  // The label the last Run* call ran ("" when the label did not fit).
  char label[kLabelBytes] = {};
  // Whether the interpreter found that label.
  bool labelFound = false;

 private:
  // Runs `label` in the interpreter when it exists.
  void RunLabel(FrameFunction hook);

  FileBuffer places_;
  const PlaceRecord* placeRecords_ = nullptr;
  std::size_t placeCount_ = 0;
};

extern IMeta* g_pMeta;

// Copies `text` into a 64-byte header field, cut to 63 bytes on a Shift-JIS
// character boundary.
void CopyHeaderText(char out[kHeaderTextBytes], const char* text);
