// Screen-wide colour effects of the two screens (channel 0 main, 1 sub): the
// brightness level fading to black, a tint toward a colour, monochrome and the
// "bright" flash toward white.  Setters mark a channel dirty; Apply, once a
// frame from the render object's Draw, puts a dirty channel's numbers on the
// render module's fade and flash fills and picture sprites.  An RGB555
// colour table per screen is kept for callers but drawn from by nothing.
//
// Every index is bounded: colour runs are clipped to the 2048-entry table,
// level indexes outside 0..7, slot indexes outside 0..8 and channels other
// than 0 and 1 are ignored.  Levels start at 32 (no fade) and effect slots at 0 (no effect).
#pragma once

#include <cstdint>

class IPalette {
 public:
  virtual ~IPalette() = default;
  virtual void SetColourMain(std::int32_t index, std::uint16_t colour) = 0;
  virtual void SetColoursMain(std::int32_t first, const std::uint16_t colours[256]) = 0;
  virtual void GetColoursMain(std::int32_t first, std::uint16_t out[256]) = 0;
  virtual void SetColourSub(std::int32_t index, std::uint16_t colour) = 0;
  virtual void SetColoursSub(std::int32_t first, const std::uint16_t colours[256]) = 0;
  virtual void GetColoursSub(std::int32_t first, std::uint16_t out[256]) = 0;
  virtual void SetColourSubMasked(std::int32_t index, std::uint16_t colour) = 0;
  virtual void SetLevelsMain(const std::int32_t levels[8]) = 0;
  virtual void ResetLevelsMain() = 0;
  virtual void SetLevelsSub(const std::int32_t levels[8]) = 0;
  virtual std::uint8_t GetLevel(std::int32_t type, std::int32_t index) = 0;
  virtual void SetLevel(std::int32_t type, std::int32_t index, std::int32_t value) = 0;
  virtual void LevelsToNormal(std::int32_t type) = 0;
  virtual void LevelsToZero(std::int32_t type) = 0;
  virtual void ResetLevelsSub() = 0;
  virtual void SetEffectSlot(std::int32_t channel, std::int32_t mode, std::int32_t slot, std::int16_t strength) = 0;
  // Eight strengths, one i16 in the low half of each 4-byte cell.
  virtual void SetEffectSlots(std::int32_t channel, const std::int32_t strengths[8], std::int32_t mode) = 0;
  virtual void SetEffectRecordMain(const std::uint8_t record[24]) = 0;
  virtual void SetEffectRecordSub(const std::uint8_t record[24]) = 0;
  virtual void SetRecordWordMain(const std::uint32_t* word) = 0;
  virtual void SetRecordWordSub(const std::uint32_t* word) = 0;
  virtual void Apply() = 0;
  virtual void SetEnabled(std::int32_t type, std::uint8_t flag) = 0;
  virtual void ResetDirtyMarks() = 0;

  // Makes the palette in the tagged pool (label "CPalette").
  static IPalette* Create();
  static void Destroy(IPalette*& palette);
};

// Effect modes of slot 2.
enum : std::int32_t { kPaletteMonochrome = 1, kPaletteTint = 3, kPaletteBright = 4 };

class CPalette : public IPalette {
 public:
  struct EffectSlot {
    std::int16_t strength;
    std::int32_t mode;
  };
  struct Channel {
    std::int32_t tint[3];
    std::uint8_t recordRest[12];
    // The effect-record mark, then the record word without alignment.
    std::uint8_t markAndWord[5];
    // Slots 0..7 and the recorded-only slot 8 (the main screen's room set
    // writes its bright value there too); only slot 2 is applied.
    EffectSlot slots[9];
    std::uint8_t reserved[4096];
    std::uint16_t colours[2048];
    std::uint8_t dirtyMarks[128];
    std::uint16_t word;
    std::uint8_t levels[8];
    std::int32_t index;
    std::uint8_t enabled;
    std::uint8_t dirty;
  };

  CPalette();
  void SetColourMain(std::int32_t index, std::uint16_t colour) override { SetColour(0, index, colour); }
  void SetColoursMain(std::int32_t first, const std::uint16_t colours[256]) override { SetColours(0, first, colours); }
  void GetColoursMain(std::int32_t first, std::uint16_t out[256]) override { GetColours(0, first, out); }
  void SetColourSub(std::int32_t index, std::uint16_t colour) override { SetColour(1, index, colour); }
  void SetColoursSub(std::int32_t first, const std::uint16_t colours[256]) override { SetColours(1, first, colours); }
  void GetColoursSub(std::int32_t first, std::uint16_t out[256]) override { GetColours(1, first, out); }
  void SetColourSubMasked(std::int32_t index, std::uint16_t colour) override;
  void SetLevelsMain(const std::int32_t levels[8]) override { SetLevels(0, levels); }
  void ResetLevelsMain() override { FillLevels(0, 32, false); }
  void SetLevelsSub(const std::int32_t levels[8]) override { SetLevels(1, levels); }
  std::uint8_t GetLevel(std::int32_t type, std::int32_t index) override;
  void SetLevel(std::int32_t type, std::int32_t index, std::int32_t value) override;
  void LevelsToNormal(std::int32_t type) override { FillLevels(ChannelOf(type), 32, true); }
  void LevelsToZero(std::int32_t type) override { FillLevels(ChannelOf(type), 0, true); }
  void ResetLevelsSub() override { FillLevels(1, 32, false); }
  void SetEffectSlot(std::int32_t channel, std::int32_t mode, std::int32_t slot, std::int16_t strength) override;
  void SetEffectSlots(std::int32_t channel, const std::int32_t strengths[8], std::int32_t mode) override;
  void SetEffectRecordMain(const std::uint8_t record[24]) override { SetEffectRecord(0, record); }
  void SetEffectRecordSub(const std::uint8_t record[24]) override { SetEffectRecord(1, record); }
  void SetRecordWordMain(const std::uint32_t* word) override { SetRecordWord(0, word); }
  void SetRecordWordSub(const std::uint32_t* word) override { SetRecordWord(1, word); }
  void Apply() override;
  void SetEnabled(std::int32_t type, std::uint8_t flag) override { channels_[ChannelOf(type)].enabled = flag; }
  void ResetDirtyMarks() override;

  const Channel& channel(int c) const { return channels_[c & 1]; }
  // The stored record word of a channel.
  std::uint32_t RecordWord(int c) const;

 private:
  static int ChannelOf(std::int32_t type) { return type == 9 ? 1 : 0; }
  void SetColour(int c, std::int32_t index, std::uint16_t colour);
  void SetColours(int c, std::int32_t first, const std::uint16_t* colours);
  void GetColours(int c, std::int32_t first, std::uint16_t* out);
  void SetLevels(int c, const std::int32_t* levels);
  void FillLevels(int c, std::uint8_t value, bool markDirty);
  void SetEffectRecord(int c, const std::uint8_t* record);
  void SetRecordWord(int c, const std::uint32_t* word);
  void ApplyChannel(int c);

  Channel channels_[2];
};

// (strength x (c - 255) + 255 x 8191) / 8191 for strengths below 8191 (white
// at 0 moving to the colour), the component itself from 8191 on.
std::int32_t TintComponent(std::int32_t strength, std::int32_t component);

extern IPalette* g_pPalette;
