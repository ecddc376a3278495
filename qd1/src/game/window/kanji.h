// Bitmap fonts (`CKanji`): a font file "etc/<name>.dat" (a relocatable
// block: glyph count, line-height base, glyph pool, sorted index of 16-bit
// offsets into the pool) with an 8-bit letter bitmap and an outline bitmap
// per glyph; glyph lookup with the character normalisation of the text
// language, widths, and the glyph writer that puts one glyph into the text
// and shadow layers of a message box.
//
// A font that was never loaded, or whose file was refused as damaged, finds
// no glyph, measures 0 and draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/text/file_buffer.h"

// One 32-bit pixel image addressed as a ring of rows: row r lies at
// (rowOrigin + r) mod rowCount.
struct GlyphLayer {
  uint8_t* pixels = nullptr;
  int pitch = 0;
  int rowOrigin = 0;
  int rowCount = 0;
};

// Where the glyph writer draws: the text layer, the shadow layer (2 pixels
// up and left of the text layer on the screen), the clip size and the
// colour index.
struct GlyphTarget {
  GlyphLayer text;
  GlyphLayer shadow;
  int clipWidth = 0;
  int clipHeight = 0;
  int colourIndex = 0;
};

// The colour of index `i` (0..15; any other index is white) packed in the
// active back end's pixel order, alpha 0.
uint32_t TextColour(int i);

class IKanji {
 public:
  virtual ~IKanji() = default;
  // Loads "etc/" + fileName + ".dat"; the face name and size are not used.
  // Returns the font data, or null when the file is missing or damaged.
  virtual const void* Load(const char* faceName, int size, const char* fileName) = 0;
  virtual int32_t CharWidth(uint16_t c) const = 0;
  // End x of the text laid out from x 0 in a 960-pixel line, stopping at
  // markers; at most 99 glyphs are measured.
  virtual int32_t TextWidth(const char* text) const = 0;
  virtual int32_t Reserved() const { return 0; }
  virtual uint16_t NormalizeChar(uint16_t c) const = 0;
  // The glyph record of `c` (normalised first), or null.
  virtual const uint8_t* FindGlyph(uint16_t c) const = 0;
  virtual int32_t LineHeight() const = 0;

  // Made in the tagged pool (label "CKanji"); null when the pool is full.
  static IKanji* Create();
  static void Destroy(IKanji* font);
};

class CKanji final : public IKanji {
 public:
  CKanji() = default;
  ~CKanji() override = default;
  CKanji(const CKanji&) = delete;
  CKanji& operator=(const CKanji&) = delete;

  const void* Load(const char* faceName, int size, const char* fileName) override;
  int32_t CharWidth(uint16_t c) const override;
  int32_t TextWidth(const char* text) const override;
  uint16_t NormalizeChar(uint16_t c) const override;
  const uint8_t* FindGlyph(uint16_t c) const override;
  int32_t LineHeight() const override;

  // Checks a relocated font block (root within [begin, end)) and uses it
  // when it is sound; the memory must outlive the font.  False (font
  // empty) when the count, index, records or sizes do not fit the block.
  bool Adopt(const uint8_t* root, const uint8_t* begin, const uint8_t* end);
  bool Loaded() const { return count_ != 0; }

  // The glyph writer: draws `c` with its pen at (x, y) and returns the next
  // pen x.
  int DrawGlyph(uint16_t c, int x, int y, const GlyphTarget& target) const;

 private:
  void Clear();

  FileBuffer file_;
  const uint8_t* index_ = nullptr;  // u32 x count
  const uint8_t* pool_ = nullptr;
  uint32_t count_ = 0;
  uint32_t heightBase_ = 0;
};

// Fonts by file name for the f code ("kanji", "kanji_b", "kanji_i").
void RegisterFont(const char* name, IKanji* font);
IKanji* FontByName(const char* name);
