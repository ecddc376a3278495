/*
 * Keeps two channels of colours, brightness levels and effect slots, and turns them into the state
 * of the scene's sprites. Colour, level and slot setters only store values and raise the channel's
 * dirty flag; Apply then updates fades, flashes, picture tint and the monochrome effect for dirty
 * channels and lowers the flag. Both channels drive a fade and a flash, but only channel 0 drives
 * the pictures and the monochrome effect.
 */
#include "game/render/palette.h"

#include <algorithm>
#include <cstring>

#include "game/render/render.h"
#include "ruz/tagged_heap.h"

IPalette* g_pPalette = nullptr;

namespace {
constexpr std::int32_t kTableSize = 2048;
constexpr std::int32_t kRun = 256;

std::uint8_t ClampLevel(std::int32_t v) { return static_cast<std::uint8_t>(std::max(0, std::min(v, 32))); }
}  // namespace

IPalette* IPalette::Create() { return TaggedHeapCreate<CPalette>("CPalette"); }

void IPalette::Destroy(IPalette*& palette) { TaggedHeapDestroy(palette, "CPalette"); }

// Blends from white to `c` as `s` goes from 0 to 8191; 2088705 is 255 * 8191. For s = 4096 and c =
// 55: (4096 * -200 + 2088705) / 8191 = 154. A negative `s` can exceed 255, so the caller clamps.
std::int32_t TintComponent(std::int32_t s, std::int32_t c) {
  if (s >= 8191) return c;
  return (s * (c - 255) + 2088705) / 8191;
}

CPalette::CPalette() {
  std::memset(channels_, 0, sizeof channels_);
  for (int c = 0; c < 2; ++c) {
    channels_[c].index = c;
    channels_[c].enabled = 1;
    // Level 32 means no fade. The dirty flag stays 0, so Apply does nothing until a setter raises
    // it.
    std::memset(channels_[c].levels, 32, sizeof channels_[c].levels);
  }
}

void CPalette::SetColour(int c, std::int32_t index, std::uint16_t colour) {
  if (index < 0 || index >= kTableSize) return;
  Channel& ch = channels_[c];
  ch.colours[index] = colour;
  // One mark covers 16 colours: index 35 sets mark 2.
  ch.dirtyMarks[index / 16] = 1;
  ch.dirty = 1;
}

// Entries outside the table are dropped one by one, so a run that overlaps its end is stored in
// part.
void CPalette::SetColours(int c, std::int32_t first, const std::uint16_t* colours) {
  for (std::int32_t i = 0; i < kRun; ++i) SetColour(c, first + i, colours[i]);
}

void CPalette::GetColours(int c, std::int32_t first, std::uint16_t* out) {
  for (std::int32_t i = 0; i < kRun; ++i) {
    const std::int32_t at = first + i;
    out[i] = at >= 0 && at < kTableSize ? channels_[c].colours[at] : 0;
  }
}

void CPalette::SetColourSubMasked(std::int32_t index, std::uint16_t colour) {
  // Keeps the low two bits of each 5-bit component and moves them to its top; bit 15 passes
  // through. The lines below fill the low three bits of nonzero components, so 0, 1, 2, 3 become
  // 0, 15, 23, 31.
  std::uint16_t v = static_cast<std::uint16_t>(((colour & 0x0C63) << 3) | (colour & 0x8000));
  if (colour & 3) v |= 0x0007;
  if (v & 0x03E0) v |= 0x00E0;
  if (v & 0x7C00) v |= 0x1C00;
  SetColour(1, index, v);
}

void CPalette::SetLevels(int c, const std::int32_t* levels) {
  for (int i = 0; i < 8; ++i) channels_[c].levels[i] = ClampLevel(levels[i]);
  channels_[c].dirty = 1;
}

// Unlike SetLevels this does not clamp. Without `markDirty` the new levels wait until something
// else marks the channel.
void CPalette::FillLevels(int c, std::uint8_t value, bool markDirty) {
  std::memset(channels_[c].levels, value, sizeof channels_[c].levels);
  if (markDirty) channels_[c].dirty = 1;
}

std::uint8_t CPalette::GetLevel(std::int32_t type, std::int32_t index) {
  if (index < 0 || index >= 8) return 0;
  return channels_[ChannelOf(type)].levels[index];
}

