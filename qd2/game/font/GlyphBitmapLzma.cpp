/*
 * Packs a glyph bitmap into one vector, property bytes first and the LZMA stream behind, and
 * unpacks it again. The caller must pass both functions the same size, as the data does not carry
 * it.
 */
#include "GlyphBitmapLzma.h"

#include <cstdlib>

extern "C" {
#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>
}

#include "LzmaZeroedAlloc.h"

std::vector<std::uint8_t> PackGlyphBitmap(const std::uint8_t* bitmap, std::uint32_t size) {
  // Leaves room for bitmaps that LZMA makes larger: 300 bytes get 300 + 100 + 128 = 528 for the
  // stream.
  const size_t capacity = size + size / 3 + 128;
  std::vector<std::uint8_t> out(LZMA_PROPS_SIZE + capacity);
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = 5;
  props.dictSize = 65536;
  props.writeEndMark = 1;
  SizeT streamSize = capacity;
  SizeT propsSize = LZMA_PROPS_SIZE;
  const SRes res = LzmaEncode(out.data() + LZMA_PROPS_SIZE, &streamSize, bitmap, size, &props, out.data(),
                              &propsSize, 1, nullptr, &g_LzmaZeroedAlloc, &g_LzmaZeroedAlloc);
  // Failure gives an empty vector, which UnpackGlyphBitmap rejects as too short.
  if (res != SZ_OK) return {};
  out.resize(LZMA_PROPS_SIZE + streamSize);
  return out;
}

bool UnpackGlyphBitmap(const std::vector<std::uint8_t>& packed, std::uint32_t size, std::vector<std::uint8_t>& out) {
  if (packed.size() < LZMA_PROPS_SIZE) return false;
  out.assign(size, 0);
  SizeT outSize = size;
  SizeT inSize = packed.size() - LZMA_PROPS_SIZE;
  ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
  const SRes res = LzmaDecode(out.data(), &outSize, packed.data() + LZMA_PROPS_SIZE, &inSize, packed.data(),
                              LZMA_PROPS_SIZE, LZMA_FINISH_END, &status, &g_LzmaZeroedAlloc);
  // An end mark can stop the decoder early, so the produced length is checked as well.
  return res == SZ_OK && outSize == size &&
         (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK);
}
