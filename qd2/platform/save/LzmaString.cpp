/*
 * Packs a string behind a small header into one LZMA block and unpacks it again. DataCompress
 * reserves the worst-case size up front, encodes straight into the result and then trims it.
 * DataDecompress works in a loop instead: it enlarges the output, decodes a small step into it and
 * keeps whatever was produced when the loop ends. Both allocate LZMA's working memory through
 * g_LzmaZeroedAlloc.
 */
#include "LzmaString.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

extern "C" {
#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>
}

#include "LzmaZeroedAlloc.h"

namespace {

constexpr size_t kFirstChunk = 64 * 1024;
// Output decoded per call.  The decoder counts its output only when a call
// returns, so on damage the bytes of the failing call are lost: steps keep
// that loss small.
constexpr size_t kDecodeStep = 4096;

}  // namespace

std::string DataCompress(const std::string& s) {
  const size_t n = s.size();
  // Room for data that does not shrink: 300 bytes get 300 + 100 + 128 = 528.
  const size_t capacity = n + n / 3 + 128;
  std::string out(kLzmaHeaderSize + capacity, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((uint32_t(n) >> (8 * i)) & 0xFF);

  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = 5;
  props.dictSize = 16384;
  props.numHashBytes = 2;
  props.writeEndMark = 1;
  SizeT streamSize = capacity;
  SizeT propsSize = LZMA_PROPS_SIZE;
  auto* base = reinterpret_cast<Byte*>(out.data());
  const SRes res = LzmaEncode(base + kLzmaHeaderSize, &streamSize,
                              reinterpret_cast<const Byte*>(s.data()), n, &props, base + 4,
                              &propsSize, 1, nullptr, &g_LzmaZeroedAlloc, &g_LzmaZeroedAlloc);
  // A failed encode leaves just the 9 header bytes, which DataDecompress turns into an empty
  // string.
  if (res != SZ_OK || streamSize > capacity) streamSize = 0;
  out.resize(kLzmaHeaderSize + streamSize);
  return out;
}

std::string DataDecompress(const std::string& t) {
  if (t.size() < kLzmaHeaderSize) return "";
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  const uint32_t stored = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
  const size_t limit = std::min<size_t>(stored, kDecompressCeiling);

  CLzmaDec dec;
  LzmaDec_Construct(&dec);
  if (LzmaDec_AllocateProbs(&dec, p + 4, LZMA_PROPS_SIZE, &g_LzmaZeroedAlloc) != SZ_OK) return "";

  // The output is its own dictionary (as in the one-call decoder); it grows
  // as the decoder fills it, so only bytes really produced cost memory.
  std::vector<Byte> out(std::min(limit, kFirstChunk));
  dec.dic = out.data();
  dec.dicBufSize = out.size();
  LzmaDec_Init(&dec);

  const Byte* src = p + kLzmaHeaderSize;
  SizeT remaining = t.size() - kLzmaHeaderSize;
  for (;;) {
    if (dec.dicPos == out.size()) {
      if (out.size() >= limit) break;
      // Doubling stops at the limit: a stored length of 200000 gives 65536, 131072, then 200000.
      // The resize may move the bytes, so the decoder must get the new address; dicPos is an
      // offset and stays valid.
      out.resize(std::min(limit, out.size() * 2));
      dec.dic = out.data();
      dec.dicBufSize = out.size();
    }
    SizeT inSize = remaining;
    ELzmaStatus status;
    const SizeT before = dec.dicPos;
    const SizeT dicLimit = std::min<SizeT>(out.size(), before + kDecodeStep);
    const SRes res = LzmaDec_DecodeToDic(&dec, dicLimit, src, &inSize,
                                         dicLimit >= limit ? LZMA_FINISH_END : LZMA_FINISH_ANY,
                                         &status);
    src += inSize;
    remaining -= inSize;
    if (res != SZ_OK || status == LZMA_STATUS_FINISHED_WITH_MARK ||
        status == LZMA_STATUS_NEEDS_MORE_INPUT)
      break;
    // A call that neither consumed nor produced anything would repeat forever.
    if (inSize == 0 && dec.dicPos == before) break;
  }
  const size_t produced = dec.dicPos;
  LzmaDec_FreeProbs(&dec, &g_LzmaZeroedAlloc);
  return std::string(reinterpret_cast<const char*>(out.data()), produced);
}