void CPalette::SetLevel(std::int32_t type, std::int32_t index, std::int32_t value) {
  if (index < 0 || index >= 8) return;
  Channel& ch = channels_[ChannelOf(type)];
  ch.levels[index] = ClampLevel(value);
  ch.dirty = 1;
}

void CPalette::SetEffectSlot(std::int32_t channel, std::int32_t mode, std::int32_t slot, std::int16_t strength) {
  if (channel < 0 || channel > 1 || slot < 0 || slot >= 9) return;
  channels_[channel].slots[slot] = EffectSlot{strength, mode};
  channels_[channel].dirty = 1;
}

void CPalette::SetEffectSlots(std::int32_t channel, const std::int32_t strengths[8], std::int32_t mode) {
  if (channel < 0 || channel > 1) return;
  for (int i = 0; i < 8; ++i) {
    // Only the low 16 bits count, read as signed: 0xFFFF becomes -1. Slot 8 is left as it was.
    channels_[channel].slots[i] = EffectSlot{static_cast<std::int16_t>(strengths[i] & 0xFFFF), mode};
  }
  channels_[channel].dirty = 1;
}

// Does not raise the dirty flag, so a new tint shows at the next Apply after a setter that does.
// `record` must hold both parts, which are copied back to back.
void CPalette::SetEffectRecord(int c, const std::uint8_t* record) {
  Channel& ch = channels_[c];
  std::memcpy(ch.tint, record, sizeof ch.tint);
  std::memcpy(ch.recordRest, record + sizeof ch.tint, sizeof ch.recordRest);
  ch.markAndWord[0] = 1;
}

void CPalette::SetRecordWord(int c, const std::uint32_t* word) {
  // The word starts at byte 1, behind the mark, and so is unaligned; memcpy handles that.
  std::memcpy(channels_[c].markAndWord + 1, word, sizeof *word);
}

std::uint32_t CPalette::RecordWord(int c) const {
  std::uint32_t w;
  std::memcpy(&w, channels_[c & 1].markAndWord + 1, sizeof w);
  return w;
}

void CPalette::ResetDirtyMarks() {
  for (Channel& ch : channels_) {
    std::memset(ch.dirtyMarks, 1, sizeof ch.dirtyMarks);
    ch.dirty = 1;
  }
}

void CPalette::Apply() {
  ApplyChannel(0);
  ApplyChannel(1);
}

void CPalette::ApplyChannel(int c) {
  Channel& ch = channels_[c];
  if (ch.dirty != 1) return;
  const RenderNodes& nodes = GetRenderNodes();
  // Levels go up to 32 but the fade has 31 steps, so 31 and 32 both give alpha 0. Level 0 gives
  // alpha 1, the fade sprite at full strength.
  const int level = std::min<int>(ch.levels[0], 31);
  if (CSprite1* fade = c == 0 ? nodes.mainFade : nodes.subFade) fade->alpha = 1.0f - static_cast<float>(level) / 31.0f;
  const EffectSlot slot = ch.slots[2];
  if (c == 0) {
    // White is written when no tint is set, which removes an earlier tint from the pictures.
    std::uint8_t colour[4] = {255, 255, 255, 255};
    if (slot.mode == kPaletteTint) {
      for (int i = 0; i < 3; ++i) {
        colour[i] = static_cast<std::uint8_t>(std::max(0, std::min(TintComponent(slot.strength, ch.tint[i]), 255)));
      }
    }
    for (CSprite1* picture : {nodes.currentPicture, nodes.previousPicture}) {
      if (picture) std::memcpy(picture->modulate, colour, 4);
    }
    if (g_pRender) g_pRender->SetMonochrome(slot.mode == kPaletteMonochrome && slot.strength != 0);
  }
  if (CSprite1* flash = c == 0 ? nodes.mainFlash : nodes.subFlash) {
    if (slot.mode == kPaletteBright && slot.strength != 0) {
      flash->visible = 1;
      // The flash runs opposite to the fade: its alpha rises with the level.
      flash->alpha = static_cast<float>(level) / 31.0f;
    } else {
      flash->visible = 0;
    }
  }
  ch.markAndWord[0] = 0;
  ch.dirty = 0;
}
