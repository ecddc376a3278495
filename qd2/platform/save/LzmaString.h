// The LZMA string container of the scripts' "data_compress" and
// "data_decompress": u32 little-endian length of the original string, the
// 5 LZMA property bytes, then an LZMA stream (dictionary 16 KiB, two hash
// bytes, end-of-stream code after the data).
//
// Decompression trusts nothing: input shorter than the 9-byte header gives
// "", the output grows only with what the decoder really produces and never
// beyond the stored length nor kDecompressCeiling, and a damaged stream
// gives the bytes decoded before the damage.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t kLzmaHeaderSize = 9;
// Most bytes one decompression produces, whatever the stored length says.
constexpr size_t kDecompressCeiling = size_t{64} << 20;

std::string DataCompress(const std::string& s);
std::string DataDecompress(const std::string& t);
